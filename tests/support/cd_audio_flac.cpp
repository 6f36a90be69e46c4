/*
 * Copies raw 16-bit stereo bytes into samples and has libsndfile encode them as FLAC, with the
 * title and artist set before the audio.
 */
#include "support/cd_audio_flac.h"

#include <sndfile.h>

#include <cstring>
#include <memory>
#include <stdexcept>

namespace corvane::test {

void WriteCdAudioFlac(const std::filesystem::path& path, const std::vector<std::uint8_t>& audio,
                      const std::string& title, const std::string& artist) {
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 2;
  info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  const std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> file(sf_open(path.c_str(), SFM_WRITE, &info), sf_close);
  if (!file) throw std::runtime_error("cannot write " + path.string() + ": " + sf_strerror(nullptr));
  if (!title.empty()) sf_set_string(file.get(), SF_STR_TITLE, title.c_str());
  if (!artist.empty()) sf_set_string(file.get(), SF_STR_ARTIST, artist.c_str());
  // Two bytes make one sample, so an odd last byte is left out. The copy keeps the machine's own
  // byte order, which matches the input on a little-endian machine.
  std::vector<short> samples(audio.size() / 2);
  std::memcpy(samples.data(), audio.data(), samples.size() * sizeof(short));
  // This call counts single samples, not frames: one second of stereo is 88200.
  if (sf_write_short(file.get(), samples.data(), static_cast<sf_count_t>(samples.size())) !=
      static_cast<sf_count_t>(samples.size())) {
    throw std::runtime_error("cannot write " + path.string() + ": " + sf_strerror(file.get()));
  }
}

}  // namespace corvane::test
