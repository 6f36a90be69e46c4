#include "platform/thread.h"

#include <unistd.h>

namespace corvane::platform {

Thread::~Thread() {
  TerminateAndWait();
  // Destroyed by the thread itself (Release): there is no one to join it.
  const std::lock_guard join(joinMutex_);
  if (thread_.joinable() && thread_.get_id() == std::this_thread::get_id()) thread_.detach();
}

void Thread::Release(std::unique_ptr<Thread> thread) {
  if (!thread || !thread->IsCurrentThread()) return;
  {
    const std::lock_guard lock(thread->mutex_);
    thread->orphaned_ = true;
  }
  thread.release();  // Run destroys it
}

bool Thread::Orphaned() const {
  const std::lock_guard lock(mutex_);
  return orphaned_;
}

std::weak_ptr<Thread> Thread::StartFreeOnTerminate(std::shared_ptr<Thread> thread) {
  std::weak_ptr<Thread> handle = thread;
  Thread& self = *thread;
  const std::lock_guard lock(self.mutex_);
  if (self.started_) return handle;
  self.started_ = true;
  // The system thread holds the object until Execute has returned; whoever drops the last
  // reference destroys it, the thread itself included.
  std::thread worker([owner = std::move(thread)]() mutable {
    owner->Run();
    owner.reset();
  });
  self.threadId_ = worker.get_id();
  worker.detach();
  return handle;
}

void Thread::Resume() {
  const std::lock_guard lock(mutex_);
  if (started_) return;
  started_ = true;
  thread_ = std::thread([this] { Run(); });
  threadId_ = thread_.get_id();
}

void Thread::Run() {
  {
    const std::lock_guard lock(mutex_);
    nativeId_ = ::gettid();
    if (prioritySet_) ApplyThreadPriority(nativeId_, priority_);
  }
  Execute();
  bool orphaned = false;
  {
    // The id may be reused by another thread once this one is gone.
    const std::lock_guard lock(mutex_);
    nativeId_ = 0;
    orphaned = orphaned_;
  }
  finished_.Set();
  if (orphaned) delete this;
}

void Thread::WaitFor() {
  {
    const std::lock_guard lock(mutex_);
    if (!started_ || threadId_ == std::this_thread::get_id()) return;
  }
  finished_.Wait();
  const std::lock_guard join(joinMutex_);
  if (thread_.joinable()) thread_.join();
}

bool Thread::IsCurrentThread() const {
  const std::lock_guard lock(mutex_);
  return started_ && threadId_ == std::this_thread::get_id();
}

bool Thread::SetPriority(ThreadPriority priority) {
  const std::lock_guard lock(mutex_);
  priority_ = priority;
  prioritySet_ = true;
  if (nativeId_ == 0) return false;
  return ApplyThreadPriority(nativeId_, priority);
}

ThreadPriority Thread::Priority() const {
  const std::lock_guard lock(mutex_);
  return priority_;
}

pid_t Thread::NativeId() const {
  const std::lock_guard lock(mutex_);
  return nativeId_;
}

}  // namespace corvane::platform
