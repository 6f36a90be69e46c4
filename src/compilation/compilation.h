#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "compilation/source_file.h"
#include "compilation/track.h"
#include "compilation/track_mode.h"

namespace corvane {

inline constexpr std::int32_t kMaxIndexesPerTrack = 100;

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
  // WAVE file, a missing BINARY file or another kind. Throws TFileIOError when an existing
  // BINARY file cannot be opened. Does not change the current track.
  bool AddFile(const std::filesystem::path& path, std::uint8_t kind);

  // Appends a track to the last file and makes it current; nothing without a file.
  void AddTrack(TTrackMode mode);

  // Appends an index at position (sectors from the start of the file's audio) to the current
  // track. Refused (false, nothing changes) without a current track, when the position is not
  // after the file's previous index, when the segment it begins would be empty (at or past the
  // file's end), or when the track already holds 100 or the file 10000 indexes.
  bool AddIndexAt(std::uint32_t position);
  bool AddIndex(std::uint8_t minutes, std::uint8_t seconds, std::uint8_t frames);

  // False, and no track changes, without a current track or for a negative length.
  bool SetPregap(std::int32_t sectors);
  bool SetPostgap(std::int32_t sectors);
  // Nothing without a current track.
  void SetTrackFlags(bool copyPermitted, bool preEmphasis, bool fourChannel);

  const TFiles* FirstFile() const { return firstFile_.get(); }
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
};

}  // namespace corvane
