#include "simulated_device_access.h"

#include <algorithm>
#include <stdexcept>

namespace corvane::test {

SimulatedDevice& SimulatedDeviceAccess::AddDevice(const std::string& name) {
  SimulatedDevice& device = devices_.emplace_back();
  device.Name = name;
  device.InquiryData = DriveInquiryData(name);
  return device;
}

SimulatedDevice& SimulatedDeviceAccess::Device(const std::string& name) {
  for (SimulatedDevice& device : devices_) {
    if (device.Name == name) return device;
  }
  throw std::out_of_range(name);
}

std::vector<std::string> SimulatedDeviceAccess::ListDevices() {
  std::vector<std::string> names;
  for (const SimulatedDevice& device : devices_) names.push_back(device.Name);
  return names;
}

int SimulatedDeviceAccess::Open(const std::string& name, DeviceOpenMode mode) {
  Opens.push_back({name, mode});
  SimulatedDevice& device = Device(name);
  const bool opens = mode == DeviceOpenMode::kReadWrite ? device.OpensReadWrite : device.OpensReadOnly;
  if (!opens) return kNoHandle;
  const int handle = nextHandle_++;
  open_[handle] = &device;
  return handle;
}

bool SimulatedDeviceAccess::SendCommand(int handle, PassThroughCommand& command) {
  const auto found = open_.find(handle);
  if (found == open_.end()) throw std::logic_error("command on a handle that is not open");
  SimulatedDevice& device = *found->second;

  bool carriedOut = true;
  if (command.Cdb[0] == 0x12 && command.DataLength == 96) {
    carriedOut = device.AcceptsInquiry;
    if (carriedOut) std::copy_n(device.InquiryData.begin(), command.DataLength, command.Data);
  } else if (device.Answer) {
    carriedOut = device.Answer(command);
  }
  Commands.push_back(command);
  return carriedOut;
}

std::optional<ScsiAddress> SimulatedDeviceAccess::GetAddress(int handle) {
  return open_.at(handle)->Address;
}

bool SimulatedDeviceAccess::Close(int handle) {
  Closes.push_back(handle);
  if (!open_.contains(handle)) throw std::logic_error("close of a handle that is not open");
  if (FailingCloses > 0) {
    --FailingCloses;
    return false;
  }
  open_.erase(handle);
  return true;
}

std::array<std::uint8_t, 96> DriveInquiryData(const std::string& product) {
  std::array<std::uint8_t, 96> data{};
  data[0] = 0x05;
  data[4] = 91;
  std::fill(data.begin() + 8, data.begin() + 36, static_cast<std::uint8_t>(' '));
  std::copy_n(product.begin(), std::min<std::size_t>(product.size(), 16), data.begin() + 16);
  return data;
}

}  // namespace corvane::test
