#pragma once

#include <string>
#include <string_view>

namespace corvane {

// A cue sheet's bytes as UTF-8. Sheets come in UTF-8, with or without a byte-order mark, or in
// Windows-1252, which Windows programs write (and which holds Latin-1's letters).
struct TCueText {
  std::string Text;        // UTF-8, without a byte-order mark
  bool Converted = false;  // the bytes were not UTF-8 and were read as Windows-1252
};

TCueText DecodeCueText(std::string_view bytes);

bool IsValidUtf8(std::string_view bytes);

}  // namespace corvane
