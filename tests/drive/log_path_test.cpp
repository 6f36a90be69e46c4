/*
 * Covers the way of a log line from DebugMessage to an optional pane and an optional handler. The
 * device holds the pane by plain pointer and doesn't own it, so its owner must announce the
 * removal before destroying it. The last test runs that hand-over against a second thread that
 * keeps logging.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "drive/scsi_device.h"

namespace corvane {
namespace {

class RecordingPane : public LogPane {
 public:
  void AppendLine(const std::string& line) override { lines.push_back(line); }
  std::vector<std::string> lines;
};

struct Received {
  std::string message;
  std::uint8_t type;
  const TSCSIDevice* sender;
};

TEST(LogPath, WithoutPaneOrHandlerNothingHappens) {
  const TSCSIDevice device;
  EXPECT_EQ(device.DebugWindow(), nullptr);
  EXPECT_FALSE(device.DoDebug());
  device.DebugMessage(">>> NOBODY LISTENS", kLogFailure);
}

TEST(LogPath, EveryTypeReachesPaneAndHandlerUnchanged) {
  TSCSIDevice device;
  RecordingPane pane;
  std::vector<Received> received;
  device.SetDebugWindow(&pane);
  device.OnDebugMessage = [&](TSCSIDevice& sender, const std::string& message, std::uint8_t type) {
    received.push_back({message, type, &sender});
  };

  for (const std::uint8_t type : {kLogResult, kLogProgress, kLogFailure}) {
    device.DebugMessage("LINE " + std::to_string(type), type);
  }

  // The numbers show the values of the three types, which aren't consecutive: 0, 1 and 4.
  EXPECT_EQ(pane.lines, (std::vector<std::string>{"LINE 0", "LINE 1", "LINE 4"}));
  ASSERT_EQ(received.size(), 3u);
  for (std::size_t i = 0; i < received.size(); ++i) {
    EXPECT_EQ(received[i].message, pane.lines[i]);
    EXPECT_EQ(received[i].sender, &device);
  }
  EXPECT_EQ(received[2].type, kLogFailure);
}

TEST(LogPath, RemovedPaneIsForgottenAndLinesReachOnlyTheHandler) {
  TSCSIDevice device;
  auto pane = std::make_unique<RecordingPane>();
  RecordingPane other;
  int handled = 0;
  device.OnDebugMessage = [&](TSCSIDevice&, const std::string&, std::uint8_t) { ++handled; };
  device.SetDebugWindow(pane.get());

  device.LogPaneRemoved(&other);  // someone else's pane: ours stays
  EXPECT_EQ(device.DebugWindow(), pane.get());

  // The order matters: the device must drop its pointer before the pane is destroyed.
  device.LogPaneRemoved(pane.get());
  pane.reset();
  EXPECT_EQ(device.DebugWindow(), nullptr);
  device.DebugMessage("AFTER", kLogResult);
  EXPECT_EQ(handled, 1);
}

// A worker keeps logging while the window removes and destroys its pane.
TEST(LogPath, APaneRemovedWhileAWorkerLogsIsNeverUsedAfterItsRemoval) {
  class CheckedPane : public LogPane {
   public:
    // Fails if a line arrives after the removal has been announced as finished.
    void AppendLine(const std::string&) override { EXPECT_FALSE(removed.load()); }
    std::atomic<bool> removed{false};
  };
  TSCSIDevice device;
  // Repeats the race, since a single round may miss the moment when a line is being written.
  for (int round = 0; round < 50; ++round) {
    auto pane = std::make_unique<CheckedPane>();
    device.SetDebugWindow(pane.get());
    std::atomic<bool> stop{false};
    std::thread worker([&] {
      while (!stop.load()) device.DebugMessage("LINE", kLogProgress);
    });
    std::this_thread::yield();
    // This call may return only when no line is still being appended, because the pane is marked
    // and destroyed right after it.
    device.LogPaneRemoved(pane.get());
    pane->removed.store(true);
    pane.reset();
    // The worker is stopped only now, so it can go on logging while the pane is already gone.
    stop.store(true);
    // The worker uses the stop flag by reference, so it must end before the flag leaves scope.
    worker.join();
    EXPECT_EQ(device.DebugWindow(), nullptr);
  }
}

}  // namespace
}  // namespace corvane
