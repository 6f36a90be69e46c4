/*
 * Answers Inhibit calls from a background thread and keeps each call's arguments and its pipe's
 * read end at the same index of two lists. The caller gets the write end, so a lock counts as held
 * until the last copy is closed, which poll reports as a hang-up. The lists are shared under
 * lock_; the bus connection is the server thread's alone from its start until the join.
 */
#include "support/stand_in_logind.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace corvane::test {
namespace {

constexpr char kPath[] = "/org/freedesktop/login1";
constexpr char kManager[] = "org.freedesktop.login1.Manager";
constexpr std::uint64_t kWaitUs = 50000;  // how soon the server sees a stop

// Every write end closed: the read end reports a hang-up.
bool HungUp(int readEnd, int timeoutMs) {
  pollfd watched{readEnd, POLLIN, 0};
  return ::poll(&watched, 1, timeoutMs) == 1 && (watched.revents & POLLHUP) != 0;
}

}  // namespace

StandInLogind::StandInLogind(const std::string& busAddress) {
  if (sd_bus_new(&bus_) < 0) throw std::runtime_error("sd_bus_new failed");
  if (sd_bus_set_address(bus_, busAddress.c_str()) < 0 || sd_bus_set_bus_client(bus_, 1) < 0 ||
      sd_bus_start(bus_) < 0 || sd_bus_add_object(bus_, nullptr, kPath, &StandInLogind::Answer, this) < 0 ||
      sd_bus_request_name(bus_, "org.freedesktop.login1", 0) < 0) {
    sd_bus_flush_close_unref(bus_);
    throw std::runtime_error("the stand-in logind cannot serve on " + busAddress);
  }
  server_ = std::thread([this] { Serve(); });
}

StandInLogind::~StandInLogind() {
  // The join must come before the bus is released, since Serve uses it until it returns; its wait
  // times out after 50 ms, so the flag is soon seen.
  stop_ = true;
  server_.join();
  sd_bus_flush_close_unref(bus_);
  for (const int readEnd : readEnds_) ::close(readEnd);
}

void StandInLogind::Serve() {
  while (!stop_) {
    // A positive result means that something was processed and more may be queued, so it waits
    // only when nothing is left.
    if (sd_bus_process(bus_, nullptr) > 0) continue;
    sd_bus_wait(bus_, kWaitUs);
  }
}

int StandInLogind::Answer(sd_bus_message* message, void* self, sd_bus_error*) {
  if (!sd_bus_message_is_method_call(message, kManager, "Inhibit")) return 0;
  return static_cast<StandInLogind*>(self)->Inhibit(message);
}

int StandInLogind::Inhibit(sd_bus_message* message) {
  const char* what = nullptr;
  const char* who = nullptr;
  const char* why = nullptr;
  const char* mode = nullptr;
  if (const int read = sd_bus_message_read(message, "ssss", &what, &who, &why, &mode); read < 0) return read;
  int lock[2];
  if (::pipe2(lock, O_CLOEXEC) != 0) return -errno;
  {
    // Recorded before the reply goes out, so a caller that has its answer already finds the call
    // in Calls.
    const std::lock_guard guard(lock_);
    calls_.push_back({what, who, why, mode});
    readEnds_.push_back(lock[0]);
  }
  // The reply carries a copy; ours goes at once, so only the taker's copies keep the lock.
  const int sent = sd_bus_reply_method_return(message, "h", lock[1]);
  ::close(lock[1]);
  return sent < 0 ? sent : 1;
}

std::vector<StandInLogind::Call> StandInLogind::Calls() const {
  const std::lock_guard guard(lock_);
  return calls_;
}

bool StandInLogind::Held(std::size_t call) const {
  const std::lock_guard guard(lock_);
  return call < readEnds_.size() && !HungUp(readEnds_[call], 0);
}

bool StandInLogind::WaitUntilReleased(std::size_t call, int timeoutMs) const {
  int readEnd = -1;
  {
    const std::lock_guard guard(lock_);
    if (call >= readEnds_.size()) return false;
    // Copied out so that the mutex is free during the wait and Inhibit can go on; the descriptor
    // stays open until the destructor.
    readEnd = readEnds_[call];
  }
  return HungUp(readEnd, timeoutMs);
}

}  // namespace corvane::test
