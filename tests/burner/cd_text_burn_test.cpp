// CD-TEXT burned session at once to the virtual recorder, judged by the packs the recorder took
// from the lead-in (cdtext.bin, layout.txt) and by the image, which the text must not change.
#include <array>
#include <fstream>
#include <iterator>

#include "burn_fixture.h"
#include "support/wave_file_writer.h"

namespace corvane::test {
namespace {

constexpr std::size_t kSector = 2352;
using Octets = std::vector<std::uint8_t>;

// The CD-TEXT pack CRC, written here on its own: CRC-CCITT (x^16 + x^12 + x^5 + 1) from zero
// over the 16 bytes, bit by bit, inverted, high byte first.
std::array<std::uint8_t, 2> ReferenceCrc(const std::uint8_t* pack) {
  unsigned crc = 0;
  for (int i = 0; i < 16; ++i) {
    for (int bit = 7; bit >= 0; --bit) {
      const unsigned in = (pack[i] >> bit) & 1u;
      const unsigned top = (crc >> 15) & 1u;
      crc = (crc << 1) & 0xFFFFu;
      if ((in ^ top) != 0) crc ^= 0x1021u;
    }
  }
  crc = ~crc & 0xFFFFu;
  return {static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc & 0xFF)};
}

Octets Pack(std::initializer_list<std::uint8_t> head, const std::string& text) {
  Octets pack(head);
  pack.insert(pack.end(), text.begin(), text.end());
  pack.resize(16, 0);
  const auto crc = ReferenceCrc(pack.data());
  pack.push_back(crc[0]);
  pack.push_back(crc[1]);
  return pack;
}

class CdTextBurn : public BurnFixture {
 protected:
  Octets audio = Bytes(PatternBytes(600 * kSector, 9));
  void SetUp() override { image_ = folder.WriteFile("album.bin", PatternBytes(600 * kSector, 9)); }
  void LoadSheet(const std::string& header, const std::string& track1 = "    TITLE \"One\"\n") {
    const auto cue = folder.WriteFile("album.cue", header + "FILE \"" + image_.string() +
                                                       "\" BINARY\n  TRACK 01 AUDIO\n" + track1 +
                                                       "    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n"
                                                       "    TITLE \"Two\"\n    INDEX 01 00:04:00\n");
    ASSERT_TRUE(burner->LoadCueFile(cue.string())) << burner->LastError();
    burner->SetWriteMethod(wmSAO);
  }
  Octets RecordedPacks() const {
    std::ifstream in(DriveFolder() / "cdtext.bin", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  bool Logged(const std::string& part) const {
    for (const auto& [line, type] : OwnLogLines())
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
  Octets ExpectedImage() const {
    Octets expected = Zeros(150 * kSector);
    Append(expected, audio);
    return expected;
  }
  std::filesystem::path image_;
};

TEST_F(CdTextBurn, SessionAtOncePutsEveryPackIntoTheLeadInAndLeavesTheAudioAlone) {
  Load();
  LoadSheet("TITLE \"Album\"\nPERFORMER \"Band\"\n");
  EXPECT_EQ(Burn(), "");

  // Titles "Album", "One", "Two" run on over two packs; the performer of the disc alone; then
  // the size information: ISO-8859-1, tracks 1 to 2, 2 title packs, 1 performer pack, 3 size
  // packs, last sequence number 5, English.
  const Octets expected = [] {
    Octets all;
    for (const Octets& pack :
         {Pack({0x80, 0, 0, 0}, std::string("Album\0One\0Tw", 12)), Pack({0x80, 2, 1, 2}, std::string("o\0", 2)),
          Pack({0x81, 0, 2, 0}, std::string("Band\0\0\0", 7)),
          Pack({0x8F, 0, 3, 0}, std::string("\x00\x01\x02\x00\x02\x01\x00\x00\x00\x00\x00\x00", 12)),
          Pack({0x8F, 1, 4, 0}, std::string("\x00\x00\x00\x00\x00\x00\x00\x03\x05\x00\x00\x00", 12)),
          Pack({0x8F, 2, 5, 0}, std::string("\x00\x00\x00\x00\x09\x00\x00\x00\x00\x00\x00\x00", 12))})
      Append(all, pack);
    return all;
  }();
  EXPECT_EQ(RecordedPacks(), expected);
  const std::string layout = LayoutText();
  for (const char* line : {"cd-text title 0 \"Album\"\n", "cd-text title 1 \"One\"\n", "cd-text title 2 \"Two\"\n",
                           "cd-text performer 0 \"Band\"\n"}) {
    EXPECT_NE(layout.find(line), std::string::npos) << line << layout;
  }
  EXPECT_EQ(layout.find("cd-text title 3"), std::string::npos) << "the padding of a pack is no text\n" << layout;
  EXPECT_TRUE(DiscImage() == ExpectedImage()) << "the audio differs from the burn without text";
  // The lead-in was written from its start, in 96-byte blocks, before the first pregap.
  const auto trace = Trace();
  const auto first = std::find_if(trace.begin(), trace.end(), [](const TracedCommand& c) { return c.Opcode() == 0x2A; });
  ASSERT_NE(first, trace.end());
  EXPECT_EQ(first->Lba(), -11634);
  EXPECT_EQ(first->dataLength, first->Blocks() * 96u);
}

TEST_F(CdTextBurn, ADriveWithoutCdTextBurnsWithoutItAndSaysSo) {
  Load("cd_text = no\n");
  LoadSheet("TITLE \"Album\"\n");
  EXPECT_EQ(Burn(), "");
  EXPECT_TRUE(RecordedPacks().empty());
  EXPECT_TRUE(Logged("THE DRIVE CANNOT WRITE CD-TEXT: THE DISC IS BURNED WITHOUT IT"));
  EXPECT_TRUE(DiscImage() == ExpectedImage());
}

TEST_F(CdTextBurn, TextsLatin1CannotHoldAreTransliteratedAndLogged) {
  Load();
  LoadSheet("TITLE \"Caf\xC3\xA9 \xE2\x80\x9CLive\xE2\x80\x9D \xC5\x81\xC3\xB3" "d\xC5\xBA\"\n");
  EXPECT_EQ(Burn(), "");
  const Octets packs = RecordedPacks();
  ASSERT_GE(packs.size(), 18u);
  EXPECT_EQ(std::string(packs.begin() + 4, packs.begin() + 16), std::string("Caf\xE9" " \"Live\" ", 12));
  EXPECT_EQ(std::string(packs.begin() + 22, packs.begin() + 27), std::string("L\xF3" "dz\0", 5));
  EXPECT_TRUE(Logged("IS WRITTEN IN LATIN-1 AS"));
}

TEST_F(CdTextBurn, ATextTooLongForOneBlockIsRefusedBeforeAnythingIsWritten) {
  Load();
  LoadSheet("TITLE \"Album\"\n", "    TITLE \"" + std::string(3100, 'x') + "\"\n");
  EXPECT_FALSE(burner->BurnCD());
  EXPECT_TRUE(Logged("THE LONGEST TEXT IS TRACK 01'S TITLE (3100 CHARACTERS)"));
  EXPECT_EQ(LayoutText().find("session"), std::string::npos) << "nothing was written";
}

TEST_F(CdTextBurn, ACdTextFileIsWrittenAsItStandsAndRefusedWhenACrcFails) {
  Load();
  Octets file{0x00, 0x00, 0x00, 0x00};  // the header of READ TOC format 5, as rippers keep it
  const Octets title = Pack({0x80, 0, 0, 0}, std::string("Ripped\0A\0B\0", 11));
  Append(file, title);
  folder.WriteFile("album.cdt", std::vector<std::byte>(reinterpret_cast<const std::byte*>(file.data()),
                                                       reinterpret_cast<const std::byte*>(file.data() + file.size())));
  LoadSheet("CDTEXTFILE \"album.cdt\"\n");
  EXPECT_EQ(Burn(), "");
  EXPECT_EQ(RecordedPacks(), title);

  file[10] ^= 0x01;  // a text byte changed, the CRC kept
  folder.WriteFile("album.cdt", std::vector<std::byte>(reinterpret_cast<const std::byte*>(file.data()),
                                                       reinterpret_cast<const std::byte*>(file.data() + file.size())));
  Load();
  LoadSheet("CDTEXTFILE \"album.cdt\"\n");
  EXPECT_FALSE(burner->BurnCD());
  EXPECT_TRUE(Logged("PACK 1 FAILS ITS CRC"));
}

}  // namespace
}  // namespace corvane::test
