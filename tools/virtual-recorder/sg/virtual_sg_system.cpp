#include "virtual_sg_system.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/cdrom.h>
#include <sys/mman.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "problem_report.h"
#include "provider_settings.h"

namespace corvane::vr {

namespace {

constexpr unsigned kCdromMajor = 11;
constexpr mode_t kNodeMode = S_IFBLK | 0660;

// The whole rest of the text must be digits that fit an unsigned: "/dev/sr12" after "/dev/sr"
// gives 12, while "/dev/sr", "/dev/sr1p2" and an overflowing number give nothing.
std::optional<unsigned> NumberAfter(std::string_view text, std::string_view prefix) {
  if (!text.starts_with(prefix) || text.size() == prefix.size()) return std::nullopt;
  unsigned number = 0;
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data() + prefix.size(), end, number);
  if (error != std::errc{} || stop != end) return std::nullopt;
  return number;
}

// The drives sit on a host of their own, above the system's SCSI hosts.
std::uint8_t FreeHostNumber(const std::filesystem::path& systemFolder) {
  // One above the highest number found, so gaps stay unused: host0 and host3 give 4. A folder that
  // cannot be read gives 0.
  unsigned next = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator it(systemFolder / "class" / "scsi_host", error), end;
       !error && it != end; it.increment(error)) {
    if (const auto number = NumberAfter(it->path().filename().string(), "host")) next = std::max(next, *number + 1);
  }
  // The address holds the host in one byte, so the number is capped before the cast instead of
  // wrapping to a low one.
  return static_cast<std::uint8_t>(std::min(next, 255u));
}

gid_t CdromGroup() {
  group entry{};
  group* found = nullptr;
  char buffer[1024];
  // A missing group, or an entry too large for the buffer, falls back to group 0.
  return ::getgrnam_r("cdrom", &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr ? found->gr_gid : 0;
}

// The sysfs entries live under $TMPDIR, or under /tmp when TMPDIR is not set or cannot hold them:
// without them, programs that list /sys would not see the drives.
std::unique_ptr<SysfsTree> MakeSysfsTree(const std::vector<SysfsTree::Drive>& drives,
                                         const std::filesystem::path& systemFolder) {
  const std::string fallback = "/tmp";
  const char* folder = std::getenv("TMPDIR");
  if (folder != nullptr && *folder != '\0') {
    const std::string named = folder;
    if (named.front() != '/') {
      ReportProblem("TMPDIR " + named + " is not an absolute path: the drives' sysfs entries go to " +
                    fallback);
    } else {
      auto tree = std::make_unique<SysfsTree>(drives, named, systemFolder);
      if (tree->Built()) return tree;
      ReportProblem("TMPDIR " + named + " cannot be used (" + tree->Failure().message() +
                    "): the drives' sysfs entries go to " + fallback);
    }
  }
  auto tree = std::make_unique<SysfsTree>(drives, fallback, systemFolder);
  if (!tree->Built()) {
    ReportProblem("cannot make the drives' sysfs entries in " + fallback + " (" + tree->Failure().message() +
                  "): programs that look in /sys do not see the drives");
  }
  return tree;
}

}  // namespace

VirtualSgSystem::VirtualSgSystem(std::string deviceFolder, std::filesystem::path systemFolder)
    : deviceFolder_(std::move(deviceFolder)), systemFolder_(std::move(systemFolder)) {}

VirtualSgSystem::~VirtualSgSystem() = default;

