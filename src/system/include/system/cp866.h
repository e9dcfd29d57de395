#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace avto {

// The one codec between code page 866 and Unicode. A byte reads as a
// character in one of two ways: on the text screen every byte has a glyph,
// the control codes 0-31 and 127 included (0 shows blank); in a text that
// leaves the program (the CSV, the server) bytes 0-127 are the ASCII codes
// they are, so that a line feed stays a line feed. Bytes 128-255 are the
// same letters and signs in both.
enum class ControlCodes { as_glyphs, as_ascii };

inline constexpr std::array<char32_t, 256> cp866_glyphs = [] {
  std::array<char32_t, 256> t{};
  constexpr char32_t low[32] = {0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                                0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                                0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                                0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
  constexpr char32_t box[48] = {0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
                                0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
                                0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
                                0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
                                0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
                                0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580};
  constexpr char32_t high[16] = {0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
                                 0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0};
  for (int i = 0; i < 32; ++i) t[i] = low[i];
  for (int i = 32; i < 127; ++i) t[i] = static_cast<char32_t>(i);
  t[127] = 0x2302;
  for (int i = 0; i < 48; ++i) t[0x80 + i] = 0x0410 + i;  // А-Я, а-п
  for (int i = 0; i < 48; ++i) t[0xB0 + i] = box[i];
  for (int i = 0; i < 16; ++i) t[0xE0 + i] = 0x0440 + i;  // р-я
  for (int i = 0; i < 16; ++i) t[0xF0 + i] = high[i];
  return t;
}();

inline constexpr char32_t cp866_to_unicode(std::uint8_t byte) {
  return cp866_glyphs[byte];
}

// --- from characters to bytes ---

// Bytes 128-255 by their glyphs in code point order, for a search.
inline constexpr auto cp866_high_half_by_glyph = [] {
  std::array<std::pair<char32_t, std::uint8_t>, 128> t{};
  for (int b = 0x80; b < 0x100; ++b) t[b - 0x80] = {cp866_glyphs[b], static_cast<std::uint8_t>(b)};
  std::ranges::sort(t);
  return t;
}();

// The byte of a letter or sign beyond ASCII; the Cyrillic letters, nearly
// all of a register's text, found at once.
constexpr std::optional<std::uint8_t> cp866_high_half_byte(char32_t ch) {
  if (ch >= 0x0410 && ch < 0x0440) return static_cast<std::uint8_t>(0x80 + (ch - 0x0410));
  if (ch >= 0x0440 && ch < 0x0450) return static_cast<std::uint8_t>(0xE0 + (ch - 0x0440));
  const auto* found = std::ranges::lower_bound(cp866_high_half_by_glyph, ch, {},
                                               &std::pair<char32_t, std::uint8_t>::first);
  if (found == cp866_high_half_by_glyph.end() || found->first != ch) return std::nullopt;
  return found->second;
}

// The byte a typed character stands for: printable ASCII and the letters and
// signs of 128-255. Control glyphs are never typed; other characters have none.
constexpr std::optional<std::uint8_t> unicode_to_cp866(char32_t ch) {
  if (ch >= 0x20 && ch < 0x7F) return static_cast<std::uint8_t>(ch);
  if (ch < 0x80) return std::nullopt;
  return cp866_high_half_byte(ch);
}

// The byte of a character in a text: ASCII, control codes included, as
// itself; none for a character code page 866 lacks.
constexpr std::optional<std::uint8_t> text_char_to_cp866(char32_t ch) {
  if (ch < 0x80) return static_cast<std::uint8_t>(ch);
  return cp866_high_half_byte(ch);
}

// --- UTF-8 ---

// The length of a UTF-8 character from its first byte; 0 for a byte that
// cannot start one (a continuation byte, C0, C1, F5-FF).
constexpr std::size_t utf8_length(std::uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

constexpr bool is_utf8_continuation(char ch) {
  return (static_cast<std::uint8_t>(ch) & 0xC0) == 0x80;
}

// Leniently, for the program's own texts and for what the operator types:
// decodes one UTF-8 character at `pos`, advancing it; U+FFFD on a bad byte.
constexpr char32_t decode_utf8(std::string_view s, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  const std::uint8_t b0 = byte(pos);
  int extra = b0 < 0x80 ? 0 : (b0 >> 5) == 6 ? 1 : (b0 >> 4) == 14 ? 2 : (b0 >> 3) == 30 ? 3 : -1;
  if (extra < 0 || pos + extra >= s.size()) {
    ++pos;
    return 0xFFFD;
  }
  char32_t ch = extra == 0 ? b0 : b0 & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) {
      ++pos;
      return 0xFFFD;
    }
    ch = (ch << 6) | (byte(pos + i) & 0x3F);
  }
  pos += extra + 1;
  return ch;
}

