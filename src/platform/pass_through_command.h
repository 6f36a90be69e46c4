#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace corvane {

enum class DataDirection { kNone, kFromDevice, kToDevice };

// One SCSI command for the system's pass-through service, and what the system answered.
struct PassThroughCommand {
  static constexpr std::size_t kSenseCapacity = 32;

  // Host and driver status values that the emulation tells apart.
  static constexpr std::uint16_t kHostOk = 0x00;
  static constexpr std::uint16_t kHostTimeOut = 0x03;
  static constexpr std::uint16_t kDriverOk = 0x00;
  static constexpr std::uint16_t kDriverSense = 0x08;  // a flag: sense data came with the command
  static constexpr std::uint32_t kInfoCheck = 0x1;     // the system saw something abnormal

  DataDirection Direction = DataDirection::kNone;
  std::array<std::uint8_t, 16> Cdb{};
  std::uint8_t CdbLength = 0;
  std::uint8_t* Data = nullptr;
  std::uint32_t DataLength = 0;
  std::uint32_t TimeOutSeconds = 0;
  std::uint8_t SenseLength = 0;  // sense bytes wanted, at most kSenseCapacity

  std::uint8_t ScsiStatus = 0;
  std::uint8_t SenseLengthWritten = 0;
  std::uint16_t HostStatus = kHostOk;
  std::uint16_t DriverStatus = kDriverOk;
  std::uint32_t Info = 0;
  std::uint32_t Residual = 0;  // bytes of the data phase that were not transferred
  int SystemError = 0;         // errno of a call the system refused
  std::array<std::uint8_t, kSenseCapacity> Sense{};
};

}  // namespace corvane
