// The same session-at-once burn of ten WAV files to the virtual recorder in its fastest mode (not
// real time), once by Corvane's engine through the provider library and once by cdrdao (Debian's
// package) through `corvane-virtual-recorder run`, each in a process of its own.
//
//   burn_vs_cdrdao_bench [megabytes of audio, default 700] [folder, default the system's temp]
//                        [busy processes beside the burns, default 0] [rounds, default 1]
//
// For each burn: the wall time of its process, the streaming phase (the first to the last
// WRITE (10), as the recorder's trace lines arrive), the time outside it, the CPU time of its
// process tree per GB written and its peak resident memory; then Corvane's figures over cdrdao's.
// The two disc images are compared byte for byte, and each track with the file it came from.
// With several rounds the two take turns going first, and the medians follow.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "burned_image_check.h"
#include "burner/cue_burner.h"
#include "busy_processes.h"
#include "spawned_process.h"
#include "trace_write_times.h"
#include "wave_files.h"
#include "scratch_folder.h"

namespace {

namespace bench = corvane::bench;
using corvane::TCueBurner;

constexpr std::int64_t kCacheSize = 4194304;  // the main window's default
constexpr int kFileCount = 10;
constexpr const char* kEngineBurn = "--engine-burn";

// The child's side: burns the files with the engine and prints when its steps ended.
int EngineBurn(const std::vector<std::string>& files) {
#ifndef CORVANE_VIRTUAL_RECORDER_LIBRARY
  (void)files;
  return 1;
#else
  ::setenv("CORVANE_ASPI_LIBRARY", CORVANE_VIRTUAL_RECORDER_LIBRARY, 1);
  TCueBurner burner;
  if (!burner.InitializeASPI(false) || burner.DriveList().empty()) {
    std::printf("the virtual recorder did not load\n");
    return 1;
  }
  burner.SelectDevice(burner.DriveList().front());
  burner.SetWriteMethod(corvane::wmSAO);
  burner.SetCacheSize(kCacheSize);
  if (!burner.LoadWaveFiles(files)) {
    std::printf("the files did not load\n");
    return 1;
  }
  std::mutex mutex;
  std::condition_variable done;
  std::optional<std::string> outcome;
  burner.OnWriteDone = [&](TCueBurner&, const std::string& error) {
    const std::lock_guard lock(mutex);
    outcome = error;
    done.notify_all();
  };
  const double started = bench::MonotonicSeconds();
  if (!burner.BurnCD()) {
    std::printf("the burn did not start\n");
    return 1;
  }
  {
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return outcome.has_value(); });
  }
  const double ended = bench::MonotonicSeconds();
  if (!outcome->empty()) {
    std::printf("the burn failed: %s\n", outcome->c_str());
    return 1;
  }
  std::printf("burn started %.6f\nburn done %.6f\n", started, ended);
  return 0;
#endif
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A time the engine's child printed as "<what> <seconds>".
double PrintedTime(const std::string& output, const std::string& what) {
  const std::size_t at = output.find(what + ' ');
  return at == std::string::npos ? 0 : std::atof(output.c_str() + at + what.size() + 1);
}

bool InPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (!folder.empty() && ::access((std::filesystem::path(folder) / program).c_str(), X_OK) == 0)
      return true;
  }
  return false;
}

// cdrdao takes WAVE files only through its own TOC format (its cue files name one binary file).
// Two seconds of pregap before every track, as the engine lays out a list of files: track 1's
// come after the disc's first two seconds, both programs then record the same sectors.
void WriteToc(const std::filesystem::path& toc, const std::vector<std::string>& files) {
  std::ofstream out(toc);
  out << "CD_DA\n";
  for (const std::string& file : files) out << "TRACK AUDIO\nPREGAP 00:02:00\nFILE \"" << file << "\" 0\n";
}

struct Burn {
  std::string name;
  std::filesystem::path drive;
  std::filesystem::path log;
  bench::SpawnedRun run;
  bench::WriteTimes writes;

  double StreamingSeconds() const { return writes.StreamingSeconds(); }
  double FixedSeconds() const { return run.WallSeconds() - StreamingSeconds(); }
  double StreamingMBps() const { return static_cast<double>(writes.bytes) / 1e6 / StreamingSeconds(); }
  double CpuPerGB() const { return run.CpuSeconds() / (static_cast<double>(writes.bytes) / 1e9); }
};

