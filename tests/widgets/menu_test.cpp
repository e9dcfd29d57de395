/*
 * Drives PopupMenu with scripted keystrokes and checks three results: the choice it returns, the
 * last screen it presented, and the window stack it leaves behind. Tests queue keys through run(),
 * the menu reads them from the scripted terminal, and shown() then gives the picture to compare
 * cell by cell. Choices returned by a menu count from 1, with 0 for Esc and nullopt when the list
 * is empty or a key read fails; apply_menu_key and match_item_by_char are tested directly and
 * count items from 0. The rows of a table share one console, so a window or unread key left by one
 * row would reach the next.
 */
#include "widgets/menu.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/fatal.h"
#include "support/screen_rows.h"
#include "support/scripted_console.h"
#include "support/scripted_terminal.h"
#include "system/cp866.h"

namespace avto {
namespace {

using test::cells_utf8;
using test::cp;
using test::repeated;
namespace key = test::key;

// Each item starts with two spaces, so a typed space matches the first one. The widest, "Выход из
// пpогpаммы" with its spaces, has 22 characters and sets the interior to columns 29 to 50;
// changing it shifts the expected columns below.
constexpr std::array<std::string_view, 9> main_items = {
    "  Коppекция данных  "_cp866, "  Удаление данных  "_cp866,    "  Пpосмотp базы  "_cp866,
    "  Загpузка базы  "_cp866,    "  Сохpанение базы  "_cp866,    "  Ввод новых данных  "_cp866,
    "  Поиск данных  "_cp866,     "  Выход из пpогpаммы  "_cp866, "  О пpогpамме  "_cp866};

// The five first letters are all different, so one capital picks one item. The p in these words is
// the Latin letter, which the matching tests rely on.
constexpr std::array<std::string_view, 5> districts = {
    "Южный"_cp866, "Севеpный"_cp866, "Центpальный"_cp866, "Восточный"_cp866, "Западный"_cp866};

// The choice counts from 1 and is passed on unclamped, so that tests can ask for one outside the
// list.
PopupMenu main_menu(int initial_choice = 1) {
  // The order is row, column, item attribute, frame attribute, items, title, initial choice.
  return {5, 28, 7, 23, main_items, " Главное меню "_cp866, initial_choice};
}

// Attributes of cells as letters, for row-by-row comparison: f frame (23),
// . items (7), B the bar (112), ? anything else.
std::string attrs(const Screen& s, int row, int col, int length) {
  std::string out;
  for (int c = col; c < col + length; ++c) {
    const std::uint8_t a = s.at(row, c).attr;
    out.push_back(a == 23 ? 'f' : a == 7 ? '.' : a == 112 ? 'B' : '?');
  }
  return out;
}

// The highlighted interior row of a window whose interior starts at
// (top, col), or -1.
int bar_row(const Screen& s, int top, int rows, int col) {
  // Looks at a single column and stops at the first highlighted row. To prove that the bar spans
  // the window, call it for both the left and the right interior column.
  for (int r = 0; r < rows; ++r)
    if (s.at(top + r, col).attr == 112) return r;
  return -1;
}

// The console and terminal come from the base class. GoogleTest builds a new fixture for each
// test, but not for each row of a table inside a test.
class Menu : public ::testing::Test, protected test::ScriptedConsole {
 protected:
  Menu() : ScriptedConsole(Start::blank) {}

  // Queues the keys before the menu starts, since the menu reads them while it runs. Keys it does
  // not read stay queued for whatever reads next, which some tests use to prove that it stopped
  // early.
  std::optional<int> run(const PopupMenu& menu, const std::string& keys) {
    terminal.type(keys);
    return menu.run(console);
  }

