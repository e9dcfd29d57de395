// The terminal backend as a terminal sees it: the key probe runs it in a
// pseudo-terminal under libvterm, which shows what reached the terminal.
#include <gtest/gtest.h>
#include <iconv.h>
#include <termios.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "e2e/pty_session.h"

namespace avto::e2e {
namespace {

// The build must define KEY_PROBE_BINARY as a string, the path of the probe to run. Its "glyphs"
// argument brings up the screen of cells and colours, its "keys" argument the list of received
// codes.
const std::string key_probe = KEY_PROBE_BINARY;

constexpr char group_separator[] = "\x18";  // Ctrl-X closes a group in the probe
constexpr char end_key[] = "\x1c";          // Ctrl-\ ends it

// Text-mode colours 0-7 as terminal colours.
constexpr int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// ---- Glyphs and colours ----

// Bytes 128-255 by the C library's converter, the control codes by the
// text-mode glyphs: a source of its own, not the program's table.
std::string expected_glyph(int byte) {
  // Indexed by the byte itself, so the order is the contract: entry 0 is a plain space, entry 7
  // the bullet, entry 27 the left arrow. The last entry is byte 31.
  static const char32_t controls[32] = {U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•',
                                        U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
                                        U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨',
                                        U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼'};
  if (byte < 32) return utf8(controls[byte]);
  // Tested before the ASCII range below, which would otherwise return 127 as a raw DEL character
  // instead of its glyph.
  if (byte == 127) return utf8(U'⌂');
  if (byte < 128) return std::string(1, static_cast<char>(byte));
  // The target encoding comes first in iconv_open, the source second.
  iconv_t cd = iconv_open("UTF-8", "CP866");
  char in = static_cast<char>(byte);
  char out[8] = {};
  char* in_p = &in;
  char* out_p = out;
  std::size_t in_left = 1, out_left = sizeof out;
  iconv(cd, &in_p, &in_left, &out_p, &out_left);
  iconv_close(cd);
  // iconv moves out_p past what it wrote, so the result is exactly the converted bytes. Byte 0x80
  // becomes the two bytes D0 90, the Cyrillic capital A; the rest of the buffer is left out.
  return std::string(out, out_p);
}

// What libvterm should report for an attribute. The intensity bit shows either in fg, as a colour
// of 8-15, or in bold, depending on the terminal type.
struct ColourModel {
  int fg;
  int bg;
  bool bold;
};

struct TerminalCase {
  std::string name;
  std::string term;
  std::vector<std::pair<std::string, std::string>> env;
  std::function<ColourModel(int attr)> colours;
};

// Low three bits are the foreground, bit 3 its intensity, bits 4-6 the background. Attribute 0x1E
// gives foreground ansi[6] + 8 = 11 on background ansi[1] = 4, not bold.
ColourModel sixteen_colours(int a) {
  return {ansi[a & 7] + (a & 8 ? 8 : 0), ansi[(a >> 4) & 7], false};
}
// With eight colours there is no colour above 7, so intensity moves to bold: 0x1E gives foreground
// 3 on background 4, bold.
ColourModel eight_colours(int a) {
  return {ansi[a & 7], ansi[(a >> 4) & 7], (a & 8) != 0};
}

// Fails with the screen when the probe's glyph screen does not come up.
void wait_for_glyph_screen(PtySession& s) {
  // The cursor is placed last, after the cells.
  ASSERT_TRUE(s.wait_for([&] {
    // Row 8 holds the count of keys received, "0" at the start. Cell (24, 15) is the last of the
    // attribute table, 9 + 255 / 16 and 255 % 16, so its X shows that the table has been drawn to
    // its end.
    return s.row_text(8) == "0" && s.cell(24, 15).ch == U'X' && s.cursor().row == 8 &&
           s.cursor().col == 40;
  })) << s.screen_text();
}

TEST(Backend, EveryByteShowsAsItsGlyphInItsColours) {
  const std::vector<TerminalCase> cases = {
      {"256 colours", "xterm-256color", {}, sixteen_colours},
      {"8 colours: intensity as bold", "xterm", {}, eight_colours},
      {"C locale: falls back to UTF-8", "xterm-256color", {{"LC_ALL", "C"}}, sixteen_colours},
  };
  for (const TerminalCase& t : cases) {
    SCOPED_TRACE(t.name);
    PtySession s(key_probe, {"glyphs"}, {.term = t.term, .env = t.env});
    wait_for_glyph_screen(s);
    // A fatal assertion in a helper leaves the helper alone, not its caller, so each test has to
    // stop here itself.
    if (HasFatalFailure()) return;

    for (int b = 0; b < 256; ++b) {
      SCOPED_TRACE("byte " + std::to_string(b));
      // Bytes fill rows 0-7, 32 to a row: byte 200 is at row 6, column 8.
      const TermCell c = s.cell(b / 32, b % 32);
      EXPECT_EQ(s.text(b / 32, b % 32, 1), expected_glyph(b));
      EXPECT_EQ(c.fg, 7);
      EXPECT_EQ(c.bg, 0);
      EXPECT_FALSE(c.bold);
    }
    for (int a = 0; a < 256; ++a) {
      SCOPED_TRACE("attribute " + std::to_string(a));
      // Attributes fill rows 9-24, 16 to a row, below the key count: 0x4F is at row 13, column 15.
      const TermCell c = s.cell(9 + a / 16, a % 16);
      // So 0x9E is expected to look just like 0x1E, and the blink check below holds for the upper
      // 128 attributes too.
      const ColourModel want = t.colours(a & 0x7F);  // the blink bit is not shown
      EXPECT_EQ(c.ch, U'X');
      EXPECT_EQ(c.fg, want.fg);
      EXPECT_EQ(c.bg, want.bg);
      EXPECT_EQ(c.bold, want.bold);
      EXPECT_FALSE(c.blink);
    }
    EXPECT_EQ(s.cursor().row, 8);
    EXPECT_EQ(s.cursor().col, 40);
    EXPECT_TRUE(s.cursor_visible());
  }
}

// The glyph screen holds all 256 byte values, so a control byte passed through as data instead of
// being drawn as a glyph would turn up in the output.
TEST(Backend, NoControlByteOfTheDataReachesTheTerminal) {
  PtySession s(key_probe, {"glyphs"});
  wait_for_glyph_screen(s);
  if (HasFatalFailure()) return;
  // What the terminal library itself needs: escape sequences and cursor motion.
  const std::string allowed = "\x1b\r\n\b\t";
  for (char ch : s.output()) {
    // The cast matters where char is signed: the bytes of UTF-8 sequences, 0x80 and up, would be
    // negative and count as control codes. DEL lies above 0x20 and is named apart.
    if (static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7F) continue;
    ASSERT_NE(allowed.find(ch), std::string::npos)
        << "raw control byte " << int(static_cast<unsigned char>(ch));
  }
  EXPECT_EQ(s.bells(), 0);
}

TEST(Backend, PresentSendsOnlyWhatChanged) {
  PtySession s(key_probe, {"glyphs"});
  wait_for_glyph_screen(s);
  if (HasFatalFailure()) return;
  // The output accumulates from the start of the session, so the size is taken once the first full
  // drawing is done and the difference is the cost of one key.
  const std::size_t before = s.output().size();
  s.type(" ");
  ASSERT_TRUE(s.wait_for([&] { return s.row_text(8) == "1"; })) << s.screen_text();
  // One digit, the cursor moves and a colour: far from the 2000 cells of a repaint.
  EXPECT_LT(s.output().size() - before, 64u);
}

TEST(Backend, TheBellReachesTheTerminal) {
  PtySession s(key_probe, {"glyphs"});
  wait_for_glyph_screen(s);
  if (HasFatalFailure()) return;
  // Checked before the key, so that the single bell awaited below must come from the key and not
  // from the start.
  EXPECT_EQ(s.bells(), 0);
  s.type(" ");
  ASSERT_TRUE(s.wait_for([&] { return s.bells() == 1; })) << s.screen_text();
}

// ---- Keys ----

struct KeyCase {
  std::string name;
  // Types the key into the session, as raw bytes or through libvterm's keyboard.
  std::function<void(PtySession&)> send;
  std::string codes;  // as the probe shows them; empty: the key gives nothing
};

// For input libvterm's keyboard does not produce, or whose exact bytes matter. The lambda holds
// its own copy of raw, as it runs after the argument is gone.
KeyCase bytes(std::string name, const std::string& raw, std::string codes) {
  return {std::move(name), [raw](PtySession& s) { s.write_bytes(raw); }, std::move(codes)};
}

// libvterm chooses the sequence, following the modes the probe has switched on. A cursor key
// therefore tests the mode setting as well as the decoding.
KeyCase key(std::string name, VTermKey k, VTermModifier mod, std::string codes) {
  return {std::move(name), [k, mod](PtySession& s) { s.press(k, mod); }, std::move(codes)};
}

KeyCase fkey(std::string name, int n, VTermModifier mod, std::string codes) {
  return {std::move(name), [n, mod](PtySession& s) { s.press_function(n, mod); }, std::move(codes)};
}

constexpr VTermModifier none = VTERM_MOD_NONE, shift = VTERM_MOD_SHIFT, ctrl = VTERM_MOD_CTRL,
                        alt = VTERM_MOD_ALT;

// Extended keys give two codes, 0 and then a scan code, which is why Ctrl-@ arrives as "0 3" and
// not as a bare 0. Some literals are split after \x1b because a hex escape takes in all hex digits
// that follow: "\x1ba" would be one escape, not Esc and a. The NUL is built by length, since a
// literal would end at it.
std::vector<KeyCase> key_cases() {
  return {
      key("Up", VTERM_KEY_UP, none, "0 72"),
      key("Down", VTERM_KEY_DOWN, none, "0 80"),
      key("Left", VTERM_KEY_LEFT, none, "0 75"),
      key("Right", VTERM_KEY_RIGHT, none, "0 77"),
      key("Home", VTERM_KEY_HOME, none, "0 71"),
      key("End", VTERM_KEY_END, none, "0 79"),
      bytes("Home as tmux sends it", "\x1b[1~", "0 71"),
      bytes("End as tmux sends it", "\x1b[4~", "0 79"),
      bytes("Left in normal cursor-key mode", "\x1b[D", "0 75"),
      key("PgUp", VTERM_KEY_PAGEUP, none, "0 73"),
      key("PgDn", VTERM_KEY_PAGEDOWN, none, "0 81"),
      key("Ins", VTERM_KEY_INS, none, "0 82"),
      key("Del", VTERM_KEY_DEL, none, "0 83"),
      key("Shift-Tab", VTERM_KEY_TAB, shift, "0 15"),
      key("Tab", VTERM_KEY_TAB, none, "9"),
      key("Ctrl-Left", VTERM_KEY_LEFT, ctrl, "0 115"),
      key("Ctrl-Right", VTERM_KEY_RIGHT, ctrl, "0 116"),
      key("Ctrl-End", VTERM_KEY_END, ctrl, "0 117"),
      key("Ctrl-PgDn", VTERM_KEY_PAGEDOWN, ctrl, "0 118"),
      key("Ctrl-Home", VTERM_KEY_HOME, ctrl, "0 119"),
      key("Ctrl-PgUp", VTERM_KEY_PAGEUP, ctrl, "0 132"),
      fkey("F1", 1, none, "0 59"),
      fkey("F5", 5, none, "0 63"),
      fkey("F10", 10, none, "0 68"),
      fkey("F11", 11, none, "0 133"),
      fkey("F12", 12, none, "0 134"),
      fkey("Shift-F1", 1, shift, "0 84"),
      fkey("Shift-F10", 10, shift, "0 93"),
      fkey("Ctrl-F1", 1, ctrl, "0 94"),
      fkey("Ctrl-F10", 10, ctrl, "0 103"),
      fkey("Alt-F1", 1, alt, "0 104"),
      fkey("Alt-F10", 10, alt, "0 113"),
      key("Enter", VTERM_KEY_ENTER, none, "13"),
      key("keypad Enter", VTERM_KEY_KP_ENTER, none, "13"),
      bytes("Ctrl-J (Ctrl-Enter)", "\n", "10"),
      key("Backspace", VTERM_KEY_BACKSPACE, none, "8"),
      bytes("Ctrl-Backspace", "\b", "127"),
      bytes("a lone Esc", "\x1b", "27"),
      bytes("Alt-Q", "\x1bq", "0 16"),
      bytes("Alt-P", "\x1bp", "0 25"),
      bytes("Alt-A",
            "\x1b"
            "a",
            "0 30"),
      bytes("Alt-L", "\x1bl", "0 38"),
      bytes("Alt-Z", "\x1bz", "0 44"),
      bytes("Alt-X", "\x1bx", "0 45"),
      bytes("Alt-M", "\x1bm", "0 50"),
      bytes("Alt-Shift-X", "\x1bX", "0 45"),
      bytes("Alt-1",
            "\x1b"
            "1",
            "0 120"),
      bytes("Alt-0",
            "\x1b"
            "0",
            "0 129"),
      bytes("Alt-comma: a key without a name", "\x1b,", "0 255"),
      bytes("Ctrl-C", "\x03", "3"),
      bytes("Ctrl-Z", "\x1a", "26"),
      bytes("Ctrl-S", "\x13", "19"),
      bytes("Ctrl-Q", "\x11", "17"),
      bytes("Ctrl-A", "\x01", "1"),
      bytes("Ctrl-@", std::string(1, '\0'), "0 3"),
      bytes("space and Latin letters", " aZ~", "32 97 90 126"),
      bytes("Cyrillic letters", "аЯпрёЁ", "160 159 175 224 241 240"),
      bytes("degree sign and numero sign", "°№", "248 252"),
      bytes("a character code page 866 lacks", "€é", ""),
  };
}

// The probe's rows: 0 the codes since the last separator, 1 the codes of
// the group the last separator closed, 2 "groups: N".
class KeyProbe {
 public:
  explicit KeyProbe(SessionOptions options = {})
      : session(key_probe, {"keys"}, std::move(options)) {}

  // The codes the probe received for what `send` typed.
  std::string codes_of(const KeyCase& k) {
    // Waits for the expected codes but ignores a timeout: with wrong codes the group is still
    // closed and returned, so the caller's comparison shows what came instead. An empty
    // expectation skips the wait, since row 0 would match before the key was read.
    k.send(session);
    // The next key must not follow an Esc at once, or the two make an Alt key.
    if (!k.codes.empty()) session.wait_for([&] { return session.row_text(0) == k.codes; }, 10s);
    // Input is read in order, so once the group is closed, everything typed before it has been
    // handled. This is how a key that gives nothing can be told from one not yet read.
    session.write_bytes(group_separator);
    // The number rises with each call, so the row left by the previous group cannot match. It must
    // keep step with the probe, which starts at "groups: 0"; separators have to be sent through
    // this method.
    const std::string closed = "groups: " + std::to_string(++groups_);
    if (!session.wait_for([&] { return session.row_text(2) == closed; }))
      ADD_FAILURE() << "the probe did not close group " << groups_ << "\n" << session.screen_text();
    return session.row_text(1);
  }

  PtySession session;

 private:
  int groups_ = 0;
};

TEST(Backend, KeysArriveAsTheCodesOfTheTextModeKeyboard) {
  KeyProbe probe;
  // No key may be typed until the probe is up and its count stands at 0, where groups_ starts.
  ASSERT_TRUE(probe.session.wait_for_text(2, 0, "groups: 0")) << probe.session.screen_text();
  for (const KeyCase& k : key_cases()) {
    SCOPED_TRACE(k.name);
    // All keys share one session, so a key that left something unread would also spoil the case
    // after it.
    EXPECT_EQ(probe.codes_of(k), k.codes);
  }
}

TEST(Backend, CyrillicIsReadInTheCLocaleToo) {
  KeyProbe probe({.env = {{"LC_ALL", "C"}}});
  ASSERT_TRUE(probe.session.wait_for_text(2, 0, "groups: 0")) << probe.session.screen_text();
  EXPECT_EQ(probe.codes_of(bytes("Cyrillic letters", "Жж", "134 166")), "134 166");
}

// A window the operator did not ask for takes only a key typed after it
// appeared: the backend drops every key typed before, those it has read
// and decoded already, those the terminal still holds and an Esc that waits
// out the escape delay, and says whether there was one. What the terminal
// sends of its own, a control string, is none.
TEST(Backend, DropsTheKeysTypedSoFarAndSaysWhetherThereWasOne) {
  constexpr char drop_now[] = "\x17";         // Ctrl-W
  constexpr char drop_after_more[] = "\x05";  // Ctrl-E: once more has come
  struct Case {
    const char* what;
    std::string at_once;     // "a", then the drop, in one write
    std::string while_busy;  // sent once the probe waits for more
    const char* drops;
  };
  const Case cases[] = {
      {"nothing typed since", std::string("a") + drop_now, "", "drops: 0"},
      {"keys read with the drop's own", std::string("a") + drop_now + "bc", "", "drops: 1"},
      {"keys the terminal still holds", std::string("a") + drop_after_more, "bc", "drops: 1"},
      {"an Esc waiting for what follows it", std::string("a") + drop_now + "\x1b", "", "drops: 1"},
      {"a colour report", std::string("a") + drop_after_more, "\x1b]11;rgb:0000/0000/0000\x1b\\",
       "drops: 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PtySession s(key_probe, {"drops"});
    ASSERT_TRUE(s.wait_for_text(2, 0, "groups: 0")) << s.screen_text();
    s.write_bytes(c.at_once);
    if (!c.while_busy.empty()) {
      ASSERT_TRUE(s.wait_for_text(4, 0, "busy")) << s.screen_text();
      s.write_bytes(c.while_busy);
    }
    ASSERT_TRUE(s.wait_for([&] { return s.row_text(3) == c.drops; })) << s.screen_text();
    s.write_bytes(std::string("d") + group_separator);
    ASSERT_TRUE(s.wait_for_text(2, 0, "groups: 1")) << s.screen_text();
    EXPECT_EQ(s.row_text(1), "97 100") << "the keys before the drop and after it, no others";
    s.write_bytes(end_key);
    EXPECT_EQ(s.wait_exit(), (ExitStatus{.exited = true, .code = 0}));
  }
}

// ---- Size ----

std::string notice(int rows, int cols) {
  return "Окно " + std::to_string(cols) + " x " + std::to_string(rows) +
         ": увеличьте его до 80 x 25";
}
const std::string way_out = "Esc или Ctrl-Z - выход без сохранения";

// Counts characters, not bytes, because a Cyrillic letter takes two: first_chars("Окно", 2) is
// four bytes long. A text shorter than n comes back whole.
std::string first_chars(const std::string& utf8_text, int n) {
  std::size_t pos = 0;
  for (int i = 0; i < n && pos < utf8_text.size(); ++i) {
    ++pos;
    // Bytes of the form 10xxxxxx continue a character, so they go with the lead byte just passed
    // and a cut never splits a letter.
    while (pos < utf8_text.size() && (static_cast<unsigned char>(utf8_text[pos]) & 0xC0) == 0x80)
      ++pos;
  }
  return utf8_text.substr(0, pos);
}

// The top left 25 x 80 cells, row by row, whatever the size of the terminal. It must be at least
// that large.
std::vector<TermCell> snapshot(const PtySession& s) {
  std::vector<TermCell> cells;
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) cells.push_back(s.cell(r, c));
  return cells;
}

// The loop runs over the length of a, so b must be no shorter; two snapshots have 2000 cells each.
bool same_cells(const std::vector<TermCell>& a, const std::vector<TermCell>& b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    // An erased cell and a written blank look the same to the operator.
    const char32_t ca = a[i].ch == 0 ? U' ' : a[i].ch, cb = b[i].ch == 0 ? U' ' : b[i].ch;
    if (ca != cb || a[i].fg != b[i].fg || a[i].bg != b[i].bg || a[i].bold != b[i].bold)
      return false;
  }
  return true;
}

TEST(Backend, SmallTerminalShowsANoticeAndTheWholeScreenComesBack) {
  PtySession s(key_probe, {"glyphs"});
  wait_for_glyph_screen(s);
  if (HasFatalFailure()) return;
  const std::vector<TermCell> full = snapshot(s);

  struct Size {
    int rows, cols;
  };
  // A key typed at each size is ignored. The notice names the size, so each
  // one shows that the probe has redrawn, and so read what came before.
  for (const Size size : {Size{25, 79}, Size{24, 80}, Size{10, 40}, Size{5, 20}, Size{3, 12}}) {
    SCOPED_TRACE(std::to_string(size.cols) + "x" + std::to_string(size.rows));
    s.resize(size.rows, size.cols);
    // The lines are cut at the right edge, not wrapped: at 12 columns and 3 rows, "Окно 12 x 3:"
    // is exactly what fits.
    const std::string shown = first_chars(notice(size.rows, size.cols), size.cols);
    const auto only_the_notice = [&] {
      // Rows below the two lines must be empty, so remains of the full screen or of an earlier
      // notice fail the check.
      for (int r = 2; r < size.rows; ++r)
        if (!s.row_text(r).empty()) return false;
      return s.row_text(0) == shown && s.row_text(1) == first_chars(way_out, size.cols);
    };
    ASSERT_TRUE(s.wait_for(only_the_notice)) << s.screen_text();
    // Typed while the notice is up; whether it was dropped shows in the key count after the screen
    // has come back.
    s.type("a");
  }

  // The return to full size has to bring the screen back by itself, as no key is typed here.
  s.resize(25, 80);
  ASSERT_TRUE(s.wait_for([&] { return same_cells(snapshot(s), full); })) << s.screen_text();
  EXPECT_EQ(s.row_text(8), "0");  // no key reached the program
  EXPECT_EQ(s.cursor().row, 8);
  EXPECT_EQ(s.cursor().col, 40);
  EXPECT_TRUE(s.cursor_visible());

  // Larger than needed: the screen at the top left, the rest blank.
  s.resize(30, 100);
  ASSERT_TRUE(s.wait_for([&] { return same_cells(snapshot(s), full) && s.row_text(29).empty(); }))
      << s.screen_text();
  // Columns 80-99, the part to the right of the program's screen.
  for (int r = 0; r < 30; ++r)
    EXPECT_EQ(s.text(r, 80, 20), std::string(20, ' ')) << s.screen_text();
  // The count goes from 0 to 1, so keys work again and those typed under the notice were not kept
  // for later.
  s.type("a");
  EXPECT_TRUE(s.wait_for([&] { return s.row_text(8) == "1"; })) << s.screen_text();
}

// ---- Restoring the terminal ----

struct EndCase {
  std::string name;
  std::function<void(PtySession&)> end;
  // In order: whether the process exited by itself, its exit code, and the signal that killed it.
  // A caught SIGTERM gives exit code 128 + 15 = 143, while SIGABRT must still end the process as a
  // signal.
  ExitStatus status;
};

TEST(Backend, TerminalIsRestoredOnEveryEnd) {
  const std::vector<EndCase> cases = {
      {"normal end", [](PtySession& s) { s.write_bytes(end_key); }, {true, 0, 0}},
      {"SIGTERM", [](PtySession& s) { s.send_signal(SIGTERM); }, {true, 128 + SIGTERM, 0}},
      {"SIGHUP", [](PtySession& s) { s.send_signal(SIGHUP); }, {true, 128 + SIGHUP, 0}},
      {"SIGINT", [](PtySession& s) { s.send_signal(SIGINT); }, {true, 128 + SIGINT, 0}},
      {"SIGABRT", [](PtySession& s) { s.send_signal(SIGABRT); }, {false, 0, SIGABRT}},
  };
  for (const EndCase& e : cases) {
    SCOPED_TRACE(e.name);
    // Stands for a shell's screen before the program starts; the first line is looked for again
    // after the end.
    PtySession s(key_probe, {"glyphs"}, {.before = "$ key_probe glyphs\r\n$ "});
    wait_for_glyph_screen(s);
    if (HasFatalFailure()) return;
    // Shows that the probe did take over the screen and line input. Without this, the checks after
    // the end would pass for a program that never changed the terminal.
    ASSERT_TRUE(s.alt_screen());
    const termios raw = s.modes();
    ASSERT_FALSE(raw.c_lflag & ICANON);

    e.end(s);
    const std::optional<ExitStatus> status = s.wait_exit();
    ASSERT_TRUE(status) << "still running\n" << s.screen_text();
    EXPECT_EQ(*status, e.status) << describe(*status);
    expect_terminal_restored(s, "$ key_probe glyphs");
    const termios modes = s.modes();
    // Ctrl-S and Enter reach the probe as 19 and 13, which needs flow control and the CR to NL
    // translation off while it runs. Both must be on again afterwards.
    EXPECT_TRUE(modes.c_iflag & IXON);
    EXPECT_TRUE(modes.c_iflag & ICRNL);
    // The cursor keys send their normal sequences again.
    const std::size_t sent = s.sent().size();
    s.press(VTERM_KEY_UP);
    EXPECT_EQ(s.sent().substr(sent), "\x1b[A");
  }
}

TEST(Backend, EndsWhenTheTerminalGoesAway) {
  PtySession s(key_probe, {"keys"});
  ASSERT_TRUE(s.wait_for_text(2, 0, "groups: 0")) << s.screen_text();
  // Closes the terminal's side instead of sending a signal from the test. The exit code must be
  // the same as for SIGHUP, 128 + 1 = 129, even with no terminal left to restore.
  s.hang_up();
  const std::optional<ExitStatus> status = s.wait_exit();
  ASSERT_TRUE(status) << "still running";
  EXPECT_EQ(*status, (ExitStatus{true, 128 + SIGHUP, 0}));
}

}  // namespace
}  // namespace avto::e2e
