#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "records/record_store.h"
#include "server/server_tables.h"

namespace avto {

// Which row of the server each record of the store is: a correction or a
// removal names the row, and the change log names the rows it removes.
// Kept in the store's ref order, which is the order the store appends in,
// so that holding the rows of a register loaded costs one pass.
class HeldRows final {
 public:
  void hold(RecordRef ref, RowId row);
  void forget(RecordRef ref);
  void clear() { held_.clear(); }
  void reserve(std::size_t rows) { held_.reserve(rows); }

  std::optional<RowId> row_of(RecordRef ref) const;
  // A walk through the rows: the change log names few at a time.
  std::optional<RecordRef> ref_of(std::int64_t key) const;

 private:
  struct Held {
    RecordRef ref;
    RowId row;
  };
  std::vector<Held>::const_iterator find(RecordRef ref) const;

  std::vector<Held> held_;
};

}  // namespace avto
