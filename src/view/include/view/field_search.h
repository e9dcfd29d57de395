#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "records/record_fields.h"
#include "records/record_store.h"
#include "system/cp866.h"
#include "widgets/console.h"
#include "widgets/menu_items.h"

namespace avto {

// The fields of the search field menu, in menu order; the first six are
// also the items of the record chooser.
inline constexpr std::array<RecordField, field_count> search_menu_fields = {
    RecordField::number,   RecordField::make,    RecordField::engine_no,  RecordField::chassis_no,
    RecordField::plate,    RecordField::surname, RecordField::first_name, RecordField::patronymic,
    RecordField::district, RecordField::year,
};

// The record chooser offers the fields up to the surname.
inline constexpr std::size_t chooser_field_count = 6;

// The items of the search field menu, in menu order.
inline constexpr std::array<std::string_view, field_count> search_menu_items = {
    "  номеру записи  "_cp866,
    "  маpке автомобиля  "_cp866,  // Latin p on purpose
    "  номеpу двигателя  "_cp866,  // Latin p on purpose
    "  номеpу шасси  "_cp866,      // Latin p on purpose
    "  номеpному знаку  "_cp866,   // Latin p on purpose
    "  фамилии  "_cp866,          "  имени  "_cp866, "  отчеству  "_cp866,
    "  pайону учета  "_cp866,  // Latin p on purpose
    "  году выпуска  "_cp866,
};

// The field of item `item` (from 1) of the search field menu; none outside
// 1 to 10, such as the 0 of an Esc.
constexpr std::optional<RecordField> search_menu_field(int item) {
  if (item < 1 || item > static_cast<int>(search_menu_fields.size())) return std::nullopt;
  return search_menu_fields[static_cast<std::size_t>(item) - 1];
}

// A record number found, or none.
using SearchResult = std::optional<std::int16_t>;
inline constexpr std::nullopt_t SearchFailed = std::nullopt;

// The field search in progress, kept by the command that started it: the
// field, the value chosen and the store position of the last record found
// (none for the record number, which is its own result, and after a failed
// selection). Valid while the store is not changed.
struct FieldSearch {
  RecordField field = RecordField::number;
  FieldValue value;
  std::optional<std::size_t> position;
};

// Offers the values of `field` (the five district names for the district)
// and finds the first record holding the one chosen; sets up `search`.
// SearchFailed for no field (a field menu left without one), Esc, an empty
// list, a failed key read or a value no record holds.
SearchResult select_record_by_field(Console& console, const RecordStore& store, FieldSearch& search,
                                    std::optional<RecordField> field);

// The number of the first record from store position `from` on that holds
// the searched value, its position noted in `search`; SearchFailed, the
// position cleared, when there is none.
SearchResult find_holder_from(const RecordStore& store, FieldSearch& search, std::size_t from);

// One of the field or value menus of the search and of the record chooser.
std::optional<int> run_field_menu(Console& console, const MenuItems& items, std::string_view title);
inline std::optional<int> run_field_menu(Console& console, ItemList items, std::string_view title) {
  return run_field_menu(console, ListItems(items), title);
}

}  // namespace avto
