#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "compilation/source_coding.h"
#include "platform/file_stamp.h"

namespace corvane {

// One read job of the data stream: Size bytes of FileName from Offset, or Size zero bytes
// when FileName is empty.
struct TFilesQue {
  std::string FileName;
  std::uint8_t Kind = 0;  // 0 WAVE, 2 BINARY, 5 pregap silence, 6 postgap silence, 7 stream data
  std::int64_t Offset = 0;
  std::int64_t Size = 0;
  bool TrackEnd = false;
  // File position where the source's audio ends: bytes of the job at or beyond it are
  // delivered as zeros, never read (a WAVE's trailing chunks are not audio).
  std::int64_t DataEnd = std::numeric_limits<std::int64_t>::max();
  TSourceCoding Coding = TSourceCoding::kRaw;
  // The source as the compilation measured it; empty for silence.
  std::optional<platform::FileStamp> Stamp = std::nullopt;
};

}  // namespace corvane