void VirtualSgSystem::LoadLocked() {
  if (loaded_) return;
  loaded_ = true;
  std::string error;
  const ProviderSettings settings = ProviderSettings::FromEnvironment(error);
  if (!error.empty()) ReportProblem(error);
  if (!settings.note.empty()) ReportProblem(settings.note);
  const auto traceFile = settings.traceFile.empty()
                             ? nullptr
                             : std::make_shared<TraceFile>(settings.traceFile, settings.traceFlush);
  const std::uint8_t host = FreeHostNumber(systemFolder_);
  std::vector<SysfsTree::Drive> entries;
  for (const DriveSettings& drive : settings.drives) {
    const auto target = static_cast<std::uint8_t>(drives_.size());
    auto recorder = drive.Open();
    if (traceFile) recorder->SetTraceFile(traceFile, "target " + std::to_string(target));
    drives_.push_back(std::make_shared<SgDrive>(std::move(recorder), SgDrive::Address{host, 0, target, 0},
                                                drive.hangOpcode));
  }
  for (std::size_t index = 0; index < drives_.size(); ++index) {
    entries.push_back({"sr" + std::to_string(index), drives_[index]->Where(), &drives_[index]->Recorder().Config()});
  }
  sysfs_ = MakeSysfsTree(entries, systemFolder_);
}

std::optional<std::size_t> VirtualSgSystem::DriveOfNode(const std::string& path) {
  // This cheap test turns unrelated paths away before the lock is taken or the settings are read.
  if (!path.starts_with(deviceFolder_ + "/sr")) return std::nullopt;
  const std::string normal = std::filesystem::path(path).lexically_normal().string();
  const auto number = NumberAfter(normal, deviceFolder_ + "/sr");
  if (!number) return std::nullopt;
  const std::lock_guard lock(mutex_);
  LoadLocked();
  if (*number >= drives_.size()) return std::nullopt;
  return *number;
}

int VirtualSgSystem::UsersLocked(std::size_t drive) const {
  int users = 0;
  // Counts open descriptions, not descriptors: duplicates share an inode and so count once.
  for (const auto& [inode, handle] : handles_) users += handle.drive == drive ? 1 : 0;
  return users;
}

std::optional<int> VirtualSgSystem::Open(const std::string& path, int flags) {
  const auto drive = DriveOfNode(path);
  if (!drive) return std::nullopt;
  if ((flags & O_DIRECTORY) != 0) return -ENOTDIR;
  const bool exclusive = (flags & O_EXCL) != 0;
  if (exclusive && (flags & O_CREAT) != 0) return -EEXIST;
  // Without O_NONBLOCK the sr driver wants a disc to read and refuses writing to a CD.
  if ((flags & O_NONBLOCK) == 0) {
    if ((flags & O_ACCMODE) != O_RDONLY) return -EROFS;
    if (drives_[*drive]->DriveStatus() != CDS_DISC_OK) return -ENOMEDIUM;
  }

  const std::lock_guard lock(mutex_);
  for (const auto& [inode, handle] : handles_) {
    if (handle.drive == *drive && handle.exclusive && exclusive) return -EBUSY;
  }
  // An exclusive open keeps the drive from the other processes too, as the kernel does.
  if (exclusive && !drives_[*drive]->Recorder().Claim()) return -EBUSY;
  const std::string name = "corvane-virtual-sr" + std::to_string(*drive);
  const unsigned memfdFlags = MFD_ALLOW_SEALING | ((flags & O_CLOEXEC) != 0 ? MFD_CLOEXEC : 0);
  const int descriptor = ::memfd_create(name.c_str(), memfdFlags);
  if (descriptor < 0) {
    const int error = errno;
    if (exclusive) drives_[*drive]->Recorder().Release();
    return -error;
  }
  // Reading the node gives nothing and writing to it fails: the drive is reached through ioctl.
  ::fcntl(descriptor, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL);
  if ((flags & O_NONBLOCK) != 0) ::fcntl(descriptor, F_SETFL, O_NONBLOCK);
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) {
    const int error = errno;
    ::close(descriptor);
    if (exclusive) drives_[*drive]->Recorder().Release();
    return -error;
  }
  handleDevice_ = status.st_dev;
  handles_[status.st_ino] = {*drive, exclusive};
  return descriptor;
}

std::optional<std::string> VirtualSgSystem::Redirect(const std::string& path) {
  // The trailing slash keeps out neighbours such as /system when the folder is /sys.
  const std::string prefix = systemFolder_.string() + "/";
  if (!path.starts_with(prefix)) return std::nullopt;
  const std::lock_guard lock(mutex_);
  LoadLocked();
  return sysfs_->Redirect(path);
}

