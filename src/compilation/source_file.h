#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "compilation/source_coding.h"
#include "compilation/track.h"
#include "platform/file_stamp.h"

namespace corvane {

inline constexpr std::int32_t kMaxIndexesPerFile = 10000;

// One source file of the compilation (a FILE line or an added WAV file) with its tracks and the
// positions of all its indexes. Large (the index tables are inline): always allocate it.
struct TFiles {
  TFiles() = default;
  ~TFiles() {
    std::unique_ptr<TFiles> rest = std::move(Next);
    while (rest) rest = std::move(rest->Next);
  }
  TFiles(const TFiles&) = delete;
  TFiles& operator=(const TFiles&) = delete;

  std::string FileName;
  std::uint8_t Kind = 0;  // kSourceWave (any audio file) or kSourceBinary
  TSourceCoding Coding = TSourceCoding::kRaw;
  std::int64_t Sectors = 0;     // length of the audio data
  std::int64_t DataOffset = 0;  // byte where the audio data begins
  // Byte where the audio data ends; what follows in the file (a trailing chunk) is never burned.
  std::int64_t DataEnd = std::numeric_limits<std::int64_t>::max();
  std::unique_ptr<TTrack> FirstTrack;
  std::unique_ptr<TFiles> Next;
  std::int32_t IndexCount = 0;
  // The first indexes that continue the last track of an earlier file (they stand after this
  // file's FILE line and before its first TRACK).
  std::int32_t LeadingIndexCount = 0;
  // The file as it was measured; a burn refuses it once it has changed.
  std::optional<platform::FileStamp> Stamp;
  std::string FormatName;  // of an audio file: "WAV", "FLAC", ...
  // What was done to a decoded file's audio to make it CD audio; empty when nothing.
  std::string Conversion;
  // From the file's own tags.
  std::string Title;
  std::string Performer;
  // Position of each index in sectors from the start of the audio data, and the length of the
  // segment it begins (up to the next index, the last one up to the end of the file).
  std::array<std::uint32_t, kMaxIndexesPerFile> IndexStart{};
  std::array<std::int64_t, kMaxIndexesPerFile> IndexLength{};
};

}  // namespace corvane
