// Compilations and sources that cannot be burned are refused with their reason, before anything
// is written to the disc.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "cli_fixture.h"
#include "support/wave_file_writer.h"

namespace corvane::test {
namespace {

// Each case's own keys are written after this line in the same section, so a case may give
// write_capabilities again. The test write case relies on that: its 0x13 follows the 0x17 here,
// and the later value has to win.
constexpr char kCdWriter[] = "write_capabilities = 0x17";
// 75 sectors a second times 60 seconds; 81 minutes are 364500 sectors.
constexpr std::size_t kSectorsPerMinute = 4500;

// The opcodes that change what is on a disc or prepare it to be written.
bool Writes(const std::string& traceLine) {
  // The bar and the space tie an entry to the first byte of a command block. In "target 0 | 2A 00
  // ... | 63504 | 00" the text "| 2A " is found, while a 2A further inside the block follows a
  // space and does not count.
  static const std::vector<std::string> kWriting = {"| 2A ", "| AA ", "| 5D ", "| 5B ", "| 53 ",
                                                     "| A1 ", "| 04 ", "| 54 ", "| 35 "};
  return std::any_of(kWriting.begin(), kWriting.end(),
                     [&](const std::string& op) { return traceLine.find(op) != std::string::npos; });
}

// The first line the program writes about itself ("corvane-cli: ..."), which says why it stopped.
std::string FirstMessage(const std::string& err) {
  for (const std::string& line : Lines(err)) {
    // 13 is the length of "corvane-cli: ", so the result begins with the reason itself; the prefix
    // and the number have to change together.
    if (line.starts_with("corvane-cli: ")) return line.substr(13);
  }
  // An empty result fails the callers' checks, because each expected text has at least one
  // character.
  return {};
}

// Adds builders for sources and cue sheets in the temporary folder. A sheet names its files
// without a path, so both have to be in that one folder.
class CliRefusal : public CliFixture {
 protected:
  // A BINARY file of silence `sectors` long, without taking the disc space (a sparse file).
  std::filesystem::path SparseBinary(const std::string& name, std::size_t sectors) {
    const auto path = folder / name;
    // resize_file needs a file that exists, so an empty one is created and closed first. The part
    // added by growing it reads as zeros, which is the silence.
    std::ofstream(path, std::ios::binary).close();
    // The product passes 32 bits signed: 304 minutes are 1368000 sectors, or 3217536000 bytes.
    std::filesystem::resize_file(path, sectors * kSector);
    return path;
  }

  std::filesystem::path Cue(const std::string& name, const std::string& text) {
    return folder.WriteFile(name, text);
  }

