#include "drive/erase_thread.h"

#include <algorithm>
#include <utility>

#include "drive/disc_type.h"
#include "drive/poll_pacer.h"
#include "drive/scsi_device.h"
#include "platform/sleep.h"
#include "transport/aspi_provider.h"

namespace corvane {
namespace {

constexpr std::uint8_t kNotReadyAsc = 0x04;
constexpr std::uint32_t kPauseStepMs = 100;
constexpr std::uint16_t kRestingPageType = kDiscCdRom;

}  // namespace

std::uint16_t TEraseThread::TimeBudgetFor(std::uint16_t discType, bool quick) {
  // Budgets are in the rough seconds that the poll loops count. Types 0 to 3, unknown included,
  // take this line: a full CD-RW blank gets 4500, or 75 minutes.
  if (discType < kDiscDvdRom) return quick ? 150 : 4500;
  if (discType == kDiscDvdRw) return quick ? 120 : 4440;
  return quick ? 600 : 4440;
}

TEraseThread::TEraseThread(TSCSIDevice& Burner, std::uint16_t discType, std::uint16_t TimeBudget,
                           TDriveJobClaim claim)
    : burner_(Burner), discType_(discType), timeBudget_(TimeBudget), claim_(std::move(claim)) {}

TEraseThread::~TEraseThread() {
  // Has to happen here: Execute uses this class's members, which would already be gone in the base
  // destructor.
  TerminateAndWait();
}

void TEraseThread::Execute() {
  std::uint32_t elapsed = 0;
  if (burner_.QuirkDvrModel()) PollTestUnitReadyWhileNotReady(elapsed);
  if (TSCSIDevice::QuirkSlowReady()) {
    PollTestUnitReadyWhileNotReady(elapsed);
    burner_.UpdateDiscInformation();
    Pause(5000);
  }

  bool ready = !Terminated() && burner_.TestUnitReady(5000) && burner_.UpdateDiscInformation();
  if (!ready) {
    if (discType_ != kDiscDvdRam) PollDiscInformationWhileNotReady(elapsed);
    PollTestUnitReadyWhileNotReady(elapsed);
    ready = PollSenseUntilReady(elapsed);
  }

  if (Terminated()) {
    // The drive is still erasing: the resting state would only be refused.
    burner_.RaiseEraseDone(true);
    if (Orphaned()) return;  // the device is gone
    claim_.Release();
    burner_.SetErasing(false);
    return;
  }
  if (ProviderName() == AspiProvider::kEmulationName) ReinitializeProvider();
  // A drive still at work when the budget ran out has not been seen to finish the erase.
  burner_.RaiseEraseDone(!ready);
  if (Orphaned()) return;  // the device is gone
  RestoreRestingState();
  claim_.Release();
  burner_.SetErasing(false);
}

void TEraseThread::PollTestUnitReadyWhileNotReady(std::uint32_t& elapsed) {
  do {
    if (!burner_.TestUnitReady(5000)) elapsed += GrowingPause(2000);
  } while (LastAsc() == kNotReadyAsc && WithinBudget(elapsed));
}

void TEraseThread::PollDiscInformationWhileNotReady(std::uint32_t& elapsed) {
  do {
    burner_.UpdateDiscInformation();
    if (LastAsc() == kNotReadyAsc) elapsed += GrowingPause(5000);
  } while (LastAsc() == kNotReadyAsc && WithinBudget(elapsed));
}

bool TEraseThread::PollSenseUntilReady(std::uint32_t& elapsed) {
  while (WithinBudget(elapsed)) {
    if (burner_.TestUnitReady(5000)) return true;
    burner_.ReadReadySense();
    if (burner_.ReadySenseData()[12] == 0) return true;
    elapsed += GrowingPause(2000);
  }
  return false;
}

std::uint32_t TEraseThread::GrowingPause(std::uint32_t interval) {
  lastPause_ = lastPause_ == 0 ? static_cast<std::uint32_t>(TPollPacer::kFirstPauseMs) : std::min(lastPause_ * 2, interval);
  Pause(lastPause_);
  return lastPause_;
}

void TEraseThread::Pause(std::uint32_t milliseconds) const {
  while (milliseconds > 0 && !Terminated()) {
    // Short steps let a termination request end the pause early: 5000 ms takes 50 steps, 250 ms is
    // split into 100, 100 and 50.
    const std::uint32_t step = std::min(milliseconds, kPauseStepMs);
    platform::Sleep(step);
    milliseconds -= step;
  }
}

std::uint8_t TEraseThread::LastAsc() const {
  return burner_.LastSense()[12];
}

void TEraseThread::RestoreRestingState() {
  // Results are ignored from here on, so a step the drive refuses does not hold up the others.
  burner_.ResetWriteParameters(false, false, kRestingPageType);
  burner_.SetCdSpeed(burner_.MaxReadSpeedX(), 2);
  burner_.RewindUnit();
  burner_.PreventAllowRemoval(true);
  burner_.StartStopUnit(false);
  burner_.RewindUnit();
  burner_.TestUnitReady(5000);
}

}  // namespace corvane
