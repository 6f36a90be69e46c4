/*
 * Turns 16-bit samples from a decoder into CD frames, chunk by chunk through a buffer that is
 * reused between reads.
 */
#include "compilation/cd_pcm_stream.h"

#include <algorithm>

#include "compilation/cd_sample_writer.h"

namespace corvane {

namespace {
constexpr std::int64_t kChunkFrames = 32768;
}

// The buffer's size comes from source_, so source_ must stay declared before samples_ in the
// class.
TCdPcmStream::TCdPcmStream(std::unique_ptr<TAudioSampleSource> source)
    : source_(std::move(source)), samples_(static_cast<std::size_t>(kChunkFrames * source_->Channels())) {}

std::int64_t TCdPcmStream::Read(std::uint8_t* buffer, std::int64_t frames) {
  const bool mono = source_->Channels() == 1;
  std::int64_t done = 0;
  while (done < frames) {
    const std::int64_t read = source_->ReadInt16(samples_.data(), std::min(kChunkFrames, frames - done));
    // An error discards the count of frames already stored by this call; a source that ends early
    // instead returns that shorter count.
    if (read < 0) return -1;
    if (read == 0) break;
    std::uint8_t* out = buffer + done * kCdFrameBytes;
    for (std::int64_t i = 0; i < read; ++i) {
      const std::int16_t left = samples_[static_cast<std::size_t>(mono ? i : 2 * i)];
      const std::int16_t right = mono ? left : samples_[static_cast<std::size_t>(2 * i + 1)];
      out = PutCdFrame(out, left, right);
    }
    done += read;
  }
  return done;
}

}  // namespace corvane
