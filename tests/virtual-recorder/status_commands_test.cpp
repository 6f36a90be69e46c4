/*
 * Sends status and identification commands as raw CDBs to a virtual recorder and checks reply
 * bytes, sense data and residuals. A test calls Make with a configuration and a medium, because
 * both shape the answers, and then uses In for commands that return data and None for those that
 * don't. Each Make starts a new setup, so a test may go through several media in turn. ExpectSense
 * is given the sense key, the additional sense code and its qualifier, in that order. Multi-byte
 * reply fields are big-endian and go through ReadBE16 and ReadBE32.
 */
#include <string>

#include "platform/byte_order.h"
#include "recorder_fixture.h"

namespace corvane::vr::test {
namespace {

using byte_order::ReadBE16;
using byte_order::ReadBE32;

class StatusCommandsTest : public RecorderFixture {
 protected:
  // The names are shorter than their INQUIRY fields of 8, 16 and 4 bytes, so the padding with
  // spaces becomes visible. The device type 0x04 makes it plain that the first reply byte comes
  // from the configuration.
  static DriveConfig AcmeBurner() {
    DriveConfig config;
    config.vendor = "ACME";
    config.product = "BURNER 9000";
    config.revision = "2.1";
    config.serialNumber = "SN42";
    config.deviceType = 0x04;
    return config;
  }
};

TEST_F(StatusCommandsTest, InquiryReportsConfiguredIdentityCutToAllocation) {
  Make(AcmeBurner());
  const auto full = In({0x12, 0, 0, 0, 0x80, 0}, 128);
  ExpectGood(full.result);
  EXPECT_EQ(full.data[0], 0x04);
  // Vendor, product and revision take 8 + 16 + 4 = 28 bytes, from byte 8 to byte 35, each padded
  // on the right.
  EXPECT_EQ(std::string(full.data.begin() + 8, full.data.begin() + 36), "ACME    BURNER 9000     2.1 ");
  EXPECT_EQ(full.result.residual, 128u - 36u);

  // The allocation length is 5 but the buffer holds 128 bytes. The residual counts against the
  // buffer, so 128 - 5 = 123 is left.
  const auto cut = In({0x12, 0, 0, 0, 5, 0}, 128);
  ExpectGood(cut.result);
  EXPECT_EQ(cut.result.residual, 123u);
  EXPECT_EQ(cut.data[5], 0xEE);  // nothing beyond the allocation length
  ExpectSense(In({0x12, 0, 0x80, 0, 0xFF, 0}, 255).result, 5, 0x24, 0);  // a page without EVPD
}

TEST_F(StatusCommandsTest, VitalProductDataPages) {
  Make(AcmeBurner());
  // Bit 0 of byte 1 (EVPD) asks for a vital product data page, with the page code in byte 2. Each
  // page begins with the device type, its code and a two-byte length that leaves out these four
  // bytes.
  auto page = [this](std::uint8_t code) { return In({0x12, 0x01, code, 0, 0xFF, 0}, 255); };

  const auto supported = page(0x00);
  ExpectGood(supported.result);
  // The length of 3 covers the three page codes 0x00, 0x80 and 0x83, which makes 4 + 3 = 7 bytes
  // in all.
  EXPECT_EQ(std::vector<std::uint8_t>(supported.data.begin(), supported.data.begin() + 7),
            (std::vector<std::uint8_t>{0x04, 0x00, 0x00, 0x03, 0x00, 0x80, 0x83}));
  EXPECT_EQ(supported.result.residual, 255u - 7u);

  const auto serial = page(0x80);
  ExpectGood(serial.result);
  EXPECT_EQ(std::vector<std::uint8_t>(serial.data.begin(), serial.data.begin() + 4),
            (std::vector<std::uint8_t>{0x04, 0x80, 0x00, 0x04}));
  EXPECT_EQ(std::string(serial.data.begin() + 4, serial.data.begin() + 8), "SN42");
  EXPECT_EQ(serial.result.residual, 255u - 8u);

  // One T10 vendor ID based designator of the logical unit, in ASCII.
  const auto identification = page(0x83);
  ExpectGood(identification.result);
  // The designator has 28 bytes of text (vendor 8, product 16, serial number 4) behind a header of
  // 4, so the page length is 32 and the whole reply 36.
  EXPECT_EQ(std::vector<std::uint8_t>(identification.data.begin(), identification.data.begin() + 8),
            (std::vector<std::uint8_t>{0x04, 0x83, 0x00, 4 + 28, 0x02, 0x01, 0x00, 28}));
  EXPECT_EQ(std::string(identification.data.begin() + 8, identification.data.begin() + 36),
            "ACME    BURNER 9000     SN42");
  EXPECT_EQ(identification.result.residual, 255u - 36u);

  // Page 0xB0 isn't in the list that page 0x00 returned, so it is refused.
  ExpectSense(page(0xB0).result, 5, 0x24, 0);
  // Only 6 of the page's 8 bytes are allowed through; the command still succeeds.
  const auto cut = In({0x12, 0x01, 0x80, 0, 6, 0}, 255);
  ExpectGood(cut.result);
  EXPECT_EQ(cut.result.residual, 255u - 6u);
}

TEST_F(StatusCommandsTest, NotReadyReportsWhyAndRequestSenseAgrees) {
  Make({}, MediumType::kNone);
  // The qualifier tells the two empty states apart: 1 with the tray closed, 2 once it is open.
  ExpectSense(None({0, 0, 0, 0, 0, 0}), 2, 0x3A, 0x01);
  // REQUEST SENSE succeeds itself and returns the not-ready condition as its data.
  const auto sense = In({0x03, 0, 0, 0, 18, 0}, 18);
  ExpectGood(sense.result);
  EXPECT_EQ(sense.data[0], 0x70);
  EXPECT_EQ(sense.data[2], 0x02);
  EXPECT_EQ(sense.data[12], 0x3A);

  ExpectGood(None({0x1B, 0, 0, 0, 0x02, 0}));  // open the tray
  ExpectSense(None({0, 0, 0, 0, 0, 0}), 2, 0x3A, 0x02);
  // Inserting a disc makes the drive ready at once: no close command is needed, and no unit
  // attention comes before the good status.
  recorder_->InsertMedium(MediumType::kCdR);
  ExpectGood(None({0, 0, 0, 0, 0, 0}));
  const auto clear = In({0x03, 0, 0, 0, 18, 0}, 18);
  EXPECT_EQ(clear.data[2], 0x00);
  EXPECT_EQ(clear.data[12], 0x00);
}

TEST_F(StatusCommandsTest, RewindIsRejectedUnlessConfigured) {
  Make();
  ExpectSense(None({0x01, 0, 0, 0, 0, 0}), 5, 0x20, 0);
  DriveConfig old;
  old.acceptRewind = true;
  Make(old);
  ExpectGood(None({0x01, 0, 0, 0, 0, 0}));
  // acceptRewind admits opcode 0x01 alone; an unknown opcode is still refused.
  ExpectSense(None({0xEE, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 5, 0x20, 0);
}

TEST_F(StatusCommandsTest, GetConfigurationReportsCurrentProfileOfEachMedium) {
  const std::pair<MediumType, std::uint16_t> cases[] = {
      {MediumType::kNone, 0x0000},
      {MediumType::kCdRom, 0x0008},
      {MediumType::kCdR, 0x0009},
      {MediumType::kCdRw, 0x000A},
      {MediumType::kDvdR, 0x0011},
      {MediumType::kDvdRam, 0x0012},
      {MediumType::kDvdRwRestrictedOverwrite, 0x0013},
      {MediumType::kDvdRwSequential, 0x0014},
      {MediumType::kDvdPlusRw, 0x001A},
      {MediumType::kDvdPlusR, 0x001B},
  };
  for (const auto& [medium, profile] : cases) {
    Make({}, medium);
    // Request type 2 with starting feature 0 returns just that feature, the profile list. Bytes 6
    // and 7 of the reply header hold the current profile.
    const auto reply = In({0x46, 0x02, 0, 0, 0, 0, 0, 0, 114, 0}, 114);
    ExpectGood(reply.result);
    EXPECT_EQ(ReadBE16(&reply.data[6]), profile) << TraitsOf(medium).name;
    // The profile list, and in it the current profile flagged.
    EXPECT_EQ(ReadBE16(&reply.data[8]), 0x0000);
    const std::size_t listLength = reply.data[11];
    int flagged = 0;
    // The list starts after the 8-byte reply header and the 4-byte feature header. Each entry has
    // four bytes: the profile in the first two, and the current flag in bit 0 of the third.
    for (std::size_t at = 12; at < 12 + listLength; at += 4) {
      if (reply.data[at + 2] & 1) {
        ++flagged;
        EXPECT_EQ(ReadBE16(&reply.data[at]), profile);
      }
    }
    // With no disc the current profile is 0 and no entry may carry the flag.
    EXPECT_EQ(flagged, profile == 0 ? 0 : 1) << TraitsOf(medium).name;
  }
}

// Returns (persistent | current) of a feature in a GET CONFIGURATION reply, or -1 when absent.
int FeatureFlags(const std::vector<std::uint8_t>& reply, std::uint16_t code) {
  // The length field leaves out its own four bytes. The end comes from this field and not from the
  // vector's size, so callers must pass a buffer that holds the whole reply.
  const std::size_t end = 4 + ReadBE32(&reply[0]);
  // Features start after the 8-byte header, and byte 3 of each gives the length of what follows
  // its own four bytes. A feature at 8 with an additional length of 4 is thus followed by one at
  // 16.
  for (std::size_t at = 8; at + 4 <= end; at += 4 + reply[at + 3]) {
    // Bit 0 is current and bit 1 persistent, so 0x03 means both.
    if (ReadBE16(&reply[at]) == code) return reply[at + 2] & 0x03;
  }
  return -1;
}

TEST_F(StatusCommandsTest, GetConfigurationKeepsPersistentFeaturesCurrent) {
  const struct {
    const char* what;
    MediumType medium;
    bool trayOpen;
    int writing;  // flags of features 2Dh and 2Eh
  } cases[] = {
      {"blank CD-RW", MediumType::kCdRw, false, 0x01},  // current, not persistent
      {"tray open", MediumType::kCdRw, true, 0x00},    {"pressed CD", MediumType::kCdRom, false, 0x00},
      {"DVD+R", MediumType::kDvdPlusR, false, 0x00},   {"no disc", MediumType::kNone, false, 0x00},
  };
  for (const auto& c : cases) {
    Make({}, c.medium);
    if (c.trayOpen) ExpectGood(None({0x1B, 0, 0, 0, 0x02, 0}));
    // Request type 0 lists the features whether or not they are current. The allocation length
    // 0x0400 matches the buffer of 1024 bytes.
    const auto reply = In({0x46, 0x00, 0, 0, 0, 0, 0, 0x04, 0, 0}, 1024);
    ExpectGood(reply.result);
    for (const std::uint16_t code : {0x0000, 0x0001, 0x0003}) {
      EXPECT_EQ(FeatureFlags(reply.data, code), 0x03) << c.what << " feature " << code;
    }
    EXPECT_EQ(FeatureFlags(reply.data, 0x002D), c.writing) << c.what;
    EXPECT_EQ(FeatureFlags(reply.data, 0x002E), c.writing) << c.what;
    // Request type 1 leaves out what isn't current, so a writing feature that had flags 0 above is
    // now absent, and FeatureFlags returns -1.
    const auto current = In({0x46, 0x01, 0, 0, 0, 0, 0, 0x04, 0, 0}, 1024);
    EXPECT_EQ(FeatureFlags(current.data, 0x002D), c.writing ? 0x01 : -1) << c.what << ": current ones only";
  }
}

TEST_F(StatusCommandsTest, WritingFeaturesDescribeWhatThePagesAccept) {
  Make({}, MediumType::kCdR);
  // Starting at feature 0x2D alone, the reply is the 8-byte header, 4 bytes of feature header and
  // 4 of feature data, 16 in all.
  const auto tao = In({0x46, 0x02, 0x00, 0x2D, 0, 0, 0, 0, 16, 0}, 16);
  ExpectGood(tao.result);
  EXPECT_EQ(tao.data[11], 4);
  EXPECT_EQ(tao.data[12], 0x46);  // BUF, test write, CD-RW
  // The low byte 0x0F stands for types 0 to 3, and 0x3F in the high byte for types 8 to 13.
  EXPECT_EQ(ReadBE16(&tao.data[14]), 0x3F0F) << "data block types 0-3 and 8-13";
  const auto mastering = In({0x46, 0x02, 0x00, 0x2E, 0, 0, 0, 0, 16, 0}, 16);
  // BUF, SAO, raw multi-session, raw, test write, CD-RW, R-W (CD-TEXT in the lead-in)
  EXPECT_EQ(mastering.data[12], 0x7F);
  DriveConfig saoOnly;
  saoOnly.acceptRaw = false;
  saoOnly.cdText = false;
  Make(saoOnly, MediumType::kCdR);
  // Without raw writing and CD-TEXT, 0x7F loses raw multi-session (0x10), raw (0x08) and R-W
  // (0x01), which leaves 0x66.
  EXPECT_EQ(In({0x46, 0x02, 0x00, 0x2E, 0, 0, 0, 0, 16, 0}, 16).data[12], 0x66);
}

TEST_F(StatusCommandsTest, GetConfigurationCanBeAbsent) {
  DriveConfig config;
  config.getConfiguration = false;
  Make(config);
  // The sense is that of an unknown opcode, as from a drive that predates the command.
  ExpectSense(In({0x46, 0x02, 0, 0, 0, 0, 0, 0, 114, 0}, 114).result, 5, 0x20, 0);
}

TEST_F(StatusCommandsTest, DiscInformationOfBlankMedia) {
  const struct {
    MediumType medium;
    // Bits 0 and 1 are the disc status, bits 2 and 3 the state of the last session, and bit 4
    // means erasable. 0x0E is a complete disc with a complete session; 0x1F adds the erasable bit
    // and has disc status 3, which is neither empty, incomplete nor complete.
    std::uint8_t byte2;
  } cases[] = {
      {MediumType::kCdR, 0x00},    // empty, not erasable
      {MediumType::kCdRw, 0x10},   // empty, erasable
      {MediumType::kCdRom, 0x0E},  // complete
      {MediumType::kDvdRam, 0x1F},
  };
  for (const auto& c : cases) {
    Make({}, c.medium);
    const auto reply = In({0x51, 0, 0, 0, 0, 0, 0, 0, 56, 0}, 56);
    ExpectGood(reply.result);
    // The length leaves out its own two bytes, so the reply has 34 bytes and 56 - 34 = 22 remain.
    EXPECT_EQ(ReadBE16(&reply.data[0]), 32);
    EXPECT_EQ(reply.data[2], c.byte2) << TraitsOf(c.medium).name;
    EXPECT_EQ(reply.result.residual, 56u - 34u);
  }
  Make({}, MediumType::kCdR);
  const auto blank = In({0x51, 0, 0, 0, 0, 0, 0, 0, 56, 0}, 56);
  EXPECT_EQ(blank.data[4], 1);  // the empty session
  EXPECT_EQ(blank.data[5], 1);
  EXPECT_EQ(blank.data[6], 1);
  EXPECT_EQ(blank.data[21], 79);  // last possible lead-out 79:59:74
  EXPECT_EQ(blank.data[22], 59);
  EXPECT_EQ(blank.data[23], 74);
  Make({}, MediumType::kNone);
  ExpectSense(In({0x51, 0, 0, 0, 0, 0, 0, 0, 56, 0}, 56).result, 2, 0x3A, 0x01);
}

TEST_F(StatusCommandsTest, InvisibleTrackOfBlankCdFollowsTheWriteType) {
  Make();
  // The first argument is the write type: 1 for track at once, 2 for session at once further down.
  ExpectGood(SelectWriteParameters(0x01, 0x04, 0x08));
  // Track number 0xFF asks for the invisible track, the space not yet written.
  const auto tao = In({0x52, 0x01, 0, 0, 0, 0xFF, 0, 0, 38, 0}, 38);
  ExpectGood(tao.result);
  EXPECT_EQ(tao.data[2], 1);
  EXPECT_EQ(tao.data[6] & 0x40, 0x40);  // blank
  EXPECT_EQ(tao.data[7] & 0x01, 0x01);  // NWA valid
  EXPECT_EQ(static_cast<std::int32_t>(ReadBE32(&tao.data[12])), 0);
  // This is the last possible lead-out 79:59:74 as a sector count: (79 * 60 + 59) * 75 + 74 =
  // 359999, less the 150 sectors before address 0.
  EXPECT_EQ(ReadBE32(&tao.data[16]), 359849u);
  ExpectGood(SelectWriteParameters(0x02, 0x00, 0x00));
  // In session at once the host writes the two-second pregap itself, so writing starts 150 sectors
  // before address 0. That is why the address has to be read as signed.
  EXPECT_EQ(NextWritableAddress(), -150);
  ExpectSense(In({0x52, 0x01, 0, 0, 0, 0x05, 0, 0, 38, 0}, 38).result, 5, 0x24, 0);
}

TEST_F(StatusCommandsTest, AtipTellsCdRFromCdRwAndIsAbsentElsewhere) {
  Make({}, MediumType::kCdRw);
  const auto rw = In({0x43, 0x02, 0x04, 0, 0, 0, 0, 0, 26, 0}, 26);
  ExpectGood(rw.result);
  // Bit 0x40 marks the disc as rewritable; bit 0x80 is set for both kinds of disc.
  EXPECT_EQ(rw.data[6] & 0xC0, 0xC0);
  Make({}, MediumType::kCdR);
  const auto r = In({0x43, 0x02, 0x04, 0, 0, 0, 0, 0, 26, 0}, 26);
  ExpectGood(r.result);
  EXPECT_EQ(r.data[6] & 0xC0, 0x80);
  Make({}, MediumType::kDvdPlusR);
  ExpectSense(In({0x43, 0x02, 0x04, 0, 0, 0, 0, 0, 26, 0}, 26).result, 5, 0x24, 0);
  DriveConfig noAtip;
  noAtip.atip = false;
  // The disc has an ATIP, but the configured drive doesn't report it, and the refusal is the same
  // as for a DVD.
  Make(noAtip, MediumType::kCdRw);
  ExpectSense(In({0x43, 0x02, 0x04, 0, 0, 0, 0, 0, 26, 0}, 26).result, 5, 0x24, 0);
}

TEST_F(StatusCommandsTest, TocOfBlankDiscIsRefused) {
  Make();
  ExpectSense(In({0x43, 0, 0, 0, 0, 0, 0, 0, 100, 0}, 100).result, 5, 0x24, 0);
}

TEST_F(StatusCommandsTest, FormatCapacitiesOfDvdRamAndDvdPlusRw) {
  Make({}, MediumType::kDvdRam);
  const auto ram = In({0x23, 0, 0, 0, 0, 0, 0, 0, 0x1C, 0}, 28);
  ExpectGood(ram.result);
  // The 4-byte list header comes first, then the descriptor of the current capacity: the block
  // count at 4, the format state in the low bits of byte 8 and the block length ending at byte 11.
  EXPECT_EQ(ReadBE32(&ram.data[4]), 2236704u);
  EXPECT_EQ(ReadBE16(&ram.data[10]), 2048);
  EXPECT_EQ(ram.data[8] & 0x03, 0x02);  // formatted
  Make({}, MediumType::kDvdPlusRw);
  const auto plus = In({0x23, 0, 0, 0, 0, 0, 0, 0, 0x1C, 0}, 28);
  EXPECT_EQ(plus.data[8] & 0x03, 0x01);  // unformatted
  // The first formattable descriptor starts at 12, and its byte 4 holds the format type in the
  // upper six bits. 0x26 is the full format of DVD+RW.
  EXPECT_EQ(plus.data[12 + 4] >> 2, 0x26);
}

TEST_F(StatusCommandsTest, DvdStructureOfEachDvd) {
  auto structure = [this](std::uint8_t format, std::uint8_t layer = 0) {
    // The allocation length 0x0810 is 2064, a little more than the 2052 bytes of the longest reply
    // checked here.
    return In({0xAD, 0, 0, 0, 0, 0, layer, format, 0x08, 0x10, 0, 0}, 2064);
  };
  const struct {
    MediumType medium;
    // The book byte has the disc category in its upper half and the version in its lower half.
    // Layer type 0x02 is recordable, 0x04 rewritable.
    std::uint8_t book, layerType;
    std::uint32_t first;
  } cases[] = {
      {MediumType::kDvdR, 0x25, 0x02, 0x030000},     {MediumType::kDvdRwSequential, 0x32, 0x04, 0x030000},
      {MediumType::kDvdRam, 0x16, 0x04, 0x031000},   {MediumType::kDvdPlusRw, 0x92, 0x04, 0x030000},
      {MediumType::kDvdPlusR, 0xA1, 0x02, 0x030000},
  };
  for (const auto& c : cases) {
    Make({}, c.medium);
    const auto physical = structure(0x00);
    ExpectGood(physical.result);
    const char* name = TraitsOf(c.medium).name.data();
    // The length counts 2 reserved bytes and 2048 of data but not itself, so the reply takes 2052
    // bytes and leaves 12.
    EXPECT_EQ(ReadBE16(&physical.data[0]), 2050) << name;
    EXPECT_EQ(physical.data[4], c.book) << name;
    EXPECT_EQ(physical.data[6], c.layerType) << name;
    EXPECT_EQ(ReadBE32(&physical.data[8]), c.first) << name;
    // The last sector is inclusive, hence the 1 taken off.
    EXPECT_EQ(ReadBE32(&physical.data[12]),
              c.first + static_cast<std::uint32_t>(DefaultCapacity(c.medium, 80)) - 1)
        << name;
    EXPECT_EQ(physical.result.residual, 2064u - 2052u);
  }
  // The loop ended with DVD+R, so the structures from here on are read from that disc until the
  // next Make.
  const auto copyright = structure(0x01);
  ExpectGood(copyright.result);
  EXPECT_EQ(std::vector<std::uint8_t>(copyright.data.begin(), copyright.data.begin() + 8),
            (std::vector<std::uint8_t>{0, 6, 0, 0, 0, 0, 0, 0}));
  const auto list = structure(0xFF);
  ExpectGood(list.result);
  // Two reserved bytes and three entries of four bytes each. The first entry, checked next, is
  // format 0x00, readable, with a length of 0x0800.
  EXPECT_EQ(ReadBE16(&list.data[0]), 2 + 3 * 4);
  EXPECT_EQ(std::vector<std::uint8_t>(list.data.begin() + 4, list.data.begin() + 8),
            (std::vector<std::uint8_t>{0x00, 0x40, 0x08, 0x00}));
  ExpectSense(structure(0x00, 1).result, 5, 0x24, 0);  // one layer only
  ExpectSense(structure(0x02).result, 5, 0x24, 0);     // no disc key
  Make({}, MediumType::kCdR);
  // A CD is the wrong kind of medium for this command, which gets a different sense from having no
  // disc at all.
  ExpectSense(structure(0x00).result, 5, 0x30, 0x02);
  Make({}, MediumType::kNone);
  ExpectSense(structure(0x00).result, 2, 0x3A, 0x01);
}

TEST_F(StatusCommandsTest, BufferCapacityReportsConfiguredSize) {
  DriveConfig config;
  config.bufferSizeKb = 4096;
  Make(config);
  const auto reply = In({0x5C, 0, 0, 0, 0, 0, 0, 0, 0x20, 0}, 32);
  ExpectGood(reply.result);
  EXPECT_EQ(ReadBE32(&reply.data[4]), 4096u * 1024);
  // Nothing has been written, so the free space equals the whole buffer.
  EXPECT_EQ(ReadBE32(&reply.data[8]), 4096u * 1024);
}

}  // namespace
}  // namespace corvane::vr::test
