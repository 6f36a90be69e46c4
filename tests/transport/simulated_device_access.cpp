/*
 * Plays the operating system's side of device access for tests, with devices that live in memory.
 * A test adds, unplugs and replugs devices by name, while the code under test lists, opens,
 * commands and closes them through the DeviceAccess interface. Each successful open remembers the
 * device and its Generation, and SendCommand compares the two, so an unplugging kills the handles
 * opened before it. Opens, Commands and Closes log the calls for the test to check. FailingDrive
 * and DriveInquiryData build answers for such devices.
 */
#include "simulated_device_access.h"

#include <algorithm>
#include <stdexcept>

namespace corvane::test {

SimulatedDevice& SimulatedDeviceAccess::AddDevice(const std::string& name) {
  if (PluggedDevice(name) != nullptr) throw std::logic_error(name + " is taken");
  // Adding at the end of a deque leaves references to its other elements valid. The references
  // handed to tests and the pointers in open_ depend on that, and on no device ever being erased.
  SimulatedDevice& device = devices_.emplace_back();
  device.Name = name;
  device.InquiryData = DriveInquiryData(name);
  return device;
}

SimulatedDevice* SimulatedDeviceAccess::PluggedDevice(const std::string& name) {
  for (SimulatedDevice& device : devices_) {
    if (device.Name == name && device.Plugged) return &device;
  }
  return nullptr;
}

SimulatedDevice& SimulatedDeviceAccess::Device(const std::string& name) {
  if (SimulatedDevice* plugged = PluggedDevice(name)) return *plugged;
  // Searches from the newest entry, so of two unplugged devices with one name the one added later
  // is found.
  for (auto it = devices_.rbegin(); it != devices_.rend(); ++it) {
    if (it->Name == name) return *it;
  }
  throw std::out_of_range(name);
}

void SimulatedDeviceAccess::Unplug(const std::string& name) {
  SimulatedDevice& device = Device(name);
  device.Plugged = false;
  // Plug does not reset the count, so handles from before the unplugging stay dead once the device
  // is back.
  ++device.Generation;
}

void SimulatedDeviceAccess::Plug(const std::string& name) {
  if (PluggedDevice(name) != nullptr) throw std::logic_error(name + " is taken");
  Device(name).Plugged = true;
}

std::vector<std::string> SimulatedDeviceAccess::ListDevices() {
  std::vector<std::string> names;
  for (const SimulatedDevice& device : devices_) {
    if (device.Plugged) names.push_back(device.Name);
  }
  return names;
}

int SimulatedDeviceAccess::Open(const std::string& name, DeviceOpenMode mode, int& error) {
  // Logged before any check, so refused opens count too: a read-write attempt and its read-only
  // fallback leave two entries.
  Opens.push_back({name, mode});
  SimulatedDevice* const plugged = PluggedDevice(name);
  if (plugged == nullptr) {
    error = ENOENT;
    return kNoHandle;
  }
  SimulatedDevice& device = *plugged;
  const bool exclusive = mode == DeviceOpenMode::kExclusive;
  const bool opens = mode == DeviceOpenMode::kReadOnly ? device.OpensReadOnly : device.OpensReadWrite;
  if (!opens) {
    error = device.OpenError;
    return kNoHandle;
  }
  const bool heldHere = std::any_of(open_.begin(), open_.end(), [&](const auto& entry) {
    return entry.second.device == &device && entry.second.exclusive;
  });
  // Only two exclusive opens clash. A plain open still succeeds while the device is held.
  if (exclusive && (device.HeldByAnotherProgram || heldHere)) {
    error = EBUSY;
    return kNoHandle;
  }
  const int handle = nextHandle_++;
  open_[handle] = {&device, device.Generation, exclusive};
  return handle;
}

bool SimulatedDeviceAccess::SendCommand(int handle, PassThroughCommand& command) {
  const auto found = open_.find(handle);
  if (found == open_.end()) throw std::logic_error("command on a handle that is not open");
  SimulatedDevice& device = *found->second.device;

  bool carriedOut = true;
  if (found->second.generation != device.Generation) {
    command.SystemError = ENODEV;
    carriedOut = false;
  } else if (command.Cdb[0] == 0x12 && command.DataLength == 96) {
    // The scan's INQUIRY is told apart by opcode 12h and a length of 96; an INQUIRY of another
    // length goes to Answer.
    carriedOut = device.AcceptsInquiry;
    command.HostStatus = device.InquiryHostStatus;
    command.DriverStatus = device.InquiryDriverStatus;
    // What the host or driver failed brought no data.
    const bool answered =
        carriedOut && device.InquiryHostStatus == 0 && (device.InquiryDriverStatus & 0x07) == 0;
    // The mask 0x07 leaves out bit 0x08: driver status 0x08 still delivers data, 0x06 does not.
    if (answered) std::copy_n(device.InquiryData.begin(), command.DataLength, command.Data);
  } else if (device.Answer) {
    carriedOut = device.Answer(command);
  }
  Commands.push_back(command);
  return carriedOut;
}

std::optional<ScsiAddress> SimulatedDeviceAccess::GetAddress(int handle) {
  return open_.at(handle).device->Address;
}

bool SimulatedDeviceAccess::Close(int handle) {
  // Logged first, so a close that is made to fail counts as well.
  Closes.push_back(handle);
  if (!open_.contains(handle)) throw std::logic_error("close of a handle that is not open");
  if (FailingCloses > 0) {
    --FailingCloses;
    return false;
  }
  open_.erase(handle);
  return true;
}

std::function<bool(PassThroughCommand&)> FailingDrive(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq,
                                                      SenseDelivery delivery) {
  constexpr std::uint8_t kRequestSense = 0x03;
  constexpr std::uint8_t kCheckCondition = 0x02;
  std::array<std::uint8_t, 18> sense{};
  sense[0] = 0x70;
  sense[2] = key;
  // Ten more bytes follow byte 7, which makes 18 in all.
  sense[7] = 10;
  sense[12] = asc;
  sense[13] = ascq;
  return [sense, delivery](PassThroughCommand& command) {
    if (command.Cdb[0] == kRequestSense) {
      std::array<std::uint8_t, 18> answer{};
      answer[0] = 0x70;
      answer[7] = 10;
      // With kWithCommand the answer keeps sense key 0, since the condition already went out with
      // the failed command.
      if (delivery == SenseDelivery::kOnRequest) answer = sense;
      std::copy_n(answer.begin(), std::min<std::size_t>(answer.size(), command.DataLength), command.Data);
      return true;
    }
    command.ScsiStatus = kCheckCondition;
    command.Info = PassThroughCommand::kInfoCheck;
    if (delivery == SenseDelivery::kWithCommand) {
      const auto length = std::min<std::size_t>(sense.size(), command.SenseLength);
      std::copy_n(sense.begin(), length, command.Sense.begin());
      command.SenseLengthWritten = static_cast<std::uint8_t>(length);
      command.DriverStatus = PassThroughCommand::kDriverSense;
    }
    return true;
  };
}

std::array<std::uint8_t, 96> DriveInquiryData(const std::string& product) {
  std::array<std::uint8_t, 96> data{};
  data[0] = 0x05;
  // The number of bytes after byte 4: 96 - 5 = 91.
  data[4] = 91;
  // Blanks bytes 8 to 35 first, so a product text shorter than its 16 bytes ends in spaces; a
  // longer one is cut.
  std::fill(data.begin() + 8, data.begin() + 36, static_cast<std::uint8_t>(' '));
  std::copy_n(product.begin(), std::min<std::size_t>(product.size(), 16), data.begin() + 16);
  return data;
}

}  // namespace corvane::test
