/*
 * Runs a recorder as a USB drive on two threads: one answers events and class requests on ep0, the
 * other serves command wrappers on the bulk endpoints. They meet in resets_, a counter guarded by
 * mutex_: the control thread raises it and signals changed_, and a bulk thread with halted pipes
 * waits for it to move. Start must write the descriptors before it opens the bulk files, and start
 * both threads before it binds the gadget. The destructor sets stopping_, unbinds and then
 * interrupts both threads.
 */
#include "usb_drive_server.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include "class_request.h"
#include "function_fs_descriptors.h"

namespace corvane::vr::usb {
namespace {

// struct usb_functionfs_event: the setup packet, the event type and three bytes of padding.
constexpr std::size_t kEventLength = 12;
constexpr std::uint8_t kEventEnable = 2;
constexpr std::uint8_t kEventSetup = 4;
constexpr std::uint8_t kInterfaceNumber = 0;
// Wakes a thread out of a blocking read or write on a FunctionFS file.
constexpr int kWakeSignal = SIGUSR2;

// The empty handler is needed: by default the signal would end the process, and an ignored signal
// would not interrupt a blocking call.
void IgnoreWake(int) {}

void InstallWakeHandler() {
  struct sigaction action {};
  action.sa_handler = IgnoreWake;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: the interrupted call returns EINTR
  ::sigaction(kWakeSignal, &action, nullptr);
}

bool WriteAll(int fd, const std::vector<std::uint8_t>& block) {
  // Each block has to go out in one write, so a partial write is a failure and is not continued.
  return ::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size());
}

std::uint16_t LE16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

void StopThread(std::thread& thread) {
  if (!thread.joinable()) return;
  const pthread_t handle = thread.native_handle();
  std::atomic<bool> joined{false};
  // One signal could arrive just before the thread enters its blocking call and be lost, so the
  // signal is repeated every 20 ms until the join returns.
  std::thread waker([&] {
    while (!joined.load()) {
      ::pthread_kill(handle, kWakeSignal);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  thread.join();
  joined = true;
  waker.join();
}

}  // namespace

// target_ is built from the member recorder_, since the parameter has been moved from by then.
// This relies on recorder_ being declared before target_.
UsbDriveServer::UsbDriveServer(std::unique_ptr<MassStorageGadget> gadget, std::unique_ptr<VirtualRecorder> recorder,
                               std::optional<std::uint8_t> hangOpcode, FileDescriptor ep0)
    : gadget_(std::move(gadget)), recorder_(std::move(recorder)), target_(*recorder_, hangOpcode), ep0_(std::move(ep0)) {}

std::unique_ptr<UsbDriveServer> UsbDriveServer::Start(std::unique_ptr<MassStorageGadget> gadget,
                                                      std::unique_ptr<VirtualRecorder> recorder,
                                                      std::optional<std::uint8_t> hangOpcode, std::string& error) {
  FileDescriptor ep0(::open(gadget->EndpointFile(0).c_str(), O_RDWR | O_CLOEXEC));
  if (!ep0.IsOpen()) {
    error = "cannot open " + gadget->EndpointFile(0).string() + ": " + std::strerror(errno);
    return nullptr;
  }
  // FunctionFS expects the descriptors first and the strings second, and creates the bulk endpoint
  // files only after both.
  if (!WriteAll(ep0.Get(), MassStorageDescriptors()) ||
      !WriteAll(ep0.Get(), MassStorageStrings(recorder->Config().product))) {
    error = std::string("FunctionFS refused the descriptors: ") + std::strerror(errno);
    return nullptr;
  }
  // ep1 is the first endpoint of the descriptors (bulk-IN), ep2 the second (bulk-OUT).
  FileDescriptor in(::open(gadget->EndpointFile(1).c_str(), O_RDWR | O_CLOEXEC));
  FileDescriptor out(::open(gadget->EndpointFile(2).c_str(), O_RDWR | O_CLOEXEC));
  if (!in.IsOpen() || !out.IsOpen()) {
    error = std::string("cannot open the bulk endpoints: ") + std::strerror(errno);
    return nullptr;
  }
  // Installed before any thread can be sent the signal, as its default action would end the
  // process.
  InstallWakeHandler();
  std::unique_ptr<UsbDriveServer> server(
      new UsbDriveServer(std::move(gadget), std::move(recorder), hangOpcode, std::move(ep0)));
  // ServeBulk dereferences pipes_ at once, so it must be set before the threads start.
  server->pipes_ = std::make_unique<FunctionFsPipes>(std::move(in), std::move(out));
  server->control_ = std::thread([s = server.get()] { s->AnswerControl(); });
  server->bulk_ = std::thread([s = server.get()] { s->ServeBulk(); });
  // From here on the host can send requests, and the control thread is already there to answer
  // them.
  server->controller_ = server->gadget_->Bind(error);
  // Returning destroys the server, whose destructor stops the two running threads.
  if (server->controller_.empty()) return nullptr;
  return server;
}

UsbDriveServer::~UsbDriveServer() {
  {
    // Taking the lock keeps the change from falling between the bulk thread's test of its
    // condition and its sleep, where the notification would be missed.
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  gadget_->Unbind();
  StopThread(bulk_);
  StopThread(control_);
}

void UsbDriveServer::AnswerSetup(const std::uint8_t* event) {
  // The packet fills the first 8 bytes of the event: two single bytes, then value, index and
  // length as 16-bit fields.
  const SetupPacket setup{event[0], event[1], LE16(event + 2), LE16(event + 4), LE16(event + 6)};
  const bool toHost = (setup.requestType & 0x80) != 0;
  const ClassRequestAnswer answer = AnswerClassRequest(setup, kInterfaceNumber);
  std::uint8_t unused = 0;
  switch (answer.kind) {
    case ClassRequestAnswer::Kind::kData: {
      [[maybe_unused]] const ssize_t sent = ::write(ep0_.Get(), answer.data.data(), answer.data.size());
      break;
    }
    case ClassRequestAnswer::Kind::kAcknowledge: {
      // A request without a data phase is acknowledged by a read of zero bytes.
      [[maybe_unused]] const ssize_t acknowledged = ::read(ep0_.Get(), &unused, 0);
      break;
    }
    case ClassRequestAnswer::Kind::kStall: {
      // FunctionFS stalls ep0 when the request is answered against its direction.
      [[maybe_unused]] const ssize_t stalled =
          toHost ? ::read(ep0_.Get(), &unused, 0) : ::write(ep0_.Get(), &unused, 0);
      break;
    }
  }
  if (answer.reset) {
    {
      const std::lock_guard lock(mutex_);
      ++resets_;
    }
    changed_.notify_all();
  }
}

void UsbDriveServer::AnswerControl() {
  // One read can return several events. If 24 bytes arrive, the loop handles those at offsets 0
  // and 12; an incomplete tail is skipped.
  std::uint8_t events[kEventLength * 4];
  while (!stopping_) {
    const ssize_t got = ::read(ep0_.Get(), events, sizeof events);
    if (got <= 0) {
      // The pause keeps a lasting error from turning this into a busy loop; an interrupted read
      // goes straight back to the test of stopping_.
      if (!stopping_ && errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    for (ssize_t at = 0; at + static_cast<ssize_t>(kEventLength) <= got; at += kEventLength) {
      const std::uint8_t type = events[at + 8];
      if (type == kEventSetup) {
        AnswerSetup(events + at);
      } else if (type == kEventEnable) {
        // A new configuration (after a port reset, too) starts the transport afresh.
        {
          const std::lock_guard lock(mutex_);
          ++resets_;
        }
        changed_.notify_all();
      }
    }
  }
}

void UsbDriveServer::ServeBulk() {
  while (!stopping_) {
    std::uint64_t seen = 0;
    {
      // The count is taken before the command so that a reset during it is not lost: if seen is 3
      // and the reset makes it 4, the wait below returns at once.
      const std::lock_guard lock(mutex_);
      seen = resets_;
    }
    switch (target_.ServeOne(*pipes_)) {
      case BulkOnlyTarget::Outcome::kServed:
        break;
      case BulkOnlyTarget::Outcome::kAwaitingReset: {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || resets_ != seen; });
        // The target is reset here and not by the control thread, because it may be used from one
        // thread at a time.
        target_.Reset();
        break;
      }
      case BulkOnlyTarget::Outcome::kPipeGone:
        // Disabled or reset by the host: the next read waits for the function to be enabled.
        if (!stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        break;
    }
  }
}

}  // namespace corvane::vr::usb
