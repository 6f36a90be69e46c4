/*
 * Runs the device's capability reading and speed setting against a scripted drive and checks both
 * the exact command bytes sent and the values kept afterwards. A test prepares the replies, hands
 * them to the provider, calls the device, and then looks at the recorded commands and the
 * accessors. Replies have to be in place before the call, since the device sends its commands
 * during it. ReadCapabilities combines a default and a current reading of mode page 2Ah, so
 * several tests give the two different contents.
 */
#include <gtest/gtest.h>

#include <vector>

#include "drive/speed_conversion.h"
#include "drive_fixture.h"
#include "platform/byte_order.h"
#include "scripted_drive.h"

namespace corvane::test {
namespace {

using CapabilitiesTest = DriveFixture;

TEST(SpeedConversion, FactorsAndKilobytes) {
  // 88 and 89 sit on either side of the border between factor 0 and 1, and 65535 is the largest
  // 16-bit input.
  const std::vector<std::pair<std::uint16_t, std::uint16_t>> toFactor = {
      {7056, 40}, {1411, 8}, {8467, 48}, {176, 1}, {88, 0}, {89, 1}, {0, 0}, {65535, 371}};
  for (const auto& [kbps, factor] : toFactor) EXPECT_EQ(SpeedFactorFromKbps(kbps), factor) << kbps;
  EXPECT_EQ(KbpsFromSpeedFactor(4), 708);
  EXPECT_EQ(KbpsFromSpeedFactor(48), 8496);
  // Factor 0 turns into FFFFh, which SET CD SPEED takes as the highest speed the drive can do, not
  // as 0 kB/s.
  EXPECT_EQ(KbpsFromSpeedFactor(0), 0xFFFF);
  // 371 * 177 is 65667, past 16 bits, so 131 comes out; 370 is the last factor that fits, with
  // 65490.
  EXPECT_EQ(KbpsFromSpeedFactor(371), static_cast<std::uint16_t>(371 * 177));
}

TEST_F(CapabilitiesTest, ModeSenseAndModeSelectBytes) {
  ScriptedDrive drive;
  drive.capabilitiesDefault = ModeReply(CapabilitiesPage(0, 0, 0, 0, 0));
  provider.SetResponder(drive);
  std::vector<std::uint8_t> destination(256, 0xEE);
  ASSERT_TRUE(device.ModeSense(0x2A, destination, true, 128, 199));
  // Mode data starts with an 8-byte header, so without a block descriptor the page code is at
  // offset 8.
  EXPECT_EQ(destination[8], 0x2A);
  EXPECT_EQ(destination[199], 0x00);  // cleared: clear length + 1 bytes
  EXPECT_EQ(destination[200], 0xEE);

  std::vector<std::uint8_t> list(60);
  for (std::size_t i = 0; i < list.size(); ++i) list[i] = static_cast<std::uint8_t>(i);
  ASSERT_TRUE(device.ModeSelect(list));

  const auto commands = provider.Commands();
  ASSERT_EQ(commands.size(), 2u);
  // AAh is page 2Ah with 80h added, the page control bits for default values; 0080h is the
  // requested length of 128 bytes.
  EXPECT_EQ(CdbText(commands[0].request), "5A 00 AA 00 00 00 00 00 80 00");
  // 08h marks data coming in and 10h, further down, data going out; both are joined with 40h for
  // event notification.
  EXPECT_EQ(commands[0].request.Flags, 0x48);
  EXPECT_EQ(+commands[0].request.DataLength, 128u);
  EXPECT_EQ(CdbText(commands[1].request), "55 10 00 00 00 00 00 00 3C 00");
  EXPECT_EQ(commands[1].request.Flags, 0x50);
  EXPECT_EQ(commands[1].dataOut, list);
  EXPECT_EQ(timeOuts, (std::vector<std::int32_t>{20000, 10000}));

  // A list longer than 255 bytes needs both bytes of the length field.
  ASSERT_TRUE(device.ModeSelect(std::vector<std::uint8_t>(265, 0)));
  EXPECT_EQ(CdbText(provider.Commands().back().request), "55 10 00 00 00 00 00 01 09 00");
}

TEST_F(CapabilitiesTest, PageIsReadWithOrWithoutBlockDescriptor) {
  // A block descriptor moves the page further into the reply, so it has to be located rather than
  // read at one fixed offset.
  for (const bool blockDescriptor : {false, true}) {
    ScriptedDrive drive;
    // Reads CD-R, CD-RW, DVD-ROM; writes CD-R, CD-RW, test write; buffer underrun protection.
    const auto page = CapabilitiesPage(0x0B, 0x07, 8467, 7056, 1411, 2048, 0x80);
    drive.capabilitiesDefault = ModeReply(page, blockDescriptor);
    drive.capabilitiesCurrent = ModeReply(page, blockDescriptor);
    provider.Reset();
    provider.SetResponder(drive);
    timeOuts.clear();

    ASSERT_TRUE(device.ReadCapabilities());
    // The read byte 0Bh fills the low bits unchanged, write bits 0, 1 and 2 become 40h, 80h and
    // 100h, and 1000h stands for buffer underrun protection.
    EXPECT_EQ(device.CapabilityFlags(), 0x0B | 0x40 | 0x80 | 0x100 | 0x1000);
    EXPECT_EQ(device.DeviceMaxWriteSpeed(), 40);
    EXPECT_EQ(device.DeviceMaxReadSpeed(), 48);
    EXPECT_EQ(device.DeviceBufferSize(), 2048u);
    EXPECT_EQ(device.CapabilitiesPage()[0], 0x2A);
    EXPECT_EQ(byte_order::ReadLE16(&device.CapabilitiesPage()[20]), 1411);  // host order
    // Default values, then current values; the underrun bit of the page spares the vendor page
    // question.
    const auto commands = provider.Commands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(CdbText(commands[0].request), "5A 00 AA 00 00 00 00 00 80 00");
    EXPECT_EQ(CdbText(commands[1].request), "5A 00 2A 00 00 00 00 00 80 00");
    for (const RecordedCommand& command : commands) {
      EXPECT_EQ(command.request.Flags, 0x48);
      EXPECT_EQ(+command.request.DataLength, 128u);
    }
    EXPECT_EQ(timeOuts, (std::vector<std::int32_t>{20000, 20000}));
  }
}

TEST_F(CapabilitiesTest, CapabilityBitsComeFromTheDefaultPage) {
  ScriptedDrive drive;
  drive.capabilitiesDefault = ModeReply(CapabilitiesPage(0x3F, 0x37, 0, 1411, 1411));
  drive.capabilitiesCurrent = ModeReply(CapabilitiesPage(0x00, 0x00, 0, 1411, 1411));
  provider.SetResponder(drive);
  ASSERT_TRUE(device.ReadCapabilities());
  // The current page reports no abilities here, so these bits can come from the default page
  // alone. Of write byte 37h, bits 0-2 land on 40h, 80h and 100h, bits 4 and 5 on 200h and 400h;
  // with 3Fh that makes 7FFh.
  EXPECT_EQ(device.CapabilityFlags(), 0x07FF & ~0x0800);
}

TEST_F(CapabilitiesTest, VendorPage30GivesUnderrunProtection) {
  ScriptedDrive drive;
  drive.capabilitiesDefault = ModeReply(CapabilitiesPage(0, 0x01, 0, 1411, 1411));
  drive.capabilitiesCurrent = drive.capabilitiesDefault;
  provider.SetResponder(drive);
  ASSERT_TRUE(device.ReadCapabilities());
  EXPECT_EQ(device.CapabilityFlags(), 0x0040);

  drive.vendorPage30 = ModeReply({0x30, 0x06, 0, 0, 0, 0, 0, 0}, true);
  provider.SetResponder(drive);
  ASSERT_TRUE(device.ReadCapabilities());
  EXPECT_EQ(device.CapabilityFlags(), 0x1040);
  const auto commands = provider.Commands();
  // Keeps size() - 2 below from wrapping around. Page 30h is asked for just before the last
  // command of the reading.
  ASSERT_GE(commands.size(), 2u);
  EXPECT_EQ(CdbText(commands[commands.size() - 2].request), "5A 00 30 00 00 00 00 00 80 00");
}

TEST_F(CapabilitiesTest, MaximaAreTheLargerOfBothReadings) {
  ScriptedDrive drive;
  drive.capabilitiesDefault = ModeReply(CapabilitiesPage(0, 0x01, 1411, 7056, 1411));
  drive.capabilitiesCurrent = ModeReply(CapabilitiesPage(0, 0x01, 8467, 4234, 1411));
  provider.SetResponder(drive);
  ASSERT_TRUE(device.ReadCapabilities());
  // For writing, 7056 kB/s from the defaults beats 4234; for reading, 8467 from the current page
  // beats 1411.
  EXPECT_EQ(device.DeviceMaxWriteSpeed(), 40);
  EXPECT_EQ(device.DeviceMaxReadSpeed(), 48);
  EXPECT_EQ(device.MaxWriteSpeedX(), 24);  // the accessors read the current values
  EXPECT_EQ(device.MaxReadSpeedX(), 48);
  EXPECT_EQ(device.CurrentWriteSpeedX(), 8);
}

TEST_F(CapabilitiesTest, DvdRamWriterWithoutSpeeds) {
  ScriptedDrive drive;
  drive.capabilitiesDefault = ModeReply(CapabilitiesPage(0x20, 0x20, 0, 0, 0));
  drive.capabilitiesCurrent = ModeReply(CapabilitiesPage(0x20, 0x20, 0, 5000, 5000));
  // The fixed rate holds only with a DVD-RAM loaded (current profile 0012h).
  drive.byOpcode[0x46] = [](const TScsiRequest&) { return DataReply({0, 0, 0, 4, 0, 0, 0x00, 0x12}); };
  provider.SetResponder(drive);
  ASSERT_TRUE(device.ReadCapabilities());
  // The 5000 kB/s of the current page would be about 28x, so a result of 1 shows that the fixed
  // rate takes its place.
  EXPECT_EQ(device.DeviceMaxWriteSpeed(), 1);
  EXPECT_EQ(device.DeviceMaxReadSpeed(), 1);
  EXPECT_EQ(device.CurrentWriteSpeedX(), 1);  // 177 kB/s
}

TEST_F(CapabilitiesTest, FailedReadings) {
  // Defaults refused (as some ATAPI drives do), and the current page where none of the usual
  // offsets holds its code: the capabilities are the current page's.
  std::vector<std::uint8_t> reply(15, 0);
  const auto page = CapabilitiesPage(0x3F, 0x17, 1411, 7056, 7056, 2048, 0x80);
  reply.insert(reply.end(), page.begin(), page.end());
  ScriptedDrive drive;
  drive.capabilitiesCurrent = reply;
  provider.SetResponder(drive);
  ASSERT_TRUE(device.ReadCapabilities());
  EXPECT_EQ(device.CapabilityFlags(), 0x13FF);
  EXPECT_EQ(device.DeviceMaxWriteSpeed(), 40);
  EXPECT_EQ(device.CapabilitiesPage()[0], 0x2A);

  // Now both readings fail. The call reports it, and the flags and speeds of the successful call
  // before must not survive.
  drive.capabilitiesCurrent.clear();
  provider.SetResponder(drive);
  EXPECT_FALSE(device.ReadCapabilities());
  EXPECT_EQ(device.CapabilityFlags(), 0);
  EXPECT_EQ(device.DeviceMaxWriteSpeed(), 0);
  EXPECT_EQ(device.DeviceMaxReadSpeed(), 0);
  EXPECT_EQ(device.MaxWriteSpeedX(), 0);
  EXPECT_EQ(device.CurrentWriteSpeedX(), 0);
  EXPECT_TRUE(lines.empty());
}

TEST_F(CapabilitiesTest, WriteSpeedIsSentAndKeptWhateverTheDriveSays) {
  provider.QueueReply(ScriptedReply{});
  device.SetWriteSpeed(4);
  provider.QueueReply(Refused());
  device.SetWriteSpeed(0);
  EXPECT_EQ(device.WriteSpeed(), 0);
  // This sends no command itself: the 8 travels with the next SetWriteSpeed, which is why four
  // calls leave three recorded commands.
  device.SetReadSpeed(8);
  device.SetWriteSpeed(16);
  EXPECT_EQ(device.WriteSpeed(), 16);

  const auto commands = provider.Commands();
  ASSERT_EQ(commands.size(), 3u);
  // Bytes 2-3 hold the read speed and bytes 4-5 the write speed. 4 * 177 = 708 is 02C4h; in the
  // third command 8 * 177 = 1416 is 0588h and 16 * 177 = 2832 is 0B10h. FFFFh for reading means
  // that no read speed has been set yet.
  EXPECT_EQ(CdbText(commands[0].request), "BB 00 FF FF 02 C4 00 00 00 00 00 00");
  EXPECT_EQ(CdbText(commands[1].request), "BB 00 FF FF FF FF 00 00 00 00 00 00");
  EXPECT_EQ(CdbText(commands[2].request), "BB 00 05 88 0B 10 00 00 00 00 00 00");
  EXPECT_EQ(commands[0].request.Flags, 0x40);
  EXPECT_EQ(+commands[0].request.DataLength, 0u);
  EXPECT_EQ(timeOuts, (std::vector<std::int32_t>(3, 10000)));
  EXPECT_TRUE(lines.empty());
}

}  // namespace
}  // namespace corvane::test
