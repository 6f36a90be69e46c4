#pragma once

#include <array>
#include <cerrno>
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
  int OpenError = EACCES;  // why an open in a refused mode fails
  bool AcceptsInquiry = true;
  std::uint16_t InquiryHostStatus = 0;  // how the host and driver end the scan's INQUIRY
  std::uint16_t InquiryDriverStatus = 0;
  std::array<std::uint8_t, 96> InquiryData{};
  std::optional<ScsiAddress> Address;
  // Answers every command but the scan's INQUIRY; false when the system call fails. Unset: GOOD.
  std::function<bool(PassThroughCommand&)> Answer;

  // Unplugged: the device is no longer listed and its node no longer opens; descriptors opened
  // before fail every command with ENODEV, even once it is plugged in again, as on Linux. Its
  // node name is free meanwhile: a device added under the same name takes it, as Linux gives a
  // newly plugged drive the lowest free srN.
  // Another program holds the device open exclusively: an exclusive open fails with EBUSY, as
  // Linux answers O_EXCL on a block device another holds so.
  bool HeldByAnotherProgram = false;
  bool Plugged = true;
  int Generation = 0;  // counts the unpluggings
};

// How a drive that fails a command hands over its sense data.
enum class SenseDelivery {
  kWithCommand,  // Linux: with the failed command itself (auto-sense); a REQUEST SENSE then finds none
  kOnRequest,    // only in answer to a REQUEST SENSE, which reports the condition each time
};

// A drive that fails every command but REQUEST SENSE with CHECK CONDITION and this sense.
std::function<bool(PassThroughCommand&)> FailingDrive(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq,
                                                      SenseDelivery delivery);

// The device-access interface over simulated devices, recording every call.
class SimulatedDeviceAccess final : public DeviceAccess {
 public:
  struct OpenCall {
    std::string Device;
    DeviceOpenMode Mode;
  };

  // Throws when a plugged device holds the name already.
  SimulatedDevice& AddDevice(const std::string& name);
  // The plugged device of that name, else the last one unplugged from it.
  SimulatedDevice& Device(const std::string& name);
  void Unplug(const std::string& name);
  // The last device unplugged from that name takes it again; throws while another holds it.
  void Plug(const std::string& name);

  std::vector<std::string> ListDevices() override;
  int Open(const std::string& device, DeviceOpenMode mode, int& error) override;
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
  struct OpenDevice {
    SimulatedDevice* device;
    int generation;
    bool exclusive;
  };

  SimulatedDevice* PluggedDevice(const std::string& name);

  std::deque<SimulatedDevice> devices_;
  std::map<int, OpenDevice> open_;
  int nextHandle_ = 100;
};

// Standard INQUIRY data of a CD/DVD drive (device type 05h) with the given product text.
std::array<std::uint8_t, 96> DriveInquiryData(const std::string& product);

}  // namespace corvane::test
