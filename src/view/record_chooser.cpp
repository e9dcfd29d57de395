/*
 * Starts and resumes a record search: one call lets the user pick a field and value kept in the
 * caller's FieldSearch, the other continues one position past the last record found.
 */
#include "view/record_chooser.h"

#include <span>

#include "view/view_windows.h"

namespace avto {

SearchResult choose_record(Console& console, const RecordStore& store, FieldSearch& search) {
  const std::optional<int> choice = run_field_menu(
      console, std::span(search_menu_items).first(chooser_field_count), chooser_menu_title);
  if (!choice) return SearchFailed;
  return select_record_by_field(console, store, search, search_menu_field(*choice));
}

SearchResult next_record_by_field(const RecordStore& store, FieldSearch& search) {
  if (!search.position) return SearchFailed;
  return find_holder_from(store, search, *search.position + 1);
}

}  // namespace avto
