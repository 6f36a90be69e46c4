// Throughput of the read-ahead cache against a plain sequential read of the same files.
//
//   cue_cache_bench [megabytes of source files, default 700] [folder, default the system's temp]
//
// Writes the source files, reads them once so that they sit in the page cache, then measures
// each way of reading them three times and prints the medians.
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "bench_measure.h"
#include "scratch_folder.h"
#include "burner/cue_cache_thread.h"
#include "compilation/files_queue_entry.h"
#include "platform/input_file.h"
#include "platform/sleep.h"

namespace {

using corvane::TCueCacheThread;
using corvane::TFilesQue;
namespace platform = corvane::platform;
using corvane::bench::Measure;
using corvane::bench::Median;
using corvane::bench::Time;

constexpr std::int64_t kCacheSize = 4194304;  // the main window's default
// 52x audio at 176.4 kB/s is about 9.17 MB/s; fifty times that gives a target of 458.64 MB/s.
constexpr double kTargetMBps = 50 * 52 * 176.4 / 1000;
// An odd number of runs leaves a single middle one for the median.
constexpr int kRuns = 3;
// Bytes at the front of each source file that the queue's offset skips; they are filled with the
// same pattern as the rest, not with a real header.
constexpr std::int64_t kWaveHeader = 44;
constexpr std::int64_t kFileBytes = 50'000'001;  // odd on purpose: the last chunk of each is short

std::vector<TFilesQue> WriteSources(const std::filesystem::path& folder, std::int64_t totalBytes) {
  std::vector<char> pattern(1 << 20);
  // The i / 977 term shifts the bytes a little every 977 positions, so the pattern does not simply
  // repeat every 256 bytes.
  for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<char>((i * 131 + i / 977) & 0xFF);
  std::vector<TFilesQue> queue;
  // With the default 700,000,000 bytes this makes 14 files: 13 carry 50,000,001 bytes each and the
  // last one the remaining 49,999,987.
  for (std::int64_t written = 0; written < totalBytes; written += kFileBytes) {
    const std::int64_t size = std::min(kFileBytes, totalBytes - written) + kWaveHeader;
    const std::filesystem::path path = folder / ("track" + std::to_string(queue.size() + 1) + ".wav");
    std::ofstream out(path, std::ios::binary);
    for (std::int64_t left = size; left > 0;) {
      // A full-sized file of 50,000,045 bytes takes 47 whole patterns and a last piece of 716,973
      // bytes.
      const auto n = static_cast<std::streamsize>(
          std::min<std::int64_t>(left, static_cast<std::int64_t>(pattern.size())));
      out.write(pattern.data(), n);
      left -= n;
    }
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      std::exit(1);
    }
    // Offset and size leave out the header, so the sizes in the queue add up to exactly
    // totalBytes, the figure ThroughCache checks the delivered bytes against.
    queue.push_back(TFilesQue{path.string(), 0, kWaveHeader, size - kWaveHeader, true});
  }
  return queue;
}

// Reads what the queue names, chunk by chunk, into one buffer.
std::int64_t PlainRead(const std::vector<TFilesQue>& queue) {
  std::vector<std::uint8_t> buffer(TCueCacheThread::kChunkSize);
  std::int64_t total = 0;
  for (const TFilesQue& entry : queue) {
    platform::InputFile file;
    if (!file.Open(entry.FileName) || !file.Seek(entry.Offset)) std::exit(1);
    for (std::int64_t left = entry.Size; left > 0;) {
      const std::int64_t got =
          file.Read(buffer.data(), std::min<std::int64_t>(left, TCueCacheThread::kChunkSize));
      // Zero means the file ended before the queue said it would; stopping here also keeps the
      // loop from spinning forever on it. Short reads are fine, since only what arrived is
      // subtracted.
      if (got <= 0) std::exit(1);
      left -= got;
      total += got;
    }
  }
  return total;
}

// Tallies of the sleeps made during one cache run, split by the calling thread. The fields are
// atomic because the sleep hook updates them from whichever thread is sleeping while main reads
// and resets them.
struct SleepCounts {
  std::atomic<std::thread::id> consumer{};
  std::array<std::atomic<long>, 4> producer{};  // 1, 10, 20, other ms
  std::atomic<long> consumer1{0};

  static int Slot(std::uint32_t ms) { return ms == 1 ? 0 : ms == 10 ? 1 : ms == 20 ? 2 : 3; }
  // Leaves the consumer id alone, because ThroughCache stores it anew for each run.
  void Reset() {
    for (auto& c : producer) c.store(0);
    consumer1.store(0);
  }
};

SleepCounts counts;

enum class Consumer { WriterLike, Spinning };

