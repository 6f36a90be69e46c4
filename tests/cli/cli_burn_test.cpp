// Burns of audio files and cue sheets, their read-back, progress and failures.
#include <algorithm>

#include "cli_fixture.h"
#include "support/cd_audio_flac.h"
#include "support/wave_file_writer.h"

namespace corvane::test {
namespace {

// Tests add further keys behind this one after a newline, because each key stands on its own line
// of the settings.
constexpr char kCdWriter[] = "write_capabilities = 0x17";

// DiscImage returns std::uint8_t while the patterns are std::byte, so this conversion lets the
// expected image be compared with ==.
std::vector<std::uint8_t> Bytes(const std::vector<std::byte>& bytes) {
  std::vector<std::uint8_t> result(bytes.size());
  std::transform(bytes.begin(), bytes.end(), result.begin(),
                 [](std::byte b) { return static_cast<std::uint8_t>(b); });
  return result;
}

// Zero samples are digital silence, which is what a pregap holds in the expected images.
void AppendZeros(std::vector<std::uint8_t>& to, std::size_t sectors) {
  to.insert(to.end(), sectors * kSector, 0);
}

void Append(std::vector<std::uint8_t>& to, const std::vector<std::byte>& bytes) {
  const auto more = Bytes(bytes);
  to.insert(to.end(), more.begin(), more.end());
}

// The two tracks have lengths that the expected texts are derived from. At 75 sectors a second,
// 300 sectors are 00:04:00, and 200 sectors are 2 seconds and 50 frames, 00:02:50. Changing either
// length changes the sector counts, times and totals throughout these tests.
class CliBurn : public CliFixture {
 protected:
  CliBurn() : first(PatternBytes(300 * kSector, 3)), second(PatternBytes(200 * kSector, 5)) {
    firstWave = folder.WriteFile("first.wav", MakeWave(first));
    secondWave = folder.WriteFile("second.wav", MakeWave(second));
  }

  // The image of the two tracks, each after a two-second pregap, behind `leading` sectors of silence.
  std::vector<std::uint8_t> TwoTrackImage(std::size_t leading) const {
    // The 150 sectors between the tracks are the second track's pregap and are always present;
    // just the silence in front varies. With `leading` at 300 the image has 300 + 300 + 150 + 200
    // = 950 sectors, with 150 it has 800.
    std::vector<std::uint8_t> image;
    AppendZeros(image, leading);
    Append(image, first);
    AppendZeros(image, 150);
    Append(image, second);
    return image;
  }

