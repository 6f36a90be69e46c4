// The media catalog number and the ISRCs of a session-at-once cue sheet: checked as a drive
// checks them, kept with the layout, and read back by READ SUB-CHANNEL and in READ CD's Q.
#include <fstream>
#include <sstream>
#include <string>

#include "platform/byte_order.h"
#include "recorder_fixture.h"

namespace corvane::vr::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
// One block of audio as the host sends it, 2352 bytes without sub-channel.
constexpr std::size_t kSector = 2352;

// Builds one 8-byte cue sheet entry that carries text. After the control byte and `first` there is
// room for six characters; shorter text is filled up with zeros and longer text is cut. `first` is
// the leading digit in a catalog entry but the track number in an ISRC entry: '2' with "60927"
// gives 02 32 36 30 39 32 37 00.
Bytes Text(std::uint8_t ctlAdr, std::uint8_t first, const std::string& seven) {
  Bytes entry{ctlAdr, first};
  entry.insert(entry.end(), seven.begin(), seven.end());
  entry.resize(8, 0);
  return entry;
}

// Keeps the order of the parts, which matters because the drive judges an entry by what stands
// before and after it.
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The CRC of Q and of CD-TEXT packs as the Red Book defines it, computed here independently:
// x^16 + x^12 + x^5 + 1 over the first `length` bytes, stored inverted.
std::uint16_t ReferenceCrc(const std::uint8_t* bytes, int length) {
  // The register starts at zero and is wider than 16 bits, so the shift below has to be masked.
  std::uint32_t crc = 0;
  for (int i = 0; i < length; ++i) {
    for (int bit = 7; bit >= 0; --bit) {
      // The bit leaving the register is compared with the next message bit, highest first. No zero
      // bits need to be appended to the message this way.
      const bool top = ((crc >> 15) & 1) != ((bytes[i] >> bit) & 1);
      crc = (crc << 1) & 0xFFFF;
      if (top) crc ^= 0x1021;
    }
  }
  return static_cast<std::uint16_t>(~crc);
}

// Q has ten bytes of content; its CRC follows in bytes 10 and 11, high byte first.
std::uint16_t ReferenceQCrc(const std::uint8_t* q) {
  return ReferenceCrc(q, 10);
}

