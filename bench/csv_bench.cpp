// The CSV of the command line over a register of a million records: export
// and import as the commands run them, file to file, and the CSV work alone
// in memory, in records and bytes of CSV per second.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>

#include "app/commands.h"
#include "csv/csv.h"
#include "files/byte_file.h"
#include "records/record_store.h"
#include "storage/database_file.h"
#include "system/cp866.h"

namespace avto {
namespace {

namespace fs = std::filesystem;

constexpr int record_count = 1'000'000;

// Values of everyday length, some that need quotes in CSV.
constexpr std::array makes = {"Москвич-412"_cp866, "Волга \"ГАЗ-24\""_cp866, "Жигули, 2106"_cp866,
                              "Нива"_cp866, "УАЗ-469"_cp866};
constexpr std::array plates = {"А123ВС"_cp866, "М456ОР77"_cp866, "К789ЕТ"_cp866};
constexpr std::array surnames = {"Иванов"_cp866, "Константинов"_cp866, "Петрова"_cp866,
                                 "Сидоренко"_cp866, "Ким"_cp866};
constexpr std::array first_names = {"Иван"_cp866, "Александр"_cp866, "Мария"_cp866, "Олег"_cp866};
constexpr std::array patronymics = {"Иванович"_cp866, "Владимирович"_cp866, "Петровна"_cp866,
                                    "Олегович"_cp866, "Ильич"_cp866};
constexpr std::array districts = {"Южный"_cp866, "Западный"_cp866, "Центральный"_cp866,
                                  "Северный"_cp866, "Восточный"_cp866};

template <typename Table>
std::string choose(const Table& table, int i) {
  return std::string(table[static_cast<std::size_t>(i) % table.size()]);
}

RecordStore make_register() {
  RecordStore store;
  for (int i = 0; i < record_count; ++i) {
    store.append_record({static_cast<std::int16_t>(i % 32767 + 1), choose(makes, i),
                         static_cast<std::int16_t>(1950 + i % 40),
                         static_cast<std::int16_t>(i * 7 % 32768),
                         static_cast<std::int16_t>(-(i * 13 % 32768)), choose(plates, i / 3),
                         choose(surnames, i / 7), choose(first_names, i / 11),
                         choose(patronymics, i / 13), choose(districts, i / 17)});
  }
  return store;
}

std::string csv_of(const RecordStore& store) {
  std::string text = csv_header();
  for (const RecordView r : store.all_records()) append_csv_row(text, r);
  return text;
}

// The register, its database file and its CSV file, made once for the whole
// run and removed at its end.
struct BenchFiles {
  BenchFiles() {
    save_records(store, database);
    ByteOutput out(csv);
    out.write(csv_of(store));
    out.close();
  }
  ~BenchFiles() {
    for (const std::string& name : {database, csv, database + ".exported", database + ".imported"})
      fs::remove(name);
  }

  const RecordStore store = make_register();
  const std::string base =
      (fs::temp_directory_path() / ("avto_csv_bench." + std::to_string(getpid()))).string();
  const std::string database = base + ".dat";
  const std::string csv = base + ".csv";
};

const BenchFiles& files() {
  static const BenchFiles made;
  return made;
}

void set_throughput(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * record_count);
  const auto csv_bytes = static_cast<std::int64_t>(fs::file_size(files().csv));
  state.SetBytesProcessed(state.iterations() * csv_bytes);
  state.counters["csv_MB"] = static_cast<double>(csv_bytes) / 1e6;
}

// The database file loaded and written out as CSV.
void BM_ExportCommand(benchmark::State& state) {
  const std::string out = files().database + ".exported";
  for (auto _ : state)
    if (run_export_command(files().database, out) != 0) state.SkipWithError("export failed");
  set_throughput(state);
}
BENCHMARK(BM_ExportCommand)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The CSV file read and checked, and the database file saved from it,
// with the flush to disk and the rename.
void BM_ImportCommand(benchmark::State& state) {
  const std::string target = files().database + ".imported";
  for (auto _ : state)
    if (run_import_command(files().csv, target, true) != 0) state.SkipWithError("import failed");
  set_throughput(state);
}
BENCHMARK(BM_ImportCommand)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The rows alone, from the register in memory.
void BM_CsvRows(benchmark::State& state) {
  std::string text;
  for (auto _ : state) {
    text.clear();
    for (const RecordView r : files().store.all_records()) append_csv_row(text, r);
    benchmark::DoNotOptimize(text.data());
  }
  set_throughput(state);
}
BENCHMARK(BM_CsvRows)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The reading alone, from the CSV in memory into a store.
void BM_ReadCsv(benchmark::State& state) {
  const std::string text = csv_of(files().store);
  for (auto _ : state) {
    auto store = std::make_unique<RecordStore>();
    if (read_csv(text, *store)) state.SkipWithError("a bad row");
    state.PauseTiming();  // freeing the register is not part of the reading
    store.reset();
    state.ResumeTiming();
  }
  set_throughput(state);
}
BENCHMARK(BM_ReadCsv)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
}  // namespace avto
