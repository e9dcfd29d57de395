#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <ranges>
#include <vector>

#include "records/record_fields.h"

namespace avto {

// A record of one store, as the store names it from the moment it holds
// the record: the name stays with the record while records before and after
// it come and go, and is never given to another record of that store.
struct RecordRef {
  std::uint32_t id = 0;
  friend auto operator<=>(const RecordRef&, const RecordRef&) = default;
};

// A record with the name the store gave it.
struct HeldRecord {
  RecordRef ref;
  RecordView record;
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
// Every record appended gets a RecordRef, by which a change names it. The
// store only ever appends and removes, so the refs of its records rise in
// store order. A store is never copied; a store moved takes its refs along.
class RecordStore final {
 public:
  RecordStore() = default;
  RecordStore(RecordStore&&) noexcept = default;
  RecordStore& operator=(RecordStore&&) noexcept = default;

  // A text longer than 65535 bytes (far beyond a line of the file) is
  // std::length_error, the store unchanged.
  RecordRef append_record(const VehicleRecord& record) { return append_view(view_of(record)); }
  // The same for a record as another store, or a line being read, views it.
  RecordRef append_view(const RecordView& record);
  // Throws what append_record() would throw for `record`, changing nothing.
  static void check_fits(const RecordView& record);

  // Takes out the record; false when the store does not hold it.
  bool remove_record(RecordRef which);
  // Takes out every record of `which` that the store holds, in one pass
  // over the records after the first of them: how many.
  std::size_t remove_records(std::vector<RecordRef> which);
  // A correction: takes out the record and appends `replacement` at the
  // end; the replacement's ref, or none, and nothing changed, when the store
  // does not hold the record.
  std::optional<RecordRef> replace_record(RecordRef which, const VehicleRecord& replacement);

  // The same for the first record equal to `record`, as a change written
  // down by its values is made again.
  bool remove_record(const VehicleRecord& record);
  bool replace_record(const VehicleRecord& old, const VehicleRecord& replacement);

  // The first record equal to `record`.
  std::optional<RecordRef> find_equal(const RecordView& record) const;
  // The record, while the store holds it.
  std::optional<RecordView> record(RecordRef which) const;

  // Empties the store.
  void remove_all_records();

  // Moves every record of `other` to the end of this store, texts and all,
  // without copying a text: how a load joins the pieces it read in parallel.
  // They get this store's refs.
  void absorb(RecordStore&& other);

  std::size_t size() const { return entries_.size(); }

  // The records in store order, as views; random access.
  auto all_records() const {
    return entries_ | std::views::transform([](const Entry& e) { return e.view(); });
  }
  // The same with their refs.
  auto held_records() const {
    return entries_ | std::views::transform([](const Entry& e) { return e.held(); });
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

  // The same with their refs.
  auto find_held_by_number(std::int16_t number) const {
    return held_records() |
           std::views::filter([number](const HeldRecord& h) { return h.record.number == number; });
  }

  // One more than the largest number; 1 for an empty store. When the largest
  // is 32767, the smallest positive number that no record holds (1 when
  // every one is taken).
  std::int16_t next_record_number() const;

  // Room for texts of `bytes` in all in one block, for a load that knows
  // how much it is about to append. Changes nothing else.
  void reserve_text(std::size_t bytes);

 private:
  // One record: its ref, its integers, and its six texts one after another.
  struct Entry {
    const char* texts;
    std::uint32_t ref;
    std::int16_t integers[4];  // number, year, engine_no, chassis_no
    std::uint16_t lengths[6];  // make, plate, surname, first_name, patronymic, district
    RecordView view() const;
    HeldRecord held() const { return {RecordRef{ref}, view()}; }
  };

  char* text_room(std::size_t bytes);
  std::uint32_t next_ref();
  std::deque<Entry>::const_iterator find_entry(RecordRef which) const;

  // A deque: growing never moves the entries nor doubles their room.
  std::deque<Entry> entries_;
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* free_ = nullptr;  // the unused end of the last block
  std::size_t left_ = 0;
  std::uint32_t last_ref_ = 0;
};

}  // namespace avto
