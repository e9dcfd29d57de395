#include "widgets/text_rows.h"

#include <algorithm>

namespace avto {

std::vector<std::string_view> word_rows(std::string_view text, std::size_t width) {
  std::vector<std::string_view> rows;
  if (width == 0) return rows;
  std::size_t begin = 0;  // of the row being laid out, which ends at `end`
  std::size_t end = 0;
  bool open = false;
  for (std::size_t word = text.find_first_not_of(' '); word != std::string_view::npos;
       word = text.find_first_not_of(' ', end)) {
    const std::size_t word_end = std::min(text.find(' ', word), text.size());
    const bool fits = open && word_end - begin <= width;
    // A word longer than a row starts where it stands when a letter of it fits.
    const bool goes_on = open && word_end - word > width && word - begin < width;
    if (!fits && !goes_on) {
      if (open) rows.push_back(text.substr(begin, end - begin));
      begin = word;
    }
    open = true;
    end = word_end;
    for (; end - begin > width; begin += width) rows.push_back(text.substr(begin, width));
  }
  if (open) rows.push_back(text.substr(begin, end - begin));
  return rows;
}

}  // namespace avto
