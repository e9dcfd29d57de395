/*
 * Runs the correction command on an in-memory register with scripted keys, then checks its
 * outcome, the order of the records and what is left on the screen. The keys are queued before the
 * run: first a field and one of its values to choose a record, then input for the nine prompts of
 * a form already filled with that record. A completed correction takes the record out and puts the
 * new one at the end, while a form given up leads to the next holder of the value, if there is
 * one. A script that runs out also gives up, which lets a test look at a half-finished form. The
 * last test calls the prefilling of a line directly.
 */
#include "editing/correction.h"

#include <gtest/gtest.h>

#include "editing/record_form.h"
#include "editing_fixture.h"
#include "support/pending_keys.h"
#include "support/records.h"
#include "support/screen_rows.h"

namespace avto {
namespace {

using test::cp;
using test::interior_row;
using test::passport;
using test::record;
namespace key = test::key;

// Sent before a replacement, because a prompt opens with the old value in it and plain typing
// would add to its end.
const std::string ctrl_y = "\x19";  // deletes the whole line

using test::value;
constexpr test::FieldItem by_number = test::FieldItem::number;
constexpr test::FieldItem by_make = test::FieldItem::make;

// The inherited console already has the main window open, so a window depth of 1 after a run means
// that the form has been closed.
class Correction : public ::testing::Test, protected test::EditingFixture {
 protected:
  CommandOutcome run() { return run_correction_command(console, storage); }

  // Enter at each of the nine prompts from `from` (1-based) on.
  void keep_rest(int from = 1) {
    // An Enter alone accepts the value already in the line, so keep_rest(2), after a new make,
    // types eight of them, for prompts 2 to 9.
    for (int i = from; i <= 9; ++i) terminal.type(key::enter);
  }

