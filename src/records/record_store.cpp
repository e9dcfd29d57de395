/*
 * Keeps vehicle records in memory as small fixed-size entries whose texts lie in shared character
 * blocks. Appending checks the text lengths, takes room from the current block, copies the texts
 * there and pushes an entry with a fresh ref. Lookups by ref are binary searches, so they depend
 * on refs rising along the deque; lookups by value walk it from the front. Removal drops entries
 * and leaves their texts in the blocks, which is why views of other records survive it.
 */
#include "records/record_store.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <stdexcept>

namespace avto {

namespace {

// A block takes the texts of many typed records; a load reserves its own.
constexpr std::size_t block_size = 64 * 1024;

}  // namespace

// The texts are cut in the order append_view() laid them down, so the two must change together.
// With lengths 4 and 6 first, make starts at offset 0, plate at 4 and surname at 10.
RecordView RecordStore::Entry::view() const {
  const char* at = texts;
  const auto next = [&at](std::uint16_t length) {
    const std::string_view text(at, length);
    at += length;
    return text;
  };
  RecordView r;
  r.number = integers[0];
  r.make = next(lengths[0]);
  r.year = integers[1];
  r.engine_no = integers[2];
  r.chassis_no = integers[3];
  r.plate = next(lengths[1]);
  r.surname = next(lengths[2]);
  r.first_name = next(lengths[3]);
  r.patronymic = next(lengths[4]);
  r.district = next(lengths[5]);
  return r;
}

char* RecordStore::text_room(std::size_t bytes) {
  // What was left of the former block is not used again. A request for 70000 bytes gets a block of
  // just that size.
  if (bytes > left_) reserve_text(std::max(bytes, block_size));
  char* room = free_;
  free_ += bytes;
  left_ -= bytes;
  return room;
}

void RecordStore::reserve_text(std::size_t bytes) {
  if (bytes <= left_) return;
  // Left uninitialised: the pages never written take no memory.
  blocks_.push_back(std::make_unique_for_overwrite<char[]>(bytes));
  // Set only after the allocation has succeeded, so a throw leaves the old free room in use.
  free_ = blocks_.back().get();
  left_ = bytes;
}

void RecordStore::check_fits(const RecordView& r) {
  // Lengths are stored in 16 bits: 65535 still fits, while 65536 would be stored as 0.
  for (const std::string_view t :
       {r.make, r.plate, r.surname, r.first_name, r.patronymic, r.district})
    // Far beyond any line of the file (43,800 bytes), which a text must fit.
    if (t.size() > std::numeric_limits<std::uint16_t>::max())
      throw std::length_error("a text of a record longer than 65535 bytes");
}

std::uint32_t RecordStore::next_ref() {
  if (last_ref_ == std::numeric_limits<std::uint32_t>::max())
    throw std::length_error("more records appended to one store than it can name");
  // The first ref is 1, so a default RecordRef, with id 0, names no record.
  return ++last_ref_;
}

RecordRef RecordStore::append_view(const RecordView& r) {
  check_fits(r);
  const std::string_view texts[6] = {r.make,       r.plate,      r.surname,
                                     r.first_name, r.patronymic, r.district};
  std::size_t total = 0;
  for (const std::string_view t : texts) total += t.size();
  Entry e{text_room(total), next_ref(), {r.number, r.year, r.engine_no, r.chassis_no}, {}};
  char* at = const_cast<char*>(e.texts);
  for (int i = 0; i < 6; ++i) {
    e.lengths[i] = static_cast<std::uint16_t>(texts[i].size());
    // An empty text may have a null data(), which memcpy must not be given even for zero bytes.
    if (!texts[i].empty()) std::memcpy(at, texts[i].data(), texts[i].size());
    at += texts[i].size();
  }
  entries_.push_back(e);
  return RecordRef{e.ref};
}

// Refs rise in store order.
std::deque<RecordStore::Entry>::const_iterator RecordStore::find_entry(RecordRef which) const {
  // Gives the first ref not below the id: among 3, 5 and 9, a search for 4 lands on 5 and fails
  // the equality test.
  const auto found = std::ranges::lower_bound(entries_, which.id, {}, &Entry::ref);
  return found != entries_.end() && found->ref == which.id ? found : entries_.end();
}

std::optional<RecordView> RecordStore::record(RecordRef which) const {
  const auto found = find_entry(which);
  if (found == entries_.end()) return std::nullopt;
  return found->view();
}

std::optional<RecordRef> RecordStore::find_equal(const RecordView& record) const {
  const auto found =
      std::ranges::find_if(entries_, [&](const Entry& e) { return e.view() == record; });
  if (found == entries_.end()) return std::nullopt;
  return RecordRef{found->ref};
}

bool RecordStore::remove_record(RecordRef which) {
  const auto found = find_entry(which);
  if (found == entries_.end()) return false;
  entries_.erase(found);
  return true;
}

std::size_t RecordStore::remove_records(std::vector<RecordRef> which) {
  if (which.empty()) return 0;
  std::ranges::sort(which);
  const auto first = std::ranges::lower_bound(entries_, which.front().id, {}, &Entry::ref);
  // Both in ref order: each entry is looked for once, from where the last was.
  auto next = which.cbegin();
  // Captures by reference, so copies of the predicate made inside remove_if share one position. A
  // ref listed twice is harmless: 7, 3, 7 against entries 3, 5, 7 removes two.
  const auto removed = [&](const Entry& e) {
    while (next != which.cend() && next->id < e.ref) ++next;
    return next != which.cend() && next->id == e.ref;
  };
  const auto kept_end = std::remove_if(first, entries_.end(), removed);
  const auto count = static_cast<std::size_t>(entries_.end() - kept_end);
  entries_.erase(kept_end, entries_.end());
  return count;
}

std::optional<RecordRef> RecordStore::replace_record(RecordRef which,
                                                     const VehicleRecord& replacement) {
  if (find_entry(which) == entries_.end()) return std::nullopt;
  // Appended first: a text too long throws with the store as it was. The
  // old entry stays where it was, before the new one.
  const RecordRef added = append_record(replacement);
  // Searched for again because push_back invalidates deque iterators.
  entries_.erase(find_entry(which));
  return added;
}

bool RecordStore::remove_record(const VehicleRecord& record) {
  const std::optional<RecordRef> found = find_equal(view_of(record));
  return found && remove_record(*found);
}

bool RecordStore::replace_record(const VehicleRecord& old, const VehicleRecord& replacement) {
  const std::optional<RecordRef> found = find_equal(view_of(old));
  return found && replace_record(*found, replacement);
}

// last_ref_ is kept, so refs given out before the clearing are not reused.
void RecordStore::remove_all_records() {
  entries_.clear();
  blocks_.clear();
  free_ = nullptr;
  left_ = 0;
}

void RecordStore::absorb(RecordStore&& other) {
  for (Entry e : other.entries_) {
    // Both stores number from 1, so the old refs could clash or break the rising order. The text
    // pointers stay good, since moving a block's unique_ptr does not move its characters.
    e.ref = next_ref();
    entries_.push_back(e);
  }
  for (auto& block : other.blocks_) blocks_.push_back(std::move(block));
  // This store's own free room stays last: its block is still the one to fill.
  other.entries_.clear();
  other.blocks_.clear();
  other.free_ = nullptr;
  other.left_ = 0;
}

std::int16_t RecordStore::next_record_number() const {
  if (entries_.empty()) return 1;
  constexpr int top = std::numeric_limits<std::int16_t>::max();
  const int largest =
      std::ranges::max(entries_, {}, [](const Entry& e) { return e.integers[0]; }).integers[0];
  if (largest < top) return static_cast<std::int16_t>(largest + 1);

  // Indexed by the number itself, so zero and negative numbers are passed over. Numbers 1, 2, 4
  // and 32767 give 3.
  std::vector<bool> taken(top + 1);
  for (const Entry& e : entries_)
    if (e.integers[0] > 0) taken[e.integers[0]] = true;
  for (int n = 1; n <= top; ++n)
    if (!taken[n]) return static_cast<std::int16_t>(n);
  return 1;
}

}  // namespace avto