  // The screen as the menu showed it while it waited for its last key.
  const Screen& shown() const { return terminal.last_presented; }
};

TEST_F(Menu, MainMenuGeometryCellByCell) {
  // A full-screen window lies beneath, so the cells just outside the menu have known content:
  // blanks with attribute 7.
  console.windows.open_window(
      {1, 7, 23, std::string(" ТЕХНИЧЕСКИЙ ПАСПОРТ АВТОМОБИЛЯ "_cp866), 0, 0, 25, 80});
  // An assertion rather than an expectation, because the cell checks below make sense only if the
  // menu ran.
  ASSERT_EQ(run(main_menu(), key::enter), 1);

  const Screen& s = shown();
  // The strings cover 26 columns, 27 to 52: the 24 of the framed menu and one on each side, to
  // show that the menu draws nothing beyond its frame.
  const std::string blank(26, ' '), plain(26, '.');
  struct Row {
    int row;
    std::string text, attr;
  };
  std::vector<Row> rows = {{4, blank, plain},
                           {5, " ┌──── Главное меню ────┐ ", ".ffffffffffffffffffffffff."}};
  for (int i = 0; i < 9; ++i) {
    std::string text = cp866_to_utf8(main_items[i]);
    // The padding is counted on the CP866 text, where one byte is one column; the UTF-8 copy has
    // two bytes for each Cyrillic letter. The first item has 20 characters and gets 2 blanks.
    const std::string pad(22 - main_items[i].size(), ' ');
    rows.push_back({6 + i, " │" + text + pad + "│ ",
                    i == 0 ? ".fBBBBBBBBBBBBBBBBBBBBBBf." : ".f......................f."});
  }
  rows.push_back({15, " └──────────────────────┘ ", ".ffffffffffffffffffffffff."});
  rows.push_back({16, blank, plain});
  for (const Row& r : rows) {
    SCOPED_TRACE(r.row);
    EXPECT_EQ(cells_utf8(s, r.row, 27, 26), r.text);
    EXPECT_EQ(attrs(s, r.row, 27, 26), r.attr);
  }
  // The 14-character title leaves 8 of the 22 interior columns, 4 on each side, so it starts at 28
  // + 1 + 4 = 33 with its own leading space.
  EXPECT_EQ(s.at(5, 33).ch, ' ') << "the title starts at column 33";
  // The cursor rests on the first interior cell of the bar.
  EXPECT_EQ(s.cursor(), (Position{6, 29}));
}

TEST_F(Menu, InitialChoiceIsClampedToTheList) {
  const struct {
    int initial, bar;
  } table[] = {{1, 0}, {0, 0}, {-7, 0}, {2, 1}, {9, 8}, {10, 8}, {50, 8}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.initial);
    // The bar's row counts from 0 and the returned choice from 1. An initial choice of 50 is
    // clamped to item 9, so the bar is on row 8 and Enter returns 9.
    EXPECT_EQ(run(main_menu(row.initial), key::enter), row.bar + 1);
    EXPECT_EQ(bar_row(shown(), 6, 9, 29), row.bar);
    EXPECT_EQ(bar_row(shown(), 6, 9, 50), row.bar) << "the bar spans the interior";
  }
}

TEST_F(Menu, KeysMoveTheBarAndEndTheMenu) {
  // Enter and F10 both return the item under the bar, while Esc gives 0 wherever the bar is. The
  // last row moves down once and then sends keys that must neither move nor choose, among them
  // "\n", which is not Enter; a result other than 2 would show that one of them acted.
  const struct {
    std::string keys;
    int choice;
  } table[] = {
      {key::enter, 1},
      {key::f10, 1},
      {key::esc, 0},
      {key::down + key::down + key::enter, 3},
      {key::down + key::down + key::esc, 0},
      {key::down + key::f10, 2},
      {key::up + key::enter, 1},
      {key::end + key::down + key::enter, 9},
      {key::pgdn + key::up + key::enter, 8},
      {key::end + key::home + key::enter, 1},
      {key::end + key::pgup + key::f10, 1},
      {key::down + "\t" + key::ins + key::del + key::left + key::right + key::shift_tab +
           key::ext(scan::f1) + key::ctrl_left + key::backspace + "\n" + key::enter,
       2},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(testing::PrintToString(row.keys));
    EXPECT_EQ(run(main_menu(), row.keys), row.choice);
    EXPECT_EQ(console.windows.depth(), 0) << "the menu window is gone";
    // An empty queue proves that no earlier key ended the menu.
    EXPECT_EQ(terminal.keys_left(), 0u);
  }
}

TEST_F(Menu, ATypedCharacterChoosesAtOnce) {
  const PopupMenu district_menu{3, 28, 7, 23, districts, "", 1};
  // A matching character ends the menu without Enter, whatever item the bar is on: a space typed
  // on item 3 returns 1. In the last row the small Cyrillic letters match nothing, so the bar
  // stays on item 2 for Enter.
  const struct {
    PopupMenu menu;
    std::string keys;
    int choice;
  } table[] = {
      {main_menu(3), " ", 1},
      {district_menu, cp("З"), 5},
      {district_menu, cp("Ц"), 3},
      {district_menu, key::down + cp("з") + cp("ю") + key::enter, 2},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(testing::PrintToString(row.keys));
    // The extra "x" is a sentinel: it must still be unread when the menu returns.
    EXPECT_EQ(run(row.menu, row.keys + "x"), row.choice);
    EXPECT_EQ(terminal.keys_left(), 1u) << "no confirming key is read";
    EXPECT_EQ(console.windows.depth(), 0);
    // Takes the sentinel off the queue, or the next row's menu would read it as its first key.
    console.keyboard.read_char();
  }
}

TEST(ApplyMenuKey, FollowsTheKeyTable) {
  using Kind = Key::Kind;
  // Positions count from 0 here, so the last of the nine items is 8. Esc gives -1, one below the
  // first position, just as run() reports 0, one below the first choice. Moves stop at the ends
  // instead of wrapping round.
  const struct {
    Key key;
    int cur;
    MenuStep step;
  } table[] = {
      {Key{Kind::esc}, 4, {-1, MenuState::esc}},
      {Key::fkey(10), 4, {4, MenuState::stop}},
      {Key::fkey(1), 4, {4, MenuState::cont}},
      {Key::fkey(11), 4, {4, MenuState::cont}},
      {Key::character(' '), 4, {0, MenuState::selection}},
      {Key::character('z'), 4, {4, MenuState::cont}},
      {Key{Kind::cr}, 4, {4, MenuState::selection}},
      {Key{Kind::up}, 4, {3, MenuState::cont}},
      {Key{Kind::up}, 0, {0, MenuState::cont}},
      {Key{Kind::down}, 4, {5, MenuState::cont}},
      {Key{Kind::down}, 8, {8, MenuState::cont}},
      {Key{Kind::end}, 2, {8, MenuState::cont}},
      {Key{Kind::pgdn}, 2, {8, MenuState::cont}},
      {Key{Kind::home}, 6, {0, MenuState::cont}},
      {Key{Kind::pgup}, 6, {0, MenuState::cont}},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(row.key.kind()) << " at " << row.cur);
    EXPECT_EQ(apply_menu_key(row.key, main_items, row.cur), row.step);
  }
  // Keys outside the table must leave the position alone and keep the menu going.
  for (Kind other :
       {Kind::break_, Kind::tab, Kind::btab, Kind::del, Kind::bdel, Kind::ctrlbdel, Kind::ins,
        Kind::left, Kind::right, Kind::ctrlleft, Kind::ctrlright, Kind::ctrlend, Kind::ctrlhome,
        Kind::ctrlpgup, Kind::ctrlpgdn, Kind::otherspec}) {
    SCOPED_TRACE(static_cast<int>(other));
    EXPECT_EQ(apply_menu_key(Key{other}, main_items, 4), (MenuStep{4, MenuState::cont}));
  }
}

