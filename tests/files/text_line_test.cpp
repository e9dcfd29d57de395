#include "files/text_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace avto {
namespace {

// The rules the reader and the database file's loader both read lines by.
TEST(TextModeLine, DropsTheCrOfACrLfAndBlanksEveryOtherCr) {
  struct Case {
    std::string_view bytes;
    bool ended;
    std::optional<std::string_view> line;
  };
  const std::string longest(max_text_line_length, 'x');
  const std::string longest_cr_lf = longest + "\r";
  const std::string too_long = longest + "x";
  const Case cases[] = {
      {"", true, ""},
      {"abc", true, "abc"},
      {"abc\r", true, "abc"},
      {"abc\r", false, "abc "},  // the last line, without its line feed
      {"a\rb\r\r", true, "a b "},
      {"\r", true, ""},
      {longest_cr_lf, true, longest},
      {too_long, true, std::nullopt},
      {too_long, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes.substr(0, 10))));
    std::string blanked;
    EXPECT_EQ(text_mode_line(c.bytes, c.ended, blanked), c.line);
  }
}

}  // namespace
}  // namespace avto
