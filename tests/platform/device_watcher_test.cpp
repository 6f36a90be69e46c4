/*
 * Checks how device notices are turned into drive events and how a watcher passes them on. A table
 * drives DriveEventOf; the watcher test sends three events through a fake source and waits on a
 * condition variable until all have been handled. That watcher lives in an inner block, so its
 * destructor has finished before the collected results are read without a lock.
 */
#include "platform/device_watcher.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/device_event.h"
#include "support/fake_device_events.h"

namespace corvane {
namespace {

using Kind = DeviceEventKind;

TEST(DriveEventOf, TakesTheAddingRemovingAndMediaChangesOfSrDrivesOnly) {
  // An empty node is allowed on removal: the expected "/dev/sr0" then has to come from the system
  // name.
  const struct {
    const char *action, *sysName, *node;
    bool mediaChange;
    std::optional<DeviceEvent> expected;
  } cases[] = {
      {"add", "sr1", "/dev/sr1", false, DeviceEvent{Kind::kDriveAdded, "/dev/sr1"}},
      {"remove", "sr12", "/dev/sr12", false, DeviceEvent{Kind::kDriveRemoved, "/dev/sr12"}},
      {"remove", "sr0", "", false, DeviceEvent{Kind::kDriveRemoved, "/dev/sr0"}},
      {"change", "sr0", "/dev/sr0", true, DeviceEvent{Kind::kMediaChanged, "/dev/sr0"}},
      {"change", "sr0", "/dev/sr0", false, std::nullopt},  // an eject request, or a rule's trigger
      {"add", "sda", "/dev/sda", false, std::nullopt},
      {"change", "sdb", "/dev/sdb", true, std::nullopt},  // a card reader's medium
      {"add", "sr", "/dev/sr", false, std::nullopt},
      {"add", "sr0p1", "/dev/sr0p1", false, std::nullopt},
      {"bind", "sr0", "/dev/sr0", false, std::nullopt},
  };
  for (const auto& c : cases) {
    // Names the failing row by action and device, as all rows share one expectation.
    SCOPED_TRACE(std::string(c.action) + " " + c.sysName);
    EXPECT_EQ(DriveEventOf(c.action, c.sysName, c.node, c.mediaChange), c.expected);
  }
}

// Events reach the handler on the watcher's own thread, in order; destroying the watcher ends a
// wait in progress.
TEST(DeviceWatcher, HandsEachEventOverOnItsThreadAndStopsWhileWaiting) {
  test::FakeDeviceEvents events;
  std::mutex mutex;
  std::condition_variable handled;
  std::vector<DeviceEvent> seen;
  std::vector<std::thread::id> threads;
  {
    DeviceWatcher watcher(events.Source(), [&](const DeviceEvent& event) {
      {
        const std::lock_guard lock(mutex);
        seen.push_back(event);
        threads.push_back(std::this_thread::get_id());
      }
      // Notifies after the lock is released, so the woken test thread does not run straight into
      // it.
      handled.notify_all();
    });
    events.Send({Kind::kDriveAdded, "/dev/sr1"});
    events.Send({Kind::kMediaChanged, "/dev/sr0"});
    events.Send({Kind::kDriveRemoved, "/dev/sr1"});
    std::unique_lock lock(mutex);
    // The condition also holds if all three events were handled before the wait began.
    handled.wait(lock, [&] { return seen.size() == 3; });
  }
  EXPECT_TRUE(events.Stopped());
  EXPECT_EQ(seen, (std::vector<DeviceEvent>{{Kind::kDriveAdded, "/dev/sr1"},
                                            {Kind::kMediaChanged, "/dev/sr0"},
                                            {Kind::kDriveRemoved, "/dev/sr1"}}));
  for (const auto& id : threads) EXPECT_NE(id, std::this_thread::get_id());
}

}  // namespace
}  // namespace corvane
