// drives, caps, speeds, ready, load and eject against virtual drives.
#include "cli_fixture.h"
#include "support/wave_file_writer.h"

namespace corvane::test {
namespace {

class CliDriveCommands : public CliFixture {};

constexpr char kCdWriter[] = "write_capabilities = 0x17";  // CD-R, CD-RW, test write and DVD-R; not DVD-RAM

TEST_F(CliDriveCommands, WithoutADriveTheMessageNamesTheVirtualRecorder) {
  // With an error code, exists reports a failed lookup through it instead of throwing, and the
  // test goes on as if there were no drive.
  std::error_code error;
  if (std::filesystem::exists("/dev/sr0", error)) GTEST_SKIP() << "this machine has a drive";
  // Makes Start leave out --virtual, so the program looks for real drives. The library path passed
  // below names a file that is never created, and the message has to give that reason along with
  // the general one.
  onVirtualRecorder = false;
  const CliRun run = Run({"burn", WriteSilentWave(folder, "a.wav", 2352).string()},
                         {{"CORVANE_ASPI_LIBRARY", (folder / "none.so").string()}});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.err.find("corvane-cli: no CD or DVD drive found"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("use --virtual"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("CAN'T LOAD THE PROVIDER LIBRARY " + (folder / "none.so").string()), std::string::npos)
      << "the library the user named, and why it was not used: " << run.err;
}

TEST_F(CliDriveCommands, DrivesListsEveryEntryAndDrivePicksOne) {
  // Each element becomes a drive of its own with its own folder, and its position is the middle
  // number of the address: the second writer is 0:1:0.
  SetDrives({kCdWriter, std::string(kCdWriter) + "\nproduct = SECOND WRITER\nmedium = cd-rw"});
  const CliRun drives = Run({"drives"});
  EXPECT_EQ(drives.exitStatus, 0) << drives.err;
  const auto entries = Lines(drives.out);
  // The entries are indexed below, so a wrong count has to end the test here.
  ASSERT_EQ(entries.size(), 2u) << drives.out;
  EXPECT_TRUE(entries[0].starts_with("0:0:0,?: CORVANE VIRTUAL RECORDER")) << entries[0];
  EXPECT_TRUE(entries[1].starts_with("0:1:0,?: CORVANE SECOND WRITER")) << entries[1];

  // By address and by the whole entry; the first drive by default.
  for (const std::string& drive : {std::string("0:1:0"), entries[1]}) {
    const CliRun caps = Run({"caps", "--drive", drive});
    EXPECT_EQ(caps.exitStatus, 0) << caps.err;
    EXPECT_NE(caps.out.find("Drive: " + entries[1]), std::string::npos) << caps.out;
    EXPECT_NE(caps.out.find("Disc: CD-RW, blank, erasable"), std::string::npos) << caps.out;
  }
  EXPECT_NE(Run({"caps"}).out.find("Drive: " + entries[0]), std::string::npos);

  const CliRun unknown = Run({"ready", "--drive", "/dev/sr7"});
  EXPECT_EQ(unknown.exitStatus, 1);
  // The whole of standard error is compared, so nothing may accompany this message.
  EXPECT_EQ(unknown.err, "corvane-cli: no drive matches '/dev/sr7': see corvane-cli drives\n");
}

TEST_F(CliDriveCommands, CapsShowsIdentityFlagsSpeedsBufferMethodsAndDisc) {
  // The read speed 7056 is 40 x 176.4 kB/s and shows as 40x. The write types are given as tao, sao
  // but expected as SAO, TAO, so the output does not follow the order of the setting.
  SetDrive(std::string(kCdWriter) + "\nmax_read_speed = 7056\nbuffer_kb = 4096\nwrite_types = tao, sao");
  const CliRun caps = Run({"caps"});
  EXPECT_EQ(caps.exitStatus, 0) << caps.err;
  const std::vector<std::string> expected = {
      "Capabilities: Read CDR, Read CDRW, Read DVD, Read DVD-R, Read DVD-RAM, Write CDR, Write CDRW, Write "
      "DVD-R, "
      "Write Test, Underrun Protection",
      "Max write speed: 48x",
      "Max read speed: 40x",
      "Buffer size: 4096 KiB",
      "Write methods: SAO, TAO",
      "CD-TEXT: written session at once (in the lead-in)",
      "Disc: CD-R, blank, not erasable",
  };
  const auto lines = Lines(caps.out);
  // The extra line is the drive's identity, checked by its start alone. The count must hold before
  // lines[0] and begin() + 1 are used.
  ASSERT_EQ(lines.size(), expected.size() + 1) << caps.out;
  EXPECT_TRUE(lines[0].starts_with("Drive: 0:0:0,")) << lines[0];
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), expected);

