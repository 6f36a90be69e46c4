#include <fstream>
#include <functional>
#include <iterator>

#include "platform/byte_order.h"
#include "recorder_fixture.h"

namespace corvane::vr::test {
namespace {

using byte_order::ReadBE32;
using byte_order::WriteBE16;
using byte_order::WriteBE32;

constexpr std::size_t kSector = 2352;
constexpr std::int32_t kLeadInStart = -11634;  // 97:26:66, the ATIP lead-in start of a blank disc

// The Q sub-channel a raw writer sends with a sector: control/ADR, track and index (BCD).
struct Q {
  std::uint8_t controlAdr;
  std::uint8_t track;
  std::uint8_t index;
};

// The main channel of each test sector: its address in every byte, so a stored sector shows where
// it came from. A data sector carries a mode 1 header.
std::vector<std::uint8_t> MainChannel(std::int32_t lba, bool data) {
  std::vector<std::uint8_t> sector(kSector, static_cast<std::uint8_t>(lba));
  if (data) sector[15] = 1;
  return sector;
}

// Block types 1 (formatted P-Q, 16 bytes) and 2, 3 (P-W, 96 bytes, Q in bit 6). The other bits
// are set, so a sub-channel that leaked into the image would show.
std::vector<std::uint8_t> SubChannel(std::uint8_t blockType, Q q) {
  const std::uint8_t bytes[12] = {q.controlAdr, q.track, q.index, 0, 0, 0, 0, 0, 0, 0, 0xAB, 0xCD};
  if (blockType == 1) {
    std::vector<std::uint8_t> formatted(bytes, bytes + 12);
    formatted.resize(16, 0x80);
    return formatted;
  }
  std::vector<std::uint8_t> packed(96, 0xBF);  // P and R-W set, Q clear
  for (std::size_t bit = 0; bit < 96; ++bit) {
    if ((bytes[bit / 8] >> (7 - bit % 8)) & 1) packed[bit] |= 0x40;
  }
  return packed;
}

class RawWritingTest : public RecorderFixture {
 protected:
  std::size_t BlockSize(std::uint8_t blockType) { return blockType == 1 ? kSector + 16 : kSector + 96; }

