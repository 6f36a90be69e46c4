/*
 * Checks how a drive object asks about its medium and what it concludes from the answers. One test
 * pins the exact command bytes, one feeds raw big-endian replies through the recording provider
 * and reads the converted results back, and two classify whole media. For those two, a Medium is
 * turned by DriveWith into a responder keyed by opcode, so one row of a table decides the reply to
 * four different commands. The detected disc type lives outside the device object, so the last
 * test resets it around its cases.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "drive/disc_type.h"
#include "drive_fixture.h"
#include "platform/byte_order.h"
#include "scripted_drive.h"

namespace corvane::test {
namespace {

using DiscStatusTest = DriveFixture;

TEST(DiscTypeNames, ThirteenNamesInOrder) {
  EXPECT_EQ(DiscTypeNames.size(), 13u);
  EXPECT_EQ(DiscTypeNames[kDiscUnknown], "UNKNOWN");
  EXPECT_EQ(DiscTypeNames[kDiscCdR], "CD-R");
  EXPECT_EQ(DiscTypeNames[kDiscDvdRam], "DVD-RAM");
  // Two neighbouring codes share one name, so a name can't be turned back into a unique code, and
  // dropping one of the twins would shift each later name by one.
  EXPECT_EQ(DiscTypeNames[7], "DVD-RW");
  EXPECT_EQ(DiscTypeNames[8], "DVD-RW");
  EXPECT_EQ(DiscTypeNames[kDiscDvdPlusRw], "DVD+RW");
  EXPECT_EQ(DiscTypeNames[kDiscDdcdRw], "DDCD-RW");
}

TEST_F(DiscStatusTest, WrappersSendTheirCommands) {
  std::uint32_t blocks = 0;
  std::uint32_t blockLength = 0;
  std::vector<std::uint8_t> atip(26);
  std::vector<std::uint8_t> configuration(114);
  EXPECT_TRUE(device.UpdateDiscInformation());
  EXPECT_TRUE(device.ReadTrackInformation(0xFF));
  // The two calls differ in each argument but the buffer, so swapped parameters would show: format
  // 4 lands in byte 2, the true flag becomes 02 in byte 1, and in the second call 2 lands in byte
  // 6 and 0x40 in byte 9.
  EXPECT_TRUE(device.ReadTocPmaAtip(4, atip, true, 0, 0));
  EXPECT_TRUE(device.ReadTocPmaAtip(0, atip, false, 2, 0x40));
  EXPECT_TRUE(device.ReadFormatCapacities(blocks, blockLength));
  EXPECT_TRUE(device.GetConfiguration(2, 0, configuration));

  const auto commands = provider.Commands();
  ASSERT_EQ(commands.size(), 6u);
  // The length is checked twice, inside the CDB and in the request, and the two must agree: 00 38
  // is 56, 00 26 is 38, 00 1A is 26, 00 1C is 28 and 00 72 is 114.
  const std::vector<std::pair<std::string, std::uint32_t>> expected = {
      {"51 00 00 00 00 00 00 00 38 00", 56}, {"52 01 00 00 00 FF 00 00 26 00", 38},
      {"43 02 04 00 00 00 00 00 1A 00", 26}, {"43 00 00 00 00 00 02 00 1A 40", 26},
      {"23 00 00 00 00 00 00 00 1C 00", 28}, {"46 02 00 00 00 00 00 00 72 00", 114}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(CdbText(commands[i].request), expected[i].first);
    // The unary plus hands the macro a plain value instead of a reference to the request's field.
    EXPECT_EQ(+commands[i].request.DataLength, expected[i].second);
    EXPECT_EQ(commands[i].request.Flags, 0x48);
  }
  // Reading track information is given a minute, the other five commands ten seconds.
  EXPECT_EQ(timeOuts, (std::vector<std::int32_t>{10000, 60000, 10000, 10000, 10000, 10000}));
}

TEST_F(DiscStatusTest, RepliesAreConvertedToHostOrder) {
  std::vector<std::uint8_t> track(38, 0);
  // The length doesn't count its own two bytes, so a reply of 38 bytes carries 36.
  byte_order::WriteBE16(&track[0], 36);
  track[2] = 0x01;
  byte_order::WriteBE32(&track[8], 0xFFFFFF6A);  // -150
  byte_order::WriteBE32(&track[12], 0xFFFFFF6A);
  byte_order::WriteBE32(&track[16], 359849);
  // Four different bytes expose a partial or doubled swap, which a symmetric value such as
  // 0xFFFFFFFF would hide.
  byte_order::WriteBE32(&track[24], 0x01020304);
  byte_order::WriteBE32(&track[28], 0xFFFFFFFF);
  track[37] = 0x77;
  provider.QueueReply(DataReply(track));
  ASSERT_TRUE(device.ReadTrackInformation(0xFF));
  const TTrackInformation& info = device.TrackInformation();
  EXPECT_EQ(+info.DataLength, 36);
  EXPECT_EQ(info.TrackBytes[0], 0x01);
  EXPECT_EQ(+info.TrackStartAddress, -150);
  EXPECT_EQ(+info.NextWritableAddress, -150);
  EXPECT_EQ(+info.FreeBlocks, 359849u);
  EXPECT_EQ(+info.TrackSize, 0x01020304u);
  EXPECT_EQ(+info.LastRecordedAddress, -1);
  EXPECT_EQ(info.TrailingBytes[5], 0x77);

  // A refused command must leave zeros behind. Otherwise the -150 of the reply before would still
  // pass for the next writable address.
  provider.QueueReply(Refused());
  EXPECT_FALSE(device.ReadTrackInformation(0xFF));
  EXPECT_EQ(+device.TrackInformation().NextWritableAddress, 0);

  std::vector<std::uint8_t> capacities(28, 0);
  byte_order::WriteBE32(&capacities[4], 2236704);
  // This byte shares a 32-bit word with the block length. Read as a whole, the word would be
  // 0x02000800; only the lower 24 bits, 0x000800, give 2048.
  capacities[8] = 0x02;
  byte_order::WriteBE24(&capacities[9], 2048);
  provider.QueueReply(DataReply(capacities));
  std::uint32_t blocks = 0;
  std::uint32_t blockLength = 0;
  ASSERT_TRUE(device.ReadFormatCapacities(blocks, blockLength));
  EXPECT_EQ(blocks, 2236704u);
  EXPECT_EQ(blockLength, 2048u);

  std::vector<std::uint8_t> discInfo(56, 0);
  byte_order::WriteBE16(&discInfo[0], 32);
  discInfo[2] = 0x1E;
  provider.QueueReply(DataReply(discInfo));
  ASSERT_TRUE(device.UpdateDiscInformation());
  // The buffer is exposed as raw bytes, with its leading length swapped in place: 00 20 arrives
  // and 20 00 is stored. The bytes after it keep their positions.
  EXPECT_EQ(byte_order::ReadLE16(&device.DiscInformation()[0]), 32);
  EXPECT_EQ(device.DiscInformation()[2], 0x1E);
  provider.QueueReply(Refused());
  EXPECT_FALSE(device.UpdateDiscInformation());
  EXPECT_EQ(device.DiscInformation()[2], 0);
}

// A medium as the status commands see it; nullopt: the drive refuses that command.
struct Medium {
  std::optional<std::uint16_t> profile;
  std::optional<std::uint8_t> atipByte6;
  std::optional<std::uint8_t> discStatusByte;
  bool ready = true;
};

// Each handler captures its own copy of the medium, so the responder stays valid after the table
// row it was built from is gone.
ScriptedDrive DriveWith(const Medium& medium) {
  ScriptedDrive drive;
  drive.byOpcode[0x46] = [medium](const TScsiRequest&) {
    if (!medium.profile) return Refused();
    std::vector<std::uint8_t> reply(114, 0);
    byte_order::WriteBE16(&reply[6], *medium.profile);
    return DataReply(reply);
  };
  drive.byOpcode[0x43] = [medium](const TScsiRequest&) {
    if (!medium.atipByte6) return Refused();
    std::vector<std::uint8_t> reply(26, 0);
    reply[6] = *medium.atipByte6;
    return DataReply(reply);
  };
  drive.byOpcode[0x51] = [medium](const TScsiRequest&) {
    // Sense key 2 with code 3A is the SCSI report for a missing medium, so an absent status byte
    // looks like an empty drive to this command, even when the unit reports itself ready.
    if (!medium.discStatusByte) return CheckCondition(0x02, 0x3A, 0x00);
    std::vector<std::uint8_t> reply(56, 0);
    reply[2] = *medium.discStatusByte;
    return DataReply(reply);
  };
  drive.byOpcode[0x00] = [medium](const TScsiRequest&) {
    return medium.ready ? ScriptedReply{} : CheckCondition(0x02, 0x3A, 0x00);
  };
  return drive;
}

struct ClassificationCase {
  const char* name;
  Medium medium;
  std::uint16_t type;
};

TEST_F(DiscStatusTest, DetectDiscTypeWithItsFallbacks) {
  // The rows walk down the chain of fallbacks. A known profile decides alone. Without one, ATIP
  // byte 6 decides: 0xC0 gives CD-RW, 0x80 CD-R, and 0x40 CD-ROM even though disc information
  // would say erasable. Without ATIP, bit 0x10 of the disc status separates CD-RW from CD-R. If
  // that is refused too, a ready drive counts as CD-ROM and one that isn't ready as unknown.
  const std::vector<ClassificationCase> cases = {
      {"CD-ROM profile", {0x0008, {}, {}}, kDiscCdRom},
      {"CD-R profile", {0x0009, {}, {}}, kDiscCdR},
      {"CD-RW profile", {0x000A, {}, {}}, kDiscCdRw},
      {"DVD-ROM profile", {0x0010, {}, {}}, kDiscDvdRom},
      {"DVD-R profile", {0x0011, {}, {}}, kDiscDvdR},
      {"DVD-RAM profile", {0x0012, {}, {}}, kDiscDvdRam},
      {"DVD-RW restricted overwrite", {0x0013, {}, {}}, kDiscDvdRw},
      {"DVD-RW sequential", {0x0014, {}, {}}, kDiscDvdRw},
      {"DVD+RW profile", {0x001A, {}, {}}, kDiscDvdPlusRw},
      {"DDCD-ROM profile", {0x0020, {}, {}}, kDiscDdcdRom},
      {"DDCD-R profile", {0x0021, {}, {}}, kDiscDdcdR},
      {"DDCD-RW profile", {0x0022, {}, {}}, kDiscDdcdRw},
      {"blank DVD+R falls to disc information", {0x001B, {}, 0x00}, kDiscCdR},
      {"no GET CONFIGURATION, CD-RW ATIP", {{}, 0xC0, 0x00}, kDiscCdRw},
      {"no GET CONFIGURATION, CD-R ATIP", {{}, 0x80, 0x10}, kDiscCdR},
      {"no GET CONFIGURATION, ATIP without marker", {{}, 0x40, 0x10}, kDiscCdRom},
      {"no ATIP, erasable disc", {{}, {}, 0x10}, kDiscCdRw},
      {"no ATIP, not erasable", {{}, {}, 0x01}, kDiscCdR},
      {"nothing answers, drive ready", {{}, {}, {}, true}, kDiscCdRom},
      {"no medium", {0x0000, {}, {}, false}, kDiscUnknown},
  };
  for (const ClassificationCase& c : cases) {
    provider.SetResponder(DriveWith(c.medium));
    EXPECT_EQ(device.DetectDiscType(), c.type) << c.name;
  }
  // Refusals are a normal part of detection, so none of them may reach the log.
  EXPECT_TRUE(lines.empty());
}

TEST_F(DiscStatusTest, WritableAndErasableDiscs) {
  struct Case {
    const char* name;
    Medium medium;
    bool writable;
    bool erasable;
  };
  // The low two bits of the status byte decide writability: 0 and 1 are writable, 2 and 3 are not.
  // Bit 0x10 means erasable, independent of them, so 0x12 is a full disc that can still be erased.
  // In the last row the status is refused, and erasable follows from the detected type instead.
  const std::vector<Case> cases = {
      {"blank CD-R", {0x0009, 0x80, 0x00}, true, false},
      {"appendable CD-RW", {0x000A, 0xC0, 0x11}, true, true},
      {"complete CD-R", {0x0009, 0x80, 0x02}, false, false},
      {"complete CD-RW", {0x000A, 0xC0, 0x12}, false, true},
      {"other status", {0x0009, 0x80, 0x03}, false, false},
      {"no disc", {0x0000, {}, {}, false}, false, false},
      {"DVD-RAM without disc information", {0x0012, {}, {}}, false, true},
  };
  for (const Case& c : cases) {
    provider.SetResponder(DriveWith(c.medium));
    // Clears the stored type so that a classification from the row before can't answer for this
    // one.
    SetDiscType(kDiscUnknown);
    EXPECT_EQ(burner.IsDiscWritable(), c.writable) << c.name;
    EXPECT_EQ(device.IsDiscErasable(), c.erasable) << c.name;
  }
  // The fallback stored its classification.
  EXPECT_EQ(DiscType(), kDiscDvdRam);
  // The type is set through a free function, not through the device, so it would outlive this
  // fixture and leak into later tests.
  SetDiscType(kDiscUnknown);
}

}  // namespace
}  // namespace corvane::test
