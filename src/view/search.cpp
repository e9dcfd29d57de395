#include "view/search.h"

#include <algorithm>
#include <span>

#include "view/passport_table.h"
#include "view/view_windows.h"
#include "widgets/message_box.h"

namespace avto {

namespace {

bool is_chooser_field(RecordField field) {
  const auto chooser = std::span(search_menu_fields).first(chooser_field_count);
  return std::ranges::find(chooser, field) != chooser.end();
}

}  // namespace

CommandOutcome run_search_command(Console& console, const RecordStore& store) {
  WindowStack& w = console.windows;
  w.open_window(search_window);
  const std::optional<int> choice = run_field_menu(console, search_menu_items, search_menu_title);
  if (!choice) return CommandOutcome::gave_up;

  FieldSearch search;
  const SearchResult number =
      select_record_by_field(console, store, search, search_menu_field(*choice));
  if (!number) return CommandOutcome::gave_up;

  show_search_result(w, store, search, *number);
  ask_for_a_key(console, listing_end);
  w.remove_window();
  return CommandOutcome::completed;
}

void show_search_result(WindowStack& window, const RecordStore& store, const FieldSearch& search,
                        std::int16_t number) {
  // The chooser's fields list every record with the number found. The value
  // chosen is the one the record found holds; taking it from the first
  // record with the number instead would list another record's neighbours
  // when two records share a number.
  show_passport_table(window, store,
                      is_chooser_field(search.field) ? TableSelection::by_number(number)
                                                     : TableSelection{search.field, search.value});
}

}  // namespace avto
