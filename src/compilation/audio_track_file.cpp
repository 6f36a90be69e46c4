#include "compilation/audio_track_file.h"

#include "compilation/audio_file_probe.h"
#include "compilation/audio_source.h"
#include "compilation/disc_units.h"

namespace corvane {

std::optional<TAudioTrackFile> MeasureAudioTrackFile(const std::filesystem::path& path, std::string& reason) {
  std::string probeReason;
  const std::optional<TAudioFileInfo> info = ProbeAudioFile(path, probeReason);
  TAudioTrackFile file;
  if (info) {
    file.FormatName = info->FormatName;
    file.Title = info->Title;
    file.Performer = info->Performer;
  }
  // CD audio in a WAVE file is read as it stands, as its own chunks locate it, whether or not
  // the decoder would take the file (a data chunk longer than the file, say).
  if (const std::optional<TWaveInfo> wave = ReadWaveInfo(path); wave && wave->IsCDAudio()) {
    if (file.FormatName.empty()) file.FormatName = "WAV";
    file.Sectors = wave->Sectors;
    file.DataOffset = wave->DataOffset;
    file.DataEnd = wave->DataEnd();
    return file;
  }
  if (!info) {
    reason = probeReason;
    return std::nullopt;
  }
  const std::int64_t bytes = info->Frames * kCdFrameBytes;
  file.Coding = TSourceCoding::kDecoded;
  file.Sectors = (bytes + kSectorSize - 1) / kSectorSize;
  file.DataEnd = bytes;
  file.Conversion = info->Conversion;
  return file;
}

}  // namespace corvane
