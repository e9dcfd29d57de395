#include "view/field_search.h"

#include <span>
#include <string>

#include "view/field_values.h"
#include "view/view_windows.h"
#include "widgets/menu.h"

namespace avto {

namespace {

bool is_search_field(SearchField f) {
  const int n = static_cast<int>(f);
  return n >= 1 && n <= static_cast<int>(search_menu_fields.size());
}

// The value the operator picks, or none after Esc, an empty list or a failed
// menu. Each entry of a values list stands for the field of the record that
// gave it, so the value is taken from that record, not parsed back.
std::optional<FieldValue> pick_value(Console& console, const RecordStore& store,
                                     RecordField field) {
  if (const std::span<const std::string_view> fixed = describe(field).fixed_values;
      !fixed.empty()) {
    const std::optional<int> k = run_field_menu(console, fixed, values_menu_title);
    if (!k || *k == 0) return std::nullopt;
    return std::string(fixed[static_cast<std::size_t>(*k) - 1]);
  }
  const FieldValues values(store, field);
  const std::optional<int> k = run_field_menu(console, values, values_menu_title);
  if (!k || *k == 0) return std::nullopt;
  return field_value(store.all_records()[static_cast<std::size_t>(*k) - 1], field);
}

}  // namespace

std::optional<int> run_field_menu(Console& console, const MenuItems& items,
                                  std::string_view title) {
  return ask_at(console, field_menu, items, title);
}

SearchResult select_record_by_field(Console& console, const RecordStore& store, FieldSearch& search,
                                    SearchField field) {
  search = FieldSearch{};
  if (!is_search_field(field)) return SearchFailed;
  std::optional<FieldValue> value = pick_value(console, store, record_field_of(field));
  if (!value) return SearchFailed;

  search.field = field;
  search.value = std::move(*value);
  if (field == SearchField::number) return std::get<std::int16_t>(search.value);
  return find_holder_from(store, search, 0);
}

SearchResult find_holder_from(const RecordStore& store, FieldSearch& search, std::size_t from) {
  const auto records = store.all_records();
  const RecordField compared = record_field_of(search.field);
  for (std::size_t i = from; i < records.size(); ++i) {
    const RecordView r = records[i];
    if (field_equals(r, compared, search.value)) {
      search.position = i;
      return r.number;
    }
  }
  search.position.reset();
  return SearchFailed;
}

}  // namespace avto
