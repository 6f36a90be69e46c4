#pragma once

#include <cstdint>

// The optional entry points with which a provider library keeps a drive to one process for a
// burn or an erase, so that another program cannot write the same disc meanwhile:
//
//   extern "C" std::uint32_t CorvaneClaimDrive(std::uint8_t hostAdapter, std::uint8_t target,
//                                              std::uint8_t lun);   // a TDriveClaimResult
//   extern "C" void CorvaneReleaseDrive(std::uint8_t hostAdapter, std::uint8_t target,
//                                       std::uint8_t lun);
//
// A provider without them lets every program at its drives.
namespace corvane {

enum class TDriveClaimResult : std::uint32_t {
  kClaimed = 0,
  kInUse = 1,        // another program has it
  kNoSuchDrive = 2,  // nothing answers at that address
  kFailed = 3,       // the system refused for another reason
};

extern "C" {
using CorvaneClaimDriveProc = std::uint32_t(std::uint8_t hostAdapter, std::uint8_t target, std::uint8_t lun);
using CorvaneReleaseDriveProc = void(std::uint8_t hostAdapter, std::uint8_t target, std::uint8_t lun);
}

}  // namespace corvane

namespace corvane::aspi {

inline constexpr const char* kClaimDriveSymbol = "CorvaneClaimDrive";
inline constexpr const char* kReleaseDriveSymbol = "CorvaneReleaseDrive";

}  // namespace corvane::aspi
