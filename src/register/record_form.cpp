/*
 * Reads one form field with the input its kind needs and writes to the record only after that
 * input succeeds, so a failed read leaves the old value.
 */
#include "register/record_form.h"

namespace avto {

bool read_field(Console& console, RecordField field, VehicleRecord& record) {
  if (is_integer_field(field)) {
    const std::optional<std::int16_t> value = console.lines.read_integer();
    if (!value) return false;
    integer_field(record, field) = *value;
  } else {
    std::optional<std::string> value = console.lines.read_line();
    if (!value) return false;
    text_field(record, field) = std::move(*value);
  }
  return true;
}

}  // namespace avto
