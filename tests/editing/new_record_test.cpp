/*
 * Types values into the new-record form through a scripted terminal and checks the record appended
 * or the screen left behind. The form asks for nine values in a fixed order, of which the second
 * to fourth are integers, and the record's number is given by the program. When all are accepted
 * the record is appended and the form closed; a bad number, Esc, Ctrl-Z or the end of the script
 * gives up at once, with the register unchanged and the form still open.
 */
#include "editing/new_record.h"

#include <gtest/gtest.h>

#include "support/memory_storage.h"
#include "support/records.h"
#include "support/screen_rows.h"
#include "support/scripted_console.h"
#include "support/scripted_terminal.h"

namespace avto {
namespace {

using test::cp;
namespace key = test::key;

class NewRecordForm : public ::testing::Test, protected test::ScriptedConsole {
 protected:
  // A blank start opens no main window, so the form is the only window and the depth is back to 0
  // once it closes.
  NewRecordForm() : ScriptedConsole(Start::blank) {}

  CommandOutcome run() { return run_new_record_command(console, storage); }

  // Values written in UTF-8, typed as code page 866, each ended with Enter.
  void type_fields(std::initializer_list<std::string_view> values) {
    for (std::string_view v : values) terminal.type(cp(v)).type(key::enter);
  }

  RecordStore store;
  // Built from the store, so it has to be declared after it: members are initialised in the order
  // of their declaration.
  test::MemoryStorage storage{store};
};

// At namespace scope the array behind the list lives as long as the list itself, so the tests can
// use it at any time.
const std::initializer_list<std::string_view> sample = {
    "Волга", "1985", "10234", "20567", "А123АА", "Иванов", "Иван", "Иванович", "Южный"};

std::vector<std::string> cp_all(std::initializer_list<std::string_view> values) {
  std::vector<std::string> out;
  for (std::string_view v : values) out.push_back(cp(v));
  return out;
}

TEST_F(NewRecordForm, AppendsTheRecordWithTheNextNumber) {
  // The numbers have a gap, so the expected 8 shows that the next number follows 7 and does not
  // fill in 3.
  for (std::int16_t n : {1, 2, 7}) store.append_record(test::bare_record(n, ""));
  type_fields(sample);

  EXPECT_EQ(run(), CommandOutcome::completed);
  ASSERT_EQ(store.all_records().size(), 4u);
  const std::vector<std::string> v = cp_all(sample);
  const VehicleRecord expected{8, v[0], 1985, 10234, 20567, v[4], v[5], v[6], v[7], v[8]};
  EXPECT_EQ(store.all_records().back(), expected);
  EXPECT_EQ(console.windows.depth(), 0) << "the form window is removed";
}

TEST_F(NewRecordForm, ShowsPromptsAndValuesRowByRow) {
  const std::vector<std::string> v = cp_all(sample);
  // The bound i + 1 < v.size() stops one short, so the last value is left out here and gets no
  // Enter.
  for (std::size_t i = 0; i + 1 < v.size(); ++i) terminal.type(v[i]).type(key::enter);
  terminal.type(v.back());  // the last value typed but not yet entered: the form as it stands

  EXPECT_EQ(run(), CommandOutcome::gave_up);  // the script ends inside the last line
  const Screen& s = console.screen;
  // Frame in 48 with the title, interior in 26.
  EXPECT_EQ(test::cells_utf8(s, 0, 29, 22), "── Ввод новых данных ─");
  EXPECT_EQ(s.at(0, 0).attr, 48);
  EXPECT_EQ(s.at(5, 40).attr, 26);

  // Rows are counted inside the frame. The number is on row 1, being 1 in an empty register, and
  // prompt i, from 0, is on row 3 + 2 * i, so the ninth is on row 19.
  const std::pair<int, std::string> rows[] = {
      {0, ""},
      {1, " ПОРЯДКОВЫЙ НОМЕР      : 1"},
      {2, ""},
      {3, " Введите МАРКУ         : Волга"},
      {4, ""},
      {5, " Введите ГОД ВЫПУСКА   : 1985"},
      {7, " Введите N ДВИГАТЕЛЯ   : 10234"},
      {9, " Введите N ШАССИ       : 20567"},
      {11, " Введите НОМЕРНОЙ ЗНАК : А123АА"},
      {13, " Введите ФАМИЛИЮ       : Иванов"},
      {15, " Введите ИМЯ           : Иван"},
      {17, " Введите ОТЧЕСТВО      : Иванович"},
      {19, " Введите РАЙОН УЧЕТА   : Южный"},
      {20, ""},
  };
  for (const auto& [row, text] : rows) {
    SCOPED_TRACE(row);
    EXPECT_EQ(test::interior_row(s, row), text);
  }
  // Values start at interior column 25.
  EXPECT_EQ(s.at(3 + 1, 25 + 1).ch, static_cast<std::uint8_t>(cp("В")[0]));
}

TEST_F(NewRecordForm, TakesTextsExactlyAndIntegersWithBlanks) {
  // Blanks around a number are skipped, but in a text they are part of the value. A text may also
  // be empty, which a number may not.
  type_fields({"  Москвич ", " 1985 ", "-7", "0", "", "", "", " ", "X"});

  ASSERT_EQ(run(), CommandOutcome::completed);
  const VehicleRecord& r = store.all_records().back();
  EXPECT_EQ(r.make, cp("  Москвич "));
  EXPECT_EQ(r.year, 1985);
  EXPECT_EQ(r.engine_no, -7);
  EXPECT_EQ(r.chassis_no, 0);
  EXPECT_EQ(r.plate, "");
  EXPECT_EQ(r.surname, "");
  EXPECT_EQ(r.patronymic, " ");
}

TEST_F(NewRecordForm, GivesUpOnABadNumberOrEsc) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;
  };
  // 32768 is one more than a signed 16-bit number can hold. "12a" starts as a number but does not
  // end as one, and a plus sign is refused although a minus is accepted.
  const Case cases[] = {
      {"32768 for the engine number", {"M", key::enter, "1985", key::enter, "32768", key::enter}},
      {"12a for the engine number", {"M", key::enter, "1985", key::enter, "12a", key::enter}},
      {"+5 for the year", {"M", key::enter, "+5", key::enter}},
      {"empty year", {"M", key::enter, key::enter}},
      {"Esc at the first prompt", {"Vol", key::esc}},
      {"Esc at the last prompt",
       {"M", key::enter, "1", key::enter, "2", key::enter, "3", key::enter, "P", key::enter, "S",
        key::enter, "F", key::enter, "P", key::enter, "Dist", key::esc}},
      {"Ctrl-Z in a line", {"M", key::ctrl_z}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Started with the main window open, unlike the fixture, so an open form makes the depth 2.
    test::ScriptedConsole run;
    RecordStore s;
    test::MemoryStorage ss{s};
    // One record beforehand, so that an unchanged register can be told from one that was emptied.
    s.append_record(VehicleRecord{});
    for (const std::string& k : c.keys) run.terminal.type(k);
    // Text that has to stay unread: if it does, the refused key or value ended the form, not the
    // end of the script.
    run.terminal.type("never read");

    EXPECT_EQ(run_new_record_command(run.console, ss), CommandOutcome::gave_up);
    EXPECT_EQ(s.all_records().size(), 1u) << "nothing appended";
    EXPECT_EQ(run.console.windows.depth(), 2) << "the form stays on the screen";
    EXPECT_EQ(run.console.windows.current_number(), 7);
    EXPECT_GT(run.terminal.keys_left(), 0u) << "no second attempt at the prompt";
  }
}

}  // namespace
}  // namespace avto
