#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace avto {

// Work cut into slices and run on every core at once: the passes over a
// whole register (its load, its save, what a menu of millions of items
// gathers when it opens).

// The cores every pass runs on: those the machine has, counted once.
int core_count();

// Runs `work(slice)` for slices 0 to slices - 1, each on the next free core
// (the calling thread being one), and returns when every slice is done; a
// single slice runs on the calling thread alone. When a slice throws, the
// slices not yet begun are left, and the first exception is rethrown once
// those begun have ended.
void parallel_for(int slices, const std::function<void(int slice)>& work);

// How many slices a pass over `count` items takes: one while it is short,
// else a few for each core, so that a core the machine keeps busy
// elsewhere holds up only a small share of the pass.
int slice_count(int count);

// What `add_slice(first, last, summary)` gathers of items [first, last),
// for slices of [0, count), joined in order: `join(later)` takes in a
// summary of items after those it holds.
template <class Summary, class AddSlice>
Summary summarise(int count, const AddSlice& add_slice) {
  const int slices = slice_count(count);
  const auto start = [&](int slice) {
    return static_cast<int>(static_cast<long long>(count) * slice / slices);
  };
  std::vector<Summary> parts(static_cast<std::size_t>(slices));
  parallel_for(slices, [&](int s) {
    // Gathered apart: summaries side by side would share cache lines.
    Summary part;
    add_slice(start(s), start(s + 1), part);
    parts[static_cast<std::size_t>(s)] = std::move(part);
  });
  for (std::size_t s = 1; s < parts.size(); ++s) parts.front().join(parts[s]);
  return parts.front();
}

}  // namespace avto
