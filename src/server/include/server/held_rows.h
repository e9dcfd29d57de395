#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "records/record_store.h"
#include "server/server_tables.h"

namespace avto {

// Which row of the server each record of the store is, and its place in
// the register's order: a correction or a removal names the row, and the
// change feed names the rows it changes by their keys. Kept in the store's
// ref order, which is the order the store appends in and the order of the
// places, so that holding the rows of a register loaded costs one pass;
// each is found in constant or logarithmic time.
class HeldRows final {
 public:
  void hold(RecordRef ref, RowId row, std::int64_t place = 0);
  void forget(RecordRef ref);
  void clear();
  void reserve(std::size_t rows);

  std::optional<RowId> row_of(RecordRef ref) const;
  std::optional<std::int64_t> place_of(RecordRef ref) const;
  std::optional<RecordRef> ref_of(std::int64_t key) const;
  // The place of the last row held; 0 when none is.
  std::int64_t last_place() const;
  // The records held whose places come after `place`, in order.
  std::vector<RecordRef> refs_after(std::int64_t place) const;

 private:
  struct Held {
    RecordRef ref;
    RowId row;
    std::int64_t place;
  };
  // The key of a row forgotten but not yet swept out; no row has it.
  static constexpr std::int64_t gone = 0;
  // The entry of a row still held, or the end; for either constness.
  template <typename Self>
  static auto find(Self& self, RecordRef ref);

  std::vector<Held> held_;
  std::unordered_map<std::int64_t, RecordRef> by_key_;
  std::size_t gone_ = 0;
};

}  // namespace avto
