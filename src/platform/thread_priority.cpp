#include "platform/thread_priority.h"

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <string>

namespace corvane::platform {
namespace {

// Above every ordinary thread, below the kernel's interrupt threads (50), so the drive's
// completions are still served while the writer runs.
constexpr int kTimeCriticalFifoPriority = 10;

constexpr int kNormalNice = 0;
constexpr int kLowerNice = 3;
constexpr int kLowestNice = 6;
// Not the kernel's idle policy: under it a thread gets no processor while anything else runs,
// and a cache producer parked there lets the writer run dry on any loaded machine. Nor nice 19:
// beside four busy processes at 52x the producer still let the writer find the cache empty.
constexpr int kIdleNice = 10;
constexpr int kHighestNice = -20;

bool SetPolicy(pid_t threadId, int policy, int priority) {
  sched_param param{};
  param.sched_priority = priority;
  return ::sched_setscheduler(threadId, policy, &param) == 0;
}

bool SetNice(pid_t threadId, int nice) {
  // On Linux the nice value of PRIO_PROCESS with a thread id belongs to that thread alone.
  if ((::sched_getscheduler(threadId) & ~SCHED_RESET_ON_FORK) != SCHED_OTHER &&
      !SetPolicy(threadId, SCHED_OTHER, 0)) {
    return false;
  }
  return ::setpriority(PRIO_PROCESS, static_cast<id_t>(threadId), nice) == 0;
}

bool RaiseAsFarAsAllowed(pid_t threadId) {
  if (SetNice(threadId, kHighestNice)) return true;
  errno = 0;
  const int current = ::getpriority(PRIO_PROCESS, static_cast<id_t>(threadId));
  if (current == -1 && errno != 0) return false;
  rlimit limit{};
  if (::getrlimit(RLIMIT_NICE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return false;
  // RLIMIT_NICE allows nice values down to 20 - limit.
  const int allowed = std::max(kHighestNice, 20 - static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 40)));
  return allowed < current && SetNice(threadId, allowed);
}

constexpr int kCapSysNice = 23;

bool ReadCapSysNice() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("CapEff:", 0) != 0) continue;
    try {
      return ((std::stoull(line.substr(7), nullptr, 16) >> kCapSysNice) & 1u) != 0;
    } catch (const std::exception&) {
      return false;
    }
  }
  return false;
}

// Read once: the program never changes its capabilities, and reading /proc costs more than the
// change of priority itself, which the cache's producer makes for nearly every block it reads.
bool HasCapSysNice() {
  static const bool has = ReadCapSysNice();
  return has;
}

}  // namespace

bool MayRestoreNormalPriority() {
  rlimit limit{};
  // RLIMIT_NICE of 20 or more allows nice 0 (its ceiling is 20 - limit).
  if (::getrlimit(RLIMIT_NICE, &limit) == 0 && (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= 20)) {
    return true;
  }
  return HasCapSysNice();
}

bool ApplyThreadPriority(pid_t threadId, ThreadPriority priority) {
  const bool lowering = priority == ThreadPriority::Idle || priority == ThreadPriority::Lowest ||
                        priority == ThreadPriority::Lower;
  if (lowering && !MayRestoreNormalPriority()) return false;
  switch (priority) {
    case ThreadPriority::Idle:
      return SetNice(threadId, kIdleNice);
    case ThreadPriority::Lowest:
      return SetNice(threadId, kLowestNice);
    case ThreadPriority::Lower:
      return SetNice(threadId, kLowerNice);
    case ThreadPriority::Normal:
      return SetNice(threadId, kNormalNice);
    case ThreadPriority::TimeCritical:
      return SetPolicy(threadId, SCHED_FIFO, kTimeCriticalFifoPriority) || RaiseAsFarAsAllowed(threadId);
  }
  return false;
}

}  // namespace corvane::platform
