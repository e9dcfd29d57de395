#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "records/vehicle_record.h"
#include "system/cp866.h"

namespace avto {

// The ten fields in their fixed order: the order of forms and of the file.
enum class RecordField {
  number,
  make,
  year,
  engine_no,
  chassis_no,
  plate,
  surname,
  first_name,
  patronymic,
  district,
};

// A value of one field: an integer for the four integer fields, else a text.
using FieldValue = std::variant<std::int16_t, std::string>;

// A text marked "Latin p on purpose" spells a Russian word with the Latin
// letter p (0x70) in place of the Cyrillic р (0xE0), and "Latin N on
// purpose" writes the number sign as a Latin N: the bytes are kept as they
// are, since the screens and the stored files rely on them. The marks
// follow every such text in the program.

// Offered for the district whatever districts the register holds.
inline constexpr std::array<std::string_view, 5> district_names = {
    "Южный"_cp866,
    "Севеpный"_cp866,     // Latin p on purpose
    "Центpальный"_cp866,  // Latin p on purpose
    "Восточный"_cp866,   "Западный"_cp866,
};

// Everything the program knows of one field. Exactly one kind of accessor
// is set, for the record as a value and as the store's view: `integer` for
// the 16-bit fields, `text` for the code page 866 texts.
struct FieldDescription {
  RecordField field;
  std::string_view name;
  std::int16_t VehicleRecord::*integer = nullptr;
  std::string VehicleRecord::*text = nullptr;
  std::int16_t RecordView::*view_integer = nullptr;
  std::string_view RecordView::*view_text = nullptr;
  // The values a search offers for the field; empty: those the register holds.
  std::span<const std::string_view> fixed_values{};
};

// In field order.
inline constexpr std::array<FieldDescription, 10> field_table = {{
    {.field = RecordField::number,
     .name = "number",
     .integer = &VehicleRecord::number,
     .view_integer = &RecordView::number},
    {.field = RecordField::make,
     .name = "make",
     .text = &VehicleRecord::make,
     .view_text = &RecordView::make},
    {.field = RecordField::year,
     .name = "year",
     .integer = &VehicleRecord::year,
     .view_integer = &RecordView::year},
    {.field = RecordField::engine_no,
     .name = "engine_no",
     .integer = &VehicleRecord::engine_no,
     .view_integer = &RecordView::engine_no},
    {.field = RecordField::chassis_no,
     .name = "chassis_no",
     .integer = &VehicleRecord::chassis_no,
     .view_integer = &RecordView::chassis_no},
    {.field = RecordField::plate,
     .name = "plate",
     .text = &VehicleRecord::plate,
     .view_text = &RecordView::plate},
    {.field = RecordField::surname,
     .name = "surname",
     .text = &VehicleRecord::surname,
     .view_text = &RecordView::surname},
    {.field = RecordField::first_name,
     .name = "first_name",
     .text = &VehicleRecord::first_name,
     .view_text = &RecordView::first_name},
    {.field = RecordField::patronymic,
     .name = "patronymic",
     .text = &VehicleRecord::patronymic,
     .view_text = &RecordView::patronymic},
    {.field = RecordField::district,
     .name = "district",
     .text = &VehicleRecord::district,
     .view_text = &RecordView::district,
     .fixed_values = district_names},
}};

inline constexpr std::size_t field_count = field_table.size();

constexpr const FieldDescription& describe(RecordField f) {
  return field_table[static_cast<std::size_t>(f)];
}

constexpr bool is_integer_field(RecordField f) {
  return describe(f).integer != nullptr;
}

// Every field, in field order.
inline constexpr std::array<RecordField, field_count> all_fields = [] {
  std::array<RecordField, field_count> fields{};
  for (std::size_t i = 0; i < field_count; ++i) fields[i] = field_table[i].field;
  return fields;
}();

static_assert(
    [] {
      for (std::size_t i = 0; i < field_count; ++i) {
        const FieldDescription& d = field_table[i];
        if (static_cast<std::size_t>(d.field) != i || (d.integer == nullptr) == (d.text == nullptr))
          return false;
      }
      return true;
    }(),
    "the field table is in field order and each field has exactly one accessor");

// The field of a record; `f` must be of the accessor's kind.
inline std::int16_t& integer_field(VehicleRecord& r, RecordField f) {
  assert(is_integer_field(f));
  return r.*describe(f).integer;
}
inline std::int16_t integer_field(const VehicleRecord& r, RecordField f) {
  assert(is_integer_field(f));
  return r.*describe(f).integer;
}
inline std::string& text_field(VehicleRecord& r, RecordField f) {
  assert(!is_integer_field(f));
  return r.*describe(f).text;
}
inline const std::string& text_field(const VehicleRecord& r, RecordField f) {
  assert(!is_integer_field(f));
  return r.*describe(f).text;
}
inline std::int16_t integer_field(const RecordView& r, RecordField f) {
  assert(is_integer_field(f));
  return r.*describe(f).view_integer;
}
inline std::string_view text_field(const RecordView& r, RecordField f) {
  assert(!is_integer_field(f));
  return r.*describe(f).view_text;
}

FieldValue field_value(const RecordView& r, RecordField f);

// Integers compare by value, texts byte for byte over their whole length.
bool field_equals(const RecordView& r, RecordField f, const FieldValue& value);

}  // namespace avto