// On "nothing ready yet" the consumer either sleeps 1 ms as the write process does or retries at
// once. The producer's last second before it ends is not part of the stream.
Measure ThroughCache(const std::vector<TFilesQue>& queue, std::int64_t totalBytes, Consumer consumer) {
  // Must be set before the cache starts: the sleep hook compares thread ids, and with a stale id
  // this thread's sleeps would be booked to the producer.
  counts.consumer.store(std::this_thread::get_id());
  std::string error;
  // Only the writer-like wait goes through platform::Sleep and so through the counting hook; the
  // yield of the spinning consumer is not counted.
  const Measure m = corvane::bench::ThroughCache(
      queue, totalBytes, kCacheSize,
      [consumer] { consumer == Consumer::WriterLike ? platform::Sleep(1) : std::this_thread::yield(); }, error);
  // A short delivery counts as a failure even without an error text, as its MB/s would not be
  // comparable with the plain read.
  if (!error.empty() || m.bytes != totalBytes) {
    std::fprintf(stderr, "cache delivered %lld bytes: %s\n", static_cast<long long>(m.bytes), error.c_str());
    std::exit(1);
  }
  return m;
}

void Print(const char* what, const Measure& m, const Measure& plain) {
  // A ratio above 1 means that the cache outran the plain read.
  std::printf("%-34s %9.1f MB/s  %6.3f s  cpu %6.3f s/GB  ratio to plain read %5.2f  target %s\n", what,
              m.MBps(), m.seconds, m.CpuPerGB(), m.MBps() / plain.MBps(),
              m.MBps() >= kTargetMBps ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  const std::int64_t megabytes = argc > 1 ? std::atoll(argv[1]) : 700;
  // atoll gives 0 for text that is not a number, so that ends up here too.
  if (megabytes <= 0) {
    std::fprintf(stderr, "usage: %s [megabytes] [folder]\n", argv[0]);
    return 2;
  }
  const std::int64_t totalBytes = megabytes * 1'000'000;
  const auto scratch = corvane::bench::MakeScratchFolder(argc > 2 ? argv[2] : nullptr, "cue-cache-bench");
  if (!scratch) return 1;
  const std::filesystem::path& folder = *scratch;

  const std::vector<TFilesQue> queue = WriteSources(folder, totalBytes);
  PlainRead(queue);  // into the page cache

  // Installed before the first cache run so that no sleep goes uncounted. It still sleeps for the
  // requested time, which keeps the pacing of both threads real.
  platform::ReplaceSleep([](std::uint32_t ms) {
    if (std::this_thread::get_id() == counts.consumer.load()) {
      counts.consumer1.fetch_add(1);
    } else {
      counts.producer[static_cast<std::size_t>(SleepCounts::Slot(ms))].fetch_add(1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  });

  std::printf("source: %.1f MB in %zu files (page cache warm), cache %lld bytes, target %.0f MB/s\n",
              static_cast<double>(totalBytes) / 1e6, queue.size(), static_cast<long long>(kCacheSize),
              kTargetMBps);

  std::vector<Measure> plainRuns;
  std::vector<Measure> writerRuns;
  std::vector<Measure> spinRuns;
  // Each round measures all three ways in turn, so a slow drift of the machine's speed touches
  // them alike instead of falling on one.
  for (int run = 1; run <= kRuns; ++run) {
    plainRuns.push_back(Time([&] { return PlainRead(queue); }));
    std::printf("  run %d: plain read %.1f MB/s\n", run, plainRuns.back().MBps());
    for (const Consumer consumer : {Consumer::WriterLike, Consumer::Spinning}) {
      // The line printed below reports this run alone, so the tallies have to start from zero.
      counts.Reset();
      const Measure m = ThroughCache(queue, totalBytes, consumer);
      (consumer == Consumer::WriterLike ? writerRuns : spinRuns).push_back(m);
      std::printf(
          "  run %d: cache %.1f MB/s, consumer %s; producer slept %ld x 1 ms (full), %ld x 10 ms (consumer "
          "busy), %ld x 20 ms (drain); consumer slept %ld times\n",
          run, m.MBps(), consumer == Consumer::WriterLike ? "sleeping 1 ms" : "retrying at once",
          counts.producer[0].load(), counts.producer[1].load(), counts.producer[2].load(),
          counts.consumer1.load());
    }
  }
  const Measure plain = Median(plainRuns);
  std::printf("%-34s %9.1f MB/s  %6.3f s  cpu %6.3f s/GB\n", "plain sequential read", plain.MBps(),
              plain.seconds, plain.CpuPerGB());
  Print("cache, consumer sleeping 1 ms", Median(writerRuns), plain);
  Print("cache, consumer retrying at once", Median(spinRuns), plain);

  platform::ReplaceSleep({});
  // With an error code remove_all reports failure instead of throwing, so a folder that cannot be
  // removed does not spoil a finished benchmark.
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return 0;
}
