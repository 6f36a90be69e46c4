/*
 * Checks what happens to the disc and the drive's readiness around ejecting, blanking, formatting
 * and closing. Long operations return at once and leave the drive not ready until the simulated
 * clock has passed the configured time, so tests advance the clock between their queries.
 * Reloading in between shows that tray position and disc contents are kept outside the running
 * recorder.
 */
#include "platform/byte_order.h"
#include "recorder_fixture.h"

namespace corvane::vr::test {
namespace {

using byte_order::ReadBE16;

class MediaTest : public RecorderFixture {
 protected:
  CommandResult Tur() { return None({0, 0, 0, 0, 0, 0}); }
  CommandResult Eject() { return None({0x1B, 0, 0, 0, 0x02, 0}); }
  CommandResult Load() { return None({0x1B, 0, 0, 0, 0x03, 0}); }
  CommandResult Prevent(bool prevent) { return None({0x1E, 0, 0, 0, static_cast<std::uint8_t>(prevent), 0}); }
  // Leaves one closed session on a disc that can still take another. Closing ends the track too,
  // so no flush is needed.
  void BurnOneTrack() {
    ExpectGood(SelectWriteParameters(0x01, 0xC0, 0x00));
    ExpectGood(WriteBlocks(0, 10, 2352, 7));
    ExpectGood(CloseSession());
  }
  std::uint8_t DiscStatusByte() { return In({0x51, 0, 0, 0, 0, 0, 0, 0, 34, 0}, 34).data[2]; }
};

TEST_F(MediaTest, EjectIsRefusedWhileRemovalIsPrevented) {
  Make();
  ExpectGood(Prevent(true));
  ExpectSense(Eject(), 5, 0x53, 0x02);
  EXPECT_FALSE(recorder_->TrayOpen());
  // The page follows an 8-byte header, so this is byte 6 of the page.
  EXPECT_EQ(In({0x5A, 0, 0x2A, 0, 0, 0, 0, 0, 64, 0}, 64).data[8 + 6] & 0x02, 0x02);  // lock state
  ExpectGood(Prevent(false));
  ExpectGood(Eject());
  ExpectSense(Tur(), 2, 0x3A, 0x02);
  Reload();
  EXPECT_TRUE(recorder_->TrayOpen());
  // The disc stayed in the open tray across the reload, so closing it brings the same medium back.
  ExpectGood(Load());
  ExpectGood(Tur());
  EXPECT_EQ(recorder_->CurrentMedium().type, MediumType::kCdR);
}

TEST_F(MediaTest, ImmediateBlankKeepsDriveNotReadyUntilDone) {
  DriveConfig config;
  config.timing.minimalBlankMs = 4000;
  Make(config, MediumType::kCdRw);
  BurnOneTrack();
  EXPECT_EQ(DiscStatusByte(), 0x11);
  ExpectGood(None({0xA1, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  ExpectSense(Tur(), 2, 0x04, 0x07);
  clock_->Advance(2000);
  // This command succeeds even while the drive is not ready: the pending condition arrives as
  // data, not as its own sense.
  const auto sense = In({0x03, 0, 0, 0, 18, 0}, 18);
  ExpectGood(sense.result);
  EXPECT_EQ(sense.data[12], 0x04);
  EXPECT_EQ(sense.data[15], 0x80);  // progress valid
  // Progress is a fraction of 65536, and 2000 of 4000 ms is about half.
  EXPECT_NEAR(ReadBE16(&sense.data[16]), 32767, 10);
  ExpectSense(In({0x51, 0, 0, 0, 0, 0, 0, 0, 34, 0}, 34).result, 2, 0x04, 0x07);
  ExpectGood(In({0x12, 0, 0, 0, 36, 0}, 36).result);  // inquiry is always answered
  clock_->Advance(2000);
  ExpectGood(Tur());
  EXPECT_EQ(DiscStatusByte(), 0x10);  // blank, erasable
  Reload();
  EXPECT_EQ(DiscStatusByte(), 0x10);
  EXPECT_TRUE(recorder_->CurrentMedium().sessions.empty());
}

TEST_F(MediaTest, BlankIsRefusedWhereItCannotApply) {
  Make({}, MediumType::kCdR);
  ExpectSense(None({0xA1, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 5, 0x30, 0x05);
  Make({}, MediumType::kCdRw);
  ExpectSense(None({0xA1, 0x12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 5, 0x24, 0x00);
  Make({}, MediumType::kNone);
  ExpectSense(None({0xA1, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 2, 0x3A, 0x01);
}

TEST_F(MediaTest, FormatUnitFormatsDvdPlusRwAndDvdRamOnly) {
  // Both lists hold a 4-byte header, whose last two bytes give the descriptor length 8, then the
  // descriptor and four zero bytes. They differ in the descriptor, which must suit the medium.
  const std::vector<std::uint8_t> plusRw = {0x00, 0x82, 0x00, 0x08, 0, 0, 0, 0, 0x98, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<std::uint8_t> ram = {0x00, 0x82, 0x00, 0x08, 0x00, 0x22, 0x21, 0x20,
                                         0x00, 0x00, 0x08, 0x00, 0,    0,    0,    0};
  DriveConfig config;
  config.timing.formatMs = 1000;
  Make(config, MediumType::kDvdPlusRw);
  ExpectGood(Out({0x04, 0x11, 0, 0, 0, 0}, plusRw));
  ExpectSense(Tur(), 2, 0x04, 0x04);
  clock_->Advance(1000);
  ExpectGood(Tur());
  EXPECT_TRUE(recorder_->CurrentMedium().formatted);
  EXPECT_EQ(DiscStatusByte(), 0x1E);  // complete, erasable

  Make(config, MediumType::kDvdRam);
  ExpectSense(Out({0x04, 0x11, 0, 0, 0, 0}, plusRw), 5, 0x26, 0x00);
  ExpectGood(Out({0x04, 0x11, 0, 0, 0, 0}, ram));
  Make(config, MediumType::kCdRw);
  // The list is one that DVD-RAM accepts, so this refusal is due to the medium, and its code
  // differs from that for a wrong list.
  ExpectSense(Out({0x04, 0x11, 0, 0, 0, 0}, ram), 5, 0x30, 0x06);
}

TEST_F(MediaTest, ImmediateCloseLeavesDriveBusyForAWhile) {
  DriveConfig config;
  config.timing.closeSessionMs = 300;
  Make(config);
  ExpectGood(SelectWriteParameters(0x01, 0x00, 0x00));
  ExpectGood(WriteBlocks(0, 5, 2352, 1));
  ExpectGood(CloseSession(true));
  ExpectSense(Tur(), 2, 0x04, 0x07);
  clock_->Advance(300);
  ExpectGood(Tur());
  EXPECT_EQ(DiscStatusByte(), 0x0E);
  ExpectSense(CloseSession(), 5, 0x2C, 0);  // nothing left to close
}

TEST_F(MediaTest, EjectDuringRecordingSpoilsTheDisc) {
  Make();
  ExpectGood(SelectWriteParameters(0x02, 0x04, 0x08));
  ExpectGood(SendCueSheet(TwoTrackCueSheet(100, 200)));
  ExpectGood(WriteBlocks(-150, 27, 2352, 1));
  // Removal was not prevented, so the eject succeeds in the middle of the session. The 27 sectors
  // end at -123, yet writing on from there is refused afterwards.
  ExpectGood(Eject());
  ExpectGood(Load());
  EXPECT_TRUE(recorder_->CurrentMedium().spoiled);
  EXPECT_EQ(DiscStatusByte() & 0x03, 0x02);
  ExpectSense(WriteBlocks(-123, 1, 2352, 0), 5, 0x21, 0x02);
}

}  // namespace
}  // namespace corvane::vr::test
