#include <algorithm>

#include "drive/disc_type.h"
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
  // False when the waiting is to end.
  const auto sleepUnlessStopped = [&stop](std::int32_t milliseconds) {
    if (stop && stop()) return false;
    platform::Sleep(milliseconds > 0 ? static_cast<std::uint32_t>(milliseconds) : 0);
    return true;
  };
  std::int32_t remaining = budgetMs;
  const auto lastAsc = [this] { return lastSense_[12]; };

  // Some drives answer nothing useful until they have settled.
  if (quirkDvrModel_ || QuirkSlowReady()) {
    do {
      if (!sleepUnlessStopped(kSlowDrivePollMs)) return false;
      remaining -= kSlowDrivePollMs;
      if (remaining < 0) break;
      TestUnitReady(5000);
    } while (lastAsc() == kNotReady);
  }

  if (DiscType() == kDiscDvdRam) {
    // A formatting DVD-RAM is asked for its sense data before it counts as ready.
    readySenseData_[12] = kNotReady;
  } else {
    do {
      if (!sleepUnlessStopped(intervalMs)) return false;
      UpdateDiscInformation();
      remaining -= intervalMs;
      if (remaining < 0) return false;
    } while (lastAsc() == kNotReady);
  }

  if (TestUnitReady(5000) && readySenseData_[12] == 0) return true;

  do {
    if (!sleepUnlessStopped(intervalMs)) return false;
    remaining -= intervalMs;
    if (remaining < 0) return false;
    TestUnitReady(5000);
  } while (lastAsc() == kNotReady);

  // The first round judges the TEST UNIT READY just sent; every later one asks it again, since a
  // drive that hands its sense over with the command has none left for a second REQUEST SENSE.
  for (bool first = true;; first = false) {
    if (!first) TestUnitReady(5000);
    ReadReadySense();
    remaining -= intervalMs;
    if (remaining < 0) return false;
    if (readySenseData_[12] == kNotReady && !sleepUnlessStopped(intervalMs)) return false;
    if (readySenseData_[12] == 0) return true;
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