// Runs `command` against a fresh drive of its own, its trace read as it comes.
Burn RunBurn(const std::string& name, const std::filesystem::path& folder,
             const std::vector<std::string>& command) {
  Burn burn{name, folder / (name + "-drive"), folder / (name + ".log"), {}, {}};
  const auto settings = folder / (name + ".conf");
  const auto trace = folder / (name + ".trace");
  std::ofstream(settings) << "trace_file = " << trace.string()
                          << "\ntrace_flush = yes\n[drive]\nfolder = " << burn.drive.string()
                          << "\nwrite_capabilities = 0x17\n";
  ::setenv("CORVANE_VIRTUAL_RECORDER", settings.c_str(), 1);
  // The burn before must not be written back to the disk while this one runs.
  ::sync();
  bench::TraceWriteTimes times(trace);
  if (!times.Reading()) {
    std::fprintf(stderr, "cannot read a trace FIFO at %s\n", trace.c_str());
    std::exit(1);
  }
  burn.run = bench::SpawnAndWait(command, burn.log);
  burn.writes = times.Finish();
  if (!burn.run.Succeeded() || burn.writes.writes == 0 || burn.writes.failedWrites != 0) {
    std::fprintf(stderr, "the %s burn failed (%ld writes, %ld failed); its output:\n%s\n", name.c_str(),
                 burn.writes.writes, burn.writes.failedWrites, ReadText(burn.log).c_str());
    std::exit(1);
  }
  return burn;
}

// What one burn shows, and the middle of several.
struct Figures {
  double wall = 0;
  double streaming = 0;
  double megabytesPerSecond = 0;
  double fixed = 0;
  double cpuPerGB = 0;
  double peakMegabytes = 0;

  static Figures Of(const Burn& burn) {
    return {burn.run.WallSeconds(), burn.StreamingSeconds(), burn.StreamingMBps(),
            burn.FixedSeconds(),    burn.CpuPerGB(),         burn.run.PeakMegabytes()};
  }
  static Figures Median(std::vector<Figures> all) {
    const auto middle = [&all](double Figures::*field) {
      std::vector<double> values;
      for (const Figures& f : all) values.push_back(f.*field);
      std::sort(values.begin(), values.end());
      const std::size_t n = values.size();
      return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    };
    return {middle(&Figures::wall),  middle(&Figures::streaming), middle(&Figures::megabytesPerSecond),
            middle(&Figures::fixed), middle(&Figures::cpuPerGB),  middle(&Figures::peakMegabytes)};
  }
};

void PrintHeader() {
  std::printf("%-16s %8s %11s %8s %8s %9s %8s\n", "", "wall s", "streaming s", "MB/s", "fixed s", "cpu s/GB",
              "peak MB");
}

void PrintFigures(const std::string& name, const Figures& f) {
  std::printf("%-16s %8.3f %11.3f %8.1f %8.3f %9.3f %8.1f\n", name.c_str(), f.wall, f.streaming,
              f.megabytesPerSecond, f.fixed, f.cpuPerGB, f.peakMegabytes);
}

void PrintRatios(const Figures& engine, const Figures& cdrdao) {
  const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  std::printf("%-16s %8.2f %11.2f %8.2f %8.2f %9.2f %8.2f\n", "corvane/cdrdao",
              ratio(engine.wall, cdrdao.wall), ratio(engine.streaming, cdrdao.streaming),
              ratio(engine.megabytesPerSecond, cdrdao.megabytesPerSecond), ratio(engine.fixed, cdrdao.fixed),
              ratio(engine.cpuPerGB, cdrdao.cpuPerGB), ratio(engine.peakMegabytes, cdrdao.peakMegabytes));
}

void PrintTargets(const Figures& engine, const Figures& cdrdao) {
  const double speedup =
      cdrdao.megabytesPerSecond > 0 ? engine.megabytesPerSecond / cdrdao.megabytesPerSecond : 0;
  std::printf("targets: streaming %.2f times cdrdao's (1.5 %s); fixed time %.3f s (under 0.5 s %s)\n",
              speedup, speedup >= 1.5 ? "met" : "MISSED", engine.fixed,
              engine.fixed < 0.5 ? "met" : "MISSED");
}

