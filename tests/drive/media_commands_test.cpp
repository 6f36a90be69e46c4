/*
 * Pins the command each media wrapper sends, the data that goes with it and what is kept from the
 * reply. A table pairs each call with its expected CDB, flags, length and time-out, and a loop
 * runs it against a freshly reset provider. Further tests compare the outgoing data byte by byte,
 * check that a failed buffer query keeps the older figures, and show that with no drive selected
 * the calls fail before anything reaches the transport.
 */
#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <span>
#include <string>
#include <vector>

#include "drive/disc_type.h"
#include "drive/format_unit_lists.h"
#include "drive_fixture.h"

namespace corvane::test {
namespace {

using MediaCommandsTest = DriveFixture;

// The expected values are written out by hand, so a change to a wrapper must be repeated here on
// purpose.
struct WrapperCase {
  const char* name;
  std::function<bool(TSCSIDevice&)> call;
  std::string cdb;
  std::uint8_t flags;
  std::uint32_t dataLength;
  std::int32_t timeOut;
};

// The counter is a byte and wraps: 1 to 255, then 0, then 1 again. Neighbouring bytes always
// differ, so shifted data would be noticed in a comparison.
std::vector<std::uint8_t> Sequence(std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{1});
  return bytes;
}

TEST_F(MediaCommandsTest, EveryWrapperSendsItsCommand) {
  // Being static, the two buffers can be used by lambdas that capture nothing. 63504 bytes are 27
  // blocks of 2352.
  static const std::vector<std::uint8_t> block = Sequence(63504);
  static const std::vector<std::uint8_t> cueSheet = Sequence(40);
  std::array<std::uint8_t, 40> sense{};
  std::uint32_t size = 0;
  std::uint32_t free = 0;
  // Flags follow the data direction: 0x40 without data, 0x48 for reading and 0x50 for sending.
  // Block addresses are big-endian and signed, so -150 becomes FF FF FF 6A, and 70000 becomes 00
  // 01 11 70, which needs more than 16 bits. Note the sense of two arguments: true allows removal,
  // and true ejects. Times are in milliseconds, so the 4800000 for blanking are 80 minutes.
  const std::vector<WrapperCase> cases = {
      {"test unit ready", [](TSCSIDevice& d) { return d.TestUnitReady(5000); }, "00 00 00 00 00 00", 0x40, 0,
       5000},
      {"request sense", [&](TSCSIDevice& d) { return d.RequestSense(sense); }, "03 00 00 00 28 00", 0x48, 40,
       10000},
      {"allow removal", [](TSCSIDevice& d) { return d.PreventAllowRemoval(true); }, "1E 00 00 00 00 00", 0x40,
       0, 10000},
      {"prevent removal", [](TSCSIDevice& d) { return d.PreventAllowRemoval(false); }, "1E 00 00 00 01 00",
       0x40, 0, 10000},
      {"load", [](TSCSIDevice& d) { return d.StartStopUnit(false); }, "1B 00 00 00 03 00", 0x40, 0, 20000},
      {"eject", [](TSCSIDevice& d) { return d.StartStopUnit(true); }, "1B 00 00 00 02 00", 0x40, 0, 20000},
      {"rewind", [](TSCSIDevice& d) { return d.RewindUnit(); }, "01 00 00 00 00 00", 0x40, 0, 10000},
      {"power calibration", [](TSCSIDevice& d) { return d.SendOpcInformation(); },
       "54 01 00 00 00 00 00 00 00 00", 0x40, 0, 150000},
      {"cue sheet of 5 entries", [](TSCSIDevice& d) { return d.SendCueSheet(cueSheet); },
       "5D 00 00 00 00 00 00 00 28 00", 0x50, 40, 30000},
      {"write at -150", [](TSCSIDevice& d) { return d.WriteBlocks(-150, 27, block.data(), 63504); },
       "2A 00 FF FF FF 6A 00 00 1B 00", 0x50, 63504, 120000},
      {"write above 65535", [](TSCSIDevice& d) { return d.WriteBlocks(70000, 1, block.data(), 2352); },
       "2A 00 00 01 11 70 00 00 01 00", 0x50, 2352, 120000},
      {"synchronize cache", [](TSCSIDevice& d) { return d.SynchronizeCache(300000, false); },
       "35 00 00 00 00 00 00 00 00 00", 0x40, 0, 300000},
      {"synchronize cache, immediate", [](TSCSIDevice& d) { return d.SynchronizeCache(120000, true); },
       "35 02 00 00 00 00 00 00 00 00", 0x40, 0, 120000},
      {"buffer capacity", [&](TSCSIDevice& d) { return d.ReadBufferCapacity(size, free); },
       "5C 00 00 00 00 00 00 00 20 00", 0x48, 32, 10000},
      {"close session, immediate", [](TSCSIDevice& d) { return d.CloseTrackSession(false, true); },
       "5B 01 02 00 00 00 00 00 00 00", 0x40, 0, 300000},
      {"close session", [](TSCSIDevice& d) { return d.CloseTrackSession(false, false); },
       "5B 00 02 00 00 00 00 00 00 00", 0x40, 0, 300000},
      {"close track", [](TSCSIDevice& d) { return d.CloseTrackSession(true, false); },
       "5B 00 01 00 00 00 00 00 00 00", 0x40, 0, 300000},
      {"quick blank", [](TSCSIDevice& d) { return d.Blank(true); }, "A1 11 00 00 00 00 00 00 00 00 00 00",
       0x40, 0, 4800000},
      {"full blank", [](TSCSIDevice& d) { return d.Blank(false); }, "A1 10 00 00 00 00 00 00 00 00 00 00",
       0x40, 0, 4800000},
      {"format DVD-RAM", [](TSCSIDevice& d) { return d.FormatUnit(kDvdRamFormatList); }, "04 11 00 00 00 00",
       0x50, 16, 60000},
  };

  for (const WrapperCase& c : cases) {
    SCOPED_TRACE(c.name);
    // OnlyCommand demands exactly one recorded command, so the record of the row before has to go,
    // and the time-outs with it.
    provider.Reset();
    timeOuts.clear();
    EXPECT_TRUE(c.call(device));
    const RecordedCommand sent = OnlyCommand();
    EXPECT_EQ(CdbText(sent.request), c.cdb);
    EXPECT_EQ(sent.request.Flags, c.flags);
    EXPECT_EQ(+sent.request.DataLength, c.dataLength);
    ASSERT_EQ(timeOuts.size(), 1u);
    EXPECT_EQ(timeOuts[0], c.timeOut);
  }
}

TEST_F(MediaCommandsTest, DataReachesTheDriveUnchanged) {
  const std::vector<std::uint8_t> block = Sequence(63504);
  device.WriteBlocks(-150, 27, block.data(), 63504);
  // Sends a part of the block as a temporary vector, so the recorded data must be a copy of its
  // own to be compared later.
  device.SendCueSheet(std::vector<std::uint8_t>(block.begin(), block.begin() + 40));
  device.FormatUnit(kDvdPlusRwFormatList);
  device.FormatUnit(kDvdRamFormatList);

  const auto commands = provider.Commands();
  ASSERT_EQ(commands.size(), 4u);
  EXPECT_EQ(commands[0].dataOut, block);
  EXPECT_EQ(commands[1].dataOut, std::vector<std::uint8_t>(block.begin(), block.begin() + 40));
  EXPECT_EQ(HexText(commands[2].dataOut.data(), 16), "00 82 00 08 00 00 00 00 98 00 00 00 00 00 00 00");
  // After a header that announces 8 bytes, the DVD-RAM list carries 00 22 21 20, which is 2236704
  // blocks, and 00 00 08 00, the block length of 2048.
  EXPECT_EQ(HexText(commands[3].dataOut.data(), 16), "00 82 00 08 00 22 21 20 00 00 08 00 00 00 00 00");
}

TEST_F(MediaCommandsTest, BufferCapacityIsReadAndKeptOnlyOnSuccess) {
  ScriptedReply reply;
  reply.dataIn.assign(32, 0);
  reply.dataIn[4] = 0x00, reply.dataIn[5] = 0x20, reply.dataIn[6] = 0x00, reply.dataIn[7] = 0x00;  // 2 MiB
  // The free space is big-endian as well: 00 01 86 A0 is 100000.
  reply.dataIn[8] = 0x00, reply.dataIn[9] = 0x01, reply.dataIn[10] = 0x86, reply.dataIn[11] = 0xA0;
  provider.QueueReply(reply);
  std::uint32_t size = 0;
  std::uint32_t free = 0;
  ASSERT_TRUE(device.ReadBufferCapacity(size, free));
  EXPECT_EQ(size, 0x200000u);
  EXPECT_EQ(free, 100000u);
  EXPECT_EQ(device.DeviceBufferSize(), 0x200000u);
  EXPECT_EQ(device.DeviceFreeBufferSize(), 100000u);

  provider.QueueReply(CheckCondition(0x02, 0x3A, 0x00));
  EXPECT_FALSE(device.ReadBufferCapacity(size, free));
  // The device keeps its last good figures when a query fails, unlike the disc and track
  // information, which is cleared on failure.
  EXPECT_EQ(device.DeviceBufferSize(), 0x200000u);
  EXPECT_EQ(device.DeviceFreeBufferSize(), 100000u);
  EXPECT_TRUE(lines.empty());  // READ BUFFER CAPACITY is quiet
}

TEST_F(MediaCommandsTest, NoDriveSelectedMeansNothingIsSent) {
  device.SetAddress(TSCSIDevice::kNoDrive, TSCSIDevice::kNoDrive, TSCSIDevice::kNoDrive);
  std::vector<std::uint8_t> buffer(512);
  const std::vector<std::uint8_t> block(2352);
  // Cuts the shared buffer to the length a call expects, since the wrappers take the transfer
  // length from the span. The count must not exceed the 512 bytes allocated above.
  const auto first = [&buffer](std::size_t count) { return std::span<std::uint8_t>(buffer.data(), count); };
  std::uint32_t a = 0;
  std::uint32_t b = 0;
  // The list mixes single commands with operations built from several of them, because each must
  // give up on its own when there is no address.
  const std::vector<std::pair<const char*, std::function<bool()>>> commands = {
      {"inquiry", [&] { return device.Inquiry(); }},
      {"mode sense", [&] { return device.ModeSense(0x2A, buffer, false, 128, 255); }},
      {"mode select", [&] { return device.ModeSelect(first(60)); }},
      {"vendor page", [&] { return device.HasVendorPage30(); }},
      {"capabilities", [&] { return device.ReadCapabilities(); }},
      {"speed", [&] { return device.SetCdSpeed(0, 0); }},
      {"disc information", [&] { return device.UpdateDiscInformation(); }},
      {"track information", [&] { return device.ReadTrackInformation(0xFF); }},
      {"ATIP", [&] { return device.ReadTocPmaAtip(4, first(26), true, 0, 0); }},
      {"format capacities", [&] { return device.ReadFormatCapacities(a, b); }},
      {"configuration", [&] { return device.GetConfiguration(2, 0, first(114)); }},
      {"erasable", [&] { return device.IsDiscErasable(); }},
      {"writable", [&] { return burner.IsDiscWritable(); }},
      {"test unit ready", [&] { return device.TestUnitReady(5000); }},
      {"request sense", [&] { return device.RequestSense(first(40)); }},
      {"prevent removal", [&] { return device.PreventAllowRemoval(false); }},
      {"eject", [&] { return device.StartStopUnit(true); }},
      {"rewind", [&] { return device.RewindUnit(); }},
      {"power calibration", [&] { return device.SendOpcInformation(); }},
      {"cue sheet", [&] { return device.SendCueSheet(first(40)); }},
      {"write", [&] { return device.WriteBlocks(0, 1, block.data(), 2352); }},
      {"synchronize cache", [&] { return device.SynchronizeCache(120000, false); }},
      {"buffer capacity", [&] { return device.ReadBufferCapacity(a, b); }},
      {"close session", [&] { return device.CloseTrackSession(false, true); }},
      {"blank", [&] { return device.Blank(true); }},
      {"format", [&] { return device.FormatUnit(kDvdRamFormatList); }},
      {"resting page", [&] { return device.ResetWriteParameters(false, false, 1); }},
      {"probe", [&] { return device.ProbeWriteMethod(wmTAO); }},
      {"burn page", [&] { return burner.SetWriteParameters(true, false, true); }},
  };
  for (const auto& [name, command] : commands) EXPECT_FALSE(command()) << name;
  // The probes are checked through their result mask, which must stay empty when not one of them
  // could be sent.
  device.ProbeWriteMethods();
  EXPECT_EQ(device.SupportedWriteMethods(), 0);
  // Detection ends at unknown and not at its CD-ROM fallback, because the unit ready test fails
  // here too.
  EXPECT_EQ(device.DetectDiscType(), kDiscUnknown);
  // Nothing got as far as the transport, so nothing was waited for.
  EXPECT_TRUE(timeOuts.empty());
  EXPECT_TRUE(provider.Commands().empty());
  EXPECT_TRUE(lines.empty());
}

}  // namespace
}  // namespace corvane::test
