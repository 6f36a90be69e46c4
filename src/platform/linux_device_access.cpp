/*
 * Lists the sr devices, opens them and passes SCSI commands to them through the kernel's SG_IO
 * ioctl. The object holds just the two folder paths; a handle is a plain file descriptor that the
 * caller keeps, hands to the later calls and closes. Failures come back as return values, with the
 * system's error number from Open and SendCommand.
 */
#include "platform/linux_device_access.h"

#include <fcntl.h>
#include <scsi/scsi.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/byte_order.h"

namespace corvane {

// SendCommand copies the kernel's info flags unchanged, so the command's own constant must have
// the kernel's value.
static_assert(PassThroughCommand::kInfoCheck == SG_INFO_CHECK);

namespace {

// The N of a block device named "srN", or nothing for any other name.
std::optional<unsigned> SrNumber(std::string_view name) {
  constexpr std::string_view prefix = "sr";
  if (!name.starts_with(prefix) || name.size() == prefix.size()) return std::nullopt;
  unsigned number = 0;
  const char* const end = name.data() + name.size();
  const auto [stop, error] = std::from_chars(name.data() + prefix.size(), end, number);
  // The number must reach the end of the name: "sr1x" stops early and is refused, as is a number
  // too large for unsigned.
  if (error != std::errc{} || stop != end) return std::nullopt;
  return number;
}

int SgDirection(DataDirection direction) {
  switch (direction) {
    case DataDirection::kFromDevice:
      return SG_DXFER_FROM_DEV;
    case DataDirection::kToDevice:
      return SG_DXFER_TO_DEV;
    case DataDirection::kNone:
      break;
  }
  return SG_DXFER_NONE;
}

}  // namespace

LinuxDeviceAccess::LinuxDeviceAccess(std::filesystem::path blockClassFolder,
                                     std::filesystem::path deviceFolder)
    : blockClassFolder_(std::move(blockClassFolder)), deviceFolder_(std::move(deviceFolder)) {}

std::vector<std::string> LinuxDeviceAccess::ListDevices() {
  std::vector<unsigned> numbers;
  std::error_code error;
  // The error_code forms keep the walk from throwing on file system errors. A folder that cannot
  // be opened gives an empty list, and an error midway ends the walk with the names found so far.
  for (std::filesystem::directory_iterator it(blockClassFolder_, error), end; !error && it != end;
       it.increment(error)) {
    if (const auto number = SrNumber(it->path().filename().string())) numbers.push_back(*number);
  }
  // Sorting numbers rather than names puts sr2 before sr10.
  std::sort(numbers.begin(), numbers.end());

  std::vector<std::string> devices;
  devices.reserve(numbers.size());
  for (const unsigned number : numbers) {
    devices.push_back((deviceFolder_ / ("sr" + std::to_string(number))).string());
  }
  return devices;
}

int LinuxDeviceAccess::Open(const std::string& device, DeviceOpenMode mode, int& error) {
  // Non-blocking: a tray without a medium must not hold the open.
  const int access = mode == DeviceOpenMode::kReadOnly    ? O_RDONLY
                     : mode == DeviceOpenMode::kExclusive ? O_RDWR | O_EXCL
                                                          : O_RDWR;
  // O_CLOEXEC keeps the descriptor from passing to programs this process starts.
  const int handle = ::open(device.c_str(), access | O_NONBLOCK | O_CLOEXEC);
  if (handle >= 0) return handle;
  error = errno;
  return kNoHandle;
}

bool LinuxDeviceAccess::SendCommand(int handle, PassThroughCommand& command) {
  // An empty command, or one longer than its buffer, is refused before the kernel would read from
  // it.
  if (command.CdbLength == 0 || command.CdbLength > command.Cdb.size()) {
    command.SystemError = EINVAL;
    return false;
  }

  sg_io_hdr_t header{};
  header.interface_id = 'S';
  header.dxfer_direction = SgDirection(command.Direction);
  header.cmd_len = command.CdbLength;
  header.cmdp = command.Cdb.data();
  // The cap keeps the kernel from writing past the sense buffer when SenseLength asks for more
  // than it holds.
  header.mx_sb_len = std::min<unsigned char>(command.SenseLength, PassThroughCommand::kSenseCapacity);
  header.sbp = command.Sense.data();
  // Without a data phase the kernel refuses a transfer length.
  if (command.Direction != DataDirection::kNone) {
    header.dxfer_len = command.DataLength;
    header.dxferp = command.Data;
  }
  // SG_IO counts in milliseconds, so 30 seconds becomes 30000.
  header.timeout = command.TimeOutSeconds * 1000U;

  // A negative result means the request itself failed. A command that the drive answers with an
  // error status still gets past this point, so after a true return the caller must look at the
  // status fields.
  if (::ioctl(handle, SG_IO, &header) < 0) {
    command.SystemError = errno;
    return false;
  }

  command.ScsiStatus = header.status;
  command.SenseLengthWritten = std::min<unsigned char>(header.sb_len_wr, PassThroughCommand::kSenseCapacity);
  command.HostStatus = header.host_status;
  command.DriverStatus = header.driver_status;
  command.Info = header.info;
  // A negative residual becomes 0, since the unsigned field would turn it into a huge count.
  command.Residual = header.resid > 0 ? static_cast<std::uint32_t>(header.resid) : 0;
  return true;
}

std::optional<ScsiAddress> LinuxDeviceAccess::GetAddress(int handle) {
  // dev_id packs target id, LUN, channel and host number a byte each, lowest first.
  struct {
    std::uint32_t devId;
    std::uint32_t hostUniqueId;
  } idLun{};
  int busNumber = 0;
  // Both queries must succeed; a partial address is not returned.
  if (::ioctl(handle, SCSI_IOCTL_GET_IDLUN, &idLun) < 0) return std::nullopt;
  if (::ioctl(handle, SCSI_IOCTL_GET_BUS_NUMBER, &busNumber) < 0) return std::nullopt;

  std::uint8_t devId[4];
  // Writing the value out lowest byte first makes the indexes below independent of the host's byte
  // order. For 0x02010003 they give target 3, LUN 0 and channel 1; the port comes from the bus
  // number query instead of the top byte.
  byte_order::WriteLE32(devId, idLun.devId);
  ScsiAddress address;
  address.PortNumber = static_cast<std::uint8_t>(busNumber);
  address.PathId = devId[2];
  address.TargetId = devId[0];
  address.Lun = devId[1];
  return address;
}

bool LinuxDeviceAccess::Close(int handle) {
  // Linux releases the descriptor even when close reports an error, so it is never still open.
  ::close(handle);
  return true;
}

}  // namespace corvane
