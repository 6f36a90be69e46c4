/*
 * Decides whether an audio file can go on a CD, describes what must be done to it, and opens the
 * matching stream. Both public functions first turn away an empty file, then open a decoder and
 * pass it through Describe, so they apply the same limits and give the same reasons. Exceptions
 * from decoding become a reason text and an empty result. The choice between the plain and the
 * converting stream rests on the sample rate and on whether 16 bits hold the samples exactly.
 */
#include "compilation/audio_file_probe.h"

#include <exception>
#include <filesystem>

#include "compilation/audio_source.h"
#include "compilation/cd_pcm_stream.h"
#include "compilation/converted_audio_stream.h"
#include "compilation/sndfile_decoder.h"

namespace corvane {
namespace {

// Bounds that keep the length arithmetic in 64 bits and the resampler's ratio sane; anything
// outside them is no audio a CD could take anyway.
constexpr std::int64_t kMaxSourceFrames = std::int64_t{1} << 40;
constexpr std::int32_t kMinSampleRate = 1000;
constexpr std::int32_t kMaxSampleRate = 1536000;

// The channel count is not asked: a mono file at 44100 Hz that is exact in 16 bits passes too.
bool UsedAsSixteenBitIntegers(const TSndFileDecoder& decoder) {
  return decoder.SampleRate() == kCdSampleRate && decoder.ExactIn16Bits();
}

// Builds the parts in a fixed order and stays empty for 16-bit stereo at 44100 Hz. Floating point
// is tested before the bit count, as a 32-bit float file would otherwise be described as 32-bit
// integers. A lossy stereo file at 44100 Hz with no bit count gives "DECODED TO 16 BITS WITH
// DITHER".
std::string DescribeConversion(const TSndFileDecoder& decoder) {
  std::string text;
  const auto add = [&text](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
  if (decoder.SampleRate() != kCdSampleRate)
    add("RESAMPLED FROM " + std::to_string(decoder.SampleRate()) + " HZ");
  if (decoder.Channels() == 1) add("MONO TO STEREO");
  const std::int32_t bits = decoder.BitsPerSample();
  if (decoder.FloatingPoint()) {
    add(std::to_string(bits) + "-BIT FLOAT TO 16 BITS WITH DITHER");
  } else if (bits > 16) {
    add(std::to_string(bits) + " TO 16 BITS WITH DITHER");
  } else if (!decoder.ExactIn16Bits()) {
    add("DECODED TO 16 BITS WITH DITHER");
  } else {
    if (bits > 0 && bits < 16) add(std::to_string(bits) + " TO 16 BITS");
    // Resampled samples fall between the 16-bit steps: they are dithered as well.
    if (decoder.SampleRate() != kCdSampleRate) text += " WITH DITHER";
  }
  return text;
}

std::optional<TAudioFileInfo> Describe(const TSndFileDecoder& decoder, const std::filesystem::path& path,
                                       std::string& reason) {
  if (decoder.Channels() > 2) {
    reason = std::to_string(decoder.Channels()) + " CHANNELS: ONLY MONO AND STEREO CAN BE BURNED";
    return std::nullopt;
  }
  if (decoder.Channels() < 1) {
    reason = "NOT AN AUDIO FILE";
    return std::nullopt;
  }
  if (decoder.SampleRate() < kMinSampleRate || decoder.SampleRate() > kMaxSampleRate) {
    reason = "A SAMPLE RATE OF " + std::to_string(decoder.SampleRate()) + " HZ CANNOT BE BURNED";
    return std::nullopt;
  }
  if (decoder.Frames() <= 0) {
    reason = "EMPTY AUDIO FILE";
    return std::nullopt;
  }
  if (decoder.Frames() > kMaxSourceFrames) {
    reason = "AUDIO FILE TOO LONG";
    return std::nullopt;
  }
  TAudioFileInfo info;
  info.FormatName = decoder.FormatName();
  info.Channels = decoder.Channels();
  info.SampleRate = decoder.SampleRate();
  info.BitsPerSample = decoder.BitsPerSample();
  info.FloatingPoint = decoder.FloatingPoint();
  info.SourceFrames = decoder.Frames();
  info.Frames = TConvertedAudioStream::OutputFrames(decoder.Frames(), decoder.SampleRate());
  info.Conversion = DescribeConversion(decoder);
  info.Title = decoder.Title();
  info.Performer = decoder.Performer();
  if (decoder.IsPcm16Wave() && info.Channels == 2 && info.SampleRate == kCdSampleRate) {
    const std::optional<TWaveInfo> wave = ReadWaveInfo(path);
    // The chunk's size is clamped to the file, so this check makes sure that every frame the
    // decoder announced is really there to be read raw.
    if (wave && wave->IsCDAudio() && wave->DataBytes >= info.Frames * kCdFrameBytes) {
      info.IsPlainCdWave = true;
      info.DataOffset = wave->DataOffset;
      // Counted from the frames, not the chunk, so stray bytes at its end stay out: 1000 frames
      // give 4000 even if the chunk holds 4002.
      info.DataBytes = info.Frames * kCdFrameBytes;
    }
  }
  return info;
}

// An empty file is said to be one, not "not an audio file".
bool IsEmptyFile(const std::filesystem::path& path, std::string& reason) {
  std::error_code sizeError;
  // A size that cannot be read is not taken as empty; the decoder's Open then deals with the file.
  if (std::filesystem::file_size(path, sizeError) != 0 || sizeError) return false;
  reason = "THE FILE IS EMPTY";
  return true;
}

}  // namespace

std::optional<TAudioFileInfo> ProbeAudioFile(const std::filesystem::path& path, std::string& reason) {
  if (IsEmptyFile(path, reason)) return std::nullopt;
  try {
    const std::unique_ptr<TSndFileDecoder> decoder = TSndFileDecoder::Open(path, reason);
    if (!decoder) return std::nullopt;
    return Describe(*decoder, path, reason);
  } catch (const std::exception& error) {
    reason = error.what();
    return std::nullopt;
  }
}

std::unique_ptr<TAudioStream> OpenAudioStream(const std::filesystem::path& path, std::string& reason) {
  if (IsEmptyFile(path, reason)) return nullptr;
  try {
    std::unique_ptr<TSndFileDecoder> decoder = TSndFileDecoder::Open(path, reason);
    // Describe is called only for its checks and its reason; the description itself is dropped.
    if (!decoder || !Describe(*decoder, path, reason)) return nullptr;
    // Ownership of the decoder moves into the stream, so it must not be used after this.
    if (UsedAsSixteenBitIntegers(*decoder)) return std::make_unique<TCdPcmStream>(std::move(decoder));
    return TConvertedAudioStream::Create(std::move(decoder), reason);
  } catch (const std::exception& error) {
    reason = error.what();
    return nullptr;
  }
}

}  // namespace corvane