  std::vector<std::byte> first;
  std::vector<std::byte> second;
  std::filesystem::path firstWave;
  std::filesystem::path secondWave;
};

// Burns the same two tracks from wave files, from a sheet over wave files and from a sheet over
// one binary file. The results are held against one expected image, so the ways of describing a
// compilation must agree byte for byte.
TEST_F(CliBurn, WaveFilesAndCueSheetsBurnAndVerifyExactly) {
  const auto waveCue =
      folder.WriteFile("waves.cue", "FILE \"" + firstWave.string() +
                                        "\" WAVE\n"
                                        "  TRACK 01 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:00:00\n"
                                        "FILE \"" +
                                        secondWave.string() +
                                        "\" WAVE\n"
                                        "  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:00:00\n");
  // Here the second pregap is part of the file instead of being made by a PREGAP line. The first
  // track fills sectors 0 to 299, so INDEX 00 stands at 00:04:00 (sector 300) and INDEX 01 at
  // 00:06:00 (sector 450), right behind the 150 zero sectors.
  std::vector<std::byte> binary = first;
  binary.insert(binary.end(), 150 * kSector, std::byte{0});
  binary.insert(binary.end(), second.begin(), second.end());
  const auto image = folder.WriteFile("album.bin", binary);
  const auto binaryCue =
      folder.WriteFile("album.cue", "FILE \"" + image.string() +
                                        "\" BINARY\n"
                                        "  TRACK 01 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:00:00\n"
                                        "  TRACK 02 AUDIO\n    INDEX 00 00:04:00\n    INDEX 01 00:06:00\n");
  // With 300 leading sectors the image has 950, of which the 150 before address 0 are not read
  // back, leaving 800. Track at once counts the two tracks alone, 300 + 200 = 500. The newline
  // that ends those texts makes sure no "before" part follows.
  const struct {
    std::string method;
    std::vector<std::string> files;
    std::size_t leadingSectors;  // the image starts at address -150
    std::string verified;
  } cases[] = {
      // Session at once sends the pregaps too; those before address 0 cannot be read back.
      {"sao",
       {firstWave.string(), secondWave.string()},
       300,
       "VERIFY DONE: 800 sectors identical, 150 before"},
      {"tao", {firstWave.string(), secondWave.string()}, 150, "VERIFY DONE: 500 sectors identical\n"},
      {"sao", {binaryCue.string()}, 300, "VERIFY DONE: 800 sectors identical, 150 before"},
      {"tao", {waveCue.string()}, 150, "VERIFY DONE: 500 sectors identical\n"},
  };
  for (const auto& c : cases) {
    SetDrive(kCdWriter);
    // The drive folder holds the disc image and layout of the previous case, so it is removed to
    // start with a fresh disc. The settings file lies outside it and survives.
    std::filesystem::remove_all(DriveFolder());
    std::vector<std::string> arguments = {"burn", "--method", c.method, "--verify"};
    arguments.insert(arguments.end(), c.files.begin(), c.files.end());
    const CliRun run = Run(arguments);
    const std::string name = c.method + " " + c.files.front();
    EXPECT_EQ(run.exitStatus, 0) << name << "\n" << run.err;
    EXPECT_NE(run.out.find("WRITE PROCESS DONE\n" + c.verified), std::string::npos) << name << "\n"
                                                                                    << run.out;
    // Comparing inside EXPECT_TRUE keeps a mismatch to one sentence instead of a print of the
    // vectors' elements.
    EXPECT_TRUE(DiscImage() == TwoTrackImage(c.leadingSectors))
        << name << ": the image differs from the compilation";
  }
}

TEST_F(CliBurn, VerifyReportsSectorsTheDriveCannotReadBack) {
  // Every READ CD fails with an unrecovered read error.
  SetDrive(std::string(kCdWriter) + "\nreject = 0xBE, 3/11/00");
  // The burn itself succeeds, so its closing line is still on standard output, while the failed
  // verification alone turns the exit status to 1. Both tracks count as different, 300 + 200 = 500
  // sectors. LBA 0 is shown as 00:02:00 because disc time runs 150 frames ahead of the logical
  // address.
  const CliRun run = Run({"burn", "--method", "tao", "--verify", firstWave.string(), secondWave.string()});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.out.find("WRITE PROCESS DONE"), std::string::npos) << run.out;
  EXPECT_NE(
      run.err.find("corvane-cli: verify failed: 500 of 500 sectors differ, the first at LBA 0 (00:02:00); "
                   "read error: MEDIUM ERROR (UNRECOVERED READ ERROR)"),
      std::string::npos)
      << run.err;
}

TEST_F(CliBurn, ASpeedReachesSetCdSpeedAndProgressIsPlainLines) {
  SetDrive(kCdWriter);
  const CliRun run = Run({"burn", "--speed", "16", firstWave.string()});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_NE(run.err.find(">>> STARTING WRITE PROCESS ON CD-R AT 16X"), std::string::npos) << run.err;

  const auto trace = TraceLines();
  // In SET CD SPEED, bytes 2 and 3 are the read speed, where FFFFh asks for the maximum, and bytes
  // 4 and 5 the write speed: 16 x 177 = 2832 = 0B10h. The bar in front keeps a BB byte elsewhere
  // in a line from matching.
  EXPECT_TRUE(std::any_of(trace.begin(), trace.end(), [](const std::string& line) {
    return line.find("| BB 00 FF FF 0B 10 ") != std::string::npos;  // 16 x 177 kB/s
  }));

  // Standard error is a file: whole lines, none rewritten in place, the last one complete.
  EXPECT_EQ(run.err.find('\r'), std::string::npos);
  const auto lines = Lines(run.err);
  std::vector<std::string> progress;
  std::copy_if(lines.begin(), lines.end(), std::back_inserter(progress),
               [](const std::string& line) { return line.find(" MB written (") != std::string::npos; });
  // Must stop the test when there are no progress lines, since back() on an empty vector is
  // undefined. The amount expected below is 600 x 2352 = 1,411,200 bytes, which is 1.35 in units
  // of 1,048,576 bytes and is shown cut to 1.3.
  ASSERT_FALSE(progress.empty()) << run.err;
  // 600 sectors: the two pregaps and the track.
  EXPECT_TRUE(progress.back().starts_with("1.3 of 1.3 MB written (100%) [cache 0%] [drive buffer "))
      << progress.back();
  EXPECT_NE(run.err.find("Lowest drive buffer fill: "), std::string::npos) << run.err;
}

TEST_F(CliBurn, FlacFilesAndRipperSheetsBurnExactlyAfterTheirTracksAreShown) {
  const auto firstFlac = folder / "01 First.flac";
  const auto secondFlac = folder / "02 Second.flac";
  // The first file carries a title and an artist, the second neither, so the second track has to
  // be shown by its file name.
  WriteCdAudioFlac(firstFlac, Bytes(first), "First", "Somebody");
  WriteCdAudioFlac(secondFlac, Bytes(second));
  // The sheet gives bare file names, which must be found beside the sheet. Its track title "One"
  // wins over the title in the FLAC file, while the artist still comes from that file and not from
  // the disc's PERFORMER line.
  const auto sheet = folder.WriteFile("rip.cue",
                                      "REM GENRE Test\nPERFORMER \"The Band\"\nTITLE \"The Album\"\n"
                                      "CATALOG 0724384260927\n"
                                      "FILE \"01 First.flac\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"One\"\n"
                                      "    ISRC GBAYE9900001\n"
                                      "    INDEX 01 00:00:00\n"
                                      "FILE \"02 Second.flac\" WAVE\n  TRACK 02 AUDIO\n    PREGAP 00:02:00\n"
                                      "    INDEX 01 00:00:00\n");
  // The totals include the 150 sectors before address 0. Files given directly get a pregap each:
  // 150 + 150 + 300 + 150 + 200 = 950 sectors, 00:12:50. The sheet has no pregap for track 1,
  // which leaves 800 sectors, 00:10:50.
  const struct {
    std::vector<std::string> files;
    std::vector<std::string> shown;
  } cases[] = {
      {{firstFlac.string(), secondFlac.string()},
       {"Track 01  00:04:00 (pregap 00:02:00)  First / Somebody",
        "Track 02  00:02:50 (pregap 00:02:00)  02 Second.flac", "Total     00:12:50"}},
      {{sheet.string()},
       {"Disc      The Album / The Band  catalog 0724384260927",
        "Track 01  00:04:00  One / Somebody  ISRC GBAYE9900001",
        "Track 02  00:02:50 (pregap 00:02:00)  02 Second.flac", "Total     00:10:50"}},
  };
  for (const auto& c : cases) {
    SetDrive(kCdWriter);
    std::filesystem::remove_all(DriveFolder());
    std::vector<std::string> arguments = {"burn", "--method", "sao"};
    arguments.insert(arguments.end(), c.files.begin(), c.files.end());
    const CliRun run = Run(arguments);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    for (const std::string& line : c.shown)
      EXPECT_NE(run.err.find(line + "\n"), std::string::npos) << line << "\n" << run.err;
    // The track list has to come before the burn's first message, so that the user sees what will
    // be written.
    EXPECT_LT(run.err.find("Total "), run.err.find("Burning ")) << run.err;
    // The case with one file is the sheet, whose first track starts at address 0 behind 150
    // sectors; the two direct files put another 150 in front.
    EXPECT_TRUE(DiscImage() == TwoTrackImage(c.files.size() == 1 ? 150 : 300))
        << "the image differs from the audio";
  }
}

// check lays a compilation out as a burn would, without a drive.
TEST_F(CliBurn, CheckShowsTheTracksAndWhetherTheMethodCanBurnThem) {
  const auto image = folder.WriteFile("album.bin", first);
  // The file has 300 sectors. Track 1 ends at INDEX 00, sector 150; the gap runs to INDEX 01,
  // sector 225; track 2 keeps the last 75, one second. With the 150 sectors before address 0 the
  // total is 450, 00:06:00.
  const auto ripped =
      folder.WriteFile("rip.cue",
                       "REM DATE 1999\nTITLE \"Album\"\nFILE \"album.bin\" BINARY\n"
                       "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                       "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    INDEX 00 00:02:00\n    INDEX 01 00:03:00\n");
  const auto gapOnly = folder.WriteFile("gap.cue",
                                        "FILE \"album.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                        "  TRACK 02 AUDIO\n    INDEX 00 00:02:00\n");
  const auto data = folder.WriteFile(
      "data.cue", "FILE \"album.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n");
  // This sheet already fails while it is loaded, so its message names a line. The two sheets
  // before it load, and are refused when the compilation is held against the write method.
  const auto broken =
      folder.WriteFile("broken.cue", "FILE \"album.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 02 00:00:00\n");
  // The data sheet appears twice: session at once refuses its 2048-byte sectors and track at once
  // accepts them. That case also puts the option in front of the command.
  const struct {
    std::vector<std::string> arguments;
    int exitStatus;
    std::string out;
    std::string err;
  } cases[] = {
      {{"check", ripped.string()},
       0,
       "Disc      Album\nTrack 01  00:02:00  album.bin\nTrack 02  00:01:00 (pregap 00:01:00)  Two\nTotal     "
       "00:06:00\n"
       "Can be burned by session at once: 450 sectors\n",
       ""},
      {{"check", gapOnly.string()},
       1,
       "",
       "cannot be burned by session at once: CAN'T BURN: A TRACK HAS NO INDEX\n"},
      {{"check", data.string()},
       1,
       "",
       "cannot be burned by session at once: CAN'T BURN: SESSION AT ONCE NEEDS TRACKS OF 2352-BYTE "
       "SECTORS\n"},
      {{"--method", "tao", "check", data.string()}, 0, "Can be burned by track at once", ""},
      {{"check", broken.string()}, 1, "", "ERROR LOADING CUE FILE AT LINE # 3: INDEX 02 BEFORE INDEX 01\n"},
      {{"check", firstWave.string(), secondWave.string()}, 0, "Total     00:12:50\n", ""},
  };
  SetDrive(kCdWriter);
  for (const auto& c : cases) {
    const CliRun run = Run(c.arguments);
    const std::string name = testing::PrintToString(c.arguments);
    EXPECT_EQ(run.exitStatus, c.exitStatus) << name << "\n" << run.err;
    EXPECT_NE(run.out.find(c.out), std::string::npos) << name << "\n" << run.out;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << name << "\n" << run.err;
  }
  // Any command sent to the configured drive would have left a line in the trace. A trace file
  // that was never created reads as no lines.
  EXPECT_TRUE(TraceLines().empty()) << "check must not touch the drive";
}

TEST_F(CliBurn, TitleAndPerformerBecomeTheDiscsCdTextAndTrackAtOnceRefusesThem) {
  SetDrive(kCdWriter);
  const CliRun burn = Run({"burn", "--title", "Album", "--performer", "Band", "--verify", firstWave.string(),
                           secondWave.string()});
  ASSERT_EQ(burn.exitStatus, 0) << burn.err;
  const std::string layout = LayoutText();
  // In CD-TEXT, number 0 stands for the disc as a whole and tracks count from 1, so both texts
  // must be recorded as the disc's.
  EXPECT_NE(layout.find("cd-text title 0 \"Album\"\ncd-text performer 0 \"Band\"\n"), std::string::npos) << layout;
  EXPECT_NE(burn.out.find("VERIFY DONE"), std::string::npos) << burn.out;

  // Without this the cdtext.bin of the first burn would still be there and the check below would
  // fail whatever --no-cd-text does.
  std::filesystem::remove_all(DriveFolder());
  SetDrive(kCdWriter);
  ASSERT_EQ(Run({"burn", "--no-cd-text", firstWave.string()}).exitStatus, 0);
  EXPECT_FALSE(std::filesystem::exists(DriveFolder() / "cdtext.bin"));

  // Asked for on the command line, CD-TEXT is not silently left out of a track-at-once burn.
  std::filesystem::remove_all(DriveFolder());
  SetDrive(kCdWriter);
  const CliRun tao = Run({"burn", "--method", "tao", "--title", "Album", firstWave.string()});
  EXPECT_EQ(tao.exitStatus, 1);
  EXPECT_NE(tao.err.find("CD-TEXT CANNOT BE WRITTEN TRACK AT ONCE"), std::string::npos) << tao.err;
  // The folder was emptied before this run, so a track line could come from no earlier burn.
  EXPECT_EQ(LayoutText().find("track 1"), std::string::npos) << "nothing was written";
}

// Covers a write error during the burn, an unsuitable disc, a missing file, a file that is not
// audio despite its extension, and a sheet that names a missing file. The writer error is compared
// up to its bracket, leaving the details open.
TEST_F(CliBurn, FailuresEndWithStatusOneAndOneLineSayingWhy) {
  const auto notWave = folder.WriteFile("notes.wav", "not a wave file");
  const struct {
    std::string driveKeys;
    std::vector<std::string> files;
    std::string says;
  } cases[] = {
      {"reject = 0x2A, 3/0C/00",
       {firstWave.string()},
       "corvane-cli: WRITE PROCESS DONE WITH ERROR: WRITER ERROR ["},
      {"medium = cd-rom",
       {firstWave.string()},
       "corvane-cli: burn not started: CAN'T BURN AN AUDIO CD ON CD-ROM: INSERT A CD-R OR CD-RW\n"},
      {"",
       {(folder / "missing.wav").string()},
       "corvane-cli: cannot burn '" + (folder / "missing.wav").string() + "': no such file\n"},
      {"", {notWave.string()}, "corvane-cli: cannot burn '" + notWave.string() + "': NOT AN AUDIO FILE\n"},
      {"",
       {folder.WriteFile("bad.cue", "FILE \"gone.bin\" BINARY\n").string()},
       "corvane-cli: ERROR LOADING CUE FILE AT LINE # 1: FILE NOT FOUND: \"gone.bin\"\n"},
  };
  for (const auto& c : cases) {
    SetDrive(std::string(kCdWriter) + "\n" + c.driveKeys);
    std::filesystem::remove_all(DriveFolder());
    std::vector<std::string> arguments = {"burn"};
    arguments.insert(arguments.end(), c.files.begin(), c.files.end());
    const CliRun run = Run(arguments);
    EXPECT_EQ(run.exitStatus, 1) << c.says;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    const auto lines = Lines(run.err);
    // Other lines, such as progress, may share standard error, so the lines with the program's
    // prefix are counted: a failure reported twice fails here.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.starts_with("corvane-cli:"); }),
              1)
        << run.err;
  }
}

}  // namespace
}  // namespace corvane::test
