#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "compilation/disc_text.h"
#include "compilation/index_result.h"
#include "compilation/source_file.h"
#include "compilation/track.h"
#include "compilation/track_mode.h"

namespace corvane {

inline constexpr std::int32_t kMaxIndexesPerTrack = 100;
inline constexpr std::int32_t kMaxIndexNumber = 99;
// For PlaceIndex: the number after the track's last one (1 for its first index).
inline constexpr std::int32_t kNextIndexNumber = -1;

// What is to be burned: the source files in order, each with its tracks and indexes. Built by
// the cue sheet parser or by the main window, one call per file, track and index.
class TCompilation {
 public:
  TCompilation() = default;
  TCompilation(const TCompilation&) = delete;
  TCompilation& operator=(const TCompilation&) = delete;

  // Frees all files and tracks and forgets the current track.
  void Clear();

  // Measures the file (kind kSourceWave or kSourceBinary) and appends it. False for an invalid
  // WAVE file, a missing BINARY file or another kind; LastFileError() then says why. A BINARY
  // file is read by `coding` (raw or big-endian). Throws TFileIOError when an existing BINARY
  // file cannot be opened. Does not change the current track.
  bool AddFile(const std::filesystem::path& path, std::uint8_t kind,
               TSourceCoding coding = TSourceCoding::kRaw);
  const std::string& LastFileError() const { return lastFileError_; }

  // Appends a track to the last file and makes it current; nothing without a file.
  void AddTrack(TTrackMode mode);

  // Appends index `number` (0 is the pregap, 1 the track's start) at position (sectors from the
  // start of the last file's audio) to the current track. When a file was added after the
  // current track, the index stands in that file and the track continues into it. Refused
  // (nothing changes) without a current track, when the position is not after the file's
  // previous index, when the segment it begins would be empty (at or past the file's end), when
  // the number is not above the track's last one (0 only first), comes before INDEX 01
  // or is above 99, or when the track
  // already holds 100 or the file 10000 indexes.
  TIndexResult PlaceIndex(std::uint32_t position, std::int32_t number = kNextIndexNumber);
  // PlaceIndex with the next number; true when the index was added.
  bool AddIndexAt(std::uint32_t position);
  bool AddIndex(std::uint8_t minutes, std::uint8_t seconds, std::uint8_t frames);

  // False, and no track changes, without a current track or for a negative length.
  bool SetPregap(std::int32_t sectors);
  bool SetPostgap(std::int32_t sectors);
  // Nothing without a current track.
  void SetTrackFlags(bool copyPermitted, bool preEmphasis, bool fourChannel);

  // The disc's own texts and numbers, as the cue sheet gives them.
  TDiscText& DiscText() { return discText_; }
  const TDiscText& DiscText() const { return discText_; }

  const TFiles* FirstFile() const { return firstFile_.get(); }
  const TFiles* LastFile() const { return lastFile_; }
  TTrack* CurrentTrack() const { return currentTrack_; }
  const TFiles* CurrentTrackFile() const { return currentTrackFile_; }
  std::uint32_t LastIndexPosition() const { return lastIndexPosition_; }

 private:
  std::unique_ptr<TFiles> firstFile_;
  TFiles* lastFile_ = nullptr;
  // Tracks are only ever added to the last file, so its last track is the only tail needed.
  TTrack* lastTrack_ = nullptr;
  TFiles* currentTrackFile_ = nullptr;
  TTrack* currentTrack_ = nullptr;
  std::uint32_t lastIndexPosition_ = 0;
  TDiscText discText_;
  std::string lastFileError_;
};

}  // namespace corvane
