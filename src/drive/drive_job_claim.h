#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#include "platform/sleep_inhibition.h"
#include "transport/drive_claim_entry_points.h"

namespace corvane {

inline constexpr char kJobRunningText[] = ">>> ANOTHER BURN OR ERASE IS RUNNING";
inline constexpr char kDriveInUseText[] = ">>> DRIVE IN USE BY ANOTHER PROGRAM";

// The right to run the program's one burn or erase. They share the compilation tables, the
// disc records and the drive, so a second one is refused while the first holds its claim. It can
// also keep the drive from other programs (ClaimDevice) and the system from sleeping (KeepAwake)
// until it is released.
class TDriveJobClaim {
 public:
  // An empty claim when another job holds it.
  static TDriveJobClaim TryAcquire();
  // Whether any job holds the claim now.
  static bool Held();

  TDriveJobClaim() = default;
  ~TDriveJobClaim() { Release(); }
  TDriveJobClaim(TDriveJobClaim&& other) noexcept { *this = std::move(other); }
  TDriveJobClaim& operator=(TDriveJobClaim&& other) noexcept;
  TDriveJobClaim(const TDriveJobClaim&) = delete;
  TDriveJobClaim& operator=(const TDriveJobClaim&) = delete;

  explicit operator bool() const { return owns_; }
  // Keeps the drive at this address from other programs until Release, through the transport.
  // Only on a claim that owns the job.
  TDriveClaimResult ClaimDevice(std::uint8_t hostAdapter, std::uint8_t target, std::uint8_t lun);
  // Holds the lock until Release. Only on a claim that owns the job.
  void KeepAwake(platform::SleepInhibition lock);
  // Lets the drive, sleep and the next job go; does nothing on an empty claim.
  void Release();

 private:
  explicit TDriveJobClaim(bool owns) : owns_(owns) {}

  static std::atomic<bool> held_;
  bool owns_ = false;
  bool ownsDevice_ = false;
  std::uint8_t hostAdapter_ = 0;
  std::uint8_t target_ = 0;
  std::uint8_t lun_ = 0;
  platform::SleepInhibition awake_;
};

}  // namespace corvane
