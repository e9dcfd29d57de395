#include "view/field_search.h"

#include <ranges>
#include <span>
#include <string>
#include <vector>

#include "view/decimal_text.h"
#include "view/view_windows.h"
#include "widgets/menu.h"

namespace avto {

namespace {

bool is_search_field(SearchField f) {
  const int n = static_cast<int>(f);
  return n >= 1 && n <= static_cast<int>(search_menu_fields.size());
}

// One entry per record, in store order, duplicates and empty texts kept.
// Integers are shown in decimal; their texts live in `decimals`, the other
// entries are views of the record texts.
std::vector<std::string_view> values_list(const RecordStore& store, RecordField field,
                                          std::vector<DecimalText>& decimals) {
  const auto records = store.all_records();
  const std::size_t count = records.size();
  std::vector<std::string_view> items;
  items.reserve(count);
  if (is_integer_field(field)) {
    // Gathered before they are turned into text: the turning branches on each
    // value, and in one loop each record's read would wait for the last.
    std::vector<std::int16_t> values;
    values.reserve(count);
    for (const RecordView r : records) values.push_back(integer_field(r, field));
    decimals.reserve(count);
    for (std::int16_t value : values) decimals.emplace_back(value);
    for (const DecimalText& d : decimals) items.push_back(d.text());
  } else {
    for (const RecordView r : records) items.push_back(text_field(r, field));
  }
  return items;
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
  std::vector<DecimalText> decimals;
  const std::vector<std::string_view> items = values_list(store, field, decimals);
  const std::optional<int> k = run_field_menu(console, items, values_menu_title);
  if (!k || *k == 0) return std::nullopt;
  return field_value(store.all_records()[static_cast<std::size_t>(*k) - 1], field);
}

}  // namespace

std::optional<int> run_field_menu(Console& console, ItemList items, std::string_view title) {
  PopupMenu menu = field_menu;
  menu.items = items;
  menu.title = title;
  return menu.run(console);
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
