#include "compilation/audio_track_file.h"

#include "compilation/audio_file_probe.h"
#include "compilation/audio_source.h"
#include "compilation/disc_units.h"

namespace corvane {

std::optional<TAudioTrackFile> MeasureAudioTrackFile(const std::filesystem::path& path, std::string& reason) {
  const std::optional<TAudioFileInfo> info = ProbeAudioFile(path, reason);
  if (!info) return std::nullopt;
  TAudioTrackFile file;
  file.FormatName = info->FormatName;
  file.Title = info->Title;
  file.Performer = info->Performer;
  if (info->IsPlainCdWave) {
    if (const std::optional<TWaveInfo> wave = ReadWaveInfo(path); wave && wave->IsCDAudio()) {
      file.Sectors = wave->Sectors;
      file.DataOffset = wave->DataOffset;
      file.DataEnd = wave->DataEnd();
      return file;
    }
  }
  const std::int64_t bytes = info->Frames * kCdFrameBytes;
  file.Coding = TSourceCoding::kDecoded;
  file.Sectors = (bytes + kSectorSize - 1) / kSectorSize;
  file.DataEnd = bytes;
  file.Conversion = info->Conversion;
  return file;
}

}  // namespace corvane
