/*
 * Checks the code page 866 conversions in both directions: bytes to glyphs, typed characters to
 * bytes, whole texts, and literals converted at compile time. The system's iconv serves as an
 * independent reference for the printable bytes. Control codes get tests of their own, because
 * they are shown as glyphs on the screen, stay ASCII in a text and cannot be typed.
 */
#include "system/cp866.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace avto {
namespace {

// The system's CP866 converter's reading of one byte, as UTF-8.
std::string system_utf8(iconv_t cd, std::uint8_t byte) {
  char in[1] = {static_cast<char>(byte)};
  char out[8] = {};
  char* in_p = in;
  char* out_p = out;
  std::size_t in_left = 1, out_left = sizeof out;
  if (iconv(cd, &in_p, &in_left, &out_p, &out_left) == static_cast<std::size_t>(-1)) return "?";
  // iconv lowers out_left by the bytes it wrote, so the difference is the length of the character:
  // 8 - 6 = 2 for a Cyrillic letter.
  return std::string(out, sizeof out - out_left);
}

TEST(Cp866, GlyphsOfBytes32To255MatchTheSystemConverter) {
  iconv_t cd = iconv_open("UTF-8", "CP866");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << "glibc's CP866 converter is missing";
  for (int b = 32; b < 256; ++b) {
    // Byte 127 is shown as a house glyph here, while the system converter keeps it as the DEL
    // control character.
    if (b == 127) continue;
    SCOPED_TRACE(b);
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(cp866_to_utf8(one), system_utf8(cd, static_cast<std::uint8_t>(b)));
  }
  iconv_close(cd);
}

TEST(Cp866, ControlBytesShowAsTextModeGlyphs) {
  // The length is given because the text starts with a zero byte, which would otherwise end it at
  // once.
  EXPECT_EQ(cp866_to_utf8(std::string("\x00\x01\x02\x03\x07\x0d\x1a\x1b\x1f\x7f", 10)),
            " ☺☻♥•♪→←▼⌂");
}

TEST(Cp866, EveryByteFrom32To255IsTypedBackAsItself) {
  for (int b = 32; b < 256; ++b) {
    // The glyph of byte 127 has no way back, as the next test expects.
    if (b == 127) continue;
    SCOPED_TRACE(b);
    EXPECT_EQ(unicode_to_cp866(cp866_to_unicode(static_cast<std::uint8_t>(b))), b);
  }
}

TEST(Cp866, ControlCharactersAndTheirGlyphsAreNeverTyped) {
  // Byte 0 is left out: it is shown as a blank, and a blank can be typed, as byte 32.
  for (int b = 1; b < 32; ++b) {
    SCOPED_TRACE(b);
    EXPECT_EQ(unicode_to_cp866(static_cast<char32_t>(b)), std::nullopt);
    EXPECT_EQ(unicode_to_cp866(cp866_to_unicode(static_cast<std::uint8_t>(b))), std::nullopt);
  }
  // U+0080 and U+009B are control characters, though the bytes 0x80 and 0x9B are Cyrillic letters,
  // so a code point must not pass through as a byte of the same value.
  for (char32_t ch : {U'\x7f', U'\x80', U'\x9b', U'⌂', U'€', U'é', U'\U0001F600'}) {
    SCOPED_TRACE(static_cast<std::uint32_t>(ch));
    EXPECT_EQ(unicode_to_cp866(ch), std::nullopt);
  }
}

TEST(Cp866, Utf8TextConvertsDroppingCharactersWithoutAByte) {
  EXPECT_EQ(utf8_to_cp866("Жук ёж"), "\x86\xe3\xaa\x20\xf1\xa6");
  EXPECT_EQ(utf8_to_cp866("a€b"), "ab");
  // 0xD0 opens a two-byte sequence that z cannot complete; only the opening byte is dropped and z
  // is kept.
  EXPECT_EQ(utf8_to_cp866("a\xff\xd0z"), "az") << "malformed UTF-8 bytes are dropped";
  EXPECT_EQ(utf8_to_cp866("\xd0"), "") << "a sequence cut at the end";
}

TEST(Cp866, InATextTheControlCodesStayAsciiAndTheHighHalfIsTheSame) {
  std::string every_byte;
  for (int b = 0; b < 256; ++b) every_byte.push_back(static_cast<char>(b));
  const std::string text = cp866_to_utf8(every_byte, ControlCodes::as_ascii);
  const std::string shown = cp866_to_utf8(every_byte);
  EXPECT_EQ(text.substr(0, 128), every_byte.substr(0, 128)) << "a line feed stays a line feed";
  // Control glyphs take several UTF-8 bytes, so the low half of `shown` is longer than 128. The
  // high halves are therefore lined up from the end.
  EXPECT_EQ(text.substr(128), shown.substr(shown.size() - (text.size() - 128)));
  std::string back;
  EXPECT_EQ(utf8_text_to_cp866(text, back), std::nullopt);
  EXPECT_EQ(back, every_byte) << "every byte comes back";
}

TEST(Cp866, TextsFromOutsideAreReadStrictly) {
  struct Case {
    std::string_view utf8;
    std::string_view read;  // the bytes before the fault
    std::size_t at;
    std::size_t length;
    std::optional<char32_t> lacking;
  };
  // `at` counts bytes of the UTF-8 input, not characters: after the two-byte Ж the fault is at 2.
  // Malformed input has length 0 and no lacking character; a well-formed character without a byte
  // gives its UTF-8 length, 3 for the euro sign.
  const Case cases[] = {
      {"a\xd0", "a", 1, 0, std::nullopt},            // cut at the end
      {"\xc0\x80", "", 0, 0, std::nullopt},          // overlong NUL
      {"x\xe0\x81\x81", "x", 1, 0, std::nullopt},    // overlong "A"
      {"\xed\xa0\x80", "", 0, 0, std::nullopt},      // a surrogate
      {"\xf4\x90\x80\x80", "", 0, 0, std::nullopt},  // beyond U+10FFFF
      {"\xd0\x96\x80", "\x86", 2, 0, std::nullopt},  // a stray continuation byte
      {"Ж€", "\x86", 2, 3, U'€'},
      {"ab\U0001F600", "ab", 2, 4, U'\U0001F600'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.utf8)));
    std::string out;
    const std::optional<Utf8TextFault> fault = utf8_text_to_cp866(c.utf8, out);
    // An assertion that stops the test, because the lines below dereference the fault.
    ASSERT_TRUE(fault);
    EXPECT_EQ(out, c.read);
    EXPECT_EQ(fault->at, c.at);
    EXPECT_EQ(fault->length, c.length);
    EXPECT_EQ(fault->lacking, c.lacking);
  }
}

