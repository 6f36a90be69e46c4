#pragma once

#include <sys/types.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/manual_reset_event.h"
#include "platform/thread_priority.h"

namespace corvane::platform {

// A thread whose work is the derived class's Execute.
//
// A thread is created suspended: the system thread starts at the first Resume, so Execute never
// runs on a half-built object. To create one running, use CreateRunning, or call Resume as the
// last step of the constructor of a final class.
//
// Terminate only asks: Execute polls Terminated and returns. WaitFor waits until Execute has
// returned. A derived class whose Execute uses its own members calls TerminateAndWait first
// thing in its destructor: by the time the base destructor runs, those members are gone.
//
// Free-on-terminate: StartFreeOnTerminate hands the thread the ownership of itself. It starts
// at once and its object is destroyed when Execute has returned and no one else holds it; a
// caller that may need to reach it later (to Terminate it) keeps the returned weak reference.
class Thread {
 public:
  Thread() = default;
  virtual ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  template <typename T, typename... Args>
  static std::unique_ptr<T> CreateRunning(Args&&... args) {
    auto thread = std::make_unique<T>(std::forward<Args>(args)...);
    thread->Resume();
    return thread;
  }

  static std::weak_ptr<Thread> StartFreeOnTerminate(std::shared_ptr<Thread> thread);

  // Starts a suspended thread; does nothing once it has started.
  void Resume();

  void Terminate() { terminated_.store(true); }
  bool Terminated() const { return terminated_.load(); }

  // Returns when Execute has returned, at once if the thread never started. Called from the
  // thread itself it returns at once as well, since waiting for oneself never ends.
  void WaitFor();
  bool Finished() const { return finished_.IsSet(); }
  // Whether the caller runs on this thread (in Execute or in what it calls).
  bool IsCurrentThread() const;

  // Lets go of a thread. From inside its own Execute (an owner destroyed by an event the thread
  // raised) the thread takes the object over and destroys it once Execute has returned; from any
  // other thread the object is destroyed at once, waiting for Execute as usual.
  static void Release(std::unique_ptr<Thread> thread);
  // Whether the owner let go of the thread from inside Execute: Execute must then touch nothing
  // of that owner any more.
  bool Orphaned() const;

  // Before the start the level is kept and applied as the thread starts; a thread whose level
  // is never set runs at the level of the thread that started it. A refusal by the system is
  // no error: the result only says whether the level is in force.
  bool SetPriority(ThreadPriority priority);
  ThreadPriority Priority() const;

  // The kernel's id of the thread while Execute runs; 0 before and after.
  pid_t NativeId() const;

 protected:
  virtual void Execute() = 0;

  void TerminateAndWait() {
    Terminate();
    WaitFor();
  }

 private:
  void Run();

  mutable std::mutex mutex_;  // guards everything below but the atomics and the event
  std::thread thread_;
  std::thread::id threadId_;
  bool started_ = false;
  bool prioritySet_ = false;
  ThreadPriority priority_ = ThreadPriority::Normal;
  pid_t nativeId_ = 0;
  bool orphaned_ = false;

  std::mutex joinMutex_;  // one joiner at a time; never held by the thread itself
  std::atomic<bool> terminated_{false};
  ManualResetEvent finished_;
};

}  // namespace corvane::platform
