#pragma once

// A program the benchmarks run to its end, with what the system counted of it.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace corvane::bench {

// steady_clock is CLOCK_MONOTONIC, one clock for every process of the machine: times taken in
// a child compare with the parent's.
inline double MonotonicSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct SpawnedRun {
  bool started = false;
  int waitStatus = 0;
  double startSeconds = 0;  // MonotonicSeconds() just before the spawn
  double endSeconds = 0;    // ... and once it was reaped
  rusage usage{};           // the process and every descendant it waited for

  bool Succeeded() const { return started && WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0; }
  double WallSeconds() const { return endSeconds - startSeconds; }
  double CpuSeconds() const {
    const auto seconds = [](const timeval& t) {
      return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
  }
  // The largest resident set of the process or of any descendant it waited for (not their sum).
  double PeakMegabytes() const { return static_cast<double>(usage.ru_maxrss) / 1024.0; }
};

// Runs `command` (looked up in PATH) with the current environment, its standard output and error
// into `output`, and waits for it.
inline SpawnedRun SpawnAndWait(const std::vector<std::string>& command, const std::filesystem::path& output) {
  std::vector<char*> arguments;
  for (const std::string& argument : command) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::posix_spawn_file_actions_adddup2(&actions, 1, 2);

  SpawnedRun run;
  run.startSeconds = MonotonicSeconds();
  pid_t pid = 0;
  run.started = ::posix_spawnp(&pid, arguments[0], &actions, nullptr, arguments.data(), environ) == 0;
  ::posix_spawn_file_actions_destroy(&actions);
  if (!run.started) return run;
  while (::wait4(pid, &run.waitStatus, 0, &run.usage) < 0 && errno == EINTR) {
  }
  run.endSeconds = MonotonicSeconds();
  return run;
}

}  // namespace corvane::bench
