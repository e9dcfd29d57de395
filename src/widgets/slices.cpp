#include "widgets/slices.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace avto {

namespace {

// Below this a slice is not worth a thread of its own.
constexpr int least_slice = 1 << 14;
constexpr int slices_per_core = 4;

int cores() {
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace

int slice_count(int count) {
  return std::clamp(count / least_slice, 1, cores() * slices_per_core);
}

void run_slices(int slices, const std::function<void(int slice)>& work) {
  std::atomic<int> next = 0;
  const auto take_slices = [&] {
    for (int s; (s = next.fetch_add(1)) < slices;) work(s);
  };
  std::vector<std::jthread> helpers;
  const int threads = std::min(slices, cores());
  helpers.reserve(static_cast<std::size_t>(std::max(0, threads - 1)));
  for (int t = 1; t < threads; ++t) helpers.emplace_back(take_slices);
  take_slices();
}  // the helpers are joined here

}  // namespace avto
