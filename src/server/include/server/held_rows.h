#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "records/record_store.h"
#include "server/server_tables.h"

namespace avto {

// Which row of the server each record of the store is: a correction or a
// removal names the row, and the change log names the rows it removes.
class HeldRows final {
 public:
  void hold(RecordRef ref, RowId row);
  void forget(RecordRef ref);
  void clear();
  void reserve(std::size_t rows);

  std::optional<RowId> row_of(RecordRef ref) const;
  std::optional<RecordRef> ref_of(std::int64_t key) const;

 private:
  std::unordered_map<std::uint32_t, RowId> rows_;
  std::unordered_map<std::int64_t, std::uint32_t> refs_;
};

}  // namespace avto