TEST(Cp866, CodePointsAreNamedWithAtLeastFourDigits) {
  EXPECT_EQ(code_point_name(U'€'), "U+20AC");
  EXPECT_EQ(code_point_name(0x9), "U+0009");
  EXPECT_EQ(code_point_name(U'\U0001F600'), "U+1F600");
  EXPECT_EQ(code_point_name(0x10FFFF), "U+10FFFF");
}

// Converted while compiling.
static_assert("Главное меню"_cp866 == "\x83\xab\xa0\xa2\xad\xae\xa5\x20\xac\xa5\xad\xee");
static_assert("N°"_cp866 == "N\xf8");
// The Latin letter becomes 0x70, where the Cyrillic one that looks the same would be 0xE0.
static_assert("Сохpанение"_cp866 == "\x91\xae\xe5\x70\xa0\xad\xa5\xad\xa8\xa5");  // a Latin p
static_assert("┌─┐│└┘"_cp866 == "\xda\xc4\xbf\xb3\xc0\xd9");
static_assert("Ёё№ \u00a0"_cp866 == "\xf0\xf1\xfc\x20\xff");
static_assert("a\tb\n"_cp866 == "a\tb\n");
static_assert(""_cp866.empty());

TEST(Cp866, LiteralsReadBackAsTheirSourceText) {
  EXPECT_EQ(cp866_to_utf8("  Сохpанение базы  "_cp866), "  Сохpанение базы  ");
  EXPECT_EQ(cp866_to_utf8(" ТЕХНИЧЕСКИЙ ПАСПОРТ АВТОМОБИЛЯ "_cp866),
            " ТЕХНИЧЕСКИЙ ПАСПОРТ АВТОМОБИЛЯ ");
  // One byte a character: 28 letters and 4 blanks. The UTF-8 source text takes 60 bytes.
  EXPECT_EQ(" ТЕХНИЧЕСКИЙ ПАСПОРТ АВТОМОБИЛЯ "_cp866.size(), 32u);
}

}  // namespace
}  // namespace avto
