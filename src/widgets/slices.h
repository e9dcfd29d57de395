#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace avto {

// A pass over a long list in slices, on every core at once: what a menu of
// millions of items gathers when it opens.

// How many slices a pass over `count` items takes: one while it is short,
// else a few for each core, so that a core the machine keeps busy
// elsewhere holds up only a small share of the pass.
int slice_count(int count);

// Runs `work(slice)` for slices 0 to slices - 1, each on the next free
// core; returns when every slice is done.
void run_slices(int slices, const std::function<void(int slice)>& work);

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
  run_slices(slices, [&](int s) {
    // Gathered apart: summaries side by side would share cache lines.
    Summary part;
    add_slice(start(s), start(s + 1), part);
    parts[static_cast<std::size_t>(s)] = std::move(part);
  });
  for (std::size_t s = 1; s < parts.size(); ++s) parts.front().join(parts[s]);
  return parts.front();
}

}  // namespace avto
