#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <ranges>
#include <vector>

#include "records/record_fields.h"

namespace avto {

// Told of every record a command appends to or removes from a store, as
// the change is made: what keeps a journal of the unsaved changes.
class StoreObserver {
 public:
  virtual void record_appended(const RecordView& record) = 0;
  virtual void record_removed(const RecordView& record) = 0;
  // One change: `old` taken out, `replacement` appended at the end.
  virtual void record_replaced(const RecordView& old, const RecordView& replacement) = 0;

 protected:
  ~StoreObserver() = default;
};

// The register in memory: records in the order they were appended.
// Duplicates are allowed; nothing re-sorts the store.
//
// A record is a small fixed-size entry; its texts lie one after another in
// large blocks shared by many records, so that a register of millions of
// records takes about what its file takes. Records are read as RecordViews,
// whose texts stay valid while the store lives and is not cleared: appending
// and removing other records moves no text. The texts of a removed record
// stay in their block until the store is cleared or replaced.
//
// An observer watches one store object, not its records: moving a store
// neither carries nor replaces it, so a load that moves in the records it
// read is no change to observe. A store is never copied.
class RecordStore {
 public:
  RecordStore() = default;
  RecordStore(RecordStore&&) noexcept = default;
  RecordStore& operator=(RecordStore&&) noexcept = default;

  void watch(StoreObserver* observer) { observer_.watcher = observer; }

  // A text longer than 65535 bytes (far beyond a line of the file) is
  // std::length_error.
  void append_record(const VehicleRecord& record) { append_view(view_of(record)); }
  // The same for a record as another store, or a line being read, views it.
  void append_view(const RecordView& record);

  // Takes out the first record equal to `record`; false when there is none.
  bool remove_record(const VehicleRecord& record) { return remove_view(view_of(record)); }
  bool remove_view(const RecordView& record);

  // A correction: takes out the first record equal to `old` and appends
  // `replacement` at the end, told to the observer as one change; false,
  // and nothing changed, when there is no such record.
  bool replace_record(const VehicleRecord& old, const VehicleRecord& replacement);

  // Empties the store without telling the observer: not a command's change.
  void remove_all_records();
  // Takes out the record at `index` (below size()) without telling the
  // observer: how a register kept elsewhere follows the changes made there.
  void remove_record_at(std::size_t index);
  // Puts a record before the one at `index`, without telling the observer.
  void insert_record_at(std::size_t index, const VehicleRecord& record);

  // Moves every record of `other` to the end of this store, texts and all,
  // without copying a text and without telling the observer: how a load
  // joins the pieces it read in parallel.
  void absorb(RecordStore&& other);

  std::size_t size() const { return entries_.size(); }

  // The records in store order, as views; random access.
  auto all_records() const {
    return entries_ | std::views::transform([](const Entry& e) { return e.view(); });
  }

  // The records whose field equals the value, in store order, found as the
  // result is walked.
  auto find_records_by_field(RecordField field, FieldValue value) const {
    return all_records() |
           std::views::filter([field, value = std::move(value)](const RecordView& r) {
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

  // Room for texts of `bytes` in all in one block, for a load that knows
  // how much it is about to append. Changes nothing else.
  void reserve_text(std::size_t bytes);

 private:
  // One record: its integers, and its six texts one after another.
  struct Entry {
    const char* texts;
    std::int16_t integers[4];  // number, year, engine_no, chassis_no
    std::uint16_t lengths[6];  // make, plate, surname, first_name, patronymic, district
    RecordView view() const;
  };

  // Stays with its store: a store moved elsewhere does not take its observer along.
  struct ObserverSlot {
    ObserverSlot() = default;
    ObserverSlot(ObserverSlot&&) noexcept {}
    ObserverSlot& operator=(ObserverSlot&&) noexcept { return *this; }
    StoreObserver* watcher = nullptr;
  };

  char* text_room(std::size_t bytes);
  // Appends without telling the observer.
  const Entry& add_entry(const RecordView& record);
  // The first record equal to `record`.
  std::deque<Entry>::iterator find_entry(const RecordView& record);

  // A deque: growing never moves the entries nor doubles their room.
  std::deque<Entry> entries_;
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* free_ = nullptr;  // the unused end of the last block
  std::size_t left_ = 0;
  ObserverSlot observer_;
};

}  // namespace avto
