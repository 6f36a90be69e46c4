// Linked into every test program: its process, and every program it starts, finds no message
// bus where it looks first. A test that needs a bus starts its own (PrivateBus) and names it, so
// that no test reaches the machine's system bus or the desktop's session bus.
#include <cstdlib>

#include "support/private_bus.h"

namespace {

struct NoMachineBuses {
  NoMachineBuses() {
    setenv("DBUS_SYSTEM_BUS_ADDRESS", corvane::test::kNoBusAddress, 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", corvane::test::kNoBusAddress, 1);
  }
};

const NoMachineBuses noMachineBuses;

}  // namespace
