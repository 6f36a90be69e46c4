// Reading a burned disc back as a reader does: the TOC in its formats, the capacity, and the
// sectors with their Q sub-channel.
#include <array>

#include "platform/byte_order.h"
#include "recorder_fixture.h"

namespace corvane::vr::test {
namespace {

using byte_order::ReadBE16;
using byte_order::ReadBE32;

constexpr std::size_t kSector = 2352;
using Bytes = std::vector<std::uint8_t>;

class ReadBackTest : public RecorderFixture {
 protected:
  void WriteRange(std::int32_t from, std::int32_t to) {
    for (std::int32_t lba = from; lba < to; lba += 25) {
      ExpectGood(WriteBlocks(lba, static_cast<std::uint16_t>(std::min(25, to - lba)), kSector,
                             static_cast<std::uint8_t>(lba)));
    }
  }
  // Session at once, two audio tracks: track 1 at 0 (pregap from -150), track 2 with its
  // pregap from 100 and index 1 at 250, lead-out at 450. `next` leaves the disc appendable.
  void BurnAudioSession(bool next) {
    Make();
    ExpectGood(SelectWriteParameters(0x02, next ? 0xC0 : 0x00, 0x00));
    ExpectGood(SendCueSheet(TwoTrackCueSheet(100, 200)));
    WriteRange(-150, 450);
    ExpectGood(SynchronizeCache());
  }
  // The audio session, then a second session of one mode 1 data track of 30 blocks at 11850
  // that closes the disc.
  void BurnTwoSessions() {
    BurnAudioSession(true);
    ExpectGood(SelectWriteParameters(0x01, 0x04, 0x08));
    ASSERT_EQ(NextWritableAddress(), kSecondSession);
    ExpectGood(WriteBlocks(kSecondSession, 30, 2048, 0x5A));
    ExpectGood(CloseSession());
  }
  Exchange Toc(std::uint8_t format, std::uint8_t number = 0, bool msf = false) {
    return In({0x43, static_cast<std::uint8_t>(msf ? 0x02 : 0x00), format, 0, 0, 0, number, 0x04, 0x00, 0}, 1024);
  }
  static Bytes Reply(const Exchange& exchange) {
    return {exchange.data.begin(), exchange.data.begin() + 2 + ReadBE16(&exchange.data[0])};
  }
  static Bytes Point(std::uint8_t session, std::uint8_t adrControl, std::uint8_t point,
                     std::array<std::uint8_t, 3> time, std::uint8_t zero, std::array<std::uint8_t, 3> pointTime) {
    return {session, adrControl, 0, point, time[0], time[1], time[2], zero, pointTime[0], pointTime[1], pointTime[2]};
  }
  static Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  }
  Exchange Capacity() { return In({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8); }

  static constexpr std::int32_t kSecondSession = 450 + 6750 + 4500 + 150;
};

TEST_F(ReadBackTest, FullTocOfOneFinishedSession) {
  BurnAudioSession(false);
  const auto toc = Toc(2);
  ExpectGood(toc.result);
  EXPECT_EQ(Reply(toc), Join({{0, 57, 1, 1},
                              Point(1, 0x10, 0xA0, {}, 0, {1, 0x00, 0}),
                              Point(1, 0x10, 0xA1, {}, 0, {2, 0, 0}),
                              Point(1, 0x10, 0xA2, {}, 0, {0, 8, 0}),  // lead-out at 450
                              Point(1, 0x10, 0x01, {}, 0, {0, 2, 0}),
                              Point(1, 0x10, 0x02, {}, 0, {0, 5, 25})}));
  EXPECT_EQ(Reply(Toc(2, 0, true)), Reply(toc)) << "the full TOC is always in MSF";
  ExpectSense(Toc(2, 2).result, 5, 0x24, 0);  // no second session
}

TEST_F(ReadBackTest, FullTocOfTwoSessionsTellsWhereTheSecondCouldStart) {
  BurnTwoSessions();
  const Bytes second = Join({Point(2, 0x14, 0xA0, {}, 0, {3, 0x00, 0}),
                             Point(2, 0x14, 0xA1, {}, 0, {3, 0, 0}),
                             Point(2, 0x14, 0xA2, {}, 0, {2, 40, 30}),  // lead-out at 11880
                             Point(2, 0x14, 0x03, {}, 0, {2, 40, 0})});
  const auto toc = Toc(2);
  ExpectGood(toc.result);
  EXPECT_EQ(Reply(toc), Join({{0, 112, 1, 2},
                              Point(1, 0x10, 0xA0, {}, 0, {1, 0x00, 0}),
                              Point(1, 0x10, 0xA1, {}, 0, {2, 0, 0}),
                              Point(1, 0x10, 0xA2, {}, 0, {0, 8, 0}),
                              Point(1, 0x10, 0x01, {}, 0, {0, 2, 0}),
                              Point(1, 0x10, 0x02, {}, 0, {0, 5, 25}),
                              // ADR 5: next program area at 11700, one such pointer, last lead-out 79:59:74
                              Point(1, 0x50, 0xB0, {2, 38, 0}, 1, {79, 59, 74}),
                              second}));
  const auto fromSecond = Toc(2, 2);
  ExpectGood(fromSecond.result);
  EXPECT_EQ(Reply(fromSecond), Join({{0, 46, 1, 2}, second}));
  ExpectSense(Toc(2, 3).result, 5, 0x24, 0);
}

TEST_F(ReadBackTest, FullTocOfAnAppendableDiscPointsPastItsOnlySession) {
  BurnAudioSession(true);
  const auto toc = Reply(Toc(2));
  ASSERT_EQ(toc.size(), 4u + 6 * 11);
  EXPECT_EQ(Bytes(toc.end() - 11, toc.end()), Point(1, 0x50, 0xB0, {2, 38, 0}, 1, {79, 59, 74}));
}

TEST_F(ReadBackTest, FormattedTocAndSessionInfoOfTwoSessions) {
  BurnTwoSessions();
  const auto toc = Toc(0);
  ExpectGood(toc.result);
  EXPECT_EQ(Reply(toc), Join({{0, 34, 1, 3},
                              {0, 0x10, 1, 0, 0, 0, 0, 0},
                              {0, 0x10, 2, 0, 0, 0, 0, 250},
                              {0, 0x14, 3, 0, 0, 0, 0x2E, 0x4A},  // 11850
                              {0, 0x14, 0xAA, 0, 0, 0, 0x2E, 0x68}}));
  EXPECT_EQ(Reply(Toc(0, 3, true)), Join({{0, 18, 1, 3},
                                          {0, 0x14, 3, 0, 0, 2, 40, 0},
                                          {0, 0x14, 0xAA, 0, 0, 2, 40, 30}}));
  EXPECT_EQ(Reply(Toc(0, 0xAA)), Join({{0, 10, 1, 3}, {0, 0x14, 0xAA, 0, 0, 0, 0x2E, 0x68}}));
  ExpectSense(Toc(0, 4).result, 5, 0x24, 0);

  // The first track of the last session.
  const auto sessions = Toc(1);
  ExpectGood(sessions.result);
  EXPECT_EQ(Reply(sessions), Join({{0, 10, 1, 2}, {0, 0x14, 3, 0, 0, 0, 0x2E, 0x4A}}));
  ExpectSense(Toc(3).result, 5, 0x24, 0);  // no PMA
}

TEST_F(ReadBackTest, ReadCapacityIsTheLastRecordedAddress) {
  BurnTwoSessions();
  const auto two = Capacity();
  ExpectGood(two.result);
  EXPECT_EQ(two.data, (Bytes{0, 0, 0x2E, 0x67, 0, 0, 0x08, 0x00}));  // 11879, 2048
  BurnAudioSession(false);
  EXPECT_EQ(ReadBE32(&Capacity().data[0]), 449u);
  Make({}, MediumType::kCdR);
  const auto blank = Capacity();
  ExpectGood(blank.result);
  EXPECT_EQ(ReadBE32(&blank.data[0]), 0u);
  EXPECT_EQ(ReadBE32(&blank.data[4]), 2048u);
  Make({}, MediumType::kNone);
  ExpectSense(Capacity().result, 2, 0x3A, 0x01);
  Make({}, MediumType::kCdR);
  ExpectGood(None({0x1B, 0, 0, 0, 0x02, 0}));
  ExpectSense(Capacity().result, 2, 0x3A, 0x02);
}

}  // namespace
}  // namespace corvane::vr::test
