#include "kernel_attachment.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "file_descriptor.h"

namespace corvane::vr {
namespace {

namespace fs = std::filesystem;

constexpr auto kDetachPatience = std::chrono::seconds(10);

fs::path PidFile(const KernelRoute& route) { return fs::path(kRunFolder) / route.pidName; }

// Alive and not a zombie that nobody has reaped yet.
bool Alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

sigset_t StopSignals() {
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGINT);
  return stops;
}

// The route's server with its pid file, written once the drive is attached.
int Serve(const KernelRoute& route, const KernelRoute::Report& report) {
  std::error_code ignored;
  fs::create_directories(kRunFolder, ignored);
  const int status = route.serve([&](const std::string& line) {
    if (line.starts_with("attached")) std::ofstream(PidFile(route)) << ::getpid() << '\n';
    report(line);
  });
  fs::remove(PidFile(route), ignored);
  return status;
}

}  // namespace

std::optional<pid_t> RunningServer(const KernelRoute& route) {
  std::ifstream in(PidFile(route));
  long pid = 0;
  if (!(in >> pid) || pid <= 0 || !Alive(static_cast<pid_t>(pid))) return std::nullopt;
  return static_cast<pid_t>(pid);
}

void WaitForStop() {
  const sigset_t stops = StopSignals();
  int signal = 0;
  sigwait(&stops, &signal);
}

int AttachThrough(const KernelRoute& route, std::size_t target, bool foreground, std::ostream& out,
                  std::ostream& err) {
  const std::string problem = route.problem();
  if (!problem.empty()) {
    err << "corvane-virtual-recorder: " << problem << '\n';
    return 1;
  }
  if (const auto pid = RunningServer(route)) {
    err << "corvane-virtual-recorder: target " << target << " is attached already (process " << *pid << ")\n";
    return 1;
  }
  const sigset_t stops = StopSignals();
  if (foreground) {
    ::pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    return Serve(route, [&](const std::string& line) {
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
  usb::FileDescriptor reading(fds[0]);
  usb::FileDescriptor writing(fds[1]);
  out.flush();
  err.flush();
  const pid_t child = ::fork();
  if (child < 0) {
    err << "corvane-virtual-recorder: " << std::strerror(errno) << '\n';
    return 1;
  }
  if (child == 0) {
    // The server: its own session, nothing of the terminal, its line through the pipe.
    reading = usb::FileDescriptor();
    ::setsid();
    const usb::FileDescriptor null(::open("/dev/null", O_RDWR));
    for (int fd = 0; fd <= 2; ++fd) ::dup2(null.Get(), fd);
    ::pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    const int status = Serve(route, [&](const std::string& line) {
      const std::string text = line + '\n';
      [[maybe_unused]] const ssize_t written = ::write(writing.Get(), text.data(), text.size());
      writing = usb::FileDescriptor();
    });
    std::_Exit(status);
  }
  writing = usb::FileDescriptor();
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

bool DetachFrom(const KernelRoute& route, std::size_t target, std::ostream& out, std::ostream& err, int& status) {
  const auto pid = RunningServer(route);
  if (!pid && !route.leftovers()) return false;
  status = 0;
  if (pid) {
    ::kill(*pid, SIGTERM);
    const auto until = std::chrono::steady_clock::now() + kDetachPatience;
    while (Alive(*pid) && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (Alive(*pid)) {
      err << "corvane-virtual-recorder: the server of target " << target << " (process " << *pid
          << ") did not stop\n";
      status = 1;
      return true;
    }
  }
  route.removeLeftovers();
  std::error_code ignored;
  fs::remove(PidFile(route), ignored);
  out << "detached target " << target << '\n';
  return true;
}

}  // namespace corvane::vr
