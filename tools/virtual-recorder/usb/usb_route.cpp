/*
 * Checks whether this machine can run the USB route and, for root, tries to supply what is absent.
 * OfThisMachine observes the machine, loads a module for each fact that failed and observes again;
 * UsbRouteProblem turns the resulting facts into one line, empty when nothing is lacking.
 */
#include "usb_route.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "kernel_facts.h"

namespace corvane::vr::usb {
namespace {

namespace fs = std::filesystem;

// usb_f_fs registers the file system with its first function instance, not when it is loaded.
bool HasFunctionFs() {
  if (ModuleLoaded("usb_f_fs")) return true;
  std::ifstream filesystems("/proc/filesystems");
  for (std::string line; std::getline(filesystems, line);) {
    // The leading tab keeps the match to the whole name column, as in "nodev\tfunctionfs".
    if (line.ends_with("\tfunctionfs")) return true;
  }
  return false;
}

bool HasController() {
  std::error_code ignored;
  // is_empty returns false on an error, so without the exists test an absent directory would count
  // as holding a controller.
  return fs::exists("/sys/class/udc", ignored) && !fs::is_empty("/sys/class/udc", ignored);
}

bool HasGadgetConfigfs() {
  std::error_code ignored;
  return fs::is_directory("/sys/kernel/config/usb_gadget", ignored);
}

UsbRouteFacts Observe() {
  return {::geteuid() == 0, HasGadgetConfigfs(), HasFunctionFs(), HasController()};
}

}  // namespace

UsbRouteFacts UsbRouteFacts::OfThisMachine() {
  UsbRouteFacts facts = Observe();
  if (!facts.root || UsbRouteProblem(facts).empty()) return facts;
  if (!facts.gadgetConfigfs) LoadModule("libcomposite");
  if (!facts.functionFs) LoadModule("usb_f_fs");
  if (!facts.controller) LoadModule("dummy_hcd");
  // Looked up again rather than taken from `facts`, since loading libcomposite may have made the
  // directory appear.
  if (!HasGadgetConfigfs()) MountConfigfs();
  return Observe();
}

std::string UsbRouteProblem(const UsbRouteFacts& facts) {
  if (!facts.root) return "attach --usb needs root: it makes a USB gadget in configfs and mounts FunctionFS";
  std::vector<std::string> missing;
  if (!facts.gadgetConfigfs) missing.emplace_back("libcomposite");
  if (!facts.functionFs) missing.emplace_back("usb_f_fs");
  if (!facts.controller) missing.emplace_back("dummy_hcd");
  return MissingModulesProblem("the USB route needs the kernel modules libcomposite, usb_f_fs and dummy_hcd", missing);
}

}  // namespace corvane::vr::usb
