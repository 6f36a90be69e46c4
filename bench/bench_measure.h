#pragma once

// Timing helpers shared by the benchmark programs.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "burner/cue_cache_thread.h"
#include "compilation/files_queue_entry.h"

namespace corvane::bench {

inline double ProcessCpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Measure {
  double seconds = 0;
  double cpuSeconds = 0;
  std::int64_t bytes = 0;
  double MBps() const { return static_cast<double>(bytes) / 1e6 / seconds; }
  double CpuPerGB() const { return cpuSeconds / (static_cast<double>(bytes) / 1e9); }
};

template <typename Work>
Measure Time(Work work) {
  const double cpu = ProcessCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  Measure m;
  m.bytes = work();
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.cpuSeconds = ProcessCpuSeconds() - cpu;
  return m;
}

inline Measure Median(std::vector<Measure> runs) {
  std::sort(runs.begin(), runs.end(), [](const Measure& a, const Measure& b) { return a.seconds < b.seconds; });
  return runs[runs.size() / 2];
}

// Takes every block of a fresh cache over the queue as fast as it comes; `nothingReady` runs
// whenever the cache has nothing yet. Timed from the start of the cache to the end of the data.
// The byte count is what was taken, and `error` the cache's text.
inline Measure ThroughCache(std::span<const TFilesQue> queue, std::int64_t totalBytes, std::int64_t cacheSize,
                            const std::function<void()>& nothingReady, std::string& error) {
  std::vector<std::uint8_t> dest(TCueCacheThread::kChunkSize);
  const std::span<std::uint8_t, TCueCacheThread::kChunkSize> into(dest.data(), TCueCacheThread::kChunkSize);
  const double cpu = ProcessCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  TCueCacheThread cache(cacheSize, totalBytes, static_cast<std::int32_t>(queue.size()), queue);
  Measure m;
  for (;;) {
    std::uint8_t type = 0;
    std::uint8_t end = 0;
    const std::int32_t n = cache.TakeBlock(into, type, end);
    if (n == 0) break;
    if (n > 0) {
      m.bytes += n;
    } else {
      nothingReady();
    }
  }
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.cpuSeconds = ProcessCpuSeconds() - cpu;
  error = cache.ErrorText();
  return m;
}

}  // namespace corvane::bench
