#include "server/held_rows.h"

#include <algorithm>

namespace avto {

void HeldRows::hold(RecordRef ref, RowId row) {
  // At the end, as the store hands refs out; one given out of order still
  // finds its place.
  if (held_.empty() || held_.back().ref < ref)
    held_.push_back({ref, row});
  else
    held_.insert(std::ranges::upper_bound(held_, ref, {}, &Held::ref), Held{ref, row});
}

std::vector<HeldRows::Held>::const_iterator HeldRows::find(RecordRef ref) const {
  const auto found = std::ranges::lower_bound(held_, ref, {}, &Held::ref);
  return found != held_.end() && found->ref == ref ? found : held_.end();
}

void HeldRows::forget(RecordRef ref) {
  const auto found = find(ref);
  if (found != held_.end()) held_.erase(found);
}

std::optional<RowId> HeldRows::row_of(RecordRef ref) const {
  const auto found = find(ref);
  if (found == held_.end()) return std::nullopt;
  return found->row;
}

std::optional<RecordRef> HeldRows::ref_of(std::int64_t key) const {
  const auto found = std::ranges::find(held_, key, [](const Held& h) { return h.row.key; });
  if (found == held_.end()) return std::nullopt;
  return found->ref;
}

}  // namespace avto
