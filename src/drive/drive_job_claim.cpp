#include "drive/drive_job_claim.h"

#include "transport/aspi_provider.h"

namespace corvane {

std::atomic<bool> TDriveJobClaim::held_{false};

TDriveJobClaim TDriveJobClaim::TryAcquire() {
  bool expected = false;
  return TDriveJobClaim(held_.compare_exchange_strong(expected, true));
}

bool TDriveJobClaim::Held() {
  return held_.load();
}

TDriveJobClaim& TDriveJobClaim::operator=(TDriveJobClaim&& other) noexcept {
  if (this != &other) {
    Release();
    owns_ = std::exchange(other.owns_, false);
    ownsDevice_ = std::exchange(other.ownsDevice_, false);
    hostAdapter_ = other.hostAdapter_;
    target_ = other.target_;
    lun_ = other.lun_;
    awake_ = std::move(other.awake_);
  }
  return *this;
}

TDriveClaimResult TDriveJobClaim::ClaimDevice(std::uint8_t hostAdapter, std::uint8_t target, std::uint8_t lun) {
  if (!owns_) return TDriveClaimResult::kFailed;
  if (ownsDevice_) return TDriveClaimResult::kClaimed;
  const TDriveClaimResult result = ClaimDrive(hostAdapter, target, lun);
  if (result == TDriveClaimResult::kClaimed) {
    ownsDevice_ = true;
    hostAdapter_ = hostAdapter;
    target_ = target;
    lun_ = lun;
  }
  return result;
}

void TDriveJobClaim::KeepAwake(platform::SleepInhibition lock) {
  if (owns_) awake_ = std::move(lock);
}

void TDriveJobClaim::Release() {
  awake_.Release();
  if (ownsDevice_) ReleaseDrive(hostAdapter_, target_, lun_);
  ownsDevice_ = false;
  if (owns_) held_.store(false);
  owns_ = false;
}

}  // namespace corvane
