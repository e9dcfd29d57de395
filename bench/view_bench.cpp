// The passport table and the values menu at the register's scale: drawing
// must cost the same per row however many rows came before, and a values
// menu of every record must open without a pause.

#include <benchmark/benchmark.h>

#include <charconv>
#include <deque>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "records/record_store.h"
#include "view/browse.h"
#include "view/search.h"

namespace avto {
namespace {

// Hands out the keys it is given; shows nothing.
class KeyFeed : public Terminal {
 public:
  void type(std::string_view keys) { keys_.insert(keys_.end(), keys.begin(), keys.end()); }
  void present(const Screen&) override {}
  std::optional<std::uint8_t> next_key() override {
    if (keys_.empty()) return std::nullopt;
    const auto k = static_cast<std::uint8_t>(keys_.front());
    keys_.pop_front();
    return k;
  }
  void discard_typed_ahead() override { keys_.clear(); }
  void bell() override {}

 private:
  std::deque<char> keys_;
};

RecordStore register_of(std::int64_t count) {
  const VehicleRecord texts{0, "Volga", 0, 0, 0, "", "Ivanov", "Ivan", "Ilyich", "Centralny"};
  RecordStore store;
  for (std::int64_t i = 0; i < count; ++i) {
    VehicleRecord r = texts;  // the district has 9 characters: no carry
    r.number = static_cast<std::int16_t>(i % 32'000 + 1);
    r.year = static_cast<std::int16_t>(1950 + i % 60);
    r.engine_no = static_cast<std::int16_t>(i % 32'000);
    r.chassis_no = static_cast<std::int16_t>(i % 31'000);
    char digits[24];
    *digits = 'P';
    r.plate.assign(digits, std::to_chars(digits + 1, std::end(digits), i).ptr);
    store.append_record(std::move(r));
  }
  return store;
}

const std::string end_key = std::string(1, '\0') + static_cast<char>(scan::end);

void BM_BrowseTable(benchmark::State& state) {
  const RecordStore store = register_of(state.range(0));
  KeyFeed terminal;
  Console console(terminal);
  for (auto _ : state) {
    terminal.type("x");
    benchmark::DoNotOptimize(run_browse_command(console, store));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BrowseTable)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// Opening the menu of 100,000 values and choosing: the first entry at once,
// or the last after one key.
void BM_ValuesMenu(benchmark::State& state, SearchField field, std::string_view keys) {
  const RecordStore store = register_of(100'000);
  KeyFeed terminal;
  Console console(terminal);
  for (auto _ : state) {
    terminal.type(keys);
    FieldSearch search;
    benchmark::DoNotOptimize(select_record_by_field(console, store, search, field));
  }
}
BENCHMARK_CAPTURE(BM_ValuesMenu, plate_first, SearchField::plate, "\r")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ValuesMenu, plate_last, SearchField::plate, end_key + "\r")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ValuesMenu, engine_no_last, SearchField::engine_no, end_key + "\r")
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace avto
