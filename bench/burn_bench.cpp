// A session-at-once burn of WAV or FLAC files to the virtual recorder in its fastest mode (not real
// time), beside the read-ahead cache alone over the same files.
//
//   burn_bench [megabytes of audio, default 700] [folder, default the system's temp] [wav|flac]
//
// Prints the streaming phase (first WRITE (10) to the flush that follows the last) with its CPU
// time per GB, the time the burn spends outside streaming, and the cache's own throughput. FLAC
// files are decoded in the cache's producer while the burn streams.
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <sndfile.h>

#include "bench_measure.h"
#include "scratch_folder.h"
#include "burner/cue_burner.h"
#include "compilation/compilation_store.h"
#include "platform/sleep.h"
#include "wave_files.h"

namespace {

using corvane::TCueBurner;
using corvane::bench::Measure;
using corvane::bench::ProcessCpuSeconds;
using corvane::bench::ReadWhole;
using corvane::bench::WriteWave;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t kCacheSize = 4194304;         // the main window's default
// Audio at 1x is 176.4 kB/s, so 52x comes to 52 * 0.1764 = 9.1728 MB/s, in the decimal megabytes
// that `Measure::MBps` uses.
constexpr double kSpeed52xMBps = 52 * 176.4 / 1000;  // audio at 52x
// The size of each track but possibly the last: 700 MB makes 14 files, and 120 MB makes files of
// 50, 50 and 20 MB.
constexpr std::int64_t kFileBytes = 50'000'000;

// The WAVE file's audio as a FLAC file beside it; the WAVE file goes.
std::filesystem::path ConvertToFlac(const std::filesystem::path& wave) {
  std::filesystem::path flac = wave;
  flac.replace_extension(".flac");
  SF_INFO in{};
  const std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> source(sf_open(wave.c_str(), SFM_READ, &in), sf_close);
  SF_INFO out{};
  out.samplerate = in.samplerate;
  out.channels = in.channels;
  out.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  // Declared after `source`, so it is closed first on return. Closing completes the FLAC file,
  // which happens before the caller reads it back.
  const std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> target(sf_open(flac.c_str(), SFM_WRITE, &out), sf_close);
  if (!source || !target) {
    std::fprintf(stderr, "cannot convert %s: %s\n", wave.c_str(), sf_strerror(nullptr));
    std::exit(1);
  }
  // libsndfile counts single samples here, not frames, and wants a multiple of the channel count;
  // 1048576 is one for stereo.
  std::vector<short> samples(1 << 20);
  for (sf_count_t n;
       (n = sf_read_short(source.get(), samples.data(), static_cast<sf_count_t>(samples.size()))) > 0;) {
    if (sf_write_short(target.get(), samples.data(), n) != n) std::exit(1);
  }
  std::filesystem::remove(wave);
  return flac;
}

// What the writer's commands show of the streaming phase.
struct StreamTimes {
  // Holds the id of no thread until the first WRITE (10), so sleeps before streaming match nothing
  // and are not counted.
  std::atomic<std::thread::id> writer{};
  std::atomic<long> writerWaits{0};  // 1 ms sleeps of the writer: the cache had nothing ready
  std::atomic<bool> started{false};
  std::atomic<bool> ended{false};
  // The times and CPU figures are plain fields, published by the atomics: each pair is stored
  // before its flag is set, and main reads them only once it has seen `ended`.
  Clock::time_point first;
  Clock::time_point end;
  double cpuFirst = 0;
  double cpuEnd = 0;
};

}  // namespace

