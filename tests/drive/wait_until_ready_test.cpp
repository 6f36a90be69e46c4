#include <gtest/gtest.h>

#include <mutex>
#include <numeric>
#include <vector>

#include "drive/disc_type.h"
#include "drive/poll_pacer.h"
#include "drive_fixture.h"
#include "platform/scoped_sleep_replacement.h"
#include "scripted_drive.h"

namespace corvane::test {
namespace {

class WaitUntilReadyTest : public DriveFixture {
 protected:
  void SetUp() override {
    DriveFixture::SetUp();
    ASSERT_FALSE(TSCSIDevice::QuirkSlowReady());
    SetDiscType(kDiscCdR);
  }
  void TearDown() override {
    SetDiscType(kDiscUnknown);
    DriveFixture::TearDown();
  }

  std::vector<std::uint32_t> Sleeps() {
    const std::lock_guard lock(mutex_);
    return sleeps_;
  }

  platform::ScopedSleepReplacement sleep_{[this](std::uint32_t ms) {
    const std::lock_guard lock(mutex_);
    sleeps_.push_back(ms);
  }};

 private:
  std::mutex mutex_;
  std::vector<std::uint32_t> sleeps_;
};

ScriptedReply NotReady() {
  return CheckCondition(0x02, 0x04, 0x01);
}

// The pauses of a wait: none before the first look (so none of 0 ms is taken), then growing from
// the shortest up to the interval, never more in all than the budget.
void ExpectPaced(const std::vector<std::uint32_t>& sleeps, std::uint32_t budget, std::uint32_t interval) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < sleeps.size(); ++i) {
    EXPECT_GT(sleeps[i], 0u) << i;
    EXPECT_LE(sleeps[i], interval) << i;
    if (i > 0) {
      EXPECT_GE(sleeps[i], sleeps[i - 1]) << i;
    }
    sum += sleeps[i];
  }
  if (!sleeps.empty()) {
    EXPECT_EQ(sleeps.front(), static_cast<std::uint32_t>(TPollPacer::kFirstPauseMs));
  }
  EXPECT_LE(sum, budget);
}

TEST_F(WaitUntilReadyTest, DriveThatStaysNotReadyUsesUpTheBudget) {
  ScriptedDrive drive;
  drive.byOpcode[0x51] = [](const TScsiRequest&) { return NotReady(); };
  provider.SetResponder(drive);

  EXPECT_FALSE(device.WaitUntilReady(30000, 5000));
  const auto sleeps = Sleeps();
  ExpectPaced(sleeps, 30000, 5000);
  // The pauses grew to the interval and used the budget up to less than one more of them.
  ASSERT_FALSE(sleeps.empty());
  EXPECT_EQ(sleeps.back(), 5000u);
  EXPECT_GT(std::accumulate(sleeps.begin(), sleeps.end(), 0u) + 5000, 30000u);
  const auto commands = provider.Commands();
  EXPECT_EQ(commands.size(), sleeps.size() + 1) << "one look at once, one after each pause";
  for (const RecordedCommand& command : commands) EXPECT_EQ(command.request.Cdb[0], 0x51);
}

TEST_F(WaitUntilReadyTest, DriveThatBecomesReady) {
  int polls = 0;
  ScriptedDrive drive;
  drive.byOpcode[0x51] = [&polls](const TScsiRequest&) { return ++polls < 3 ? NotReady() : ScriptedReply{}; };
  provider.SetResponder(drive);

  EXPECT_TRUE(device.WaitUntilReady(240000, 5000));
  // Ready at the third look: two short pauses, not two intervals.
  EXPECT_EQ(Sleeps(), (std::vector<std::uint32_t>{50, 100}));
  const auto commands = provider.Commands();
  ASSERT_EQ(commands.size(), 4u);
  EXPECT_EQ(CdbText(commands.back().request), "00 00 00 00 00 00");
}

