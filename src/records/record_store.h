#pragma once

#include <cstdint>
#include <ranges>
#include <span>
#include <vector>

#include "records/record_fields.h"

namespace avto {

// Told of every record a command appends to or removes from a store, as
// the change is made: what keeps a journal of the unsaved changes.
class StoreObserver {
 public:
  virtual void record_appended(const VehicleRecord& record) = 0;
  virtual void record_removed(const VehicleRecord& record) = 0;

 protected:
  ~StoreObserver() = default;
};

// The register in memory: records in the order they were appended.
// Duplicates are allowed; nothing re-sorts the store.
//
// An observer watches one store object, not its records: copying or
// assigning a store neither carries nor replaces it, so a load that assigns
// the records it read is no change to observe.
class RecordStore {
 public:
  void watch(StoreObserver* observer) { observer_.watcher = observer; }

  void append_record(VehicleRecord record);

  // Takes out the first record equal to `record`; false when there is none.
  bool remove_record(const VehicleRecord& record);

  // Empties the store without telling the observer: not a command's change.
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
  struct ObserverSlot {
    ObserverSlot() = default;
    ObserverSlot(const ObserverSlot&) {}
    ObserverSlot& operator=(const ObserverSlot&) { return *this; }
    StoreObserver* watcher = nullptr;
  };

  std::vector<VehicleRecord> records_;
  ObserverSlot observer_;
};

}  // namespace avto
