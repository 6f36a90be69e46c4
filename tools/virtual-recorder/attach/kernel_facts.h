#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace corvane::vr {

// What the kernel routes read of the kernel and ask of it. The modules a route needs: whether
// one is loaded, and loading it quietly (as root; what is still missing afterwards is said by the
// route in one line).
bool ModuleLoaded(const char* name);
void LoadModule(const char* name);
// configfs mounted at /sys/kernel/config when it is not yet.
void MountConfigfs();
// The one line that says what a route lacks: `needs`, then "these cannot be loaded here: " and
// the names; empty when nothing is missing.
std::string MissingModulesProblem(const std::string& needs, const std::vector<std::string>& missing);
// The first line of a sysfs or configfs attribute; empty when it cannot be read.
std::string FirstLine(const std::filesystem::path& file);

}  // namespace corvane::vr
