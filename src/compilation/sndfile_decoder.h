#pragma once

#include <sndfile.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "compilation/audio_sample_source.h"

namespace corvane {

// Any audio file libsndfile reads (WAV, AIFF, FLAC, Ogg Vorbis, Opus, MP3, CAF/ALAC, ...),
// recognised by its content. A stream that ends before its announced length, or that the codec
// reports damaged, fails its read rather than delivering a gap.
class TSndFileDecoder final : public TAudioSampleSource {
 public:
  // Null with `reason` (upper case) when the file cannot be opened or is no audio file.
  static std::unique_ptr<TSndFileDecoder> Open(const std::filesystem::path& path, std::string& reason);
  ~TSndFileDecoder() override = default;
  // The library is handed a descriptor, never the name, so it cannot go by the extension.
  struct TDescriptor {
    int Fd = -1;
    explicit TDescriptor(int fd) : Fd(fd) {}
    ~TDescriptor();
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;
  };
  struct TSndFileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
  };
  using TSndFilePtr = std::unique_ptr<SNDFILE, TSndFileCloser>;
  // Reached through Open.
  TSndFileDecoder(std::unique_ptr<TDescriptor> descriptor, TSndFilePtr file, const SF_INFO& info);
  TSndFileDecoder(const TSndFileDecoder&) = delete;
  TSndFileDecoder& operator=(const TSndFileDecoder&) = delete;

  std::int32_t Channels() const override { return info_.channels; }
  std::int32_t SampleRate() const override { return info_.samplerate; }
  std::int64_t Frames() const override { return info_.frames; }
  bool Seek(std::int64_t frame) override;
  std::int64_t ReadInt16(std::int16_t* samples, std::int64_t frames) override;
  std::int64_t ReadFloat(float* samples, std::int64_t frames) override;
  std::string ErrorText() const override { return error_; }

  // "FLAC", "WAV", "AIFF", "OGG VORBIS", "OPUS", "MP3", "CAF", ...
  std::string FormatName() const;
  // 0 for codecs that have no bit depth of their own (lossy ones, ADPCM).
  std::int32_t BitsPerSample() const;
  bool FloatingPoint() const;
  // Integer samples of at most 16 bits: read as 16-bit integers they are exact.
  bool ExactIn16Bits() const;
  // A RIFF WAVE file (plain or extensible) of 16-bit integer PCM.
  bool IsPcm16Wave() const;
  std::string Title() const { return Tag(SF_STR_TITLE); }
  std::string Performer() const { return Tag(SF_STR_ARTIST); }

 private:
  std::int32_t Subtype() const { return info_.format & SF_FORMAT_SUBMASK; }
  std::int32_t MajorFormat() const { return info_.format & SF_FORMAT_TYPEMASK; }
  std::string Tag(int kind) const;
  template <typename Sample, typename Reader>
  std::int64_t ReadSamples(Sample* samples, std::int64_t frames, Reader reader);
  bool Fail(const std::string& what);
  std::string CodecError() const;

  std::unique_ptr<TDescriptor> descriptor_;  // closed after the file
  TSndFilePtr file_;
  SF_INFO info_;
  // Lossy decoders carry state from earlier frames: a seek by the library may not read the same
  // samples as decoding up to the frame, so such a seek decodes and drops what lies before it.
  bool seekByDecoding_;
  std::int64_t position_ = 0;
  std::vector<float> discard_;
  std::string error_;
};

}  // namespace corvane
