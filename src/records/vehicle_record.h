#pragma once

#include <cstdint>
#include <string>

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

}  // namespace avto
