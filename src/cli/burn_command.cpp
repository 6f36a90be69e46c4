/*
 * Fills the burner with the files of the command line, then either tells whether they can be
 * burned or burns them, reads the disc back and ejects it as asked. Check loads the compilation
 * itself, while Burn relies on Run having loaded it before the drive layer was opened. The burn
 * goes on while Burn waits: OnWriteDone hands its error text to the JobCompletion, and an empty
 * text means success. Failure lines are printed where the failure is found, so callers just pass
 * on false or the exit status.
 */
#include <signal.h>
#include <string.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include "burner/burn_verifier.h"
#include "cli/cli_session.h"
#include "cli/exit_status.h"
#include "cli/interrupt_watcher.h"
#include "cli/job_completion.h"
#include "cli/progress_reporter.h"
#include "compilation/compilation_errors.h"
#include "compilation/compilation_store.h"
#include "compilation/disc_limits.h"
#include "compilation/disc_units.h"
#include "compilation/msf_time.h"

namespace corvane::cli {
namespace {

constexpr std::int64_t kMebibyte = 1048576;

// Goes by the extension alone, in either case: "DISC.CUE" is a cue sheet, and one saved as
// "disc.txt" is taken for audio.
bool IsCueSheet(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".cue";
}

std::string StopSignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "Ctrl-C";
    case SIGHUP:
      return "the terminal closing (SIGHUP)";
    default:
      // sigabbrev_np leaves out the prefix, so SIGTERM comes back as "TERM" and reads "SIGTERM"
      // here.
      return std::string("SIG") + sigabbrev_np(signal);
  }
}

std::string MethodName(TWriteMethod method) {
  switch (method) {
    case wmDAO:
      return "disc at once";
    case wmSAO:
      return "session at once";
    case wmTAO:
      return "track at once";
  }
  return "?";
}

}  // namespace

bool CliSession::LoadCompilation() {
  if (!LoadFiles()) return false;
  // Texts given on the command line stand over the cue sheet's; asking for one asks for CD-TEXT.
  if (options_.title) burner_.SetCDTitle(*options_.title);
  if (options_.performer) burner_.SetCDPerformer(*options_.performer);
  // The second argument goes by whether a text was given, not by what it holds, so an empty
  // --title= still asks for CD-TEXT.
  burner_.SetWriteCdText(options_.cdText, options_.title || options_.performer);
  return true;
}

bool CliSession::LoadFiles() {
  const std::vector<std::string>& files = options_.files;
  // The paths are checked before anything is loaded or measured. The error_code overload does not
  // throw, so a path that cannot be examined is refused like one that does not exist, as is a
  // directory.
  for (const std::string& file : files) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
      output_.Failure("cannot burn '" + file + "'", "no such file");
      return false;
    }
  }
  if (files.size() == 1 && IsCueSheet(files.front())) {
    try {
      if (burner_.LoadCueFile(files.front())) return true;
      output_.Failure("ERROR LOADING CUE FILE AT LINE # " + std::to_string(burner_.LineNumber()),
                      burner_.LastError());
    } catch (const TConversionError& error) {
      output_.Failure("ERROR LOADING CUE FILE AT LINE # " + std::to_string(burner_.LineNumber()),
                      std::string("INVALID TIME: ") + error.what());
    } catch (const std::exception& error) {
      output_.Failure("ERROR LOADING CUE FILE '" + files.front() + "'", error.what());
    }
    return false;
  }
  // A lone cue sheet has returned by now, so one found here stands among other files. Measuring
  // the files one by one lets the refusal name the file at fault before LoadWaveFiles gets the
  // whole list.
  for (const std::string& file : files) {
    if (IsCueSheet(file)) {
      output_.Failure("cannot burn '" + file + "'", "a cue sheet is burned alone, without other files");
      return false;
    }
    std::string reason;
    if (!burner_.MeasureAudioFile(file, reason)) {
      output_.Failure("cannot burn '" + file + "'", reason);
      return false;
    }
  }
  if (!burner_.LoadWaveFiles(files)) {
    output_.Failure("cannot build the compilation", burner_.LastError());
    return false;
  }
  return true;
}

