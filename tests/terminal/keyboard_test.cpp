/*
 * Feeds a Keyboard from a scripted terminal and checks the order in which codes and keys come out:
 * pushed-back ones first, then the scan code left of a typed key read in part, then what the
 * terminal delivers. read_char splits an extended key into 0 and its scan code, while read_key
 * takes it whole. A pause in the script separates what is already typed when the bell sounds from
 * what is typed later.
 */
#include "terminal/keyboard.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/fatal.h"
#include "support/pending_keys.h"
#include "support/scripted_terminal.h"

namespace avto {
namespace {

using test::ScriptedTerminal;

class KeyboardTest : public testing::Test {
 protected:
  // The codes read until a read fails.
  std::vector<int> read_all() {
    std::vector<int> codes;
    // The loop tests the optional, not the code in it, so the 0 before a scan code is collected
    // too; the failing read is used up.
    for (std::optional<std::uint8_t> k; (k = keyboard.read_char());) codes.push_back(*k);
    return codes;
  }

  ScriptedTerminal terminal;
  Screen screen;
  // Declared last because members are initialised in order of declaration and this one is built
  // from the two above.
  Keyboard keyboard{terminal, screen};
};

TEST_F(KeyboardTest, DeliversCodesAsTypedExtendedKeysAsZeroAndScanCode) {
  terminal.type("a" + test::key::f10 + "\x80\xff\r");
  EXPECT_EQ(read_all(), (std::vector<int>{'a', 0, scan::f10, 0x80, 0xFF, 13}));
}

TEST_F(KeyboardTest, KeysAreReadWholeOrAsTheirCodes) {
  terminal.type("a" + test::key::f10 + test::key::left + "\r");
  EXPECT_EQ(keyboard.read_key(), Key::character('a'));
  // Takes only the 0 of F10, so the read_key after it meets a bare scan code; Left, read whole,
  // leaves nothing before the 13.
  EXPECT_EQ(keyboard.read_char(), 0);
  EXPECT_EQ(keyboard.read_key(), Key::of_char(scan::f10)) << "the scan code left, as a character";
  EXPECT_EQ(keyboard.read_key(), Key(Key::Kind::left));
  EXPECT_EQ(keyboard.read_char(), 13);
}

TEST_F(KeyboardTest, AScanCodeLeftComesAfterKeysPushedBackAndStaysThroughTheBell) {
  terminal.type(test::key::down + "x").pause().type(test::key::pgdn + "y").pause().type("z");
  EXPECT_EQ(keyboard.read_char(), 0);
  keyboard.push_back_char('p');
  EXPECT_EQ(keyboard.read_char(), 'p');
  EXPECT_EQ(keyboard.read_char(), scan::down);
  EXPECT_EQ(keyboard.read_char(), 'x');
  EXPECT_EQ(keyboard.read_char(), 0);
  // Page Down was fetched whole when its 0 was read, so the bell finds only y to drop; z lies
  // behind the pause.
  keyboard.sound_bell();
  EXPECT_EQ(keyboard.read_char(), scan::pgdn) << "its key was read before the bell";
  EXPECT_EQ(read_all(), std::vector<int>{'z'}) << "what was typed ahead is gone";
}

TEST_F(KeyboardTest, PushedBackExtendedKeysAreReadAsTheirCodes) {
  // The last key pushed comes out first, yet each keeps its 0 before its scan code; function key
  // 11 reads as Shift-F1.
  keyboard.push_back(Key(Key::Kind::ctrlleft));
  keyboard.push_back(Key::fkey(11));
  EXPECT_EQ(read_all(), (std::vector<int>{0, scan::shift_f1, 0, scan::ctrl_left}));
}

TEST_F(KeyboardTest, CtrlZAndTheEndOfInputFailTheRead) {
  terminal.type("a").type(test::key::ctrl_z).type("b");
  EXPECT_EQ(keyboard.read_char(), 'a');
  EXPECT_EQ(keyboard.read_char(), std::nullopt);
  EXPECT_EQ(keyboard.read_char(), 'b') << "keys after Ctrl-Z are read as usual";
  EXPECT_EQ(keyboard.read_char(), std::nullopt);
  EXPECT_EQ(keyboard.read_char(), std::nullopt);
}

TEST_F(KeyboardTest, PushedBackKeysComeFirstTheLastPushedFirst) {
  terminal.type("xy");
  keyboard.push_back_char('c');
  keyboard.push_back_char('b');
  keyboard.push_back_char('a');
  EXPECT_EQ(test::pending_keys(keyboard), 3u);
  EXPECT_EQ(keyboard.read_char(), 'a');
  keyboard.push_back_char('!');
  EXPECT_EQ(read_all(), (std::vector<int>{'!', 'b', 'c', 'x', 'y'}));
}

TEST_F(KeyboardTest, CtrlZAsTheScanCodeFailsTheReadOfTheKeyOrOfTheCode) {
  terminal.type(test::key::ext(key_end_of_input) + "a" + test::key::ext(key_end_of_input) + "b");
  // read_key uses up both codes when it fails, so a comes next; read_char still delivers the 0 and
  // fails only on the second code.
  EXPECT_EQ(keyboard.read_key(), std::nullopt);
  EXPECT_EQ(keyboard.read_key(), Key::character('a'));
  EXPECT_EQ(keyboard.read_char(), 0);
  EXPECT_EQ(keyboard.read_char(), std::nullopt);
  EXPECT_EQ(keyboard.read_char(), 'b');
}

TEST_F(KeyboardTest, PendingCtrlZFailsTheRead) {
  terminal.type("x");
  keyboard.push_back_char(key_end_of_input);
  EXPECT_EQ(keyboard.read_char(), std::nullopt);
  EXPECT_EQ(keyboard.read_char(), 'x');
}

TEST_F(KeyboardTest, ThePendingQueueHolds128Keys) {
  // Codes run from 100 to 127 + 100 = 227, so the 227 read below is the last one accepted; reading
  // it frees one place.
  for (int i = 0; i < 128; ++i) keyboard.push_back_char(static_cast<std::uint8_t>(i + 100));
  EXPECT_EQ(test::fatal_number([&] { keyboard.push_back_char('x'); }), 1076);
  EXPECT_EQ(test::pending_keys(keyboard), 128u) << "the refused key is not queued";
  EXPECT_EQ(keyboard.read_char(), 227);
  keyboard.push_back_char('x');
  EXPECT_EQ(keyboard.read_char(), 'x');
}

TEST_F(KeyboardTest, ScreenIsPresentedOnlyWhenAReadWaits) {
  screen.set_cursor({4, 9});
  keyboard.push_back_char('p');
  terminal.type("t");
  EXPECT_EQ(keyboard.read_char(), 'p');
  EXPECT_EQ(terminal.presents, 0);
  // Changed between the two reads: the presented screen must hold the Q, so it has to be taken
  // when the read waits and not earlier.
  screen.at(3, 3).ch = 'Q';
  EXPECT_EQ(keyboard.read_char(), 't');
  EXPECT_EQ(terminal.presents, 1);
  EXPECT_EQ(terminal.last_presented, screen);
  EXPECT_EQ(terminal.last_presented.cursor(), (Position{4, 9}));
}

TEST_F(KeyboardTest, SoundBellDropsPendingKeysAndThoseTypedAhead) {
  terminal.type("ahead").pause().type("later");
  keyboard.push_back_char('p');
  keyboard.sound_bell();
  EXPECT_EQ(terminal.bells, 1);
  EXPECT_EQ(test::pending_keys(keyboard), 0u);
  EXPECT_EQ(keyboard.read_char(), 'l') << "keys typed after the bell are kept";
  // The bell dropped the first word, and one letter of the second has been read: 5 - 1 = 4.
  EXPECT_EQ(terminal.keys_left(), 4u);
}

// Before a window the operator did not ask for: whatever was typed before
// it goes, however far it was read, and the bell rings once if anything did.
TEST_F(KeyboardTest, DroppingTheKeysTypedSoFarLeavesOnlyThoseTypedAfterWithOneBellForAny) {
  struct Case {
    const char* what;
    std::function<void(ScriptedTerminal&, Keyboard&)> before;
    int bells;
  };
  const Case cases[] = {
      {"nothing typed", [](ScriptedTerminal& t, Keyboard&) { t.pause(); }, 0},
      {"keys typed ahead", [](ScriptedTerminal& t, Keyboard&) { t.type("ab").pause(); }, 1},
      {"an extended key typed ahead",
       [](ScriptedTerminal& t, Keyboard&) { t.type(test::key::f10).pause(); }, 1},
      {"a key pushed back",
       [](ScriptedTerminal& t, Keyboard& k) {
         t.pause();
         k.push_back_char('p');
       },
       1},
      {"the scan code of a key read in part",
       [](ScriptedTerminal& t, Keyboard& k) {
         t.type(test::key::down).pause();
         // Leaves the scan code of Down in the Keyboard. sound_bell keeps such a code, but
         // drop_keys_typed_so_far must discard it, or the next read would not give l.
         EXPECT_EQ(k.read_char(), 0);
       },
       1},
      {"all of them",
       [](ScriptedTerminal& t, Keyboard& k) {
         t.type(test::key::down + "ab").pause();
         EXPECT_EQ(k.read_char(), 0);
         k.push_back_char('p');
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedTerminal script;
    // Built anew for each case, so keys left by one cannot ring the bell of the next.
    Keyboard typed(script, screen);
    c.before(script, typed);
    script.type("l" + test::key::f8);
    typed.drop_keys_typed_so_far();
    EXPECT_EQ(script.bells, c.bells);
    EXPECT_EQ(typed.read_key(), Key::character('l')) << "the first key typed after";
    EXPECT_EQ(typed.read_key(), Key::fkey(8));
    EXPECT_EQ(typed.read_key(), std::nullopt);
  }
}

}  // namespace
}  // namespace avto
