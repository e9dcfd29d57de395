/*
 * Checks the way from typed codes and terminal bytes to a Key, and on to what the key does. The
 * first tests compare names, character codes and scan codes in both directions, with ReadKey
 * feeding codes through the keyboard of a scripted console. The last test starts earlier, at
 * escape sequences: DecodingTerminal runs them through KeyDecoder, and the resulting keys go to a
 * line editor and a menu, whose answers show whether a sequence arrived as one key.
 */
#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "keys/key_decoder.h"
#include "support/scripted_console.h"
#include "support/scripted_terminal.h"
#include "widgets/console.h"
#include "widgets/menu.h"

namespace avto {

// Lets GoogleTest print a Key in a failure message. It is found through the namespace of its
// argument, so it must stand in avto itself, not in the unnamed namespace below. The casts to int
// keep small codes from being printed as raw characters.
void PrintTo(const Key& key, std::ostream* os) {
  *os << "Key{" << static_cast<int>(key.kind()) << ", " << static_cast<int>(key.value())
      << "; typed " << static_cast<int>(key.code());
  if (key.scan()) *os << " " << static_cast<int>(*key.scan());
  *os << "}";
}

namespace {

using Kind = Key::Kind;
namespace key = test::key;

class ReadKey : public ::testing::Test, protected test::ScriptedConsole {
 protected:
  ReadKey() : ScriptedConsole(Start::blank) {}

  std::optional<Key> read(const std::string& keys) {
    terminal.type(keys);
    return console.keyboard.read_key();
  }
};

// The codes a key is typed as, read back into a key.
Key typed_again(const Key& key) {
  // A key with a scan code was typed as an extended key, where code() is 0 and tells nothing; the
  // others are identified by the character code.
  return key.scan() ? Key::of_scan(*key.scan()) : Key::of_char(key.code());
}

TEST(KeyByName, IsTypedAsTheKeyboardTypesThatName) {
  // Walks the enumerators by value from cr to otherspec, so a kind added between them is covered
  // too. The two skipped kinds need a number or a character besides the name.
  for (int k = static_cast<int>(Kind::cr); k <= static_cast<int>(Kind::otherspec); ++k) {
    const Kind kind = static_cast<Kind>(k);
    if (kind == Kind::fkey || kind == Kind::char_) continue;
    SCOPED_TRACE(k);
    EXPECT_EQ(typed_again(Key{kind}), Key{kind});
  }
  // Ten keys in each of three ranges: plain from 1, with Shift from 11, with Ctrl from 21 to 30.
  for (int n = 1; n <= 30; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(typed_again(Key::fkey(n)), Key::fkey(n));
  }
  const struct {
    Key key;
    std::uint8_t code;
    std::optional<std::uint8_t> scan;
  } table[] = {
      {Key{Kind::cr}, 13, std::nullopt},         {Key{Kind::ctrlbdel}, 127, std::nullopt},
      {Key::character(13), 13, std::nullopt},  // typed as Enter, yet named a character
      {Key{Kind::ctrlleft}, 0, scan::ctrl_left}, {Key::fkey(1), 0, scan::f1},
      {Key::fkey(11), 0, scan::shift_f1},        {Key::fkey(30), 0, scan::ctrl_f1 + 9},
      {Key::fkey(31), 0, scan::unnamed},         {Key{Kind::otherspec}, 0, scan::unnamed},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(testing::PrintToString(row.key));
    EXPECT_EQ(row.key.code(), row.code);
    EXPECT_EQ(row.key.scan(), row.scan);
  }
  EXPECT_EQ(Key::fkey(31).kind(), Kind::otherspec) << "no key of the keyboard";
}

// Each code is typed alone, so no keys left means that the read took that one code and waited for
// no second.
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
    // Before "::" only namespaces and types are looked up, so key::ext still means the alias
    // although a variable named key is being declared here.
    const std::optional<Key> key = read(key::ext(row.scan));
    ASSERT_TRUE(key);
    // Only the names are compared, because several codes can share one: 69 and 84 both give
    // function key 11, and each result keeps its own scan code. Comparing whole keys would fail
    // for one of them.
    EXPECT_TRUE(key->same_name(row.key)) << testing::PrintToString(*key);
    EXPECT_EQ(key->scan(), row.scan) << "the key keeps the code it was typed as";
    EXPECT_EQ(terminal.keys_left(), 0u) << "both codes are taken";
  }
}

TEST_F(ReadKey, ReadsKeysInTheOrderTyped) {
  // F10 takes two codes and stands between keys of one code, so a read that took too few or too
  // many would spoil the key after it.
  terminal.type("a" + key::f10 + key::enter);
  EXPECT_EQ(console.keyboard.read_key(), Key::character('a'));
  EXPECT_EQ(console.keyboard.read_key(), Key::fkey(10));
  EXPECT_EQ(console.keyboard.read_key(), Key{Kind::cr});
}

