#pragma once

#include <sys/types.h>

namespace corvane::platform {

// The scheduling levels the program asks for. Normal, Lower and Lowest are the nice values 0, 5
// and 10; Idle is SCHED_IDLE; TimeCritical is SCHED_FIFO where the process may use it, otherwise
// the lowest nice value it may set.
enum class ThreadPriority { Idle, Lowest, Lower, Normal, TimeCritical };

// Applies the level to one thread of this process (a kernel thread id). False when the system
// refused; the thread then keeps running as it was, which callers do not treat as an error.
bool ApplyThreadPriority(pid_t threadId, ThreadPriority priority);

}  // namespace corvane::platform
