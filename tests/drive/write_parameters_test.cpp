/*
 * Checks how the write parameters mode page (05h) is read from a drive, edited and sent back, for
 * the three edits: probing a write method, resetting the page and preparing a burn. The fixture
 * tests run the real device calls against a ScriptedDrive behind the recording provider, then
 * compare the last MODE SENSE and MODE SELECT with the expected bytes. The plain tests call
 * EditPageForReset and EditPageForBurn directly on a page in memory, so they cover bit
 * combinations without any command traffic. The provider is one shared instance that keeps its
 * history, so tests that loop over cases reset it before each round.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "drive/disc_type.h"
#include "drive/write_parameters_page.h"
#include "drive_fixture.h"
#include "scripted_drive.h"

namespace corvane::test {
namespace {

using WriteParametersTest = DriveFixture;

// Copies at most the page's own size; when the source is shorter, the rest of the page stays zero
// from the value initialisation.
TWriteParametersPage PageOf(const std::vector<std::uint8_t>& bytes) {
  TWriteParametersPage page{};
  std::copy_n(bytes.begin(), std::min(bytes.size(), page.size()), page.begin());
  return page;
}

// The MODE SELECT list a drive received, and the MODE SENSE before it.
struct PageExchange {
  RecordedCommand sense;
  RecordedCommand select;
};

// Takes the last two recorded commands as the pair, so it must be called before any further
// command is sent. It returns a value and therefore cannot use ASSERT; with fewer than two
// commands it records a failure and hands back an empty exchange, whose dataOut has no bytes to
// index.
PageExchange LastExchange(const RecordingProvider& provider) {
  const auto commands = provider.Commands();
  EXPECT_GE(commands.size(), 2u);
  if (commands.size() < 2) return {};
  return {commands[commands.size() - 2], commands.back()};
}

TEST_F(WriteParametersTest, ListCarriesThePageAfterAnEmptyHeader) {
  for (const bool blockDescriptor : {false, true}) {
    SCOPED_TRACE(blockDescriptor ? "page at 16" : "page at 8");
    // Both rounds share one fixture, and the time-outs are compared as a whole list, so what the
    // first round left behind has to go.
    provider.Reset();
    timeOuts.clear();
    ScriptedDrive drive;
    drive.writeParameters = ModeReply(WriteParametersPage(), blockDescriptor);
    provider.SetResponder(drive);

    ASSERT_TRUE(device.ProbeWriteMethod(wmSAO));
    const PageExchange exchange = LastExchange(provider);
    // Page code 05h with an allocation length of 0200h, which is the 512 bytes of DataLength. The
    // select below announces 3Ch, or 60, bytes.
    EXPECT_EQ(CdbText(exchange.sense.request), "5A 00 05 00 00 00 00 02 00 00");
    EXPECT_EQ(+exchange.sense.request.DataLength, 512u);
    EXPECT_EQ(CdbText(exchange.select.request), "55 10 00 00 00 00 00 00 3C 00");
    EXPECT_EQ(exchange.select.request.Flags, 0x50);
    EXPECT_EQ(timeOuts, (std::vector<std::int32_t>{20000, 10000}));

    // The expected page comes from the same edit function the device uses, so this test pins the
    // framing of the list, not the edit. The bytes of the edit are checked as literals in the next
    // test.
    TWriteParametersPage expected = PageOf(WriteParametersPage());
    EditPageForProbe(expected, wmSAO);
    std::vector<std::uint8_t> list(60, 0);
    const std::size_t pageBytes = blockDescriptor ? 45 : 52;  // 61 - 16, and all that fits in 60
    // The page goes to offset 8 wherever it stood in the reply. After a block descriptor 45 bytes
    // are copied, filling the list up to byte 52, and bytes 53 to 59 must stay zero.
    std::copy_n(expected.begin(), pageBytes, list.begin() + 8);
    EXPECT_EQ(exchange.select.dataOut, list);
  }
}

TEST_F(WriteParametersTest, ProbesFindTheMethodsTheDriveAccepts) {
  ScriptedDrive drive;
  // The low four bits of page byte 2 are the write type, and 3 is raw. Refusing only that leaves
  // 0x06, the full set 0x07 without bit 0 for disc at once.
  drive.refuseModeSelect = [](const std::vector<std::uint8_t>& list) { return (list[8 + 2] & 0x0F) == 0x03; };
  provider.SetResponder(drive);
  device.ProbeWriteMethods();
  EXPECT_EQ(device.SupportedWriteMethods(), 0x06);

  const auto commands = provider.Commands();
  // Each of the three probes sends one MODE SENSE and one MODE SELECT, with no retry after the
  // refusal. Probe n therefore has its list at index 2n + 1: commands 1, 3 and 5.
  ASSERT_EQ(commands.size(), 6u);
  const auto pageSent = [&commands](std::size_t probe) { return commands[2 * probe + 1].dataOut; };
  // Raw with P and Q sub-channel, session at once, track at once; each with pause 150.
  for (std::size_t probe = 0; probe < 3; ++probe) {
    const auto list = pageSent(probe);
    EXPECT_EQ(list[8 + 3], 0x00);
    EXPECT_EQ(list[8 + 8], 0x00);
    EXPECT_EQ(list[8 + 9], 0x00);
    EXPECT_EQ(list[8 + 14], 0x00);
    EXPECT_EQ(list[8 + 15], 0x96);
  }
  EXPECT_EQ(pageSent(0)[8 + 2], 0x03);
  EXPECT_EQ(pageSent(0)[8 + 4], 0x01);
  EXPECT_EQ(pageSent(1)[8 + 2], 0x02);
  EXPECT_EQ(pageSent(1)[8 + 4], 0x00);
  EXPECT_EQ(pageSent(2)[8 + 2], 0x01);
  EXPECT_EQ(pageSent(2)[8 + 4], 0x00);

  provider.Reset();
  // The provider holds its own copy of the drive, so a changed answer takes effect only after
  // SetResponder is called again. The expected 0 also shows that new probes replace the earlier
  // 0x06 instead of adding to it.
  drive.refuseModeSelect = [](const std::vector<std::uint8_t>&) { return true; };
  provider.SetResponder(drive);
  device.ProbeWriteMethods();
  EXPECT_EQ(device.SupportedWriteMethods(), 0);
}

TEST_F(WriteParametersTest, NothingIsSentWhenThePageCannotBeRead) {
  ScriptedDrive drive;
  drive.writeParameters.clear();
  provider.SetResponder(drive);
  EXPECT_FALSE(device.ProbeWriteMethod(wmTAO));
  EXPECT_FALSE(device.ResetWriteParameters(false, false, kDiscCdR));
  EXPECT_FALSE(burner.SetWriteParameters(true, false, true));
  // Three calls give three commands, all MODE SENSE: each call stops at the failed read, so no
  // list built from an unread page reaches the drive.
  const auto commands = provider.Commands();
  EXPECT_EQ(commands.size(), 3u);
  for (const RecordedCommand& command : commands) EXPECT_EQ(command.request.Cdb[0], 0x5A);
}

TEST_F(WriteParametersTest, ResetLeavesADvdRamAloneAndFindsAPageAtByte7) {
  EXPECT_TRUE(device.ResetWriteParameters(false, false, kDiscDvdRam));
  EXPECT_TRUE(provider.Commands().empty());

  // A reply whose header is one byte short: the page starts at byte 7.
  std::vector<std::uint8_t> reply = ModeReply(WriteParametersPage());
  // Dropping one header byte moves the page from index 8 to 7. The list sent must still carry it
  // at 8, which the page code 0x05 there confirms.
  reply.erase(reply.begin());
  ScriptedDrive drive;
  drive.writeParameters = reply;
  provider.SetResponder(drive);
  ASSERT_TRUE(device.ResetWriteParameters(false, false, kDiscCdR));
  const PageExchange exchange = LastExchange(provider);
  // Has to be an ASSERT, since the checks below index into the list.
  ASSERT_EQ(exchange.select.dataOut.size(), 60u);
  EXPECT_EQ(exchange.select.dataOut[8], 0x05);
  EXPECT_EQ(exchange.select.dataOut[8 + 2], 0x01);
  EXPECT_EQ(exchange.select.dataOut[8 + 3], 0xC4);  // FinalizeDisc off: next session allowed
  EXPECT_EQ(device.WriteParametersPage()[0], 0x05);
}

// The burn page the drive receives, for every write method and setting.
struct BurnListCase {
  const char* name;
  TWriteMethod method;
  bool testWrite;
  bool underrun;         // asked for
  bool underrunOffered;  // by the drive's capabilities page
  bool leaveOpen;
  bool rawAudio;
  bool blockDescriptor;
  // Expected bytes of the page as sent. Byte 2 adds flags to the write type: 0x62 is underrun-free
  // 0x40, link size valid 0x20 and session at once 0x02. Byte 3 has the session bits on top (0xC0
  // when left open) and the track mode below; byte 4 is the data block type.
  std::uint8_t byte2;
  std::uint8_t byte3;
  std::uint8_t byte4;
};

TEST_F(WriteParametersTest, BurnPageSentForEachMethodAndSetting) {
  // Byte 2 of the drive's page: underrun-free, link size valid and test write left on, session at
  // once. Link size valid stays as read.
  const std::vector<BurnListCase> cases = {
      {"track at once", wmTAO, false, false, true, false, false, false, 0x21, 0x04, 0x0D},
      {"track at once, left open", wmTAO, false, false, true, true, false, false, 0x21, 0xC4, 0x0D},
      {"track at once, raw audio", wmTAO, false, false, true, false, true, false, 0x21, 0x00, 0x00},
      {"track at once, raw audio, left open", wmTAO, false, false, true, true, true, false, 0x21, 0xC0, 0x00},
      {"track at once, underrun protection", wmTAO, false, true, true, false, true, false, 0x61, 0x00, 0x00},
      {"underrun protection the drive lacks", wmTAO, false, true, false, false, true, false, 0x21, 0x00,
       0x00},
      {"session at once", wmSAO, false, false, true, false, false, false, 0x22, 0x04, 0x08},
      {"session at once, left open", wmSAO, false, false, true, true, false, false, 0x22, 0xC4, 0x08},
      {"session at once, underrun protection", wmSAO, false, true, true, false, false, false, 0x62, 0x04,
       0x08},
      {"disc at once is session at once", wmDAO, false, true, true, true, false, false, 0x62, 0xC4, 0x08},
      {"page after a block descriptor", wmSAO, false, false, true, false, false, true, 0x22, 0x04, 0x08},
      // Test write leaves the sessions as the method set them, whatever leaveOpen says.
      {"test write, session at once", wmSAO, true, false, true, true, false, false, 0x32, 0x04, 0x08},
      {"test write, raw audio", wmTAO, true, true, true, false, true, false, 0x71, 0xC0, 0x00},
  };
  std::vector<std::uint8_t> drivePage = WriteParametersPage();
  drivePage[2] = 0x72;
  for (const BurnListCase& c : cases) {
    SCOPED_TRACE(c.name);
    provider.Reset();
    ScriptedDrive drive;
    // Sets the bit in byte 4 of the capabilities page by which the drive offers underrun
    // protection. Without it a request for protection must leave 0x40 out of byte 2, as in the
    // case of the drive that lacks it.
    const std::uint8_t buf = c.underrunOffered ? 0x80 : 0x00;
    drive.capabilitiesDefault = ModeReply(CapabilitiesPage(0x3F, 0x07, 8467, 8467, 8467, 2048, buf));
    drive.capabilitiesCurrent = drive.capabilitiesDefault;
    drive.writeParameters = ModeReply(drivePage, c.blockDescriptor);
    provider.SetResponder(drive);
    // Must come before SetWriteParameters, which depends on the capability just read. The
    // time-outs are cleared afterwards so that only those of the page exchange are compared.
    ASSERT_TRUE(burner.ReadCapabilities());
    timeOuts.clear();
    burner.SetWriteMethod(c.method);
    burner.SetTestWrite(c.testWrite);

    ASSERT_TRUE(burner.SetWriteParameters(c.underrun, c.leaveOpen, c.rawAudio));
    const PageExchange exchange = LastExchange(provider);
    EXPECT_EQ(CdbText(exchange.sense.request), "5A 00 05 00 00 00 00 02 00 00");
    EXPECT_EQ(CdbText(exchange.select.request), "55 10 00 00 00 00 00 00 3C 00");
    EXPECT_EQ(exchange.select.request.Flags, 0x50);
    EXPECT_EQ(timeOuts, (std::vector<std::int32_t>{20000, 10000}));

    // Starts from the drive's own page and changes just the bytes a burn may touch, so an
    // unintended edit anywhere else in the list shows up as a difference.
    std::vector<std::uint8_t> page = drivePage;
    page[2] = c.byte2;
    page[3] = c.byte3;
    page[4] = c.byte4;
    page[8] = 0;
    page[9] = 0;
    page[14] = 0x00;
    page[15] = 0x96;
    std::fill(page.begin() + 16, page.begin() + 48, std::uint8_t{0});  // no catalog number, no ISRC
    std::vector<std::uint8_t> list(60, 0);
    std::copy_n(page.begin(), c.blockDescriptor ? 45 : 52, list.begin() + 8);
    EXPECT_EQ(exchange.select.dataOut, list);
    // Compared over all 52 bytes even after a block descriptor, when only 45 of them go into the
    // list.
    EXPECT_EQ(HexText(burner.WriteParametersPage().data(), 52), HexText(page.data(), 52));
  }
  // The burner edits a copy of its own: the drive's copy is the one of the probes and the reset.
  EXPECT_EQ(device.WriteParametersPage(), TWriteParametersPage{});
}

struct ResetCase {
  const char* name;
  TResetPageSettings settings;
  std::uint8_t byte2;
  std::uint8_t byte3;
};

TEST(ResetPage, RestingAndDvdStates) {
  // Seven of the eight arguments are bools, so a swapped pair still compiles; keep them in the
  // order of the TResetPageSettings fields.
  const auto settings = [](std::uint16_t type, bool testWrite, bool testWriteOffered, bool underrun,
                           bool underrunOffered, bool finalize, bool linkSize, bool dvr) {
    return TResetPageSettings{type,     testWrite, testWriteOffered, underrun, underrunOffered, finalize,
                              linkSize, dvr};
  };
  // Byte 2 starts at 0x01 and gains 0x10 for test write and 0x40 for underrun protection only when
  // each is both asked for and offered, and 0x20 for link size. Asking for test write clears the
  // session bits of byte 3 even when it is not offered. The DVD types use write type 2 and 0x05,
  // ignore link size, and take 0x40 from the request alone. A DVR drive gets 0x41 with neither
  // underrun requested nor link size kept.
  const std::vector<ResetCase> cases = {
      {"resting, left open", settings(1, false, false, false, false, false, false, false), 0x01, 0xC4},
      {"resting, finalized", settings(1, false, false, false, false, true, false, false), 0x01, 0x04},
      {"link size valid", settings(1, false, false, false, false, true, true, false), 0x21, 0x04},
      {"underrun offered", settings(1, false, false, true, true, true, false, false), 0x41, 0x04},
      {"underrun not offered", settings(1, false, false, true, false, true, false, false), 0x01, 0x04},
      {"test write offered", settings(1, true, true, false, false, false, false, false), 0x11, 0x04},
      {"test write not offered", settings(1, true, false, false, false, false, false, false), 0x01, 0x04},
      {"DVD-R with underrun", settings(kDiscDvdR, false, false, true, false, false, true, false), 0x42, 0x05},
      {"DVD-RW without underrun", settings(kDiscDvdRw, false, false, false, true, false, false, false), 0x02,
       0x05},
      {"sequential DVD-RW", settings(kDiscDvdRwSequential, false, false, true, true, false, false, false),
       0x42, 0x05},
      {"DVR drive, left open", settings(1, false, false, false, false, false, true, true), 0x41, 0xC4},
      {"DVR drive, finalized", settings(1, false, false, false, false, true, false, true), 0x41, 0x04},
  };
  for (const ResetCase& c : cases) {
    TWriteParametersPage page = PageOf(WriteParametersPage());
    // Wrong or leftover values, so the edit must overwrite and not merely set bits: the length has
    // to return to 0x32, and 0x7F has to lose all but bit 0 to become 0x01.
    page[1] = 0x10;
    page[2] = 0x7F;
    page[3] = 0xCF;
    EditPageForReset(page, c.settings);
    EXPECT_EQ(page[1], 0x32) << c.name;
    EXPECT_EQ(page[2], c.byte2) << c.name;
    EXPECT_EQ(page[3], c.byte3) << c.name;
    EXPECT_EQ(page[4], 0x08) << c.name;
    for (int i = 5; i <= 13; ++i) EXPECT_EQ(page[i], 0) << c.name << " byte " << i;
    EXPECT_EQ(page[14], 0xAE) << c.name;  // pause length as read
  }
}

struct BurnCase {
  const char* name;
  TBurnPageSettings settings;
  std::uint8_t byte2;
  std::uint8_t byte3;
  std::uint8_t byte4;
};

TEST(BurnPage, WriteTypeModesSessionsAndTestWrite) {
  const auto settings = [](TWriteMethod method, bool testWrite, bool underrunFree, bool leaveOpen,
                           bool rawAudio) {
    // The catalog number and ISRC keep their defaults here, which is why bytes 16 and 32 are
    // expected to be zero below.
    TBurnPageSettings s;
    s.method = method;
    s.testWrite = testWrite;
    s.underrunFree = underrunFree;
    s.leaveOpen = leaveOpen;
    s.rawAudio = rawAudio;
    return s;
  };
  // In the two test write cases the session bits are the opposite of what leaveOpen would give
  // otherwise: track at once has 0xC0 though not left open, session at once has 0x04 though left
  // open.
  const std::vector<BurnCase> cases = {
      {"session at once", settings(wmSAO, false, false, false, false), 0x22, 0x04, 0x08},
      {"disc at once is session at once", settings(wmDAO, false, true, false, false), 0x62, 0x04, 0x08},
      {"session at once, left open", settings(wmSAO, false, false, true, false), 0x22, 0xC4, 0x08},
      {"track at once", settings(wmTAO, false, false, false, false), 0x21, 0x04, 0x0D},
      {"track at once, raw audio", settings(wmTAO, false, false, false, true), 0x21, 0x00, 0x00},
      {"track at once, raw audio, left open", settings(wmTAO, false, false, true, true), 0x21, 0xC0, 0x00},
      {"test write keeps the sessions as set", settings(wmTAO, true, false, false, true), 0x31, 0xC0, 0x00},
      {"test write, session at once", settings(wmSAO, true, true, true, false), 0x72, 0x04, 0x08},
  };
  for (const BurnCase& c : cases) {
    TWriteParametersPage page = PageOf(WriteParametersPage());
    // For plain track at once 0x73 must become 0x21: 0x40 and 0x10 are cleared, type 3 is replaced
    // by 1, and 0x20 survives.
    page[2] = 0x73;  // underrun-free, link size and test write left on by someone else, raw
    page[8] = 0x40;
    EditPageForBurn(page, c.settings);
    EXPECT_EQ(page[2], c.byte2) << c.name;
    EXPECT_EQ(page[3], c.byte3) << c.name;
    EXPECT_EQ(page[4], c.byte4) << c.name;
    EXPECT_EQ(page[8], 0) << c.name;
    EXPECT_EQ(page[14], 0x00) << c.name;
    EXPECT_EQ(page[15], 0x96) << c.name;
    // A catalog number and an ISRC some other burn left valid do not reach this disc.
    EXPECT_EQ(page[16], 0x00) << c.name;
    EXPECT_EQ(page[32], 0x00) << c.name;
  }
}

TEST(BurnPage, TrackAtOnceSendsTheCatalogNumberAndTheTracksIsrcWithTheirValidBits) {
  TBurnPageSettings settings;
  settings.method = wmTAO;
  settings.rawAudio = true;
  settings.catalog = "0724384260928";
  settings.isrc = "GBAYE6700012";
  TWriteParametersPage page = PageOf(WriteParametersPage());
  // Nonzero filler makes the zero checks meaningful: bytes 30, 31 and 45 to 47 lie behind the 13
  // digits and 12 characters and must be cleared by the edit itself.
  std::fill(page.begin() + 16, page.begin() + 48, std::uint8_t{0x5A});  // whatever was there
  EditPageForBurn(page, settings);
  EXPECT_EQ(page[16], 0x80);  // MCVAL
  EXPECT_EQ(std::string(page.begin() + 17, page.begin() + 30), "0724384260928");
  EXPECT_EQ(page[30], 0);
  EXPECT_EQ(page[31], 0);
  EXPECT_EQ(page[32], 0x80);  // TCVAL
  EXPECT_EQ(std::string(page.begin() + 33, page.begin() + 45), "GBAYE6700012");
  for (int i = 45; i < 48; ++i) EXPECT_EQ(page[i], 0) << "byte " << i;

  // The next track without an ISRC clears its field; the catalog number stays with the disc.
  settings.isrc.clear();
  // Edits the same page again, as for successive tracks, so the old ISRC is really there to be
  // removed.
  EditPageForBurn(page, settings);
  EXPECT_EQ(page[16], 0x80);
  for (int i = 32; i < 48; ++i) EXPECT_EQ(page[i], 0) << "byte " << i;

  // Session at once carries them in its cue sheet, not in the page.
  settings.method = wmSAO;
  // Set again so that both texts are present; the cleared fields then follow from the write method
  // alone.
  settings.isrc = "GBAYE6700012";
  EditPageForBurn(page, settings);
  for (int i = 16; i < 48; ++i) EXPECT_EQ(page[i], 0) << "byte " << i;
}

}  // namespace
}  // namespace corvane::test