// Strictly, for texts from outside: the character at `pos`, which is moved
// past it; none, `pos` kept, for bytes that are no UTF-8, overlong forms and
// surrogates included.
constexpr std::optional<char32_t> decode_utf8_strictly(std::string_view s, std::size_t& pos) {
  const auto lead = static_cast<std::uint8_t>(s[pos]);
  const std::size_t length = utf8_length(lead);
  if (length == 0 || s.size() - pos < length) return std::nullopt;
  char32_t ch = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if (!is_utf8_continuation(s[pos + i])) return std::nullopt;
    ch = (ch << 6) | (static_cast<std::uint8_t>(s[pos + i]) & 0x3F);
  }
  constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (ch < smallest[length] || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return std::nullopt;
  pos += length;
  return ch;
}

// Each byte's glyph as UTF-8: none needs a fourth byte.
struct Utf8Glyph {
  std::array<char, 3> bytes;
  std::uint8_t size;
};

inline constexpr std::array<Utf8Glyph, 256> cp866_glyphs_utf8 = [] {
  std::array<Utf8Glyph, 256> t{};
  for (int b = 0; b < 256; ++b) {
    const char32_t ch = cp866_glyphs[b];
    if (ch < 0x80)
      t[b] = {{static_cast<char>(ch), 0, 0}, 1};
    else if (ch < 0x800)
      t[b] = {{static_cast<char>(0xC0 | (ch >> 6)), static_cast<char>(0x80 | (ch & 0x3F)), 0}, 2};
    else
      t[b] = {{static_cast<char>(0xE0 | (ch >> 12)), static_cast<char>(0x80 | ((ch >> 6) & 0x3F)),
               static_cast<char>(0x80 | (ch & 0x3F))},
              3};
  }
  return t;
}();

constexpr std::string_view utf8_glyph(std::uint8_t byte) {
  const Utf8Glyph& glyph = cp866_glyphs_utf8[byte];
  return {glyph.bytes.data(), glyph.size};
}

// Code page 866 bytes to UTF-8, appended to `out`.
void append_cp866_as_utf8(std::string& out, std::string_view bytes,
                          ControlCodes codes = ControlCodes::as_glyphs);

// Code page 866 bytes to UTF-8; by default every byte by its glyph.
std::string cp866_to_utf8(std::string_view bytes, ControlCodes codes = ControlCodes::as_glyphs);

// UTF-8 text to code page 866 bytes as typed: characters without a byte,
// control codes and malformed bytes are dropped.
inline std::string utf8_to_cp866(std::string_view utf8) {
  std::string out;
  for (std::size_t pos = 0; pos < utf8.size();)
    if (auto b = unicode_to_cp866(decode_utf8(utf8, pos))) out.push_back(static_cast<char>(*b));
  return out;
}

// Where a UTF-8 text from outside cannot become code page 866: the bytes
// from `at` on are no UTF-8 (`lacking` none), or are `length` bytes of the
// character `lacking`, which code page 866 has no byte for.
struct Utf8TextFault {
  std::size_t at = 0;
  std::size_t length = 0;
  std::optional<char32_t> lacking;
};

// A UTF-8 text from outside read strictly into code page 866 bytes in `out`
// (ASCII as itself, control codes included); the first fault, `out` then
// holding the bytes before it, or none.
std::optional<Utf8TextFault> utf8_text_to_cp866(std::string_view utf8, std::string& out);

// "U+" and at least four uppercase hexadecimal digits.
std::string code_point_name(char32_t ch);

// A program text written in UTF-8 in the source and held as code page 866
// bytes, converted while compiling: "Главное меню"_cp866 is a string_view of
// 12 bytes. A character without a code page 866 byte fails the build.
template <std::size_t N>
struct Cp866Literal {
  std::array<char, N> bytes{};
  std::size_t size = 0;

  consteval Cp866Literal(const char (&utf8)[N]) {
    const std::string_view s(utf8, N - 1);
    for (std::size_t pos = 0; pos < s.size();) {
      const char32_t ch = decode_utf8(s, pos);
      std::optional<std::uint8_t> b =
          ch < 0x20 ? std::optional<std::uint8_t>(ch) : unicode_to_cp866(ch);
      if (!b) throw "character without a code page 866 byte";
      bytes[size++] = static_cast<char>(*b);
    }
  }
};

template <Cp866Literal text>
consteval std::string_view operator""_cp866() {
  return std::string_view(text.bytes.data(), text.size);
}

}  // namespace avto
