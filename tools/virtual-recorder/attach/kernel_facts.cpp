#include "kernel_facts.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

extern char** environ;

namespace corvane::vr {

namespace fs = std::filesystem;

bool ModuleLoaded(const char* name) {
  std::error_code ignored;
  return fs::is_directory(fs::path("/sys/module") / name, ignored);
}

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

void MountConfigfs() {
  std::error_code ignored;
  if (fs::is_directory("/sys/kernel/config", ignored) && fs::is_empty("/sys/kernel/config", ignored))
    ::mount("none", "/sys/kernel/config", "configfs", 0, nullptr);
}

std::string MissingModulesProblem(const std::string& needs, const std::vector<std::string>& missing) {
  if (missing.empty()) return {};
  std::string names;
  for (const std::string& name : missing) names += (names.empty() ? "" : ", ") + name;
  return needs + "; these cannot be loaded here: " + names;
}

std::string FirstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

}  // namespace corvane::vr
