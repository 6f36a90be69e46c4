#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "sg_drive.h"

namespace corvane::vr {

// The sysfs entries of the virtual drives, in a private folder that mirrors /sys: the block
// class listing (the system's own entries as links to them, plus srN for each drive), the drives'
// block devices and their SCSI devices with type, vendor, model and revision. Paths under /sys
// that name these are redirected into it; every other path stays the system's.
class SysfsTree {
 public:
  struct Drive {
    std::string name;  // "sr0"
    SgDrive::Address address;
    const DriveConfig* config;
  };

  // Builds the tree in a new folder under `temporaryFolder`; `system` is the real /sys.
  SysfsTree(const std::vector<Drive>& drives, const std::filesystem::path& temporaryFolder,
            std::filesystem::path system = "/sys");
  ~SysfsTree();
  SysfsTree(const SysfsTree&) = delete;
  SysfsTree& operator=(const SysfsTree&) = delete;

  bool Built() const { return !root_.empty(); }
  // Why the tree's folder could not be made.
  const std::error_code& Failure() const { return failure_; }
  const std::filesystem::path& Root() const { return root_; }

  // Where a path of /sys lies in the tree, or nothing when it is not the drives'. Listing folders
  // are brought up to date with the system's first.
  std::optional<std::string> Redirect(const std::string& path);

 private:
  struct Listing {
    std::filesystem::path system;    // /sys/class/block
    std::filesystem::path private_;  // <root>/class/block
    std::string devicesLink;         // "../../devices/" from the listing to the devices
  };

  void BuildDrive(const Drive& drive);
  void RefreshListing(const Listing& listing) const;
  bool IsOwnName(const std::string& name) const;

  std::filesystem::path systemRoot_;
  std::filesystem::path root_;
  std::error_code failure_;
  std::vector<std::string> names_;
  std::vector<Listing> listings_;
};

}  // namespace corvane::vr
