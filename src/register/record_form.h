#pragma once

#include <optional>
#include <string_view>

#include "platform/console.h"
#include "register/vehicle_record.h"

namespace avto {

// Reads one field of a record form into `record`: a line for a text, a whole
// number for an integer field. False when the input gives up.
bool read_field(Console& console, RecordField field, VehicleRecord& record);

}  // namespace avto
