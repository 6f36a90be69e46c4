/*
 * Drives a VirtualRecorder with hand-built SCSI commands, so that tests see what a host would see.
 * `Make` has to come first, as it creates the recorder that `In`, `Out` and `None` pass commands
 * to; the named helpers build a CDB and go through one of these three. The Expect functions at the
 * end judge a result by its status and sense bytes.
 */
#include "recorder_fixture.h"

#include "platform/byte_order.h"

namespace corvane::vr::test {

using byte_order::ReadBE32;
using byte_order::WriteBE16;
using byte_order::WriteBE24;
using byte_order::WriteBE32;

void RecorderFixture::Make(DriveConfig config, MediumType medium) {
  config_ = config;
  // Both recorders use the same folder, so the old one is destroyed first; with the assignment
  // alone the two would exist side by side for a moment.
  recorder_.reset();
  recorder_ = std::make_unique<VirtualRecorder>(config, folder_.Path() / "drive", medium, clock_);
  recorder_->InsertMedium(medium);
}

void RecorderFixture::Reload() {
  recorder_.reset();
  // kNone does not empty the drive: a disc described in the folder is found again, whereas `Make`
  // goes on to insert a new one.
  recorder_ = std::make_unique<VirtualRecorder>(config_, folder_.Path() / "drive", MediumType::kNone, clock_);
}

Exchange RecorderFixture::In(std::vector<std::uint8_t> cdb, std::size_t length) {
  Exchange exchange;
  // The fill keeps bytes that the drive left alone from passing for zeros.
  exchange.data.assign(length, 0xEE);
  exchange.result = recorder_->Execute({cdb, DataDirection::kIn, exchange.data});
  return exchange;
}

CommandResult RecorderFixture::Out(std::vector<std::uint8_t> cdb, std::vector<std::uint8_t> data) {
  return recorder_->Execute({cdb, DataDirection::kOut, data});
}

CommandResult RecorderFixture::None(std::vector<std::uint8_t> cdb) {
  return recorder_->Execute({cdb, DataDirection::kNone, {}});
}

CommandResult RecorderFixture::SelectWriteParameters(std::uint8_t byte2, std::uint8_t byte3,
                                                     std::uint8_t byte4) {
  // An 8-byte header, then the write parameters page 05h: 2 bytes and 0x32 = 50 more, 60 in all.
  std::vector<std::uint8_t> list(8 + 52, 0);
  list[8] = 0x05;
  list[9] = 0x32;
  list[10] = byte2;
  list[11] = byte3;
  list[12] = byte4;
  list[8 + 15] = 0x96;
  return Out({0x55, 0x10, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(list.size()), 0}, list);
}

std::int32_t RecorderFixture::NextWritableAddress() {
  const auto reply = In({0x52, 0x01, 0, 0, 0, 0xFF, 0, 0, 36, 0}, 36);
  EXPECT_EQ(reply.result.status, ScsiStatus::kGood);
  // Signed, because a raw recording on a blank disc starts at -11634.
  return static_cast<std::int32_t>(ReadBE32(&reply.data[12]));
}

CommandResult RecorderFixture::WriteBlocks(std::int32_t lba, std::uint16_t blocks, std::size_t blockSize,
                                           std::uint8_t fill) {
  std::vector<std::uint8_t> cdb(10, 0);
  cdb[0] = 0x2A;
  WriteBE32(&cdb[2], static_cast<std::uint32_t>(lba));
  WriteBE16(&cdb[7], blocks);
  return Out(cdb, std::vector<std::uint8_t>(blocks * blockSize, fill));
}

CommandResult RecorderFixture::SendCueSheet(const std::vector<std::uint8_t>& sheet) {
  std::vector<std::uint8_t> cdb(10, 0);
  cdb[0] = 0x5D;
  WriteBE24(&cdb[6], static_cast<std::uint32_t>(sheet.size()));
  return Out(cdb, sheet);
}

CommandResult RecorderFixture::SynchronizeCache() {
  return None({0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0});
}

CommandResult RecorderFixture::CloseSession(bool immediate) {
  return None({0x5B, static_cast<std::uint8_t>(immediate ? 1 : 0), 0x02, 0, 0, 0, 0, 0, 0, 0});
}

std::vector<std::uint8_t> RecorderFixture::CueEntry(std::uint8_t ctlAdr, std::uint8_t track,
                                                    std::uint8_t index, std::uint8_t form,
                                                    std::int32_t address) {
  // Time counts from -150: address 250 becomes frame 400, stored in binary as 0, 5, 25.
  const std::int32_t a = address + 150;
  return {ctlAdr,
          track,
          index,
          form,
          0,
          static_cast<std::uint8_t>(a / 4500),
          static_cast<std::uint8_t>(a / 75 % 60),
          static_cast<std::uint8_t>(a % 75)};
}

// `first` is where the pregap of track 2 begins and `second` the length of that track from its
// index 1. With 100 and 200, index 1 is at 250 and the lead-out at 450.
std::vector<std::uint8_t> RecorderFixture::TwoTrackCueSheet(std::int32_t first, std::int32_t second) {
  std::vector<std::uint8_t> sheet;
  auto add = [&sheet](const std::vector<std::uint8_t>& entry) {
    sheet.insert(sheet.end(), entry.begin(), entry.end());
  };
  add(CueEntry(0x01, 0, 0, 0x01, -150));
  add(CueEntry(0x01, 1, 0, 0x00, -150));
  add(CueEntry(0x01, 1, 1, 0x00, 0));
  add(CueEntry(0x01, 2, 0, 0x00, first));
  add(CueEntry(0x01, 2, 1, 0x00, first + 150));
  add(CueEntry(0x01, 0xAA, 1, 0x01, first + 150 + second));
  return sheet;
}

void ExpectGood(const CommandResult& result) {
  EXPECT_EQ(result.status, ScsiStatus::kGood) << "sense " << int{result.SenseKey()} << "/" << std::hex
                                              << int{result.Asc()} << "/" << int{result.Ascq()};
}

void ExpectSense(const CommandResult& result, std::uint8_t key, std::uint8_t asc, std::uint8_t ascq) {
  // A wrong status ends only this function, before the sense bytes are looked at; the calling test
  // goes on.
  ASSERT_EQ(result.status, ScsiStatus::kCheckCondition);
  EXPECT_EQ(result.sense[0], 0x70);
  EXPECT_GE(result.sense[7], 10);
  EXPECT_EQ(result.SenseKey(), key);
  EXPECT_EQ(result.Asc(), asc);
  EXPECT_EQ(result.Ascq(), ascq);
}

}  // namespace corvane::vr::test
