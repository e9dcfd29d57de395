/*
 * Converts text between CP866 and UTF-8 and spells code points as U+ names. The way out to UTF-8
 * reports no faults; the way in stops at the first one and tells where it lies.
 */
#include "system/cp866.h"

namespace avto {

void append_cp866_as_utf8(std::string& out, std::string_view bytes, ControlCodes codes) {
  for (const char b : bytes) {
    const auto byte = static_cast<std::uint8_t>(b);
    if (byte < 0x80 && codes == ControlCodes::as_ascii)
      out.push_back(b);
    else
      out.append(utf8_glyph(byte));
  }
}

std::string cp866_to_utf8(std::string_view bytes, ControlCodes codes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  append_cp866_as_utf8(out, bytes, codes);
  return out;
}

// On a fault `out` keeps what was converted before it. Length 0 with no character marks malformed
// UTF-8; otherwise the fault holds a decoded character that text_char_to_cp866 has no byte for.
std::optional<Utf8TextFault> utf8_text_to_cp866(std::string_view utf8, std::string& out) {
  out.clear();
  for (std::size_t pos = 0; pos < utf8.size();) {
    if (static_cast<std::uint8_t>(utf8[pos]) < 0x80) {
      out.push_back(utf8[pos++]);
      continue;
    }
    const std::size_t start = pos;
    const std::optional<char32_t> ch = decode_utf8_strictly(utf8, pos);
    if (!ch) return Utf8TextFault{start, 0, std::nullopt};
    const std::optional<std::uint8_t> byte = text_char_to_cp866(*ch);
    if (!byte) return Utf8TextFault{start, pos - start, ch};
    out.push_back(static_cast<char>(*byte));
  }
  return std::nullopt;
}

std::string code_point_name(char32_t ch) {
  constexpr char hex[] = "0123456789ABCDEF";
  std::string name = "U+";
  // At least four digits, more only when needed: 0x41 gives U+0041, 0x1F600 gives U+1F600.
  int digits = 4;
  while (ch >> (4 * digits)) ++digits;
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
    name.push_back(hex[(ch >> shift) & 0xF]);
  return name;
}

}  // namespace avto
