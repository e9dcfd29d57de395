#include "server/held_rows.h"

namespace avto {

void HeldRows::hold(RecordRef ref, RowId row) {
  rows_[ref.id] = row;
  refs_[row.key] = ref.id;
}

void HeldRows::forget(RecordRef ref) {
  const auto found = rows_.find(ref.id);
  if (found == rows_.end()) return;
  refs_.erase(found->second.key);
  rows_.erase(found);
}

void HeldRows::clear() {
  rows_.clear();
  refs_.clear();
}

void HeldRows::reserve(std::size_t rows) {
  rows_.reserve(rows);
  refs_.reserve(rows);
}

std::optional<RowId> HeldRows::row_of(RecordRef ref) const {
  const auto found = rows_.find(ref.id);
  if (found == rows_.end()) return std::nullopt;
  return found->second;
}

std::optional<RecordRef> HeldRows::ref_of(std::int64_t key) const {
  const auto found = refs_.find(key);
  if (found == refs_.end()) return std::nullopt;
  return RecordRef{found->second};
}

}  // namespace avto