void CliSession::ShowTracks(bool asResult) {
  const auto show = [this, asResult](const std::string& line) {
    if (asResult) {
      output_.Result(line);
    } else {
      output_.Note(line);
    }
  };
  const std::vector<TTrackSummary> tracks = burner_.Tracks();
  std::string disc = burner_.CDTitle();
  // The separators appear only between parts that exist: title A and performer B give "A / B", a
  // performer alone gives "B".
  if (!burner_.CDPerformer().empty()) disc += (disc.empty() ? "" : " / ") + burner_.CDPerformer();
  if (!burner_.CDCatalog().empty())
    disc += (disc.empty() ? "" : "  ") + std::string("catalog ") + burner_.CDCatalog();
  if (!disc.empty()) show("Disc      " + disc);
  for (const TTrackSummary& track : tracks) {
    std::string line = "Track " + PadNumber(2, "0", track.Number) + "  " + MSFText(track.Sectors);
    if (track.PregapSectors > 0) line += " (pregap " + MSFText(track.PregapSectors) + ")";
    std::string name = track.Title;
    if (!track.Performer.empty()) name += (name.empty() ? "" : " / ") + track.Performer;
    line += "  " + (name.empty() ? std::filesystem::path(track.FileName).filename().string() : name);
    if (!track.Isrc.empty()) line += "  ISRC " + track.Isrc;
    show(line);
  }
  if (!tracks.empty()) show("Total     " + MSFText(DiscSectors(tracks)));
}

int CliSession::Check() {
  if (!LoadCompilation()) return kExitFailure;
  ShowTracks(true);
  burner_.SetWriteMethod(options_.method);
  if (const TLayoutResult result = burner_.BuildLayout(); result != lrDone) {
    output_.Failure("cannot be burned by " + MethodName(options_.method), LayoutRefusalText(result));
    return kExitFailure;
  }
  // CdLimitRefusal looks at the layout in the shared store, so it has to come after BuildLayout
  // has succeeded. An empty refusal means the limits are kept.
  if (const std::string refusal = CdLimitRefusal(TCompilationStore::Shared().Layout); !refusal.empty()) {
    output_.Failure("cannot be burned by " + MethodName(options_.method), refusal);
    return kExitFailure;
  }
  output_.Result("Can be burned by " + MethodName(options_.method) + ": " +
                 std::to_string(burner_.TotalBytes() / kSectorSize) + " sectors");
  return kExitSuccess;
}

void CliSession::ApplyBurnSettings() {
  burner_.SetWriteMethod(options_.method);
  burner_.SetTestWrite(options_.testWrite);
  burner_.SetUnderrunProtection(options_.underrunProtection);
  burner_.SetPerformOPC(options_.performOpc);
  burner_.SetFinalizeDisc(options_.finalize);
  // The option counts MiB: the default 4 becomes 4194304 bytes.
  burner_.SetCacheSize(options_.cacheMiB * kMebibyte);
  burner_.SetWriteSpeed(options_.speed);
}

