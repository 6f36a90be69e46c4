/*
 * Calls the recorder's command-line tool as a function, with string streams for its two outputs,
 * and checks exit status and text. The drive's state passes from one call to the next through its
 * folder, so the order of calls within a test matters, while each test starts in a temporary
 * folder of its own. The statuses tell apart success (0), a command that fails (1), a wrong
 * command line (2) and a program that `run` cannot start (127).
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "recorder_tool.h"
#include "support/temp_folder.h"
#include "virtual_recorder.h"

namespace corvane::vr::test {
namespace {

class RecorderToolTest : public ::testing::Test {
 protected:
  // Empties both streams first, so a check after it sees the output of the last command only.
  int Run(std::vector<std::string> arguments) {
    out_.str({});
    err_.str({});
    arguments.insert(arguments.begin(), {"--folder", (folder_.Path() / "drive").string()});
    return RunRecorderTool(arguments, out_, err_);
  }
  corvane::test::TempFolder folder_;
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(RecorderToolTest, InsertShowEjectAndLoad) {
  EXPECT_EQ(Run({"insert", "cd-rw", "74"}), 0);
  EXPECT_EQ(Run({"show"}), 0);
  EXPECT_NE(out_.str().find("medium cd-rw"), std::string::npos) << out_.str();
  // 74 minutes of 75 sectors a second are 333000 sectors; the last one, less the 150 before LBA 0,
  // gives 332849.
  EXPECT_NE(out_.str().find("capacity 332849"), std::string::npos) << out_.str();
  EXPECT_EQ(Run({"eject"}), 0);
  Run({"show"});
  EXPECT_NE(out_.str().find("tray open"), std::string::npos);
  EXPECT_EQ(Run({"load"}), 0);
  Run({"show"});
  EXPECT_NE(out_.str().find("tray closed"), std::string::npos);
  // The command line is well formed here and the medium or its length is refused, hence 1 and not
  // 2.
  EXPECT_EQ(Run({"insert", "floppy"}), 1);
  EXPECT_EQ(Run({"insert", "cd-r", "90"}), 1);
  EXPECT_EQ(Run({"insert", "cd-r", "long"}), 1);
  EXPECT_EQ(Run({"--target", "first", "show"}), 2);
  EXPECT_EQ(Run({"frobnicate"}), 2);
  EXPECT_NE(err_.str().find("usage"), std::string::npos);
}

// Help asked for is the answer, on standard output; wrong usage is an error, on standard error.
TEST_F(RecorderToolTest, HelpGoesToStandardOutputAndWrongUsageToStandardError) {
  const struct {
    std::vector<std::string> arguments;
    int status;
    bool usageOnStandardOutput;
  } cases[] = {
      {{"--help"}, 0, true},
      {{"-h"}, 0, true},
      {{"--target", "1", "--help"}, 0, true},  // after an option too
      {{"--colour"}, 2, false},                // no such option
      {{"-x", "show"}, 2, false},
      {{}, 2, false},  // no command
  };
  for (const auto& c : cases) {
    out_.str({});
    err_.str({});
    // Not through Run(), whose `--folder` would come before the arguments and leave no case with
    // an empty command line.
    EXPECT_EQ(RunRecorderTool(c.arguments, out_, err_), c.status) << c.arguments.size();
    const std::string& usage = c.usageOnStandardOutput ? out_.str() : err_.str();
    const std::string& other = c.usageOnStandardOutput ? err_.str() : out_.str();
    EXPECT_TRUE(usage.starts_with("usage: corvane-virtual-recorder ")) << usage;
    EXPECT_NE(usage.find("  show "), std::string::npos) << usage;
    EXPECT_EQ(other, "");
  }
}

TEST_F(RecorderToolTest, RunNeedsAProgramThatCanBeStarted) {
  EXPECT_EQ(Run({"run"}), 2);
  EXPECT_EQ(Run({"run", "--"}), 2);
  EXPECT_NE(err_.str().find("run -- PROGRAM ARGS"), std::string::npos);
  // Missing program or, beside this test, no preload library: either way nothing is started.
  EXPECT_EQ(Run({"run", "--", "/nonexistent/program"}), 127);
  EXPECT_NE(err_.str().find("corvane-virtual-recorder: "), std::string::npos);
}

TEST_F(RecorderToolTest, ExportCopiesTheImage) {
  EXPECT_EQ(Run({"insert", "dvd-ram"}), 0);
  EXPECT_EQ(Run({"export", (folder_.Path() / "out.img").string()}), 1);  // nothing recorded
  {
    // The recorder lives in this block only, so it is destroyed before the tool exports from the
    // same folder.
    VirtualRecorder recorder({}, folder_.Path() / "drive");
    // WRITE (10) of one block at LBA 1. Block 0 stays unwritten but still takes its place in the
    // image: 2 x 2048 = 4096 bytes, with the data from byte 2048.
    std::vector<std::uint8_t> cdb = {0x2A, 0, 0, 0, 0, 1, 0, 0, 1, 0};
    std::vector<std::uint8_t> data(2048, 0x77);
    ASSERT_EQ(recorder.Execute({cdb, DataDirection::kOut, data}).status, ScsiStatus::kGood);
  }
  EXPECT_EQ(Run({"export", (folder_.Path() / "out.img").string()}), 0);
  std::ifstream in(folder_.Path() / "out.img", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 4096u);
  EXPECT_EQ(bytes[2048], 0x77);
}

// Before the provider has ever run, the tool shows the drive the provider would serve.
TEST_F(RecorderToolTest, ADriveOfTheSettingsStartsWithItsConfiguredMedium) {
  const auto settings = folder_.WriteFile(
      "recorders.conf", "[drive]\nfolder = " + (folder_.Path() / "a").string() + "\nmedium = cd-rw\n");
  ASSERT_EQ(setenv("CORVANE_VIRTUAL_RECORDER", settings.c_str(), 1), 0);
  std::ostringstream out;
  std::ostringstream err;
  const int result = RunRecorderTool({"show"}, out, err);
  // The variable belongs to the whole process, so it is removed before the checks and cannot reach
  // another test.
  unsetenv("CORVANE_VIRTUAL_RECORDER");
  EXPECT_EQ(result, 0) << err.str();
  EXPECT_NE(out.str().find("medium cd-rw"), std::string::npos) << out.str();
  // The settings name no length, and the disc gets 80 minutes: 360000 - 1 - 150 = 359849.
  EXPECT_NE(out.str().find("capacity 359849"), std::string::npos) << out.str();
}

}  // namespace
}  // namespace corvane::vr::test