  // Interior row of the full-screen form window.
  std::string form_row(int row) const { return interior_row(console.screen, row); }
};

TEST_F(Correction, MovesTheCorrectedRecordToTheEndKeepingItsNumber) {
  fill(6);
  pick(by_number);
  pick(value(4));
  terminal.type(ctrl_y).type(cp("Чайка")).type(key::enter);
  keep_rest(2);

  ASSERT_EQ(run(), CommandOutcome::completed);
  // Record 4 leaves its place between 3 and 5 and goes behind 6, its number unchanged.
  EXPECT_EQ(numbers(), (std::vector<std::int16_t>{1, 2, 3, 5, 6, 4}));
  VehicleRecord expected = record(4, cp("Чайка"));
  EXPECT_EQ(store.all_records().back(), expected);
  EXPECT_EQ(console.windows.depth(), 1) << "the form window is removed";
}

TEST_F(Correction, EnterEverywhereKeepsEveryValueButMovesTheRecord) {
  fill(3);
  // The year and engine number are the two ends of the signed 16-bit range, and the surname has
  // blanks around it: values that a trip through the edited line could easily change.
  VehicleRecord odd{2, "", -32768, 32767, 0, "", " x ", "", "", ""};
  store.remove_record(record(2));
  store.append_record(odd);  // 1, 3, 2
  store.append_record(record(4));
  pick(by_number);
  pick(value(3));  // the values list is in store order: 1, 3, 2, 4
  keep_rest();

  ASSERT_EQ(run(), CommandOutcome::completed);
  EXPECT_EQ(numbers(), (std::vector<std::int16_t>{1, 3, 4, 2}));
  EXPECT_EQ(store.all_records().back(), odd) << "empty texts stay empty, integers unchanged";
}

TEST_F(Correction, ShowsTheFormPrefilled) {
  store.append_record(passport(7, "Волга", 1985, -3, 0, "А1", "Ли", "", "", "X"));
  pick(by_number);
  pick(value(1));
  // Enter accepts the make, and "12" then joins the prefilled 1985 to make 198512. No Enter
  // follows, so the command is still inside this line when the keys run out.
  terminal.type(key::enter).type("12");  // the year line being edited when the script ends

  EXPECT_EQ(run(), CommandOutcome::gave_up);
  EXPECT_EQ(form_row(0), "");
  EXPECT_EQ(form_row(1), " НОМЕР ЗАПИСИ : 7");
  EXPECT_EQ(form_row(2), "");
  EXPECT_EQ(form_row(3), " МАРКА        : Волга");
  EXPECT_EQ(form_row(5), " ГОД ВЫПУСКА  : 198512");
  // The prompt takes columns 0 to 15 and the six digits 16 to 21, so the cursor waits at 22.
  EXPECT_EQ(console.windows.get_cursor(), (Position{5, 22}));
  EXPECT_EQ(console.screen.at(0, 0).attr, 90);
  EXPECT_EQ(console.screen.at(2, 1).attr, 48);
  EXPECT_EQ(test::cells_utf8(console.screen, 0, 30, 20), "─ Коppекция данных ─");
}

TEST_F(Correction, EditsTheYearWithBackspaces) {
  fill(1);
  pick(by_number);
  pick(value(1));
  terminal.type(key::enter);
  // The old year has to be gone before 1986 is typed, or the digits left over would become part of
  // the new number.
  for (int i = 0; i < 4; ++i) terminal.type(key::backspace);
  terminal.type("1986").type(key::enter);
  keep_rest(3);

  ASSERT_EQ(run(), CommandOutcome::completed);
  EXPECT_EQ(store.all_records().back().year, 1986);
}

TEST_F(Correction, AnEmptiedYearGivesUpWithTheStoreUnchanged) {
  fill(2);
  pick(by_number);
  pick(value(2));
  // An empty line is no number, so the form ends here. The Enters queued after it would have
  // completed the form had the empty year been accepted, so giving up cannot be put down to a
  // script that ran out.
  terminal.type(key::enter).type(ctrl_y).type(key::enter);
  keep_rest(3);

  EXPECT_EQ(run(), CommandOutcome::gave_up);
  EXPECT_EQ(numbers(), (std::vector<std::int16_t>{1, 2}));
  EXPECT_EQ(store.all_records()[1], record(2));
  EXPECT_EQ(console.windows.current_number(), 21) << "the form stays on the screen";
}

TEST_F(Correction, OffersTheFormForEachHolderOfTheValueInTurn) {
  store.append_record(record(1, "Volga"));
  store.append_record(record(2, "Other"));
  store.append_record(record(3, "Volga"));
  store.append_record(record(4, "Volga"));
  pick(by_make);
  pick(value(4));  // the third "Volga" entry: any entry finds the first holder
  terminal.type(key::esc).type(key::esc).type(key::esc);

  EXPECT_EQ(run(), CommandOutcome::gave_up);
  EXPECT_EQ(numbers(), (std::vector<std::int16_t>{1, 2, 3, 4}));
  // Each form goes on from where the one before was given up, in the same window.
  EXPECT_EQ(form_row(1), " НОМЕР ЗАПИСИ : 1");
  // A form prints its make two rows below its number. Esc leaves the cursor at the end of the make
  // on row 3, so the number of record 3 follows on that row and its make comes on row 5; record 4
  // then does the same on rows 5 and 7.
  EXPECT_EQ(form_row(3), " МАРКА        : Volga НОМЕР ЗАПИСИ : 3");
  EXPECT_EQ(form_row(5), " МАРКА        : Volga НОМЕР ЗАПИСИ : 4");
  EXPECT_EQ(form_row(7), " МАРКА        : Volga");
  // Three forms took one Esc each: records 1, 3 and 4 were offered, and record 2, of another make,
  // was passed over.
  EXPECT_EQ(terminal.keys_left(), 0u);
}

TEST_F(Correction, TheSecondHolderCanBeCorrected) {
  store.append_record(record(1, "Volga"));
  store.append_record(record(2, "Volga"));
  pick(by_make);
  pick(value(1));
  terminal.type(key::esc);
  terminal.type(ctrl_y).type("Lada").type(key::enter);
  keep_rest(2);

  ASSERT_EQ(run(), CommandOutcome::completed);
  EXPECT_EQ(store.all_records()[0], record(1, "Volga"));
  // The corrected record was already the last, so moving it to the end leaves it at index 1.
  EXPECT_EQ(store.all_records()[1], record(2, "Lada"));
}

TEST_F(Correction, OffersEveryRecordWithTheNumberFoundInStoreOrder) {
  // Records 2 share the number; only the second holds the make chosen.
  store.append_record(record(2, "Lada"));
  store.append_record(record(1, "Volga"));
  store.append_record(record(2, "Volga"));
  pick(by_make);
  pick(value(2));           // "Volga": its first holder is the record 1
  terminal.type(key::esc);  // record 1 given up
  // The next holder has number 2, and the first record numbered 2 is "Lada".
  terminal.type(ctrl_y).type("Moskvich").type(key::enter);
  keep_rest(2);

  ASSERT_EQ(run(), CommandOutcome::completed);
  // The form is for the first record with the number of the holder found, whether or not that
  // record has the chosen make. So "Lada" is taken from index 0 and comes back at the end as
  // "Moskvich", while the "Volga" numbered 2, which led to it, stays.
  EXPECT_EQ(store.all_records()[0], record(1, "Volga"));
  EXPECT_EQ(store.all_records()[1], record(2, "Volga"));
  EXPECT_EQ(store.all_records()[2], record(2, "Moskvich")) << "the first record numbered 2";
}

TEST_F(Correction, AFormGivenUpLateIsFollowedByOneThatScrollsTheWindow) {
  store.append_record(record(1, "Volga"));
  store.append_record(record(2, "Volga"));
  pick(by_make);
  pick(value(1));
  for (int form = 0; form < 2; ++form) {
    // Eight Enters accept the make to the patronymic and bring the form to its ninth prompt, the
    // district.
    for (int i = 0; i < 8; ++i) terminal.type(key::enter);
    terminal.type(key::esc);  // at the district
  }

  EXPECT_EQ(run(), CommandOutcome::gave_up);
  // The second form starts behind the first one's district and scrolls the
  // window by two rows for every field but its first and last.
  EXPECT_EQ(form_row(4), " РАЙОН УЧЕТА  : D НОМЕР ЗАПИСИ : 2");
  // Prompts are two rows apart, so the first form has its district on row 19, and the second,
  // starting there, would have its make on 21 and its district on 37. The window's last row is 22,
  // so 15 rows have scrolled away: 19 becomes 4, 21 becomes 6 and 37 becomes 22.
  EXPECT_EQ(form_row(6), " МАРКА        : Volga");
  EXPECT_EQ(form_row(20), " ОТЧЕСТВО     : O");
  EXPECT_EQ(form_row(22), " РАЙОН УЧЕТА  : D");
  EXPECT_EQ(numbers(), (std::vector<std::int16_t>{1, 2}));
}

TEST_F(Correction, KeepsALongValueFromTheFileWhole) {
  const std::string long_make(200, 'L');
  VehicleRecord r = record(1, long_make);
  // Read as keys, \x1b is Esc and would give the form up, and \r is Enter and would end the line
  // early. The literal is split after \x1b because B is a hexadecimal digit and would be taken
  // into the escape.
  r.plate =
      "A\x1b"
      "B\rC\n";  // bytes that are keys to the line editor
  store.append_record(r);
  pick(by_number);
  pick(value(1));
  keep_rest();

  ASSERT_EQ(run(), CommandOutcome::completed);
  EXPECT_EQ(store.all_records().back(), r);
  // Characters of the prefilled values left in the keyboard would be read as keys by whatever asks
  // next.
  EXPECT_EQ(test::pending_keys(console.keyboard), 0u);
}

TEST_F(Correction, ALongValueCanBeEdited) {
  store.append_record(record(1, std::string(200, 'L')));
  pick(by_number);
  pick(value(1));
  terminal.type(key::backspace).type(key::home).type(key::del).type("X").type(key::enter);
  keep_rest(2);

  ASSERT_EQ(run(), CommandOutcome::completed);
  // Backspace takes the last of the 200 letters and Del, after Home, the first; that leaves 198
  // behind the X.
  EXPECT_EQ(store.all_records().back().make, "X" + std::string(198, 'L'));
}

TEST_F(Correction, GivesUpWhenTheChooserFails) {
  struct Case {
    const char* name;
    int records;
    std::string keys;
  };
  const Case cases[] = {
      {"empty register", 0, key::enter},
      {"Esc in the field menu", 2, key::esc},
      {"Esc in the values menu", 2, key::enter + key::esc},
      {"end of input in a menu", 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A console and a register for each case, so that windows or keys left by one cannot reach the
    // next. The name hides the fixture's run(), so the command is called directly below.
    test::ScriptedConsole run(test::ScriptedConsole::Start::blank);
    RecordStore s;
    test::MemoryStorage ss{s};
    for (int n = 1; n <= c.records; ++n) s.append_record(record(static_cast<std::int16_t>(n)));
    run.terminal.type(c.keys);
    EXPECT_EQ(run_correction_command(run.console, ss), CommandOutcome::gave_up);
    EXPECT_EQ(s.all_records().size(), static_cast<std::size_t>(c.records));
  }
}

// Characters pushed back are read in reverse order of pushing, so the last must go in first for
// "abc" to be read as typed.
TEST(PrefillLineInput, PushesTheCharactersLastFirst) {
  test::ScriptedConsole run(test::ScriptedConsole::Start::blank);
  Console& con = run.console;
  prefill_line_input(con, "abc");
  EXPECT_EQ(test::pending_keys(con.keyboard), 3u);
  EXPECT_EQ(con.keyboard.read_char(), 'a');
  EXPECT_EQ(con.keyboard.read_char(), 'b');
  // An empty text pushes nothing and discards nothing: the 'c' still waiting is the next character
  // read.
  prefill_line_input(con, "");
  EXPECT_EQ(con.keyboard.read_char(), 'c');
  EXPECT_EQ(test::pending_keys(con.keyboard), 0u);
}

}  // namespace
}  // namespace avto
