#pragma once

#include <string>

namespace corvane {

// What a cue sheet says of the whole disc, before its first track (UTF-8).
struct TDiscText {
  std::string Title;
  std::string Performer;
  std::string SongWriter;
  std::string Catalog;     // the media catalog number, 13 digits
  std::string CdTextFile;  // a file of CD-TEXT packs, as found
};

}  // namespace corvane
