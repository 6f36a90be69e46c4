/*
 * Checks a thread class from start to destruction, and how its priority levels map to Linux
 * scheduling. The tests use a small subclass that runs a given function, and a fixture that
 * replaces the sleep with a yield while each test runs. Manual-reset events show that a thread has
 * reached its loop or that its object is gone. The priority tests read the scheduling from inside
 * the thread and compare it after WaitFor, once nothing else writes the result.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/manual_reset_event.h"
#include "platform/scoped_sleep_replacement.h"
#include "platform/sleep.h"
#include "platform/thread.h"

namespace corvane::platform {
namespace {

// A thread whose work is a function, and which tells when its object is destroyed.
class FunctionThread final : public Thread {
 public:
  // The event is optional; without one, destruction goes unreported.
  explicit FunctionThread(std::function<void(FunctionThread&)> work,
                          std::shared_ptr<ManualResetEvent> destroyed = nullptr)
      : work_(std::move(work)), destroyed_(std::move(destroyed)) {}
  ~FunctionThread() override {
    // Has to happen in this destructor: Execute uses work_, which would already be gone by the
    // time the base class's destructor ran.
    TerminateAndWait();
    if (destroyed_) destroyed_->Set();
  }

 protected:
  void Execute() override { work_(*this); }

 private:
  std::function<void(FunctionThread&)> work_;
  std::shared_ptr<ManualResetEvent> destroyed_;
};

// Loops until asked to end; the sleep in the loop is replaced, so no test waits.
void LoopUntilTerminated(FunctionThread& self, ManualResetEvent& running, std::atomic<bool>& left) {
  // Tells the test that the loop has been reached, so ending the thread afterwards really
  // interrupts work in progress.
  running.Set();
  while (!self.Terminated()) Sleep(1);
  // Set only after the loop, so true proves that the work ended by itself after the request.
  left.store(true);
}

class ThreadTest : public testing::Test {
 protected:
  // A member, so the replacement covers the whole test body and is undone with the fixture.
  ScopedSleepReplacement noWait_{[](std::uint32_t) { std::this_thread::yield(); }};
};

TEST_F(ThreadTest, ASuspendedThreadRunsOnlyOnceResumedAndNotAtAllIfNeverResumed) {
  std::atomic<int> runs{0};
  {
    // Destroyed without Resume: the destructor must return, and the work must not run on the way
    // out.
    FunctionThread never([&](FunctionThread&) { runs.fetch_add(1); });
  }
  EXPECT_EQ(runs.load(), 0);

  FunctionThread thread([&](FunctionThread&) { runs.fetch_add(1); });
  EXPECT_EQ(thread.NativeId(), 0);
  EXPECT_FALSE(thread.Finished());
  thread.WaitFor();  // not started: returns at once
  thread.Resume();
  // The second Resume must change nothing, which the count of one run below confirms.
  thread.Resume();
  thread.WaitFor();
  EXPECT_TRUE(thread.Finished());
  EXPECT_EQ(runs.load(), 1);
  // The id is 0 before the start and again after the end; it is nonzero only in between.
  EXPECT_EQ(thread.NativeId(), 0);
}

TEST_F(ThreadTest, DestroyingARunningThreadAsksItToEndAndWaitsForIt) {
  ManualResetEvent running;
  std::atomic<bool> left{false};
  auto thread = Thread::CreateRunning<FunctionThread>(
      [&](FunctionThread& self) { LoopUntilTerminated(self, running, left); });
  running.Wait();
  EXPECT_FALSE(thread->Terminated());
  EXPECT_NE(thread->NativeId(), 0);
  // The work refers to locals of this test, so reset must not return before the thread has left
  // its loop.
  thread.reset();
  EXPECT_TRUE(left.load());
}

TEST_F(ThreadTest, WaitingForItselfReturnsAtOnce) {
  std::atomic<bool> waited{false};
  auto thread = Thread::CreateRunning<FunctionThread>([&](FunctionThread& self) {
    // A thread that truly waited for its own end would hang here for good.
    self.WaitFor();
    waited.store(true);
  });
  thread->WaitFor();
  EXPECT_TRUE(waited.load());
}

TEST_F(ThreadTest, AFreeOnTerminateThreadDestroysItselfWhenDone) {
  // Shared ownership, because the thread destroys itself at a time the test does not control, and
  // both sides need these objects.
  auto destroyed = std::make_shared<ManualResetEvent>();
  auto ran = std::make_shared<std::atomic<bool>>(false);
  const std::weak_ptr<Thread> handle = Thread::StartFreeOnTerminate(
      std::make_shared<FunctionThread>([ran](FunctionThread&) { ran->store(true); }, destroyed));
  destroyed->Wait();
  EXPECT_TRUE(ran->load());
  // Already true when the event is set: the last owner is gone before the destructor starts.
  EXPECT_TRUE(handle.expired());
}

TEST_F(ThreadTest, AFreeOnTerminateThreadCanBeEndedThroughItsHandle) {
  auto destroyed = std::make_shared<ManualResetEvent>();
  auto running = std::make_shared<ManualResetEvent>();
  auto left = std::make_shared<std::atomic<bool>>(false);
  const std::weak_ptr<Thread> handle = Thread::StartFreeOnTerminate(std::make_shared<FunctionThread>(
      [running, left](FunctionThread& self) { LoopUntilTerminated(self, *running, *left); }, destroyed));
  running->Wait();
  EXPECT_FALSE(destroyed->IsSet());
  // The locked pointer lasts only for this statement. Held longer, it would keep the object alive
  // and the wait below would never end.
  if (const std::shared_ptr<Thread> thread = handle.lock()) thread->Terminate();
  destroyed->Wait();
  EXPECT_TRUE(left->load());
}

struct SchedulingState {
  int nice = 0;
  int policy = 0;
};

SchedulingState OwnScheduling() {
  errno = 0;
  SchedulingState state;
  // On Linux the nice value belongs to each thread, so the thread id is passed to get that of the
  // caller alone.
  state.nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
  // The reset-on-fork flag can be mixed into the returned policy; it is masked out so that the
  // value compares equal to the plain constants.
  state.policy = ::sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
  return state;
}

struct PriorityCase {
  const char* name;
  std::vector<ThreadPriority> steps;  // the last one is checked
  int nice;                           // expected when the policy is SCHED_OTHER
  int policy;
};

class ThreadPriorityTest : public ThreadTest, public testing::WithParamInterface<PriorityCase> {};

// The steps back up need a privilege and count only when the system granted them; without it
// the steps down are refused too, so that a thread is never stranded below normal.
TEST_P(ThreadPriorityTest, LevelsMapToNiceValuesAndPolicies) {
  const PriorityCase& c = GetParam();
  const int startNice = OwnScheduling().nice;
  // The table holds absolute nice values, which a process started this far down cannot be measured
  // against.
  if (startNice > 5) GTEST_SKIP() << "the test process already runs at nice " << startNice;

  bool applied = false;
  SchedulingState seen;
  auto thread = Thread::CreateRunning<FunctionThread>([&](FunctionThread& self) {
    // Only the last step's result is kept, matching the one level that is checked.
    for (const ThreadPriority step : c.steps) applied = self.SetPriority(step);
    seen = OwnScheduling();
  });
  thread->WaitFor();

  // Checked before looking at applied: the object reports the chosen level even when the system
  // refused it.
  EXPECT_EQ(thread->Priority(), c.steps.back());
  // A refusal is a failure only for a single step to Lower, Lowest or Idle while the system
  // permits the way back to normal.
  const bool mayBeRefused = c.steps.size() > 1 || c.steps.back() == ThreadPriority::Normal ||
                            c.steps.back() == ThreadPriority::TimeCritical || !MayRestoreNormalPriority();
  if (!applied) {
    EXPECT_TRUE(mayBeRefused);
    return;
  }
  if (c.steps.back() == ThreadPriority::TimeCritical) {
    // Either outcome counts: real-time scheduling, or a nice value below the starting one, as
    // lower numbers mean higher priority.
    EXPECT_TRUE(seen.policy == SCHED_FIFO || (seen.policy == SCHED_OTHER && seen.nice < startNice))
        << "policy " << seen.policy << ", nice " << seen.nice;
    return;
  }
  EXPECT_EQ(seen.policy, c.policy);
  if (c.policy == SCHED_OTHER) {
    EXPECT_EQ(seen.nice, c.nice);
  }
}

// IdleThenLower goes to nice 10 and back up to 3, so its second step needs the privilege. The 0
// given for TimeCritical is not compared, as that case returns earlier.
INSTANTIATE_TEST_SUITE_P(
    Levels, ThreadPriorityTest,
    testing::Values(
        PriorityCase{"Lower", {ThreadPriority::Lower}, 3, SCHED_OTHER},
        PriorityCase{"Lowest", {ThreadPriority::Lowest}, 6, SCHED_OTHER},
        PriorityCase{"Idle", {ThreadPriority::Idle}, 10, SCHED_OTHER},
        PriorityCase{"Normal", {ThreadPriority::Normal}, 0, SCHED_OTHER},
        PriorityCase{"TimeCritical", {ThreadPriority::TimeCritical}, 0, SCHED_FIFO},
        PriorityCase{"IdleThenLower", {ThreadPriority::Idle, ThreadPriority::Lower}, 3, SCHED_OTHER},
        PriorityCase{"LowestThenNormal", {ThreadPriority::Lowest, ThreadPriority::Normal}, 0, SCHED_OTHER}),
    [](const testing::TestParamInfo<PriorityCase>& info) { return std::string(info.param.name); });

TEST_F(ThreadTest, APriorityChosenBeforeTheStartIsInForceWhenExecuteRuns) {
  SchedulingState seen;
  FunctionThread thread([&](FunctionThread&) { seen = OwnScheduling(); });
  // False because there is no running thread yet to apply the level to.
  EXPECT_FALSE(thread.SetPriority(ThreadPriority::Lowest));  // kept for the start
  EXPECT_EQ(thread.Priority(), ThreadPriority::Lowest);
  thread.Resume();
  thread.WaitFor();
  // From nice 6 or less, reaching 6 is never a raise, so no privilege can be missing for the step
  // itself.
  if (OwnScheduling().nice <= 6 && MayRestoreNormalPriority()) {
    EXPECT_EQ(seen.nice, 6);
  }
  EXPECT_EQ(seen.policy, SCHED_OTHER);
}

}  // namespace
}  // namespace corvane::platform
