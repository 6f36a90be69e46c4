#pragma once

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "platform/device_access.h"

namespace corvane::test {

// A system without CD/DVD devices, so that the machine's own drives lend no names to the
// drives a test serves.
struct NoSystemDevices : DeviceAccess {
  std::vector<std::string> ListDevices() override { return {}; }
  int Open(const std::string&, DeviceOpenMode, int& error) override {
    error = ENOENT;
    return kNoHandle;
  }
  bool SendCommand(int, PassThroughCommand&) override { return false; }
  std::optional<ScsiAddress> GetAddress(int) override { return std::nullopt; }
  bool Close(int) override { return true; }
};

}  // namespace corvane::test