  // Without a disc the drive's reason is shown.
  std::filesystem::remove_all(DriveFolder());
  SetDrive(std::string(kCdWriter) + "\nmedium = none");
  // An empty drive is a result and not a failure: the exit status stays 0 and the reason stands in
  // the disc line.
  const CliRun empty = Run({"caps"});
  EXPECT_EQ(empty.exitStatus, 0) << empty.err;
  EXPECT_NE(empty.out.find("Disc: none (NOT READY (MEDIUM NOT PRESENT"), std::string::npos) << empty.out;

  // A drive without R-W in the lead-in says so.
  std::filesystem::remove_all(DriveFolder());
  SetDrive(std::string(kCdWriter) + "\ncd_text = no");
  EXPECT_NE(Run({"caps"}).out.find("CD-TEXT: not written (the drive does not write the lead-in's R-W)\n"),
            std::string::npos);
}

TEST_F(CliDriveCommands, SpeedsListsAcceptedSpeedsFastestFirstAndLeavesTheDriveAsItWas) {
  // In units of 176.4 kB/s these are 48, 24 and 8, the three lines expected below.
  SetDrive(std::string(kCdWriter) + "\nwrite_speeds = 8467, 4234, 1411");
  const CliRun speeds = Run({"speeds"});
  EXPECT_EQ(speeds.exitStatus, 0) << speeds.err;
  EXPECT_EQ(speeds.out, "48x\n24x\n8x\n");

  // The last SET CD SPEED asks for the speed the drive had before: 48x, 8496 kB/s.
  std::string lastSpeed;
  // Each match replaces the one before, so the last command of the run remains. Its write speed
  // 2130h is 8496, 48 x 177, and not the 8467 of the settings, because the two use different kB/s
  // for 1x.
  for (const std::string& line : TraceLines()) {
    if (line.find("| BB ") != std::string::npos) lastSpeed = line;
  }
  EXPECT_NE(lastSpeed.find("BB 00 FF FF 21 30 "), std::string::npos) << lastSpeed;
}

TEST_F(CliDriveCommands, ReadyEjectAndLoad) {
  SetDrive(kCdWriter);
  // The steps depend on their order. Each runs in a new process, so the open tray must outlast the
  // process that ejected, or the ready after eject would succeed. For the same reason the drive
  // folder is not removed between steps.
  const struct {
    std::vector<std::string> arguments;
    int exitStatus;
    std::string out;
    std::string err;
  } steps[] = {
      {{"ready"}, 0, "DRIVE IS READY\n", ""},
      {{"eject"}, 0, "EJECT MEDIUM COMMAND DONE.\n", ""},
      {{"ready"}, 1, "", "corvane-cli: DRIVE IS NOT READY: NOT READY (MEDIUM NOT PRESENT - TRAY OPEN)\n"},
      {{"load"}, 0, "LOAD MEDIUM COMMAND DONE.\n", ""},
      {{"ready"}, 0, "DRIVE IS READY\n", ""},
  };
  for (const auto& step : steps) {
    const CliRun run = Run(step.arguments);
    EXPECT_EQ(run.exitStatus, step.exitStatus) << step.arguments[0];
    EXPECT_EQ(run.out, step.out) << step.arguments[0];
    EXPECT_EQ(run.err, step.err) << step.arguments[0];
  }
}

TEST_F(CliDriveCommands, TheProviderSettingNamesTheVirtualRecordersLibrary) {
  SetDrive(kCdWriter);
  // Start drops an inherited value of this variable before it applies the ones given here, so this
  // path does reach the program.
  const CliRun named = Run({"drives"}, {{"CORVANE_ASPI_LIBRARY", CORVANE_VIRTUAL_RECORDER_LIBRARY}});
  EXPECT_EQ(named.exitStatus, 0) << named.err;
  EXPECT_EQ(Lines(named.out).size(), 1u);

  // A named library that is missing is an error even with --virtual: the program must not fall
  // back to the one it finds by itself.
  const CliRun missing = Run({"drives"}, {{"CORVANE_ASPI_LIBRARY", "/nonexistent/vr.so"}});
  EXPECT_EQ(missing.exitStatus, 1);
  EXPECT_EQ(
      missing.err,
      "corvane-cli: the virtual recorder's provider library was not found: looked for /nonexistent/vr.so\n");
}

TEST_F(CliDriveCommands, LogPrintsTheDriveLayersLines) {
  SetDrive(kCdWriter);
  // The scan's lines: the transport's name and the adapter's identification.
  const char* scanLines = ">>> libcorvane-virtual-recorder.so\n>>> CORVANE VIRT MGR (VIRTUAL)\n";
  // The exact comparison means --log adds these two lines and nothing else, and the same command
  // without it leaves standard error empty.
  const CliRun logged = Run({"ready", "--log"});
  EXPECT_EQ(logged.exitStatus, 0);
  EXPECT_EQ(logged.err, scanLines);
  EXPECT_EQ(Run({"ready"}).err, "");
}

}  // namespace
}  // namespace corvane::test