TEST(MatchItemByChar, CapitalFirstThenFirstCharacter) {
  // The rule has two passes. First, a Latin letter, in either case, is compared with the first
  // Latin capital of each item; only if no item matches is it compared with first characters. So
  // "a" finds "the Alpha" at 2 although "alpha" at 0 starts with it, while "b" falls back to
  // "beta" at 1.
  const std::array<std::string_view, 3> latin = {"alpha", "beta", "the Alpha"};
  // The first capital of "xAB" is A, so "b" must skip it and find "yB".
  const std::array<std::string_view, 2> capitals = {"xAB", "yB"};
  // Cyrillic letters are compared exactly, with no change of case, and only with the first
  // character.
  const std::array<std::string_view, 2> cyrillic = {"жук"_cp866, "Жук"_cp866};
  const std::array<std::string_view, 2> with_empty = {std::string_view{}, "a"};
  const struct {
    const char* what;
    ItemList items;
    std::string typed;
    std::optional<int> found;
  } table[] = {
      {"space-led items", main_items, " ", 0},
      {"no item starts with a Cyrillic capital after the spaces", main_items, cp("К"),
       std::nullopt},
      {"district Ю", districts, cp("Ю"), 0},
      {"district С", districts, cp("С"), 1},
      {"district Ц", districts, cp("Ц"), 2},
      {"district В", districts, cp("В"), 3},
      {"district З", districts, cp("З"), 4},
      {"lower-case ю", districts, cp("ю"), std::nullopt},
      {"lower-case с", districts, cp("с"), std::nullopt},
      {"Latin p of Севеpный", districts, "p", std::nullopt},
      {"lower case finds the capital past an item starting with it", latin, "a", 2},
      {"upper case likewise", latin, "A", 2},
      {"no capital B: first character", latin, "b", 1},
      {"capital typed, lower-case first character", latin, "T", 2},
      {"only the first capital counts", capitals, "b", 1},
      {"Cyrillic exact, capital", cyrillic, cp("Ж"), 1},
      {"Cyrillic exact, small", cyrillic, cp("ж"), 0},
      {"an empty item matches nothing", with_empty, "a", 1},
      {"nothing", latin, "q", std::nullopt},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    ASSERT_EQ(row.typed.size(), 1u);
    // Converted to an unsigned byte because Cyrillic letters in CP866 lie above 127 and would be
    // negative where char is signed.
    EXPECT_EQ(match_item_by_char(static_cast<std::uint8_t>(row.typed[0]), row.items), row.found);
  }
}

