// Whether the read-ahead cache keeps a 52x writer fed while other processes load the processors.
//
//   cue_cache_starvation_bench [seconds per run, default 20] [busy process counts, default 0 2 4]
//
// The writer runs at time-critical priority and takes one block every 7 ms (52x), as the write
// process does; the cache starts at lower priority and moves down to idle as it fills. Beside them
// N processes spin at normal priority. For each N it prints how often the writer found the cache
// empty, the longest spell it waited for a block and the lowest fill it saw. The priority levels
// only apply where the process may raise a thread back to normal (root or CAP_SYS_NICE); elsewhere
// the output says so and the figures show a cache that never changes its priority.
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "burner/cue_cache_thread.h"
#include "busy_processes.h"
#include "compilation/files_queue_entry.h"
#include "platform/thread.h"
#include "platform/thread_priority.h"

namespace {

using corvane::TCueCacheThread;
using corvane::TFilesQue;
using corvane::bench::BusyProcesses;
namespace platform = corvane::platform;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t kCacheSize = 4194304;                   // the main window's default
constexpr auto kBlockInterval = std::chrono::milliseconds(7);  // 63504 bytes at 52x
constexpr auto kRetryInterval = std::chrono::milliseconds(1);  // the write process's retry
constexpr std::int64_t kSourceBytes = 32 * 1024 * 1024;

struct Figures {
  long takes = 0;
  long emptyTakes = 0;
  double longestEmptyMs = 0;
  double lowestFillPercent = 100;
};

// Takes block after block at the drive's pace until the end of the data.
class Writer final : public platform::Thread {
 public:
  Writer(TCueCacheThread& cache, std::int64_t totalBytes) : cache_(cache), totalBytes_(totalBytes) {
    SetPriority(platform::ThreadPriority::TimeCritical);
  }
  ~Writer() override { TerminateAndWait(); }
  const Figures& Result() const { return figures_; }

 protected:
  void Execute() override {
    std::vector<std::uint8_t> dest(TCueCacheThread::kChunkSize);
    const std::span<std::uint8_t, TCueCacheThread::kChunkSize> into(dest.data(), TCueCacheThread::kChunkSize);
    const double capacity = static_cast<double>(cache_.MaxBlocks() - 1) * TCueCacheThread::kChunkSize;
    auto due = Clock::now();
    std::optional<Clock::time_point> emptySince;
    // Once everything is queued the cache only empties: the end of the data is no underrun.
    for (std::int64_t taken = 0; taken < totalBytes_;) {
      std::this_thread::sleep_until(due);
      const std::int64_t queued = cache_.CacheBytes();
      if (cache_.RemainingBytes() > queued) {
        figures_.lowestFillPercent =
            std::min(figures_.lowestFillPercent, 100.0 * static_cast<double>(queued) / capacity);
      }
      std::uint8_t type = 0;
      std::uint8_t end = 0;
      const std::int32_t n = cache_.TakeBlock(into, type, end);
      if (n == 0) return;
      if (n < 0) {
        ++figures_.emptyTakes;
        if (!emptySince) emptySince = Clock::now();
        due = Clock::now() + kRetryInterval;
        continue;
      }
      ++figures_.takes;
      taken += n;
      if (emptySince) {
        const std::chrono::duration<double, std::milli> spell = Clock::now() - *emptySince;
        figures_.longestEmptyMs = std::max(figures_.longestEmptyMs, spell.count());
        emptySince.reset();
      }
      due += kBlockInterval;
      due = std::max(due, Clock::now());
    }
  }

 private:
  TCueCacheThread& cache_;
  const std::int64_t totalBytes_;
  Figures figures_;
};

std::filesystem::path WriteSource(const std::filesystem::path& folder) {
  const std::filesystem::path path = folder / "source.raw";
  std::vector<char> pattern(1 << 20);
  for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<char>((i * 131) & 0xFF);
  std::ofstream out(path, std::ios::binary);
  for (std::int64_t written = 0; written < kSourceBytes;
       written += static_cast<std::int64_t>(pattern.size())) {
    out.write(pattern.data(), static_cast<std::streamsize>(pattern.size()));
  }
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
  return path;
}

// Enough entries of the one source for `seconds` of writing.
std::vector<TFilesQue> Queue(const std::filesystem::path& source, int seconds, std::int64_t& totalBytes) {
  const std::int64_t blocks = seconds * 1000 / kBlockInterval.count();
  totalBytes = blocks * TCueCacheThread::kChunkSize;
  std::vector<TFilesQue> queue;
  for (std::int64_t left = totalBytes; left > 0; left -= kSourceBytes) {
    queue.push_back(TFilesQue{source.string(), 0, 0, std::min(left, kSourceBytes), true, kSourceBytes});
  }
  return queue;
}

Figures Run(const std::vector<TFilesQue>& queue, std::int64_t totalBytes, int busy) {
  const BusyProcesses load(busy);
  TCueCacheThread cache(kCacheSize, totalBytes, static_cast<std::int32_t>(queue.size()), queue);
  while (!cache.Primed()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Writer writer(cache, totalBytes);
  writer.Resume();
  writer.WaitFor();
  if (!cache.ErrorText().empty()) {
    std::fprintf(stderr, "cache failed: %s\n", cache.ErrorText().c_str());
    std::exit(1);
  }
  return writer.Result();
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
  std::vector<int> busyCounts;
  for (int i = 2; i < argc; ++i) busyCounts.push_back(std::atoi(argv[i]));
  if (busyCounts.empty()) busyCounts = {0, 2, 4};
  if (seconds <= 0) {
    std::fprintf(stderr, "usage: %s [seconds] [busy process counts...]\n", argv[0]);
    return 2;
  }

  std::string pattern = (std::filesystem::temp_directory_path() / "cue-starvation-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::fprintf(stderr, "cannot create a folder from %s\n", pattern.c_str());
    return 1;
  }
  const std::filesystem::path folder = pattern;
  std::int64_t totalBytes = 0;
  const std::vector<TFilesQue> queue = Queue(WriteSource(folder), seconds, totalBytes);

  const bool levelsApply = platform::MayRestoreNormalPriority();
  std::printf("writer at 52x (a block every %lld ms), cache %lld bytes, %d s per run, %u processors\n",
              static_cast<long long>(kBlockInterval.count()), static_cast<long long>(kCacheSize), seconds,
              std::thread::hardware_concurrency());
  if (!levelsApply) {
    std::printf(
        "priority levels did not apply: this process may not raise a thread back to normal "
        "(run as root or with CAP_SYS_NICE)\n");
  }
  std::printf("%5s %7s %12s %18s %12s\n", "busy", "takes", "empty takes", "longest empty ms", "lowest fill");
  for (const int busy : busyCounts) {
    const Figures f = Run(queue, totalBytes, busy);
    std::printf("%5d %7ld %12ld %18.1f %11.1f%%\n", busy, f.takes, f.emptyTakes, f.longestEmptyMs,
                f.lowestFillPercent);
  }

  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return 0;
}
