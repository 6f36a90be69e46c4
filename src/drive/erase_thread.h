#pragma once

#include <cstdint>

#include "drive/drive_job_claim.h"
#include "platform/thread.h"

namespace corvane {

class TSCSIDevice;

// Waits on its own thread for a drive that blanks or formats a disc by itself (immediate bit),
// raises the device's OnEraseDone and puts the drive back in its resting state.
//
// The budget counts the seconds the polls are meant to take, not the clock. Terminate ends the
// waiting early: the drive goes on erasing, and the erase is reported with an error since the
// disc is not known to be erased.
class TEraseThread final : public platform::Thread {
 public:
  // Seconds of polling allowed for a disc type (a DiscTypeNames index) and kind of erase.
  static std::uint16_t TimeBudgetFor(std::uint16_t discType, bool quick);

  TEraseThread(TSCSIDevice& Burner, std::uint16_t discType, std::uint16_t TimeBudget, TDriveJobClaim claim);
  ~TEraseThread() override;

  std::uint16_t TimeBudget() const { return timeBudget_; }

 protected:
  void Execute() override;

 private:
  // `elapsed` counts the milliseconds of the pauses taken, against the budget.
  void PollTestUnitReadyWhileNotReady(std::uint32_t& elapsed);
  void PollDiscInformationWhileNotReady(std::uint32_t& elapsed);
  // True when the drive was seen ready; false when the budget ran out or a stop was asked for.
  bool PollSenseUntilReady(std::uint32_t& elapsed);
  bool WithinBudget(std::uint32_t elapsed) const {
    return elapsed <= std::uint32_t{timeBudget_} * 1000 && !Terminated();
  }
  // Sleeps in short steps so that a stop request is seen soon.
  void Pause(std::uint32_t milliseconds) const;
  // A pause of the polls: short at first and doubling up to `interval`, so that a quick erase is
  // seen done soon; its length.
  std::uint32_t GrowingPause(std::uint32_t interval);
  std::uint8_t LastAsc() const;
  void RestoreRestingState();

  TSCSIDevice& burner_;
  const std::uint16_t discType_;
  const std::uint16_t timeBudget_;
  TDriveJobClaim claim_;
  std::uint32_t lastPause_ = 0;
};

}  // namespace corvane