// A list long enough to be matched in several blocks: "item 0" to
// "item 4999", a few of them replaced.
TEST(MatchItemByChar, TheRuleHoldsAcrossALongList) {
  // The plain items start with "i" and have no capitals, so only the replaced ones can match the
  // typed letters. The rows check that the lowest matching index wins across blocks, and that a
  // capital in a late block still beats a first character in an early one: "quay" at 100 loses to
  // "no Quay" at 4500.
  const struct {
    const char* what;
    std::vector<std::pair<int, std::string>> replaced;
    std::string typed;
    std::optional<int> found;
  } table[] = {
      {"a capital far past the first first character", {{3, "zoo"}, {2500, "the Zone"}}, "z", 2500},
      {"the capital on the last item", {{10, "zed"}, {4999, "x Z"}}, "Z", 4999},
      {"the capital just before a block edge", {{1023, "aZ"}, {1024, "bZ"}}, "z", 1023},
      {"the capital just past a block edge", {{1024, "aZ"}, {2048, "bZ"}}, "z", 1024},
      {"the first first character, the capital elsewhere",
       {{3000, "quay"}, {4000, "quiet"}},
       "q",
       3000},
      {"a first character before a capital", {{100, "quay"}, {4500, "no Quay"}}, "q", 4500},
      {"a Cyrillic capital by its first character",
       {{2000, cp("Жук")}, {4100, cp("Жаба")}},
       cp("Ж"),
       2000},
      {"a Cyrillic small letter does not find the capital",
       {{2000, cp("Жук")}},
       cp("ж"),
       std::nullopt},
      {"nothing", {{1, ""}, {4998, "item Y"}}, "q", std::nullopt},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    std::vector<std::string> texts;
    for (int i = 0; i < 5000; ++i) texts.push_back("item " + std::to_string(i));
    for (const auto& [at, text] : row.replaced) texts[static_cast<std::size_t>(at)] = text;
    // Built after the replacements, since a view keeps the address and length its string had when
    // the view was made.
    const std::vector<std::string_view> items(texts.begin(), texts.end());
    ASSERT_EQ(row.typed.size(), 1u);
    EXPECT_EQ(match_item_by_char(static_cast<std::uint8_t>(row.typed[0]), items), row.found);
  }
}

TEST_F(Menu, AFailedKeyReadLeavesTheMenuWindowOpen) {
  // The last entry is one zero byte, built by length because the literal "\0" would convert to an
  // empty string.
  const std::string table[] = {"", key::ctrl_z, key::down + key::ctrl_z, std::string(1, '\0')};
  for (const std::string& keys : table) {
    SCOPED_TRACE(testing::PrintToString(keys));
    while (console.windows.depth() > 0) console.windows.remove_window();
    // The result is nullopt and not 0, so a caller can tell a failed read from Esc. The window
    // stays open, and the loop above removes it before the next row.
    EXPECT_EQ(run(main_menu(), keys), std::nullopt);
    EXPECT_EQ(console.windows.depth(), 1);
    // 81 is the number the menu's own window carries.
    EXPECT_EQ(console.windows.current_number(), 81);
  }
}

