#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_folder.h"

namespace corvane::test {

// An audio file for the tests and benchmarks, written by libsndfile's own writers.
struct AudioFixture {
  int format = 0;  // libsndfile's SF_FORMAT_... major | subtype
  int sampleRate = 44100;
  int channels = 2;
  std::int64_t frames = 0;
  double frequency = 1000;  // Hz; the right channel lags a quarter period
  double amplitude = 0.5;   // of full scale; 1.0 is the largest value the bit depth holds
  int bits = 16;            // what the samples are quantised to before writing
  std::string title;
  std::string artist;
};

// The fixture's samples, interleaved, as 32-bit integers whose top `bits` bits carry the value:
// a sine with a little deterministic noise, so every low bit takes part.
std::vector<std::int32_t> FixtureSamples(const AudioFixture& fixture);

// Writes the fixture's samples; throws std::runtime_error when libsndfile cannot.
std::filesystem::path WriteAudioFile(const TempFolder& folder, std::string_view name,
                                     const AudioFixture& fixture);

}  // namespace corvane::test
