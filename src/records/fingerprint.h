#pragma once

#include <cstdint>
#include <span>

#include "records/vehicle_record.h"

namespace avto {

// A 64-bit fingerprint of a register: its records in order, every field.
// Two registers with the same records in the same order have the same one;
// it tells, after a crash, whether a file holds exactly a register saved.
std::uint64_t fingerprint(std::span<const VehicleRecord> records);

}  // namespace avto
