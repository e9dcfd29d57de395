// Loading and saving a large register: speed in records and bytes per
// second, and the memory the loaded register takes against the file's size.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/cp866.h"
#include "records/record_store.h"
#include "storage/database_file.h"

namespace avto {
namespace {

namespace fs = std::filesystem;

constexpr int record_count = 1'000'000;

// Values of everyday length, so that a line is about 96 bytes.
constexpr std::array makes = {"Москвич-412"_cp866, "Волга"_cp866,     "Жигули-2106"_cp866,
                              "Нива"_cp866,        "Запорожец"_cp866, "УАЗ-469"_cp866};
constexpr std::array plates = {"А123ВС"_cp866, "М456ОР77"_cp866, "К789ЕТ"_cp866};
constexpr std::array surnames = {"Иванов"_cp866, "Константинов"_cp866, "Петрова"_cp866,
                                 "Сидоренко"_cp866, "Ким"_cp866};
constexpr std::array first_names = {"Иван"_cp866, "Александр"_cp866, "Мария"_cp866, "Олег"_cp866};
constexpr std::array patronymics = {"Иванович"_cp866, "Владимирович"_cp866, "Петровна"_cp866,
                                    "Олегович"_cp866, "Ильич"_cp866};
constexpr std::array districts = {"Южный"_cp866, "Западный"_cp866, "Центральный"_cp866,
                                  "Северный"_cp866, "Восточный"_cp866};

template <typename Table>
std::string pick(const Table& table, int i) {
  return std::string(table[static_cast<std::size_t>(i) % table.size()]);
}

RecordStore make_register() {
  RecordStore store;
  for (int i = 0; i < record_count; ++i) {
    const auto n = static_cast<std::int16_t>(i % 32767 + 1);
    store.append_record({n, pick(makes, i), static_cast<std::int16_t>(1950 + i % 40),
                         static_cast<std::int16_t>(i * 7 % 32768),
                         static_cast<std::int16_t>(-(i * 13 % 32768)), pick(plates, i / 3),
                         pick(surnames, i / 7), pick(first_names, i / 11),
                         pick(patronymics, i / 13), pick(districts, i / 17)});
  }
  return store;
}

// The register file, written once for the whole run and removed at its end.
struct BenchDatabase {
  BenchDatabase() { save_records(make_register(), name); }
  ~BenchDatabase() { fs::remove(name); }
  const std::string name =
      (fs::temp_directory_path() / ("avto_bench." + std::to_string(getpid()) + ".dat")).string();
};

const std::string& database_file() {
  static const BenchDatabase database;
  return database.name;
}

double file_size() {
  return static_cast<double>(fs::file_size(database_file()));
}

long resident_bytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * sysconf(_SC_PAGESIZE);
}

// The bytes the records take in the store: the records themselves and the
// texts that do not fit a string's own buffer.
double record_bytes(const RecordStore& store) {
  double bytes = 0;
  for (const VehicleRecord& r : store.all_records()) {
    bytes += sizeof r;
    for (const std::string* t :
         {&r.make, &r.plate, &r.surname, &r.first_name, &r.patronymic, &r.district})
      if (t->capacity() > std::string().capacity()) bytes += static_cast<double>(t->capacity() + 1);
  }
  return bytes;
}

void set_throughput(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * record_count);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file_size()));
  state.counters["file_MB"] = file_size() / 1e6;
}

void BM_LoadRecords(benchmark::State& state) {
  const std::string& file = database_file();
  for (auto _ : state) {
    auto store = std::make_unique<RecordStore>();
    load_records(*store, file);
    state.PauseTiming();  // freeing the register is not part of the load
    store.reset();
    state.ResumeTiming();
  }
  set_throughput(state);
}
BENCHMARK(BM_LoadRecords)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// One load, the memory measured around it: what the process grew by while
// the register is held, and what the records take, each against the file.
void BM_LoadRecordsMemory(benchmark::State& state) {
  const std::string& file = database_file();
  for (auto _ : state) {
    malloc_trim(0);
    const long before = resident_bytes();
    RecordStore store;
    load_records(store, file);
    const long after = resident_bytes();
    state.counters["rss_growth_MB"] = static_cast<double>(after - before) / 1e6;
    state.counters["rss_per_file_byte"] = static_cast<double>(after - before) / file_size();
    state.counters["records_per_file_byte"] = record_bytes(store) / file_size();
  }
  set_throughput(state);
}
BENCHMARK(BM_LoadRecordsMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

// Includes the flush to disk and the rename that complete every save.
void BM_SaveRecords(benchmark::State& state) {
  RecordStore store;
  load_records(store, database_file());
  const std::string file = database_file() + ".saved";
  for (auto _ : state) save_records(store, file);
  fs::remove(file);
  set_throughput(state);
}
BENCHMARK(BM_SaveRecords)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
}  // namespace avto
