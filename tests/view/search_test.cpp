/*
 * Drives the search on scripted keys: a field menu, then a menu of values, then the table of
 * records found. For the first six fields the chosen value leads to the number of its first
 * holder, and the table lists every record with that number; for the other four it lists every
 * holder of the value. The chooser tests use the same menus to get one record number and step on
 * with next_record_by_field, which continues from the FieldSearch that the selection filled. Keys
 * are typed before the call that reads them.
 */
#include "view/search.h"

#include <gtest/gtest.h>

#include "support/menu_keys.h"
#include "terminal/keyboard.h"
#include "view/record_chooser.h"
#include "view_fixture.h"

namespace avto {
namespace {

using test::bottom_line;
using test::cells_utf8;
using test::FieldItem;
using test::interior_row;
using test::listed_plates;
using test::MainItem;
using test::passport;
using test::pick;
using test::value;
using Start = test::ScriptedConsole::Start;
namespace key = test::key;

// Record 3 appears twice; "Волга" three times; "Восточный" nowhere.
void fill_sample(RecordStore& store) {
  // The order matters to the tests: except for the district, entry n of a values menu comes from
  // the n-th record appended here. The plates differ, so they tell apart the two records that
  // share a number.
  store.append_record(
      passport(1, "Волга", 1985, 101, 201, "А1", "Иванов", "Иван", "Ильич", "Южный"));
  store.append_record(
      passport(2, "Москвич", 1990, 102, 202, "А2", "Петров", "Петр", "Ильич", "Севеpный"));
  store.append_record(
      passport(3, "Волга", 1985, 103, 203, "А3", "Сидоров", "Иван", "Петрович", "Центpальный"));
  store.append_record(
      passport(4, "Волга", 2001, -104, 204, "А4", "Козлов", "Олег", "Ильич", "Южный"));
  store.append_record(
      passport(3, "Лада", 1990, 105, 205, "А5", "Орлов", "Петр", "Олегович", "Западный"));
}

// The items of the open menu (requested at row 3, column 28, so its
// interior starts at row 4, column 29), `width` cells each, trailing blanks
// removed.
std::vector<std::string> menu_items(const Screen& s, int count, int width) {
  std::vector<std::string> items;
  for (int i = 0; i < count; ++i) items.push_back(test::interior_row(s, i, {4, 29, width}));
  return items;
}

// Gives each test a newly filled store. A completed search closes its window, so its table is
// looked up in shown(), the last screen presented; a search that gave up leaves its windows, and
// those tests read the console's screen.
class Search : public test::ViewTest {
 protected:
  Search() { fill_sample(store); }

