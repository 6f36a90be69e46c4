#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/pass_through_command.h"
#include "platform/scsi_address.h"

namespace corvane {

// kExclusive: reading and writing, and no other exclusive opener (a burn or an erase); EBUSY
// while another has it.
enum class DeviceOpenMode { kReadWrite, kReadOnly, kExclusive };

// The system calls that reach CD/DVD devices. Handles are the system's, -1 meaning none.
class DeviceAccess {
 public:
  static constexpr int kNoHandle = -1;

  virtual ~DeviceAccess() = default;

  // The CD/DVD devices ("/dev/sr0", ...) in numeric order.
  virtual std::vector<std::string> ListDevices() = 0;

  // kNoHandle when the device cannot be opened in that mode; `error` then holds the system's
  // error number.
  virtual int Open(const std::string& device, DeviceOpenMode mode, int& error) = 0;

  // False when the system did not carry the command out; the answer fields are then meaningless
  // but for SystemError.
  virtual bool SendCommand(int handle, PassThroughCommand& command) = 0;

  // Empty when the system gives the device no SCSI address.
  virtual std::optional<ScsiAddress> GetAddress(int handle) = 0;

  // False only when the handle is still open afterwards.
  virtual bool Close(int handle) = 0;
};

}  // namespace corvane
