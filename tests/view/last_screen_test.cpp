// The table writes only the rows that stay on the screen: what shows, and
// what the terminal is sent, must be what writing every row leaves.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "terminal/keyboard.h"
#include "view/browse.h"
#include "view/passport_table.h"
#include "view/view_windows.h"
#include "view_fixture.h"

namespace avto {
namespace {

using test::cp;
using Start = test::ScriptedConsole::Start;

// ---- The plain rendering: every line in turn ----

struct Column {
  RecordField field;
  int start;
  int separator;
};
constexpr Column columns[] = {
    {RecordField::number, 2, 4},       {RecordField::make, 5, 14},
    {RecordField::year, 15, 20},       {RecordField::engine_no, 21, 26},
    {RecordField::chassis_no, 27, 32}, {RecordField::plate, 33, 41},
    {RecordField::surname, 42, 49},    {RecordField::first_name, 50, 58},
    {RecordField::patronymic, 59, 66}, {RecordField::district, 67, 76},
};

void plain_row(WindowStack& w, const RecordView& r) {
  const std::string frame = cp("║");
  const int row = w.get_cursor().row;
  w.set_cursor(row, 1);
  w.write_text(frame);
  for (const Column& c : columns) {
    w.set_cursor(row, c.start);
    if (is_integer_field(c.field))
      w.write_integer(integer_field(r, c.field));
    else
      w.write_text(text_field(r, c.field));
    w.set_cursor(row, c.separator);
    w.write_text(frame);
  }
  w.new_line();
}

// The table as its lines are laid down one after another, each row piece by
// piece, every listed record written whether it stays on the screen or not.
void plain_table(WindowStack& w, const RecordStore& store, const TableSelection& selection) {
  w.new_line();
  for (const std::string& line : test::heading_lines) {
    w.write_text(cp(line));
    w.new_line();
  }
  for (const RecordView r : store.all_records())
    if (!selection.field || field_equals(r, *selection.field, selection.value)) plain_row(w, r);
  w.write_text(cp(test::bottom_line));
  w.new_line();
}

void plain_browse(Console& console, const RecordStore& store) {
  console.windows.open_window(browse_window);
  console.windows.new_line();
  plain_table(console.windows, store, TableSelection::all());
  ask_for_a_key(console, listing_end);
  console.windows.remove_window();
}

// ---- Registers ----

std::string line_feeds(int n) {
  return test::repeated("\n", n);
}

// Records numbered from 1, each made from its number.
struct Register {
  const char* name;
  std::function<VehicleRecord(int)> record;
};

VehicleRecord plain(int n) {
  return test::numbered(static_cast<std::int16_t>(n));
}

VehicleRecord long_values(int n) {
  VehicleRecord r = plain(n);
  if (n % 2 == 0) r.make = cp("Жигули-2106-экспорт");  // runs on over the year
  if (n % 3 == 0) r.district = cp("Центpальный");      // reaches the last column
  if (n % 5 == 0) r.surname = std::string(200, 'W');   // wraps over three rows
  if (n % 7 == 0) r.number = 12345;
  return r;
}

VehicleRecord wide_everywhere(int n) {
  VehicleRecord r = plain(n);
  r.district = std::string(static_cast<std::size_t>(n % 90), 'D');
  return r;
}

VehicleRecord laid_out(int n) {
  VehicleRecord r = plain(n);
  r.make = "A\nB\nC";  // leaves B and C below its row while rows start higher
  r.plate = "\tX\t";
  r.first_name = "I\r\rJ";
  if (n % 4 == 0) r.patronymic = "P" + line_feeds(30);  // longer than the window
  if (n % 6 == 0) r.district = "\t\t\t\t";
  return r;
}

VehicleRecord mixed(int n) {
  switch (n % 4) {
    case 0:
      return laid_out(n);
    case 1:
      return long_values(n);
    case 2:
      return wide_everywhere(n);
    default:
      return plain(n);
  }
}

const Register registers[] = {
    {"plain", plain},
    {"long values", long_values},
    {"wide districts", wide_everywhere},
    {"line feeds and tabs", laid_out},
    {"mixed", mixed},
};

// Empty, one, the rows of one window and around them, where the first rows
// start on the last row, and a thousand.
const int sizes[] = {0, 1, 2, 12, 13, 14, 15, 21, 22, 23, 24, 34, 35, 36, 37, 38, 60, 1000};

RecordStore filled(const Register& kind, int records) {
  RecordStore store;
  for (int n = 1; n <= records; ++n) store.append_record(kind.record(n));
  return store;
}

// Where a table may start: the window, and the cursor's row in it.
struct Place {
  const char* name;
  WindowRequest window;
  int cursor_row;
};

const Place places[] = {
    {"search window, top", search_window, 0},
    {"browse window, second row", browse_window, 1},
    {"browse window, low", browse_window, 15},
    {"browse window, last row", browse_window, 22},
    {"whole screen, no frame", {5, 7, 0, {}, 0, 0, 25, 80}, 3},
    {"a short window", {5, 7, 23, {}, 6, 0, 12, 80}, 0},
    {"too narrow for the table", {5, 7, 23, {}, 0, 0, 25, 79}, 0},
};

// Junk in every cell, so that no row of what was there may show unnoticed.
void fill_with_junk(WindowStack& w) {
  for (int row = 0; row < w.rows(); ++row)
    for (int col = 0; col < w.cols(); ++col)
      w.put_cell(row, col, static_cast<std::uint8_t>('a' + (row * 7 + col) % 26));
}

TEST(LastScreen, TableShowsWhatWritingEveryRowLeaves) {
  const TableSelection selections[] = {TableSelection::all(), test::by_district(cp("Южный"))};
  for (const Register& kind : registers)
    for (int records : sizes) {
      const RecordStore store = filled(kind, records);
      for (const Place& place : places)
        for (const TableSelection& selection : selections) {
          SCOPED_TRACE(std::string(kind.name) + ", " + std::to_string(records) + " records, " +
                       place.name + (selection.field ? ", by district" : ""));
          test::ScriptedConsole shown_run(Start::blank), plain_run(Start::blank);
          Console &shown = shown_run.console, &plain = plain_run.console;
          for (Console* c : {&shown, &plain}) {
            c->windows.open_window(place.window);
            fill_with_junk(c->windows);
            c->windows.set_cursor(place.cursor_row, 0);
          }
          show_passport_table(shown.windows, store, selection);
          plain_table(plain.windows, store, selection);
          ASSERT_TRUE(test::same_screen(shown.screen, plain.screen));
          EXPECT_EQ(shown.windows.get_cursor(), plain.windows.get_cursor());
        }
    }
}

TEST(LastScreen, BrowseShowsAndSendsWhatWritingEveryRowDoes) {
  for (const Register& kind : registers)
    for (int records : sizes) {
      SCOPED_TRACE(std::string(kind.name) + ", " + std::to_string(records) + " records");
      const RecordStore store = filled(kind, records);
      test::ScriptedConsole shown(Start::blank), plain(Start::blank);
      for (test::ScriptedConsole* c : {&shown, &plain}) c->terminal.type(test::key::down);

      EXPECT_EQ(run_browse_command(shown.console, store), CommandOutcome::completed);
      plain_browse(plain.console, store);

      ASSERT_EQ(shown.terminal.screens.size(), plain.terminal.screens.size());
      for (std::size_t i = 0; i < shown.terminal.screens.size(); ++i)
        EXPECT_TRUE(test::same_screen(shown.terminal.screens[i], plain.terminal.screens[i]))
            << "screen " << i;
      EXPECT_EQ(shown.terminal.bells, plain.terminal.bells);
      EXPECT_TRUE(test::same_screen(shown.console.screen, plain.console.screen))
          << "after the browse";
      EXPECT_EQ(shown.console.keyboard.read_char(), plain.console.keyboard.read_char())
          << "the scan code left";
    }
}

// However long the register, only about a screenful of rows is written.
TEST(LastScreen, ALongRegisterWritesOnlyTheLastRows) {
  for (const Register& kind : registers) {
    SCOPED_TRACE(kind.name);
    const RecordStore store = filled(kind, 1000);
    test::ScriptedConsole run(Start::blank);
    WindowStack& windows = run.console.windows;
    windows.open_window(browse_window);
    show_passport_table(windows, store, TableSelection::all());
    EXPECT_LT(windows.scrolls(), 200u);
  }
}

}  // namespace
}  // namespace avto
