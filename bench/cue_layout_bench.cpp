// Loads and lays out large cue sheets through the burner and prints the time per load-and-layout
// and the process's peak memory.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "burner/cue_burner.h"
#include "compilation/compilation_store.h"
#include "compilation/disc_units.h"
#include "compilation/msf_time.h"

namespace {

using corvane::TCueBurner;
using corvane::TLayoutResult;
using Clock = std::chrono::steady_clock;

// Together 99 * 99 = 9801 indexes, which at 2 sectors each span 19602 sectors of the image.
constexpr int kTracks = 99;
constexpr int kIndexesPerTrack = 99;
constexpr int kSectorsPerIndex = 2;

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new result; a value outside the list ends up as "unknown".
const char* ResultName(TLayoutResult result) {
  switch (result) {
    case corvane::lrDone:
      return "laid out";
    case corvane::lrNoFiles:
      return "refused: no files";
    case corvane::lrFileWithoutTracks:
      return "refused: file without tracks";
    case corvane::lrCueSheetFull:
      return "refused: cue sheet table full";
    case corvane::lrFileQueueFull:
      return "refused: file queue full";
    case corvane::lrSectorSizeNot2352:
      return "refused: sector size not 2352";
    case corvane::lrTrackWithoutIndex:
      return "refused: track without index";
    case corvane::lrUnsupportedTrackMode:
      return "refused: unsupported track mode";
  }
  return "unknown";
}

// Owns a temporary folder for the length of its scope. The constructor throws if the folder cannot
// be made, so Path() always names one that was created.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvane-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
  }
  ~ScratchFolder() {
    // A destructor must not throw, so errors of the removal go into this code.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// 99 tracks over one image; indexesPerTrack indexes each, the first optionally after a pregap.
std::filesystem::path WriteCueSheet(const std::filesystem::path& folder, const std::string& name,
                                    int indexesPerTrack, bool pregaps) {
  const std::filesystem::path path = folder / name;
  std::ofstream out(path);
  out << "FILE \"image.bin\" BINARY\n";
  // Runs on across the tracks: with 99 indexes each, track 1 starts at sector 0 and track 2 at
  // 198.
  std::int64_t position = 0;
  for (int track = 1; track <= kTracks; ++track) {
    out << "  TRACK " << corvane::PadNumber(2, "0", track) << " AUDIO\n";
    // A PREGAP is silence that is not in the image, so `position` does not move for it. Track 1
    // gets none.
    if (pregaps && track > 1) out << "    PREGAP 00:02:00\n";
    for (int index = 0; index < indexesPerTrack; ++index) {
      out << "    INDEX " << corvane::PadNumber(2, "0", index + 1) << " " << corvane::MSFText(position)
          << "\n";
      position += kSectorsPerIndex;
    }
  }
  return path;
}

// Linux reports ru_maxrss in KiB. It is the highest value since the process started, so it covers
// all measurements made before the call.
long PeakResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Loads and lays out one cue sheet repeatedly, timing the two steps apart. The results are read
// back from the shared compilation store, which holds what the last round left.
void Measure(TCueBurner& burner, const char* title, const std::filesystem::path& cue) {
  // Warm up once, then repeat for about a second.
  if (!burner.LoadCueFile(cue.string())) {
    std::printf("%s: load failed at line %d: %s\n", title, burner.LineNumber(), burner.LastError().c_str());
    return;
  }
  TLayoutResult result = burner.BuildLayout();
  const corvane::TFiles* file = corvane::TCompilationStore::Shared().Compilation.FirstFile();
  // Without a file in the compilation the count is shown as 0.
  const int indexes = file ? file->IndexCount : 0;

  int rounds = 0;
  Clock::duration loading{};
  Clock::duration layingOut{};
  // Runs at least 20 rounds and at least one second: rounds of 0.1 ms repeat about 10000 times,
  // rounds of 100 ms stop after 20.
  while (rounds < 20 || loading + layingOut < std::chrono::seconds(1)) {
    const Clock::time_point start = Clock::now();
    burner.LoadCueFile(cue.string());
    const Clock::time_point loaded = Clock::now();
    result = burner.BuildLayout();
    layingOut += Clock::now() - loaded;
    loading += loaded - start;
    ++rounds;
  }
  // Copies `rounds`, so it has to be defined after the loop. One second over 2000 rounds gives 500
  // us.
  const auto perRound = [rounds](Clock::duration total) {
    return std::chrono::duration<double, std::micro>(total).count() / rounds;
  };
  std::printf("%s\n", title);
  std::printf("  lines %d, indexes accepted %d, rounds %d\n", burner.LineNumber(), indexes, rounds);
  std::printf("  load %.1f us + layout %.1f us = %.1f us per load-and-layout\n", perRound(loading),
              perRound(layingOut), perRound(loading + layingOut));
  const corvane::TLayoutTables& tables = corvane::TCompilationStore::Shared().Layout;
  std::printf("  layout result %d (%s); cue sheet entries %d, file queue entries %d\n",
              static_cast<int>(result), ResultName(result), tables.CueSheetCount, tables.FileQueueCount);
}

}  // namespace

int main() {
  ScratchFolder folder;
  // One sector more than the indexes use: 19602 + 1 = 19603, so the last index, at 19600, lies
  // well inside the image.
  const std::int64_t sectors = std::int64_t{kTracks} * kIndexesPerTrack * kSectorsPerIndex + 1;
  { std::ofstream image(folder.Path() / "image.bin", std::ios::binary); }
  // Growing the file this way writes no data, so the image takes hardly any disk space where the
  // file system supports holes.
  std::filesystem::resize_file(folder.Path() / "image.bin",
                               static_cast<std::uintmax_t>(sectors * corvane::kSectorSize));  // sparse

  TCueBurner burner;
  // Chosen before the measurements, as both sheets are laid out for session at once.
  burner.SetWriteMethod(corvane::wmSAO);
  Measure(burner, "99 tracks x 99 indexes, session at once (more than the 256-entry tables hold)",
          WriteCueSheet(folder.Path(), "large.cue", kIndexesPerTrack, false));
  // The same 99 tracks with one index each and a pregap from track 2 on, over the same image.
  Measure(burner, "99 tracks x 1 index with pregaps, session at once (fits the tables)",
          WriteCueSheet(folder.Path(), "fits.cue", 1, true));
  std::printf("peak resident memory %ld KiB\n", PeakResidentKiB());
  return 0;
}
