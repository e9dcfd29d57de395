/*
 * Draws the passport table into a framed window and compares the result row by row. The table
 * starts at the cursor's row with a blank line, then come six heading lines, a row for each listed
 * record and the bottom line, which ends with a line feed. Later tests use values too long for
 * their columns to pin down what gets overwritten, what wraps and when the window scrolls. Drawing
 * does not clear the window first, so tests that draw repeatedly clear it themselves.
 */
#include "view/passport_table.h"

#include <gtest/gtest.h>

#include "system/cp866.h"
#include "view_fixture.h"

namespace avto {
namespace {

using test::bottom_line;
using test::cp;
using test::interior_row;
using test::listed_plates;
using test::numbered;
using test::passport;

// Several tests share this record and change only copies of it, so that sample_row stays its
// expected row.
const VehicleRecord sample =
    passport(7, "Волга", 1985, 10234, 20567, "А123АА", "Иванов", "Иван", "Ильич", "Южный");
const std::string sample_row =
    " ║7 ║Волга    ║1985 ║10234║20567║А123АА  ║Иванов ║Иван    ║Ильич  ║Южный    ║";

// The table drawn into a full-screen framed window (23 rows by 78 columns).
class PassportTable : public test::ViewTest {
 protected:
  PassportTable() { console.windows.open_window({3, 7, 79, "", 0, 0, 25, 80}); }

  // The start row places the table within the window; a low one makes it scroll with only a few
  // records.
  void show(const TableSelection& selection = TableSelection::all(), int start_row = 0) {
    console.windows.set_cursor(start_row, 0);
    show_passport_table(console.windows, store, selection);
  }

