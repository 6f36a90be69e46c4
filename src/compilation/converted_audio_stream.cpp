/*
 * Pulls float samples from a source, brings them to the CD rate when needed, and hands out
 * dithered 16-bit stereo frames. Read and Seek go through Produce in chunks of at most
 * kChunkFrames, the size the work buffers are made for. position_ counts output frames; Produce
 * leaves it alone, so its callers must move it on. For a resampled source, unused input and the
 * two end flags carry over from one call to the next.
 */
#include "compilation/converted_audio_stream.h"

#include <algorithm>

#include "compilation/cd_sample_writer.h"
#include "compilation/tpdf_dither.h"

namespace corvane {
namespace {
constexpr std::int64_t kChunkFrames = 16384;
}

std::unique_ptr<TConvertedAudioStream> TConvertedAudioStream::Create(
    std::unique_ptr<TAudioSampleSource> source, std::string& reason) {
  std::unique_ptr<TSoxrResampler> resampler;
  if (source->SampleRate() != kCdSampleRate) {
    resampler = TSoxrResampler::Create(source->SampleRate(), kCdSampleRate, source->Channels(), reason);
    if (!resampler) return nullptr;
  }
  return std::make_unique<TConvertedAudioStream>(std::move(source), std::move(resampler));
}

std::int64_t TConvertedAudioStream::OutputFrames(std::int64_t sourceFrames, std::int32_t sourceRate) {
  if (sourceRate == kCdSampleRate) return sourceFrames;
  // Adding half the divisor rounds to nearest, and doubling both sides keeps that half whole. 100
  // frames at 48000 Hz: (8820000 + 48000) / 96000 gives 92, where the exact value is 91.875.
  return (sourceFrames * 2 * kCdSampleRate + sourceRate) / (2 * static_cast<std::int64_t>(sourceRate));
}

// The initialisers run in the order of the declarations in the class: source_ must come first,
// because the parameter is empty once moved from, and channels_ must come before the buffers sized
// by it.
TConvertedAudioStream::TConvertedAudioStream(std::unique_ptr<TAudioSampleSource> source,
                                             std::unique_ptr<TSoxrResampler> resampler)
    : source_(std::move(source)),
      resampler_(std::move(resampler)),
      channels_(source_->Channels()),
      frames_(OutputFrames(source_->Frames(), source_->SampleRate())),
      input_(static_cast<std::size_t>(kChunkFrames * channels_)),
      converted_(static_cast<std::size_t>(kChunkFrames * channels_)),
      stereo_(static_cast<std::size_t>(kChunkFrames * 2)) {}

bool TConvertedAudioStream::Fail(const std::string& what) {
  error_ = what;
  return false;
}

std::int64_t TConvertedAudioStream::Read(std::uint8_t* buffer, std::int64_t frames) {
  const std::int64_t wanted = std::min(frames, frames_ - position_);
  if (wanted <= 0) return 0;
  std::uint8_t* out = buffer;
  for (std::int64_t done = 0; done < wanted;) {
    const std::int64_t count = std::min(kChunkFrames, wanted - done);
    if (!Produce(stereo_.data(), count)) return -1;
    for (std::int64_t i = 0; i < count; ++i) {
      // The dither gets the frame's place in the whole stream, so its count runs on across chunks
      // and calls.
      const std::int64_t frame = position_ + i;
      const std::int16_t left = DitherTo16(stereo_[static_cast<std::size_t>(2 * i)], frame, 0);
      // A mono source stays mono: both channels get the same noise.
      const std::int16_t right =
          channels_ == 1 ? left : DitherTo16(stereo_[static_cast<std::size_t>(2 * i + 1)], frame, 1);
      out = PutCdFrame(out, left, right);
    }
    position_ += count;
    done += count;
  }
  return wanted;
}

bool TConvertedAudioStream::Produce(float* stereo, std::int64_t frames) {
  if (resampler_) {
    if (!Resample(converted_.data(), frames)) return false;
  } else {
    const std::int64_t read = source_->ReadFloat(converted_.data(), frames);
    if (read < 0) return Fail(source_->ErrorText());
    // frames_ was computed from the length the source announced, so a short read here is an error;
    // the resampled path pads with silence instead.
    if (read < frames) return Fail("THE AUDIO ENDS EARLY");
  }
  if (channels_ == 2) {
    std::copy_n(converted_.data(), 2 * frames, stereo);
  } else {
    for (std::int64_t i = 0; i < frames; ++i) {
      stereo[2 * i] = stereo[2 * i + 1] = converted_[static_cast<std::size_t>(i)];
    }
  }
  return true;
}

bool TConvertedAudioStream::Resample(float* samples, std::int64_t frames) {
  std::int64_t made = 0;
  int idleRounds = 0;
  while (made < frames) {
    if (drained_) {
      // The resampler's tail fell short of the exact length: silence makes it up.
      std::fill(samples + made * channels_, samples + frames * channels_, 0.0F);
      break;
    }
    // Refilled only when the resampler has taken everything, otherwise the new samples would
    // overwrite input still waiting.
    if (inputAvailable_ == 0 && !inputEnded_) {
      const std::int64_t read = source_->ReadFloat(input_.data(), kChunkFrames);
      if (read < 0) return Fail(source_->ErrorText());
      inputEnded_ = read == 0;
      inputOffset_ = 0;
      inputAvailable_ = read;
    }
    std::size_t used = 0;
    std::size_t got = 0;
    const auto room = static_cast<std::size_t>(frames - made);
    float* into = samples + made * channels_;
    if (!inputEnded_) {
      if (!resampler_->Process(input_.data() + inputOffset_ * channels_,
                               static_cast<std::size_t>(inputAvailable_), used, into, room, got)) {
        return Fail(resampler_->ErrorText());
      }
      inputOffset_ += static_cast<std::int64_t>(used);
      inputAvailable_ -= static_cast<std::int64_t>(used);
    } else {
      if (!resampler_->Drain(into, room, got)) return Fail(resampler_->ErrorText());
      // A drain that yields nothing means the tail is out; the next round, if frames are still
      // owed, fills them with silence.
      drained_ = got == 0;
    }
    made += static_cast<std::int64_t>(got);
    // Three rounds in a row that neither take input nor make output end the loop, which could
    // otherwise spin forever.
    idleRounds = used == 0 && got == 0 && !drained_ ? idleRounds + 1 : 0;
    if (idleRounds > 2) return Fail("RESAMPLER ERROR: NO PROGRESS");
  }
  return true;
}

bool TConvertedAudioStream::Restart() {
  std::string reason;
  // Made before anything else changes, so if this fails the stream can still go on from its old
  // position.
  auto fresh = TSoxrResampler::Create(source_->SampleRate(), kCdSampleRate, channels_, reason);
  if (!fresh) return Fail(reason);
  if (!source_->Seek(0)) return Fail(source_->ErrorText());
  resampler_ = std::move(fresh);
  position_ = 0;
  inputOffset_ = 0;
  inputAvailable_ = 0;
  inputEnded_ = false;
  drained_ = false;
  return true;
}

bool TConvertedAudioStream::Seek(std::int64_t frame) {
  if (frame == position_) return true;
  // frame == frames_ is allowed: it is the end of the stream, where Read returns 0.
  if (frame < 0 || frame > frames_) {
    return Fail("FRAME " + std::to_string(frame) + " IS OUTSIDE THE " + std::to_string(frames_) + " FRAMES");
  }
  if (!resampler_) {
    // Without a resampler, source and output frames have the same numbers, so the source can jump
    // directly.
    if (!source_->Seek(frame)) return Fail(source_->ErrorText());
    position_ = frame;
    return true;
  }
  if (frame < position_ && !Restart()) return false;
  while (position_ < frame) {
    const std::int64_t count = std::min(kChunkFrames, frame - position_);
    if (!Produce(stereo_.data(), count)) return false;
    position_ += count;
  }
  return true;
}

}  // namespace corvane