TEST_F(WaitUntilReadyTest, DriveReadyOnlyAfterTestUnitReadyAndSense) {
  // Disc information is there at once, but TEST UNIT READY reports not ready twice and REQUEST
  // SENSE then still tells of a current error once.
  int unitPolls = 0;
  int sensePolls = 0;
  ScriptedDrive drive;
  drive.byOpcode[0x00] = [&unitPolls](const TScsiRequest&) {
    return ++unitPolls < 3 ? NotReady() : ScriptedReply{};
  };
  drive.byOpcode[0x03] = [&sensePolls](const TScsiRequest&) {
    std::vector<std::uint8_t> sense(40, 0);
    sense[0] = ++sensePolls == 1 ? 0xF0 : 0x70;
    return DataReply(sense);
  };
  provider.SetResponder(drive);

  EXPECT_TRUE(device.WaitUntilReady(240000, 5000));
  // None before the disc information, one per not-ready TEST UNIT READY after the first, one for
  // the current error.
  EXPECT_EQ(Sleeps(), (std::vector<std::uint32_t>{50, 100, 200}));
  EXPECT_EQ(sensePolls, 2);
  const auto commands = provider.Commands();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(CdbText(commands.back().request), "03 00 00 00 28 00");
}

TEST_F(WaitUntilReadyTest, DvdRamIsAskedForItsSense) {
  SetDiscType(kDiscDvdRam);
  ScriptedDrive drive;
  drive.byOpcode[0x03] = [](const TScsiRequest&) { return DataReply(std::vector<std::uint8_t>(40, 0)); };
  provider.SetResponder(drive);

  EXPECT_TRUE(device.WaitUntilReady(30000, 5000));
  std::vector<std::uint8_t> opcodes;
  for (const RecordedCommand& command : provider.Commands()) opcodes.push_back(command.request.Cdb[0]);
  EXPECT_EQ(opcodes, (std::vector<std::uint8_t>{0x00, 0x00, 0x03}));
  EXPECT_TRUE(Sleeps().empty()) << "the second TEST UNIT READY comes at once";
}

// A drive without a disc: TEST UNIT READY and READ DISC INFORMATION fail with MEDIUM NOT PRESENT.
// Linux hands the sense data over with the failed command, after which a REQUEST SENSE finds none;
// without that, the drive tells it only in answer to REQUEST SENSE.
class EmptyDriveTest : public WaitUntilReadyTest, public ::testing::WithParamInterface<bool> {};

TEST_P(EmptyDriveTest, IsNeverReady) {
  const bool senseWithCommand = GetParam();
  const auto notPresent = [senseWithCommand](const TScsiRequest&) {
    ScriptedReply reply = CheckCondition(0x02, 0x3A, 0x00);
    if (!senseWithCommand) reply.sense = {};
    return reply;
  };
  ScriptedDrive drive;
  drive.byOpcode[0x00] = notPresent;
  drive.byOpcode[0x51] = notPresent;
  drive.byOpcode[0x03] = [senseWithCommand](const TScsiRequest&) {
    std::vector<std::uint8_t> sense(18, 0);
    sense[0] = 0x70;
    sense[7] = 10;
    if (!senseWithCommand) {
      sense[2] = 0x02;
      sense[12] = 0x3A;
    }
    return DataReply(sense);
  };
  provider.SetResponder(drive);

  EXPECT_FALSE(device.WaitUntilReady(30000, 5000));
  // None before the disc information, one before the second TEST UNIT READY; a drive that is not
  // becoming ready uses up the rest of the budget without sleeping.
  EXPECT_EQ(Sleeps(), std::vector<std::uint32_t>(1, 50));
}

INSTANTIATE_TEST_SUITE_P(SenseDelivery, EmptyDriveTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "WithTheCommand" : "OnRequest"; });

TEST_F(WaitUntilReadyTest, ADriveThatAnswersNothingIsNotReady) {
  // The drive has gone: every command fails in the transport, with no sense data at all.
  provider.SetResponder([](const TScsiRequest&) {
    ScriptedReply gone;
    gone.status = 0x04;
    return gone;
  });

  EXPECT_FALSE(device.WaitUntilReady(30000, 5000));
  ExpectPaced(Sleeps(), 30000, 5000);
  EXPECT_FALSE(Sleeps().empty());
}

}  // namespace
}  // namespace corvane::test
