// Unmodified programs against the recorder's SG device, run through `corvane-virtual-recorder run`:
// sg3_utils (sg_inq, sg_turs, sg_modes, sg_raw) and the file tools that look at sysfs and /dev.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace corvane::vr::test {
namespace {

struct Outcome {
  int exitStatus = -1;
  std::string output;  // standard output and standard error
};

class SgDeviceTools : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"sg_inq", "sg_turs", "sg_modes", "sg_raw"}) {
      ASSERT_EQ(std::system((std::string("command -v ") + tool + " >/dev/null").c_str()), 0)
          << tool << " is missing: install sg3-utils (./test.sh does)";
    }
    const std::string settings = "trace_file = " + (folder_ / "trace.txt").string() +
                                 "\n[drive]\nfolder = " + (folder_ / "drive0").string() +
                                 "\nwrite_capabilities = 0x17\n"
                                 "[drive]\nfolder = " + (folder_ / "drive1").string() +
                                 "\nvendor = PIONEER\nproduct = DVD-RW  DVR-104\nmedium = none\n";
    ASSERT_EQ(setenv("CORVANE_VIRTUAL_RECORDER", folder_.WriteFile("drives.conf", settings).c_str(), 1), 0);
#if defined(__SANITIZE_ADDRESS__)
    // The preload library of this build brings AddressSanitizer's runtime into programs built
    // without it: there it cannot come first, and their own leaks are not ours to judge.
    ASSERT_EQ(setenv("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0:abort_on_error=1", 1), 0);
#endif
  }
  void TearDown() override { unsetenv("CORVANE_VIRTUAL_RECORDER"); }

  // The command line under `run`, through the shell.
  static Outcome Run(const std::string& commandLine) {
    Outcome outcome;
    const std::string line = std::string(CORVANE_VIRTUAL_RECORDER_TOOL) + " run -- " + commandLine + " 2>&1";
    FILE* pipe = ::popen(line.c_str(), "r");
    if (pipe == nullptr) return outcome;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) outcome.output.append(buffer, got);
    const int status = ::pclose(pipe);
    outcome.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
  }

  std::vector<std::uint8_t> Image() const {
    std::ifstream in(folder_ / "drive0" / "disc.img", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  corvane::test::TempFolder folder_;
};

// sg3_utils' exit statuses: SG_LIB_CAT_NOT_READY and SG_LIB_CAT_INVALID_OP.
constexpr int kNotReady = 2;
constexpr int kInvalidOpcode = 9;
constexpr int kAnyFailure = -2;

TEST_F(SgDeviceTools, Sg3UtilsSeeTwoRecorders) {
  struct Case {
    std::string command;
    int exitStatus;
    std::vector<std::string> shown;
  };
  const std::vector<Case> cases = {
      {"sg_inq /dev/sr0", 0,
       {"Peripheral device type: cd/dvd", "Vendor identification: CORVANE", "Product identification: VIRTUAL RECORDER",
        "Product revision level: 1.00", "Unit serial number: VR000000"}},
      {"sg_inq /dev/sr1", 0, {"Vendor identification: PIONEER", "Product identification: DVD-RW  DVR-104"}},
      {"sg_turs /dev/sr0", 0, {}},
      {"sg_turs /dev/sr1", kNotReady, {"not ready"}},  // no medium
      {"sg_modes --page=0x2a /dev/sr0", 0, {"MM capabilities and mechanical status", " 00     2a 3a 3f 17 "}},
      // 96 bytes asked for, 36 sent: the residual tells sg_raw how many arrived.
      {"sg_raw -r 96 /dev/sr0 12 00 00 00 60 00", 0, {"Received 36 bytes of data", "CORVANE ", "VIRTUAL RECORDER"}},
      {"sg_raw /dev/sr0 ee 00 00 00 00 00", kInvalidOpcode,
       {"Check Condition", "Illegal Request", "Invalid command operation code"}},
      // Names that are not the drives' stay the system's.
      {"sg_inq /dev/sr2", kAnyFailure, {"No such file or directory"}},
  };
  for (const Case& c : cases) {
    const Outcome outcome = Run(c.command);
    if (c.exitStatus == kAnyFailure) {
      EXPECT_NE(outcome.exitStatus, 0) << c.command << "\n" << outcome.output;
    } else {
      EXPECT_EQ(outcome.exitStatus, c.exitStatus) << c.command << "\n" << outcome.output;
    }
    for (const std::string& text : c.shown) {
      EXPECT_NE(outcome.output.find(text), std::string::npos) << c.command << ": no \"" << text << "\" in\n"
                                                               << outcome.output;
    }
  }
}

TEST_F(SgDeviceTools, SgRawWritesDataThatLandsInTheImage) {
  // Each program starts with a freshly powered drive: track at once, mode 1, 2048-byte blocks.
  std::string data(2 * 2048, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + 3);
  const auto dataFile = folder_.WriteFile("data.bin", data);
  const Outcome write = Run("sg_raw -s 4096 -i " + dataFile.string() + " /dev/sr0 2a 00 00 00 00 00 00 00 02 00");
  ASSERT_EQ(write.exitStatus, 0) << write.output;

  // The drive wrote the track's pregap itself: the track starts at LBA 0, 150 sectors in, each
  // sector with its sync pattern and header before the user data.
  const std::vector<std::uint8_t> image = Image();
  ASSERT_GE(image.size(), 152u * 2352);
  for (std::size_t sector = 0; sector < 2; ++sector) {
    const auto stored = image.begin() + static_cast<std::ptrdiff_t>((150 + sector) * 2352 + 16);
    const auto sent = data.begin() + static_cast<std::ptrdiff_t>(sector * 2048);
    EXPECT_TRUE(std::equal(sent, sent + 2048, stored,
                           [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }))
        << "sector " << sector;
  }
  std::ifstream trace(folder_ / "trace.txt");
  const std::string lines((std::istreambuf_iterator<char>(trace)), std::istreambuf_iterator<char>());
  EXPECT_NE(lines.find("target 0 | 2A 00 00 00 00 00 00 00 02 00 | 4096 | 00"), std::string::npos) << lines;
}

TEST_F(SgDeviceTools, SysfsAndDevShowTheDrivesBesideTheSystemsOwnEntries) {
  std::set<std::string> expected = {"sr0", "sr1"};
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/sys/class/block", error)) {
    const std::string name = entry.path().filename().string();
    if (name != "sr0" && name != "sr1") expected.insert(name);
  }
  const Outcome listing = Run("ls -1 /sys/class/block");
  ASSERT_EQ(listing.exitStatus, 0) << listing.output;
  std::istringstream lines(listing.output);
  std::set<std::string> listed{std::istream_iterator<std::string>(lines), std::istream_iterator<std::string>()};
  EXPECT_EQ(listed, expected);

  const Outcome attributes = Run("cat /sys/class/block/sr1/device/type /sys/class/block/sr1/device/vendor "
                                 "/sys/class/block/sr1/device/model /sys/block/sr1/dev /sys/block/sr1/removable");
  EXPECT_EQ(attributes.output, "5\nPIONEER \nDVD-RW  DVR-104 \n11:1\n1\n");
  const Outcome node = Run("stat -c '%F %t:%T %G' /dev/sr1");
  EXPECT_EQ(node.output.substr(0, node.output.find(' ', 20)), "block special file b:1");
  const Outcome missing = Run("cat /sys/class/block/sr2/device/type");
  EXPECT_NE(missing.exitStatus, 0);
  EXPECT_NE(missing.output.find("No such file or directory"), std::string::npos) << missing.output;
}

}  // namespace
}  // namespace corvane::vr::test
