// Ctrl-C in the middle of a burn.
#include <signal.h>

#include <chrono>
#include <thread>

#include "cli_fixture.h"
#include "support/wave_file_writer.h"

namespace corvane::test {
namespace {

class CliStopSignal : public CliFixture, public testing::WithParamInterface<int> {};

// Ctrl-C, a kill and a closed terminal all stop a burn the same way: the drive is flushed and
// the disc closed, and the program says so and ends as shells expect of an interrupted job.
TEST_P(CliStopSignal, StopsABurnAndSaysTheDiscMayBeUnusable) {
  // In real time at 4x, 6000 sectors take 20 seconds.
  SetDrive("write_capabilities = 0x17\nreal_time = yes");
  const auto wave = WriteSilentWave(folder, "long.wav", 6000 * kSector);
  const pid_t process = Start({"burn", "--speed", "4", wave.string()});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (ErrorSoFar().find(" MB written (") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(kill(process, GetParam()), 0);
  const CliRun run = Finish(process);

  EXPECT_EQ(run.exitStatus, 130) << run.err;
  EXPECT_NE(run.err.find("stopping: the drive is flushed and the disc closed first"), std::string::npos)
      << run.err;
  const std::string by = GetParam() == SIGINT   ? "Ctrl-C"
                         : GetParam() == SIGHUP ? "the terminal closing (SIGHUP)"
                                                : "SIGTERM";
  EXPECT_NE(run.err.find("corvane-cli: burn stopped by " + by +
                         " (OPERATION ABORTED BY USER): the disc may be unusable\n"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.out.find("WRITE PROCESS DONE"), std::string::npos) << run.out;
  // The stream stopped early: the image holds less than the compilation.
  EXPECT_LT(DiscImage().size(), (6000 + 300) * kSector);
  EXPECT_NE(LayoutText().find("finalized no"), std::string::npos) << LayoutText();
}

INSTANTIATE_TEST_SUITE_P(Signals, CliStopSignal, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

}  // namespace
}  // namespace corvane::test
