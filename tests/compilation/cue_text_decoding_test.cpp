#include <gtest/gtest.h>

#include <string>

#include "compilation/cue_text_decoding.h"
#include "platform/printable_text.h"

namespace corvane {
namespace {

TEST(CueTextDecoding, Utf8StaysWindows1252IsConvertedAndTheMarkGoes) {
  // Some literals are split because \x swallows every hex digit after it: \xBF directly followed
  // by Caf would become another escape.
  const struct {
    std::string bytes;
    std::string text;
    bool converted;
  } cases[] = {
      {"Caf\xC3\xA9", "Caf\xC3\xA9", false},
      {"\xEF\xBB\xBF"
       "Caf\xC3\xA9",
       "Caf\xC3\xA9", false},
      {"Caf\xE9 \x80 \x96 \x9F", "Caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x93 \xC5\xB8", true},
      {"\xC3", "\xC3\x83", true},                              // cut short
      {"\xC0\x80", "\xC3\x80\xE2\x82\xAC", true},              // overlong
      {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC", true},  // a surrogate
      {"\x81", "\xC2\x81", true},  // unassigned in Windows-1252: kept as its C1 control
  };
  for (const auto& c : cases) {
    const TCueText decoded = DecodeCueText(c.bytes);
    EXPECT_EQ(decoded.Text, c.text) << c.bytes;
    EXPECT_EQ(decoded.Converted, c.converted) << c.bytes;
  }
}

TEST(PrintableText, ControlCharactersAreEscapedAndTheRestKept) {
  EXPECT_EQ(PrintableText("Caf\xC3\xA9 \xE2\x80\x93 ok"), "Caf\xC3\xA9 \xE2\x80\x93 ok");
  EXPECT_EQ(PrintableText("a\x1B]0;title\x07z"), "a\\x1B]0;title\\x07z");
  // U+009B is two bytes in UTF-8 but is escaped once, by code point; U+00A0, just past the C1
  // controls, stays.
  EXPECT_EQ(PrintableText("\x7F\xC2\x9B"
                          "2J\xC2\xA0"),
            "\\x7F\\x9B2J\xC2\xA0");
}

}  // namespace
}  // namespace corvane
