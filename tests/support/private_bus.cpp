/*
 * Runs a dbus-daemon as a child process and learns its address through a pipe. The constructor
 * writes the configuration, spawns the daemon and blocks until it has printed one line, so the bus
 * of a constructed object is already listening. Stop ends and reaps the child before the members,
 * and with them the folder that holds socket and log, are destroyed.
 */
#include "support/private_bus.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace corvane::test {
namespace {

std::string Configuration(PrivateBus::Kind kind, const std::string& socket) {
  return std::string(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>)") + (kind == PrivateBus::Kind::kSystem ? "system" : "session") +
         R"(</type>
  <listen>unix:path=)" + socket + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
}

// The daemon writes its address, then a newline, once it listens.
std::string ReadLine(int descriptor) {
  std::string line;
  char c = 0;
  while (true) {
    const ssize_t got = ::read(descriptor, &c, 1);
    // Only an interrupted read is repeated; end of file or an error returns what has come so far,
    // which is empty if the daemon died first.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || c == '\n') return line;
    line += c;
  }
}

}  // namespace

PrivateBus::PrivateBus(Kind kind) {
  const std::string configuration = folder_.WriteFile("bus.conf", Configuration(kind, (folder_ / "bus").string())).string();
  const std::string log = (folder_ / "daemon.log").string();

  int address[2];
  if (::pipe2(address, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicate on 3 stays open across exec, unlike the pipe's own descriptors, which are
  // close-on-exec.
  posix_spawn_file_actions_adddup2(&actions, address[1], 3);
  posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::string configArgument = "--config-file=" + configuration;
  std::vector<char*> argv{const_cast<char*>("dbus-daemon"), const_cast<char*>("--nofork"), configArgument.data(),
                          const_cast<char*>("--print-address=3"), nullptr};
  const int spawned = posix_spawnp(&daemon_, "dbus-daemon", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(address[1]);
  if (spawned != 0) {
    ::close(address[0]);
    daemon_ = -1;
    throw std::runtime_error("dbus-daemon could not be started (is it installed?)");
  }
  // The write end here is closed by now; otherwise a daemon that dies without a word would leave
  // this read waiting for ever.
  address_ = ReadLine(address[0]);
  ::close(address[0]);
  if (address_.empty()) {
    // The destructor does not run when the constructor throws, so the child is reaped here.
    Stop();
    throw std::runtime_error("dbus-daemon gave no address; its log: " + log);
  }
}

PrivateBus::~PrivateBus() {
  Stop();
}

void PrivateBus::Stop() {
  if (daemon_ <= 0) return;
  ::kill(daemon_, SIGTERM);
  int status = 0;
  while (::waitpid(daemon_, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace corvane::test
