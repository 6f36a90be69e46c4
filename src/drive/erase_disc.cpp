#include <cmath>
#include <string>

#include "drive/disc_type.h"
#include "drive/drive_job_claim.h"
#include "drive/erase_thread.h"
#include "drive/format_unit_lists.h"
#include "drive/scsi_device.h"

namespace corvane {
namespace {

// What the desktop shows as the reason sleep is held off.
constexpr char kEraseWhy[] = "Erasing a rewritable disc";

bool IsDvdWriteOnceOrRewritable(std::uint16_t type) {
  return type == kDiscDvdR || type == kDiscDvdRw || type == kDiscDvdRwSequential || type == kDiscDvdPlusRw;
}

}  // namespace

bool TSCSIDevice::EraseDisc(bool Quick) {
  TDriveJobClaim claim = TDriveJobClaim::TryAcquire();
  if (!claim) {
    DebugMessage(kJobRunningText, kLogFailure);
    return false;
  }
  ReapEraseThread();
  if (!KeepDriveForJob(claim)) return false;
  KeepAwakeForJob(claim, kEraseWhy);

  TestUnitReady(5000);
  StartStopUnit(false);
  SetDiscType(DetectDiscType());
  const auto waitForDrive = [this] { return TestUnitReady(5000) || WaitUntilReady(30000, 5000); };
  if (!waitForDrive()) return false;

  const std::uint16_t type = DiscType();
  if (type != kDiscDvdRam) {
    SetCdSpeed(ReadSpeed(), WriteSpeed());
    ResetWriteParameters(false, false, type);
  }
  const std::uint16_t speed = CurrentWriteSpeedX();
  if (!waitForDrive()) return false;

  std::string speedText;
  std::uint32_t dvdRamBlocks = 0;  // as the drive reports its disc; 0 when it did not
  if (IsDvdWriteOnceOrRewritable(type)) {
    speedText = std::to_string(std::lround(speed / 8.0)) + "X";
  } else if (type == kDiscDvdRam) {
    std::uint32_t blocks = 0;
    std::uint32_t blockLength = 0;
    if (ReadFormatCapacities(blocks, blockLength)) {
      disc_.Blocks = blocks;
      disc_.BlockLength = blockLength;
    }
    dvdRamBlocks = blocks;
    speedText = "1X";
  } else {
    speedText = std::to_string(speed) + "X";
  }
  DebugMessage(">>> ERASING " + std::string(DiscTypeName(type)) + " AT " + speedText, kLogProgress);

  bool started = false;
  if (type == kDiscDvdRam) {
    // Discs differ in size (2.6, 4.7, 9.4 GB): a format asks for what this one holds.
    started = dvdRamBlocks != 0 && FormatUnit(DvdRamFormatList(dvdRamBlocks));
  } else if (type == kDiscDvdPlusRw) {
    started = FormatUnit(kDvdPlusRwFormatList);
  } else {
    started = Blank(Quick);
  }
  if (!started) {
    SetErasing(false);
    claim.Release();
    RaiseEraseDone(true);
    return false;
  }

  const std::lock_guard lock(eraseThreadLock_);
  eraseThread_ =
      std::make_unique<TEraseThread>(*this, type, TEraseThread::TimeBudgetFor(type, Quick), std::move(claim));
  SetErasing(true);
  eraseThread_->Resume();
  return true;
}

void TSCSIDevice::AbortErase() {
  const std::lock_guard lock(eraseThreadLock_);
  if (eraseThread_) eraseThread_->Terminate();
}

void TSCSIDevice::StopErase() {
  std::unique_ptr<TEraseThread> thread;
  {
    const std::lock_guard lock(eraseThreadLock_);
    // Moved out so that the wait happens without the lock: a handler running on the erase thread
    // may call AbortErase, which needs it.
    thread = std::move(eraseThread_);
  }
  if (thread) thread->Terminate();
  // From the erase thread's own OnEraseDone it ends on its own; otherwise this waits for it.
  platform::Thread::Release(std::move(thread));
}

void TSCSIDevice::ReapEraseThread() {
  std::unique_ptr<TEraseThread> thread;
  {
    const std::lock_guard lock(eraseThreadLock_);
    thread = std::move(eraseThread_);
  }
  // A thread waiting for itself would never return, so on the erase thread the object is released
  // instead.
  if (thread && thread->IsCurrentThread()) {
    platform::Thread::Release(std::move(thread));
    return;
  }
  if (thread) thread->WaitFor();
}

void TSCSIDevice::RaiseEraseDone(bool withError) {
  // The handler may destroy this device, and itself with it.
  const TEraseDoneEvent done = OnEraseDone;
  if (done) done(*this, withError);
}

}  // namespace corvane
