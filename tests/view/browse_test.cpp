/*
 * Runs the browse command against a scripted terminal and checks the table it shows, how the table
 * scrolls, and what the closing key leaves behind. The command removes its window before it
 * returns, so the table is read from the last presented screen, the one shown while it waited for
 * a key. Keys have to be typed before the command is called, since the wait takes place inside it.
 */
#include "view/browse.h"

#include <gtest/gtest.h>

#include "terminal/keyboard.h"
#include "view_fixture.h"

namespace avto {
namespace {

using test::bottom_line;
using test::cells_utf8;
using test::interior_row;
using test::listed_plates;
using test::numbered;
namespace key = test::key;

const std::string prompt = " Нажмите на любую клавишу...";  // its trailing blank trimmed

class Browse : public test::ViewTest {
 protected:
  void fill(int count) {
    for (int n = 1; n <= count; ++n) store.append_record(numbered(static_cast<std::int16_t>(n)));
  }
  // The screen while the command waits for its key.
  const Screen& shown() const { return terminal.last_presented; }
};

TEST_F(Browse, EmptyRegisterInItsWindowThenTheScreenAsBefore) {
  // Taken before the command opens its window, to prove at the end that the cells and the cursor
  // are both restored.
  const Screen before = console.screen;
  terminal.type("x");

  EXPECT_EQ(run_browse_command(console, store), CommandOutcome::completed);
  EXPECT_EQ(cells_utf8(shown(), 0, 28, 24), "─ Просмотp базы данных ─");
  EXPECT_EQ(shown().at(0, 29).attr, 79);
  EXPECT_EQ(shown().at(24, 79).attr, 79);
  EXPECT_EQ(shown().at(5, 40).attr, 7);

  EXPECT_EQ(interior_row(shown(), 0), "");
  EXPECT_EQ(interior_row(shown(), 1), "");
  expect_heading_at(shown(), 2);
  EXPECT_EQ(interior_row(shown(), 8), bottom_line);
  EXPECT_EQ(interior_row(shown(), 9), prompt);
  // The ones added are the window's frame. The prompt is 28 characters and its trailing blank, so
  // the cursor waits in interior column 29.
  EXPECT_EQ(shown().cursor(), (Position{1 + 9, 1 + 29})) << "the wait is at the prompt's end";

  EXPECT_EQ(console.windows.depth(), 0);
  EXPECT_EQ(console.screen, before);
}

TEST_F(Browse, LongTablesScrollToTheirEndWithThePromptOnTheLastRow) {
  struct Case {
    int records;
    int first_shown;  // number of the record on the first row that shows one
    int first_row;
  };
  // Two blank rows and six heading lines put the first record on row 8. Thirteen records then fill
  // rows 8 to 20, with the bottom line on 21 and the prompt on 22, the last row. Each further
  // record scrolls once: 40 records scroll 27 times, which puts record 20 on row 0.
  const Case cases[] = {{13, 1, 8}, {14, 1, 7}, {40, 20, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records);
    store.remove_all_records();
    fill(c.records);
    terminal.type("x");
    ASSERT_EQ(run_browse_command(console, store), CommandOutcome::completed);

    const int scrolled = c.records - 13;
    // The heading starts on row 2 before any scroll, so after more than two scrolls its top line
    // is gone and it can't be checked whole.
    if (scrolled <= 2) expect_heading_at(shown(), 2 - scrolled);
    const std::vector<std::string> plates = listed_plates(shown(), c.first_row);
    ASSERT_EQ(plates.size(), static_cast<std::size_t>(c.records - c.first_shown + 1));
    EXPECT_EQ(plates.front(), "А" + std::to_string(c.first_shown));
    EXPECT_EQ(plates.back(), "А" + std::to_string(c.records));
    EXPECT_EQ(interior_row(shown(), 21), bottom_line);
    EXPECT_EQ(interior_row(shown(), 22), prompt);
  }
}

TEST_F(Browse, AnyKeyEndsTheWaitAndAnExtendedKeyLeavesItsScanCode) {
  struct Case {
    const char* name;
    std::string keys;
    std::optional<std::uint8_t> next_read;
  };
  // An extended key ends the wait with its zero code, and the scan code stays for the next read. A
  // failed read ends the wait too, and the command still completes.
  const Case cases[] = {
      {"a letter", "x", std::nullopt},       {"Ctrl-Z", key::ctrl_z, std::nullopt},
      {"end of input", "", std::nullopt},    {"cursor key", key::down, scan::down},
      {"function key", key::f10, scan::f10},
  };
  fill(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    terminal.type(c.keys);
    EXPECT_EQ(run_browse_command(console, store), CommandOutcome::completed);
    EXPECT_EQ(console.windows.depth(), 0);
    EXPECT_EQ(console.keyboard.read_char(), c.next_read);
  }
}

}  // namespace
}  // namespace avto
