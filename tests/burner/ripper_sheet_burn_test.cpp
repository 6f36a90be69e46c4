// Cue sheets as ripping programs write them, each with FLAC audio of its own, burned session at
// once and track at once to the virtual recorder and judged by its image and layout.
#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "burn_fixture.h"
#include "support/cd_audio_flac.h"
#include "support/wave_file_writer.h"

namespace corvane::test {
namespace {

// Parameterized tests that turn one fixed disc into eight different sheets and require the same
// burn from all of them. Each Style writes the Disc's pieces as FLAC files plus a sheet, the
// fixture loads that sheet, and the image is compared with what the Disc itself computes, so the
// expectation does not depend on how a sheet spells the layout. The flags of a Style must agree
// with the sheet it writes, because MakeDisc builds the expected disc from them. A separate test
// damages a FLAC file and checks where the burn stops.
constexpr std::size_t kSector = 2352;

using Audio = std::vector<std::uint8_t>;

// Joins the pieces in the order given; an empty piece adds nothing, which lets the callers pass a
// hidden part or a moved gap that may not exist.
Audio Concat(std::initializer_list<Audio> parts) {
  Audio all;
  for (const Audio& part : parts) Append(all, part);
  return all;
}

// The disc every sheet below describes: three tracks, the first possibly with audio hidden
// before its INDEX 01, the later ones with gaps that are either audio (INDEX 00) or silence
// (PREGAP). Sectors: hidden 60, track 1 300, gap 2 100, track 2 250, gap 3 75, track 3 200.
struct Disc {
  // MakeDisc fills this with 60 sectors for the styles that have hiddenTrack set.
  Audio hidden;  // empty when there is none
  // Each piece is made with a seed of its own, 11 to 15 here and 10 for the hidden part, so a
  // piece burned in the wrong place shows up in the comparison.
  Audio play1 = Bytes(PatternBytes(300 * kSector, 11));
  Audio gap2 = Bytes(PatternBytes(100 * kSector, 12));
  Audio play2 = Bytes(PatternBytes(250 * kSector, 13));
  Audio gap3 = Bytes(PatternBytes(75 * kSector, 14));
  Audio play3 = Bytes(PatternBytes(200 * kSector, 15));
  bool silentGaps = false;  // the gaps are PREGAP silence, not audio

  // Silence keeps the length of the audio it stands for, so the positions in a session-at-once
  // image are the same with PREGAP as with INDEX 00.
  Audio Gap(const Audio& gap) const { return silentGaps ? Zeros(gap.size()) : gap; }

