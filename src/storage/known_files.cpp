#include "storage/known_files.h"

#include <algorithm>

namespace avto {

namespace {

// Both absent, or one file of the same size and time.
bool as_seen(const FileIdentity& now, const FileIdentity& seen) {
  if (!now.exists || !seen.exists) return now.exists == seen.exists;
  return now.same_file(seen) && now.size == seen.size && now.mtime_ns == seen.mtime_ns;
}

}  // namespace

void KnownFiles::note(const FileIdentity& file) {
  const std::string entry = canonical_name(file.path);
  // The file's other names see what this one sees: a save through one hard
  // link is no outside change for the others.
  for (Known& known : files_)
    if (known.seen.same_file(file)) known.seen = file;
  std::erase_if(files_, [&](const Known& known) { return known.entry == entry; });
  files_.push_back({entry, file});
}

// The entry itself, else the file under another entry.
const KnownFiles::Known* KnownFiles::find(const std::string& entry, const FileIdentity& now) const {
  const auto by_entry = std::ranges::find(files_, entry, &Known::entry);
  if (by_entry != files_.end()) return &*by_entry;
  const auto by_file =
      std::ranges::find_if(files_, [&](const Known& known) { return known.seen.same_file(now); });
  return by_file != files_.end() ? &*by_file : nullptr;
}

bool KnownFiles::changed_on_disk(const std::string& name) const {
  const FileIdentity now = FileIdentity::of(name);
  const Known* known = find(canonical_name(name), now);
  return known != nullptr && !as_seen(now, known->seen);
}

}  // namespace avto
