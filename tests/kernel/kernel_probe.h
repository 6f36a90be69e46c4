#pragma once

#include <sys/types.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "burner/cue_burner.h"
#include "platform/device_event.h"
#include "platform/device_watcher.h"

namespace corvane::kernel_test {

// The engine inside the test guest: carries out one command a line against the guest's drives,
// the way corvane-cli uses the engine, and prints what the engine said in lines the host script
// compares ("@ key value"), each command closed by "@END".
class KernelProbe {
 public:
  explicit KernelProbe(std::FILE* out);
  KernelProbe(const KernelProbe&) = delete;
  KernelProbe& operator=(const KernelProbe&) = delete;

  // False for "quit".
  bool Execute(const std::string& line);

 private:
  void Initialize();
  void Select(const std::string& wanted);
  void Identity();
  void Capabilities();
  void Disc();
  void Ready();
  // The tray as the drive leaves it: a locked tray refuses the eject.
  void Eject();
  void Lock(bool locked);
  void Load();
  // Each writing command that a drive refuses when it cannot write, sent once.
  void TryWriting(const std::string& what);
  // The selected drive kept for a job (an exclusive open), then a second exclusive open of its
  // device beside it, as another program's would be; then the same after the job.
  void Exclusive();
  // Gives up root for an ordinary user, for good.
  void BecomeUser(const std::string& ids);
  // Starts watching the system's drive events, as the window does; says through which feed.
  void Watch();
  // The drive events seen since the last time, one a line ("event added /dev/sr3").
  void Events();
  // READ BUFFER CAPACITY, whose failure shows how the kernel ended a command.
  void BufferCapacity();
  // Runs a shell command line in the guest (the recorder's tool, corvane-cli, sha256sum): each
  // line of its output, then its exit status.
  void Shell(const std::string& commandLine);
  // The same as an ordinary user "UID:GID COMMAND" (the group its only one), the probe staying root.
  void ShellAsUser(const std::string& argument);
  void PrintOutputAndStatus(int output, pid_t child);

  void Print(const std::string& key, const std::string& value = {});
  // The failure of the last command: its text, then its log line.
  void PrintFailure(const std::string& key);

  std::FILE* out_;
  std::vector<std::string> logLines_;
  TCueBurner burner_;
  std::mutex eventsMutex_;
  std::vector<DeviceEvent> events_;  // from the watcher's thread
  std::unique_ptr<DeviceWatcher> watcher_;
};

}  // namespace corvane::kernel_test
