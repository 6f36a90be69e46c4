#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_folder.h"

namespace corvane::test {

// Builds WAVE files byte by byte, canonical or with extra chunks, for the tests' fixtures.
struct WaveFormat {
  std::uint16_t formatTag = 1;
  std::uint16_t channels = 2;
  std::uint32_t sampleRate = 44100;
  std::uint16_t bitsPerSample = 16;
  std::uint32_t formatChunkSize = 16;  // 16, 18 or 40 (extensible)
};

struct ExtraChunk {
  std::string tag;  // four characters, e.g. "LIST"
  std::vector<std::byte> payload;
};

struct WaveLayout {
  WaveFormat format;
  std::vector<ExtraChunk> chunksBeforeData;
  std::vector<ExtraChunk> chunksAfterData;
};

// Samples whose every byte depends on its position, so misplaced bytes show up in comparisons.
std::vector<std::byte> PatternBytes(std::size_t count, std::uint32_t seed = 1);

std::vector<std::byte> MakeWave(const std::vector<std::byte>& samples, const WaveLayout& layout = {});

// Writes a WAVE file of sampleBytes of silence into the folder and returns its path.
std::filesystem::path WriteSilentWave(const TempFolder& folder, std::string_view name,
                                      std::size_t sampleBytes, const WaveLayout& layout = {});

}  // namespace corvane::test
