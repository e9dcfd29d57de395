/*
 * Threads draw slice numbers from one shared atomic counter, so a thread that finishes early
 * simply takes more. The calling thread draws too, and leaves only after its helpers are joined.
 */
#include "system/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

namespace avto {

namespace {

// Below this many items a slice is not worth a thread of its own.
constexpr int least_slice = 1 << 14;
constexpr int slices_per_core = 4;

}  // namespace

int core_count() {
  static const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  return cores;
}

void parallel_for(int slices, const std::function<void(int slice)>& work) {
  if (slices <= 1) {
    if (slices == 1) work(0);
    return;
  }
  std::atomic<int> next = 0;
  std::mutex failure_lock;
  std::exception_ptr failure;
  const auto take_slices = [&] {
    for (int s; (s = next.fetch_add(1)) < slices;) {
      try {
        work(s);
      } catch (...) {
        // Moves the counter to the end, so every later draw stops its loop.
        next = slices;
        const std::scoped_lock lock(failure_lock);
        if (!failure) failure = std::current_exception();
      }
    }
  };
  {
    // Joined at the closing brace, so `failure` can then be read without the lock.
    std::vector<std::jthread> helpers;
    const int threads = std::min(slices, core_count());
    helpers.reserve(static_cast<std::size_t>(threads - 1));
    for (int t = 1; t < threads; ++t) helpers.emplace_back(take_slices);
    take_slices();
  }  // the helpers are joined here
  if (failure) std::rethrow_exception(failure);
}

int slice_count(int count) {
  // 100000 items give 100000 / 16384 = 6 slices, if the cores allow; 10000 give 0, raised to 1.
  return std::clamp(count / least_slice, 1, core_count() * slices_per_core);
}

}  // namespace avto
