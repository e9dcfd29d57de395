/*
 * Lets code that loops over fields reach a record's members through a RecordField value. The
 * integer and text accessors each share one switch, and field_value and field_equals ask
 * is_integer_field which of the two applies.
 */
#include "register/vehicle_record.h"

#include <cassert>

namespace avto {

namespace {

// Record is deduced as const or not, and auto& follows it, so one switch serves both the writable
// and the read-only accessor.
template <typename Record>
auto& integer_of(Record& r, RecordField f) {
  switch (f) {
    case RecordField::number:
      return r.number;
    case RecordField::year:
      return r.year;
    case RecordField::engine_no:
      return r.engine_no;
    // The caller must pass an integer field: a text field stops at the assert.
    default:
      assert(f == RecordField::chassis_no);
      return r.chassis_no;
  }
}

template <typename Record>
auto& text_of(Record& r, RecordField f) {
  switch (f) {
    case RecordField::make:
      return r.make;
    case RecordField::plate:
      return r.plate;
    case RecordField::surname:
      return r.surname;
    case RecordField::first_name:
      return r.first_name;
    case RecordField::patronymic:
      return r.patronymic;
    default:
      assert(f == RecordField::district);
      return r.district;
  }
}

}  // namespace

std::int16_t& integer_field(VehicleRecord& r, RecordField f) {
  return integer_of(r, f);
}
std::int16_t integer_field(const VehicleRecord& r, RecordField f) {
  return integer_of(r, f);
}
std::string& text_field(VehicleRecord& r, RecordField f) {
  return text_of(r, f);
}
const std::string& text_field(const VehicleRecord& r, RecordField f) {
  return text_of(r, f);
}

FieldValue field_value(const VehicleRecord& r, RecordField f) {
  if (is_integer_field(f)) return integer_field(r, f);
  return text_field(r, f);
}

bool field_equals(const VehicleRecord& r, RecordField f, const FieldValue& value) {
  if (is_integer_field(f)) {
    // get_if gives null when the variant holds the other type, so a text compared with an integer
    // field is unequal and nothing is thrown.
    const auto* n = std::get_if<std::int16_t>(&value);
    return n && *n == integer_field(r, f);
  }
  const auto* s = std::get_if<std::string>(&value);
  return s && *s == text_field(r, f);
}

}  // namespace avto
