/*
 * Turns error numbers and the host and driver status of a pass-through command into text for the
 * user, without keeping state. SptiEmulation::Execute takes SystemErrorText when a command was not
 * carried out and HostFailureText when it was, and stores the result with the drive. An empty text
 * means there is nothing to report, so Execute then records no failed request. AccessDeniedText
 * serves the device scan instead.
 */
#include "transport/system_failure_text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <string_view>
#include <system_error>

#include "platform/pass_through_command.h"

namespace corvane {
namespace {

constexpr std::string_view kAccessHint = "(GROUP cdrom)";

// The lambda takes unsigned char because std::toupper is undefined for negative values, which a
// plain char may hold.
std::string UpperCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

struct StatusName {
  std::uint16_t code;
  std::string_view symbol;
  std::string_view text;
};

// The host byte of Linux's SCSI midlayer (DID_*).
constexpr std::array<StatusName, 15> kHostStatus = {{
    {0x01, "DID_NO_CONNECT", "NO CONNECTION TO THE DEVICE"},
    {0x02, "DID_BUS_BUSY", "BUS BUSY"},
    {0x03, "DID_TIME_OUT", "TIMED OUT"},
    {0x04, "DID_BAD_TARGET", "BAD TARGET"},
    {0x05, "DID_ABORT", "COMMAND ABORTED"},
    {0x06, "DID_PARITY", "PARITY ERROR"},
    {0x07, "DID_ERROR", "HOST ADAPTER ERROR"},
    {0x08, "DID_RESET", "BUS RESET"},
    {0x09, "DID_BAD_INTR", "UNEXPECTED INTERRUPT"},
    {0x0A, "DID_PASSTHROUGH", "PASSED THROUGH"},
    {0x0B, "DID_SOFT_ERROR", "SOFT ERROR, RETRY"},
    {0x0C, "DID_IMM_RETRY", "RETRY"},
    {0x0D, "DID_REQUEUE", "REQUEUED"},
    {0x0E, "DID_TRANSPORT_DISRUPTED", "TRANSPORT DISRUPTED"},
    {0x0F, "DID_TRANSPORT_FAILFAST", "TRANSPORT FAILED"},
}};

// The low nibble of the driver byte (DRIVER_*); its high bits are flags such as DRIVER_SENSE.
constexpr std::array<StatusName, 7> kDriverStatus = {{
    {0x01, "DRIVER_BUSY", "DRIVER BUSY"},
    {0x02, "DRIVER_SOFT", "DRIVER SOFT ERROR"},
    {0x03, "DRIVER_MEDIA", "DRIVER MEDIA ERROR"},
    {0x04, "DRIVER_ERROR", "DRIVER ERROR"},
    {0x05, "DRIVER_INVALID", "DRIVER INVALID"},
    {0x06, "DRIVER_TIMEOUT", "DRIVER TIMED OUT"},
    {0x07, "DRIVER_HARD", "DRIVER HARD ERROR"},
}};

// Host status 07h gives "HOST ADAPTER ERROR (DID_ERROR)"; a code outside the table, such as 14h,
// gives "HOST STATUS 20", in decimal.
template <std::size_t N>
std::string NamedStatus(const std::array<StatusName, N>& names, std::uint16_t code, std::string_view what) {
  const auto found =
      std::find_if(names.begin(), names.end(), [code](const StatusName& n) { return n.code == code; });
  if (found == names.end()) return std::string(what) + " " + std::to_string(code);
  return std::string(found->text) + " (" + std::string(found->symbol) + ")";
}

}  // namespace

std::string SystemErrorText(int error, const std::string& device, bool readOnly) {
  switch (error) {
    case EACCES:
    case EPERM:
      if (readOnly) {
        return "PERMISSION DENIED: " + device + " IS OPEN READ-ONLY; WRITING NEEDS WRITE ACCESS " +
               std::string(kAccessHint);
      }
      return "PERMISSION DENIED: " + device + " " + std::string(kAccessHint);
    case ENODEV:
    case ENXIO:
    case ENOENT:
      return "DEVICE REMOVED";
    // No error number was set, so there is no system message worth quoting.
    case 0:
      return "COMMAND NOT CARRIED OUT (" + device + ")";
    default:
      // Only the message is upper-cased; the device name keeps its case, since paths are
      // case-sensitive.
      return "SYSTEM ERROR " + std::to_string(error) + ": " +
             UpperCase(std::generic_category().message(error)) + " (" + device + ")";
  }
}

std::string HostFailureText(std::uint16_t hostStatus, std::uint16_t driverStatus) {
  // A time-out gives no text here, because Execute reports it through the request's HostStatus.
  if (hostStatus == PassThroughCommand::kHostTimeOut) return {};
  if (hostStatus != PassThroughCommand::kHostOk) return NamedStatus(kHostStatus, hostStatus, "HOST STATUS");
  // The mask drops the sense flag 08h: a driver status of 08h becomes 0 and gives no text, while
  // 0Eh becomes 6, "DRIVER TIMED OUT".
  const std::uint16_t driverError = driverStatus & 0x07;
  if (driverError != PassThroughCommand::kDriverOk)
    return NamedStatus(kDriverStatus, driverError, "DRIVER STATUS");
  return {};
}

// ScanDrives passes the refused devices already joined, as in "/dev/sr0, /dev/sr1", and only when
// no drive at all was entered.
std::string AccessDeniedText(const std::string& devices) {
  return "PERMISSION DENIED: NO DRIVE CAN BE OPENED (" + devices +
         "); USING A DRIVE NEEDS READ AND WRITE ACCESS " + std::string(kAccessHint);
}

}  // namespace corvane
