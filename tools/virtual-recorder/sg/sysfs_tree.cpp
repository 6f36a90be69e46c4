/*
 * Builds a temporary folder that shows the virtual drives beside the system's block devices as
 * sysfs would, and translates system paths into it. The constructor writes each drive's attributes
 * once, below devices, and links them into both listings. Redirect then names the private
 * counterpart of a path, or nothing when the path should stand as it is; only a request for a
 * listing folder itself brings the links to the system's devices up to date. If the temporary
 * folder cannot be made, root_ stays empty and Redirect leaves every path alone.
 */
#include "sysfs_tree.h"

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <set>
#include <system_error>

namespace corvane::vr {

namespace {

// Redirect swaps only the part before this folder, so the name has to be the same in private and
// system paths.
constexpr char kDevicesFolder[] = "corvane-virtual";
constexpr unsigned kCdromMajor = 11;  // the sr driver's block major

// A file that cannot be written is passed over silently.
void WriteText(const std::filesystem::path& file, const std::string& text) {
  std::ofstream(file) << text << '\n';
}

// INQUIRY fields as sysfs shows them: padded with spaces to their width.
std::string Padded(const std::string& text, std::size_t width) {
  return text.size() >= width ? text.substr(0, width) : text + std::string(width - text.size(), ' ');
}

std::string ScsiName(const SgDrive::Address& address) {
  return std::to_string(address.host) + ":" + std::to_string(address.channel) + ":" +
         std::to_string(address.target) + ":" + std::to_string(address.lun);
}

// host2/target2:0:1/2:0:1:0, below the devices folder.
std::filesystem::path ScsiDevicePath(const SgDrive::Address& address) {
  const std::string host = std::to_string(address.host);
  return std::filesystem::path("host" + host) /
         ("target" + host + ":" + std::to_string(address.channel) + ":" + std::to_string(address.target)) /
         ScsiName(address);
}

// The path without "." and "..", and without a trailing slash.
std::string Normal(const std::string& path) {
  // Works on the text alone and follows no links: "/sys/class/../block/" becomes "/sys/block". The
  // loop leaves a lone "/" intact.
  std::string normal = std::filesystem::path(path).lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

}  // namespace

SysfsTree::SysfsTree(const std::vector<Drive>& drives, const std::filesystem::path& temporaryFolder,
                     std::filesystem::path system)
    : systemRoot_(std::move(system)) {
  std::string pattern = (temporaryFolder / "corvane-virtual-sg.XXXXXX").string();
  // mkdtemp writes the chosen name into the string's own buffer, which becomes root_.
  if (::mkdtemp(pattern.data()) == nullptr) {
    failure_ = {errno, std::generic_category()};
    return;
  }
  root_ = pattern;
  // The third field leads from a link in that listing back to devices: class/block lies two levels
  // deep, block one.
  listings_ = {{systemRoot_ / "class" / "block", root_ / "class" / "block", "../../devices/"},
               {systemRoot_ / "block", root_ / "block", "../devices/"}};
  std::error_code error;
  for (const Listing& listing : listings_) std::filesystem::create_directories(listing.private_, error);
  for (const Drive& drive : drives) {
    names_.push_back(drive.name);
    BuildDrive(drive);
  }
}

SysfsTree::~SysfsTree() {
  std::error_code error;
  // remove_all deletes links without following them, so the system's devices behind them are
  // untouched.
  if (!root_.empty()) std::filesystem::remove_all(root_, error);
}

// The configuration is read only here, so later changes to it do not show in the files. The
// pointer must not be null.
void SysfsTree::BuildDrive(const Drive& drive) {
  std::error_code error;
  const std::filesystem::path relative = std::filesystem::path(kDevicesFolder) / ScsiDevicePath(drive.address);
  const std::filesystem::path scsi = root_ / "devices" / relative;
  const std::filesystem::path block = scsi / "block" / drive.name;
  std::filesystem::create_directories(block / "queue", error);

  const DriveConfig& config = *drive.config;
  // The low five bits are the device type; the three above them, the qualifier in INQUIRY data,
  // are dropped.
  WriteText(scsi / "type", std::to_string(config.deviceType & 0x1F));
  WriteText(scsi / "vendor", Padded(config.vendor, 8));
  WriteText(scsi / "model", Padded(config.product, 16));
  WriteText(scsi / "rev", Padded(config.revision, 4));
  WriteText(scsi / "scsi_level", "6");  // SPC-3, as INQUIRY says
  WriteText(scsi / "state", "running");

  // Takes the name to be a two-letter prefix and a number: "sr1" gives "1" and the device number
  // 11:1.
  const std::string number = drive.name.substr(2);
  WriteText(block / "dev", std::to_string(kCdromMajor) + ":" + number);
  WriteText(block / "removable", "1");
  WriteText(block / "ro", "0");
  WriteText(block / "size", "0");
  WriteText(block / "range", "1");
  // The attribute counts in KiB: 524288 / 1024 = 512.
  WriteText(block / "queue" / "max_hw_sectors_kb", std::to_string(SgDrive::kMaxTransferBytes / 1024));
  WriteText(block / "queue" / "max_sectors_kb", std::to_string(SgDrive::kMaxTransferBytes / 1024));
  WriteText(block / "queue" / "logical_block_size", "2048");
  // Relative to the drive's own folder: up past block and 2:0:1:0 to target2:0:1, then down into
  // 2:0:1:0 again.
  std::filesystem::create_directory_symlink("../../../" + ScsiName(drive.address), block / "device", error);

  for (const Listing& listing : listings_) {
    std::filesystem::create_directory_symlink(listing.devicesLink + (relative / "block" / drive.name).string(),
                                              listing.private_ / drive.name, error);
  }
}

bool SysfsTree::IsOwnName(const std::string& name) const {
  return std::find(names_.begin(), names_.end(), name) != names_.end();
}

// The system's entries appear as links to where they really lie; the drives' names shadow any of
// the system's own.
void SysfsTree::RefreshListing(const Listing& listing) const {
  std::error_code error;
  std::set<std::string> present;
  // The first pass adds links for system entries that have none yet and notes each name; the
  // second removes links whose entry is gone. A system folder that cannot be read counts as empty.
  for (std::filesystem::directory_iterator it(listing.system, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (IsOwnName(name)) continue;
    present.insert(name);
    const std::filesystem::path link = listing.private_ / name;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(link, error))) continue;
    std::error_code linkError;
    std::filesystem::path target = std::filesystem::read_symlink(it->path(), linkError);
    // A relative target would resolve inside the private tree, so it is first made absolute from
    // the system's folder. An entry that is no link becomes the target itself.
    target = linkError ? it->path() : (listing.system / target).lexically_normal();
    std::filesystem::create_directory_symlink(target, link, linkError);
  }
  for (std::filesystem::directory_iterator it(listing.private_, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!IsOwnName(name) && present.count(name) == 0) std::filesystem::remove(it->path(), error);
  }
}

// With /sys as the system root, /sys/block/sr1/dev leads to the private block/sr1/dev if sr1 is a
// virtual drive, while /sys/block/sda/size yields nothing. Relative paths are not translated.
std::optional<std::string> SysfsTree::Redirect(const std::string& path) {
  if (root_.empty() || path.empty() || path[0] != '/') return std::nullopt;
  const std::string normal = Normal(path);
  for (const Listing& listing : listings_) {
    const std::string system = listing.system.string();
    if (normal == system) {
      RefreshListing(listing);
      return listing.private_.string();
    }
    // The added slash keeps a sibling such as /sys/blocks from matching.
    if (!normal.starts_with(system + "/")) continue;
    const std::string rest = normal.substr(system.size() + 1);
    const std::string name = rest.substr(0, rest.find('/'));
    if (!IsOwnName(name)) return std::nullopt;
    return (listing.private_ / rest).string();
  }
  // Covers paths that already name a drive's real folder below devices, as they look once a
  // listing's link has been resolved. The layout below is the same on both sides, so only the
  // prefix changes.
  const std::string devices = (systemRoot_ / "devices" / kDevicesFolder).string();
  if (normal == devices || normal.starts_with(devices + "/")) {
    return (root_ / "devices" / kDevicesFolder).string() + normal.substr(devices.size());
  }
  return std::nullopt;
}

}  // namespace corvane::vr