TEST_F(Menu, AnEmptyListOpensNothing) {
  console.windows.open_window({3, 23, 7, "", 2, 2, 10, 30});
  const Screen before = console.screen;
  terminal.type(key::enter);
  // The queued Enter would choose an item if the menu opened; it must stay unread and the screen
  // unchanged.
  EXPECT_EQ((PopupMenu{5, 28, 7, 23, {}, " Пусто "_cp866, 1}.run(console)), std::nullopt);
  EXPECT_EQ(console.screen, before);
  EXPECT_EQ(console.windows.depth(), 1);
  EXPECT_EQ(terminal.keys_left(), 1u) << "no key was read";
}

TEST_F(Menu, RestoresTheWindowBeneathWithItsCursor) {
  console.windows.open_window({5, 23, 7, std::string(" Под меню "_cp866), 2, 20, 12, 40});
  console.windows.write_text("text beneath the menu");
  // Puts the cursor away from the end of the text, so that the check below shows its position was
  // really restored.
  console.windows.set_cursor(3, 4);
  const Screen before = console.screen;
  // Both ways out, choosing and cancelling, must restore the same state.
  for (const std::string& keys : {key::down + key::enter, key::esc}) {
    SCOPED_TRACE(testing::PrintToString(keys));
    run(main_menu(), keys);
    EXPECT_EQ(console.screen, before);
    EXPECT_EQ(console.windows.current_number(), 5);
    EXPECT_EQ(console.windows.get_cursor(), (Position{3, 4}));
  }
}

// Menus longer than the screen: items "item 1" to "item N", a few of them
// renamed to be found by a typed character.
class LongMenu : public Menu {
 protected:
  // The views point into texts, so they are rebuilt after it is filled. A test that renames an
  // item afterwards must assign views again.
  void make_items(int n) {
    texts.clear();
    for (int i = 1; i <= n; ++i) texts.push_back("item " + std::to_string(i));
    views.assign(texts.begin(), texts.end());
  }

  PopupMenu menu(int initial_choice = 1) const {
    // Row 3 is only a request: with 23 or more items the framed window needs all 25 rows and moves
    // up to row 0.
    return {3, 28, 7, 23, views, " Выбор "_cp866, initial_choice};
  }

  // The items on screen, top to bottom, trimmed.
  std::vector<std::string> slice() const {
    std::vector<std::string> out;
    // The interior starts at row 1, column 29, and is 11 columns wide.
    for (int r = 0; r < 23; ++r) out.push_back(test::interior_row(shown(), r, {1, 29, 11}));
    return out;
  }

  std::vector<std::string> items_from(int first) const {
    // The 23 items starting at number first, which counts from 1: 8 gives items 8 to 30. The list
    // must hold at least first + 22 items, or the range runs past its end.
    return {texts.begin() + (first - 1), texts.begin() + (first + 22)};
  }

  // The marks replace cells of the right frame, column 40, beside the first and last interior
  // rows.
  std::uint8_t upper_mark() const { return shown().at(1, 40).ch; }
  std::uint8_t lower_mark() const { return shown().at(23, 40).ch; }

  // The vertical line of CP866, which stands in the frame where there is no mark.
  static constexpr std::uint8_t frame = 0xB3;

  std::vector<std::string> texts;
  std::vector<std::string_view> views;
};

TEST_F(LongMenu, TallestWindowWithMarksAtTheLimit) {
  // 23 items just fill the interior, so the lower frame cell stays plain; the 24th brings the
  // mark.
  const struct {
    int n;
    std::uint8_t lower;
  } table[] = {{23, frame}, {24, more_below_mark}, {30, more_below_mark}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.n);
    make_items(row.n);
    EXPECT_EQ(run(menu(), key::enter), 1);
    // The items here have at most 7 characters, yet the interior has 11 columns: the 7 of the
    // title and two frame cells on each side of it.
    EXPECT_EQ(cells_utf8(shown(), 0, 28, 13), "┌── Выбор ──┐");
    EXPECT_EQ(cells_utf8(shown(), 24, 28, 13), "└───────────┘");
    EXPECT_EQ(slice(), items_from(1));
    EXPECT_EQ(upper_mark(), frame);
    EXPECT_EQ(lower_mark(), row.lower);
    EXPECT_EQ(shown().at(23, 40).attr, 23);
  }
}

