#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "compilation/compilation_store.h"
#include "compilation/cue_load_status.h"

namespace corvane {

using TCueLogFunction = std::function<void(const std::string& message, std::uint8_t type)>;

// Reads a cue sheet text file line by line into the compilation of a store.
class TCueSheetParser {
 public:
  TCueSheetParser(TCompilationStore& store, TCueLoadStatus& status, TCueLogFunction log);

  // Replaces the compilation (and empties the layout tables) with the cue sheet's content. False
  // at the first line that fails, with the reason in the status; the compilation then keeps what
  // the lines before it added. The sheet may be UTF-8 or Windows-1252.
  // Throws TFileIOError when the cue sheet or a source file cannot be read, and
  // TConversionError for a time that is not made of decimal numbers.
  bool Load(const std::filesystem::path& cuePath);

 private:
  bool HandleLine(const std::string& keyword, std::string_view rest, std::string_view rawRest);
  bool HandleFile(std::string_view rest, std::string_view rawRest);
  bool HandleTrack(std::string_view rest);
  bool HandleIndex(std::string_view rest);
  bool HandleFlags(std::string_view rest);
  bool HandleGap(const std::string& keyword, std::string_view rest);
  bool HandleText(const std::string& keyword, std::string_view rest);
  bool HandleCatalog(std::string_view rest);
  bool HandleIsrc(std::string_view rest);
  bool HandleCdTextFile(std::string_view rest, std::string_view rawRest);
  bool RequireTrack(const std::string& keyword);
  // The file a FILE or CDTEXTFILE line names: the name as decoded, or as the sheet's own bytes
  // spell it (a file system whose names are not UTF-8).
  std::optional<std::filesystem::path> FindSourceFile(std::string_view name, std::string_view rawName) const;
  std::optional<std::filesystem::path> FindSourceFile(std::string_view name) const;
  bool Fail(std::string text);
  void Log(const std::string& message, std::uint8_t type) const;

  TCompilationStore& store_;
  TCueLoadStatus& status_;
  TCueLogFunction log_;
  std::filesystem::path cueFolder_;
  bool sawTrackLine_ = false;
};

}  // namespace corvane