// Where each fixed time goes: before the first WRITE (10) and after the last.
void PrintFixedTimes(const Burn& engine, const Burn& cdrdao) {
  const std::string engineOutput = ReadText(engine.log);
  const double burnStarted = PrintedTime(engineOutput, "burn started");
  const double burnDone = PrintedTime(engineOutput, "burn done");
  std::printf(
      "corvane fixed: %.3f s to BurnCD (process, provider, files), %.3f s to the first WRITE, "
      "%.3f s from the last WRITE to the burn's end, %.3f s to the process's end\n",
      burnStarted - engine.run.startSeconds, engine.writes.firstSeconds - burnStarted,
      burnDone - engine.writes.lastSeconds, engine.run.endSeconds - burnDone);
  std::printf("cdrdao fixed:  %.3f s to the first WRITE, %.3f s from the last WRITE to the process's end\n",
              cdrdao.writes.firstSeconds - cdrdao.run.startSeconds,
              cdrdao.run.endSeconds - cdrdao.writes.lastSeconds);
  std::printf("WRITE (10) commands: corvane %ld of %.1f KB, cdrdao %ld of %.1f KB on average\n",
              engine.writes.writes,
              static_cast<double>(engine.writes.bytes) / 1e3 / static_cast<double>(engine.writes.writes),
              cdrdao.writes.writes,
              static_cast<double>(cdrdao.writes.bytes) / 1e3 / static_cast<double>(cdrdao.writes.writes));
}

// Both drives' discs side by side, and each against the files; true when all agree.
bool CompareDiscs(const Burn& engine, const Burn& cdrdao, const std::vector<std::int64_t>& sampleBytes) {
  const bool sameLayout = bench::RecordedLayout(engine.drive / "layout.txt") ==
                          bench::RecordedLayout(cdrdao.drive / "layout.txt");
  const bench::FileComparison images =
      bench::CompareFiles(engine.drive / "disc.img", cdrdao.drive / "disc.img");
  const std::string engineAudio =
      bench::CheckTrackAudio(engine.drive / "disc.img", engine.drive / "layout.txt", sampleBytes);
  const std::string cdrdaoAudio =
      bench::CheckTrackAudio(cdrdao.drive / "disc.img", cdrdao.drive / "layout.txt", sampleBytes);
  std::printf("recorded layouts (tracks, index points, lead-out): %s\n",
              sameLayout ? "the same" : "DIFFERENT");
  if (images.Identical()) {
    std::printf("disc images (LBA -150 to the lead-out, pregaps included): identical, %ju bytes\n",
                images.bytesA);
  } else {
    std::printf("disc images: DIFFERENT: %ju and %ju bytes, first difference at byte %jd\n", images.bytesA,
                images.bytesB,
                images.firstDifference ? static_cast<std::intmax_t>(*images.firstDifference) : -1);
  }
  std::printf("each track holds its file from INDEX 01 on, zeros after: corvane %s, cdrdao %s\n",
              engineAudio.empty() ? "yes" : engineAudio.c_str(),
              cdrdaoAudio.empty() ? "yes" : cdrdaoAudio.c_str());
  return sameLayout && images.Identical() && engineAudio.empty() && cdrdaoAudio.empty();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == kEngineBurn) return EngineBurn({argv + 2, argv + argc});
#if !defined(CORVANE_VIRTUAL_RECORDER_LIBRARY) || !defined(CORVANE_VIRTUAL_RECORDER_TOOL)
  std::fprintf(stderr, "the virtual recorder is not built\n");
  return 1;
