#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "compilation/source_coding.h"

namespace corvane {

// An audio file measured for the compilation: where its CD audio comes from and how long it is.
struct TAudioTrackFile {
  TSourceCoding Coding = TSourceCoding::kRaw;
  std::int64_t Sectors = 0;     // the last one padded with silence
  std::int64_t DataOffset = 0;  // first byte of a raw file's audio
  std::int64_t DataEnd = 0;     // first byte after it (of a decoded file: the decoded length)
  std::string FormatName;
  std::string Conversion;  // empty when the audio is used as it stands
  std::string Title;
  std::string Performer;
};

// A WAVE file of CD audio is read as it stands, any other audio file decoded. Empty, with the
// reason, for a file that is no audio a CD can take. Never throws.
std::optional<TAudioTrackFile> MeasureAudioTrackFile(const std::filesystem::path& path, std::string& reason);

}  // namespace corvane
