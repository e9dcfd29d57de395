#pragma once

#include <optional>
#include <string_view>

#include "platform/console.h"
#include "register/vehicle_record.h"

namespace avto {

// One line of a record form: a field and the text written before its value.
struct FormLine {
  RecordField field;
  std::string_view text;
};

// Puts a value in front of the pending keys, so that the next line input
// starts as if the operator had typed it: the characters are pushed back
// last first. A value the pending keys cannot carry as typed (longer than a
// line takes, or holding bytes that are editing keys) is handed to the line
// editor whole instead, so that Enter keeps it unchanged.
void prefill_line_input(Console& console, std::string_view text);

// Reads one field of a record form into `record`: a line for a text, a whole
// number for an integer field. False when the input gives up.
bool read_field(Console& console, RecordField field, VehicleRecord& record);

}  // namespace avto
