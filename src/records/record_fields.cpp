/*
 * Picks integer or text access by the field's kind.
 */
#include "records/record_fields.h"

namespace avto {

FieldValue field_value(const RecordView& r, RecordField f) {
  if (is_integer_field(f)) return integer_field(r, f);
  // Copied, so the value outlives the view.
  return std::string(text_field(r, f));
}

bool field_equals(const RecordView& r, RecordField f, const FieldValue& value) {
  if (is_integer_field(f)) {
    // Null when the value holds text: no match.
    const auto* n = std::get_if<std::int16_t>(&value);
    return n && *n == integer_field(r, f);
  }
  const auto* s = std::get_if<std::string>(&value);
  return s && *s == text_field(r, f);
}

}  // namespace avto
