#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

namespace avto {

// One vehicle passport, with texts of type Text: owned (VehicleRecord, the
// record as a value) or viewed (RecordView, a record as the store holds it,
// valid until the store changes). Texts are code page 866 bytes, kept
// exactly as entered or read: nothing is trimmed or normalised.
template <class Text>
struct BasicRecord {
  std::int16_t number = 0;
  Text make;
  std::int16_t year = 0;
  std::int16_t engine_no = 0;
  std::int16_t chassis_no = 0;
  Text plate;
  Text surname;
  Text first_name;
  Text patronymic;
  Text district;

  // A view of the store's record as a value of its own.
  operator BasicRecord<std::string>() const requires std::same_as<Text, std::string_view> {
    return {number,
            std::string(make),
            year,
            engine_no,
            chassis_no,
            std::string(plate),
            std::string(surname),
            std::string(first_name),
            std::string(patronymic),
            std::string(district)};
  }

  friend bool operator==(const BasicRecord&, const BasicRecord&) = default;
};

using VehicleRecord = BasicRecord<std::string>;
using RecordView = BasicRecord<std::string_view>;

// A view of a record's own texts, valid while the record lives unchanged.
inline RecordView view_of(const VehicleRecord& r) {
  return {r.number, r.make,    r.year,       r.engine_no,  r.chassis_no,
          r.plate,  r.surname, r.first_name, r.patronymic, r.district};
}

inline bool operator==(const RecordView& view, const VehicleRecord& record) {
  return view == view_of(record);
}

}  // namespace avto
