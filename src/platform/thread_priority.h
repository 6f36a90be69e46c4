#pragma once

#include <sys/types.h>

namespace corvane::platform {

// The scheduling levels the program asks for. Normal, Lower, Lowest and Idle are the nice values
// 0, 3, 6 and 10; TimeCritical is SCHED_FIFO where the process may use it, otherwise
// the lowest nice value it may set.
enum class ThreadPriority { Idle, Lowest, Lower, Normal, TimeCritical };

// Applies the level to one thread of this process (a kernel thread id). False when the system
// refused; the thread then keeps running as it was, which callers do not treat as an error.
// Lower, Lowest and Idle are refused here when the process could not bring the thread back to
// Normal afterwards: a reader parked at nice 10 for good would starve the burn it feeds.
bool ApplyThreadPriority(pid_t threadId, ThreadPriority priority);

// Whether this process may set nice 0 again after raising it (CAP_SYS_NICE, or RLIMIT_NICE).
bool MayRestoreNormalPriority();

}  // namespace corvane::platform
