#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>

namespace avto {

// One vehicle passport. Texts are code page 866 bytes, kept exactly as
// entered or read: nothing is trimmed or normalised.
struct VehicleRecord {
  std::int16_t number = 0;
  std::string make;
  std::int16_t year = 0;
  std::int16_t engine_no = 0;
  std::int16_t chassis_no = 0;
  std::string plate;
  std::string surname;
  std::string first_name;
  std::string patronymic;
  std::string district;

  friend bool operator==(const VehicleRecord&, const VehicleRecord&) = default;
};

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

inline constexpr std::array<RecordField, 10> all_fields = {
    RecordField::number,     RecordField::make,    RecordField::year,    RecordField::engine_no,
    RecordField::chassis_no, RecordField::plate,   RecordField::surname, RecordField::first_name,
    RecordField::patronymic, RecordField::district};

// A value of one field: an integer for the four integer fields, else a text.
using FieldValue = std::variant<std::int16_t, std::string>;

constexpr bool is_integer_field(RecordField f) {
  return f == RecordField::number || f == RecordField::year || f == RecordField::engine_no ||
         f == RecordField::chassis_no;
}

std::int16_t& integer_field(VehicleRecord& r, RecordField f);
std::int16_t integer_field(const VehicleRecord& r, RecordField f);
std::string& text_field(VehicleRecord& r, RecordField f);
const std::string& text_field(const VehicleRecord& r, RecordField f);

FieldValue field_value(const VehicleRecord& r, RecordField f);

// Integers compare by value, texts byte for byte over their whole length.
bool field_equals(const VehicleRecord& r, RecordField f, const FieldValue& value);

}  // namespace avto
