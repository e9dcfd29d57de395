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
  return std::string(out, sizeof out - out_left);
}

TEST(Cp866, GlyphsOfBytes32To255MatchTheSystemConverter) {
  iconv_t cd = iconv_open("UTF-8", "CP866");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << "glibc's CP866 converter is missing";
  for (int b = 32; b < 256; ++b) {
    if (b == 127) continue;
    SCOPED_TRACE(b);
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(cp866_to_utf8(one), system_utf8(cd, static_cast<std::uint8_t>(b)));
  }
  iconv_close(cd);
}

TEST(Cp866, ControlBytesShowAsTextModeGlyphs) {
  EXPECT_EQ(cp866_to_utf8(std::string("\x00\x01\x02\x03\x07\x0d\x1a\x1b\x1f\x7f", 10)),
            " ☺☻♥•♪→←▼⌂");
}

TEST(Cp866, EveryByteFrom32To255IsTypedBackAsItself) {
  for (int b = 32; b < 256; ++b) {
    if (b == 127) continue;
    SCOPED_TRACE(b);
    EXPECT_EQ(unicode_to_cp866(cp866_to_unicode(static_cast<std::uint8_t>(b))), b);
  }
}

TEST(Cp866, ControlCharactersAndTheirGlyphsAreNeverTyped) {
  for (int b = 1; b < 32; ++b) {
    SCOPED_TRACE(b);
    EXPECT_EQ(unicode_to_cp866(static_cast<char32_t>(b)), std::nullopt);
    EXPECT_EQ(unicode_to_cp866(cp866_to_unicode(static_cast<std::uint8_t>(b))), std::nullopt);
  }
  for (char32_t ch : {U'\x7f', U'\x80', U'\x9b', U'⌂', U'€', U'é', U'\U0001F600'}) {
    SCOPED_TRACE(static_cast<std::uint32_t>(ch));
    EXPECT_EQ(unicode_to_cp866(ch), std::nullopt);
  }
}

TEST(Cp866, Utf8TextConvertsDroppingCharactersWithoutAByte) {
  EXPECT_EQ(utf8_to_cp866("Жук ёж"), "\x86\xe3\xaa\x20\xf1\xa6");
  EXPECT_EQ(utf8_to_cp866("a€b"), "ab");
  EXPECT_EQ(utf8_to_cp866("a\xff\xd0z"), "az") << "malformed UTF-8 bytes are dropped";
  EXPECT_EQ(utf8_to_cp866("\xd0"), "") << "a sequence cut at the end";
}

// Converted while compiling.
static_assert("Главное меню"_cp866 == "\x83\xab\xa0\xa2\xad\xae\xa5\x20\xac\xa5\xad\xee");
static_assert("N°"_cp866 == "N\xf8");
static_assert("Сохpанение"_cp866 == "\x91\xae\xe5\x70\xa0\xad\xa5\xad\xa8\xa5");  // a Latin p
static_assert("┌─┐│└┘"_cp866 == "\xda\xc4\xbf\xb3\xc0\xd9");
static_assert("Ёё№ \u00a0"_cp866 == "\xf0\xf1\xfc\x20\xff");
static_assert("a\tb\n"_cp866 == "a\tb\n");
static_assert(""_cp866.empty());

TEST(Cp866, LiteralsReadBackAsTheirSourceText) {
  EXPECT_EQ(cp866_to_utf8("  Сохpанение базы  "_cp866), "  Сохpанение базы  ");
  EXPECT_EQ(cp866_to_utf8(" ТЕХНИЧЕСКИЙ ПАСПОРТ АВТОМОБИЛЯ "_cp866),
            " ТЕХНИЧЕСКИЙ ПАСПОРТ АВТОМОБИЛЯ ");
  EXPECT_EQ(" ТЕХНИЧЕСКИЙ ПАСПОРТ АВТОМОБИЛЯ "_cp866.size(), 32u);
}

}  // namespace
}  // namespace avto
