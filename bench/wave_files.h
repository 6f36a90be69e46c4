#pragma once

// WAVE files that the burn benchmarks write, and the page cache they are read into.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/byte_order.h"
#include "platform/input_file.h"

namespace corvane::bench {

constexpr std::int64_t kWaveHeaderBytes = 44;

// The sample bytes of a file made by WriteWave: a pattern repeating every MiB, shifted by `seed`
// so that files of different seeds differ.
inline std::vector<char> WavePattern(int seed) {
  std::vector<char> pattern(1 << 20);
  for (std::size_t i = 0; i < pattern.size(); ++i)
    pattern[i] = static_cast<char>((i * 131 + i / 977 + static_cast<std::size_t>(seed) * 29) & 0xFF);
  return pattern;
}

// A canonical WAVE file of 44.1 kHz 16-bit stereo with `bytes` of samples.
inline void WriteWave(const std::filesystem::path& path, std::int64_t bytes, int seed = 0) {
  std::vector<std::uint8_t> header(kWaveHeaderBytes);
  const auto put32 = [&header](std::size_t at, std::uint32_t value) {
    corvane::byte_order::WriteLE32(&header[at], value);
  };
  std::copy_n("RIFF", 4, header.begin());
  put32(4, static_cast<std::uint32_t>(36 + bytes));
  std::copy_n("WAVEfmt ", 8, header.begin() + 8);
  put32(16, 16);
  corvane::byte_order::WriteLE16(&header[20], 1);
  corvane::byte_order::WriteLE16(&header[22], 2);
  put32(24, 44100);
  put32(28, 44100 * 4);
  corvane::byte_order::WriteLE16(&header[32], 4);
  corvane::byte_order::WriteLE16(&header[34], 16);
  std::copy_n("data", 4, header.begin() + 36);
  put32(40, static_cast<std::uint32_t>(bytes));

  const std::vector<char> pattern = WavePattern(seed);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
  for (std::int64_t left = bytes; left > 0;) {
    const auto n =
        static_cast<std::streamsize>(std::min<std::int64_t>(left, static_cast<std::int64_t>(pattern.size())));
    out.write(pattern.data(), n);
    left -= n;
  }
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

// Reads the whole file, which leaves it in the page cache.
inline void ReadWhole(const std::filesystem::path& path) {
  corvane::platform::InputFile file;
  std::vector<std::uint8_t> buffer(1 << 20);
  if (!file.Open(path)) std::exit(1);
  while (file.Read(buffer.data(), static_cast<std::int64_t>(buffer.size())) > 0) {
  }
}

}  // namespace corvane::bench
