// Burns a cue sheet session at once on the first drive and waits for the outcome: the smallest
// program over the engine. With CORVANE_ASPI_LIBRARY naming the virtual recorder's provider
// library, the disc lands in the recorder's folder.
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

#include "burner/cue_burner.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CUE-SHEET\n", argv[0]);
    return 2;
  }
  corvane::TCueBurner burner;
  burner.OnDebugMessage = [](corvane::TSCSIDevice&, const std::string& line, std::uint8_t) {
    std::fprintf(stderr, "%s\n", line.c_str());
  };
  if (!burner.InitializeASPI(false) || burner.DriveList().empty()) {
    std::fprintf(stderr, "no drive\n");
    return 1;
  }
  burner.SelectDevice(burner.DriveList().front());
  burner.SetWriteMethod(corvane::wmSAO);
  burner.SetCacheSize(4 * 1048576);
  if (!burner.LoadCueFile(argv[1])) {
    std::fprintf(stderr, "line %d: %s\n", burner.LineNumber(), burner.LastError().c_str());
    return 1;
  }

  std::mutex mutex;
  std::condition_variable done;
  std::optional<std::string> outcome;
  burner.OnWriteDone = [&](corvane::TCueBurner&, const std::string& error) {
    const std::lock_guard lock(mutex);
    outcome = error;
    done.notify_one();
  };
  if (!burner.BurnCD() && !outcome) return 1;  // refused: the log says why
  std::unique_lock lock(mutex);
  done.wait(lock, [&] { return outcome.has_value(); });
  std::fprintf(stderr, "%s\n", outcome->empty() ? "burned" : outcome->c_str());
  return outcome->empty() ? 0 : 1;
}
