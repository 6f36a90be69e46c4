#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/device_access.h"

namespace corvane::test {

// One CD/DVD device as the simulated system shows it.
struct SimulatedDevice {
  std::string Name;
  bool OpensReadWrite = true;
  bool OpensReadOnly = true;
  bool AcceptsInquiry = true;
  std::array<std::uint8_t, 96> InquiryData{};
  std::optional<ScsiAddress> Address;
  // Answers every command but the scan's INQUIRY; false when the system call fails. Unset: GOOD.
  std::function<bool(PassThroughCommand&)> Answer;
};

// The device-access interface over simulated devices, recording every call.
class SimulatedDeviceAccess final : public DeviceAccess {
 public:
  struct OpenCall {
    std::string Device;
    DeviceOpenMode Mode;
  };

  SimulatedDevice& AddDevice(const std::string& name);
  SimulatedDevice& Device(const std::string& name);

  std::vector<std::string> ListDevices() override;
  int Open(const std::string& device, DeviceOpenMode mode) override;
  bool SendCommand(int handle, PassThroughCommand& command) override;
  std::optional<ScsiAddress> GetAddress(int handle) override;
  bool Close(int handle) override;

  std::size_t OpenHandles() const { return open_.size(); }
  bool IsOpen(int handle) const { return open_.contains(handle); }

  std::vector<OpenCall> Opens;
  std::vector<PassThroughCommand> Commands;  // as the system received them, answers included
  std::vector<int> Closes;
  int FailingCloses = 0;  // the next this many closes fail and leave the handle open

 private:
  std::deque<SimulatedDevice> devices_;
  std::map<int, SimulatedDevice*> open_;
  int nextHandle_ = 100;
};

// Standard INQUIRY data of a CD/DVD drive (device type 05h) with the given product text.
std::array<std::uint8_t, 96> DriveInquiryData(const std::string& product);

}  // namespace corvane::test
