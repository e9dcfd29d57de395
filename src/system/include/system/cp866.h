#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace avto {

// Code page 866 as the text screen shows it: every byte has a glyph, the
// control codes 0-31 and 127 included (0 shows blank).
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

// The byte a typed character stands for: printable ASCII and the letters and
// signs of 128-255. Control glyphs are never typed; other characters have none.
constexpr std::optional<std::uint8_t> unicode_to_cp866(char32_t ch) {
  if (ch >= 0x20 && ch < 0x7F) return static_cast<std::uint8_t>(ch);
  for (int b = 0x80; b < 0x100; ++b)
    if (cp866_glyphs[b] == ch) return static_cast<std::uint8_t>(b);
  return std::nullopt;
}

// Decodes one UTF-8 character at `pos`, advancing it; U+FFFD on a bad byte.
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

// UTF-8 text to code page 866 bytes; characters without a byte are dropped.
inline std::string utf8_to_cp866(std::string_view utf8) {
  std::string out;
  for (std::size_t pos = 0; pos < utf8.size();)
    if (auto b = unicode_to_cp866(decode_utf8(utf8, pos))) out.push_back(static_cast<char>(*b));
  return out;
}

// Code page 866 bytes to UTF-8, every byte by its glyph.
std::string cp866_to_utf8(std::string_view bytes);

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
