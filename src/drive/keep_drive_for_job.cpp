#include <utility>

#include "drive/drive_job_claim.h"
#include "drive/scsi_device.h"
#include "platform/sleep_inhibitor.h"

namespace corvane {

bool TSCSIDevice::KeepDriveForJob(TDriveJobClaim& claim) {
  switch (claim.ClaimDevice(hostAdapter_, target_, lun_)) {
    case TDriveClaimResult::kInUse:
      DebugMessage(kDriveInUseText, kLogFailure);
      return false;
    case TDriveClaimResult::kClaimed:
    case TDriveClaimResult::kNoSuchDrive:  // the job's first command says what is wrong
    case TDriveClaimResult::kFailed:       // the system refused for another reason: the same
      break;
  }
  return true;
}

void TSCSIDevice::KeepAwakeForJob(TDriveJobClaim& claim, const std::string& why) {
  std::string failure;
  platform::SleepInhibition lock = platform::SystemSleepInhibitor().HoldOffSleep(why, failure);
  if (!lock) DebugMessage(">>> SLEEP IS NOT HELD OFF: " + failure, kLogProgress);
  claim.KeepAwake(std::move(lock));
}

}  // namespace corvane
