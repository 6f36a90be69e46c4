/*
 * Runs a function in a forked child and gathers its standard error and its end for the parent. The
 * child's standard error goes into a pipe. The parent reads that to the end before it waits, so a
 * child that writes more than the pipe holds does not block for good.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>

namespace corvane::vr::test {

namespace {

// One end of a pipe, closed with the object.
class Descriptor {
 public:
  explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
  ~Descriptor() { Close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return descriptor_; }
  void Close() {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
  }

 private:
  int descriptor_;
};

[[noreturn]] void RunChild(const std::function<int()>& body, std::optional<std::uint64_t> fileSizeLimit,
                           int errorPipe) {
  ::dup2(errorPipe, STDERR_FILENO);
  if (fileSizeLimit) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{*fileSizeLimit, *fileSizeLimit};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
  }
  // Stays if the body throws; 126 above means the limit could not be set.
  int status = 125;
  try {
    status = body();
  } catch (...) {
  }
  ::_exit(status);
}

}  // namespace

ChildOutcome RunInChild(const std::function<int()>& body, std::optional<std::uint64_t> fileSizeLimit) {
  std::array<int, 2> ends{};
  if (::pipe2(ends.data(), O_CLOEXEC) != 0) return {-1, "pipe failed"};
  const Descriptor reading(ends[0]);
  Descriptor writing(ends[1]);
  const pid_t child = ::fork();
  if (child == 0) RunChild(body, fileSizeLimit, writing.Get());
  writing.Close();  // the child's end alone keeps the pipe open
  ChildOutcome outcome;
  std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t got = ::read(reading.Get(), buffer.data(), buffer.size());
    // A signal may interrupt the read; only the pipe's end or another error stops the loop.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    outcome.standardError.append(buffer.data(), static_cast<std::size_t>(got));
  }
  int status = 0;
  // After a failed fork the loop has already ended, as closing the parent's end left no writer.
  if (child < 0 || ::waitpid(child, &status, 0) != child) return {-1, outcome.standardError};
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  return outcome;
}

}  // namespace corvane::vr::test
