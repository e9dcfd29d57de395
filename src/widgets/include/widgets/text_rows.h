#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace avto {

// A text of one line laid out in rows of at most `width` columns, broken at
// its blanks: a word that does not fit the rest of a row starts the next,
// the blanks at the break dropped. A word longer than a whole row starts
// where it stands and goes on in the rows after it (a long file name).
std::vector<std::string_view> word_rows(std::string_view text, std::size_t width);

}  // namespace avto
