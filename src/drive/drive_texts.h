#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The fixed texts of the drive layer: status, host adapter and sense texts of failed commands, the
// sense code descriptions, and the messages the drive class writes.
namespace corvane::drive_texts {

// Transport status of a finished request; empty for pending and complete.
std::string_view StatusName(std::uint8_t status);

// Host adapter status of a request that completed with an error (status 04h).
std::string_view HostStatusName(std::uint8_t hostStatus);

// Target status of a request whose host adapter reported no error.
std::string_view TargetStatusName(std::uint8_t targetStatus);

// Sense key text; empty where the key has no text of its own (9 and 0Ch) so the caller keeps its own.
std::string_view SenseKeyName(std::uint8_t senseByte2);

// Description of an additional sense code and qualifier, when the pair is one we know.
std::optional<std::string_view> AscDescription(std::uint8_t asc, std::uint8_t ascq);

inline constexpr std::string_view kCheckCondition = "CHECK CONDITION";
inline constexpr std::string_view kTargetBusy = "TARGET BUSY";
inline constexpr std::string_view kUnknown = "UNKNOWN";
inline constexpr std::string_view kInvalidDevice = "INVALID DEVICE ID / NOT A CD OR DVD DRIVE";

}  // namespace corvane::drive_texts