// Bad arguments return 2, other failures 1. A missed target is only printed and still returns 0.
int main(int argc, char** argv) {
#ifndef CORVANE_VIRTUAL_RECORDER_LIBRARY
  std::fprintf(stderr, "the virtual recorder is not built\n");
  return 1;
#else
  // Text that is not a number gives 0 here, which the range check below turns into the usage
  // message.
  const std::int64_t megabytes = argc > 1 ? std::atoll(argv[1]) : 700;
  const std::string format = argc > 3 ? argv[3] : "wav";
  if (megabytes <= 0 || megabytes > 780 || (format != "wav" && format != "flac")) {
    std::fprintf(stderr, "usage: %s [megabytes, up to 780] [folder] [wav|flac]\n", argv[0]);
    return 2;
  }
  const auto scratch = corvane::bench::MakeScratchFolder(argc > 2 ? argv[2] : nullptr, "burn-bench");
  if (!scratch) return 1;
  const std::filesystem::path& folder = *scratch;

  std::vector<std::string> files;
  const std::int64_t totalBytes = megabytes * 1'000'000;
  for (std::int64_t written = 0; written < totalBytes; written += kFileBytes) {
    auto path = folder / ("track" + std::to_string(files.size() + 1) + ".wav");
    WriteWave(path, std::min(kFileBytes, totalBytes - written));
    // `path` now names the FLAC file, so that is what gets read into the page cache and queued for
    // the burn.
    if (format == "flac") path = ConvertToFlac(path);
    ReadWhole(path);  // into the page cache, as for the cache's own figure
    files.push_back(path.string());
  }
  const auto settings = folder / "drives.conf";
  // The stream is a temporary: the file is flushed and closed at the end of this statement, before
  // its path goes into the environment.
  std::ofstream(settings) << "[drive]\nfolder = " << (folder / "drive").string()
                          << "\nwrite_capabilities = 0x17\n";
  ::setenv("CORVANE_VIRTUAL_RECORDER", settings.c_str(), 1);
  ::setenv("CORVANE_ASPI_LIBRARY", CORVANE_VIRTUAL_RECORDER_LIBRARY, 1);

  TCueBurner burner;
  // The empty check also guards `front()` below, which needs at least one drive.
  if (!burner.InitializeASPI(false) || burner.DriveList().empty()) {
    std::fprintf(stderr, "the virtual recorder did not load\n");
    return 1;
  }
  burner.SelectDevice(burner.DriveList().front());
  burner.SetWriteMethod(corvane::wmSAO);
  burner.SetCacheSize(kCacheSize);
  if (!burner.LoadWaveFiles(files)) return 1;

  StreamTimes stream;
  burner.OnCommandIssued = [&stream](const corvane::TScsiRequest& request, std::int32_t) {
    // `started` lets only the first WRITE (10) set the beginning. A flush before it is ignored,
    // and the first flush after it sets the end; later ones change nothing.
    if (request.Cdb[0] == 0x2A && !stream.started) {
      stream.writer = std::this_thread::get_id();
      stream.first = Clock::now();
      stream.cpuFirst = ProcessCpuSeconds();
      stream.started = true;
    } else if (request.Cdb[0] == 0x35 && stream.started && !stream.ended) {
      stream.end = Clock::now();
      stream.cpuEnd = ProcessCpuSeconds();
      stream.ended = true;
    }
  };
  std::mutex mutex;
  std::condition_variable done;
  // No value means the burn is still running; an empty string means it ended without an error.
  std::optional<std::string> outcome;
  burner.OnWriteDone = [&](TCueBurner&, const std::string& error) {
    const std::lock_guard lock(mutex);
    outcome = error;
    done.notify_all();
  };

  // Installed before the burn starts, so the writer's sleeps pass through it from the outset. Only
  // 1 ms sleeps on the writer's thread during streaming are counted; every sleep still takes its
  // full time.
  corvane::platform::ReplaceSleep([&stream](std::uint32_t milliseconds) {
    if (milliseconds == 1 && std::this_thread::get_id() == stream.writer.load() && !stream.ended)
      stream.writerWaits.fetch_add(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  });
  const auto start = Clock::now();
  if (!burner.BurnCD()) {
    std::fprintf(stderr, "the burn did not start\n");
    return 1;
  }
  {
    std::unique_lock lock(mutex);
    // The predicate covers a burn that finishes before this wait begins, as well as spurious
    // wakeups.
    done.wait(lock, [&] { return outcome.has_value(); });
  }
  const double total = std::chrono::duration<double>(Clock::now() - start).count();
  // A burn that reports no error but showed no WRITE followed by a flush counts as failed too,
  // since there would be no streaming time to report.
  if (!outcome->empty() || !stream.ended) {
    std::fprintf(stderr, "the burn failed: %s\n", outcome->c_str());
    return 1;
  }

  Measure streaming;
  streaming.bytes = burner.BytesWritten();
  streaming.seconds = std::chrono::duration<double>(stream.end - stream.first).count();
  // Process CPU time covers all threads, so FLAC decoding in the cache's producer is included.
  streaming.cpuSeconds = stream.cpuEnd - stream.cpuFirst;

  const auto& layout = corvane::TCompilationStore::Shared().Layout;
  std::string error;
  // Runs after the burn has reported its end, over the same queue and with the same cache size.
  // Its 1 ms sleeps also go through the replacement above, but `ended` is set by now, so they do
  // not add to the writer's count.
  const Measure cache = corvane::bench::ThroughCache(
      std::span(layout.FileQueue.data(), static_cast<std::size_t>(layout.FileQueueCount)),
      burner.TotalBytes(), kCacheSize, [] { corvane::platform::Sleep(1); }, error);
  if (!error.empty()) {
    std::fprintf(stderr, "the cache failed: %s\n", error.c_str());
    return 1;
  }

  // Everything from the call of `BurnCD` to the first WRITE, plus everything from the flush until
  // this thread wakes.
  const double fixed = total - streaming.seconds;
  const double xFactor = streaming.MBps() / (176.4 / 1000);
  std::printf("burn: %.1f MB of %s in %zu files, session at once, cache %lld bytes\n",
              static_cast<double>(streaming.bytes) / 1e6, format == "flac" ? "FLAC" : "WAV", files.size(),
              static_cast<long long>(kCacheSize));
  std::printf("streaming (first WRITE to flush): %8.1f MB/s  %6.3f s  %6.0fx  cpu %6.3f s/GB\n",
              streaming.MBps(), streaming.seconds, xFactor, streaming.CpuPerGB());
  std::printf("writer found the cache empty:     %8ld times (1 ms each)\n", stream.writerWaits.load());
  std::printf("burn outside streaming:           %8.3f s (of %.3f s)\n", fixed, total);
  std::printf("cache alone, same files:          %8.1f MB/s  %6.3f s  cpu %6.3f s/GB\n", cache.MBps(),
              cache.seconds, cache.CpuPerGB());
  // The second target is 50 times 52x, or 50 * 9.1728 = 458.64 MB/s.
  std::printf("streaming / cache: %.2f (target 0.50 %s); streaming / 52x: %.0f (target 50 %s); cpu %s\n",
              streaming.MBps() / cache.MBps(), streaming.MBps() >= 0.5 * cache.MBps() ? "met" : "MISSED",
              streaming.MBps() / kSpeed52xMBps, streaming.MBps() >= 50 * kSpeed52xMBps ? "met" : "MISSED",
              streaming.CpuPerGB() < 1.0 ? "under 1 s/GB: met" : "1 s/GB or more: MISSED");

  // The replacement refers to `stream`, a local of this function, so it is taken out before that
  // goes.
  corvane::platform::ReplaceSleep({});
  std::error_code ignored;
  // With an error code this overload reports a failed removal without throwing, and the result of
  // the benchmark stands.
  std::filesystem::remove_all(folder, ignored);
  return 0;
#endif
}
