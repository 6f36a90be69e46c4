// Reading a burned disc back as a reader does: the TOC in its formats, the capacity, and the
// sectors with their Q sub-channel.
#include <array>
#include <fstream>

#include "platform/byte_order.h"
#include "recorder_fixture.h"

namespace corvane::vr::test {
namespace {

using byte_order::ReadBE16;
using byte_order::ReadBE32;

constexpr std::size_t kSector = 2352;
using Bytes = std::vector<std::uint8_t>;

// Each test burns a disc or inserts an empty one, then compares raw reply bytes. The helpers that
// send a single read or play command return its result unchecked, so a test can expect success or
// a sense code.
class ReadBackTest : public RecorderFixture {
 protected:
  // Sends WRITE (10) commands of up to 25 blocks, each filled with the low byte of its own first
  // address. Sectors 225 to 249 therefore all hold 225, and the next command starts at 250 with
  // 250; another step size would change the content the tests expect.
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
    // The write parameters select session at once, the cue sheet then lays out the tracks, and the
    // sectors follow it without a gap from the first pregap to the lead-out. The flush ends the
    // session.
    ExpectGood(SelectWriteParameters(0x02, next ? 0xC0 : 0x00, 0x00));
    ExpectGood(SendCueSheet(TwoTrackCueSheet(100, 200)));
    WriteRange(-150, 450);
    ExpectGood(SynchronizeCache());
  }
  // The audio session, then a second session of one mode 1 data track of 30 blocks at 11850
  // that closes the disc.
  void BurnTwoSessions() {
    BurnAudioSession(true);
    // Track at once with 2048-byte mode 1 blocks, replacing the session at once that the first
    // burn selected. The multi-session bits of the second argument are clear, so closing this
    // session also finishes the disc.
    ExpectGood(SelectWriteParameters(0x01, 0x04, 0x08));
    ASSERT_EQ(NextWritableAddress(), kSecondSession);
    ExpectGood(WriteBlocks(kSecondSession, 30, 2048, 0x5A));
    ExpectGood(CloseSession());
  }
  // `number` is the first track wanted in format 0 and the first session wanted in format 2. The
  // allocation length in the CDB, 0x0400, equals the buffer of 1024 bytes.
  Exchange Toc(std::uint8_t format, std::uint8_t number = 0, bool msf = false) {
    return In({0x43, static_cast<std::uint8_t>(msf ? 0x02 : 0x00), format, 0, 0, 0, number, 0x04, 0x00, 0},
              1024);
  }
  // The first two bytes count what follows them, hence the 2 added: a length of 26 gives 28 bytes.
  // The length is there only if the command succeeded, so the reply has to be a good one.
  static Bytes Reply(const Exchange& exchange) {
    return {exchange.data.begin(), exchange.data.begin() + 2 + ReadBE16(&exchange.data[0])};
  }
  // One 11-byte descriptor of the full TOC. The third byte is the track number, 0 because these
  // entries stand in the lead-in; `{}` as `time` gives 00:00:00.
  static Bytes Point(std::uint8_t session, std::uint8_t adrControl, std::uint8_t point,
                     std::array<std::uint8_t, 3> time, std::uint8_t zero,
                     std::array<std::uint8_t, 3> pointTime) {
    return {session,      adrControl,   0,           point, time[0], time[1], time[2], zero,
            pointTime[0], pointTime[1], pointTime[2]};
  }
  static Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  }
  Exchange Capacity() { return In({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8); }
  // READ CD for audio sectors. `fields` picks parts of the main channel: 0xF8 gives the whole 2352
  // bytes, 0 gives none. `subChannel` is 1 for raw P-W and 2 for formatted Q. `length` must be the
  // resulting block size times `blocks`.
  Exchange ReadCd(std::int32_t lba, std::uint8_t blocks, std::uint8_t fields, std::uint8_t subChannel,
                  std::size_t length) {
    Bytes cdb{0xBE, 0x04, 0, 0, 0, 0, 0, 0, blocks, fields, subChannel, 0};
    byte_order::WriteBE32(&cdb[2], static_cast<std::uint32_t>(lba));
    return In(cdb, length);
  }
  Exchange SubChannel(std::uint8_t format, bool msf = false, std::uint8_t track = 0) {
    return In({0x42, static_cast<std::uint8_t>(msf ? 0x02 : 0x00), 0x40, format, 0, 0, track, 0, 64, 0}, 64);
  }
  CommandResult Play(std::int32_t lba, std::uint16_t blocks) {
    Bytes cdb{0x45, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    byte_order::WriteBE32(&cdb[2], static_cast<std::uint32_t>(lba));
    byte_order::WriteBE16(&cdb[7], blocks);
    return None(cdb);
  }
  // The image begins with the first pregap, so LBA -150 is at offset 0 and LBA 248 at 398 * 2352.
  // Lower addresses have no place in it.
  Bytes ImageSector(std::int32_t lba) {
    Bytes sector(kSector);
    std::ifstream in(recorder_->ImagePath(), std::ios::binary);
    in.seekg(static_cast<std::streamoff>((lba + 150) * static_cast<std::int32_t>(kSector)));
    in.read(reinterpret_cast<char*>(sector.data()), static_cast<std::streamsize>(kSector));
    return sector;
  }

  // The first lead-out start, then 6750 sectors of lead-out, 4500 of lead-in and a pregap of 150:
  // 11850.
  static constexpr std::int32_t kSecondSession = 450 + 6750 + 4500 + 150;
};

TEST_F(ReadBackTest, TocFormatsOfOneFinishedSession) {
  BurnAudioSession(false);
  // Two track numbers and three 8-byte descriptors make the length 26. Times count from -150, so
  // track 2 at 250 is frame 400, or 00:05:25.
  EXPECT_EQ(Reply(Toc(0, 0, true)), Join({{0, 26, 1, 2},
                                          {0, 0x10, 1, 0, 0, 0, 2, 0},
                                          {0, 0x10, 2, 0, 0, 0, 5, 25},
                                          {0, 0x10, 0xAA, 0, 0, 0, 8, 0}}));
  EXPECT_EQ(Reply(Toc(1)), Join({{0, 10, 1, 1}, {0, 0x10, 1, 0, 0, 0, 0, 0}}));

  const auto toc = Toc(2);
  ExpectGood(toc.result);
  // The length 57 is two session numbers and five descriptors of 11 bytes. A0 and A1 carry the
  // first and last track number in the minute field, A2 the lead-out start.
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
  const Bytes second =
      Join({Point(2, 0x14, 0xA0, {}, 0, {3, 0x00, 0}), Point(2, 0x14, 0xA1, {}, 0, {3, 0, 0}),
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
  // Starting at session 2 drops the descriptors of session 1 together with its pointer, but the
  // header still names sessions 1 to 2.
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
  // A start track leaves out the tracks before it, while the header still says 1 to 3 and the
  // lead-out still follows. 0xAA asks for the lead-out alone; 4 is past the last track and is
  // refused.
  EXPECT_EQ(Reply(Toc(0, 3, true)),
            Join({{0, 18, 1, 3}, {0, 0x14, 3, 0, 0, 2, 40, 0}, {0, 0x14, 0xAA, 0, 0, 2, 40, 30}}));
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
  // START STOP UNIT with the eject bit. The last sense byte then tells an open tray, 02, from a
  // closed empty one, 01.
  ExpectGood(None({0x1B, 0, 0, 0, 0x02, 0}));
  ExpectSense(Capacity().result, 2, 0x3A, 0x02);
}

// Q of track 2 around its index 1 at 250 (pregap from 100), with the CRC each frame carries.
const Bytes kQ248 = {0x01, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x05, 0x23, 0xF9, 0xAA};
// The bytes are control/ADR, track, index, relative time, a zero, absolute time and CRC, with
// times in BCD. Relative time is 0 at index 1 and counts down towards it, so 248 has two frames
// left; absolute time is LBA + 150. Control is the high nibble here but the low one in the TOC, so
// the same audio track reads 0x01 here and 0x10 there.
const Bytes kQ250 = {0x01, 0x02, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x25, 0x9A, 0x3C};
const Bytes kQ251 = {0x01, 0x02, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x05, 0x26, 0x00, 0x0E};

TEST_F(ReadBackTest, ReadCdWithFormattedQShowsTheIndexChange) {
  BurnAudioSession(false);
  constexpr std::size_t kBlock = kSector + 16;
  const auto read = ReadCd(248, 4, 0xF8, 0x02, 4 * kBlock);
  ExpectGood(read.result);
  EXPECT_EQ(read.result.residual, 0u);
  // The empty entry for 249 skips the full comparison; only its index is checked, after the loop.
  const Bytes expectedQ[] = {kQ248, {}, kQ250, kQ251};
  for (std::int32_t i = 0; i < 4; ++i) {
    const auto block = read.data.begin() + i * static_cast<std::ptrdiff_t>(kBlock);
    EXPECT_EQ(Bytes(block, block + kSector), ImageSector(248 + i)) << "main channel of " << 248 + i;
    const Bytes q(block + kSector, block + kBlock);
    EXPECT_EQ(Bytes(q.begin() + 12, q.end()), Bytes(4, 0)) << "padding";
    if (!expectedQ[i].empty()) {
      EXPECT_EQ(Bytes(q.begin(), q.begin() + 12), expectedQ[i]) << 248 + i;
    }
  }
  EXPECT_EQ(read.data[kBlock + kSector + 2], 0x00) << "249 is still in the pregap";

  // Track 1's pregap, before LBA 0: relative time 00:02:00 counting down, absolute 00:00:00.
  const auto first = ReadCd(-150, 1, 0x00, 0x02, 16);
  ExpectGood(first.result);
  EXPECT_EQ(first.data,
            (Bytes{0x01, 0x01, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0xD9, 0, 0, 0, 0}));
}

TEST_F(ReadBackTest, ReadCdWithoutSubChannelReadsThePregapAsRecorded) {
  BurnAudioSession(false);
  const auto read = ReadCd(248, 4, 0xF8, 0x00, 4 * kSector);
  ExpectGood(read.result);
  for (std::int32_t i = 0; i < 4; ++i) {
    const auto block = read.data.begin() + i * static_cast<std::ptrdiff_t>(kSector);
    EXPECT_EQ(Bytes(block, block + kSector), ImageSector(248 + i)) << 248 + i;
  }
  EXPECT_EQ(read.data[0], 225) << "248 was written by the WRITE (10) that began at 225";
  EXPECT_EQ(read.data[2 * kSector], 250);
  ExpectSense(ReadCd(450, 1, 0xF8, 0x00, kSector).result, 5, 0x21, 0);       // the lead-out
  ExpectSense(ReadCd(250, 1, 0xF8, 0x04, kSector + 96).result, 5, 0x24, 0);  // R-W alone
}

TEST_F(ReadBackTest, ReadCdWithRawPwCarriesPauseAndQ) {
  BurnAudioSession(false);
  const auto read = ReadCd(249, 2, 0x00, 0x01, 2 * 96);
  ExpectGood(read.result);
  // Puts the 12 Q bytes together from bit 6 of the block's 96 bytes, highest bit first: byte 0
  // gives bit 7 of q[0], byte 8 gives bit 7 of q[1].
  auto qOf = [&read](std::size_t block) {
    Bytes q(12, 0);
    for (std::size_t bit = 0; bit < 96; ++bit) {
      q[bit / 8] =
          static_cast<std::uint8_t>(q[bit / 8] | ((read.data[block * 96 + bit] >> 6) & 1) << (7 - bit % 8));
    }
    return q;
  };
  auto pBits = [&read](std::size_t block) {
    int set = 0;
    for (std::size_t i = 0; i < 96; ++i) set += read.data[block * 96 + i] >> 7;
    return set;
  };
  EXPECT_EQ(pBits(0), 96) << "P is on through the pause";
  EXPECT_EQ(pBits(1), 0);
  EXPECT_EQ(qOf(1), kQ250);
  EXPECT_EQ(qOf(0)[2], 0x00);
  for (const auto byte : read.data) EXPECT_EQ(byte & 0x3F, 0) << "no R-W recorded";
}

TEST_F(ReadBackTest, ReadSubChannelTellsWhereTheLastReadOrPlayLeftTheHead) {
  BurnAudioSession(false);
  ExpectGood(ReadCd(248, 1, 0xF8, 0x00, kSector).result);
  // The relative address is signed in the LBA form: 248 is two sectors before index 1, so -2, or
  // FF FF FF FE. The MSF form below has no sign and shows the same distance as 00:00:02.
  const auto lba = SubChannel(1);
  ExpectGood(lba.result);
  EXPECT_EQ(Bytes(lba.data.begin(), lba.data.begin() + 16),
            (Bytes{0, 0x15, 0, 12, 0x01, 0x10, 2, 0, 0, 0, 0, 248, 0xFF, 0xFF, 0xFF, 0xFE}));
  const auto msf = SubChannel(1, true);
  EXPECT_EQ(Bytes(msf.data.begin() + 4, msf.data.begin() + 16),
            (Bytes{0x01, 0x10, 2, 0, 0, 0, 5, 23, 0, 0, 0, 2}));

  // The position reported afterwards is the start of the play, 300, and not its end: index 1 and
  // relative address 50.
  ExpectGood(Play(300, 20));
  const auto played = SubChannel(1);
  EXPECT_EQ(played.data[1], 0x13) << "play completed";
  EXPECT_EQ(Bytes(played.data.begin() + 4, played.data.begin() + 16),
            (Bytes{0x01, 0x10, 2, 1, 0, 0, 0x01, 0x2C, 0, 0, 0, 50}));
  EXPECT_EQ(SubChannel(1).data[1], 0x15) << "reported once";

  const auto header = In({0x42, 0, 0x00, 0x01, 0, 0, 0, 0, 64, 0}, 64);  // SubQ off
  ExpectGood(header.result);
  EXPECT_EQ(header.result.residual, 64u - 4u);
  EXPECT_EQ(ReadBE16(&header.data[2]), 0);
}

TEST_F(ReadBackTest, ReadSubChannelCatalogueAndIsrcAreNotRecorded) {
  BurnAudioSession(false);
  // The reply keeps its full length of 20 after the header; the clear valid bit is what says that
  // no number was recorded.
  const auto mcn = SubChannel(2);
  ExpectGood(mcn.result);
  EXPECT_EQ(ReadBE16(&mcn.data[2]), 20);
  EXPECT_EQ(mcn.data[4], 0x02);
  EXPECT_EQ(mcn.data[8] & 0x80, 0) << "MCVAL";
  const auto isrc = SubChannel(3, false, 2);
  ExpectGood(isrc.result);
  EXPECT_EQ(Bytes(isrc.data.begin() + 4, isrc.data.begin() + 9),
            (Bytes{0x03, 0x10, 2, 0, 0x00}));  // TCVAL clear
  ExpectSense(SubChannel(3, false, 9).result, 5, 0x24, 0);
  ExpectSense(SubChannel(4).result, 5, 0x24, 0);
}

TEST_F(ReadBackTest, PlayAudioIsCheckedAgainstTheLayout) {
  BurnTwoSessions();
  ExpectGood(Play(-150, 150));                       // the first pregap
  // This address lies between the two sessions, yet a play of no blocks is not refused for it.
  ExpectGood(Play(5000, 0));                         // nothing to play
  ExpectSense(Play(440, 20), 5, 0x21, 0);            // runs into the lead-out
  ExpectSense(Play(kSecondSession, 1), 5, 0x64, 0);  // a data track
  Make({}, MediumType::kCdR);
  const auto blank = SubChannel(1);
  ExpectGood(blank.result);
  EXPECT_EQ(blank.data[5], 0x00) << "no Q where nothing is recorded";
  Make({}, MediumType::kNone);
  ExpectSense(SubChannel(1).result, 2, 0x3A, 0x01);
  ExpectSense(Play(0, 1), 2, 0x3A, 0x01);
}

}  // namespace
}  // namespace corvane::vr::test
