/*
 * Describes as a small value why a command fails or why the drive is not ready, and names the
 * conditions the recorder reports. Commands hand one of the named constants to Fail, and
 * ToFixedFormat turns a value into the bytes a host reads. The constants are aggregates, so their
 * initializers depend on the member order key, asc, ascq and leave the progress fields at their
 * defaults.
 */
#pragma once

#include <array>
#include <cstdint>

namespace corvane::vr {

// One condition as a drive reports it: sense key, ASC and ASCQ, and for long operations a
// progress indication (0-65535) in the sense-key-specific bytes.
struct SenseData {
  std::uint8_t key = 0;
  std::uint8_t asc = 0;
  std::uint8_t ascq = 0;
  bool hasProgress = false;
  // The part done in 65536ths, so 0x8000 is half way; ToFixedFormat ignores it unless hasProgress
  // is set.
  std::uint16_t progress = 0;

  bool IsNoSense() const { return key == 0 && asc == 0 && ascq == 0; }
  // Progress is left out on purpose of the comparison: a kFormatInProgress value with its progress
  // filled in still equals the constant.
  friend bool operator==(const SenseData& a, const SenseData& b) {
    return a.key == b.key && a.asc == b.asc && a.ascq == b.ascq;
  }
};

// Reaches byte 17, the last of the sense-key-specific bytes that carry the progress.
inline constexpr std::size_t kFixedSenseLength = 18;

// Fixed format (response code 70h, additional length 10).
std::array<std::uint8_t, kFixedSenseLength> ToFixedFormat(const SenseData& sense);

namespace sense {
// ToFixedFormat writes the key unmasked into byte 2, whose high bits are flags in the fixed
// format, so a key must stay below 0x10.
inline constexpr std::uint8_t kKeyNotReady = 0x02;
inline constexpr std::uint8_t kKeyMediumError = 0x03;
inline constexpr std::uint8_t kKeyIllegalRequest = 0x05;
inline constexpr std::uint8_t kKeyUnitAttention = 0x06;

// What RequestSense reports when CurrentNotReady has nothing to tell.
inline constexpr SenseData kNone{};
inline constexpr SenseData kNotReady{kKeyNotReady, 0x04, 0x00};
inline constexpr SenseData kFormatInProgress{kKeyNotReady, 0x04, 0x04};
inline constexpr SenseData kOperationInProgress{kKeyNotReady, 0x04, 0x07};
inline constexpr SenseData kLongWriteInProgress{kKeyNotReady, 0x04, 0x08};
inline constexpr SenseData kNoMediumTrayClosed{kKeyNotReady, 0x3A, 0x01};
inline constexpr SenseData kNoMediumTrayOpen{kKeyNotReady, 0x3A, 0x02};
inline constexpr SenseData kWriteError{kKeyMediumError, 0x0C, 0x00};
inline constexpr SenseData kLossOfStreaming{kKeyMediumError, 0x0C, 0x09};
inline constexpr SenseData kUnrecoveredReadError{kKeyMediumError, 0x11, 0x00};
inline constexpr SenseData kPowerCalibrationAreaError{kKeyMediumError, 0x73, 0x03};
inline constexpr SenseData kParameterListLengthError{kKeyIllegalRequest, 0x1A, 0x00};
inline constexpr SenseData kInvalidOpcode{kKeyIllegalRequest, 0x20, 0x00};
inline constexpr SenseData kLbaOutOfRange{kKeyIllegalRequest, 0x21, 0x00};
inline constexpr SenseData kInvalidAddressForWrite{kKeyIllegalRequest, 0x21, 0x02};
inline constexpr SenseData kInvalidFieldInCdb{kKeyIllegalRequest, 0x24, 0x00};
inline constexpr SenseData kInvalidFieldInParameterList{kKeyIllegalRequest, 0x26, 0x00};
inline constexpr SenseData kCommandSequenceError{kKeyIllegalRequest, 0x2C, 0x00};
inline constexpr SenseData kCannotReadIncompatibleFormat{kKeyIllegalRequest, 0x30, 0x02};
inline constexpr SenseData kCannotWriteIncompatibleFormat{kKeyIllegalRequest, 0x30, 0x05};
inline constexpr SenseData kCannotFormatIncompatibleMedium{kKeyIllegalRequest, 0x30, 0x06};
inline constexpr SenseData kSavingParametersNotSupported{kKeyIllegalRequest, 0x39, 0x00};
inline constexpr SenseData kMediumRemovalPrevented{kKeyIllegalRequest, 0x53, 0x02};
inline constexpr SenseData kIllegalModeForTrack{kKeyIllegalRequest, 0x64, 0x00};
inline constexpr SenseData kNoMoreTrackReservations{kKeyIllegalRequest, 0x72, 0x05};
}  // namespace sense

}  // namespace corvane::vr
