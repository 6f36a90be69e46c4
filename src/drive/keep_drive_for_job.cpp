#include "drive/drive_job_claim.h"
#include "drive/scsi_device.h"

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

}  // namespace corvane