TEST_F(LongMenu, TheSliceFollowsTheBar) {
  make_items(30);
  // The list scrolls only as far as the bar needs. Starting at item 24 shows items 2 to 24 with
  // the bar on the last row, 22; starting at 30 shows 8 to 30.
  const struct {
    int initial;
    std::string keys;
    int first, bar;  // first item shown, bar's interior row
  } table[] = {
      {1, key::down + key::down, 1, 2},
      {1, std::string(), 1, 0},
      {30, std::string(), 8, 22},
      {24, std::string(), 2, 22},
      {1, key::end, 8, 22},
      {1, key::pgdn, 8, 22},
      {1, key::end + key::down, 8, 22},
      {1, key::end + key::home, 1, 0},
      {1, key::end + key::pgup, 1, 0},
      {1, key::end + key::pgup + key::up, 1, 0},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(testing::Message() << row.initial << " " << testing::PrintToString(row.keys));
    // The first item counts from 1 and the bar's row from 0, so their sum is the choice: 8 + 22 =
    // 30.
    const int chosen = row.first + row.bar;
    EXPECT_EQ(run(menu(row.initial), row.keys + key::enter), chosen);
    EXPECT_EQ(slice(), items_from(row.first));
    EXPECT_EQ(bar_row(shown(), 1, 23, 29), row.bar);
    EXPECT_EQ(upper_mark(), row.first > 1 ? more_above_mark : frame);
    // With 30 items the last slice starts at 30 - 23 + 1 = 8, and nothing is left below it.
    EXPECT_EQ(lower_mark(), row.first < 8 ? more_below_mark : frame);
  }
}

TEST_F(LongMenu, StepsAcrossTheSliceEdgesOneItemAtATime) {
  make_items(30);
  const std::string down23 = repeated(key::down, 23), up23 = repeated(key::up, 23);

  // 22 steps take the bar to the bottom row, and the 23rd scrolls by one item, giving items 2 to
  // 24.
  EXPECT_EQ(run(menu(), down23 + key::enter), 24);
  EXPECT_EQ(slice(), items_from(2));
  EXPECT_EQ(bar_row(shown(), 1, 23, 29), 22);
  EXPECT_EQ(upper_mark(), more_above_mark);
  EXPECT_EQ(lower_mark(), more_below_mark);

  // The slice starts at item 8, so 22 steps up reach its top row and the 23rd scrolls to item 7.
  EXPECT_EQ(run(menu(30), up23 + key::enter), 7);
  EXPECT_EQ(slice(), items_from(7));
  EXPECT_EQ(bar_row(shown(), 1, 23, 29), 0);
}

TEST_F(LongMenu, TypedCharactersSearchTheWholeList) {
  make_items(30);
  texts[26] = "last Zone";
  texts[27] = "quay";
  // Without this the view of "last Zone" would keep the length 7 of "item 27" and cut the text
  // short.
  views.assign(texts.begin(), texts.end());
  EXPECT_EQ(run(menu(), "z"), 27);
  EXPECT_EQ(run(menu(30), "q"), 28);
  // The search starts at the top of the list and not at the bar, so "i" typed on item 30 returns
  // 1.
  EXPECT_EQ(run(menu(30), "i"), 1);
  EXPECT_EQ(run(menu(), "x" + key::enter), 1);
}

TEST_F(LongMenu, EscRestoresTheScreenMarksIncluded) {
  console.windows.open_window({1, 7, 23, "", 0, 0, 25, 80});
  const Screen before = console.screen;
  make_items(30);
  EXPECT_EQ(run(menu(), key::down + key::end + key::esc), 0);
  // Shows that the list had scrolled and a mark was drawn, so the comparison below covers its
  // removal too.
  EXPECT_EQ(upper_mark(), more_above_mark);
  EXPECT_EQ(console.screen, before);
}

