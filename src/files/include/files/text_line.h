#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace avto {

// DOS-style text files, as text mode reads them: a line ends at a line
// feed, which is not part of it, and a last line without a line end is
// still a line.

// The longest line a text file may hold, without its line end.
inline constexpr std::size_t max_text_line_length = 43'800;

// One line of a text file as text mode reads it, from its bytes up to the
// line feed that ends it (`ended`), or from those of a last line without
// one: a CR just before that line feed is dropped and any other CR reads as
// a blank (the line is then copied into `blanked`). None for a line longer
// than max_text_line_length.
std::optional<std::string_view> text_mode_line(std::string_view bytes, bool ended,
                                               std::string& blanked);

}  // namespace avto
