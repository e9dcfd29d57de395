/*
 * Extracts one screen row as plain character bytes, dropping the colour attributes.
 */
#include "platform/screen.h"

namespace avto {

std::string Screen::row_text(int row) const {
  std::string text(screen_cols, ' ');
  for (int col = 0; col < screen_cols; ++col) text[col] = static_cast<char>(at(row, col).ch);
  return text;
}

}  // namespace avto
