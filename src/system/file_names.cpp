/*
 * Converts file names between code page 866 and UTF-8; the way to the screen can lose characters.
 */
#include "system/file_names.h"

#include <optional>

#include "system/cp866.h"

namespace avto {

std::string file_system_name(std::string_view typed) {
  return cp866_to_utf8(typed);
}

std::string shown_name(std::string_view name) {
  std::string shown;
  for (std::size_t pos = 0; pos < name.size();) {
    // Moves pos on even at a malformed byte, so the loop ends.
    const char32_t ch = decode_utf8(name, pos);
    const std::optional<std::uint8_t> byte = unicode_to_cp866(ch);
    shown.push_back(byte ? static_cast<char>(*byte) : '?');
  }
  return shown;
}

}  // namespace avto
