#include "files/text_line.h"

#include <algorithm>

namespace avto {

std::optional<std::string_view> text_mode_line(std::string_view bytes, bool ended,
                                               std::string& blanked) {
  if (ended && bytes.ends_with('\r')) bytes.remove_suffix(1);
  if (bytes.size() > max_text_line_length) return std::nullopt;
  if (bytes.find('\r') == std::string_view::npos) return bytes;
  blanked.assign(bytes);
  std::ranges::replace(blanked, '\r', ' ');
  return blanked;
}

}  // namespace avto
