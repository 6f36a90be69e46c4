/*
 * Builds a USB gadget as a tree of configfs folders and values, mounts its FunctionFS instance and
 * binds it to a free controller. Create records each folder and link it makes, and the destructor
 * walks that record backwards, so a half-built gadget is undone by the same code as a finished
 * one. Binding is a separate, later step, because the kernel accepts it only once the function's
 * descriptors have been written to ep0. RemoveLeftovers has no such record to go by and repeats
 * the fixed layout instead, so a folder added to Create must be added there too.
 */
#include "mass_storage_gadget.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>

namespace corvane::vr::usb {
namespace {

namespace fs = std::filesystem;

// The Linux Foundation's identifiers for a composite gadget.
constexpr char kVendorId[] = "0x1d6b";
constexpr char kProductId[] = "0x0104";

bool WriteValue(const fs::path& file, const std::string& value, std::string& error) {
  std::ofstream out(file);
  out << value << '\n';
  // A refused value shows up when the buffer reaches the kernel; without the flush that would
  // happen in the destructor, after the check.
  out.flush();
  if (!out) {
    error = "cannot write " + file.string() + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// A file that is missing or unreadable gives an empty string, the same as a gadget bound to no
// controller.
std::string ReadValue(const fs::path& file) {
  std::ifstream in(file);
  std::string value;
  std::getline(in, value);
  return value;
}

std::string FunctionName(const fs::path& gadget) { return "ffs." + gadget.filename().string(); }

}  // namespace

MassStorageGadget::MassStorageGadget(fs::path gadget, fs::path mountPoint)
    : gadget_(std::move(gadget)), mountPoint_(std::move(mountPoint)) {}

bool MassStorageGadget::MakeFolder(const fs::path& folder, std::string& error) {
  std::error_code failure;
  // create_directory returns false without an error when the folder exists. That is a failure here
  // too, so made_ holds nothing that another owner created.
  if (!fs::create_directory(folder, failure) || failure) {
    error = "cannot make " + folder.string() + ": " + (failure ? failure.message() : "it is there already");
    return false;
  }
  made_.push_back(folder);
  return true;
}

std::unique_ptr<MassStorageGadget> MassStorageGadget::Create(const Identity& identity, const fs::path& mountPoint,
                                                             std::string& error) {
  // The object exists before the first step, so each early return below runs its destructor and
  // undoes what was done so far.
  std::unique_ptr<MassStorageGadget> gadget(new MassStorageGadget(fs::path(kGadgetRoot) / identity.name, mountPoint));
  const fs::path& root = gadget->gadget_;
  const fs::path strings = root / "strings/0x409";
  const fs::path config = root / "configs/c.1";
  const fs::path function = root / "functions" / FunctionName(root);
  // The chain stops at the first failure and keeps that step's error. Each folder comes before the
  // values in it, because configfs creates the attribute files along with the folder.
  const bool made =
      gadget->MakeFolder(root, error) && WriteValue(root / "idVendor", kVendorId, error) &&
      WriteValue(root / "idProduct", kProductId, error) && WriteValue(root / "bcdUSB", "0x0200", error) &&
      gadget->MakeFolder(strings, error) && WriteValue(strings / "manufacturer", identity.manufacturer, error) &&
      WriteValue(strings / "product", identity.product, error) &&
      WriteValue(strings / "serialnumber", identity.serialNumber, error) && gadget->MakeFolder(config, error) &&
      WriteValue(config / "MaxPower", "100", error) && gadget->MakeFolder(config / "strings/0x409", error) &&
      WriteValue(config / "strings/0x409/configuration", "Recorder", error) && gadget->MakeFolder(function, error);
  if (!made) return nullptr;
  std::error_code failure;
  fs::create_directory_symlink(function, config / function.filename(), failure);
  if (failure) {
    error = "cannot link the function into the configuration: " + failure.message();
    return nullptr;
  }
  // Recorded last, the link is removed first; configfs refuses to remove a function that a
  // configuration still links to.
  gadget->made_.push_back(config / function.filename());
  fs::create_directories(mountPoint, failure);
  // The mount source selects the FunctionFS instance, so it must equal the part after "ffs." in
  // the function's folder: ffs.corvane-vr0 is mounted as corvane-vr0.
  if (::mount(identity.name.c_str(), mountPoint.c_str(), "functionfs", 0, nullptr) != 0) {
    error = "cannot mount FunctionFS at " + mountPoint.string() + ": " + std::strerror(errno);
    return nullptr;
  }
  gadget->mounted_ = true;
  return gadget;
}

MassStorageGadget::~MassStorageGadget() {
  // The host is cut off before the file system goes, and the file system before the function that
  // backs it.
  Unbind();
  if (mounted_) ::umount(mountPoint_.c_str());
  std::error_code ignored;
  fs::remove(mountPoint_, ignored);
  // configfs takes its entries down with rmdir and unlink, the innermost first.
  for (auto made = made_.rbegin(); made != made_.rend(); ++made) fs::remove(*made, ignored);
}

fs::path MassStorageGadget::EndpointFile(int number) const { return mountPoint_ / ("ep" + std::to_string(number)); }

std::string MassStorageGadget::Bind(std::string& error) {
  std::set<std::string> taken;
  std::error_code failure;
  // If the folder cannot be opened, the loop sees no entries. This gadget is among them but adds
  // nothing while its UDC value is empty.
  for (const auto& other : fs::directory_iterator(kGadgetRoot, failure)) {
    const std::string udc = ReadValue(other.path() / "UDC");
    if (!udc.empty()) taken.insert(udc);
  }
  std::set<std::string> controllers;
  for (const auto& entry : fs::directory_iterator("/sys/class/udc", failure)) {
    controllers.insert(entry.path().filename().string());
  }
  // The set is sorted, so the first free controller is the first by name. A refused write ends the
  // search instead of trying the next one.
  for (const std::string& udc : controllers) {
    if (taken.count(udc) != 0) continue;
    if (!WriteValue(gadget_ / "UDC", udc, error)) return {};
    bound_ = true;
    return udc;
  }
  error = controllers.empty() ? "no USB device controller (/sys/class/udc is empty)"
                              : "every USB device controller holds a gadget already";
  return {};
}

void MassStorageGadget::Unbind() {
  if (!bound_) return;
  std::string ignored;
  // The empty value is written as a lone newline, which configfs takes as a request to unbind.
  WriteValue(gadget_ / "UDC", "", ignored);
  bound_ = false;
}

void MassStorageGadget::RemoveLeftovers(const std::string& name, const fs::path& mountPoint) {
  const fs::path root = fs::path(kGadgetRoot) / name;
  std::error_code ignored;
  if (fs::exists(root / "UDC", ignored)) {
    std::string unused;
    WriteValue(root / "UDC", "", unused);
  }
  ::umount(mountPoint.c_str());
  fs::remove(mountPoint, ignored);
  const fs::path config = root / "configs/c.1";
  // Children come before parents and the link before its function. Entries that are not there only
  // set the ignored error code.
  for (const fs::path& entry : {config / FunctionName(root), config / "strings/0x409", config,
                                root / "functions" / FunctionName(root), root / "strings/0x409", root}) {
    fs::remove(entry, ignored);
  }
}

}  // namespace corvane::vr::usb
