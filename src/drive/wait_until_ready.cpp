#include <algorithm>

#include "drive/disc_type.h"
#include "drive/poll_pacer.h"
#include "drive/scsi_device.h"
#include "platform/sleep.h"

namespace corvane {
namespace {

constexpr std::uint8_t kNotReady = 0x04;  // ASC: logical unit not ready
constexpr std::int32_t kSlowDrivePollMs = 1500;
constexpr std::uint8_t kValidCurrentError = 0xF0;

}  // namespace

bool TSCSIDevice::WaitUntilReady(std::int32_t budgetMs, std::int32_t intervalMs,
                                 const std::function<bool()>& stop) {
  readySenseData_.fill(0);
  const auto stopped = [&stop] { return stop && stop(); };
  const auto lastAsc = [this] { return lastSense_[12]; };

  // Some drives answer nothing useful until they have settled.
  std::int32_t settling = 0;
  if (quirkDvrModel_ || QuirkSlowReady()) {
    do {
      if (stopped()) return false;
      platform::Sleep(kSlowDrivePollMs);
      settling += kSlowDrivePollMs;
      if (settling > budgetMs) return false;
      TestUnitReady(5000);
    } while (lastAsc() == kNotReady);
  }

  // The first look comes at once, the later ones after growing pauses: a drive that is ready
  // soon is not kept waiting for a whole interval.
  TPollPacer pacer(budgetMs - settling, intervalMs);
  const auto pause = [&] {
    if (stopped()) return false;
    const std::optional<std::int32_t> milliseconds = pacer.NextPause();
    if (!milliseconds) return false;
    if (*milliseconds > 0) platform::Sleep(static_cast<std::uint32_t>(*milliseconds));
    return true;
  };

  if (DiscType() == kDiscDvdRam) {
    // A formatting DVD-RAM is asked for its sense data before it counts as ready.
    readySenseData_[12] = kNotReady;
  } else {
    do {
      if (!pause()) return false;
      UpdateDiscInformation();
    } while (lastAsc() == kNotReady);
  }

  if (TestUnitReady(5000) && readySenseData_[12] == 0) return true;

  do {
    if (!pause()) return false;
    TestUnitReady(5000);
  } while (lastAsc() == kNotReady);

  // The first round judges the TEST UNIT READY just sent; every later one asks it again, since a
  // drive that hands its sense over with the command has none left for a second REQUEST SENSE.
  for (bool first = true;; first = false) {
    if (!first) TestUnitReady(5000);
    ReadReadySense();
    if (readySenseData_[12] == 0) return true;
    // A drive that is not becoming ready uses up the rest of the budget without pauses.
    const bool goOn = readySenseData_[12] == kNotReady ? pause() : !stopped() && pacer.ChargeWithoutPause();
    if (!goOn) return false;
  }
}

void TSCSIDevice::ReadReadySense() {
  readySenseData_.fill(0);
  // Fixed-format sense (response code 70h or 71h) came with the failed command.
  const bool senseCame = (lastSense_[0] & 0x7E) == 0x70;
  bool answered = true;
  if (senseCame) {
    std::copy_n(lastSense_.begin(), std::min(lastSense_.size(), readySenseData_.size()),
                readySenseData_.begin());
  } else {
    answered = RequestSense(readySenseData_);
  }
  // A drive that answers nothing (it has gone) is not ready, whatever the zeroed buffer says.
  if (!answered || readySenseData_[0] == kValidCurrentError) readySenseData_[12] = kNotReady;
}

}  // namespace corvane
