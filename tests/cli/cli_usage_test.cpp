// Wrong usage ends with status 2 before any drive is touched; --help and --version.
#include "cli_fixture.h"

namespace corvane::test {
namespace {

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class CliUsage : public CliFixture {};

// A drive is set up although none should be used: the empty trace at the end then means that no
// command was sent, not that there was no drive to send it to.
TEST_F(CliUsage, WrongUsageEndsWithStatusTwoAndSaysWhy) {
  SetDrive();
  const struct {
    std::vector<std::string> arguments;
    // Has to follow "corvane-cli: " directly, but the message may go on after it. So "--speed
    // takes a factor" serves both "fast" and "0".
    std::string says;
  } cases[] = {
      {{}, "no command given"},
      {{"brun"}, "unknown command 'brun'"},
      {{"drives", "--colour"}, "unknown option '--colour'"},
      {{"burn"}, "burn needs a cue sheet or audio files"},
      {{"ready", "a.wav"}, "ready takes no files"},
      {{"erase"}, "erase needs --quick or --full"},
      {{"erase", "--quick", "--full"}, "erase takes one of --quick and --full"},
      {{"burn", "a.wav", "--quick"}, "--quick does not go with burn"},
      {{"caps", "--verify"}, "--verify does not go with caps"},
      {{"burn", "a.wav", "--method", "raw"}, "--method takes sao, dao or tao"},
      {{"burn", "a.wav", "--speed", "fast"}, "--speed takes a factor"},
      {{"burn", "a.wav", "--speed", "0"}, "--speed takes a factor"},
      {{"burn", "a.wav", "--cache", "1"}, "--cache takes a size in MiB"},
      {{"burn", "a.wav", "--read-offset", "6x"}, "--read-offset takes a number"},
      {{"burn", "a.wav", "--speed"}, "--speed needs a value"},
      {{"ready", "--log=yes"}, "--log takes no value"},
      {{"burn", "a.wav", "--verify", "--test"}, "--verify cannot check a test write"},
      {{"burn", "a.wav", "--no-cd-text", "--title", "A"}, "--no-cd-text leaves out the --title"},
      {{"caps", "--title", "A"}, "--title does not go with caps"},
      // What cdrecord's users type gets a hint.
      {{"dev=/dev/sr0", "burn", "a.wav"}, "unknown argument 'dev=/dev/sr0': use --drive /dev/sr0"},
      {{"burn", "speed=16", "a.wav"}, "unknown argument 'speed=16': use --speed 16"},
      {{"-dao", "burn", "a.wav"}, "unknown argument '-dao': use --method sao (session at once)"},
      {{"burn", "-x", "a.wav"}, "unknown argument '-x': options begin with two dashes"},
  };
  for (const auto& c : cases) {
    const CliRun run = Run(c.arguments);
    // Names the argument list in each failure message, since the loop sets no trace of its own.
    const std::string line = testing::PrintToString(c.arguments);
    EXPECT_EQ(run.exitStatus, 2) << line;
    EXPECT_NE(run.err.find("corvane-cli: " + c.says), std::string::npos) << line << "\n" << run.err;
    EXPECT_NE(run.err.find("Try 'corvane-cli --help'"), std::string::npos) << line;
    // The complaint and the hint go to standard error; standard output stays empty for whatever
    // reads it.
    EXPECT_EQ(run.out, "") << line;
  }
  // Nothing reached a drive.
  EXPECT_TRUE(TraceLines().empty());
}

TEST_F(CliUsage, HelpAndVersion) {
  SetDrive();
  const CliRun help = Run({"--help"});
  EXPECT_EQ(help.exitStatus, 0);
  // These are looked up anywhere in the text, so the help may be reordered or reworded around
  // them.
  for (const char* word :
       {"drives", "caps", "speeds", "burn CUE", "burn AUDIO...", "erase --quick|--full", "--drive",
        "--method sao|dao|tao", "--read-offset SAMPLES", "--verify", "--title TEXT", "--performer TEXT",
        "--no-cd-text", "Exit status"}) {
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  }
  // Unlike the words above, this fixes the spacing between option and description, so moving the
  // help's columns breaks it.
  EXPECT_NE(help.out.find("--finalize              track at once: close the disc"), std::string::npos);
  for (const char* flag : {"--version", "-V"}) {
    const CliRun version = Run({flag});
    EXPECT_EQ(version.exitStatus, 0) << flag;
    // The whole output is compared, line end included, so a new version number has to be entered
    // here too.
    EXPECT_EQ(version.out, "corvane-cli 1.0.0\n") << flag;
  }
  // The short form must print the same text as --help, byte for byte.
  EXPECT_EQ(Run({"-h"}).out, help.out);
}

}  // namespace
}  // namespace corvane::test