  // From LBA -150: the two seconds before track 1, then every track's gap and audio in order.
  Audio SessionAtOnce() const {
    // With no hidden part this is 150 + 300 + 100 + 250 + 75 + 200 = 1075 sectors; a hidden part
    // moves everything after it by 60.
    return Concat({Zeros(150 * kSector), hidden, play1, Gap(gap2), play2, Gap(gap3), play3});
  }
  // The drive writes two seconds before every track; the audio of a gap ends the track before.
  Audio TrackAtOnce() const {
    // Silent gaps vanish altogether here: no file holds them, and the drive's own two seconds
    // stand between the tracks instead.
    const Audio moved2 = silentGaps ? Audio() : gap2;
    const Audio moved3 = silentGaps ? Audio() : gap3;
    // The hidden part has no pause of its own. It follows the first two seconds directly and
    // counts as the beginning of track 1.
    return Concat({Zeros(150 * kSector), hidden, play1, moved2, Zeros(150 * kSector), play2, moved3,
                   Zeros(150 * kSector), play3});
  }
  // Signed, because the result is added to block addresses, which go down to -150. It is 0 or 60.
  std::int32_t HiddenSectors() const { return static_cast<std::int32_t>(hidden.size() / kSector); }
};

// One way of writing the sheet. The two flags describe the disc that write is handed and must
// match the sheet it returns: silentGaps needs PREGAP lines, hiddenTrack an INDEX 00 before track
// 1's INDEX 01.
struct Style {
  const char* name;
  bool hiddenTrack;
  bool silentGaps;
  // Writes the sheet's audio files into the folder and returns the sheet's bytes.
  std::function<std::string(const TempFolder&, const Disc&)> write;
};

// GoogleTest finds this by argument-dependent lookup and prints the name with a failing parameter;
// without it the raw bytes of the struct would be shown.
void PrintTo(const Style& style, std::ostream* out) {
  *out << style.name;
}

// Binary mode keeps every byte as stored. A file that cannot be opened gives an empty vector, not
// an error.
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ReadText(const std::filesystem::path& path) {
  const std::vector<std::uint8_t> bytes = ReadBytes(path);
  return {bytes.begin(), bytes.end()};
}

// These lines end in CR LF, while the styles that write their own track lines end those in LF, so
// their sheets mix both line endings.
std::string Header() {
  return "REM GENRE \"Rock\"\r\nREM DATE 1999\r\nREM DISCID 2A0B5C03\r\nREM COMMENT \"ExactAudioCopy "
         "v1.6\"\r\n"
         "CATALOG 0724384260927\r\nPERFORMER \"The Band\"\r\nTITLE \"The Album\"\r\n";
}

// Times are minutes, seconds and frames at 75 frames a second: track 2's INDEX 01 is at 300 + 100
// = 400 sectors, or 00:05:25, and track 3's at 725, or 00:09:50. They hold only for an image
// without a hidden part. This is also the only sheet text with an ISRC, which both tests rely on.
std::string OneImageSheet(const std::string& file) {
  return Header() + "FILE \"" + file +
         "\" WAVE\r\n"
         "  TRACK 01 AUDIO\r\n    TITLE \"One\"\r\n    PERFORMER \"The Band\"\r\n    ISRC GBAYE9900001\r\n"
         "    INDEX 01 00:00:00\r\n"
         "  TRACK 02 AUDIO\r\n    TITLE \"Two\"\r\n    INDEX 00 00:04:00\r\n    INDEX 01 00:05:25\r\n"
         "  TRACK 03 AUDIO\r\n    TITLE \"Three\"\r\n    INDEX 00 00:08:50\r\n    INDEX 01 00:09:50\r\n";
}

// The test names are made from the letters and digits of these names, so two styles must still
// differ once spaces and punctuation are dropped.
const Style kStyles[] = {
    {"one FLAC image with INDEX 00 gaps", false, false,
     [](const TempFolder& folder, const Disc& disc) {
       WriteCdAudioFlac(folder / "album.flac",
                        Concat({disc.play1, disc.gap2, disc.play2, disc.gap3, disc.play3}));
       return OneImageSheet("album.flac");
     }},
    {"files with each gap appended to the file before", false, false,
     [](const TempFolder& folder, const Disc& disc) {
       // A track here spans two files: track 2's INDEX 00 lies in 01.flac at 00:04:00, after 300
       // sectors of track 1, and its INDEX 01 opens 02.flac. Track 3 does the same at 250 sectors,
       // or 00:03:25.
       WriteCdAudioFlac(folder / "01.flac", Concat({disc.play1, disc.gap2}));
       WriteCdAudioFlac(folder / "02.flac", Concat({disc.play2, disc.gap3}));
       WriteCdAudioFlac(folder / "03.flac", disc.play3);
       return Header() +
              "FILE \"01.flac\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
              "  TRACK 02 AUDIO\n    INDEX 00 00:04:00\n"
              "FILE \"02.flac\" WAVE\n    INDEX 01 00:00:00\n"
              "  TRACK 03 AUDIO\n    INDEX 00 00:03:25\n"
              "FILE \"03.flac\" WAVE\n    INDEX 01 00:00:00\n";
     }},
    {"files each starting with its own INDEX 00", false, false,
     [](const TempFolder& folder, const Disc& disc) {
       WriteCdAudioFlac(folder / "01.flac", disc.play1);
       // The gap leads its own file, so INDEX 01 is as far in as the gap is long: 100 sectors are
       // 00:01:25, and 75 are 00:01:00.
       WriteCdAudioFlac(folder / "02.flac", Concat({disc.gap2, disc.play2}));
       WriteCdAudioFlac(folder / "03.flac", Concat({disc.gap3, disc.play3}));
       return Header() +
              "FILE \"01.flac\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
              "FILE \"02.flac\" WAVE\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:01:25\n"
              "FILE \"03.flac\" WAVE\n  TRACK 03 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:01:00\n";
     }},
    {"files with the gaps left out and given back by PREGAP", false, true,
     [](const TempFolder& folder, const Disc& disc) {
       // No file holds a gap. The PREGAP lines alone give the 100 and 75 sectors, which have to
       // come out as silence.
       WriteCdAudioFlac(folder / "01.flac", disc.play1);
       WriteCdAudioFlac(folder / "02.flac", disc.play2);
       WriteCdAudioFlac(folder / "03.flac", disc.play3);
       return Header() +
              "FILE \"01.flac\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
              "FILE \"02.flac\" WAVE\n  TRACK 02 AUDIO\n    PREGAP 00:01:25\n    INDEX 01 00:00:00\n"
              "FILE \"03.flac\" WAVE\n  TRACK 03 AUDIO\n    PREGAP 00:01:00\n    INDEX 01 00:00:00\n";
     }},
    {"a hidden first track in one image", true, false,
     [](const TempFolder& folder, const Disc& disc) {
       // Every time is 60 frames later than in the plain image: track 2's INDEX 01 moves from
       // sector 400 to 460, which is 00:06:10.
       WriteCdAudioFlac(folder / "album.flac",
                        Concat({disc.hidden, disc.play1, disc.gap2, disc.play2, disc.gap3, disc.play3}));
       return Header() +
              "FILE \"album.flac\" WAVE\n  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:00:60\n"
              "  TRACK 02 AUDIO\n    INDEX 00 00:04:60\n    INDEX 01 00:06:10\n"
              "  TRACK 03 AUDIO\n    INDEX 00 00:09:35\n    INDEX 01 00:10:35\n";
     }},
    {"a hidden first track in a file of its own", true, false,
     [](const TempFolder& folder, const Disc& disc) {
       // Track 1 is split over two files, INDEX 00 in the first and INDEX 01 at the start of the
       // second. Times count from the start of each file, so the later tracks have the same ones
       // as in the plain image.
       WriteCdAudioFlac(folder / "00.flac", disc.hidden);
       WriteCdAudioFlac(folder / "01.flac",
                        Concat({disc.play1, disc.gap2, disc.play2, disc.gap3, disc.play3}));
       return Header() +
              "FILE \"00.flac\" WAVE\n  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n"
              "FILE \"01.flac\" WAVE\n    INDEX 01 00:00:00\n"
              "  TRACK 02 AUDIO\n    INDEX 00 00:04:00\n    INDEX 01 00:05:25\n"
              "  TRACK 03 AUDIO\n    INDEX 00 00:08:50\n    INDEX 01 00:09:50\n";
     }},
    {"Windows-1252 with CR LF", false, false,
     [](const TempFolder& folder, const Disc& disc) {
       // The name on disk is UTF-8, while the sheet spells the same name in Windows-1252, with E9
       // for the accented letter and 96 for the dash. The file is found only if the sheet's text
       // is converted first.
       WriteCdAudioFlac(folder / "Caf\xC3\xA9 \xE2\x80\x93 live.flac",
                        Concat({disc.play1, disc.gap2, disc.play2, disc.gap3, disc.play3}));
       return OneImageSheet("Caf\xE9 \x96 live.flac");
     }},
    {"UTF-8 with a byte-order mark", false, false,
     [](const TempFolder& folder, const Disc& disc) {
       WriteCdAudioFlac(folder / "Caf\xC3\xA9.flac",
                        Concat({disc.play1, disc.gap2, disc.play2, disc.gap3, disc.play3}));
       // The three bytes of the mark stand directly before the first REM, so they must not be
       // taken as part of that command.
       return "\xEF\xBB\xBF" + OneImageSheet("Caf\xC3\xA9.flac");
     }},
};

class RipperSheetBurn : public BurnFixture, public testing::WithParamInterface<Style> {
 protected:
  // Builds the expected disc from the flags of the style under test; the same disc goes to the
  // style's writer and to the comparison.
  Disc MakeDisc() const {
    Disc disc;
    if (GetParam().hiddenTrack) disc.hidden = Bytes(PatternBytes(60 * kSector, 10));
    disc.silentGaps = GetParam().silentGaps;
    return disc;
  }
  // Returns void because ASSERT_TRUE can only be used in such a function.
  void LoadSheet(const Disc& disc) {
    // The style writes its audio files while the arguments are evaluated, so they exist before the
    // sheet does. The sheet goes into the same folder, as its FILE lines give bare names.
    const auto sheet = folder.WriteFile("album.cue", GetParam().write(folder, disc));
    ASSERT_TRUE(burner->LoadCueFile(sheet.string())) << burner->LastError();
  }
};

TEST_P(RipperSheetBurn, SessionAtOncePlacesEveryIndexAsTheSheetMeansIt) {
  Load();
  const Disc disc = MakeDisc();
  LoadSheet(disc);
  EXPECT_EQ(Burn(), "");

  EXPECT_TRUE(DiscImage() == disc.SessionAtOnce()) << "the image differs from the sheet's audio";
  // A hidden part moves every address but track 1's index 0, which stays at -150. With 60 sectors,
  // track 1 runs from 60 to 360 and track 2 starts at 460 with its index 0 at 360.
  const std::int32_t h = disc.HiddenSectors();
  const std::string layout = LayoutText();
  const std::vector<std::string> expected = {
      // A track ends where the next one's pregap begins.
      "track 1 start " + std::to_string(h) + " end " + std::to_string(h + 300),
      "index 0 -150",
      "index 1 " + std::to_string(h),
      "track 2 start " + std::to_string(h + 400) + " end " + std::to_string(h + 650),
      "index 0 " + std::to_string(h + 300),
      "track 3 start " + std::to_string(h + 725) + " end " + std::to_string(h + 925),
      "index 0 " + std::to_string(h + 650),
      "index 1 " + std::to_string(h + 725),
      // The sheet's catalog number, as the drive took it from the cue sheet.
      "catalog 0724384260927\n",
  };
  for (const std::string& line : expected)
    EXPECT_NE(layout.find(line), std::string::npos) << line << "\n" << layout;
  EXPECT_EQ(burner->CDTitle(), "The Album");
  EXPECT_EQ(burner->CDCatalog(), "0724384260927");
  // Track 1's ISRC where its sheet gives one (the one-image sheets).
  const bool sheetHasIsrc = ReadText(folder / "album.cue").find("ISRC") != std::string::npos;
  // Only track 1 has an index 0 at -150, so an ISRC on the line just before it belongs to track 1.
  EXPECT_EQ(layout.find("isrc GBAYE9900001\nindex 0 -150") != std::string::npos, sheetHasIsrc) << layout;
}

TEST_P(RipperSheetBurn, TrackAtOnceStartsEveryTrackAtItsIndexOneAndKeepsTheGapAudio) {
  Load();
  burner->SetWriteMethod(wmTAO);
  const Disc disc = MakeDisc();
  LoadSheet(disc);
  EXPECT_EQ(Burn(), "");

  EXPECT_TRUE(DiscImage() == disc.TrackAtOnce()) << "the image differs from the sheet's audio";
  // The length of track 1 as written: its hidden part, its 300 sectors and, when the gaps are
  // audio, the 100 of gap 2. The next line does the same for track 2 with gap 3.
  const std::int32_t one = disc.HiddenSectors() + 300 + (disc.silentGaps ? 0 : 100);
  const std::int32_t two = 250 + (disc.silentGaps ? 0 : 75);
  const std::string layout = LayoutText();
  // Each later track starts 150 sectors after the end of the one before. For the plain image,
  // track 1 ends at 400, track 2 starts at 550 and track 3 at 550 + 325 + 150 = 1025.
  for (const std::string& line :
       {"track 1 start 0 end " + std::to_string(one), "track 2 start " + std::to_string(one + 150),
        "track 3 start " + std::to_string(one + 150 + two + 150)}) {
    EXPECT_NE(layout.find(line), std::string::npos) << line << "\n" << layout;
  }
  // The catalog number and track 1's ISRC went by the write parameters page.
  EXPECT_NE(layout.find("catalog 0724384260927\n"), std::string::npos) << layout;
  const bool sheetHasIsrc = ReadText(folder / "album.cue").find("ISRC") != std::string::npos;
  const std::size_t isrc = layout.find("isrc GBAYE9900001\n");
  EXPECT_EQ(isrc != std::string::npos, sheetHasIsrc) << layout;
  // The ISRC has to stand before the first mention of track 2, and the check after this one allows
  // none from there on.
  if (sheetHasIsrc) {
    EXPECT_LT(isrc, layout.find("track 2 ")) << layout;
  }
  EXPECT_EQ(layout.find("isrc", layout.find("track 2 ")), std::string::npos) << layout;
  bool toldMoved = false;
  for (const auto& [line, type] : OwnLogLines()) {
    toldMoved = toldMoved || line.find("BEFORE INDEX 01 OF TRACK 02 ARE WRITTEN AT THE END OF TRACK 01") !=
                                 std::string::npos;
  }
  // The log mentions the move exactly when there is gap audio to move; PREGAP silence is simply
  // not written.
  EXPECT_EQ(toldMoved, !disc.silentGaps);
}

// A FLAC damaged in the middle: the burn ends there, naming the file, and what reached the disc
// is the audio before the damage, nothing made up after it.
class DamagedFlacBurn : public BurnFixture {};

TEST_F(DamagedFlacBurn, EndsTheBurnWithTheFileNamedAndNothingPastTheDamage) {
  Load();
  // Past what the cache holds before the writer starts: the damage is found while burning.
  burner->SetCacheSize(2 * 1048576);
  // 4,704,000 bytes of audio, more than twice the cache size set above.
  const Audio audio = Bytes(PatternBytes(2000 * kSector, 21));
  const auto path = folder / "damaged.flac";
  WriteCdAudioFlac(path, audio);
  std::vector<std::uint8_t> bytes = ReadBytes(path);
  // Flipping all bits changes each of the 16 bytes whatever it held. They start three fifths into
  // the file, so good frames come before the damage and after it.
  for (std::size_t i = bytes.size() * 3 / 5; i < bytes.size() * 3 / 5 + 16; ++i) bytes[i] ^= 0xFF;
  folder.WriteFile("damaged.flac", std::string(bytes.begin(), bytes.end()));
  const auto sheet =
      folder.WriteFile("damaged.cue", "FILE damaged.flac WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
  // The sheet must still load with the damage already in place, since the error is expected from
  // the burn.
  ASSERT_TRUE(burner->LoadCueFile(sheet.string())) << burner->LastError();

  const std::string error = Burn();
  // rfind from position 0 tests for a prefix only, so the message may go on with details.
  EXPECT_EQ(error.rfind("CAN'T READ FILE \"" + path.string() + "\": FLAC DECODING ERROR", 0), 0u) << error;
  const Audio image = DiscImage();
  const Audio whole = Concat({Zeros(150 * kSector), audio});
  // This must hold before the comparison below, which reads as many bytes from whole as the image
  // has.
  ASSERT_LT(image.size(), whole.size());
  EXPECT_GT(image.size(), 150 * kSector) << "the audio before the damage is written";
  EXPECT_TRUE(std::equal(image.begin(), image.end(), whole.begin()))
      << "the image holds what the file does not";
}

INSTANTIATE_TEST_SUITE_P(Styles, RipperSheetBurn, testing::ValuesIn(kStyles),
                         [](const testing::TestParamInfo<Style>& info) {
                           // GoogleTest accepts only letters, digits and underscores in a test
                           // name, so the rest is dropped: "a hidden first track in one image"
                           // becomes "ahiddenfirsttrackinoneimage".
                           std::string name;
                           for (const char* c = info.param.name; *c; ++c) {
                             // isalnum is undefined for negative values, which a plain char can
                             // have; hence the cast.
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           }
                           return name;
                         });

}  // namespace
}  // namespace corvane::test