  // Writes [from, to) in WRITE (10) commands of up to 27 blocks, each with the Q `qOf` gives.
  CommandResult WriteRaw(std::uint8_t blockType, std::int32_t from, std::int32_t to,
                         const std::function<Q(std::int32_t)>& qOf) {
    for (std::int32_t lba = from; lba < to; lba += 27) {
      const auto blocks = static_cast<std::uint16_t>(std::min(27, to - lba));
      std::vector<std::uint8_t> data;
      for (std::int32_t at = lba; at < lba + blocks; ++at) {
        const Q q = qOf(at);
        const auto main = MainChannel(at, (q.controlAdr & 0x40) != 0);
        const auto sub = SubChannel(blockType, q);
        data.insert(data.end(), main.begin(), main.end());
        data.insert(data.end(), sub.begin(), sub.end());
      }
      std::vector<std::uint8_t> cdb(10, 0);
      cdb[0] = 0x2A;
      WriteBE32(&cdb[2], static_cast<std::uint32_t>(lba));
      WriteBE16(&cdb[7], blocks);
      const auto result = Out(cdb, data);
      if (result.status != ScsiStatus::kGood) return result;
    }
    return {};
  }
  // A lead-in as a host sends it: Q of the lead-in (track 0); its content is the host's business.
  CommandResult WriteLeadIn(std::uint8_t blockType, std::int32_t from, std::int32_t to) {
    return WriteRaw(blockType, from, to, [](std::int32_t) { return Q{0x01, 0x00, 0xA0}; });
  }
  CommandResult WriteLeadOut(std::uint8_t blockType, std::int32_t from, std::int32_t to) {
    return WriteRaw(blockType, from, to, [](std::int32_t) { return Q{0x41, 0xAA, 0x01}; });
  }
  std::vector<std::uint8_t> ImageBytes() {
    std::ifstream in(recorder_->ImagePath(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::uint8_t DiscStatusByte() { return In({0x51, 0, 0, 0, 0, 0, 0, 0, 34, 0}, 34).data[2]; }
};

// An audio track 1 with its pregap at -150 and a mode 1 track 2 with a pregap at 100 and index 1
// at 250, an ISRC frame at 40; the lead-out from 450.
Q TwoTrackQ(std::int32_t lba) {
  if (lba == 40) return Q{0x03, 0x12, 0x34};
  if (lba < 0) return Q{0x01, 0x01, 0x00};
  if (lba < 100) return Q{0x01, 0x01, 0x01};
  if (lba < 250) return Q{0x41, 0x02, 0x00};
  return Q{0x41, 0x02, 0x01};
}

TEST_F(RawWritingTest, SessionFromLeadInToLeadOutLandsInImageAndLayout) {
  const struct {
    std::uint8_t blockType;
    std::uint8_t multiSession;  // page 05h byte 3
    std::uint8_t discStatus;    // afterwards
  } cases[] = {{1, 0xC0, 0x01}, {2, 0x00, 0x0E}, {3, 0x00, 0x0E}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int{c.blockType});
    Make();
    ExpectGood(SelectWriteParameters(0x03, c.multiSession, c.blockType));
    EXPECT_EQ(NextWritableAddress(), kLeadInStart);
    ExpectGood(WriteLeadIn(c.blockType, kLeadInStart, -150));
    ExpectGood(WriteRaw(c.blockType, -150, 450, TwoTrackQ));
    ExpectGood(WriteLeadOut(c.blockType, 450, 550));
    EXPECT_EQ(DiscStatusByte() & 0x03, 0x01) << "still recording before the flush";
    ExpectGood(SynchronizeCache());
    EXPECT_EQ(DiscStatusByte(), c.discStatus);

    const std::string layout = recorder_->LayoutDescription();
    EXPECT_NE(layout.find("session 1 closed leadout 450"), std::string::npos) << layout;
    EXPECT_NE(layout.find("track 1 start 0 end 100 control 0 mode audio"), std::string::npos) << layout;
    EXPECT_NE(layout.find("index 0 -150"), std::string::npos) << layout;
    EXPECT_NE(layout.find("track 2 start 250 end 450 control 4 mode mode1"), std::string::npos) << layout;
    EXPECT_NE(layout.find("index 0 100"), std::string::npos) << layout;
    EXPECT_EQ(recorder_->CurrentMedium().TrackCount(), 2);

    // The main channel from the first pregap to the lead-out, sub-channel dropped.
    const auto image = ImageBytes();
    ASSERT_EQ(image.size(), 600 * kSector);
    for (std::int32_t lba = -150; lba < 450; ++lba) {
      const auto expected = MainChannel(lba, lba >= 100);
      ASSERT_TRUE(std::equal(expected.begin(), expected.end(), image.begin() + (lba + 150) * kSector)) << lba;
    }
    const auto data = In({0x28, 0, 0, 0, 0, 250, 0, 0, 1, 0}, 2048);
    ExpectGood(data.result);
    EXPECT_EQ(data.data[0], static_cast<std::uint8_t>(250));
    const auto toc = In({0x43, 0, 0, 0, 0, 0, 0, 0, 100, 0}, 100);
    ExpectGood(toc.result);
    EXPECT_EQ(ReadBE32(&toc.data[12 + 4]), 250u);
    EXPECT_EQ(ReadBE32(&toc.data[20 + 4]), 450u);
  }
  // The appendable disc: the next raw session starts with its lead-in after the first lead-out.
  Make();
  ExpectGood(SelectWriteParameters(0x03, 0xC0, 0x01));
  ExpectGood(WriteLeadIn(1, kLeadInStart, -150));
  ExpectGood(WriteRaw(1, -150, 450, TwoTrackQ));
  ExpectGood(WriteLeadOut(1, 450, 451));
  ExpectGood(SynchronizeCache());
  EXPECT_EQ(NextWritableAddress(), 450 + 6750);
  const auto info = In({0x51, 0, 0, 0, 0, 0, 0, 0, 34, 0}, 34);
  EXPECT_EQ(info.data[17] * 4500 + info.data[18] * 75 + info.data[19] - 150, 450 + 6750) << "lead-in start";
}

TEST_F(RawWritingTest, WritesAreCheckedAgainstLeadInPageAndSequence) {
  Make();
  ExpectGood(SelectWriteParameters(0x03, 0x00, 0x01));
  ExpectSense(WriteLeadIn(1, -150, -149), 5, 0x21, 0x02);             // the lead-in comes first
  ExpectSense(WriteBlocks(kLeadInStart, 2, kSector, 0), 5, 0x64, 0);  // 2352-byte blocks, page says 2368
  ExpectSense(WriteBlocks(kLeadInStart, 2, 2000, 0), 5, 0x24, 0);
  EXPECT_EQ(DiscStatusByte(), 0x00) << "a refused first write starts no recording";
  ExpectGood(WriteLeadIn(1, kLeadInStart, -150));
  ExpectGood(WriteRaw(1, -150, 10, TwoTrackQ));
  ExpectSense(CloseSession(), 5, 0x2C, 0);  // a raw session ends with its own lead-out
  ExpectSense(WriteRaw(1, 11, 12, TwoTrackQ), 5, 0x21, 0x02);

  // A flush before the lead-out leaves the session open for more.
  ExpectGood(SynchronizeCache());
  EXPECT_TRUE(recorder_->CurrentMedium().sessions.empty());
  ExpectGood(WriteRaw(1, 10, 450, TwoTrackQ));
  ExpectGood(WriteLeadOut(1, 450, 460));
  ExpectGood(SynchronizeCache());
  EXPECT_EQ(recorder_->CurrentMedium().sessions.size(), 1u);
  ExpectSense(WriteLeadIn(1, 460, 461), 5, 0x21, 0x02);  // the disc is complete
}

TEST_F(RawWritingTest, ProgramAreaEndsAtTheLastLeadOutStartButTheLeadOutMayRunOn) {
  Make();
  // A disc of 300 sectors, as the layout file may describe one.
  {
    std::string layout = recorder_->LayoutDescription();
    layout.replace(layout.find("capacity 359849"), 15, "capacity 300");
    std::ofstream(recorder_->LayoutPath()) << layout;
  }
  Reload();
  ASSERT_EQ(recorder_->CurrentMedium().capacity, 300);
  ExpectGood(SelectWriteParameters(0x03, 0x00, 0x01));
  ExpectGood(WriteLeadIn(1, kLeadInStart, -150));
  ExpectGood(WriteRaw(1, -150, 300, TwoTrackQ));
  ExpectSense(WriteRaw(1, 300, 301, TwoTrackQ), 5, 0x21, 0x00);
  ExpectGood(WriteLeadOut(1, 300, 300 + 6750));
  ExpectSense(WriteLeadOut(1, 300 + 6750, 300 + 6751), 5, 0x21, 0x00);
  ExpectGood(SynchronizeCache());
  EXPECT_NE(recorder_->LayoutDescription().find("session 1 closed leadout 300"), std::string::npos);
}

}  // namespace
}  // namespace corvane::vr::test