// Burns small session-at-once discs and reads the codes back by three ways: the layout file, READ
// SUB-CHANNEL and the formatted Q of READ CD. Each way has its helper here, so that a test can
// hold one against another.
class DiscIdentityTest : public RecorderFixture {
 protected:
  // Two audio tracks as TwoTrackCueSheet(100, 200) lays them, with a catalog number and an ISRC
  // for track 2 only.
  static Bytes Sheet() {
    // The two catalog entries come before the lead-in and give 7 and 6 digits, together
    // 0724384260927. The ISRC pair stands directly before the first entry of its track. Track 2
    // has its pregap from 100 and index 1 at 250, 150 blocks later; the lead-out is at 450.
    return Join({Text(0x02, '0', "724384"), Text(0x02, '2', "60927"), CueEntry(0x01, 0, 0, 0x01, -150),
                 CueEntry(0x01, 1, 0, 0x00, -150), CueEntry(0x01, 1, 1, 0x00, 0), Text(0x03, 2, "USRC17"),
                 Text(0x03, 2, "607839"), CueEntry(0x01, 2, 0, 0x00, 100), CueEntry(0x01, 2, 1, 0x00, 250),
                 CueEntry(0x01, 0xAA, 1, 0x01, 450)});
  }
  // The parameters must be set before the cue sheet, and the cue sheet sent before the first
  // block. Writing starts at -150 because the sheet's first pregap does: 600 blocks in 24 writes
  // of 25.
  void Burn(const Bytes& sheet) {
    Make();
    ExpectGood(SelectWriteParameters(0x02, 0x00, 0x00));
    ExpectGood(SendCueSheet(sheet));
    for (std::int32_t lba = -150; lba < 450; lba += 25) ExpectGood(WriteBlocks(lba, 25, kSector, 1));
    ExpectGood(SynchronizeCache());
  }
  // Page 05h for track-at-once audio with the MCN and ISRC fields; an empty code: valid bit clear.
  CommandResult SelectTrackAtOncePage(const std::string& catalog, const std::string& isrc) {
    // An 8-byte mode parameter header, left at zero, then the page of 52 bytes. Offsets in the
    // page are therefore written as 8 plus the offset.
    Bytes list(8 + 52, 0);
    list[8] = 0x05;
    // The page length leaves out the page's own first two bytes: 52 - 2 = 50.
    list[9] = 0x32;
    list[10] = 0x01;
    list[11] = 0xC0;
    // The low byte of the audio pause length: 150 blocks, two seconds.
    list[8 + 15] = 0x96;
    // Sets the valid bit in the field's first byte and puts the characters after it. The length is
    // not checked, so the caller must pass a code that fits: 13 digits reach page byte 29, and an
    // ISRC of 12 characters starts at byte 33.
    const auto field = [&](std::size_t at, const std::string& code) {
      if (code.empty()) return;
      list[8 + at] = 0x80;
      std::copy(code.begin(), code.end(), list.begin() + 8 + at + 1);
    };
    field(16, catalog);
    field(32, isrc);
    // The list length, 60, fits into the low byte of the CDB's two length bytes.
    return Out({0x55, 0x10, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(list.size()), 0}, list);
  }
  std::string LayoutText() const {
    std::ifstream in(recorder_->LayoutPath());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Format 2 asks for the catalog number and format 3 for an ISRC; the track counts for format 3
  // only. In both answers byte 8 has the valid bit on top and the code begins at byte 9.
  Exchange SubChannel(std::uint8_t format, std::uint8_t track = 0) {
    return In({0x42, 0, 0x40, format, 0, 0, track, 0, 64, 0}, 64);
  }
  // Formatted Q of one block (READ CD, no main channel).
  Bytes Q(std::int32_t lba) {
    // One block, with no main channel bits in byte 9 and formatted Q chosen in byte 10. The answer
    // has 16 bytes, of which the first 12 are Q with its CRC.
    Bytes cdb{0xBE, 0, 0, 0, 0, 0, 0, 0, 1, 0x00, 0x02, 0};
    byte_order::WriteBE32(&cdb[2], static_cast<std::uint32_t>(lba));
    const auto read = In(cdb, 16);
    ExpectGood(read.result);
    return {read.data.begin(), read.data.begin() + 12};
  }
};

TEST_F(DiscIdentityTest, CatalogNumberAndIsrcAreKeptAndAnswered) {
  Burn(Sheet());
  const std::string layout = LayoutText();
  // The time after the mark counts from -150: (450 + 150) / 75 is 8 seconds. The catalog line must
  // follow the session line directly.
  EXPECT_NE(layout.find("session 1 closed leadout 450  # 00:08:00\ncatalog 0724384260927\n"), std::string::npos)
      << layout;
  EXPECT_NE(layout.find("mode audio  # 00:05:25\nisrc USRC17607839\nindex 0 100"), std::string::npos) << layout;
  // The first "isrc" after the start of track 1 must be the one with the code, which the check
  // above has placed in track 2. An ISRC line within track 1 would be found earlier.
  EXPECT_EQ(layout.find("isrc", layout.find("track 1 ")), layout.find("isrc USRC")) << "track 1 has none";

  const auto mcn = SubChannel(2);
  ExpectGood(mcn.result);
  EXPECT_EQ(mcn.data[8] & 0x80, 0x80) << "MCVAL";
  EXPECT_EQ(std::string(mcn.data.begin() + 9, mcn.data.begin() + 22), "0724384260927");
  const auto isrc = SubChannel(3, 2);
  ExpectGood(isrc.result);
  EXPECT_EQ(isrc.data[6], 2);
  EXPECT_EQ(isrc.data[8] & 0x80, 0x80) << "TCVAL";
  EXPECT_EQ(std::string(isrc.data.begin() + 9, isrc.data.begin() + 21), "USRC17607839");
  // The answer for a track without a code is still a good one; only the valid bit tells the host
  // that there is none.
  EXPECT_EQ(SubChannel(3, 1).data[8] & 0x80, 0) << "track 1 has no ISRC";

  // What stays in the layout survives a new recorder on the folder.
  Reload();
  const auto again = SubChannel(2);
  EXPECT_EQ(std::string(again.data.begin() + 9, again.data.begin() + 22), "0724384260927");
}

// Reads Q of the whole disc block by block and checks every frame that carries a code, as well as
// the distance between such frames.
TEST_F(DiscIdentityTest, QCarriesCatalogAndIsrcFramesInEveryHundredBlocks) {
  Burn(Sheet());
  // The last positions start where each code may first appear, so the first gap is measured too: a
  // catalog frame is due by -50 and an ISRC frame by 350.
  int catalogFrames = 0, isrcFrames = 0, lastCatalog = -150, lastIsrc = 250;
  for (std::int32_t lba = -150; lba < 450; ++lba) {
    const Bytes q = Q(lba);
    ASSERT_EQ(byte_order::ReadBE16(&q[10]), ReferenceQCrc(q.data())) << "LBA " << lba;
    const int adr = q[0] & 0x0F;
    // The control bits in the upper half of the byte are masked off, and ADR alone chooses the
    // branch. A catalog frame keeps the absolute frame number in its last byte: at LBA 250 it is
    // (250 + 150) % 75 = 25, written 25h.
    if (adr == 2) {
      ++catalogFrames;
      EXPECT_LE(lba - lastCatalog, 100);
      lastCatalog = lba;
      // 13 BCD digits, then zeros, then the absolute frame.
      EXPECT_EQ(Bytes(q.begin() + 1, q.begin() + 10),
                (Bytes{0x07, 0x24, 0x38, 0x42, 0x60, 0x92, 0x70, 0x00,
                       static_cast<std::uint8_t>(((lba + 150) % 75 / 10) << 4 | (lba + 150) % 75 % 10)}));
    } else if (adr == 3) {
      // Bytes 1 to 8 are compared, which is the whole code; byte 9, after it, is left out.
      ++isrcFrames;
      EXPECT_GE(lba, 250) << "an ISRC stands only in its track, from index 1";
      EXPECT_LE(lba - lastIsrc, 100);
      lastIsrc = lba;
      // U S R C 1 in six bits each (U=25h, S=23h, R=22h, C=13h, 1=01h), two zero bits, then
      // 7 6 0 7 8 3 9 in BCD and four zero bits.
      EXPECT_EQ(Bytes(q.begin() + 1, q.begin() + 9), (Bytes{0x96, 0x38, 0x93, 0x04, 0x76, 0x07, 0x83, 0x90}))
          << "LBA " << lba;
    } else {
      EXPECT_EQ(adr, 1);
    }
  }
  // 600 blocks with a frame in every hundred give at least 6, and the 200 blocks of track 2 from
  // its index 1 give at least 2.
  EXPECT_GE(catalogFrames, 6);
  EXPECT_GE(isrcFrames, 2);
  EXPECT_GE(450 - lastCatalog, 1);
  // The loop measures the gap before each frame; this is the one after the last, up to the
  // lead-out.
  EXPECT_LE(450 - lastCatalog, 100);
}

// Each case changes one thing in a sheet that is otherwise accepted. The good sheet at the end
// proves that the shared parts are not what the drive refuses.
TEST_F(DiscIdentityTest, BadCatalogAndIsrcEntriesAreRefusedAsAnInvalidField) {
  const Bytes leadIn = CueEntry(0x01, 0, 0, 0x01, -150);
  const Bytes rest = Join({CueEntry(0x01, 1, 0, 0x00, -150), CueEntry(0x01, 1, 1, 0x00, 0),
                           CueEntry(0x01, 0xAA, 1, 0x01, 300)});
  // The second entry has five digits after its first, so its last byte stays zero. The case with
  // "609277" fills that byte and must fail for it.
  const Bytes mcn1 = Text(0x02, '0', "724384"), mcn2 = Text(0x02, '2', "60927");
  const Bytes isrc1 = Text(0x03, 1, "USRC17"), isrc2 = Text(0x03, 1, "607839");
  const struct {
    const char* what;
    Bytes sheet;
  } cases[] = {
      {"a catalog digit that is a letter", Join({Text(0x02, '0', "72438A"), mcn2, leadIn, rest})},
      {"the catalog's last byte not zero", Join({mcn1, Text(0x02, '2', "609277"), leadIn, rest})},
      {"one catalog entry alone", Join({mcn1, leadIn, rest})},
      {"the catalog after the lead-in", Join({leadIn, mcn1, mcn2, rest})},
      {"one ISRC entry alone", Join({leadIn, isrc1, rest})},
      {"an ISRC in lower case", Join({leadIn, Text(0x03, 1, "usRC17"), isrc2, rest})},
      {"an ISRC year that is a letter", Join({leadIn, isrc1, Text(0x03, 1, "6O7839"), rest})},
      {"an ISRC for another track than the next", Join({leadIn, Text(0x03, 2, "USRC17"), Text(0x03, 2, "607839"),
                                                        rest})},
      {"an ISRC entry pair of two tracks", Join({leadIn, isrc1, Text(0x03, 2, "607839"), rest})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new recorder for each case, so that nothing of a refused sheet can reach the next.
    Make();
    ExpectGood(SelectWriteParameters(0x02, 0x00, 0x00));
    ExpectSense(SendCueSheet(c.sheet), 5, 0x26, 0x00);
  }
  Make();
  ExpectGood(SelectWriteParameters(0x02, 0x00, 0x00));
  ExpectGood(SendCueSheet(Join({mcn1, mcn2, leadIn, isrc1, isrc2, rest})));
}

// In track-at-once there is no cue sheet, so the codes come from the write parameters page that is
// in force when a track begins.
TEST_F(DiscIdentityTest, TrackAtOnceTakesTheCodesOfThePageAsEachTrackBegins) {
  Make();
  ExpectGood(SelectTrackAtOncePage("0724384260927", "USRC17607839"));
  for (std::int32_t lba = 0; lba < 300; lba += 25) ExpectGood(WriteBlocks(lba, 25, kSector, 1));
  // Ends track 1. The page for track 2 has to be selected after this and before the next write.
  ExpectGood(SynchronizeCache());
  // Track 2 without an ISRC: the valid bit cleared at its boundary.
  ExpectGood(SelectTrackAtOncePage("0724384260927", ""));
  // Asked of the drive, so that the test assumes nothing about the blocks between two tracks.
  const std::int32_t second = NextWritableAddress();
  for (std::int32_t lba = second; lba < second + 300; lba += 25) ExpectGood(WriteBlocks(lba, 25, kSector, 2));
  ExpectGood(SynchronizeCache());
  ExpectGood(CloseSession());

  const std::string layout = LayoutText();
  EXPECT_NE(layout.find("catalog 0724384260927\n"), std::string::npos) << layout;
  EXPECT_NE(layout.find("isrc USRC17607839\n"), std::string::npos) << layout;
  // Track 2 is the last one, so the search from its start to the end of the text covers it alone.
  EXPECT_EQ(layout.find("isrc", layout.find("track 2 ")), std::string::npos) << layout;
  const auto mcn = SubChannel(2);
  EXPECT_EQ(std::string(mcn.data.begin() + 9, mcn.data.begin() + 22), "0724384260927");
  const auto isrc = SubChannel(3, 1);
  EXPECT_EQ(std::string(isrc.data.begin() + 9, isrc.data.begin() + 21), "USRC17607839");
  EXPECT_EQ(SubChannel(3, 2).data[8] & 0x80, 0);
}

TEST_F(DiscIdentityTest, BadCodesInTheWriteParametersPageAreRefusedAsAnInvalidField) {
  // Each case leaves the other code empty and its valid bit clear, so the refusal can only come
  // from the code under test. Thirteen NUL characters are not an empty string: the helper sets the
  // valid bit over them.
  const struct {
    const char* what;
    std::string catalog, isrc;
  } cases[] = {
      {"a catalog digit that is a letter", "07243842609A7", ""},
      {"an ISRC in lower case", "", "usRC17607839"},
      {"an ISRC year that is a letter", "", "USRC1760783O"},
      {"a valid bit over nothing", std::string(13, '\0'), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Make();
    ExpectSense(SelectTrackAtOncePage(c.catalog, c.isrc), 5, 0x26, 0x00);
  }
}

// A CD-TEXT pack of the given head and text, with its CRC over the first 16 bytes.
Bytes TextPack(std::initializer_list<std::uint8_t> head, const std::string& text) {
  Bytes pack(head);
  pack.insert(pack.end(), text.begin(), text.end());
  // A head of 4 bytes leaves 12 for the text; the CRC then makes the pack 18 bytes long. It is
  // stored high byte first.
  pack.resize(16, 0);
  const std::uint16_t crc = ReferenceCrc(pack.data(), 16);
  pack.push_back(static_cast<std::uint8_t>(crc >> 8));
  pack.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  return pack;
}

// Packs in the R-W sub-channel: 24 six-bit symbols a pack, four packs a 96-byte block.
Bytes LeadInBlock(const std::vector<Bytes>& packs) {
  Bytes block(96, 0);
  for (std::size_t p = 0; p < 4; ++p) {
    // Fewer than four packs are repeated to fill the block, so a single pack stands in it four
    // times. Packs after the fourth would not be carried.
    const Bytes& pack = packs[p % packs.size()];
    for (std::size_t bit = 0; bit < 144; ++bit) {
      // The 144 bits of a pack are cut into symbols from the highest bit down, each in the low six
      // bits of its byte. A pack that begins 8F 00 gives the symbols 23h and 30h; pack 1 begins at
      // byte 24 of the block.
      if ((pack[bit / 8] >> (7 - bit % 8)) & 1) block[p * 24 + bit / 6] |= static_cast<std::uint8_t>(0x20 >> (bit % 6));
    }
  }
  return block;
}

// Adds a burn whose lead-in is written by the host, with CD-TEXT packs in its R-W sub-channel, and
// the READ TOC format that returns them.
class CdTextReadBackTest : public DiscIdentityTest {
 protected:
  // Lead-in of form 41h, the host's packs over it from its start up to the first pregap.
  CommandResult BurnWithText(const std::vector<Bytes>& packs) {
    Make();
    ExpectGood(SelectWriteParameters(0x02, 0x00, 0x00));
    const auto info = In({0x51, 0, 0, 0, 0, 0, 0, 0, 34, 0}, 34);
    // Bytes 17 to 19 give the lead-in's start as a time before 00:00:00, counted back from 100
    // minutes. 450150 is 100 * 60 * 75 + 150, so 97:00:00 (436500 frames) becomes LBA -13650.
    const std::int32_t leadIn = (info.data[17] * 60 + info.data[18]) * 75 + info.data[19] - 450150;
    // The lead-in's MSF from 90:00:00 on, as addresses before 00:00:00 are written.
    const std::int32_t msf = leadIn + 450150;
    const Bytes leadInEntry{0x01, 0, 0, 0x41, 0, static_cast<std::uint8_t>(msf / 4500),
                            static_cast<std::uint8_t>(msf / 75 % 60), static_cast<std::uint8_t>(msf % 75)};
    const Bytes sheet = Join({leadInEntry, CueEntry(0x01, 1, 0, 0x00, -150),
                              CueEntry(0x01, 1, 1, 0x00, 0), CueEntry(0x01, 0xAA, 1, 0x01, 300)});
    // A refusal at any step is returned to the caller and not reported here, so that a test can
    // expect it.
    if (const auto sent = SendCueSheet(sheet); sent.status != ScsiStatus::kGood) return sent;
    const Bytes block = LeadInBlock(packs);
    // The lead-in is filled without a gap, one block of 96 bytes per command. The negative address
    // goes into the CDB as its 32-bit two's complement.
    for (std::int32_t lba = leadIn; lba < -150; ++lba) {
      Bytes cdb(10, 0);
      cdb[0] = 0x2A;
      byte_order::WriteBE32(&cdb[2], static_cast<std::uint32_t>(lba));
      cdb[8] = 1;
      const auto written = Out(cdb, block);
      if (written.status != ScsiStatus::kGood) return written;
    }
    for (std::int32_t lba = -150; lba < 300; lba += 25) ExpectGood(WriteBlocks(lba, 25, kSector, 1));
    return SynchronizeCache();
  }
  Exchange TextToc(std::uint16_t allocation) {
    return In({0x43, 0, 0x05, 0, 0, 0, 0, static_cast<std::uint8_t>(allocation >> 8),
               static_cast<std::uint8_t>(allocation & 0xFF), 0},
              allocation);
  }
};

TEST_F(CdTextReadBackTest, ReadTocFormatFiveAnswersThePacksOfTheLeadIn) {
  // The strings are given with their lengths because they contain NUL characters, at which a plain
  // literal would end. The third byte of each head numbers the packs from 0 to 3.
  const std::vector<Bytes> packs = {
      TextPack({0x80, 0, 0, 0}, std::string("Album\0One\0", 10)),
      TextPack({0x8F, 0, 1, 0}, std::string("\x00\x01\x01\x00\x01\x00\x00\x00\x00\x00\x00\x00", 12)),
      TextPack({0x8F, 1, 2, 0}, std::string("\x00\x00\x00\x00\x00\x00\x00\x03\x03\x00\x00\x00", 12)),
      TextPack({0x8F, 2, 3, 0}, std::string("\x00\x00\x00\x00\x09\x00\x00\x00\x00\x00\x00\x00", 12)),
  };
  ExpectGood(BurnWithText(packs));
  const auto toc = TextToc(200);
  ExpectGood(toc.result);
  // Every lead-in block repeats the four packs, yet the answer must hold each once: 2 + 72 = 74,
  // for 76 bytes in all.
  EXPECT_EQ(byte_order::ReadBE16(&toc.data[0]), 2 + 4 * 18) << "the data length counts from byte 2";
  EXPECT_EQ(toc.data[2], 0);
  EXPECT_EQ(toc.data[3], 0);
  for (std::size_t i = 0; i < packs.size(); ++i)
    EXPECT_EQ(Bytes(toc.data.begin() + 4 + i * 18, toc.data.begin() + 22 + i * 18), packs[i]) << "pack " << i;

  // A short allocation gets the beginning, the length still the whole.
  const auto shortToc = TextToc(10);
  ExpectGood(shortToc.result);
  EXPECT_EQ(byte_order::ReadBE16(&shortToc.data[0]), 74);
  // Ten bytes are the 4-byte header and the first 6 bytes of pack 0.
  EXPECT_EQ(Bytes(shortToc.data.begin() + 4, shortToc.data.begin() + 10), Bytes(packs[0].begin(), packs[0].begin() + 6));
  // What the layout keeps survives a new recorder.
  Reload();
  const auto again = TextToc(200);
  EXPECT_EQ(Bytes(again.data.begin() + 4, again.data.begin() + 22), packs[0]);
}

TEST_F(CdTextReadBackTest, ADiscWithoutTextAnswersTheHeaderAloneAndABadCrcIsRefused) {
  Burn(Sheet());
  const auto toc = TextToc(200);
  ExpectGood(toc.result);
  // Only the two bytes after the length field are counted, so there is no pack.
  EXPECT_EQ(byte_order::ReadBE16(&toc.data[0]), 2);

  Bytes bad = TextPack({0x80, 0, 0, 0}, "Album");
  // Flips one bit of the stored CRC and leaves the text alone. As the only pack, it fills all four
  // places of the block, so no good copy stands beside it.
  bad[17] ^= 0x01;
  ExpectSense(BurnWithText({bad}), 5, 0x26, 0x00);
}

}  // namespace
}  // namespace corvane::vr::test