struct stat VirtualSgSystem::NodeStatusOf(std::size_t drive) const {
  struct stat status {};
  status.st_dev = makedev(0, 5);
  // Gives each drive's node an inode number of its own, stable across calls.
  status.st_ino = 0x5300 + drive;
  status.st_mode = kNodeMode;
  status.st_nlink = 1;
  status.st_gid = CdromGroup();
  status.st_rdev = makedev(kCdromMajor, static_cast<unsigned>(drive));
  status.st_blksize = 2048;
  return status;
}

std::optional<struct stat> VirtualSgSystem::NodeStatus(const std::string& path) {
  const auto drive = DriveOfNode(path);
  if (!drive) return std::nullopt;
  return NodeStatusOf(*drive);
}

std::optional<std::size_t> VirtualSgSystem::DriveOfDescriptorLocked(int descriptor, ino_t* inode) {
  // Spares the fstat for every foreign descriptor while no drive is open.
  if (handles_.empty()) return std::nullopt;
  struct stat status {};
  // Inode numbers are unique only within one file system, so the device has to match before the
  // inode is looked up.
  if (::fstat(descriptor, &status) != 0 || status.st_dev != handleDevice_) return std::nullopt;
  const auto found = handles_.find(status.st_ino);
  if (found == handles_.end()) return std::nullopt;
  if (inode != nullptr) *inode = status.st_ino;
  return found->second.drive;
}

std::optional<struct stat> VirtualSgSystem::DescriptorStatus(int descriptor) {
  const std::lock_guard lock(mutex_);
  const auto drive = DriveOfDescriptorLocked(descriptor);
  if (!drive) return std::nullopt;
  return NodeStatusOf(*drive);
}

std::optional<int> VirtualSgSystem::Ioctl(int descriptor, unsigned long request, void* argument) {
  // A copy of the shared pointer keeps the drive alive during the command, even if the list is
  // cleared meanwhile.
  std::shared_ptr<SgDrive> drive;
  int users = 0;
  {
    const std::lock_guard lock(mutex_);
    const auto index = DriveOfDescriptorLocked(descriptor);
    if (!index) return std::nullopt;
    drive = drives_[*index];
    users = UsersLocked(*index);
  }
  // Outside the lock: a command may take long, and other drives must not wait for it.
  return drive->Ioctl(request, argument, users);
}

std::optional<ino_t> VirtualSgSystem::HandleOf(int descriptor) {
  const std::lock_guard lock(mutex_);
  // The inode has to be fetched while the descriptor is open; after close nothing leads from the
  // number to the handle.
  ino_t inode = 0;
  if (!DriveOfDescriptorLocked(descriptor, &inode)) return std::nullopt;
  return inode;
}

bool VirtualSgSystem::StillReferenced(dev_t device, ino_t inode) {
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end;
       it.increment(error)) {
    // With an empty prefix the whole name must be a number, which skips the dot entries.
    const auto number = NumberAfter(it->path().filename().string(), "");
    struct stat status {};
    if (number && ::fstat(static_cast<int>(*number), &status) == 0 && status.st_dev == device &&
        status.st_ino == inode) {
      return true;
    }
  }
  return false;
}

void VirtualSgSystem::Closed(ino_t handle) {
  const std::lock_guard lock(mutex_);
  if (!handleDevice_ || StillReferenced(*handleDevice_, handle)) return;
  const auto found = handles_.find(handle);
  if (found == handles_.end()) return;
  if (found->second.exclusive && found->second.drive < drives_.size())
    drives_[found->second.drive]->Recorder().Release();
  handles_.erase(found);
}

bool VirtualSgSystem::HasOpenHandles() {
  const std::lock_guard lock(mutex_);
  return !handles_.empty();
}

int VirtualSgSystem::Reset() {
  const std::lock_guard lock(mutex_);
  // Handles hold indexes into the drive list, so the list may be emptied only when none is left.
  if (!handles_.empty()) return -EBUSY;
  drives_.clear();
  sysfs_.reset();
  loaded_ = false;
  return 0;
}

}  // namespace corvane::vr
