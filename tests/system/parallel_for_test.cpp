/*
 * Checks that parallel_for runs every slice, waits for those begun and passes on a slice's
 * exception, and that slice_count fits the number of slices to the length of a pass. Slices may
 * run at once, so the counters they share are atomic and are read only after the call returns.
 */
#include "system/parallel_for.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace avto {
namespace {

TEST(ParallelFor, RunsEverySliceOnce) {
  for (const int slices : {0, 1, 2, core_count(), 3 * core_count() + 1}) {
    SCOPED_TRACE(slices);
    std::vector<std::atomic<int>> runs(static_cast<std::size_t>(slices));
    parallel_for(slices, [&](int s) { ++runs[static_cast<std::size_t>(s)]; });
    for (const std::atomic<int>& r : runs) EXPECT_EQ(r, 1);
  }
}

TEST(ParallelFor, RunsASingleSliceOnTheCallingThread) {
  std::thread::id ran_on;
  parallel_for(1, [&](int) { ran_on = std::this_thread::get_id(); });
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

// What a slice threw reaches the caller, once every slice begun has ended.
TEST(ParallelFor, HandsTheCallerWhatASliceThrew) {
  for (const int throwing : {0, 1, 999}) {
    SCOPED_TRACE(throwing);
    std::atomic<int> running = 0;
    const auto run = [&] {
      parallel_for(1000, [&](int s) {
        ++running;
        std::this_thread::yield();
        // Counted down before the throw, so the throwing slice leaves no 1 behind; a count other
        // than 0 means a slice outlived the call.
        --running;
        if (s == throwing) throw std::runtime_error("slice");
      });
    };
    EXPECT_THROW(run(), std::runtime_error);
    EXPECT_EQ(running, 0);
  }
}

TEST(ParallelFor, SlicesAShortPassOnceAndALongOneOnEveryCore) {
  EXPECT_EQ(slice_count(0), 1);
  EXPECT_EQ(slice_count(1000), 1);
  EXPECT_GE(slice_count(100'000'000), core_count());
  EXPECT_LE(slice_count(100'000'000), 100'000'000 / 1000);
}

}  // namespace
}  // namespace avto
