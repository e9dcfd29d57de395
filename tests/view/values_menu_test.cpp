// The values menu reads its items from the store: every screen and every
// answer must be those of a menu over all the values copied out first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "view/field_search.h"
#include "view/field_values.h"
#include "view/view_windows.h"
#include "view_fixture.h"

namespace avto {
namespace {

using test::cp;
namespace key = test::key;
using Start = test::ScriptedConsole::Start;

// Every value of the field, in store order, each its own copy.
std::vector<std::string> copied_values(const RecordStore& store, RecordField field) {
  std::vector<std::string> values;
  for (const RecordView r : store.all_records())
    values.push_back(is_integer_field(field) ? std::to_string(integer_field(r, field))
                                             : std::string(text_field(r, field)));
  return values;
}

std::optional<int> plain_values_menu(Console& console, const RecordStore& store,
                                     RecordField field) {
  const std::vector<std::string> values = copied_values(store, field);
  const std::vector<std::string_view> items(values.begin(), values.end());
  PopupMenu menu = field_menu;
  menu.items = items;
  menu.title = values_menu_title;
  return menu.run(console);
}

// Record n of a register of `count`: makes that a letter finds at the first,
// in the middle or only at the last record, a capital later in a text than
// a first character, empty texts, line feeds and tabs, negative numbers.
VehicleRecord record_of(int n, int count) {
  VehicleRecord r = test::numbered(static_cast<std::int16_t>(n));
  switch (n % 5) {
    case 0:
      r.make = "";
      break;
    case 1:
      r.make = "kilo";
      break;
    case 2:
      r.make = cp("Волга M") + "\n\tx";
      break;
    case 3:
      r.make = "mike K";
      break;
    default:
      r.make = std::string(static_cast<std::size_t>(n % 97), 'w');
  }
  if (n == count) r.make = "Zulu";
  if (n == count / 2) r.make = "Yankee";
  r.engine_no = static_cast<std::int16_t>(n % 3 == 0 ? -n : n * 7);
  return r;
}

RecordStore register_of(int count) {
  RecordStore store;
  for (int n = 1; n <= count; ++n) store.append_record(record_of(n, count));
  return store;
}

struct Script {
  const char* name;
  std::string keys;
};

const Script scripts[] = {
    {"open, Esc", key::esc},
    {"Up on the first item", key::up + key::esc},
    {"Down", key::down + key::down + key::esc},
    {"PgDn", key::pgdn + key::esc},
    {"End", key::end + key::esc},
    {"Down on the last item", key::end + key::down + key::esc},
    {"End, Up, Home", key::end + key::up + key::up + key::home + key::esc},
    {"PgDn, Enter", key::pgdn + key::enter},
    {"F10 on the second", key::down + key::f10},
    {"a capital that a first character precedes", "k"},
    {"a first character", "M"},
    {"the last item's letter", "z"},
    {"the middle item's letter", "Y"},
    {"a letter after End", key::end + "k"},
    {"unmatched letters", std::string("qQ!") + key::esc},
    {"a digit", "7"},
    {"a minus", "-"},
    {"a Cyrillic letter", cp("В")},
    {"a line feed", "\n" + key::esc},
    {"end of input", ""},
};

TEST(ValuesMenu, ShowsAndAnswersAsAMenuOverCopiedValues) {
  const int sizes[] = {0, 1, 2, 22, 23, 24, 1000};
  const RecordField fields[] = {RecordField::make, RecordField::engine_no, RecordField::plate};
  for (int count : sizes) {
    const RecordStore store = register_of(count);
    for (RecordField field : fields)
      for (const Script& script : scripts) {
        SCOPED_TRACE(std::to_string(count) + " records, " + std::string(describe(field).name) +
                     ", " + script.name);
        test::ScriptedConsole shown(Start::blank), plain(Start::blank);
        for (test::ScriptedConsole* c : {&shown, &plain}) {
          c->console.windows.open_window(search_window);
          c->terminal.type(script.keys);
        }

        const std::optional<int> choice =
            run_field_menu(shown.console, FieldValues(store, field), values_menu_title);
        EXPECT_EQ(choice, plain_values_menu(plain.console, store, field));
        ASSERT_EQ(shown.terminal.screens.size(), plain.terminal.screens.size());
        for (std::size_t i = 0; i < shown.terminal.screens.size(); ++i)
          EXPECT_TRUE(test::same_screen(shown.terminal.screens[i], plain.terminal.screens[i]))
              << "screen " << i;
        EXPECT_TRUE(test::same_screen(shown.console.screen, plain.console.screen))
            << "after the menu";
        EXPECT_EQ(shown.terminal.keys_left(), plain.terminal.keys_left());
      }
  }
}

}  // namespace
}  // namespace avto
