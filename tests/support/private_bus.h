#pragma once

#include <sys/types.h>

#include <string>

#include "support/temp_folder.h"

namespace corvane::test {

// A message bus of the test's own: Debian's dbus-daemon with a configuration written here,
// listening in a temporary folder, without service activation. Stopped when the object goes away.
class PrivateBus {
 public:
  // A system bus takes the role of the machine's (logind's), a session bus the desktop's.
  enum class Kind { kSystem, kSession };

  // Throws std::runtime_error when the daemon does not start.
  explicit PrivateBus(Kind kind);
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  // What DBUS_SYSTEM_BUS_ADDRESS or DBUS_SESSION_BUS_ADDRESS names to reach it.
  const std::string& Address() const { return address_; }

 private:
  void Stop();

  TempFolder folder_;
  pid_t daemon_ = -1;
  std::string address_;
};

// An address where no bus listens.
inline constexpr char kNoBusAddress[] = "unix:path=/nonexistent/corvane-test-bus";

}  // namespace corvane::test
