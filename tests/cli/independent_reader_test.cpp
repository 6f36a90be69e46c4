// Unmodified Linux programs read the disc's identity back through the recorder's SG device
// (`corvane-virtual-recorder run`): icedax through SG_IO (CD-TEXT, the catalog number by
// scanning Q, each ISRC) and cd-info through the CD-ROM ioctls and CDROM_SEND_PACKET (CD-TEXT,
// the catalog number, the table of contents).
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include "cli_fixture.h"

namespace corvane::test {
namespace {

class IndependentReader : public CliFixture {
 protected:
  void SetUp() override {
    for (const char* tool : {"icedax", "cd-info"}) {
      ASSERT_EQ(std::system((std::string("command -v ") + tool + " >/dev/null").c_str()), 0)
          << tool << " is missing: install icedax and libcdio-utils (./test.sh does)";
    }
    SetDrive();
#if defined(__SANITIZE_ADDRESS__)
    // The preload library brings AddressSanitizer's runtime into programs built without it.
    ASSERT_EQ(setenv("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0:abort_on_error=1", 1), 0);
#endif
  }

  // The program's standard output and error, run on the virtual drive as /dev/sr0.
  std::string Read(const std::string& commandLine) const {
    const std::string line = "CORVANE_VIRTUAL_RECORDER='" + (folder / "drives.conf").string() + "' " +
                             CORVANE_VIRTUAL_RECORDER_TOOL + " run -- " + commandLine + " 2>&1";
    std::string output;
    FILE* pipe = ::popen(line.c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
    ::pclose(pipe);
    return output;
  }
};

TEST_F(IndependentReader, IcedaxAndCdInfoReadTheTextsTheCatalogNumberAndTheIsrcsOfTheBurn) {
  const auto image = folder.WriteFile("album.bin", std::vector<std::byte>(500 * kSector, std::byte{0x11}));
  const auto cue = folder.WriteFile(
      "album.cue", "CATALOG 0724384260927\nTITLE \"Album\"\nPERFORMER \"Band\"\nFILE \"" + image.string() +
                       "\" BINARY\n  TRACK 01 AUDIO\n    TITLE \"One\"\n    PERFORMER \"Singer\"\n"
                       "    ISRC GBAYE9900001\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    TITLE \"Two\"\n"
                       "    ISRC GBAYE9900002\n    INDEX 01 00:04:00\n");
  const CliRun burn = Run({"burn", cue.string()});
  ASSERT_EQ(burn.exitStatus, 0) << burn.err;

  const std::string icedax = Read("icedax -J -g -v all -D /dev/sr0");
  for (const char* shown : {"Album title: 'Album' from 'Band'", "title 'One' from 'Singer'", "title 'Two'",
                            "Media catalog number: 0724384260927", "T:  1 ISRC: GB-AYE-99-00001",
                            "T:  2 ISRC: GB-AYE-99-00002"}) {
    EXPECT_NE(icedax.find(shown), std::string::npos) << shown << "\n" << icedax;
  }

  const std::string cdInfo = Read("cd-info --no-device-info --no-cddb /dev/sr0");
  for (const char* shown : {"Media Catalog Number (MCN): 0724384260927", "CD-TEXT for Disc:\n\tTITLE: Album\n"
                            "\tPERFORMER: Band", "CD-TEXT for Track  1:\n\tTITLE: One\n\tPERFORMER: Singer",
                            "CD-TEXT for Track  2:\n\tTITLE: Two", "  2: 00:06:00  000300 audio"}) {
    EXPECT_NE(cdInfo.find(shown), std::string::npos) << shown << "\n" << cdInfo;
  }
}

}  // namespace
}  // namespace corvane::test
