/*
 * Computes a sine with a little repeatable noise, quantised to the fixture's bit depth, and writes
 * it through libsndfile in the format the fixture names. The samples are made in full as 32-bit
 * integers first, then handed over piece by piece, as scaled doubles when the file stores floating
 * point. A file that cannot be opened or is written short ends in an exception.
 */
#include "support/audio_file_writer.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <stdexcept>

namespace corvane::test {

std::vector<std::int32_t> FixtureSamples(const AudioFixture& fixture) {
  std::vector<std::int32_t> samples(static_cast<std::size_t>(fixture.frames * fixture.channels));
  const double top = std::ldexp(1.0, fixture.bits - 1);
  // A fixed start makes the noise, and so the samples, the same on each call with the same
  // fixture.
  std::uint32_t noise = 12345;
  for (std::int64_t frame = 0; frame < fixture.frames; ++frame) {
    for (int channel = 0; channel < fixture.channels; ++channel) {
      const double phase =
          2 * std::numbers::pi * fixture.frequency * static_cast<double>(frame) / fixture.sampleRate -
          channel * std::numbers::pi / 2;
      noise = noise * 1664525U + 1013904223U;
      // The top four bits give 0 to 15, so the noise lies between -0.9375 and 0.9375 of a
      // quantising step. At full amplitude it is left out.
      const double dither = fixture.amplitude < 1.0 ? (static_cast<double>(noise >> 28) - 7.5) / 8.0 : 0.0;
      // With 16 bits, top is 32768, which is one more than the largest value; a full-scale peak is
      // held at 32767.
      const double level =
          std::clamp(std::round(fixture.amplitude * top * std::sin(phase) + dither), -top, top - 1);
      // Moves the value into the top bits: with 16 bits the factor is 65536, and -32768 becomes
      // the smallest 32-bit integer.
      samples[static_cast<std::size_t>(frame * fixture.channels + channel)] = static_cast<std::int32_t>(
          static_cast<std::int64_t>(level) * (std::int64_t{1} << (32 - fixture.bits)));
    }
  }
  return samples;
}

std::filesystem::path WriteAudioFile(const TempFolder& folder, std::string_view name,
                                     const AudioFixture& fixture) {
  const std::filesystem::path path = folder / name;
  SF_INFO info{};
  info.format = fixture.format;
  info.samplerate = fixture.sampleRate;
  info.channels = fixture.channels;
  const std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> file(sf_open(path.c_str(), SFM_WRITE, &info), sf_close);
  if (!file) throw std::runtime_error("cannot write " + path.string() + ": " + sf_strerror(nullptr));
  if (!fixture.title.empty()) sf_set_string(file.get(), SF_STR_TITLE, fixture.title.c_str());
  if (!fixture.artist.empty()) sf_set_string(file.get(), SF_STR_ARTIST, fixture.artist.c_str());
  const std::vector<std::int32_t> samples = FixtureSamples(fixture);
  const int subtype = fixture.format & SF_FORMAT_SUBMASK;
  const bool floatFile = subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
  // In pieces: libsndfile's Vorbis writer crashes on one call of millions of frames.
  constexpr std::int64_t kPieceFrames = 8192;
  std::vector<double> scaled;
  sf_count_t written = 0;
  for (std::int64_t start = 0; start < fixture.frames; start += kPieceFrames) {
    // The last piece takes what remains: 44100 frames make five pieces of 8192 and one of 3140.
    const std::int64_t count = std::min(kPieceFrames, fixture.frames - start);
    const std::int32_t* piece = samples.data() + start * fixture.channels;
    if (floatFile) {
      // The library stores integers in a float file unscaled: full scale must be 1.0.
      scaled.resize(static_cast<std::size_t>(count * fixture.channels));
      std::transform(piece, piece + count * fixture.channels, scaled.begin(),
                     [](std::int32_t sample) { return std::ldexp(sample, -31); });
      written += sf_writef_double(file.get(), scaled.data(), count);
    } else {
      written += sf_writef_int(file.get(), piece, count);
    }
  }
  if (written != fixture.frames) {
    throw std::runtime_error("cannot write " + path.string() + ": " + sf_strerror(file.get()));
  }
  return path;
}

}  // namespace corvane::test
