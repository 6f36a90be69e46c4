/*
 * Runs an erase from the check of the disc to the exit status. The job reports its end through a
 * JobCompletion on which the calling thread waits, while a stop signal calls AbortBurn from the
 * watcher's thread. The callback refers to a local object, so it is cleared before the method
 * returns.
 */
#include <chrono>
#include <thread>

#include "cli/cli_session.h"
#include "cli/exit_status.h"
#include "cli/interrupt_watcher.h"
#include "cli/job_completion.h"
#include "drive/disc_type.h"

namespace corvane::cli {

int CliSession::Erase() {
  const bool quick = options_.quickErase.value_or(true);
  // The window's checks: a quick erase also serves DVD-RAM, which reports no erasable bit.
  if (!burner_.IsDiscErasable() && (!quick || burner_.DetectDiscType() != kDiscDvdRam)) {
    output_.Failure("erase refused", quick ? "Disc is not Erasable" : "Disc is not eraseable");
    return kExitFailure;
  }

  JobCompletion completion;
  burner_.OnEraseDone = [&completion](TSCSIDevice&, bool withError) {
    completion.Finish(withError ? "error" : "");
  };
  burner_.SetWriteSpeed(0);
  // Comes after the disc checks, so that a failure they logged is not given as the reason for a
  // failed erase.
  ForgetFailures();
  InterruptWatcher interrupts([this] { burner_.AbortBurn(); });
  if (!burner_.EraseDisc(quick)) {
    burner_.OnEraseDone = nullptr;
    output_.Failure("erase failed to start", DriveReason());
    return kExitFailure;
  }
  const std::string error = completion.Wait();
  while (burner_.Erasing()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  burner_.OnEraseDone = nullptr;

  // Both conditions count: a signal that comes too late to spoil the erase still ends in success.
  if (interrupts.Interrupted() && !error.empty()) {
    output_.Failure("stopped waiting for the erase (Ctrl-C)",
                    "the drive may still be erasing; the disc may be unusable");
    return kExitFailure;
  }
  if (!error.empty()) {
    output_.Failure("ERASE PROCESS DONE WITH ERROR", DriveReason());
    return kExitFailure;
  }
  output_.Result("ERASE PROCESS DONE");
  return kExitSuccess;
}

}  // namespace corvane::cli
