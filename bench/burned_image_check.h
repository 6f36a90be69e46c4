#pragma once

// What two burns to the virtual recorder left in their drive folders, side by side.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "wave_files.h"

namespace corvane::bench {

constexpr std::int64_t kCdSectorBytes = 2352;
constexpr std::int64_t kFirstPregapSectors = 150;  // disc.img starts at LBA -150

// The recorded layout of layout.txt (its session, track and index lines), without the medium's
// state around it.
inline std::string RecordedLayout(const std::filesystem::path& layoutFile) {
  std::ifstream in(layoutFile);
  std::string layout;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("session ") || line.starts_with("track ") || line.starts_with("index "))
      layout += line + '\n';
  }
  return layout;
}

struct FileComparison {
  std::uintmax_t bytesA = 0;
  std::uintmax_t bytesB = 0;
  std::optional<std::uintmax_t> firstDifference;  // within the shorter file

  bool Identical() const { return bytesA == bytesB && !firstDifference; }
};

inline FileComparison CompareFiles(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::ifstream inA(a, std::ios::binary);
  std::ifstream inB(b, std::ios::binary);
  FileComparison result;
  std::vector<char> chunkA(1 << 20);
  std::vector<char> chunkB(1 << 20);
  for (;;) {
    inA.read(chunkA.data(), static_cast<std::streamsize>(chunkA.size()));
    inB.read(chunkB.data(), static_cast<std::streamsize>(chunkB.size()));
    const auto gotA = static_cast<std::size_t>(inA.gcount());
    const auto gotB = static_cast<std::size_t>(inB.gcount());
    const std::size_t common = std::min(gotA, gotB);
    if (!result.firstDifference) {
      const auto [atA, atB] =
          std::mismatch(chunkA.begin(), chunkA.begin() + static_cast<std::ptrdiff_t>(common), chunkB.begin());
      if (atA != chunkA.begin() + static_cast<std::ptrdiff_t>(common))
        result.firstDifference = result.bytesA + static_cast<std::uintmax_t>(atA - chunkA.begin());
    }
    result.bytesA += gotA;
    result.bytesB += gotB;
    if (gotA == 0 && gotB == 0) return result;
  }
}

// Whether each track of the image holds the samples of its file (track N of file N, made by
// WriteWave with seed N) from its INDEX 01 on, with zeros up to the end of its last sector.
// Empty when all do; otherwise what did not.
inline std::string CheckTrackAudio(const std::filesystem::path& image,
                                   const std::filesystem::path& layoutFile,
                                   const std::vector<std::int64_t>& sampleBytes) {
  std::ifstream disc(image, std::ios::binary);
  std::istringstream layout(RecordedLayout(layoutFile));
  std::size_t tracks = 0;
  std::vector<char> stored(1 << 20);
  for (std::string line; std::getline(layout, line);) {
    int number = 0;
    long long start = 0;
    long long end = 0;
    if (std::sscanf(line.c_str(), "track %d start %lld end %lld", &number, &start, &end) != 3) continue;
    if (number < 1 || static_cast<std::size_t>(number) > sampleBytes.size())
      return "track " + std::to_string(number) + " has no file";
    ++tracks;
    const std::int64_t bytes = sampleBytes[static_cast<std::size_t>(number - 1)];
    const std::int64_t trackBytes = (end - start) * kCdSectorBytes;
    if (trackBytes < bytes || trackBytes - bytes >= kCdSectorBytes)
      return "track " + std::to_string(number) + " is " + std::to_string(end - start) + " sectors for " +
             std::to_string(bytes) + " bytes";
    disc.seekg((start + kFirstPregapSectors) * kCdSectorBytes);
    const std::vector<char> pattern = WavePattern(number);
    for (std::int64_t at = 0; at < trackBytes;) {
      const auto n = static_cast<std::streamsize>(std::min<std::int64_t>(trackBytes - at, 1 << 20));
      if (!disc.read(stored.data(), n)) return "the image ends in track " + std::to_string(number);
      for (std::streamsize i = 0; i < n; ++i, ++at) {
        const char expected = at < bytes ? pattern[static_cast<std::size_t>(at % (1 << 20))] : '\0';
        if (stored[static_cast<std::size_t>(i)] != expected)
          return "track " + std::to_string(number) + " differs from its file at byte " + std::to_string(at);
      }
    }
  }
  if (tracks != sampleBytes.size())
    return std::to_string(tracks) + " tracks for " + std::to_string(sampleBytes.size()) + " files";
  return {};
}

}  // namespace corvane::bench
