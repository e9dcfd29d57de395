/*
 * Keeps a vector sorted by ref, searched by halving, and a hash map from row key to ref for the
 * opposite direction. Holding and forgetting a row update both. A forgotten entry stays in the
 * vector with its key set to gone until a sweep, so code that walks the vector has to skip such
 * entries.
 */
#include "server/held_rows.h"

#include <algorithm>

namespace avto {

void HeldRows::hold(RecordRef ref, RowId row, std::int64_t place) {
  // At the end, as the store hands refs out; one given out of order still
  // finds its place.
  if (held_.empty() || held_.back().ref < ref)
    held_.push_back({ref, row, place});
  else
    held_.insert(std::ranges::upper_bound(held_, ref, {}, &Held::ref), Held{ref, row, place});
  by_key_[row.key] = ref;
}

void HeldRows::clear() {
  held_.clear();
  by_key_.clear();
  gone_ = 0;
}

void HeldRows::reserve(std::size_t rows) {
  held_.reserve(rows);
  by_key_.reserve(rows);
}

template <typename Self>
auto HeldRows::find(Self& self, RecordRef ref) {
  // Forgotten entries keep their ref, so the order this search relies on still holds; the key
  // check then turns them away.
  const auto found = std::ranges::lower_bound(self.held_, ref, {}, &Held::ref);
  return found != self.held_.end() && found->ref == ref && found->row.key != gone
             ? found
             : self.held_.end();
}

void HeldRows::forget(RecordRef ref) {
  const auto found = find(*this, ref);
  if (found == held_.end()) return;
  // Has to run before the key is overwritten below, since the map entry is found by it.
  by_key_.erase(found->row.key);
  // Marked, and swept out once they are half: forgetting many of a large
  // register's rows moves the rest once, not once each.
  found->row.key = gone;
  // With five entries 5 / 2 is 2, so the third one forgotten starts the sweep and two stay, in
  // their old order.
  if (++gone_ > held_.size() / 2) {
    std::erase_if(held_, [](const Held& h) { return h.row.key == gone; });
    gone_ = 0;
  }
}

std::optional<RowId> HeldRows::row_of(RecordRef ref) const {
  const auto found = find(*this, ref);
  if (found == held_.end()) return std::nullopt;
  return found->row;
}

std::optional<std::int64_t> HeldRows::place_of(RecordRef ref) const {
  const auto found = find(*this, ref);
  if (found == held_.end()) return std::nullopt;
  return found->place;
}

std::optional<RecordRef> HeldRows::ref_of(std::int64_t key) const {
  const auto found = by_key_.find(key);
  if (found == by_key_.end()) return std::nullopt;
  return found->second;
}

std::int64_t HeldRows::last_place() const {
  const auto last = std::ranges::find_if(held_.rbegin(), held_.rend(),
                                         [](const Held& h) { return h.row.key != gone; });
  return last == held_.rend() ? 0 : last->place;
}

std::vector<RecordRef> HeldRows::refs_after(std::int64_t place) const {
  std::vector<RecordRef> refs;
  // Relies on places not falling as refs rise; with places 10, 20 and 30 and an argument of 20, it
  // starts at 30.
  for (auto h = std::ranges::upper_bound(held_, place, {}, &Held::place); h != held_.end(); ++h)
    if (h->row.key != gone) refs.push_back(h->ref);
  return refs;
}

}  // namespace avto