  // No key is read in these tests, so nothing is presented and the cells are taken straight from
  // the console.
  const Screen& screen() const { return console.screen; }
  Position cursor() const { return console.windows.get_cursor(); }
};

TEST_F(PassportTable, FixedLinesAndOneRecordRowCellByCell) {
  store.append_record(sample);
  show();

  EXPECT_EQ(interior_row(screen(), 0), "");
  expect_heading_at(screen(), 1);
  EXPECT_EQ(interior_row(screen(), 7), sample_row);
  EXPECT_EQ(interior_row(screen(), 8), bottom_line);
  // The blank line is row 0, the heading rows 1 to 6, the record row 7 and the bottom line row 8,
  // whose line feed leaves the cursor on row 9.
  EXPECT_EQ(cursor(), (Position{9, 0}));

  EXPECT_EQ(screen().at(1 + 4, 1 + 3).ch, 248) << "N° is N and the degree sign";
  for (int row = 0; row < 23; ++row)
    for (int col = 0; col < 78; ++col)
      EXPECT_EQ(screen().at(row + 1, col + 1).attr, 7) << "cell " << row << ", " << col;
}

TEST_F(PassportTable, NoRecordListedGivesHeadingAndBottomLine) {
  struct Case {
    const char* name;
    bool with_records;
    TableSelection selection;
  };
  const Case cases[] = {
      {"empty register", false, TableSelection::all()},
      {"no record with the number", true, TableSelection::by_number(99)},
      {"no record with the district", true, test::by_district(cp("Западный"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, rows drawn by the case before could still stand below a shorter table and pass
    // for its own.
    console.windows.clear_window();
    store.remove_all_records();
    if (c.with_records) store.append_record(sample);
    show(c.selection);

    EXPECT_EQ(interior_row(screen(), 0), "");
    expect_heading_at(screen(), 1);
    EXPECT_EQ(interior_row(screen(), 7), bottom_line);
    EXPECT_EQ(interior_row(screen(), 8), "");
    EXPECT_EQ(cursor(), (Position{8, 0}));
  }
}

TEST_F(PassportTable, SelectionListsMatchingRecordsInStoreOrder) {
  // Only the fields that the selections test vary between records; the make, surname, engine and
  // chassis numbers are the same in all four.
  const auto rec = [](std::int16_t n, std::string_view plate, std::int16_t year,
                      std::string_view first, std::string_view patronymic,
                      std::string_view district) {
    return passport(n, "Волга", year, 1, 2, plate, "Иванов", first, patronymic, district);
  };
  // The second record nearly matches the first: its first name has a trailing blank and its
  // patronymic a small first letter. The first and third share the number 1, so a selection by
  // number must list both.
  store.append_record(rec(1, "P1", 1985, "Иван", "Ильич", "Южный"));
  store.append_record(rec(2, "P2", 1990, "Иван ", "ильич", "Севеpный"));
  store.append_record(rec(1, "P3", 1990, "Петр", "Ильич", "Севеpный"));
  store.append_record(rec(3, "P4", 1985, "Иван", "Ильич", "Севеpный"));

  struct Case {
    const char* name;
    TableSelection selection;
    std::vector<std::string> plates;
  };
  // Values must match exactly. "Иван" passes over P2 because of its trailing blank, and a district
  // spelt with a Cyrillic letter finds none of those stored with the Latin one.
  const Case cases[] = {
      {"all", TableSelection::all(), {"P1", "P2", "P3", "P4"}},
      {"number, duplicates kept", TableSelection::by_number(1), {"P1", "P3"}},
      {"year", test::by_year(1990), {"P2", "P3"}},
      {"first name, no trimming", test::by_first_name(cp("Иван")), {"P1", "P4"}},
      {"patronymic, case counts", test::by_patronymic(cp("Ильич")), {"P1", "P3", "P4"}},
      {"district, Latin p", test::by_district(cp("Севеpный")), {"P2", "P3", "P4"}},
      {"district, Cyrillic р", test::by_district(cp("Северный")), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console.windows.clear_window();
    show(c.selection);
    EXPECT_EQ(listed_plates(screen(), 7), c.plates);
  }
}

// Every piece is written in full where it starts, so long values run on
// until the next piece overwrites them.
TEST_F(PassportTable, LongValuesAreOverwrittenByWhatFollows) {
  struct Case {
    const char* name;
    VehicleRecord record;
    std::string row;
  };
  // Each case starts from a new copy of the sample, so its row differs from sample_row only
  // through the change it names.
  const auto with = [](auto change) {
    VehicleRecord r = sample;
    change(r);
    return r;
  };
  // The 15-character make fills columns 5 to 19. The separator then covers J at column 14 and the
  // year covers K to N at 15 to 18, so O survives at column 19. In the same way the last digit of
  // 123 gives way to the separator at column 4, and that of -32768 to the one at column 20.
  const Case cases[] = {
      {"123 shown as 12", with([](VehicleRecord& r) { r.number = 123; }),
       " ║12║Волга    ║1985 ║10234║20567║А123АА  ║Иванов ║Иван    ║Ильич  ║Южный    ║"},
      {"15-character make beside a 4-digit year",
       with([](VehicleRecord& r) { r.make = "ABCDEFGHIJKLMNO"; }),
       " ║7 ║ABCDEFGHI║1985O║10234║20567║А123АА  ║Иванов ║Иван    ║Ильич  ║Южный    ║"},
      {"owner's name cut at 7, 8 and 7", with([](VehicleRecord& r) {
         r.surname = cp("Ивановск");
         r.first_name = cp("Александр");
         r.patronymic = cp("Петрович");
       }),
       " ║7 ║Волга    ║1985 ║10234║20567║А123АА  ║Ивановс║Александ║Петрови║Южный    ║"},
      {"negative integers", with([](VehicleRecord& r) {
         r.number = -5;
         r.year = -32768;
         r.engine_no = -1;
       }),
       " ║-5║Волга    ║-3276║-1   ║20567║А123АА  ║Иванов ║Иван    ║Ильич  ║Южный    ║"},
      {"empty texts and zeros", VehicleRecord{},
       " ║0 ║         ║0    ║0    ║0    ║        ║       ║        ║       ║         ║"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console.windows.clear_window();
    store.remove_all_records();
    store.append_record(c.record);
    show();
    EXPECT_EQ(interior_row(screen(), 7), c.row);
    EXPECT_EQ(interior_row(screen(), 8), bottom_line);
  }
}

TEST_F(PassportTable, DistrictCarriedPastTheLastColumnOnAnInnerRow) {
  VehicleRecord central = numbered(1);
  // Eleven characters from column 67 reach column 77, the last one. The separator then goes back
  // to column 76 and covers the tenth of them.
  central.district = cp("Центpальный");
  store.append_record(central);
  store.append_record(numbered(2));
  show();

  EXPECT_EQ(interior_row(screen(), 7),
            " ║1 ║Волга    ║1985 ║100  ║200  ║А1      ║Иванов ║Иван    ║Ильич  ║Центpальн║");
  EXPECT_EQ(screen().at(1 + 7, 1 + 77).ch, ' ') << "the line feed blanks the carried character";
  EXPECT_EQ(interior_row(screen(), 8),
            " ║2 ║Волга    ║1985 ║100  ║200  ║А2      ║Иванов ║Иван    ║Ильич  ║Южный    ║");
  // The carry did not add a row: the second record directly follows the first, and the bottom line
  // directly follows the second.
  EXPECT_EQ(interior_row(screen(), 9), bottom_line);
}

TEST_F(PassportTable, ValueWrappedOntoTheNextRowStaysWhereNothingCoversIt) {
  VehicleRecord longer = numbered(1);
  // Fifteen characters from column 67 leave four for the next row. Of "1234" the next record
  // covers the 2 with its frame and the 3 with its number, so 1 and 4 remain.
  longer.district = cp("Центpальный1234");
  store.append_record(longer);
  store.append_record(numbered(5));
  show();

  // "1234" went to columns 0 to 3 of the next row; the next record row
  // never writes column 0 and leaves column 3 to its one-digit number.
  EXPECT_EQ(test::cells_utf8(screen(), 1 + 8, 1, 12), "1║54║Волга  ");
  EXPECT_EQ(interior_row(screen(), 9), bottom_line);
}

TEST_F(PassportTable, DistrictCarriedOnTheLastRowScrollsAtOnce) {
  VehicleRecord central = numbered(1);
  central.district = cp("Центpальный");
  store.append_record(central);
  // On the window's last row, filling column 77 scrolls at once, before the record's closing
  // separator is written.
  show(TableSelection::all(), 15);  // the heading on rows 16 to 21, the record row on 22, the last

  // Scrolled three times: by the carry, by the record's line feed and by the
  // bottom line's.
  expect_heading_at(screen(), 13);
  EXPECT_EQ(interior_row(screen(), 19),
            " ║1 ║Волга    ║1985 ║100  ║200  ║А1      ║Иванов ║Иван    ║Ильич  ║Центpальный");
  // The district's carry moved the record up a row, but the separator still went to the row where
  // the record began. It therefore stands alone at column 76 of the row below, and the district
  // above keeps its eleven characters uncovered.
  EXPECT_EQ(interior_row(screen(), 20), std::string(76, ' ') + "║");
  EXPECT_EQ(interior_row(screen(), 21), bottom_line);
  EXPECT_EQ(interior_row(screen(), 22), "");
  EXPECT_EQ(cursor(), (Position{22, 0}));
}

TEST_F(PassportTable, FillsTheWindowAndScrollsOnlyWhenLonger) {
  // Fourteen records take rows 7 to 20 and the bottom line row 21, so its line feed just reaches
  // row 22, the last, without a scroll. With fifteen the bottom line is written on row 22 and its
  // line feed scrolls once.
  for (int count : {14, 15}) {
    SCOPED_TRACE(count);
    console.windows.clear_window();
    store.remove_all_records();
    for (int n = 1; n <= count; ++n) store.append_record(numbered(static_cast<std::int16_t>(n)));
    show();

    const int scrolled = count - 14;
    expect_heading_at(screen(), 1 - scrolled);
    // After a scroll the first record stands on row 6 rather than 7, and the full count shows that
    // none was lost from the top.
    EXPECT_EQ(listed_plates(screen(), 7 - scrolled).size(), static_cast<std::size_t>(count));
    EXPECT_EQ(interior_row(screen(), 21), bottom_line);
    EXPECT_EQ(cursor(), (Position{22, 0}));
  }
}

}  // namespace
}  // namespace avto
