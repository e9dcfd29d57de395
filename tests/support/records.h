#pragma once

// Records for the tests; header-only, for the tests that link the records layer.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "records/record_store.h"
#include "support/record_printer.h"
#include "system/cp866.h"

namespace avto::test {

// A record from UTF-8 texts, stored as code page 866 as the register holds them.
inline VehicleRecord passport(std::int16_t number, std::string_view make, std::int16_t year,
                              std::int16_t engine_no, std::int16_t chassis_no,
                              std::string_view plate, std::string_view surname,
                              std::string_view first_name, std::string_view patronymic,
                              std::string_view district) {
  return {number,
          utf8_to_cp866(make),
          year,
          engine_no,
          chassis_no,
          utf8_to_cp866(plate),
          utf8_to_cp866(surname),
          utf8_to_cp866(first_name),
          utf8_to_cp866(patronymic),
          utf8_to_cp866(district)};
}

// A record with every field filled, each text one letter; `make` tells
// records of one number apart.
inline VehicleRecord record(std::int16_t number, std::string make = "M") {
  return {number, std::move(make), 1985, 100, 200, "P", "S", "F", "O", "D"};
}

// A record with only a number and a make, every other field zero or empty.
inline VehicleRecord bare_record(std::int16_t number, std::string make = "M") {
  VehicleRecord r;
  r.number = number;
  r.make = std::move(make);
  return r;
}

// A record told apart from others by its number and its plate, "А" and the number.
inline VehicleRecord numbered(std::int16_t number) {
  return passport(number, "Волга", 1985, 100, 200, "А" + std::to_string(number), "Иванов", "Иван",
                  "Ильич", "Южный");
}

// The record of the made-up line the database file tests start from; `make`
// and `plate` are bytes, to vary.
inline VehicleRecord example_record(std::int16_t number,
                                    std::string make = utf8_to_cp866("Модель-1"),
                                    std::string plate = utf8_to_cp866("А123АА")) {
  return {number,
          std::move(make),
          1985,
          10234,
          20567,
          std::move(plate),
          utf8_to_cp866("Фамилия"),
          utf8_to_cp866("Имя"),
          utf8_to_cp866("Отчество"),
          utf8_to_cp866("Южный")};
}

// A second store with the same records, for a test that starts over from
// one register: the program never copies a store.
inline RecordStore copy_of(const RecordStore& store) {
  RecordStore copy;
  for (const RecordView r : store.all_records()) copy.append_view(r);
  return copy;
}

// The store's records in store order, as a vector to compare.
inline std::vector<VehicleRecord> records_of(const RecordStore& store) {
  return {store.all_records().begin(), store.all_records().end()};
}

// The numbers of the store's records in store order.
inline std::vector<std::int16_t> record_numbers(const RecordStore& store) {
  std::vector<std::int16_t> numbers;
  for (const RecordView& r : store.all_records()) numbers.push_back(r.number);
  return numbers;
}

}  // namespace avto::test