int CliSession::Burn() {
  ShowTracks();
  ApplyBurnSettings();

  JobCompletion completion;
  // The callback refers to a local of Burn, so OnWriteDone is cleared both after a failed start
  // and after the wait, before completion goes away.
  burner_.OnWriteDone = [&completion](TCueBurner&, const std::string& error) { completion.Finish(error); };
  std::unique_ptr<TBurnVerifier> verifier;
  // The verifier has to know the burner before the burn begins, since VerifyBurn later asks it
  // what was recorded.
  if (options_.verify) verifier = std::make_unique<TBurnVerifier>(burner_);

  ForgetFailures();
  std::string error;
  int stopSignal = 0;
  {
    // Only the burn is stopped by Ctrl-C; a verify or an eject after it ends as Ctrl-C ends programs.
    InterruptWatcher interrupts([this] {
      // Burn keeps waiting after this, so a stopped burn still ends through its error text below.
      output_.Note("stopping: the drive is flushed and the disc closed first, which takes a while");
      burner_.AbortBurn();
    });
    if (!burner_.BurnCD()) {
      burner_.OnWriteDone = nullptr;
      // A start that failed may already have reported through OnWriteDone; that text is preferred
      // to what the drive layer logged.
      const auto cacheError = completion.Result();
      output_.Failure("burn not started", cacheError ? *cacheError : DriveReason());
      return kExitFailure;
    }
    output_.Note("Burning " + std::to_string(burner_.TotalBytes() / kSectorSize) + " sectors by " +
                 MethodName(options_.method) + (options_.testWrite ? " (test write)" : "") + " on " +
                 burner_.SelectedEntry());
    ProgressReporter progress(burner_, output_);
    error = completion.Wait();
    progress.Stop();
    // The signal has to be read inside this block, because the watcher is destroyed at its end.
    stopSignal = interrupts.Signal();
    const auto lowest = progress.LowestDriveBufferPercent();
    output_.Note("Lowest drive buffer fill: " +
                 (lowest ? std::to_string(*lowest) + "%" : std::string("not reported")));
  }
  burner_.OnWriteDone = nullptr;

  // A signal alone does not make a failure: when the burn finished without an error anyway, it
  // counts as done and goes on to verify and eject.
  if (stopSignal != 0 && !error.empty()) {
    output_.Failure("burn stopped by " + StopSignalName(stopSignal) + " (" + error + ")",
                    "the disc may be unusable");
    return kExitInterrupted;
  }
  if (!error.empty()) {
    output_.Failure("WRITE PROCESS DONE WITH ERROR", error);
    return kExitFailure;
  }
  output_.Result("WRITE PROCESS DONE");

  int status = kExitSuccess;
  if (verifier) status = VerifyBurn(*verifier);
  // A failed verify leaves the disc in the drive, and its status is the one returned.
  if (status == kExitSuccess && options_.eject) status = EjectMedium();
  return status;
}

int CliSession::VerifyBurn(TBurnVerifier& verifier) {
  const std::int64_t dataSectors = verifier.DataSectorsRecorded();
  if (verifier.SectorsRecorded() == 0) {
    output_.Failure("cannot verify", "the burn wrote no audio; --verify compares audio sectors only");
    return kExitFailure;
  }
  output_.Note("Verifying " + std::to_string(verifier.SectorsRecorded()) + " audio sectors (read offset " +
               std::to_string(options_.readOffsetSamples) + " samples)");
  const TVerifyResult result = verifier.Verify(options_.readOffsetSamples);
  std::string skipped;
  if (dataSectors > 0) skipped += ", " + std::to_string(dataSectors) + " of data tracks not compared";
  if (result.SectorsSkipped > 0)
    skipped +=
        ", " + std::to_string(result.SectorsSkipped) + " before address 0 or at the edges not compared";
  if (result.SectorsUnreachable > 0)
    skipped += ", " + std::to_string(result.SectorsUnreachable) + " out of the drive's reach not compared";
  if (result.Passed()) {
    output_.Result("VERIFY DONE: " + std::to_string(result.SectorsCompared) + " sectors identical" + skipped);
    return kExitSuccess;
  }
  if (result.SectorsDiffering == 0 && !result.IdentityDifference.empty()) {
    output_.Failure("verify failed", result.IdentityDifference);
    return kExitFailure;
  }
  if (result.SectorsDiffering == 0) {
    // Passed() was false with nothing differing and the identities agreeing, which leaves
    // SectorsCompared at 0.
    output_.Failure("verify failed", "no sector could be compared" + skipped);
    return kExitFailure;
  }
  // LBA 0 lies two seconds into the disc, at 75 sectors a second, hence the 150: a first
  // difference at LBA 75 is shown as the time of sector 225, three seconds.
  std::string why = std::to_string(result.SectorsDiffering) + " of " +
                    std::to_string(result.SectorsCompared) + " sectors differ, the first at LBA " +
                    std::to_string(result.FirstDifference) + " (" + MSFText(result.FirstDifference + 150) +
                    ")" + skipped;
  if (!result.ReadError.empty()) why += "; read error: " + result.ReadError;
  output_.Failure("verify failed", why);
  return kExitFailure;
}

}  // namespace corvane::cli
