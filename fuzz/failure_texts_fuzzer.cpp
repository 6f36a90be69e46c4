// The texts of failed commands: the status, host adapter, sense key and ASC/ASCQ texts, the
// system's reasons, and the log line built from all of them, reached the way a real failure
// reaches them, from what the system answered an SG_IO command through the pass-through
// emulation to the drive's failure line.
//
// Input: transport status, host status, target status, sense byte 2, ASC, ASCQ, opcode,
// host and driver status (16 bits each), error number, flags (bit 0 read-only), a device name
// (length byte), then the request (flags, CDB length, 16 CDB bytes, data length in 16 bits, the
// data) and the system's answer (carried out, error number, SCSI status, sense bytes written,
// host and driver status, info, 32 sense bytes).
// Properties: a failure line is one line made of the request and ends with the drive's text of
// the failure; no text is built from memory outside its buffers.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "drive/command_names.h"
#include "drive/drive_texts.h"
#include "drive/failure_line.h"
#include "drive/scsi_device.h"
#include "platform/device_access.h"
#include "support/fuzz_check.h"
#include "support/fuzz_input.h"
#include "transport/aspi_constants.h"
#include "transport/aspi_provider.h"
#include "transport/scsi_request.h"
#include "transport/spti_emulation.h"
#include "transport/system_failure_text.h"

namespace {

using corvane::fuzz::FuzzInput;

// One CD/DVD device whose every answer but the scan's INQUIRY comes from the fuzzer.
class FuzzedDevice final : public corvane::DeviceAccess {
 public:
  struct Answer {
    bool carriedOut = true;
    int systemError = 0;
    std::uint8_t scsiStatus = 0;
    std::uint8_t senseWritten = 0;
    std::uint16_t hostStatus = 0;
    std::uint16_t driverStatus = 0;
    std::uint32_t info = 0;
    std::array<std::uint8_t, corvane::PassThroughCommand::kSenseCapacity> sense{};
  };

  std::vector<std::string> ListDevices() override { return {"/dev/sr0"}; }
  int Open(const std::string&, corvane::DeviceOpenMode, int&) override { return 3; }
  std::optional<corvane::ScsiAddress> GetAddress(int) override { return corvane::ScsiAddress{}; }
  bool Close(int) override { return true; }

  bool SendCommand(int, corvane::PassThroughCommand& command) override {
    if (command.Cdb[0] == 0x12) {
      // A CD/DVD drive: device type 05h, blank identity.
      std::fill_n(command.Data, command.DataLength, std::uint8_t{' '});
      if (command.DataLength > 4) {
        command.Data[0] = 0x05;
        command.Data[4] = static_cast<std::uint8_t>(command.DataLength - 5);
      }
      return true;
    }
    if (!answer.carriedOut) {
      command.SystemError = answer.systemError;
      return false;
    }
    command.ScsiStatus = answer.scsiStatus;
    // The kernel writes no more sense than it was asked for.
    command.SenseLengthWritten = std::min(answer.senseWritten, command.SenseLength);
    std::copy_n(answer.sense.begin(), command.SenseLengthWritten, command.Sense.begin());
    command.HostStatus = answer.hostStatus;
    command.DriverStatus = answer.driverStatus;
    command.Info = answer.info;
    return true;
  }

