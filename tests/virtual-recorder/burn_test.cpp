/*
 * Burns virtual discs by sending a recorder SCSI command blocks, then checks status and sense, the
 * disc and TOC replies, the image file's bytes and the layout text. A CD burn keeps an order: make
 * the recorder, select write parameters, send a cue sheet for session at once, write from the next
 * writable address, then flush or close the session. Other tests leave that order, or change the
 * medium, to provoke a given refusal.
 */
#include <fstream>
#include <iterator>

#include "platform/byte_order.h"
#include "recorder_fixture.h"

namespace corvane::vr::test {
namespace {

using byte_order::ReadBE16;
using byte_order::ReadBE32;

constexpr std::size_t kSector = 2352;

class BurnTest : public RecorderFixture {
 protected:
  // Writes [from, to) in chunks of up to 27 sectors; each sector is filled with its chunk number.
  void WriteRange(std::int32_t from, std::int32_t to, std::size_t blockSize = kSector) {
    std::uint8_t chunk = 1;
    for (std::int32_t lba = from; lba < to; lba += 27, ++chunk) {
      // The last chunk may be short: 600 sectors make 22 chunks of 27 and a 23rd of 6.
      const auto blocks = static_cast<std::uint16_t>(std::min(27, to - lba));
      ExpectGood(WriteBlocks(lba, blocks, blockSize, chunk));
    }
  }
  std::vector<std::uint8_t> ImageBytes() {
    std::ifstream in(recorder_->ImagePath(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Byte 2 of the reply holds the disc status in bits 0-1 and the state of the last session in
  // bits 2-3. 0x05 is binary 01 01: session incomplete, disc appendable; 0x0E is 11 10: both
  // complete.
  std::uint8_t DiscStatusByte() { return In({0x51, 0, 0, 0, 0, 0, 0, 0, 34, 0}, 34).data[2]; }
  // The reply is a 4-byte header, then 8 bytes per track with the start address in the last four.
  // The third descriptor's address is thus at 4 + 2 * 8 + 4, written below as 20 + 4.
  Exchange Toc() { return In({0x43, 0, 0, 0, 0, 0, 0, 0, 100, 0}, 100); }
};

TEST_F(BurnTest, SessionAtOnceBurnLandsInImageLayoutAndToc) {
  Make();
  ExpectGood(SelectWriteParameters(0x02, 0x04, 0x08));
  // In session at once the host writes the first pregap too, so the burn starts 150 sectors before
  // address 0.
  EXPECT_EQ(NextWritableAddress(), -150);
  ExpectGood(SendCueSheet(TwoTrackCueSheet(100, 200)));
  // 150 sectors of pregap, 100 of track 1, a gap of 150 and 200 of track 2 make 600.
  WriteRange(-150, 450);
  // All sectors are in, yet the disc must still count as appendable: the flush is what closes the
  // session.
  EXPECT_EQ(DiscStatusByte() & 0x03, 0x01) << "still recording before the flush";
  ExpectGood(SynchronizeCache());
  EXPECT_EQ(DiscStatusByte(), 0x0E);  // complete, last session complete

  const auto toc = Toc();
  ExpectGood(toc.result);
  // The length field leaves out its own two bytes: 2 bytes of track numbers and descriptors for
  // track 1, track 2 and the lead-out (0xAA) make 26.
  EXPECT_EQ(ReadBE16(&toc.data[0]), 2 + 3 * 8);
  EXPECT_EQ(toc.data[2], 1);
  EXPECT_EQ(toc.data[3], 2);
  EXPECT_EQ(ReadBE32(&toc.data[4 + 4]), 0u);
  EXPECT_EQ(ReadBE32(&toc.data[12 + 4]), 250u);
  EXPECT_EQ(toc.data[20 + 2], 0xAA);
  EXPECT_EQ(ReadBE32(&toc.data[20 + 4]), 450u);

  const auto image = ImageBytes();
  // The image starts at address -150, so an address lies at sector address + 150. Sector 599 is in
  // chunk 599 / 27 + 1 = 23.
  ASSERT_EQ(image.size(), 600 * kSector);
  EXPECT_EQ(image[0], 1);                   // LBA -150, first chunk
  EXPECT_EQ(image[27 * kSector], 2);        // second chunk
  EXPECT_EQ(image[599 * kSector + 5], 23);  // last sector, chunk 23

  const std::string layout = recorder_->LayoutDescription();
  EXPECT_NE(layout.find("session 1 closed leadout 450"), std::string::npos) << layout;
  EXPECT_NE(layout.find("track 1 start 0 end 100 control 0 mode audio"), std::string::npos) << layout;
  EXPECT_NE(layout.find("track 2 start 250 end 450 control 0 mode audio"), std::string::npos) << layout;
  EXPECT_NE(layout.find("index 0 100"), std::string::npos) << layout;

  // Read back the first audio sector of track 2 as it was written.
  const auto sector = In({0xBE, 0x04, 0, 0, 0, 250, 0, 0, 1, 0xF8, 0, 0}, kSector);
  ExpectGood(sector.result);
  // Address 250 is image sector 250 + 150 = 400.
  EXPECT_TRUE(std::equal(sector.data.begin(), sector.data.end(), image.begin() + 400 * kSector));
  ExpectSense(In({0x28, 0, 0, 0, 0, 250, 0, 0, 1, 0}, 2048).result, 5, 0x64, 0);  // audio via READ (10)
}

TEST_F(BurnTest, CompletedDiscSurvivesAReload) {
  Make();
  ExpectGood(SelectWriteParameters(0x02, 0x04, 0x08));
  ExpectGood(SendCueSheet(TwoTrackCueSheet(100, 200)));
  WriteRange(-150, 450);
  ExpectGood(SynchronizeCache());
  const std::string before = recorder_->LayoutDescription();
  Reload();
  EXPECT_EQ(recorder_->LayoutDescription(), before);
  EXPECT_EQ(DiscStatusByte(), 0x0E);
  EXPECT_EQ(ReadBE32(&Toc().data[20 + 4]), 450u);
  ExpectSense(WriteBlocks(450, 1, kSector, 0), 5, 0x21, 0x02);
}

TEST_F(BurnTest, TrackAtOnceTracksAndAppendableSessions) {
  Make();
  ExpectGood(SelectWriteParameters(0x01, 0xC0, 0x00));  // audio, next session allowed
  EXPECT_EQ(NextWritableAddress(), 0);
  WriteRange(0, 100);
  // Under track at once the flush ends the track. The next starts after a gap of 150 sectors, at
  // 100 + 150 = 250, so a write at 100 is refused.
  ExpectGood(SynchronizeCache());
  EXPECT_EQ(NextWritableAddress(), 250);
  ExpectSense(WriteBlocks(100, 1, kSector, 0), 5, 0x21, 0x02);
  WriteRange(250, 300);
  ExpectGood(SynchronizeCache());
  EXPECT_EQ(DiscStatusByte(), 0x05);  // appendable, last session incomplete
  ExpectGood(CloseSession());
  EXPECT_EQ(DiscStatusByte(), 0x01);  // appendable, last session empty
  const auto info = In({0x51, 0, 0, 0, 0, 0, 0, 0, 34, 0}, 34);
  // Closing with a next session allowed leaves an empty one that is already counted: two sessions,
  // the last beginning with track 3.
  EXPECT_EQ(info.data[4], 2);
  EXPECT_EQ(info.data[5], 3);
  EXPECT_EQ(ReadBE32(&Toc().data[20 + 4]), 300u);

  // The next session begins after lead-out, lead-in and pregap.
  const std::int32_t second = 300 + 6750 + 4500 + 150;
  EXPECT_EQ(NextWritableAddress(), second);
  Reload();
  ExpectGood(SelectWriteParameters(0x01, 0x00, 0x00));  // last session: close the disc
  EXPECT_EQ(NextWritableAddress(), second);
  WriteRange(second, second + 30);
  // No flush comes first: closing the session also has to end the track that is still open.
  ExpectGood(CloseSession());
  EXPECT_EQ(DiscStatusByte(), 0x0E);
  const auto track3 = In({0x52, 0x01, 0, 0, 0, 3, 0, 0, 36, 0}, 36);
  ExpectGood(track3.result);
  EXPECT_EQ(track3.data[3], 2);  // session 2
  EXPECT_EQ(static_cast<std::int32_t>(ReadBE32(&track3.data[8])), second);
  EXPECT_EQ(ReadBE32(&track3.data[24]), 30u);
  const auto session = In({0x43, 0, 0x01, 0, 0, 0, 0, 0, 12, 0}, 12);
  EXPECT_EQ(session.data[3], 2);
  EXPECT_EQ(session.data[6], 3);
}

// Two processes on one drive folder: while one has claimed the drive, the other's recorder
// writes nothing, and it sees the disc the first burned once it may claim the drive itself.
TEST_F(BurnTest, AClaimKeepsTheDiscFromTheRecordersOfOtherProcesses) {
  Make();
  // Built while the disc is still blank, so the session it reports at the end must come from the
  // shared folder.
  VirtualRecorder other(config_, folder_.Path() / "drive", MediumType::kNone, clock_);
  ASSERT_TRUE(recorder_->Claim());
  EXPECT_TRUE(recorder_->Claim()) << "a claim may be taken again by its holder";
  EXPECT_FALSE(other.Claim());
  std::vector<std::uint8_t> block(kSector, 0);
  const std::vector<std::uint8_t> write = {0x2A, 0, 0, 0, 0, 0, 0, 0, 1, 0};
  const CommandResult refused = other.Execute({write, DataDirection::kOut, block});
  EXPECT_EQ(refused.status, ScsiStatus::kReservationConflict);
  std::vector<std::uint8_t> info(34);
  const std::vector<std::uint8_t> readDiscInformation = {0x51, 0, 0, 0, 0, 0, 0, 0, 34, 0};
  EXPECT_EQ(other.Execute({readDiscInformation, DataDirection::kIn, info}).status, ScsiStatus::kGood)
      << "reading is not held off";

  ExpectGood(SelectWriteParameters(0x02, 0x04, 0x08));
  ExpectGood(SendCueSheet(TwoTrackCueSheet(100, 200)));
  WriteRange(-150, 450);
  ExpectGood(SynchronizeCache());
  recorder_->Release();

  ASSERT_TRUE(other.Claim());
  EXPECT_FALSE(recorder_->Claim());
  EXPECT_NE(other.LayoutDescription().find("session 1 closed leadout 450"), std::string::npos)
      << other.LayoutDescription();
  other.Release();
}

TEST_F(BurnTest, TrackAtOnceStopsAtTrack99) {
  Make();
  ExpectGood(SelectWriteParameters(0x01, 0xC0, 0x00));
  for (int track = 1; track <= 99; ++track) {
    // Each track is one sector, and 150 more lie before the next, so track n starts at (n - 1) *
    // 151: track 2 at 151.
    const std::int32_t start = NextWritableAddress();
    ExpectGood(WriteBlocks(start, 1, kSector, 0));
    ExpectGood(SynchronizeCache());
  }
  // A CD numbers its tracks up to 99: the drive takes no 100th.
  ExpectSense(WriteBlocks(NextWritableAddress(), 1, kSector, 0), 5, 0x72, 0x05);
}

TEST_F(BurnTest, TrackAtOnceDataTrackStoresHeaderAndReadsBack) {
  Make();
  ExpectGood(SelectWriteParameters(0x01, 0x04, 0x08));  // mode 1, 2048-byte blocks
  ExpectGood(WriteBlocks(0, 2, 2048, 0x5A));
  ExpectGood(CloseSession());
  const auto data = In({0x28, 0, 0, 0, 0, 1, 0, 0, 1, 0}, 2048);
  ExpectGood(data.result);
  EXPECT_EQ(data.data[0], 0x5A);
  EXPECT_EQ(data.data[2047], 0x5A);
  const auto raw = ImageBytes();
  // Address 1 is image sector 1 + 150 = 151, and 151 frames at 75 a second are 2 seconds and 1
  // frame. The host sent 2048 bytes per block, so the recorder has added sync and header itself.
  const std::size_t at = 151 * kSector;
  EXPECT_EQ(raw[at + 1], 0xFF);   // sync
  EXPECT_EQ(raw[at + 12], 0x00);  // 00:02:01 in BCD
  EXPECT_EQ(raw[at + 13], 0x02);
  EXPECT_EQ(raw[at + 14], 0x01);
  EXPECT_EQ(raw[at + 15], 0x01);  // mode 1
  ExpectSense(In({0x28, 0, 0, 0, 0, 2, 0, 0, 1, 0}, 2048).result, 5, 0x21, 0);
}

TEST_F(BurnTest, WriteIsCheckedAgainstAddressModeAndLength) {
  Make();
  ExpectGood(SelectWriteParameters(0x01, 0xC0, 0x00));
  ExpectSense(WriteBlocks(5, 1, kSector, 0), 5, 0x21, 0x02);
  ExpectSense(WriteBlocks(0, 2, 2048, 0), 5, 0x64, 0x00);
  // 3000 bytes for 2 blocks is 1500 a block, neither 2352 nor 2048, so command and data do not
  // match.
  ExpectSense(Out({0x2A, 0, 0, 0, 0, 0, 0, 0, 2, 0}, std::vector<std::uint8_t>(3000)), 5, 0x24, 0);
  // This is not the next writable address either, but the qualifier is 0x00 and not 0x02: the
  // range check comes first.
  ExpectSense(WriteBlocks(359849 - 1, 2, kSector, 0), 5, 0x21, 0x00);
  ExpectGood(WriteBlocks(0, 0, kSector, 0));  // nothing to transfer
  ExpectGood(SelectWriteParameters(0x02, 0x04, 0x08));
  ExpectSense(WriteBlocks(-150, 1, kSector, 0), 5, 0x2C, 0);  // session at once without a cue sheet
  ExpectGood(SelectWriteParameters(0x01, 0x04, 0x08));
  ExpectSense(SendCueSheet(TwoTrackCueSheet(100, 200)), 5, 0x2C, 0);  // cue sheet under track at once
}

TEST_F(BurnTest, CueSheetIsValidated) {
  // Replaces one 8-byte entry of a good sheet. The entries are the lead-in (0), track 1 at -150
  // and 0 (1, 2), track 2 at 100 and 250 (3, 4) and the lead-out at 450 (5).
  auto sheetWith = [](std::size_t entry, std::vector<std::uint8_t> bytes) {
    auto sheet = TwoTrackCueSheet(100, 200);
    std::copy(bytes.begin(), bytes.end(), sheet.begin() + static_cast<std::ptrdiff_t>(entry * 8));
    return sheet;
  };
  // 0x26 refuses a field in the sheet, 0x1A the length of the whole: 44 bytes are five and a half
  // entries.
  const struct {
    const char* what;
    std::vector<std::uint8_t> sheet;
    std::uint8_t asc;
  } cases[] = {
      {"lead-in not first", sheetWith(0, CueEntry(0x01, 1, 0, 0x00, -150)), 0x26},
      {"track 1 not at the session start", sheetWith(1, CueEntry(0x01, 1, 0, 0x00, -100)), 0x26},
      {"addresses descending", sheetWith(3, CueEntry(0x01, 2, 0, 0x00, -10)), 0x26},
      {"track number skipped", sheetWith(3, CueEntry(0x01, 3, 0, 0x00, 100)), 0x26},
      {"lead-out form differs", sheetWith(5, CueEntry(0x01, 0xAA, 1, 0x14, 450)), 0x26},
      {"unknown data form", sheetWith(4, CueEntry(0x01, 2, 1, 0x07, 250)), 0x26},
      {"form changes inside a track", sheetWith(4, CueEntry(0x41, 2, 1, 0x10, 250)), 0x26},
      {"no lead-out", sheetWith(5, CueEntry(0x01, 3, 1, 0x00, 450)), 0x26},
      {"lead-out beyond the disc", sheetWith(5, CueEntry(0x01, 0xAA, 1, 0x01, 400000)), 0x26},
      {"partial entry", std::vector<std::uint8_t>(44, 0), 0x1A},
  };
  for (const auto& c : cases) {
    Make();
    ExpectGood(SelectWriteParameters(0x02, 0x04, 0x08));
    const auto result = SendCueSheet(c.sheet);
    EXPECT_EQ(result.status, ScsiStatus::kCheckCondition) << c.what;
    EXPECT_EQ(result.SenseKey(), 5) << c.what;
    EXPECT_EQ(result.Asc(), c.asc) << c.what;
  }
}

TEST_F(BurnTest, TestWriteLeavesTheDiscBlank) {
  Make();
  // 0x12 is write type 2, session at once, with the test-write bit 0x10 set. The burn is accepted
  // up to 10 + 150 + 20 = 180 like a real one.
  ExpectGood(SelectWriteParameters(0x12, 0x04, 0x08));
  ExpectGood(SendCueSheet(TwoTrackCueSheet(10, 20)));
  WriteRange(-150, 180);
  ExpectGood(SynchronizeCache());
  EXPECT_EQ(DiscStatusByte(), 0x00);
  EXPECT_TRUE(recorder_->CurrentMedium().sessions.empty());
  EXPECT_TRUE(ImageBytes().empty());
}

TEST_F(BurnTest, UnwritableMediaRefuseWriting) {
  Make({}, MediumType::kCdRom);
  ExpectSense(WriteBlocks(0, 1, 2048, 0), 5, 0x30, 0x05);
  Make({}, MediumType::kDvdPlusRw);
  ExpectSense(WriteBlocks(0, 1, 2048, 0), 5, 0x30, 0x10);  // not formatted
  Make({}, MediumType::kNone);
  ExpectSense(WriteBlocks(0, 1, 2048, 0), 2, 0x3A, 0x01);
}

TEST_F(BurnTest, OpcNeedsARecordableDiscNotAWritableAddress) {
  auto opc = [this] { return None({0x54, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}); };
  // Calibration is asked for twice: on the blank disc, and on the finalized one, which has no
  // writable address left.
  for (const auto medium : {MediumType::kCdRw, MediumType::kCdR}) {
    Make({}, medium);
    ExpectGood(opc());
    ExpectGood(SelectWriteParameters(0x01, 0x00, 0x00));  // audio, no next session
    WriteRange(0, 30);
    ExpectGood(CloseSession());
    ASSERT_EQ(DiscStatusByte() & 0x03, 0x02) << "finalized";
    ExpectGood(opc());
  }
  Make({}, MediumType::kDvdPlusRw);
  ExpectGood(opc());
  Make({}, MediumType::kCdRom);
  ExpectSense(opc(), 5, 0x30, 0x05);
  Make({}, MediumType::kNone);
  ExpectSense(opc(), 2, 0x3A, 0x01);
  Make({}, MediumType::kCdRw);
  // START STOP UNIT with the load/eject bit set and the start bit clear opens the tray, so the
  // qualifier becomes 0x02.
  ExpectGood(None({0x1B, 0, 0, 0, 0x02, 0}));
  ExpectSense(opc(), 2, 0x3A, 0x02);
}

TEST_F(BurnTest, RandomWritableDvdsAreWrittenAnywhereAndReadBack) {
  for (const auto medium : {MediumType::kDvdRam, MediumType::kDvdRwRestrictedOverwrite}) {
    Make({}, medium);
    // No write parameters are selected first. 0x03E9 in the read below is 1001, the middle one of
    // the three blocks.
    ExpectGood(WriteBlocks(1000, 3, 2048, 0x33));
    const auto data = In({0x28, 0, 0, 0, 0x03, 0xE9, 0, 0, 1, 0}, 2048);
    ExpectGood(data.result);
    EXPECT_EQ(data.data[100], 0x33) << TraitsOf(medium).name;
  }
}

}  // namespace
}  // namespace corvane::vr::test
