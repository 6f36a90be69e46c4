// Ctrl-C in the middle of a burn.
#include <signal.h>

#include <chrono>
#include <thread>

#include "cli_fixture.h"
#include "support/wave_file_writer.h"

namespace corvane::test {
namespace {

class CliInterrupt : public CliFixture {};

TEST_F(CliInterrupt, CtrlCStopsABurnAndSaysTheDiscMayBeUnusable) {
  // In real time at 4x, 6000 sectors take 20 seconds.
  SetDrive("write_capabilities = 0x17\nreal_time = yes");
  const auto wave = WriteSilentWave(folder, "long.wav", 6000 * kSector);
  const pid_t process = Start({"burn", "--speed", "4", wave.string()});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (ErrorSoFar().find(" MB written (") == std::string::npos && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(kill(process, SIGINT), 0);
  const CliRun run = Finish(process);

  EXPECT_EQ(run.exitStatus, 1) << run.err;
  EXPECT_NE(run.err.find("corvane-cli: burn stopped by Ctrl-C (OPERATION ABORTED BY USER): the disc may be unusable\n"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.out.find("WRITE PROCESS DONE"), std::string::npos) << run.out;
  // The stream stopped early: the image holds less than the compilation.
  EXPECT_LT(DiscImage().size(), (6000 + 300) * kSector);
  EXPECT_NE(LayoutText().find("finalized no"), std::string::npos) << LayoutText();
}

}  // namespace
}  // namespace corvane::test
