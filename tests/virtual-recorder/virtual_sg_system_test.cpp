// The SG device's process-wide part without the preload library: the drives' nodes and the
// descriptors handed out for them, and the sysfs tree beside a system's own entries.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/cdrom.h>
#include <scsi/sg.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "child_process.h"
#include "sg/virtual_sg_system.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"

namespace corvane::vr::test {
namespace {

// Runs a VirtualSgSystem with two drives, sr0 with a disc and sr1 without, on a device folder and
// a sysfs tree inside a temporary folder. The machine's own /dev and /sys are not the ones under
// test.
class VirtualSgSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A system with a disk and a real sr0 of its own, and SCSI hosts 0 and 3.
    std::filesystem::create_directories(folder_ / "sys" / "devices" / "pci" / "sda");
    std::filesystem::create_directories(folder_ / "sys" / "devices" / "pci" / "sr0");
    std::filesystem::create_directories(folder_ / "sys" / "class" / "scsi_host" / "host0");
    std::filesystem::create_directories(folder_ / "sys" / "class" / "scsi_host" / "host3");
    // Both listings hold links into the devices tree, as the kernel lays them out.
    for (const char* listing : {"class/block", "block"}) {
      const auto path = folder_ / "sys" / listing;
      std::filesystem::create_directories(path);
      std::filesystem::create_directory_symlink(folder_ / "sys" / "devices" / "pci" / "sda", path / "sda");
      std::filesystem::create_directory_symlink(folder_ / "sys" / "devices" / "pci" / "sr0", path / "sr0");
    }
    const std::string settings = "[drive]\nfolder = " + (folder_ / "drive0").string() +
                                 "\n[drive]\nfolder = " + (folder_ / "drive1").string() + "\nmedium = none\n";
    // The settings are in place before the system is constructed and stay until TearDown has
    // destroyed it.
    ASSERT_EQ(setenv("CORVANE_VIRTUAL_RECORDER", folder_.WriteFile("drives.conf", settings).c_str(), 1), 0);
    std::filesystem::create_directories(folder_ / "dev");
    system_ = std::make_unique<VirtualSgSystem>((folder_ / "dev").string(), folder_ / "sys");
  }
  void TearDown() override {
    system_.reset();
    unsetenv("CORVANE_VIRTUAL_RECORDER");
  }

  std::string Node(int number) const { return (folder_ / "dev" / ("sr" + std::to_string(number))).string(); }

  // The handle has to be looked up before close, since afterwards the number no longer refers to
  // the open file. The system is told only once the descriptor is really closed.
  void Close(int descriptor) {
    const auto handle = system_->HandleOf(descriptor);
    ::close(descriptor);
    if (handle) system_->Closed(*handle);
  }

  // Returns -1 both for a descriptor that isn't a drive's, where the answer is empty, and for an
  // ioctl that failed.
  int Version(int descriptor) {
    int version = 0;
    const auto answer = system_->Ioctl(descriptor, SG_GET_VERSION_NUM, &version);
    return answer == 0 ? version : -1;
  }

  corvane::test::TempFolder folder_;
  std::unique_ptr<VirtualSgSystem> system_;
};

