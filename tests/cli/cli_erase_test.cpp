// Quick and full erases, and the refusal of a disc that cannot be erased.
#include <algorithm>

#include "cli_fixture.h"
#include "support/wave_file_writer.h"

namespace corvane::test {
namespace {

class CliErase : public CliFixture {};

TEST_F(CliErase, ErasesABurnedRewritableDisc) {
  SetDrive("write_capabilities = 0x17\nmedium = cd-rw\nminimal_blank_ms = 200\nfull_blank_ms = 400");
  // 100 sectors of 2352 bytes are 235200 bytes, 1.33 seconds of CD audio.
  const auto wave = WriteSilentWave(folder, "track.wav", 100 * kSector);
  // Closing the disc makes it complete, so the quick erase below has something to remove; without
  // this burn both erases would meet a blank disc.
  ASSERT_EQ(Run({"burn", "--finalize", wave.string()}).exitStatus, 0);
  EXPECT_NE(Run({"caps"}).out.find("Disc: CD-RW, complete, erasable"), std::string::npos);

  // A quick erase of the burned disc, then a full one of the blank disc.
  for (const char* mode : {"--quick", "--full"}) {
    const CliRun erase = Run({"erase", mode});
    EXPECT_EQ(erase.exitStatus, 0) << mode << "\n" << erase.err;
    EXPECT_EQ(erase.out, "ERASE PROCESS DONE\n") << mode;
    EXPECT_NE(erase.err.find(">>> ERASING CD-RW AT "), std::string::npos) << erase.err;
    EXPECT_NE(Run({"caps"}).out.find("Disc: CD-RW, blank, erasable"), std::string::npos) << mode;
  }
  const auto trace = TraceLines();
  // A1 is the BLANK command. In its second byte 0x10 asks for an immediate return and the low bits
  // choose the extent: 1 is minimal, 0 the whole disc. So 11 is the quick erase and 10 the full
  // one. Both ran as separate processes, so the trace has to keep its lines across runs.
  EXPECT_EQ(std::count_if(trace.begin(), trace.end(),
                          [](const std::string& line) { return line.find("| A1 11 ") != std::string::npos; }),
            1);
  EXPECT_EQ(std::count_if(trace.begin(), trace.end(),
                          [](const std::string& line) { return line.find("| A1 10 ") != std::string::npos; }),
            1);
}

TEST_F(CliErase, RefusesADiscThatIsNotErasable) {
  SetDrive("write_capabilities = 0x17\nmedium = cd-r");
  const CliRun quick = Run({"erase", "--quick"});
  EXPECT_EQ(quick.exitStatus, 1);
  // Each mode has its own wording, so the two messages are compared separately and in full.
  EXPECT_EQ(quick.err, "corvane-cli: erase refused: Disc is not Erasable\n");
  const CliRun full = Run({"erase", "--full"});
  EXPECT_EQ(full.exitStatus, 1);
  EXPECT_EQ(full.err, "corvane-cli: erase refused: Disc is not eraseable\n");
}

}  // namespace
}  // namespace corvane::test
