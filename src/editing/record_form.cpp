/*
 * Puts a value into the next line input for editing, and reads a form's answer back into a record.
 */
#include "editing/record_form.h"

#include <algorithm>
#include <ranges>
#include <string>

namespace avto {

void prefill_line_input(Console& console, std::string_view text) {
  const bool typeable =
      text.size() <= LineEditor::max_length && std::ranges::all_of(text, [](char c) {
        // Without the cast, a byte such as 0x80 could arrive as a negative char instead of 128.
        return LineEditor::is_typed_character(static_cast<std::uint8_t>(c));
      });
  if (!typeable) {
    console.lines.preset(std::string(text));
    return;
  }
  // For "AB", B is pushed and then A, so A is read first.
  for (const char c : std::views::reverse(text))
    console.keyboard.push_back_char(static_cast<std::uint8_t>(c));
}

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