  // Writes `count` tracks back to back, each starting where the one before ends, as minutes,
  // seconds and frames. With 300 sectors each, track 100 starts at sector 29700: 29700 / 4500 = 6,
  // 396 % 60 = 36 and 29700 % 75 = 0, so 06:36:00.
  static std::string Tracks(int count, int sectorsEach) {
    std::string text;
    for (int i = 0; i < count; ++i) {
      const int at = i * sectorsEach;
      char line[64];
      std::snprintf(line, sizeof line, "  TRACK %02d AUDIO\n    INDEX 01 %02d:%02d:%02d\n", i + 1, at / 4500,
                    at / 75 % 60, at % 75);
      text += line;
    }
    return text;
  }
};

// The sources are made once and shared by the cases; the settings, the trace and the disc are made
// anew for each, so a case does not depend on the ones before it.
TEST_F(CliRefusal, EachBadInputSaysWhyAndNothingIsWritten) {
  SparseBinary("81.bin", 81 * kSectorsPerMinute);
  SparseBinary("304.bin", 304 * kSectorsPerMinute);
  // 100 tracks of 300 sectors come to 30000 sectors, 6:40 in all. That fits on the disc, so only
  // the number of tracks can be the reason for the refusal.
  SparseBinary("short.bin", 100 * 300);
  // 300 sectors are the 00:04:00 that the case with the index past the end reports as the file's
  // length.
  const auto wave = WriteSilentWave(folder, "one.wav", 300 * kSector);
  folder.WriteFile("empty.wav", "");
  // Nothing opens the writing end, so a plain open for reading would wait and the run would not
  // end.
  ASSERT_EQ(mkfifo((folder / "pipe.wav").c_str(), 0600), 0);
  // Burned by both methods. Session at once adds a pregap of 150 sectors, so the need is 364500 +
  // 150 = 364650, or 81:02:00; track at once reports the bare 364500, or 81:00:00.
  const auto album81 = Cue("81.cue", "FILE \"81.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
  const struct {
    std::string name;
    std::string driveKeys;
    std::vector<std::string> arguments;
    int exitStatus;
    // Compared as a prefix, so a case can stop before a part it leaves open, as the track at once
    // case does after "THE DISC HAS 79:".
    std::string says;  // how the program's first message starts
    std::string layout = {};  // the disc the drive holds, when not its blank medium
  } cases[] = {
      {"81 minutes, session at once",
       "",
       {"burn", album81.string()},
       1,
       "burn not started: CAN'T BURN: THE COMPILATION NEEDS 81:02:00 (364650 SECTORS), THE DISC HAS 79:59:74 "
       "(359999) FREE"},
      {"81 minutes, track at once",
       "",
       {"burn", "--method", "tao", album81.string()},
       1,
       "burn not started: CAN'T BURN: THE COMPILATION NEEDS 81:00:00 (364500 SECTORS), THE DISC HAS 79:"},
      {"304 minutes",
       "",
       {"burn", Cue("304.cue", "FILE \"304.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n").string()},
       1,
       "burn not started: CAN'T BURN: THE COMPILATION ENDS AT 304:02:00, PAST 99:59:74, THE LAST ADDRESS ON A "
       "CD"},
      {"100 tracks, track at once",
       "",
       {"burn", "--method", "tao", Cue("100.cue", "FILE \"short.bin\" BINARY\n" + Tracks(100, 300)).string()},
       1,
       "burn not started: CAN'T BURN: 100 TRACKS, A CD HOLDS AT MOST 99"},
      {"a FIFO named as a source",
       "",
       {"burn", Cue("pipe.cue", "FILE \"pipe.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n").string()},
       1,
       "ERROR LOADING CUE FILE AT LINE # 1: CAN'T USE FILE \"" + (folder / "pipe.wav").string() +
           "\": IT IS A PIPE (FIFO), NOT A FILE"},
      {"an empty WAVE",
       "",
       {"burn", Cue("empty.cue", "FILE \"empty.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n").string()},
       1,
       "ERROR LOADING CUE FILE AT LINE # 1: CAN'T USE FILE \"" + (folder / "empty.wav").string() +
           "\": THE FILE IS EMPTY"},
      {"a bad time",
       "",
       {"burn", Cue("time.cue", "FILE \"one.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:-1:00\n").string()},
       1,
       "ERROR LOADING CUE FILE AT LINE # 3: INVALID TIME: '-1' is not a valid integer value"},
      {"an index past the end of its file",
       "",
       {"burn", Cue("past.cue", "FILE \"one.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                "  TRACK 02 AUDIO\n    INDEX 01 00:09:00\n")
                    .string()},
       1,
       "ERROR LOADING CUE FILE AT LINE # 5: INDEX 01 AT 00:09:00 IS PAST THE END OF \"" +
           (folder / "one.wav").string() + "\" (00:04:00)"},
      {"an index going back",
       "",
       {"burn", Cue("back.cue", "FILE \"one.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:02:00\n"
                                "  TRACK 02 AUDIO\n    INDEX 01 00:01:00\n")
                    .string()},
       1,
       "ERROR LOADING CUE FILE AT LINE # 5: INDEX 01 AT 00:01:00 IS NOT AFTER THE PREVIOUS INDEX OF ITS FILE"},
      {"a file name that would clear the terminal",
       "",
       {"burn", Cue("escape.cue", "FILE \"gone\x1b[2J.wav\" WAVE\n").string()},
       1,
       "ERROR LOADING CUE FILE AT LINE # 1: FILE NOT FOUND: \"gone\\x1B[2J.wav\""},
      {"a closed disc",
       "",
       {"burn", wave.string()},
       1,
       "burn not started: THE DISC IS CLOSED: NOTHING CAN BE ADDED TO IT; INSERT A BLANK CD-R",
       "medium cd-r\ncapacity 359849\ntray closed\nfinalized yes\nspoiled no\nformatted no\n"
       "session 1 closed leadout 300\ntrack 1 start 0 end 300 control 0 mode audio\nindex 1 0\n"},
      {"no disc",
       "medium = none",
       {"burn", wave.string()},
       1,
       "burn not started: NO DISC IN THE DRIVE: INSERT A BLANK CD-R OR CD-RW"},
      {"a pressed CD",
       "medium = cd-rom",
       {"burn", wave.string()},
       1,
       "burn not started: CAN'T BURN AN AUDIO CD ON CD-ROM: INSERT A CD-R OR CD-RW"},
      {"a test write on a drive that cannot simulate",
       "write_capabilities = 0x13",
       {"burn", "--test", wave.string()},
       1,
       "burn not started: CAN'T TEST WRITE: THE DRIVE CANNOT SIMULATE A BURN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetDrive(std::string(kCdWriter) + "\n" + c.driveKeys);
    // The trace must hold this run's commands alone, or an earlier case's lines would be judged
    // here.
    std::filesystem::remove(folder / "trace.txt");
    // Drops the disc the last case left. Without this the closed disc would still be in the drive
    // for the cases after it.
    std::filesystem::remove_all(DriveFolder());
    if (!c.layout.empty()) {
      std::filesystem::create_directories(DriveFolder());
      // The temporary stream is closed at the end of the statement, so the layout is complete on
      // disk before the program starts.
      std::ofstream(DriveFolder() / "layout.txt") << c.layout;
    }
    const CliRun run = Run(c.arguments);
    EXPECT_EQ(run.exitStatus, c.exitStatus) << run.err;
    EXPECT_TRUE(FirstMessage(run.err).starts_with(c.says)) << run.err;
    for (const std::string& line : TraceLines()) EXPECT_FALSE(Writes(line)) << line;
    // A compilation that does not load is refused before any drive is touched.
    if (c.says.starts_with("ERROR LOADING")) {
      EXPECT_TRUE(TraceLines().empty());
    }
  }
}

// Two programs started on one drive: the second is refused before it sends anything that
// writes, and the first burns its disc exactly.
TEST_F(CliRefusal, ASecondProgramCannotBurnTheDiscAFirstIsBurning) {
  // In real time at 4x, 1500 sectors take five seconds.
  SetDrive(std::string(kCdWriter) + "\nreal_time = yes");
  const auto samples = PatternBytes(1500 * kSector, 7);
  const auto first = folder.WriteFile("first.wav", MakeWave(samples));
  const auto second = WriteSilentWave(folder, "second.wav", 300 * kSector);
  // Started without a name of its own, because ErrorSoFar below has to see this program's output.
  const pid_t burning = Start({"burn", "--speed", "4", first.string()});
  // Bounds the wait, so a burn that never reports progress fails the test instead of hanging it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // A progress line shows that the first program is writing. The second has to run in the seconds
  // that remain of the burn, or it would find the drive free.
  while (ErrorSoFar().find(" MB written (") == std::string::npos && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

  // The name keeps the second program's output files apart from those of the burn still running.
  // This wait ends before the first program is waited for.
  const CliRun refused = Finish(Start({"burn", second.string()}, {}, "second-"));
  EXPECT_EQ(refused.exitStatus, 1) << refused.err;
  EXPECT_EQ(FirstMessage(refused.err), "burn not started: DRIVE IN USE BY ANOTHER PROGRAM") << refused.err;

  const CliRun burned = Finish(burning);
  EXPECT_EQ(burned.exitStatus, 0) << burned.err;
  const auto image = DiscImage();
  // Session at once: the image starts at -150, and the track has a pregap of two seconds.
  ASSERT_EQ(image.size(), (300 + 1500) * kSector);
  // Skips 150 sectors from -150 to 0 and 150 of pregap. The size check above has to come first: it
  // makes the rest of the image exactly as long as the samples, so the comparison stays inside
  // both.
  EXPECT_TRUE(std::equal(image.begin() + 300 * kSector, image.end(),
                         reinterpret_cast<const std::uint8_t*>(samples.data())));
}

}  // namespace
}  // namespace corvane::test
