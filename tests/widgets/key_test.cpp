/*
 * Checks how read_key turns the character codes of the keyboard into Key values. A plain key is
 * one code, looked up in the character table; an extended key is a zero followed by a scan code,
 * looked up in a table of its own. The ReadKey fixture feeds scripted codes through a real
 * console, and the count of codes left shows that a key took exactly its own. Two tests without
 * the fixture fix the numbering of the alternatives and the equality of keys.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/scripted_terminal.h"
#include "widgets/console.h"
#include "widgets/key_reading.h"

namespace avto {

// Stands in the namespace of Key, outside the unnamed one, because GoogleTest finds it by
// argument-dependent lookup. The casts print numbers where a character could be unreadable.
void PrintTo(const Key& key, std::ostream* os) {
  *os << "Key{" << static_cast<int>(key.kind) << ", " << static_cast<int>(key.value) << "}";
}

namespace {

using Kind = Key::Kind;
namespace key = test::key;

class ReadKey : public ::testing::Test {
 protected:
  ReadKey() : console(terminal) {}

  // Adds to the terminal's queue, so a code left over from one call would be the first one read by
  // the next.
  std::optional<Key> read(const std::string& keys) {
    terminal.type(keys);
    return read_key(console.keyboard);
  }

  // Must precede the console, whose constructor takes it.
  test::ScriptedTerminal terminal;
  Console console;
};

// Ordinals start at 1: cr is 1 and otherspec is 26. Inserting or moving an alternative in the
// enumeration shifts those after it and fails here.
TEST(KeyKind, AlternativesKeepTheirOrdinals) {
  constexpr Kind in_order[] = {
      Kind::cr,      Kind::esc,      Kind::break_, Kind::tab,   Kind::btab,     Kind::del,
      Kind::bdel,    Kind::ctrlbdel, Kind::ins,    Kind::end,   Kind::home,     Kind::fkey,
      Kind::up,      Kind::down,     Kind::left,   Kind::right, Kind::ctrlleft, Kind::ctrlright,
      Kind::ctrlend, Kind::ctrlhome, Kind::pgup,   Kind::pgdn,  Kind::ctrlpgup, Kind::ctrlpgdn,
      Kind::char_,   Kind::otherspec};
  ASSERT_EQ(std::size(in_order), 26u);
  for (std::size_t i = 0; i < std::size(in_order); ++i)
    EXPECT_EQ(static_cast<int>(in_order[i]), static_cast<int>(i) + 1);
}

// Both parts count: character(13) differs from the Enter key though 13 is Enter's code, and
// fkey(1) differs from character(1) though the payload is the same.
TEST(KeyValue, EqualWhenAlternativeAndPayloadAreEqual) {
  EXPECT_EQ(Key::fkey(11), Key::fkey(11));
  EXPECT_NE(Key::fkey(10), Key::fkey(11));
  EXPECT_EQ(Key::character('a'), Key::character('a'));
  EXPECT_NE(Key::character('a'), Key::character('b'));
  EXPECT_NE(Key::character(13), Key{Kind::cr});
  EXPECT_NE(Key{Kind::up}, Key{Kind::down});
  EXPECT_NE(Key::fkey(1), Key::character(1));
}

// Zero and Ctrl-Z are missing from the table because they give no key by themselves;
// FailsWhenEitherReadFails covers them.
TEST_F(ReadKey, MapsCharacterCodesByTheCharacterTable) {
  const struct {
    std::uint8_t code;
    Key key;
  } table[] = {
      {13, Key{Kind::cr}},          {27, Key{Kind::esc}},       {3, Key{Kind::break_}},
      {9, Key{Kind::tab}},          {8, Key{Kind::bdel}},       {127, Key{Kind::ctrlbdel}},
      {10, Key::character(10)},  // Ctrl-Enter is no Enter
      {' ', Key::character(' ')},   {'a', Key::character('a')}, {1, Key::character(1)},
      {126, Key::character(126)},   {128, Key::character(128)},  // А in code page 866, unchanged
      {0xE0, Key::character(0xE0)},                              // р
      {255, Key::character(255)},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(static_cast<int>(row.code));
    EXPECT_EQ(read(std::string(1, static_cast<char>(row.code))), row.key);
    EXPECT_EQ(terminal.keys_left(), 0u);
  }
}

// The function-key rows fit scan minus 58 from 59 to 69 and scan minus 73 from 84 to 103, so 69
// and 84 both give number 11. Scan 13 gives otherspec, unlike character code 13, which shows that
// the two tables are not mixed.
TEST_F(ReadKey, MapsScanCodesByTheExtendedTable) {
  const struct {
    std::uint8_t scan;
    Key key;
  } table[] = {
      {15, Key{Kind::btab}},
      {83, Key{Kind::del}},
      {82, Key{Kind::ins}},
      {72, Key{Kind::up}},
      {80, Key{Kind::down}},
      {75, Key{Kind::left}},
      {77, Key{Kind::right}},
      {73, Key{Kind::pgup}},
      {81, Key{Kind::pgdn}},
      {79, Key{Kind::end}},
      {71, Key{Kind::home}},
      {115, Key{Kind::ctrlleft}},
      {116, Key{Kind::ctrlright}},
      {117, Key{Kind::ctrlend}},
      {118, Key{Kind::ctrlpgdn}},
      {119, Key{Kind::ctrlhome}},
      {132, Key{Kind::ctrlpgup}},
      // The function-key ranges and their ends.
      {58, Key{Kind::otherspec}},
      {59, Key::fkey(1)},
      {68, Key::fkey(10)},
      {69, Key::fkey(11)},
      {70, Key{Kind::otherspec}},
      {84, Key::fkey(11)},
      {93, Key::fkey(20)},
      {94, Key::fkey(21)},
      {103, Key::fkey(30)},
      {104, Key{Kind::otherspec}},  // Alt-F1
      {113, Key{Kind::otherspec}},  // Alt-F10
      {30, Key{Kind::otherspec}},   // Alt-A
      {133, Key{Kind::otherspec}},  // F11
      {0, Key{Kind::otherspec}},
      {13, Key{Kind::otherspec}},
      {255, Key{Kind::otherspec}},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(static_cast<int>(row.scan));
    EXPECT_EQ(read(key::ext(row.scan)), row.key);
    EXPECT_EQ(terminal.keys_left(), 0u) << "both codes are taken";
  }
}

// F10 takes two codes between keys of one code; a wrong count for it would spoil the Enter after
// it.
TEST_F(ReadKey, ReadsKeysInTheOrderTyped) {
  terminal.type("a" + key::f10 + key::enter);
  EXPECT_EQ(read_key(console.keyboard), Key::character('a'));
  EXPECT_EQ(read_key(console.keyboard), Key::fkey(10));
  EXPECT_EQ(read_key(console.keyboard), Key{Kind::cr});
}

TEST_F(ReadKey, FailsWhenEitherReadFails) {
  // The first two entries fail on the first code, by Ctrl-Z and by the end of input. The last two
  // fail on the scan code, after the zero has been read.
  const std::string table[] = {key::ctrl_z, "", std::string(1, '\0'),
                               std::string(1, '\0') + key::ctrl_z};
  for (const std::string& keys : table) {
    SCOPED_TRACE(testing::PrintToString(keys));
    EXPECT_EQ(read(keys), std::nullopt);
  }
}

}  // namespace
}  // namespace avto
