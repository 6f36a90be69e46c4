/*
 * Lets one burn or erase run at a time through a single program-wide flag that claim objects take
 * and give back.
 */
#include "drive/drive_job_claim.h"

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
    owns_ = other.owns_;
    other.owns_ = false;
  }
  return *this;
}

void TDriveJobClaim::Release() {
  // Only the owner clears the flag; an empty or moved-from claim must not end another job's hold.
  if (owns_) held_.store(false);
  owns_ = false;
}

}  // namespace corvane