  Answer answer;
};

// Error numbers of open(2) and SG_IO, and a few no call gives.
int ErrorNumber(std::uint8_t selector) {
  static constexpr int kErrors[] = {0,      EACCES, EPERM,  ENODEV, ENXIO,     ENOENT, EBUSY,  EIO,
                                    ENOMEM, EINVAL, EFAULT, EAGAIN, ETIMEDOUT, EROFS,  ENOSPC, 4095};
  return selector < 16 ? kErrors[selector] : selector - 16;
}

void CheckOneLine(const std::string& text) {
  FUZZ_CHECK(text.find('\n') == std::string::npos && text.find('\r') == std::string::npos);
  FUZZ_CHECK(text.find('\0') == std::string::npos);
}

void FormatTexts(FuzzInput& input) {
  const std::uint8_t status = input.Byte();
  const std::uint8_t hostStatus = input.Byte();
  const std::uint8_t targetStatus = input.Byte();
  const std::uint8_t senseByte2 = input.Byte();
  const std::uint8_t asc = input.Byte();
  const std::uint8_t ascq = input.Byte();
  const std::uint8_t opcode = input.Byte();
  for (const std::string_view text :
       {corvane::drive_texts::StatusName(status), corvane::drive_texts::HostStatusName(hostStatus),
        corvane::drive_texts::TargetStatusName(targetStatus), corvane::drive_texts::SenseKeyName(senseByte2),
        corvane::drive_texts::AscDescription(asc, ascq).value_or("none"),
        std::string_view(corvane::CommandNames()[opcode])}) {
    CheckOneLine(std::string(text));
  }
  FUZZ_CHECK(!corvane::CommandNames()[opcode].empty());

  const std::uint16_t host = input.Word();
  const std::uint16_t driver = input.Word();
  CheckOneLine(corvane::HostFailureText(host, driver));
  const int error = ErrorNumber(input.Byte());
  const bool readOnly = (input.Byte() & 1) != 0;
  const std::string device = input.Text(input.Byte() % 32);
  const std::string systemText = corvane::SystemErrorText(error, device, readOnly);
  FUZZ_CHECK(!systemText.empty());
  FUZZ_CHECK(!corvane::AccessDeniedText(device).empty());
}

corvane::TSCSIDevice& Drive(FuzzedDevice& system) {
  static corvane::TSCSIDevice* selected = [&system] {
    corvane::SptiEmulation::Instance().UseDeviceAccess(system);
    corvane::AspiProvider::Instance().SetSearchOrder([] { return std::vector<std::string>{}; });
    static corvane::TSCSIDevice drive;
    drive.UseDeviceAccess(system);
    if (!drive.InitializeASPI(true) || drive.DriveList().empty()) std::abort();
    drive.SelectDevice(drive.DriveList().front());
    return &drive;
  }();
  return *selected;
}

void ExecuteFailingCommand(FuzzInput& input) {
  static FuzzedDevice system;
  corvane::TSCSIDevice& drive = Drive(system);
  std::vector<std::string> lines;
  drive.OnDebugMessage = [&lines](corvane::TSCSIDevice&, const std::string& line, std::uint8_t) {
    lines.push_back(line);
  };

  corvane::TScsiRequest request;
  request.Flags = input.Byte() & (corvane::aspi::kFlagDataIn | corvane::aspi::kFlagDataOut);
  request.CdbLength = input.Byte();
  for (std::uint8_t& byte : request.Cdb) byte = input.Byte();
  std::vector<std::uint8_t> data = input.Bytes(input.Word() % 4097);
  request.DataLength = static_cast<std::uint32_t>(data.size());
  request.DataBuffer = data.empty() ? nullptr : data.data();

  FuzzedDevice::Answer& answer = system.answer;
  answer = {};
  answer.carriedOut = (input.Byte() & 1) == 0;
  answer.systemError = ErrorNumber(input.Byte());
  answer.scsiStatus = input.Byte();
  answer.senseWritten = input.Byte();
  answer.hostStatus = input.Word();
  answer.driverStatus = input.Word();
  answer.info = input.Long();
  for (std::uint8_t& byte : answer.sense) byte = input.Byte();

  FUZZ_CHECK(drive.ExecuteCommand(request, 0) == corvane::TSCSIDevice::kCommandSent);
  FUZZ_CHECK(request.Status != corvane::aspi::kStatusPending);
  const std::string& failure = drive.LastCommandError();
  CheckOneLine(failure);
  for (const std::string& line : lines) {
    CheckOneLine(line);
    FUZZ_CHECK(line.starts_with("<<< " + corvane::CommandNames()[request.Cdb[0]]));
    FUZZ_CHECK(line.ends_with(failure));
  }
  // The same request formatted on its own gives the same line.
  if (!lines.empty()) FUZZ_CHECK(lines.back() == corvane::FormatFailureLine(request, failure));
  drive.OnDebugMessage = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  FormatTexts(input);
  ExecuteFailingCommand(input);
  return 0;
}
