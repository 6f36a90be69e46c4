#include "usb_route.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

extern char** environ;

namespace corvane::vr::usb {
namespace {

namespace fs = std::filesystem;

bool ModuleLoaded(const char* name) {
  std::error_code ignored;
  return fs::is_directory(fs::path("/sys/module") / name, ignored);
}

// usb_f_fs registers the file system with its first function instance, not when it is loaded.
bool HasFunctionFs() {
  if (ModuleLoaded("usb_f_fs")) return true;
  std::ifstream filesystems("/proc/filesystems");
  for (std::string line; std::getline(filesystems, line);) {
    if (line.ends_with("\tfunctionfs")) return true;
  }
  return false;
}

bool HasController() {
  std::error_code ignored;
  return fs::exists("/sys/class/udc", ignored) && !fs::is_empty("/sys/class/udc", ignored);
}

bool HasGadgetConfigfs() {
  std::error_code ignored;
  return fs::is_directory("/sys/kernel/config/usb_gadget", ignored);
}

// Quietly: what is still missing afterwards is said in one line.
void LoadModule(const char* name) {
  if (ModuleLoaded(name)) return;
  const char* arguments[] = {"modprobe", "-q", name, nullptr};
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t child = 0;
  const int started =
      ::posix_spawnp(&child, "modprobe", &actions, nullptr, const_cast<char* const*>(arguments), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return;
  int status = 0;
  ::waitpid(child, &status, 0);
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
  std::error_code ignored;
  if (!HasGadgetConfigfs() && fs::is_directory("/sys/kernel/config", ignored))
    ::mount("none", "/sys/kernel/config", "configfs", 0, nullptr);
  return Observe();
}

std::string UsbRouteProblem(const UsbRouteFacts& facts) {
  if (!facts.root) return "attach --usb needs root: it makes a USB gadget in configfs and mounts FunctionFS";
  std::vector<std::string> missing;
  if (!facts.gadgetConfigfs) missing.emplace_back("libcomposite");
  if (!facts.functionFs) missing.emplace_back("usb_f_fs");
  if (!facts.controller) missing.emplace_back("dummy_hcd");
  if (missing.empty()) return {};
  std::string names;
  for (const std::string& name : missing) names += (names.empty() ? "" : ", ") + name;
  return "the USB route needs the kernel modules libcomposite, usb_f_fs and dummy_hcd; these cannot be loaded "
         "here: " + names;
}

}  // namespace corvane::vr::usb