TEST_F(ReadKey, FailsWhenEitherReadFails) {
  // Ctrl-Z or the end of input comes first as the whole key, then after the zero byte that opens
  // an extended key.
  const std::string table[] = {key::ctrl_z, "", std::string(1, '\0'),
                               std::string(1, '\0') + key::ctrl_z};
  for (const std::string& keys : table) {
    SCOPED_TRACE(testing::PrintToString(keys));
    EXPECT_EQ(read(keys), std::nullopt);
  }
}

// Hands over what the key decoder makes of the bytes a terminal sent, as
// the terminal backend does.
class DecodingTerminal : public Terminal {
 public:
  // Decodes all the bytes up front. Feeding at 0 ms and expiring at 10,000 ms makes the decoder
  // give up waiting for more bytes, so a sequence it still holds comes out as well.
  explicit DecodingTerminal(std::string_view bytes) {
    KeyDecoder decoder({});
    for (const DecodedKey& d : decoder.feed(bytes, KeyDecoder::Millis(0))) keys.push_back(*d.key);
    for (const DecodedKey& d : decoder.expire(KeyDecoder::Millis(10'000))) keys.push_back(*d.key);
  }

  void present(const Screen&) override {}
  std::optional<Key> next_key() override {
    // An empty queue reads as the end of input, so a test whose keys run out ends instead of
    // waiting.
    if (keys.empty()) return std::nullopt;
    const Key key = keys.front();
    keys.pop_front();
    return key;
  }
  void discard_typed_ahead() override { keys.clear(); }
  bool drop_keys_typed_so_far() override { return !std::exchange(keys, {}).empty(); }
  void bell() override {}

  std::deque<Key> keys;
};

constexpr std::array<std::string_view, 9> nine_items = {"  one  ",   "  two  ",   "  three  ",
                                                        "  four  ",  "  five  ",  "  six  ",
                                                        "  seven  ", "  eight  ", "  nine  "};

// The line "0123456789" typed, then the key, "X" and Enter.
std::optional<std::string> line_after(std::string_view bytes) {
  // A sequence taken apart would leave its spare bytes in the line as text, which is how the
  // returned string shows a key that was not read as one.
  DecodingTerminal terminal("0123456789" + std::string(bytes) + "X\r");
  Console console(terminal);
  console.windows.open_window({2, 0x17, 0x1A, "", 0, 0, 25, 80});
  return console.lines.read_line();
}

// The item chosen after the key and Enter, the bar on item 5.
std::optional<int> choice_after(std::string_view bytes) {
  DecodingTerminal terminal(std::string(bytes) + "\r");
  Console console(terminal);
  return PopupMenu{5, 28, 7, 23, nine_items, "", 5}.run(console);
}

TEST(OneKey, EachFormATerminalSendsItInReachesTheLineEditorAndTheMenuAsOneKey) {
  // Ctrl-Left goes from position 10 to 2, so "X" lands after "01"; F10 and Enter end the line
  // themselves, and "X" is not read. In the menu Home and End move the bar from item 5 to 1 and 9,
  // while the rest leave it there. The digit after \x9b is written \x31 because a hex escape takes
  // in all hex digits that follow it.
  const struct {
    Key key;
    std::vector<std::string> forms;
    std::string line;
    int choice;
  } table[] = {
      // The 8-bit CSI bare and in UTF-8 last; 0x31 is "1".
      {Key{Kind::ctrlleft},
       {"\x1b[1;5D", "\x1b[1;6D", "\x1b[5D", "\x1bO5D", "\x1bOd", "\x9b\x31;5D", "\xc2\x9b\x31;5D"},
       "01X23456789",
       5},
      {Key{Kind::home}, {"\x1b[H", "\x1bOH", "\x1b[1~", "\x1b[7~", "\x1b[1;2H"}, "X0123456789", 1},
      {Key{Kind::end}, {"\x1b[F", "\x1bOF", "\x1b[4~", "\x1b[8~"}, "0123456789X", 9},
      {Key{Kind::left}, {"\x1b[D", "\x1bOD", "\x1b[1;2D", "\x1b[1;3D"}, "012345678X9", 5},
      {Key::fkey(10), {"\x1b[21~"}, "0123456789", 5},
      {Key{Kind::cr}, {"\r", "\x1bOM"}, "0123456789", 5},
  };
  for (const auto& row : table) {
    for (const std::string& form : row.forms) {
      SCOPED_TRACE(testing::PrintToString(form));
      EXPECT_EQ(DecodingTerminal(form).keys, std::deque{row.key}) << "one key, typed alike";
      EXPECT_EQ(line_after(form), row.line);
      EXPECT_EQ(choice_after(form), row.choice);
    }
  }
}

}  // namespace
}  // namespace avto
