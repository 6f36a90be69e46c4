#include "usb_attach.h"

#include <fcntl.h>
#include <signal.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "attached_drive_node.h"
#include "file_descriptor.h"
#include "mass_storage_gadget.h"
#include "usb_drive_server.h"
#include "usb_route.h"

namespace corvane::vr::usb {
namespace {

namespace fs = std::filesystem;

constexpr char kRunFolder[] = "/run/corvane-virtual-recorder";
constexpr auto kNodePatience = std::chrono::seconds(20);
constexpr auto kDetachPatience = std::chrono::seconds(10);

std::string GadgetName(std::size_t target) { return "corvane-vr" + std::to_string(target); }
fs::path MountPoint(std::size_t target) { return fs::path(kRunFolder) / GadgetName(target); }
fs::path PidFile(std::size_t target) { return fs::path(kRunFolder) / (GadgetName(target) + ".pid"); }

// Alive and not a zombie that nobody has reaped yet.
bool Alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

std::optional<pid_t> RunningServer(std::size_t target) {
  std::ifstream in(PidFile(target));
  long pid = 0;
  if (!(in >> pid) || pid <= 0 || !Alive(static_cast<pid_t>(pid))) return std::nullopt;
  return static_cast<pid_t>(pid);
}

// Makes the gadget and serves it until SIGTERM or SIGINT; `report` gets one line, "attached ..."
// or why not, as soon as that is known. The signals must be blocked already.
int Serve(const DriveSettings& drive, std::size_t target, const std::function<void(const std::string&)>& report) {
  std::error_code ignored;
  fs::create_directories(kRunFolder, ignored);
  MassStorageGadget::RemoveLeftovers(GadgetName(target), MountPoint(target));
  const MassStorageGadget::Identity identity{GadgetName(target), drive.config.vendor, drive.config.product,
                                             GadgetName(target)};
  std::string error;
  auto gadget = MassStorageGadget::Create(identity, MountPoint(target), error);
  if (!gadget) {
    report("cannot attach: " + error);
    return 1;
  }
  auto server = UsbDriveServer::Start(std::move(gadget), drive.Open(), drive.hangOpcode, error);
  if (!server) {
    report("cannot attach: " + error);
    return 1;
  }
  {
    std::ofstream(PidFile(target)) << ::getpid() << '\n';
  }
  const auto node = AttachedDriveNode::Find(identity.serialNumber, kNodePatience);
  if (node) {
    report("attached target " + std::to_string(target) + " as " + node->device + " (USB on " +
           server->Controller() + ", drivers " + node->usbDriver + " and " + node->scsiDriver + ")");
  } else {
    report("attached target " + std::to_string(target) + " on " + server->Controller() +
           ", but no sr device came (are usb-storage and sr_mod loaded?)");
  }
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGINT);
  int signal = 0;
  sigwait(&stops, &signal);
  server.reset();
  fs::remove(PidFile(target), ignored);
  return 0;
}

void BlockStopSignals() {
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGINT);
  ::pthread_sigmask(SIG_BLOCK, &stops, nullptr);
}

}  // namespace

int AttachUsb(const DriveSettings& drive, std::size_t target, bool foreground, std::ostream& out, std::ostream& err) {
  const std::string problem = UsbRouteProblem(UsbRouteFacts::OfThisMachine());
  if (!problem.empty()) {
    err << "corvane-virtual-recorder: " << problem << '\n';
    return 1;
  }
  if (const auto pid = RunningServer(target)) {
    err << "corvane-virtual-recorder: target " << target << " is attached already (process " << *pid << ")\n";
    return 1;
  }
  if (foreground) {
    BlockStopSignals();
    return Serve(drive, target, [&](const std::string& line) {
      if (line.starts_with("attached")) {
        out << line << std::endl;
      } else {
        err << "corvane-virtual-recorder: " << line << std::endl;
      }
    });
  }

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    err << "corvane-virtual-recorder: " << std::strerror(errno) << '\n';
    return 1;
  }
  FileDescriptor reading(fds[0]);
  FileDescriptor writing(fds[1]);
  out.flush();
  err.flush();
  const pid_t child = ::fork();
  if (child < 0) {
    err << "corvane-virtual-recorder: " << std::strerror(errno) << '\n';
    return 1;
  }
  if (child == 0) {
    // The server: its own session, nothing of the terminal, its line through the pipe.
    reading = FileDescriptor();
    ::setsid();
    const FileDescriptor null(::open("/dev/null", O_RDWR));
    for (int fd = 0; fd <= 2; ++fd) ::dup2(null.Get(), fd);
    BlockStopSignals();
    const int status = Serve(drive, target, [&](const std::string& line) {
      const std::string text = line + '\n';
      [[maybe_unused]] const ssize_t written = ::write(writing.Get(), text.data(), text.size());
      writing = FileDescriptor();
    });
    std::_Exit(status);
  }
  writing = FileDescriptor();
  std::string line;
  char buffer[256];
  for (ssize_t got; (got = ::read(reading.Get(), buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    line.append(buffer, static_cast<std::size_t>(got));
  }
  while (!line.empty() && line.back() == '\n') line.pop_back();
  if (line.starts_with("attached")) {
    out << line << '\n';
    return 0;
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  err << "corvane-virtual-recorder: " << (line.empty() ? "the server ended at once" : line) << '\n';
  return 1;
}

int DetachUsb(std::size_t target, std::ostream& out, std::ostream& err) {
  const auto pid = RunningServer(target);
  const bool leftovers = fs::exists(fs::path(MassStorageGadget::kGadgetRoot) / GadgetName(target));
  if (!pid && !leftovers) {
    err << "corvane-virtual-recorder: target " << target << " is not attached\n";
    return 1;
  }
  if (pid) {
    ::kill(*pid, SIGTERM);
    const auto until = std::chrono::steady_clock::now() + kDetachPatience;
    while (Alive(*pid) && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (Alive(*pid)) {
      err << "corvane-virtual-recorder: the server of target " << target << " (process " << *pid
          << ") did not stop\n";
      return 1;
    }
  }
  MassStorageGadget::RemoveLeftovers(GadgetName(target), MountPoint(target));
  std::error_code ignored;
  fs::remove(PidFile(target), ignored);
  out << "detached target " << target << '\n';
  return 0;
}

}  // namespace corvane::vr::usb
