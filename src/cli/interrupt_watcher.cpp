#include "cli/interrupt_watcher.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

namespace corvane::cli {
namespace {

// The byte a signal writes is its number; this one, no signal's, ends the watcher.
constexpr char kQuit = 'q';

// The handler's only state: where to write.
volatile sig_atomic_t signalPipe = -1;

extern "C" void OnStopSignal(int signal) {
  const int saved = errno;
  const char byte = static_cast<char>(signal);
  [[maybe_unused]] const auto written = write(signalPipe, &byte, 1);
  errno = saved;
}

}  // namespace

InterruptWatcher::InterruptWatcher(std::function<void()> onInterrupt) : onInterrupt_(std::move(onInterrupt)) {
  if (pipe2(pipe_, O_CLOEXEC) != 0) return;  // without a pipe Ctrl-C keeps its default effect
  signalPipe = pipe_[1];
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &previous_[i]);
  thread_ = std::thread([this] { Watch(); });
}

InterruptWatcher::~InterruptWatcher() {
  if (pipe_[0] < 0) return;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &previous_[i], nullptr);
  const char byte = kQuit;
  [[maybe_unused]] const auto written = write(pipe_[1], &byte, 1);
  thread_.join();
  signalPipe = -1;
  close(pipe_[0]);
  close(pipe_[1]);
}

void InterruptWatcher::Watch() {
  char byte = 0;
  while (true) {
    const auto got = read(pipe_[0], &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got != 1 || byte == kQuit) return;
    signal_.store(byte);
    onInterrupt_();
  }
}

}  // namespace corvane::cli
