#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <optional>
#include <string>

#include <sys/types.h>

namespace corvane::vr {

// A drive attached through a kernel route (`attach --usb`, `attach --scsi-target`): its server,
// a process of its own in the background (the tool returns once the kernel has the drive) or,
// in the foreground, the tool itself until SIGTERM or SIGINT; `detach` stops it.
struct KernelRoute {
  using Report = std::function<void(const std::string&)>;
  std::string pidName;                   // "corvane-vr0.pid", in /run/corvane-virtual-recorder
  std::function<std::string()> problem;  // why the route cannot be taken here, in one line
  // Makes the drive and reports one line, "attached ..." or why not; with the drive made, waits
  // for the signal (blocked already, see WaitForStop) and takes it down. The exit status.
  std::function<int(const Report&)> serve;
  std::function<bool()> leftovers;       // what a killed server left in the kernel
  std::function<void()> removeLeftovers;
};

inline constexpr char kRunFolder[] = "/run/corvane-virtual-recorder";

int AttachThrough(const KernelRoute& route, std::size_t target, bool foreground, std::ostream& out,
                  std::ostream& err);
// True when this route had the target attached (then `status` holds detach's exit status).
bool DetachFrom(const KernelRoute& route, std::size_t target, std::ostream& out, std::ostream& err, int& status);
// The process serving the route's drive, if it runs.
std::optional<pid_t> RunningServer(const KernelRoute& route);
// Waits for SIGTERM or SIGINT.
void WaitForStop();

}  // namespace corvane::vr
