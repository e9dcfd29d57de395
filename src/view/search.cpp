#include "view/search.h"

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp866.h"
#include "view/passport_table.h"
#include "widgets/menu.h"

namespace avto {

namespace {

const WindowSpec search_window{7, 113, 94, std::string(" Поиск данных "_cp866), 0, 0, 25, 80};

constexpr std::string_view press_any_key = " Нажмите на любую клавишу... "_cp866;

struct FieldInfo {
  std::string_view item;
  RecordField compared;
  TableSelection::Kind table;  // the table the search command shows
};

// In menu order: entry i is SearchField i + 1.
constexpr std::array<FieldInfo, 10> fields = {{
    {"  номеру записи  "_cp866, RecordField::number, TableSelection::Kind::by_number},
    {"  маpке автомобиля  "_cp866, RecordField::make, TableSelection::Kind::by_number},
    {"  номеpу двигателя  "_cp866, RecordField::engine_no, TableSelection::Kind::by_number},
    {"  номеpу шасси  "_cp866, RecordField::chassis_no, TableSelection::Kind::by_number},
    {"  номеpному знаку  "_cp866, RecordField::plate, TableSelection::Kind::by_number},
    {"  фамилии  "_cp866, RecordField::surname, TableSelection::Kind::by_number},
    {"  имени  "_cp866, RecordField::first_name, TableSelection::Kind::by_first_name},
    {"  отчеству  "_cp866, RecordField::patronymic, TableSelection::Kind::by_patronymic},
    {"  pайону учета  "_cp866, RecordField::district, TableSelection::Kind::by_district},
    {"  году выпуска  "_cp866, RecordField::year, TableSelection::Kind::by_year},
}};

constexpr std::array<std::string_view, fields.size()> field_items = [] {
  std::array<std::string_view, fields.size()> items{};
  for (std::size_t i = 0; i < fields.size(); ++i) items[i] = fields[i].item;
  return items;
}();

// The record chooser offers the fields up to the surname.
constexpr std::size_t chooser_items = 6;

// Offered for the district whatever districts the register holds.
constexpr std::array<std::string_view, 5> district_names = {
    "Южный"_cp866, "Севеpный"_cp866, "Центpальный"_cp866, "Восточный"_cp866, "Западный"_cp866,
};

bool is_search_field(SearchField f) {
  const int n = static_cast<int>(f);
  return n >= 1 && n <= static_cast<int>(fields.size());
}

const FieldInfo& info(SearchField f) {
  return fields[static_cast<std::size_t>(f) - 1];
}

// The menus of the search and of the record chooser all stand at one place.
std::optional<int> run_menu(Console& console, std::span<const std::string_view> items,
                            std::string_view title) {
  return PopupMenu{3, 28, 7, 23, items, title, 1}.run(console);
}

// One entry per record, in store order, duplicates and empty texts kept.
// Integers are shown in decimal; their texts live in `decimal`, the other
// entries are views of the record texts.
std::vector<std::string_view> values_list(const RecordStore& store, RecordField field,
                                          std::vector<std::string>& decimal) {
  const std::span<const VehicleRecord> records = store.all_records();
  std::vector<std::string_view> items;
  items.reserve(records.size());
  if (is_integer_field(field)) {
    decimal.reserve(records.size());
    for (const VehicleRecord& r : records)
      decimal.push_back(std::to_string(integer_field(r, field)));
    items.assign(decimal.begin(), decimal.end());
  } else {
    for (const VehicleRecord& r : records) items.push_back(text_field(r, field));
  }
  return items;
}

// The position of the first record from `from` on whose field equals the value.
std::optional<std::size_t> first_holding(std::span<const VehicleRecord> records, std::size_t from,
                                         RecordField field, const FieldValue& value) {
  for (std::size_t i = from; i < records.size(); ++i)
    if (field_equals(records[i], field, value)) return i;
  return std::nullopt;
}

// The value the operator picks, or none after Esc, an empty list or a failed
// menu. Each entry of a values list stands for the field of the record that
// gave it, so the value is taken from that record, not parsed back.
std::optional<FieldValue> pick_value(Console& console, const RecordStore& store,
                                     SearchField field) {
  constexpr std::string_view title = " Значения "_cp866;
  if (field == SearchField::district) {
    const std::optional<int> k = run_menu(console, district_names, title);
    if (!k || *k == 0) return std::nullopt;
    return std::string(district_names[static_cast<std::size_t>(*k) - 1]);
  }
  const RecordField compared = info(field).compared;
  std::vector<std::string> decimal;
  const std::vector<std::string_view> items = values_list(store, compared, decimal);
  const std::optional<int> k = run_menu(console, items, title);
  if (!k || *k == 0) return std::nullopt;
  return field_value(store.all_records()[static_cast<std::size_t>(*k) - 1], compared);
}

}  // namespace

CommandOutcome run_search_command(Console& console, const RecordStore& store) {
  WindowStack& w = console.windows;
  w.open_window(search_window);
  const std::optional<int> choice = run_menu(console, field_items, " Поиск по "_cp866);
  if (!choice) return CommandOutcome::gave_up;

  FieldSearch search;
  const SearchField field = static_cast<SearchField>(*choice);
  const SearchResult number = select_record_by_field(console, store, search, field);
  if (!number) return CommandOutcome::gave_up;

  show_search_result(w, store, search, *number);
  w.write_text(press_any_key);
  console.keyboard.read_char();  // any key, Ctrl-Z included, ends the wait
  w.remove_window();
  return CommandOutcome::completed;
}

SearchResult choose_record(Console& console, const RecordStore& store, FieldSearch& search) {
  const std::optional<int> choice =
      run_menu(console, std::span(field_items).first(chooser_items), " Выбоp по "_cp866);
  if (!choice) return SearchFailed;
  return select_record_by_field(console, store, search, static_cast<SearchField>(*choice));
}

SearchResult select_record_by_field(Console& console, const RecordStore& store, FieldSearch& search,
                                    SearchField field) {
  search = FieldSearch{};
  if (!is_search_field(field)) return SearchFailed;
  std::optional<FieldValue> value = pick_value(console, store, field);
  if (!value) return SearchFailed;

  search.field = field;
  search.value = std::move(*value);
  if (field == SearchField::number) return std::get<std::int16_t>(search.value);

  const std::span<const VehicleRecord> records = store.all_records();
  search.position = first_holding(records, 0, info(field).compared, search.value);
  if (!search.position) return SearchFailed;
  return records[*search.position].number;
}

SearchResult next_record_by_field(const RecordStore& store, FieldSearch& search) {
  if (!search.position) return SearchFailed;
  const std::span<const VehicleRecord> records = store.all_records();
  search.position =
      first_holding(records, *search.position + 1, info(search.field).compared, search.value);
  if (!search.position) return SearchFailed;
  return records[*search.position].number;
}

void show_search_result(WindowStack& window, const RecordStore& store, const FieldSearch& search,
                        std::int16_t number) {
  const TableSelection::Kind kind = info(search.field).table;
  // The value chosen is the one the record found holds; taking it from the
  // first record with the number instead would list another record's
  // neighbours when two records share a number.
  show_passport_table(window, store,
                      kind == TableSelection::Kind::by_number ? TableSelection::by_number(number)
                                                              : TableSelection{kind, search.value});
}

}  // namespace avto
