/*
 * Feeds KeyDecoder the byte sequences that terminals send and compares the DecodedKeys that come
 * out. Tables of Case go through expect_keys, which replays each row whole, split in two and byte
 * by byte; rows with their own timing hand a list of Read straight to decode. Each decode builds a
 * new decoder, feeds the reads in order and ends with an expire long after the last one, so bytes
 * still waiting are settled too. Two tests hold a decoder themselves, to look at its deadline
 * between calls. Time is a number passed in, so nothing here sleeps.
 */
#include "keys/key_decoder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "keys/key.h"
#include "keys/key_sequences.h"

namespace avto {

// GoogleTest finds this through argument-dependent lookup, so it stands in avto beside DecodedKey;
// in the unnamed namespace below it would not be found.
void PrintTo(const DecodedKey& decoded, std::ostream* os) {
  // A refusal is tested first because it has no key to ask for a scan code. The casts make the
  // codes print as numbers; a byte-sized type would stream as a raw character.
  if (!decoded.key)
    *os << "refused";
  else if (decoded.key->scan())
    *os << "ext(" << static_cast<int>(*decoded.key->scan()) << ")";
  else
    *os << "char(" << static_cast<int>(decoded.key->code()) << ")";
}

namespace {

using Millis = KeyDecoder::Millis;
using Keys = std::vector<DecodedKey>;

// Takes an int so the tables can write 27, 'a' or 0x86 alike. The value must fit a byte, as the
// cast drops the rest. Letters are given by their code page 866 code: Ж is 0x86.
DecodedKey ch(int code) {
  return Key::of_char(static_cast<std::uint8_t>(code));
}
// The tables reach function keys by adding to the first one: scan::f1 + 3 is F4 and scan::shift_f1
// + 9 is Shift-F10. That rests on the codes from F1 to F10 being consecutive; F11 and F12 have
// names of their own.
DecodedKey ext(std::uint8_t scan) {
  return Key::of_scan(scan);
}
// What a sequence without a code of its own yields. It is still one entry in Keys, unlike the
// empty Keys expected for mouse reports, which yield nothing.
const DecodedKey other = Key::of_scan(scan::unnamed);
// Expected where a character is turned down, such as € or a UTF-8 letter cut short. Each refusal
// is an entry of its own, so two bad characters need two of these.
const DecodedKey bell = DecodedKey::refusal();

// Bytes as they arrive: one read at a time, `at` milliseconds from the start.
struct Read {
  std::string bytes;
  // Counted from the start and not from the read before: reads at 0, 90 and 180 are 90 ms apart.
  int at = 0;
};

// Feeds the reads in order, then lets the escape delay pass.
Keys decode(const std::vector<Read>& reads, KeyDecoder::Setup setup = {}) {
  // With no setup given the decoder's defaults apply. The timing tables count on a default escape
  // delay of 100 ms: their rows change result between 99 and 100.
  KeyDecoder decoder(std::move(setup));
  Keys keys;
  for (const Read& read : reads) {
    // No expire is called between reads, so feed itself has to settle what has waited too long:
    // Esc at 0 and x at 100 must give Esc and then x, both out of feed.
    const Keys got = decoder.feed(read.bytes, Millis(read.at));
    keys.insert(keys.end(), got.begin(), got.end());
  }
  // Ten seconds is far beyond the delay, so a lone Esc or an unfinished sequence comes out here.
  // The list of reads must not be empty, since back() needs a last element.
  const Keys rest = decoder.expire(Millis(reads.back().at + 10'000));
  keys.insert(keys.end(), rest.begin(), rest.end());
  return keys;
}

// One row for expect_keys. The row must mean the same however its bytes are split, so input whose
// meaning depends on a pause belongs in the tables of Read instead.
struct Case {
  const char* what;
  // A std::string and not a C string, because Ctrl-@ is a zero byte, which would end a C string
  // before it began.
  std::string bytes;
  Keys keys;
};

// The case's keys, whether its bytes come at once, in two reads split at
// any place, or one by one, all within the escape delay.
void expect_keys(const Case& c) {
  // The checks below sit on the same few lines for every row, so only this label tells which row
  // failed.
  SCOPED_TRACE(c.what);
  EXPECT_EQ(decode({{c.bytes, 0}}), c.keys) << "at once";
  std::vector<Read> one_by_one;
  // Runs over the places between two bytes, so neither half is empty: ESC [ A is split after 1 and
  // after 2. The same pass collects the single-byte reads for all bytes but the last.
  for (std::size_t at = 1; at < c.bytes.size(); ++at) {
    // The second half comes 50 ms later, within the 100 ms delay, so a waiting prefix must be
    // joined to it and not given out as a key.
    EXPECT_EQ(decode({{c.bytes.substr(0, at), 0}, {c.bytes.substr(at), 50}}), c.keys)
        << "split after byte " << at;
    // Byte number `at`, counted from 1, arrives at `at` times 50 ms: for ESC [ A the Esc comes at
    // 50, the [ at 100 and, added after the loop, the A at 150.
    one_by_one.push_back({c.bytes.substr(at - 1, 1), static_cast<int>(at) * 50});
  }
  // A single byte was already fed at once, so it has no other form. For an empty string size() - 1
  // would wrap round and substr would throw.
  if (c.bytes.size() > 1) {
    one_by_one.push_back(
        {c.bytes.substr(c.bytes.size() - 1), static_cast<int>(c.bytes.size()) * 50});
    EXPECT_EQ(decode(one_by_one), c.keys) << "one by one";
  }
}

// What each family of terminals sends, read at once.
TEST(KeyDecoder, TheKeysOfEveryCommonTerminal) {
  // In the form ESC [ 1 ; n the modifier n is one more than a sum of Shift 1, Alt 2 and Ctrl 4. So
  // 6 is 1 + 4 + 1, Ctrl-Shift, and gives the Ctrl key; 2 is Shift alone and gives the plain
  // arrow. Rows that expect `other` check that a sequence without a code is eaten whole, with none
  // of its bytes left over as text.
  const Case cases[] = {
      // xterm and VTE, either cursor-key mode
      {"xterm up", "\x1b[A", {ext(scan::up)}},
      {"xterm down, application mode", "\x1bOB", {ext(scan::down)}},
      {"xterm right", "\x1b[C", {ext(scan::right)}},
      {"xterm left, application mode", "\x1bOD", {ext(scan::left)}},
      {"xterm Home", "\x1b[H", {ext(scan::home)}},
      {"xterm End, application mode", "\x1bOF", {ext(scan::end)}},
      {"xterm Home, application mode", "\x1bOH", {ext(scan::home)}},
      {"xterm End", "\x1b[F", {ext(scan::end)}},
      {"Ins", "\x1b[2~", {ext(scan::ins)}},
      {"Del", "\x1b[3~", {ext(scan::del)}},
      {"PgUp", "\x1b[5~", {ext(scan::pgup)}},
      {"PgDn", "\x1b[6~", {ext(scan::pgdn)}},
      {"F1", "\x1bOP", {ext(scan::f1)}},
      {"F4", "\x1bOS", {ext(scan::f1 + 3)}},
      {"F5", "\x1b[15~", {ext(scan::f1 + 4)}},
      {"F8", "\x1b[19~", {ext(scan::f8)}},
      {"F10", "\x1b[21~", {ext(scan::f10)}},
      {"F11", "\x1b[23~", {ext(scan::f11)}},
      {"F12", "\x1b[24~", {ext(scan::f12)}},
      {"Ctrl-Left", "\x1b[1;5D", {ext(scan::ctrl_left)}},
      {"Ctrl-Right", "\x1b[1;5C", {ext(scan::ctrl_right)}},
      {"Ctrl-Home", "\x1b[1;5H", {ext(scan::ctrl_home)}},
      {"Ctrl-End", "\x1b[1;5F", {ext(scan::ctrl_end)}},
      {"Ctrl-PgUp", "\x1b[5;5~", {ext(scan::ctrl_pgup)}},
      {"Ctrl-PgDn", "\x1b[6;5~", {ext(scan::ctrl_pgdn)}},
      {"Ctrl-Shift-Left: Ctrl counts", "\x1b[1;6D", {ext(scan::ctrl_left)}},
      {"Ctrl-Alt-Right: Ctrl counts", "\x1b[1;7C", {ext(scan::ctrl_right)}},
      {"Shift-Up: the plain arrow", "\x1b[1;2A", {ext(scan::up)}},
      {"Alt-Left: the plain arrow", "\x1b[1;3D", {ext(scan::left)}},
      {"Shift-Home: the plain key", "\x1b[1;2H", {ext(scan::home)}},
      {"Ctrl-Up has no code", "\x1b[1;5A", {other}},
      {"Ctrl-Del has no code", "\x1b[3;5~", {other}},
      {"Alt-Home has no code", "\x1b[1;3H", {other}},
      {"Shift-F1", "\x1b[1;2P", {ext(scan::shift_f1)}},
      {"Ctrl-F1", "\x1b[1;5P", {ext(scan::ctrl_f1)}},
      {"Alt-F1", "\x1b[1;3P", {ext(scan::alt_f1)}},
      {"Shift-F10", "\x1b[21;2~", {ext(scan::shift_f1 + 9)}},
      {"Ctrl-Shift-F2 has no code", "\x1b[1;6Q", {other}},
      {"Shift-F12 has no code", "\x1b[24;2~", {other}},
      {"Shift-Tab", "\x1b[Z", {ext(scan::shift_tab)}},
      {"keypad Enter", "\x1bOM", {ch(13)}},
      {"keypad 7, application mode", "\x1bOw", {ch('7')}},
      // tmux and screen
      {"tmux Home", "\x1b[1~", {ext(scan::home)}},
      {"tmux End", "\x1b[4~", {ext(scan::end)}},
      // the Linux console
      {"linux F1", "\x1b[[A", {ext(scan::f1)}},
      {"linux F5", "\x1b[[E", {ext(scan::f1 + 4)}},
      {"linux F6", "\x1b[17~", {ext(scan::f1 + 5)}},
      // rxvt
      {"rxvt Home", "\x1b[7~", {ext(scan::home)}},
      {"rxvt End", "\x1b[8~", {ext(scan::end)}},
      {"rxvt F1", "\x1b[11~", {ext(scan::f1)}},
      {"rxvt Ctrl-Left", "\x1bOd", {ext(scan::ctrl_left)}},
      {"rxvt Ctrl-Right", "\x1bOc", {ext(scan::ctrl_right)}},
      {"rxvt Ctrl-Up has no code", "\x1bOa", {other}},
      {"rxvt Shift-Up", "\x1b[a", {ext(scan::up)}},
      {"rxvt Ctrl-Home", "\x1b[7^", {ext(scan::ctrl_home)}},
      {"rxvt Ctrl-PgDn", "\x1b[6^", {ext(scan::ctrl_pgdn)}},
      {"rxvt Shift-End", "\x1b[8$", {ext(scan::end)}},
      {"rxvt Ctrl-Shift-Home", "\x1b[7@", {ext(scan::ctrl_home)}},
      // VT100 and VT220
      {"vt100 PF1", "\x1bOP", {ext(scan::f1)}},
      {"vt100 up", "\x1bOA", {ext(scan::up)}},
      {"vt220 Find", "\x1b[1~", {ext(scan::home)}},
      {"vt220 Select", "\x1b[4~", {ext(scan::end)}},
      {"vt220 F6", "\x1b[17~", {ext(scan::f1 + 5)}},
      // sequences without a key: consumed whole, never text
      {"unknown CSI with parameters", "\x1b[1;2;3x", {other}},
      {"private CSI", "\x1b[?25h", {other}},
      {"bracketed paste mark", "\x1b[200~", {other}},
      {"CSI with an intermediate", "\x1b[1 q", {other}},
      {"unknown SS3", "\x1bOz", {other}},
      {"two keys in one read", "\x1b[A\x1b[1;5D", {ext(scan::up), ext(scan::ctrl_left)}},
      {"a key between characters", "a\x1b[Db", {ch('a'), ext(scan::left), ch('b')}},
      // characters and control keys
      {"Latin letters", "Ab", {ch('A'), ch('b')}},
      {"Cyrillic letters", "Жа", {ch(0x86), ch(0xA0)}},
      {"Ё and ё", "Ёё", {ch(0xF0), ch(0xF1)}},
      {"a sign of code page 866", "°", {ch(0xF8)}},
      {"Enter, Tab, Ctrl-A, Ctrl-Z", "\r\t\x01\x1a", {ch(13), ch(9), ch(1), ch(26)}},
      {"Ctrl-@", std::string(1, '\0'), {ext(3)}},
      {"outside code page 866", "€中a", {bell, bell, ch('a')}},
      {"a stray continuation byte", "\xA0z", {bell, ch('z')}},
      {"a broken UTF-8 character", "\xD0z", {bell, ch('z')}},
      // Alt: Esc and a character at once
      {"Alt-x", "\x1bx", {ext(45)}},
      {"Alt-Q", "\x1bQ", {ext(16)}},
      {"Alt-1",
       "\x1b"
       "1",
       {ext(120)}},
      {"Alt-comma has no code", "\x1b,", {other}},
      {"Alt with a Cyrillic letter", "\x1b\xD0\xB0", {other}},
      {"Esc then Esc", "\x1b\x1b", {ch(27), ch(27)}},
      {"Esc then Esc and an arrow", "\x1b\x1b[A", {ch(27), ext(scan::up)}},
      {"Esc then Enter", "\x1b\r", {ch(27), ch(13)}},
      {"Esc alone", "\x1b", {ch(27)}},
      {"Esc O alone is Alt-O", "\x1bO", {ext(24)}},
      {"Esc [ alone has no code", "\x1b[", {other}},
      {"an unfinished sequence has no code", "\x1b[1;", {other}},
      {"a sequence cut by a control byte", "\x1b[1\r", {other, ch(13)}},
  };
  // A row of n bytes, n above 1, is decoded n + 1 times: once whole, at n - 1 splits and once byte
  // by byte. The six bytes of Ctrl-Left make seven runs.
  for (const Case& c : cases) expect_keys(c);
}

// The older forms of the modifiers and of Shift-Tab, and the 8-bit and
// UTF-8 forms of CSI and SS3, which stand for ESC [ and ESC O.
TEST(KeyDecoder, OldFormsAndC1Introducers) {
  // Some strings are written in two pieces because a hex escape takes every hex digit after it: in
  // "\x9bD" the D would become part of the number. The Cyrillic row guards the other side: Л
  // arrives as D0 9B, and its second byte must not be taken for an 8-bit CSI.
  const Case cases[] = {
      {"Ctrl-Right, ESC [ 5 C", "\x1b[5C", {ext(scan::ctrl_right)}},
      {"Ctrl-Left, ESC [ 5 D", "\x1b[5D", {ext(scan::ctrl_left)}},
      {"Ctrl-Up, ESC [ 5 A, has no code", "\x1b[5A", {other}},
      {"Ctrl-Down, ESC [ 5 B, has no code", "\x1b[5B", {other}},
      {"Ctrl-Right, ESC O 5 C", "\x1bO5C", {ext(scan::ctrl_right)}},
      {"Ctrl-Left, ESC O 5 D", "\x1bO5D", {ext(scan::ctrl_left)}},
      {"Ctrl-Up, ESC O 5 A, has no code", "\x1bO5A", {other}},
      {"Shift-Up, ESC [ 2 A", "\x1b[2A", {ext(scan::up)}},
      {"ESC [ ~ is Shift-Tab, not Home", "\x1b[~", {ext(scan::shift_tab)}},
      {"Esc-Tab is Shift-Tab, not Esc", "\x1b\t", {ext(scan::shift_tab)}},
      {"Esc, then Esc-Tab", "\x1b\x1b\t", {ch(27), ext(scan::shift_tab)}},
      {"8-bit CSI",
       "\x9b"
       "D",
       {ext(scan::left)}},
      {"8-bit CSI with a modifier",
       "\x9b"
       "1;5C",
       {ext(scan::ctrl_right)}},
      {"8-bit CSI, tilde",
       "\x9b"
       "3~",
       {ext(scan::del)}},
      {"8-bit CSI, the old Ctrl form",
       "\x9b"
       "5C",
       {ext(scan::ctrl_right)}},
      {"8-bit CSI, the Linux console's F1", "\x9b[A", {ext(scan::f1)}},
      {"UTF-8 CSI",
       "\xc2\x9b"
       "D",
       {ext(scan::left)}},
      {"UTF-8 CSI with a modifier",
       "\xc2\x9b"
       "1;5D",
       {ext(scan::ctrl_left)}},
      {"8-bit SS3",
       "\x8f"
       "P",
       {ext(scan::f1)}},
      {"UTF-8 SS3",
       "\xc2\x8f"
       "A",
       {ext(scan::up)}},
      {"UTF-8 SS3, keypad Enter",
       "\xc2\x8f"
       "M",
       {ch(13)}},
      {"8-bit CSI alone has no code", "\x9b", {other}},
      {"8-bit SS3 alone has no code", "\x8f", {other}},
      {"8-bit CSI cut by a control byte",
       "\x9b"
       "1\r",
       {other, ch(13)}},
      {"other C1 controls are nothing", "\x84\x85\x9c\xc2\x80\xc2\x9cx", {ch('x')}},
      {"Esc, then a UTF-8 CSI",
       "\x1b\xc2\x9b"
       "A",
       {ch(27), ext(scan::up)}},
      {"Esc, then an 8-bit CSI",
       "\x1b\x9b"
       "A",
       {ch(27), ext(scan::up)}},
      {"Cyrillic letters with C1 bytes in them stay letters",
       "ЛПЫќ",
       {ch(0x8B), ch(0x8F), ch(0x9B), bell}},
      {"Alt with a Cyrillic letter whose byte is 9B", "\x1b\xd0\x9b", {other}},
  };
  // The splits also fall between C2 and 9B, so the decoder has to hold a lone C2 until the next
  // byte tells a UTF-8 CSI from a letter.
  for (const Case& c : cases) expect_keys(c);
}

// What terminals send that is no key: mouse reports and control strings
// come to nothing, and what follows them is read as it stands.
TEST(KeyDecoder, MouseReportsAndControlStringsAreNoKeys) {
  // The x at the end of most rows shows where the ignored part stops: one byte too many eaten and
  // it is lost, one too few and a stray character appears. An X10 report is ESC [ M and three
  // characters, here space, * and %. They are counted as characters, not bytes, so C3 A1 is one
  // coordinate. A BEL ends an OSC but is content in a DCS or an APC.
  const Case cases[] = {
      {"X10 click", "\x1b[M *%x", {ch('x')}},
      {"X10 release", "\x1b[M#*%x", {ch('x')}},
      {"X10 beyond column 95: bytes above 127", "\x1b[M \xff\xa0x", {ch('x')}},
      {"X10, UTF-8 coordinates", "\x1b[M \xc3\xa1\xc4\x80x", {ch('x')}},
      {"X10 after an 8-bit CSI", "\x9bM *%x", {ch('x')}},
      {"X10 after a UTF-8 CSI", "\xc2\x9bM *%x", {ch('x')}},
      {"X10 cut by a control byte", "\x1b[M *\rx", {ch(13), ch('x')}},
      {"X10 then an arrow", "\x1b[M *%\x1b[A", {ext(scan::up)}},
      {"SGR press", "\x1b[<0;10;5Mx", {ch('x')}},
      {"SGR release", "\x1b[<0;10;5mx", {ch('x')}},
      {"urxvt", "\x1b[32;10;5Mx", {ch('x')}},
      {"OSC title, BEL", "\x1b]0;title\x07x", {ch('x')}},
      {"OSC title, ST", "\x1b]2;Привет\x1b\\x", {ch('x')}},
      {"OSC title with 9C inside a letter", "\x1b]0;ќЛ\x07x", {ch('x')}},
      {"OSC 11 colour reply", "\x1b]11;rgb:0000/0000/0000\x1b\\x", {ch('x')}},
      {"DCS reply", "\x1bP1$r0m\x1b\\x", {ch('x')}},
      {"DCS version reply", "\x1bP>|xterm(388)\x1b\\x", {ch('x')}},
      {"DCS goes on over a BEL",
       "\x1bPab\x07"
       "cd\x1b\\x",
       {ch('x')}},
      {"APC", "\x1b_Gi=1;OK\x1b\\x", {ch('x')}},
      {"SOS", "\x1bXsome text\x1b\\x", {ch('x')}},
      {"PM", "\x1b^privacy\x1b\\x", {ch('x')}},
      {"8-bit OSC, 8-bit ST",
       "\x9d"
       "0;title\x9cx",
       {ch('x')}},
      {"8-bit DCS, 8-bit ST",
       "\x90"
       "1$r0m\x9cx",
       {ch('x')}},
      {"8-bit APC, BEL is content",
       "\x9f"
       "a\x07"
       "b\x9cx",
       {ch('x')}},
      {"UTF-8 OSC, UTF-8 ST",
       "\xc2\x9d"
       "0;title\xc2\x9cx",
       {ch('x')}},
      {"UTF-8 DCS, Esc ST",
       "\xc2\x90"
       "1$r0m\x1b\\x",
       {ch('x')}},
      {"UTF-8 PM and SOS",
       "\xc2\x9e"
       "a\xc2\x9c\xc2\x98"
       "b\xc2\x9cx",
       {ch('x')}},
      {"CAN ends a string", "\x1b]0;ab\x18x", {ch('x')}},
      {"SUB ends a string", "\x1bPab\x1ax", {ch('x')}},
      {"an Esc that begins a key ends a string", "\x1b]0;ab\x1b[A", {ext(scan::up)}},
      {"Esc and a letter end a string", "\x1bPab\x1bx", {ext(45)}},
      {"an empty string", "\x1b]\x07x", {ch('x')}},
      {"Esc ] alone has no code", "\x1b]", {other}},
      {"Esc P alone is Alt-P", "\x1bP", {ext(25)}},
      {"Esc X alone is Alt-X", "\x1bX", {ext(45)}},
      {"an unterminated string at the end", "\x1b]0;ab", {}},
      {"an unterminated string ending in Esc", "\x1bPab\x1b", {}},
  };
  // Byte by byte the longer strings take over a second, though each gap is 50 ms. They pass only
  // if the delay is counted from the latest byte and not from the start of the string.
  for (const Case& c : cases) expect_keys(c);
}

// A control string that never ends is dropped once the escape delay has
// passed with nothing more, or at its length limit; what follows is read
// afresh.
TEST(KeyDecoder, AnUnterminatedControlStringIsDropped) {
  // Used for two rows one letter apart. With limit - 1 letters after ESC ] the BEL still closes
  // the string and x alone comes out; with limit letters the string is already dropped, so x and y
  // are both read as text.
  const std::string limit_long(ControlString::limit, 'a');
  // The delay starts again with each read: pieces at 0, 90, 180 and 270 make one string, while a
  // single gap of 100 ends it. An Esc waiting inside a string is dropped along with it, so the [A
  // that comes later is two characters and no Esc precedes them.
  const struct {
    const char* what;
    std::vector<Read> reads;
    Keys keys;
  } cases[] = {
      {"the delay passes", {{"\x1b]0;ab", 0}, {"x", 100}}, {ch('x')}},
      {"the delay passes after an Esc", {{"\x1b]0;ab\x1b", 0}, {"[A", 100}}, {ch('['), ch('A')}},
      {"within the delay it goes on", {{"\x1b]0;ab", 0}, {"x\x07y", 99}}, {ch('y')}},
      {"read after read within the delay",
       {{"\x1b]0;", 0}, {"ti", 90}, {"tl", 180}, {"e\x07x", 270}},
       {ch('x')}},
      {"an ST split after its Esc", {{"\x1bPab\x1b", 0}, {"\\x", 50}}, {ch('x')}},
      {"a UTF-8 ST split",
       {{"\xc2\x9d"
         "ab\xc2",
         0},
        {"\x9cx", 50}},
       {ch('x')}},
      {"a string just within the limit",
       {{"\x1b]" + limit_long.substr(1), 0}, {"\x07x", 10}},
       {ch('x')}},
      {"a string over the limit", {{"\x1b]" + limit_long, 0}, {"xy", 10}}, {ch('x'), ch('y')}},
  };
  // Goes to decode directly, since expect_keys would put times of its own in place of the row's.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(decode(c.reads), c.keys);
  }
}

TEST(KeyDecoder, AnOpenControlStringHasADeadline) {
  // The delay is spelled out so that the sums below do not lean on the defaults: fed at 1000, the
  // string is due at 1100.
  KeyDecoder decoder({.escape_delay = Millis(100), .erase = 0x7F, .key_strings = {}});
  EXPECT_EQ(decoder.feed("\x1b]0;title", Millis(1000)), Keys{});
  EXPECT_EQ(decoder.deadline(), Millis(1100));
  // The deadline itself already counts as passed. The string goes without leaving a key, unlike a
  // lone Esc, which becomes one.
  EXPECT_EQ(decoder.expire(Millis(1100)), Keys{});
  // No deadline means nothing is waiting, so the x fed next must come out at once as text.
  EXPECT_EQ(decoder.deadline(), std::nullopt);
  EXPECT_EQ(decoder.feed("x", Millis(1101)), Keys{ch('x')});
}

// Reads split where a slow link splits them, and the escape delay.
TEST(KeyDecoder, KeysSplitAcrossReadsAndTheEscapeDelay) {
  // The rows in pairs pin the edge of the delay: x at 99 after an Esc is Alt-x, at 100 it is Esc
  // and x. After Esc P the same step decides between opening a DCS, which then yields nothing, and
  // Alt-P followed by x. A letter cut by the delay is refused, and so is its late second byte B0;
  // a late 96 is a C1 control and leaves no entry.
  const struct {
    const char* what;
    std::vector<Read> reads;
    Keys keys;
  } cases[] = {
      {"an arrow split after Esc", {{"\x1b", 0}, {"[D", 80}}, {ext(scan::left)}},
      {"an arrow split in the middle", {{"\x1b[1;", 0}, {"5D", 60}}, {ext(scan::ctrl_left)}},
      {"each byte apart", {{"\x1b", 0}, {"[", 50}, {"2", 100}, {"~", 150}}, {ext(scan::ins)}},
      {"Esc, then [ after the delay", {{"\x1b", 0}, {"[", 200}}, {ch(27), ch('[')}},
      {"Esc, then a letter after the delay", {{"\x1b", 0}, {"x", 100}}, {ch(27), ch('x')}},
      {"Esc then a letter within the delay", {{"\x1b", 0}, {"x", 99}}, {ext(45)}},
      {"Esc P, then a letter after the delay", {{"\x1bP", 0}, {"x", 100}}, {ext(25), ch('x')}},
      {"Esc P and a letter within the delay begin a DCS", {{"\x1bP", 0}, {"x", 99}}, {}},
      {"a UTF-8 letter split", {{"\xD0", 0}, {"\x96", 30}}, {ch(0x86)}},
      {"a UTF-8 letter cut by the delay", {{"\xD0", 0}, {"\xB0", 500}}, {bell, bell}},
      {"a cut letter's C1 byte is no key", {{"\xD0", 0}, {"\x96", 500}}, {bell}},
      {"Alt with a Cyrillic letter split", {{"\x1b\xD0", 0}, {"\xB0", 10}}, {other}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(decode(c.reads), c.keys);
  }
}

TEST(KeyDecoder, AWaitingEscIsALoneKeyOnlyOnceTheDelayHasPassed) {
  KeyDecoder decoder({.escape_delay = Millis(100), .erase = 0x7F, .key_strings = {}});
  // A decoder that has been fed nothing has nothing to wait for.
  EXPECT_EQ(decoder.deadline(), std::nullopt);
  EXPECT_EQ(decoder.feed("\x1b", Millis(1000)), Keys{});
  EXPECT_EQ(decoder.deadline(), Millis(1100));
  // One millisecond early, expire must give nothing and keep the Esc; had it dropped the Esc, the
  // next call could not return it.
  EXPECT_EQ(decoder.expire(Millis(1099)), Keys{});
  EXPECT_EQ(decoder.expire(Millis(1100)), Keys{ch(27)});
  EXPECT_EQ(decoder.deadline(), std::nullopt);
}

TEST(KeyDecoder, BackspaceIsTheTtysEraseCharacter) {
  // The two bytes trade places: the one set as erase decodes to 8 and the other to 127. With erase
  // 7F the input 08 7F therefore gives 127 and 8.
  const struct {
    std::uint8_t erase;
    Keys keys;  // for 08 then 7F
  } cases[] = {
      {0x7F, {ch(127), ch(8)}},
      {0x08, {ch(8), ch(127)}},
  };
  for (const auto& c : cases) {
    // Cast to int so that the trace shows a number and not a control character.
    SCOPED_TRACE(static_cast<int>(c.erase));
    EXPECT_EQ(decode({{"\x08\x7f", 0}},
                     {.escape_delay = Millis(100), .erase = c.erase, .key_strings = {}}),
              c.keys);
  }
}

// The terminal's own strings come first: vt100 sends F10 as ESC O x, which
// is the keypad's 8 elsewhere; the longest string wins.
TEST(KeyDecoder, TheTerminalsOwnKeyStringsWin) {
  const KeyDecoder::Setup vt100{
      .escape_delay = Millis(100),
      .erase = 0x7F,
      .key_strings = {{"\x1bOx", Key::of_scan(scan::f10)}, {"\x1bOw", Key::of_scan(scan::f1 + 8)}}};
  EXPECT_EQ(decode({{"\x1bOx", 0}}, vt100), Keys{ext(scan::f10)});
  // The same bytes without the entry, to show that the F10 above comes from key_strings and not
  // from the built-in tables.
  EXPECT_EQ(decode({{"\x1bOx", 0}}), Keys{ch('8')}) << "without the entry: the keypad";

  // One string is the beginning of the other, so after ESC O a the decoder cannot answer yet: a 1
  // would make it the longer key.
  const KeyDecoder::Setup nested{
      .escape_delay = Millis(100),
      .erase = 0x7F,
      .key_strings = {{"\x1bOa", Key::of_scan(scan::f1)}, {"\x1bOa1", Key::of_scan(scan::f1 + 1)}}};
  EXPECT_EQ(decode({{"\x1bOa1", 0}}, nested), Keys{ext(scan::f1 + 1)});
  EXPECT_EQ(decode({{"\x1bOa", 0}, {"1", 20}}, nested), Keys{ext(scan::f1 + 1)});
  // The x rules out the longer string, so the shorter one is given and x is read afresh. The
  // parentheses are for the macro, which would take the comma between the braces for an argument
  // separator.
  EXPECT_EQ(decode({{"\x1bOa", 0}, {"x", 20}}, nested), (Keys{ext(scan::f1), ch('x')}));
  EXPECT_EQ(decode({{"\x1bOa", 0}}, nested), Keys{ext(scan::f1)}) << "once the delay has passed";
}

}  // namespace
}  // namespace avto
