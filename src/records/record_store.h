#pragma once

#include <cstdint>
#include <ranges>
#include <span>
#include <vector>

#include "records/record_fields.h"

namespace avto {

// The register in memory: records in the order they were appended.
// Duplicates are allowed; nothing re-sorts the store.
class RecordStore {
 public:
  void append_record(VehicleRecord record) { records_.push_back(std::move(record)); }

  // Takes out the first record equal to `record`; false when there is none.
  bool remove_record(const VehicleRecord& record);

  void remove_all_records() { records_.clear(); }

  // Room for `count` records in all, so that a load of known size appends
  // without moving the store. Changes nothing else.
  void reserve(std::size_t count) { records_.reserve(count); }

  std::span<const VehicleRecord> all_records() const { return records_; }

  // The records whose field equals the value, in store order, found as the
  // result is walked.
  auto find_records_by_field(RecordField field, FieldValue value) const {
    return records_ | std::views::filter([field, value = std::move(value)](const VehicleRecord& r) {
             return field_equals(r, field, value);
           });
  }

  auto find_record_by_number(std::int16_t number) const {
    return find_records_by_field(RecordField::number, number);
  }

  // One more than the largest number; 1 for an empty store. When the largest
  // is 32767, the smallest positive number that no record holds (1 when
  // every one is taken).
  std::int16_t next_record_number() const;

 private:
  std::vector<VehicleRecord> records_;
};

}  // namespace avto