TEST_F(VirtualSgSystemTest, DescriptorsAndTheirDuplicatesReachTheDriveUntilTheLastIsClosed) {
  const int descriptor = *system_->Open(Node(0), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(descriptor, 0);
  EXPECT_EQ(Version(descriptor), 30527);
  // A plain dup that the system is not told about, so it has to recognise the open file behind the
  // new number and not the number itself.
  const int duplicate = ::dup(descriptor);
  Close(descriptor);
  EXPECT_EQ(Version(duplicate), 30527) << "a duplicate outlives the descriptor it was made from";
  // Reset is refused while any descriptor of a drive is still open; it succeeds at the end, after
  // the duplicate is closed.
  EXPECT_EQ(system_->Reset(), -EBUSY);

  const auto status = system_->DescriptorStatus(duplicate);
  ASSERT_TRUE(status);
  EXPECT_TRUE(S_ISBLK(status->st_mode));
  // Block major 11 belongs to the sr driver, and the minor is the drive's number.
  EXPECT_EQ(status->st_rdev, makedev(11, 0));
  char byte = 0;
  // Reading the descriptor directly gives end of file and writing fails.
  EXPECT_EQ(::read(duplicate, &byte, 1), 0);
  EXPECT_EQ(::write(duplicate, &byte, 1), -1);

  Close(duplicate);
  const int other = ::open("/dev/null", O_RDONLY);
  EXPECT_FALSE(system_->Ioctl(other, SG_GET_VERSION_NUM, &byte)) << "not a drive's descriptor";
  ::close(other);
  EXPECT_EQ(system_->Reset(), 0);
}

TEST_F(VirtualSgSystemTest, OpeningANodeAsTheSrDriverDoes) {
  struct Case {
    int drive;
    int flags;
    int error;  // 0: opened
  };
  const Case cases[] = {
      {0, O_RDONLY | O_NONBLOCK, 0},
      {1, O_RDWR | O_NONBLOCK, 0},  // no medium: fine without blocking
      {0, O_RDONLY, 0},             // a disc to read
      {1, O_RDONLY, ENOMEDIUM},
      {0, O_RDWR, EROFS},
      {0, O_RDONLY | O_DIRECTORY, ENOTDIR},
      {0, O_RDWR | O_CREAT | O_EXCL, EEXIST},
  };
  for (const Case& c : cases) {
    const auto opened = system_->Open(Node(c.drive), c.flags);
    // Open has two layers of answer: an empty one means the path is no node of a drive, while a
    // value is either a descriptor or a negative errno.
    ASSERT_TRUE(opened);
    if (c.error == 0) {
      EXPECT_GE(*opened, 0) << "sr" << c.drive << " flags " << c.flags;
      // Closed in each round, so that no user is left to disturb the exclusive open below.
      Close(*opened);
    } else {
      EXPECT_EQ(*opened, -c.error) << "sr" << c.drive << " flags " << c.flags;
    }
  }
  const int exclusive = *system_->Open(Node(0), O_RDONLY | O_NONBLOCK | O_EXCL);
  EXPECT_EQ(system_->Open(Node(0), O_RDONLY | O_NONBLOCK | O_EXCL), -EBUSY);
  // The exclusive user keeps out another exclusive open but not a plain one.
  const int shared = *system_->Open(Node(0), O_RDONLY | O_NONBLOCK);
  EXPECT_GE(shared, 0);
  EXPECT_EQ(system_->Ioctl(shared, CDROMEJECT, nullptr), -EBUSY) << "two users";
  Close(exclusive);
  // The eject that failed with two users works as soon as one is left.
  EXPECT_EQ(system_->Ioctl(shared, CDROMEJECT, nullptr), 0);
  Close(shared);

  EXPECT_FALSE(system_->Open(Node(2), O_RDONLY | O_NONBLOCK)) << "no third drive";
  // The whole name has to match, not just its beginning.
  EXPECT_FALSE(system_->Open(Node(0) + "x", O_RDONLY | O_NONBLOCK));
  const auto node = system_->NodeStatus(Node(1));
  ASSERT_TRUE(node);
  EXPECT_EQ(node->st_rdev, makedev(11, 1));
}

TEST_F(VirtualSgSystemTest, SysfsListsTheDrivesBesideTheSystemsEntriesAndShadowsItsSr0) {
  const std::string sys = (folder_ / "sys").string();
  for (const char* listing : {"/class/block", "/block"}) {
    const auto moved = system_->Redirect(sys + listing + "/");
    ASSERT_TRUE(moved);
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(*moved)) names.insert(entry.path().filename().string());
    // sr0 appears once although the system has its own: the drive's entry takes that name, sda is
    // kept and sr1 is added.
    EXPECT_EQ(names, (std::set<std::string>{"sda", "sr0", "sr1"})) << listing;
    // exists follows links, so the entry taken over from the system must still lead to a real
    // directory.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(*moved) / "sda"));
  }
  const auto type = system_->Redirect(sys + "/class/block/sr1/device/type");
  ASSERT_TRUE(type);
  std::ifstream in(*type);
  std::string text;
  std::getline(in, text);
  // Type 5 is the SCSI device type of CD and DVD drives.
  EXPECT_EQ(text, "5");
  // The drives' host comes after the system's hosts 0 and 3.
  const auto link = system_->Redirect(sys + "/block/sr1");
  ASSERT_TRUE(link);
  // The address 4:0:1:0 is host, channel, target and LUN: both drives share host 4 and the second
  // one is target 1.
  EXPECT_EQ(std::filesystem::read_symlink(*link).string(), "../devices/corvane-virtual/host4/target4:0:1/4:0:1:0/block/sr1");
  EXPECT_TRUE(std::filesystem::exists(*system_->Redirect(sys + "/devices/corvane-virtual/host4/target4:0:1/4:0:1:0/model")));
  // An empty answer leaves the path as it is. It is expected for the system's own devices, for a
  // drive that doesn't exist and for other classes.
  EXPECT_FALSE(system_->Redirect(sys + "/class/block/sda/size")) << "the system's own entry";
  EXPECT_FALSE(system_->Redirect(sys + "/class/block/sr2"));
  EXPECT_FALSE(system_->Redirect(sys + "/class/net"));
}

// Without its sysfs entries a drive would be missing from every listing of /sys: a TMPDIR that
// cannot hold them is named with the reason, and the entries go to /tmp.
TEST_F(VirtualSgSystemTest, AnUnusableTmpdirIsNamedAndTheEntriesGoToTmp) {
  // One case each for a folder that doesn't exist, a path that is a file and a relative path. The
  // first two reasons are the system's own error texts.
  const struct {
    std::string tmpdir;
    std::string reason;
  } cases[] = {
      {(folder_ / "missing").string(), " cannot be used (No such file or directory)"},
      {(folder_ / "drives.conf").string(), " cannot be used (Not a directory)"},
      {"relative", " is not an absolute path"},
  };
  const std::string sys = (folder_ / "sys").string();
  for (const auto& c : cases) {
    corvane::test::ScopedEnvironment environment;
    // Set before the child is started, so the child inherits it.
    environment.Set("TMPDIR", c.tmpdir);
    // In a child, to read its standard error; the parent's system stays unloaded for the next.
    const auto child = RunInChild([&] {
      const auto type = system_->Redirect(sys + "/class/block/sr0/device/type");
      // The child can report only through its exit status, so the checks are gathered into one
      // flag before the entries are removed.
      const bool underTmp =
          type && type->starts_with("/tmp/corvane-virtual-sg.") && std::filesystem::exists(*type);
      system_.reset();  // removes the entries
      return underTmp ? 0 : 1;
    });
    EXPECT_EQ(child.status, 0) << c.tmpdir << ": " << child.standardError;
    // Compared as a whole, so the message must appear exactly once and with nothing else beside
    // it.
    EXPECT_EQ(child.standardError, "corvane virtual recorder: TMPDIR " + c.tmpdir + c.reason +
                                       ": the drives' sysfs entries go to /tmp\n");
  }
}

}  // namespace
}  // namespace corvane::vr::test