TEST_F(LongMenu, AHundredThousandItems) {
  make_items(100'000);
  texts[99'998] = "Zed";
  views.assign(texts.begin(), texts.end());
  const std::string down30 = repeated(key::down, 30);

  // The slice arithmetic is the same as for 30 items: the last slice starts at 100,000 - 23 + 1 =
  // 99,978, and a bar on item 50,000 shows a slice from 49,978.
  const struct {
    int initial;
    std::string keys;
    int first, bar;
  } table[] = {
      {1, std::string(), 1, 0},
      {1, key::end, 99'978, 22},
      {1, key::end + key::up, 99'978, 21},
      {1, down30, 9, 22},
      {50'000, std::string(), 49'978, 22},
      {50'000, key::pgup, 1, 0},
      {50'000, "q", 49'978, 22},  // matches nothing
  };
  for (const auto& row : table) {
    SCOPED_TRACE(testing::Message() << row.initial << " " << testing::PrintToString(row.keys));
    EXPECT_EQ(run(menu(row.initial), row.keys + key::enter), row.first + row.bar);
    EXPECT_EQ(slice(), items_from(row.first));
    EXPECT_EQ(bar_row(shown(), 1, 23, 29), row.bar);
    EXPECT_EQ(upper_mark(), row.first > 1 ? more_above_mark : frame);
    EXPECT_EQ(lower_mark(), row.first < 99'978 ? more_below_mark : frame);
  }
  EXPECT_EQ(run(menu(), "z"), 99'999);
  EXPECT_EQ(console.windows.depth(), 0);
}

TEST_F(Menu, WideItemsAreCutOnScreenOnly) {
  std::string long_item(127, 'x');
  // The capital sits at index 100, past the 78 characters that fit between the frame columns.
  long_item[100] = 'Q';
  const std::array<std::string_view, 2> items = {"short", long_item};
  const PopupMenu wide{5, 28, 7, 23, items, " Выбор "_cp866, 1};

  EXPECT_EQ(run(wide, key::down + key::enter), 2);
  const Screen& s = shown();
  EXPECT_EQ(s.at(5, 0).ch, 0xDA) << "as wide as the screen, moved left";
  EXPECT_EQ(s.at(5, 79).ch, 0xBF);
  EXPECT_EQ(s.at(8, 0).ch, 0xC0);
  EXPECT_EQ(s.row_text(6).substr(1, 78), "short" + std::string(73, ' '));
  // Only the drawn text is cut at 78 columns; the search at the end of this test still finds the Q
  // in the full string.
  EXPECT_EQ(s.row_text(7).substr(1, 78), long_item.substr(0, 78));
  EXPECT_EQ(s.at(7, 79).ch, 0xB3);
  EXPECT_EQ(attrs(s, 7, 0, 80), "f" + std::string(78, 'B') + "f");

  EXPECT_EQ(run(wide, "q"), 2) << "the capital beyond the cut still counts";
}

TEST_F(Menu, WideTitleIsCutByTheFrame) {
  const std::string title(100, 'T');
  const std::array<std::string_view, 1> items = {"one"};
  EXPECT_EQ(run(PopupMenu{5, 28, 7, 23, items, title, 1}, key::enter), 1);
  EXPECT_EQ(shown().row_text(5), "\xDA" + std::string(78, 'T') + "\xBF");
  // The bar fills the whole interior that the title has widened, although the item has only three
  // characters.
  EXPECT_EQ(attrs(shown(), 6, 1, 78), std::string(78, 'B'));
}

// No list, however long or wide, and no requested place on the screen makes
// the menu refuse to open.
TEST_F(Menu, EveryListFitsTheScreen) {
  std::vector<std::string> texts;
  std::vector<std::string_view> views;
  // The counts and lengths lie on both sides of the limits: 23 rows and 78 columns inside a frame,
  // 25 and 80 for the whole screen. Length 0 covers lists of empty items.
  for (int n : {1, 23, 24, 25, 26, 200}) {
    for (int length : {0, 78, 79, 80, 81, 127}) {
      texts.assign(static_cast<std::size_t>(n), std::string(static_cast<std::size_t>(length), 'a'));
      views.assign(texts.begin(), texts.end());
      for (std::uint8_t frame_attr : {std::uint8_t{23}, std::uint8_t{0}}) {
        // The last position leaves room for a single cell, so any menu there has to be moved.
        for (Position at : {Position{0, 0}, Position{5, 28}, Position{24, 79}}) {
          SCOPED_TRACE(testing::Message() << n << " items of " << length << ", frame "
                                          << int{frame_attr} << " at " << at.row << "," << at.col);
          const PopupMenu m{at.row, at.col, 7, frame_attr, views, " Выбор "_cp866, n};
          // The inner check compares the choice and the outer one the fatal error number, 0 when
          // none was raised. Home and End make the menu draw both ends of the list before Enter
          // returns the last item.
          EXPECT_EQ(
              test::fatal_number([&] { EXPECT_EQ(run(m, key::home + key::end + key::enter), n); }),
              0)
              << "no fatal error";
        }
      }
    }
  }
}

}  // namespace
}  // namespace avto
