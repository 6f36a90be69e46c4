#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sg_drive.h"
#include "sysfs_tree.h"
#include "trace_file.h"

namespace corvane::vr {

// The drives of the settings file as the system's sr devices: their nodes /dev/srN, the
// descriptors handed out for them and their sysfs entries. The settings are read when a drive is
// first looked for. A descriptor is a sealed memfd of its own (close, dup and poll behave), known
// by its inode, so that its duplicates reach the same drive.
class VirtualSgSystem {
 public:
  // The real /sys and /dev; other folders serve tests.
  explicit VirtualSgSystem(std::string deviceFolder = "/dev", std::filesystem::path systemFolder = "/sys");
  ~VirtualSgSystem();
  VirtualSgSystem(const VirtualSgSystem&) = delete;
  VirtualSgSystem& operator=(const VirtualSgSystem&) = delete;

  // Opens a drive's node with open(2)'s flags: a descriptor, or minus the error number. Nothing
  // when the path is not a drive's node.
  std::optional<int> Open(const std::string& path, int flags);
  // Where a sysfs path of the drives lies; nothing for every other path.
  std::optional<std::string> Redirect(const std::string& path);
  // What stat(2) tells of a drive's node, by path or by descriptor.
  std::optional<struct stat> NodeStatus(const std::string& path);
  std::optional<struct stat> DescriptorStatus(int descriptor);
  // ioctl(2) on a drive's descriptor; nothing when the descriptor is not a drive's.
  std::optional<int> Ioctl(int descriptor, unsigned long request, void* argument);
  // Call before closing a descriptor and pass the answer to Closed afterwards, so that the drive
  // forgets an open description once no descriptor refers to it any more.
  std::optional<ino_t> HandleOf(int descriptor);
  void Closed(ino_t handle);
  bool HasOpenHandles();

  // Forgets the drives (their trace lines reach the file); the next look-up reads the settings
  // anew. -EBUSY while a node is open.
  int Reset();

 private:
  struct Handle {
    std::size_t drive;
    bool exclusive;
  };

  void LoadLocked();
  std::optional<std::size_t> DriveOfNode(const std::string& path);
  std::optional<std::size_t> DriveOfDescriptorLocked(int descriptor, ino_t* inode = nullptr);
  int UsersLocked(std::size_t drive) const;
  struct stat NodeStatusOf(std::size_t drive) const;
  static bool StillReferenced(dev_t device, ino_t inode);

  const std::string deviceFolder_;
  const std::filesystem::path systemFolder_;
  std::mutex mutex_;
  bool loaded_ = false;
  std::vector<std::shared_ptr<SgDrive>> drives_;
  std::unique_ptr<SysfsTree> sysfs_;
  std::map<ino_t, Handle> handles_;
  std::optional<dev_t> handleDevice_;  // the memfds' file system
};

}  // namespace corvane::vr
