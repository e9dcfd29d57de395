#include "records/record_store.h"

#include <algorithm>
#include <limits>

namespace avto {

void RecordStore::append_record(VehicleRecord record) {
  records_.push_back(std::move(record));
  if (observer_.watcher) observer_.watcher->record_appended(records_.back());
}

bool RecordStore::remove_record(const VehicleRecord& record) {
  const auto found = std::ranges::find(records_, record);
  if (found == records_.end()) return false;
  // Told first: `record` may be the very element that goes.
  if (observer_.watcher) observer_.watcher->record_removed(*found);
  records_.erase(found);
  return true;
}

std::int16_t RecordStore::next_record_number() const {
  if (records_.empty()) return 1;
  constexpr int top = std::numeric_limits<std::int16_t>::max();
  const int largest = std::ranges::max(records_, {}, &VehicleRecord::number).number;
  if (largest < top) return static_cast<std::int16_t>(largest + 1);

  std::vector<bool> taken(top + 1);
  for (const VehicleRecord& r : records_)
    if (r.number > 0) taken[r.number] = true;
  for (int n = 1; n <= top; ++n)
    if (!taken[n]) return static_cast<std::int16_t>(n);
  return 1;
}

}  // namespace avto
