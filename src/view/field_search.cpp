#include "view/field_search.h"

#include <span>
#include <string>

#include "view/field_values.h"
#include "view/view_windows.h"
#include "widgets/menu.h"

namespace avto {

namespace {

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
                                    std::optional<RecordField> field) {
  search = FieldSearch{};
  if (!field) return SearchFailed;
  std::optional<FieldValue> value = pick_value(console, store, *field);
  if (!value) return SearchFailed;

  search.field = *field;
  search.value = std::move(*value);
  if (*field == RecordField::number) return std::get<std::int16_t>(search.value);
  return find_holder_from(store, search, 0);
}

SearchResult find_holder_from(const RecordStore& store, FieldSearch& search, std::size_t from) {
  const auto records = store.all_records();
  for (std::size_t i = from; i < records.size(); ++i) {
    const RecordView r = records[i];
    if (field_equals(r, search.field, search.value)) {
      search.position = i;
      return r.number;
    }
  }
  search.position.reset();
  return SearchFailed;
}

}  // namespace avto