  CommandOutcome run() { return run_search_command(console, store); }
  const Screen& shown() const { return terminal.last_presented; }
};

TEST_F(Search, ShowsTheResultTableOfEachKindOfField) {
  struct Case {
    const char* name;
    FieldItem field;
    int value;  // the entry of the values list
    std::vector<std::string> plates;
  };
  // Entry 4 of the makes is the Волга of record 4, but its first holder is record 1, so only А1 is
  // listed. Entry 5, Лада, belongs to the second record numbered 3, and both records with that
  // number appear. First name goes by value instead: entry 3 is Иван, held by А1 and А3.
  const Case cases[] = {
      {"number: every record with it", FieldItem::number, 3, {"А3", "А5"}},
      {"number given by a later record", FieldItem::number, 5, {"А3", "А5"}},
      {"make: the first holder's number", FieldItem::make, 4, {"А1"}},
      {"make held once, number shared", FieldItem::make, 5, {"А3", "А5"}},
      {"engine number, negative", FieldItem::engine_no, 4, {"А4"}},
      {"chassis number", FieldItem::chassis_no, 2, {"А2"}},
      {"plate", FieldItem::plate, 5, {"А3", "А5"}},
      {"surname", FieldItem::surname, 1, {"А1"}},
      {"first name: every holder", FieldItem::first_name, 3, {"А1", "А3"}},
      {"patronymic", FieldItem::patronymic, 4, {"А1", "А2", "А4"}},
      {"district", FieldItem::district, 1, {"А1", "А4"}},
      {"district of a record sharing its number", FieldItem::district, 5, {"А5"}},
      {"year", FieldItem::year, 2, {"А2", "А5"}},
      {"year of a record sharing its number", FieldItem::year, 5, {"А2", "А5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The x answers the prompt under the table. The terminal is shared by all the cases, so each
    // must use up exactly its own keys; an extended key here would leave its scan code to the next
    // one.
    terminal.type(pick(c.field)).type(pick(value(c.value))).type("x");
    ASSERT_EQ(run(), CommandOutcome::completed);
    EXPECT_EQ(console.windows.depth(), 0);

    // No line feed before the table: it stands one row higher than in browse.
    EXPECT_EQ(interior_row(shown(), 0), "");
    expect_heading_at(shown(), 1);
    EXPECT_EQ(listed_plates(shown(), 7), c.plates);
    // The first record stands on row 7, so two plates put the bottom line on row 9 and the prompt
    // on row 10.
    const int bottom = 7 + static_cast<int>(c.plates.size());
    EXPECT_EQ(interior_row(shown(), bottom), bottom_line);
    EXPECT_EQ(interior_row(shown(), bottom + 1), " Нажмите на любую клавишу...");
  }
}

TEST_F(Search, WindowAndFieldMenu) {
  terminal.type(key::ctrl_z);  // the field menu fails and stays on the screen
  ASSERT_EQ(run(), CommandOutcome::gave_up);
  const Screen& s = console.screen;

  EXPECT_EQ(cells_utf8(s, 0, 32, 16), "─ Поиск данных ─");
  EXPECT_EQ(s.at(0, 40).attr, 94);
  EXPECT_EQ(s.at(20, 40).attr, 113);

  EXPECT_EQ(cells_utf8(s, 3, 28, 22), "┌───── Поиск по ─────┐");
  // The frame is 22 cells wide, which leaves 20 inside for the items read below.
  EXPECT_EQ(s.at(3, 28).attr, 23);
  EXPECT_EQ(menu_items(s, 10, 20),
            (std::vector<std::string>{"  номеру записи", "  маpке автомобиля", "  номеpу двигателя",
                                      "  номеpу шасси", "  номеpному знаку", "  фамилии", "  имени",
                                      "  отчеству", "  pайону учета", "  году выпуска"}));
  EXPECT_EQ(s.at(4, 29).attr, 112) << "item 1 highlighted";
  EXPECT_EQ(s.at(5, 29).attr, 7);
}

TEST_F(Search, ValuesMenuOffersOneEntryPerRecordInStoreOrder) {
  RecordStore empty;
  RecordStore with_empty_texts;
  with_empty_texts.append_record(passport(1, "", 1985, 1, 2, "", "", "", "", ""));
  with_empty_texts.append_record(passport(2, "Лада", 1985, 1, 2, "", "", "", "", ""));
  // The district menu does not depend on the register, so a district that no record holds can
  // still be chosen.
  const std::vector<std::string> districts = {"Южный", "Севеpный", "Центpальный", "Восточный",
                                              "Западный"};
  struct Case {
    const char* name;
    FieldItem field;
    // A reference, so the stores must outlive the cases.
    const RecordStore& records;
    std::vector<std::string> items;
  };
  const Case cases[] = {
      {"make, duplicates kept",
       FieldItem::make,
       store,
       {"Волга", "Москвич", "Волга", "Волга", "Лада"}},
      {"make, empty text kept", FieldItem::make, with_empty_texts, {"", "Лада"}},
      {"engine number as decimal text",
       FieldItem::engine_no,
       store,
       {"101", "102", "103", "-104", "105"}},
      {"year, equal entries", FieldItem::year, store, {"1985", "1990", "1985", "2001", "1990"}},
      {"district: the fixed list", FieldItem::district, with_empty_texts, districts},
      {"district list also for an empty register", FieldItem::district, empty, districts},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScriptedConsole run(Start::blank);
    Console& con = run.console;
    // Ctrl-Z makes the values menu fail and stay open, which leaves its entries on the screen to
    // be read.
    run.terminal.type(pick(c.field)).type(key::ctrl_z);
    ASSERT_EQ(run_search_command(con, c.records), CommandOutcome::gave_up);

    const int n = static_cast<int>(c.items.size());
    EXPECT_EQ(con.windows.current_number(), 81) << "the failed values menu stays";
    EXPECT_EQ(cells_utf8(con.screen, 3, 28, 16), "┌── Значения ──┐");
    EXPECT_EQ(menu_items(con.screen, n, 14), c.items);
    // The interior starts on row 4, so five entries put the corner on row 9; finding it there
    // shows that no further entry follows.
    EXPECT_EQ(cells_utf8(con.screen, 4 + n, 28, 1), "└");
  }
}

TEST_F(Search, EveryWayToNoRecordGivesUpWithTheWindowLeft) {
  struct Case {
    const char* name;
    bool empty_register;
    std::string keys;
    // 7 is the search window, left after Esc or when nothing is found; 81 is a menu that stays
    // because its read failed.
    int current_window;
  };
  std::vector<Case> cases = {
      {"Esc in the field menu", false, key::esc, 7},
      {"Esc in the values menu", false, pick(FieldItem::make) + key::esc, 7},
      {"Ctrl-Z in the field menu", false, key::ctrl_z, 81},
      {"Ctrl-Z in the values menu", false, pick(FieldItem::surname) + key::ctrl_z, 81},
      {"end of input in the values menu", false, pick(FieldItem::surname), 81},
      {"a district no record holds", false, pick(FieldItem::district) + pick(value(4)), 7},
      {"empty register, district", true, pick(FieldItem::district) + pick(value(1)), 7},
  };
  // District is left out because its menu has entries even here. No key follows the field's
  // choice, and a values menu would meet the end of input and leave 81, so ending in 7 shows that
  // none waited for a key.
  for (FieldItem field : {FieldItem::number, FieldItem::make, FieldItem::engine_no,
                          FieldItem::chassis_no, FieldItem::plate, FieldItem::surname,
                          FieldItem::first_name, FieldItem::patronymic, FieldItem::year})
    cases.push_back({"empty register, no values", true, pick(field), 7});

  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << ", keys of " << c.keys.size() << " bytes");
    // A new console for each case, because giving up leaves windows open.
    test::ScriptedConsole run(Start::blank);
    Console& con = run.console;
    RecordStore empty;
    run.terminal.type(c.keys);

    EXPECT_EQ(run_search_command(con, c.empty_register ? empty : store), CommandOutcome::gave_up);
    EXPECT_EQ(con.windows.current_number(), c.current_window);
    if (c.current_window == 7) {
      for (int row = 0; row < 23; ++row)
        EXPECT_EQ(interior_row(con.screen, row), "") << "nothing shown";
    }
  }
}

TEST_F(Search, AnExtendedKeyAtThePromptLeavesItsScanCode) {
  terminal.type(pick(FieldItem::number)).type(pick(value(1))).type(key::f10);
  EXPECT_EQ(run(), CommandOutcome::completed);
  EXPECT_EQ(console.keyboard.read_char(), scan::f10);
}

TEST_F(Search, ValueHeldByThreeRecordsAlwaysFindsTheFirstThenTheOthersInTurn) {
  // These are the three entries for Волга, in records 1, 3 and 4. Whichever is picked, the search
  // starts from the first holder, and once past the last it goes on failing.
  for (int entry : {1, 3, 4}) {
    SCOPED_TRACE(entry);
    terminal.type(pick(FieldItem::make)).type(pick(value(entry)));
    FieldSearch search;
    EXPECT_EQ(choose_record(console, store, search), 1);
    EXPECT_EQ(next_record_by_field(store, search), 3);
    EXPECT_EQ(next_record_by_field(store, search), 4);
    EXPECT_EQ(next_record_by_field(store, search), SearchFailed);
    EXPECT_EQ(next_record_by_field(store, search), SearchFailed);
  }
}

TEST_F(Search, RecordNumberIsItsOwnResultWithNoNextRecord) {
  // Entry 5 is the second record numbered 3. One choice is enough, since select_record_by_field is
  // given the field and opens only the values menu.
  terminal.type(pick(value(5)));
  FieldSearch search;
  EXPECT_EQ(select_record_by_field(console, store, search, RecordField::number), 3);
  EXPECT_EQ(next_record_by_field(store, search), SearchFailed);
}

TEST_F(Search, FailedSelectionLeavesNoSearchToContinue) {
  FieldSearch search;
  EXPECT_EQ(next_record_by_field(store, search), SearchFailed) << "nothing selected yet";

  terminal.type(pick(value(1)));
  ASSERT_EQ(select_record_by_field(console, store, search, RecordField::make), 1);
  // The search for Волга above could still go on to record 3; after Esc it must not.
  terminal.type(key::esc);
  EXPECT_EQ(select_record_by_field(console, store, search, RecordField::make), SearchFailed);
  EXPECT_EQ(next_record_by_field(store, search), SearchFailed);

  // The menu has items 1 to 10, so these are the numbers just outside it.
  for (int outside : {0, 11}) {
    SCOPED_TRACE(outside);
    EXPECT_EQ(select_record_by_field(console, store, search, search_menu_field(outside)),
              SearchFailed);
    EXPECT_EQ(console.windows.depth(), 0) << "no menu opened";
  }
}

TEST_F(Search, ChooserOffersTheFirstSixFieldsOverTheCallersWindow) {
  console.windows.open_window({2, 7, 94, "", 0, 0, 25, 80});
  terminal.type(pick(FieldItem::surname)).type(pick(value(2)));
  FieldSearch search;
  EXPECT_EQ(choose_record(console, store, search), 2);
  // The menus are gone and the caller's window is current again, its cursor where it was.
  EXPECT_EQ(console.windows.current_number(), 2);
  EXPECT_EQ(console.windows.get_cursor(), (Position{0, 0}));

  terminal.type(key::esc);
  EXPECT_EQ(choose_record(console, store, search), SearchFailed);
  terminal.type(pick(FieldItem::number)).type(key::esc);
  EXPECT_EQ(choose_record(console, store, search), SearchFailed);

  // Only a failed read leaves the menu on the screen, where its items can be checked.
  terminal.type(key::ctrl_z);
  EXPECT_EQ(choose_record(console, store, search), SearchFailed);
  EXPECT_EQ(cells_utf8(console.screen, 3, 28, 22), "┌───── Выбоp по ─────┐");
  EXPECT_EQ(menu_items(console.screen, 6, 20),
            (std::vector<std::string>{"  номеру записи", "  маpке автомобиля", "  номеpу двигателя",
                                      "  номеpу шасси", "  номеpному знаку", "  фамилии"}));
  EXPECT_EQ(cells_utf8(console.screen, 10, 28, 1), "└");
}

// Values lists longer than the screen go through the scrolling menu.
TEST(SearchValues, MenuOfThirtyEntries) {
  RecordStore store;
  for (int n = 1; n <= 30; ++n) store.append_record(test::numbered(static_cast<std::int16_t>(n)));
  struct Case {
    std::string keys;
    std::int16_t number;
  };
  const Case cases[] = {{pick(value(30)), 30},
                        {pick(value(17)), 17},
                        {key::end + key::up + key::enter, 29},
                        {key::end + key::home + key::enter, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    test::ScriptedConsole run(Start::blank);
    run.terminal.type(pick(FieldItem::plate)).type(c.keys).type("x");
    ASSERT_EQ(run_search_command(run.console, store), CommandOutcome::completed);
    EXPECT_EQ(listed_plates(run.terminal.last_presented, 7),
              std::vector<std::string>{"А" + std::to_string(c.number)});
  }
}

TEST(SearchValues, MenuOfOneHundredThousandEntries) {
  RecordStore store;
  for (int i = 0; i < 100'000; ++i) {
    VehicleRecord r;
    // Numbers repeat every 30,000 records and engine numbers every 32,000, so holders of one
    // engine number have different record numbers. Both stay below 32,767, the most an int16_t
    // holds.
    r.number = static_cast<std::int16_t>(i % 30'000 + 1);
    r.engine_no = static_cast<std::int16_t>(i % 32'000);
    r.plate = "P";
    r.plate += std::to_string(i);
    store.append_record(r);
  }
  test::ScriptedConsole run(Start::blank);
  test::ScriptedTerminal& terminal = run.terminal;
  Console& console = run.console;

  // The last entry, engine number 3999, is first held by record 3999.
  terminal.type(key::end + key::enter);
  FieldSearch search;
  // The last index is 99,999, and 99,999 - 3 * 32,000 = 3999. Index 3999 is the first with that
  // engine number, and its record number is 3999 + 1 = 4000. The next is index 3999 + 32,000 =
  // 35,999, numbered 5999 + 1 = 6000.
  EXPECT_EQ(select_record_by_field(console, store, search, RecordField::engine_no), 4000);
  EXPECT_EQ(next_record_by_field(store, search), 6000);
  EXPECT_EQ(*search.position, 35'999u);

  terminal.type(pick(FieldItem::plate)).type(key::end + key::enter).type("x");
  ASSERT_EQ(run_search_command(console, store), CommandOutcome::completed);
  // The last plate is held once, by the record numbered 99,999 % 30,000 + 1 = 10,000. The table
  // goes by that number, which comes back every 30,000 records, hence four rows.
  EXPECT_EQ(listed_plates(terminal.last_presented, 7),
            (std::vector<std::string>{"P9999", "P39999", "P69999", "P99999"}));
}

}  // namespace
}  // namespace avto
