#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace corvane::test {

// CD audio (16-bit little-endian stereo at 44.1 kHz) written as a FLAC file, losslessly, with the
// tags given; throws std::runtime_error when libsndfile cannot write it.
void WriteCdAudioFlac(const std::filesystem::path& path, const std::vector<std::uint8_t>& audio,
                      const std::string& title = "", const std::string& artist = "");

}  // namespace corvane::test
