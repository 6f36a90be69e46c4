/*
 * Makes the virtual recorder fail in chosen ways and checks what the host is told and what becomes
 * of the disc. A test makes a recorder, arms a fault by opcode, address or count, or takes away
 * the image's room on disk, and then sends ordinary commands until the fault is met. Time comes
 * from a clock that the tests advance themselves, so stalls and buffer levels can be worked out
 * exactly. Where a fault ruins a burn, the medium must be marked spoiled, and some tests load the
 * recorder again to see that the mark was kept in its folder.
 */
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <system_error>

#include "child_process.h"
#include "platform/byte_order.h"
#include "recorder_fixture.h"

namespace corvane::vr::test {
namespace {

using byte_order::ReadBE32;

constexpr std::size_t kSector = 2352;

class FaultsTest : public RecorderFixture {
 protected:
  CommandResult Tur() { return None({0, 0, 0, 0, 0, 0}); }
  // READ BUFFER CAPACITY: bytes 8 to 11 hold the free part of the buffer, so a small number means
  // a full buffer.
  std::uint32_t BlankBufferBytes() { return ReadBE32(&In({0x5C, 0, 0, 0, 0, 0, 0, 0, 12, 0}, 12).data[8]); }
  // The low bits of `byte2` choose track-at-once and bit 40h underrun protection, so 0x41 asks for
  // both.
  void StartTrackAtOnceAudio(std::uint8_t byte2 = 0x01) {
    ExpectGood(SelectWriteParameters(byte2, 0x00, 0x00));
  }
  // The speed is in units of 1000 bytes a second, high byte first. The read speed before it is
  // FFFFh, the fastest the drive has.
  CommandResult SetWriteSpeed(std::uint16_t speed) {
    return None({0xBB, 0, 0xFF, 0xFF, static_cast<std::uint8_t>(speed >> 8), static_cast<std::uint8_t>(speed),
                 0, 0, 0, 0, 0, 0});
  }
};

TEST_F(FaultsTest, BusyForTheNextCommandsOrOneOpcode) {
  Make();
  recorder_->InjectBusy(2);
  for (int i = 0; i < 2; ++i) {
    const auto busy = Tur();
    EXPECT_EQ(busy.status, ScsiStatus::kBusy);
    // Busy is a status of its own and brings no sense data.
    EXPECT_EQ(busy.sense[0], 0);
  }
  ExpectGood(Tur());

  StartTrackAtOnceAudio();
  recorder_->InjectBusy(3, 0x2A);
  // A fault bound to one opcode neither stops other commands nor is used up by them.
  ExpectGood(Tur());
  // A refused write must leave nothing behind: address 0 is still the next one when the drive
  // takes the block.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(WriteBlocks(0, 27, kSector, 1).status, ScsiStatus::kBusy);
  ExpectGood(WriteBlocks(0, 27, kSector, 1));  // the same block, once the drive takes it
  ExpectGood(WriteBlocks(27, 27, kSector, 2));
}

TEST_F(FaultsTest, NotReadyForAWhileAfterACommand) {
  Make();
  // SYNCHRONIZE CACHE itself succeeds; the commands after it find the drive not ready for 1500 ms.
  // The two steps of the clock below test both sides of that limit.
  recorder_->InjectNotReadyAfter(0x35, 0x08, 1500);
  ExpectGood(SynchronizeCache());
  ExpectSense(Tur(), 2, 0x04, 0x08);
  clock_->Advance(1499);
  ExpectSense(Tur(), 2, 0x04, 0x08);
  clock_->Advance(1);
  ExpectGood(Tur());
  ExpectGood(SynchronizeCache());  // the fault was for one command only
  ExpectGood(Tur());
}

TEST_F(FaultsTest, MediumErrorAtAnAddress) {
  Make();
  // Block 40 lies in the second write, which covers 27 to 53, so the first must pass.
  recorder_->InjectMediumError(40);
  StartTrackAtOnceAudio();
  ExpectGood(WriteBlocks(0, 27, kSector, 1));
  ExpectSense(WriteBlocks(27, 27, kSector, 2), 3, 0x0C, 0x00);
  EXPECT_TRUE(recorder_->CurrentMedium().spoiled);

  Make();
  ExpectGood(SelectWriteParameters(0x01, 0x04, 0x08));
  ExpectGood(WriteBlocks(0, 20, 2048, 3));
  ExpectGood(CloseSession());
  // Set only after the burn, so that it meets reading. Block 9 alone can still be read; a read of
  // 9 and 10 touches the bad block and fails as a read error, 11h, where writing gave 0Ch.
  recorder_->InjectMediumError(10);
  ExpectGood(In({0x28, 0, 0, 0, 0, 9, 0, 0, 1, 0}, 2048).result);
  ExpectSense(In({0x28, 0, 0, 0, 0, 9, 0, 0, 2, 0}, 4096).result, 3, 0x11, 0x00);
}

// A sector the image cannot take is a write error, never a good status over a hole in the image.
TEST_F(FaultsTest, AnImageThatCannotBeWrittenFailsTheWrite) {
  Make();
  StartTrackAtOnceAudio();
  recorder_.reset();  // closes the image file
  const auto image = folder_.Path() / "drive" / VirtualRecorder::kImageFileName;
  std::filesystem::remove(image);
  // A directory under the image's name cannot be opened as a file for writing, whatever rights the
  // test runs with.
  std::filesystem::create_directory(image);
  Reload();
  StartTrackAtOnceAudio();
  ExpectSense(WriteBlocks(0, 27, kSector, 1), 3, 0x0C, 0x00);
  EXPECT_TRUE(recorder_->CurrentMedium().spoiled);
}

// A full disk fails the WRITE (10) that meets it with a write error, spoils the disc and names
// the image and the system's reason on standard error.
TEST_F(FaultsTest, AFullDiskFailsTheWriteAndSaysWhy) {
  const auto image = folder_.Path() / "drive" / VirtualRecorder::kImageFileName;
  const auto traceFile = folder_.Path() / "trace.txt";
  // The size limit falls inside the second write: with 150 blocks ahead of address 0 it is reached
  // at block 40, while the writes cover 0 to 26 and 27 to 53.
  const struct {
    const char* name;
    bool onDevFull;                              // the image is the always-full device
    std::optional<std::uint64_t> fileSizeLimit;  // or files may grow no further than this
    int goodWrites;                              // before the one that fails
    std::errc reason;
  } cases[] = {
      {"no room at all", true, std::nullopt, 0, std::errc::no_space_on_device},
      {"room for part of the second write", false, (150 + 40) * kSector, 1, std::errc::file_too_large},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Make();
    // The recorder lets go of its files before the image is replaced. The symlink can only be made
    // while nothing exists under the image's name.
    recorder_.reset();
    std::filesystem::remove(traceFile);
    if (c.onDevFull) {
      if (!std::filesystem::is_character_file("/dev/full")) GTEST_SKIP() << "no /dev/full";
      std::filesystem::create_symlink("/dev/full", image);
    }
    // A child process, because the size limit holds for a whole process and its standard error has
    // to be collected. What the recorder answered there comes back through the trace file.
    const auto child = RunInChild(
        [&] {
          Reload();
          recorder_->SetTraceFile(traceFile);
          StartTrackAtOnceAudio();
          // Runs up to and including `goodWrites`, so the last write is the one that fails.
          for (int i = 0; i <= c.goodWrites; ++i) WriteBlocks(i * 27, 27, kSector, 1);
          recorder_.reset();  // the trace reaches its file
          return 0;
        },
        c.fileSizeLimit);
    ASSERT_EQ(child.status, 0) << child.standardError;

    std::ifstream in(traceFile);
    std::vector<std::string> writes;
    for (std::string line; std::getline(in, line);) {
      // Keeps the lines of WRITE (10) only, as the trace also holds the commands that set up the
      // track.
      if (line.starts_with("2A ")) writes.push_back(line);
    }
    ASSERT_EQ(writes.size(), static_cast<std::size_t>(c.goodWrites + 1));
    for (int i = 0; i < c.goodWrites; ++i) EXPECT_TRUE(writes[i].ends_with(" | 00")) << writes[i];
    EXPECT_TRUE(writes.back().ends_with(" | 02 3/0C/00")) << writes.back();
    EXPECT_NE(child.standardError.find("corvane virtual recorder: cannot write " + image.string() + ": " +
                                       std::make_error_code(c.reason).message() + "\n"),
              std::string::npos)
        << child.standardError;
    // The child's recorder is gone, so the spoiled mark must be read back from the folder.
    Reload();
    EXPECT_TRUE(recorder_->CurrentMedium().spoiled);
  }
}

// An injected rejection answers with the given sense and is used up after one command unless a
// count is given.
TEST_F(FaultsTest, RejectionsOfCueSheetBlankAndOpc) {
  Make({}, MediumType::kCdRw);
  recorder_->InjectRejection(0x54, SenseData{3, 0x73, 0x03});
  ExpectSense(None({0x54, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}), 3, 0x73, 0x03);
  ExpectGood(None({0x54, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}));

  // With -1 the rejection stays until the faults are cleared, as the last lines of the test show.
  recorder_->InjectRejection(0xA1, SenseData{5, 0x30, 0x05}, -1);
  for (int i = 0; i < 3; ++i) ExpectSense(None({0xA1, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 5, 0x30, 0x05);

  ExpectGood(SelectWriteParameters(0x02, 0x04, 0x08));
  recorder_->InjectRejection(0x5D, SenseData{5, 0x26, 0x00});
  ExpectSense(SendCueSheet(TwoTrackCueSheet(10, 10)), 5, 0x26, 0x00);
  // The same sheet is taken the second time, so the rejection has not disturbed the write
  // parameters.
  ExpectGood(SendCueSheet(TwoTrackCueSheet(10, 10)));
  recorder_->ClearFaults();
  ExpectGood(None({0xA1, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(FaultsTest, MediumRemovedDuringTheBurn) {
  Make();
  // Counts the writes: two succeed, and the third finds the medium gone and the tray open.
  recorder_->InjectRemoval(0x2A, 3);
  StartTrackAtOnceAudio();
  ExpectGood(WriteBlocks(0, 27, kSector, 1));
  ExpectGood(WriteBlocks(27, 27, kSector, 2));
  ExpectSense(WriteBlocks(54, 27, kSector, 3), 2, 0x3A, 0x02);
  EXPECT_TRUE(recorder_->TrayOpen());
  Reload();
  EXPECT_TRUE(recorder_->CurrentMedium().spoiled);
}

// Writes return at once while the buffer has room and then wait for the laser, so the clock shows
// how long the recording takes.
TEST_F(FaultsTest, RealTimeWritingTakesTheTimeOfTheSpeed) {
  DriveConfig config;
  config.timing.realTime = true;
  config.bufferSizeKb = 1024;
  Make(config);
  ExpectGood(SetWriteSpeed(706));  // 4x: 706000 bytes a second
  StartTrackAtOnceAudio();
  const std::int64_t start = clock_->NowMs();
  const int chunks = 40;  // 2540160 bytes, more than twice the buffer
  for (int i = 0; i < chunks; ++i) ExpectGood(WriteBlocks(i * 27, 27, kSector, 1));
  // Only what no longer fits into the buffer has to be waited for: 2540160 - 1048576 = 1491584
  // bytes, about 2113 ms at 706000 bytes a second.
  const double expectedMs = (chunks * 27.0 * kSector - 1024.0 * 1024) * 1000 / 706000;
  EXPECT_NEAR(static_cast<double>(clock_->NowMs() - start), expectedMs, 50);
  EXPECT_LT(BlankBufferBytes(), 27 * kSector);  // kept full

  clock_->Advance(500);
  // Half a second records 353000 bytes. One write of tolerance is allowed because the buffer may
  // have had nearly that much room before.
  EXPECT_NEAR(BlankBufferBytes(), 353000, 27 * kSector);
  const std::int64_t beforeFlush = clock_->NowMs();
  ExpectGood(SynchronizeCache());
  // About 695000 bytes are left, or up to one write less, which takes some 900 to 985 ms.
  EXPECT_GT(clock_->NowMs() - beforeFlush, 500);  // the rest of the buffer is recorded first
  EXPECT_EQ(recorder_->CurrentMedium().LastTrack()->end, chunks * 27);
}

TEST_F(FaultsTest, EmptyBufferSpoilsTheDiscWithoutUnderrunProtection) {
  DriveConfig config;
  config.timing.realTime = true;
  // After the stall the next write finds the buffer run dry, and so does the flush that would
  // end the track: until then the drive was still waiting for data.
  const std::function<CommandResult()> afterTheStall[] = {
      [this] { return WriteBlocks(27, 27, kSector, 2); },
      [this] { return SynchronizeCache(); },
  };
  for (const auto& next : afterTheStall) {
    Make(config);
    StartTrackAtOnceAudio();
    ExpectGood(WriteBlocks(0, 27, kSector, 1));
    clock_->Advance(2000);  // the host stalls; 63504 bytes last 8 ms at 48x
    ExpectSense(next(), 3, 0x0C, 0x09);
    EXPECT_TRUE(recorder_->CurrentMedium().spoiled);
    // The two lowest bits of byte 2 are the disc status; 10b means complete, so the host is told
    // that nothing more can be written.
    EXPECT_EQ(In({0x51, 0, 0, 0, 0, 0, 0, 0, 34, 0}, 34).data[2] & 0x03, 0x02);
  }
}

TEST_F(FaultsTest, EmptyBufferAfterTheWholeSessionIsNoUnderrun) {
  DriveConfig config;
  config.timing.realTime = true;
  Make(config);
  ExpectGood(SelectWriteParameters(0x02, 0x04, 0x08));
  ExpectGood(SendCueSheet(TwoTrackCueSheet(10, 20)));
  // The sheet's lead-out is at 10 + 150 + 20 = 180, so these eleven writes deliver the whole
  // session.
  for (std::int32_t lba = -150; lba < 180; lba += 30) ExpectGood(WriteBlocks(lba, 30, kSector, 1));
  clock_->Advance(2000);  // the cue sheet's lead-out was reached: nothing more was due
  ExpectGood(SynchronizeCache());
  EXPECT_FALSE(recorder_->CurrentMedium().spoiled);
  EXPECT_EQ(recorder_->CurrentMedium().sessions.size(), 1u);
}

TEST_F(FaultsTest, UnderrunProtectionPausesAndGoesOn) {
  DriveConfig config;
  config.timing.realTime = true;
  Make(config);
  StartTrackAtOnceAudio(0x41);  // BUFE
  ExpectGood(WriteBlocks(0, 27, kSector, 1));
  clock_->Advance(2000);
  ExpectGood(WriteBlocks(27, 27, kSector, 2));
  // The second stall comes before the flush, so protection has to hold there as well. The end at
  // 54 shows that neither pause left a gap in the track.
  clock_->Advance(2000);
  ExpectGood(SynchronizeCache());
  EXPECT_FALSE(recorder_->CurrentMedium().spoiled);
  EXPECT_EQ(recorder_->CurrentMedium().LastTrack()->end, 54);
}

TEST_F(FaultsTest, TraceRecordsEveryCommandInOrder) {
  // Without a medium TEST UNIT READY fails, which gives the trace a line with sense data.
  Make({}, MediumType::kNone);
  const auto traceFile = folder_.Path() / "trace.txt";
  ASSERT_TRUE(recorder_->SetTraceFile(traceFile));
  // Drops what was recorded so far, so that the trace can be counted exactly.
  recorder_->ClearTrace();
  recorder_->InjectBusy(1, 0x12);
  // A command refused as busy is traced too, with the data length it asked for.
  EXPECT_EQ(In({0x12, 0, 0, 0, 36, 0}, 36).result.status, ScsiStatus::kBusy);
  ExpectGood(In({0x12, 0, 0, 0, 36, 0}, 36).result);
  ExpectSense(Tur(), 2, 0x3A, 0x01);
  const auto trace = recorder_->Trace();
  ASSERT_EQ(trace.size(), 3u);
  EXPECT_EQ(trace[0].result.status, ScsiStatus::kBusy);
  EXPECT_EQ(trace[1].cdb, (std::vector<std::uint8_t>{0x12, 0, 0, 0, 36, 0}));
  EXPECT_EQ(trace[1].dataLength, 36u);
  EXPECT_EQ(trace[2].Opcode(), 0x00);
  EXPECT_EQ(trace[2].result.Asc(), 0x3A);

  EXPECT_EQ(std::filesystem::file_size(traceFile), 0u) << "lines wait in the buffer until the file closes";
  // Taking the trace file away closes it and so writes out its lines. Each has the CDB in
  // hexadecimal, the data length in decimal and the status, followed by the sense if there is any:
  // 24h in the CDB is the 36 after it.
  ASSERT_TRUE(recorder_->SetTraceFile({}));
  std::ifstream in(traceFile);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(),
            "12 00 00 00 24 00 | 36 | 08\n"
            "12 00 00 00 24 00 | 36 | 00\n"
            "00 00 00 00 00 00 | 0 | 02 2/3A/01\n");
}

}  // namespace
}  // namespace corvane::vr::test
