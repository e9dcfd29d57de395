#pragma once

#include <span>
#include <string_view>

#include "records/record_fields.h"
#include "widgets/console.h"

namespace avto {

// Puts a value in front of the pending keys, so that the next line input
// starts as if the operator had typed it: the characters are pushed back
// last first. A value the pending keys cannot carry as typed (longer than a
// line takes, or holding bytes that are editing keys) is handed to the line
// editor whole instead, so that Enter keeps it unchanged.
void prefill_line_input(Console& console, std::string_view text);

// Reads one field of a record form into `record`: a line for a text, a whole
// number for an integer field. False when the input gives up.
bool read_field(Console& console, RecordField field, VehicleRecord& record);

// The fields a form asks for: all but the number, which the program gives.
inline constexpr std::span<const RecordField> form_fields = std::span(all_fields).subspan(1);

}  // namespace avto