#else
  const std::int64_t megabytes = argc > 1 ? std::atoll(argv[1]) : 700;
  const int busy = argc > 3 ? std::atoi(argv[3]) : 0;
  const int rounds = argc > 4 ? std::atoi(argv[4]) : 1;
  if (megabytes <= 0 || megabytes > 780 || busy < 0 || rounds < 1) {
    std::fprintf(stderr, "usage: %s [megabytes, up to 780] [folder] [busy processes] [rounds]\n", argv[0]);
    return 2;
  }
  if (!InPath("cdrdao")) {
    std::fprintf(stderr, "cdrdao is missing: apt-get install -y cdrdao\n");
    return 1;
  }
  const auto scratch = corvane::bench::MakeScratchFolder(argc > 2 ? argv[2] : nullptr, "burn-vs-cdrdao");
  if (!scratch) return 1;
  const std::filesystem::path& folder = *scratch;

  // Whole sample frames; no file fills its last sector, so both programs pad.
  const std::int64_t fileBytes = megabytes * 1'000'000 / kFileCount / 4 * 4;
  std::vector<std::string> files;
  for (int i = 1; i <= kFileCount; ++i) {
    const auto path = folder / ("track" + std::to_string(i) + ".wav");
    bench::WriteWave(path, fileBytes, i);
    bench::ReadWhole(path);
    files.push_back(path.string());
  }
  const std::vector<std::int64_t> sampleBytes(kFileCount, fileBytes);
  const auto toc = folder / "cdrdao.toc";
  WriteToc(toc, files);

  std::vector<std::string> engineCommand = {std::filesystem::read_symlink("/proc/self/exe").string(),
                                            kEngineBurn};
  engineCommand.insert(engineCommand.end(), files.begin(), files.end());
  // -n: without its ten seconds' pause before writing. The device as the sr driver names it;
  // the virtual recorder has no sg nodes.
  const std::vector<std::string> cdrdaoCommand = {CORVANE_VIRTUAL_RECORDER_TOOL,
                                                  "run",
                                                  "--",
                                                  "cdrdao",
                                                  "write",
                                                  "--device",
                                                  "/dev/sr0",
                                                  "--driver",
                                                  "generic-mmc",
                                                  "-n",
                                                  toc.string()};

  std::printf(
      "burn: %lld MB of WAV in %d files, session at once, virtual recorder not in real time, "
      "%d busy processes beside it\n",
      static_cast<long long>(megabytes), kFileCount, busy);
  std::optional<bench::BusyProcesses> load;
  if (busy > 0) load.emplace(busy);
  std::vector<Figures> engineFigures;
  std::vector<Figures> cdrdaoFigures;
  bool agree = true;
  for (int round = 1; round <= rounds; ++round) {
    // Each goes first in every other round: neither always finds what the other left behind.
    std::optional<Burn> engine;
    std::optional<Burn> cdrdao;
    if (round % 2 == 1) engine = RunBurn("corvane", folder, engineCommand);
    cdrdao = RunBurn("cdrdao", folder, cdrdaoCommand);
    if (round % 2 == 0) engine = RunBurn("corvane", folder, engineCommand);
    engineFigures.push_back(Figures::Of(*engine));
    cdrdaoFigures.push_back(Figures::Of(*cdrdao));

    if (rounds > 1)
      std::printf("round %d of %d, %s first\n", round, rounds, round % 2 == 1 ? "corvane" : "cdrdao");
    PrintHeader();
    PrintFigures("corvane", engineFigures.back());
    PrintFigures("cdrdao", cdrdaoFigures.back());
    PrintRatios(engineFigures.back(), cdrdaoFigures.back());
    PrintFixedTimes(*engine, *cdrdao);
    if (!CompareDiscs(*engine, *cdrdao, sampleBytes)) {
      agree = false;
      break;
    }
    PrintTargets(engineFigures.back(), cdrdaoFigures.back());
    std::error_code ignored;
    std::filesystem::remove_all(engine->drive, ignored);
    std::filesystem::remove_all(cdrdao->drive, ignored);
  }
  load.reset();
  if (agree && rounds > 1) {
    std::printf("median of %d rounds\n", rounds);
    PrintHeader();
    const Figures engine = Figures::Median(engineFigures);
    const Figures cdrdao = Figures::Median(cdrdaoFigures);
    PrintFigures("corvane", engine);
    PrintFigures("cdrdao", cdrdao);
    PrintRatios(engine, cdrdao);
    PrintTargets(engine, cdrdao);
  }
  if (!agree) {
    std::printf("the folder is kept: %s\n", folder.c_str());
    return 1;
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return 0;
#endif
}
