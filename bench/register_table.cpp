// The register at the scale of 100,000 to 10,000,000 records, in one table:
// load and save against the plain system calls, the memory the register
// takes against its file, and how soon the operator sees the browse and
// each answer of a values menu. A benchmark that runs once prints it.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "flush_timer.h"
#include "generated_register.h"
#include "keys/key.h"
#include "metered_terminal.h"
#include "records/record_store.h"
#include "storage/database_file.h"
#include "table_cells.h"
#include "terminal_bytes.h"
#include "view/browse.h"
#include "view/field_search.h"
#include "view/field_values.h"

namespace avto::bench {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::int64_t, 3> register_sizes = {100'000, 1'000'000, 10'000'000};
constexpr std::size_t io_block = 1 << 20;

// Small registers are timed a few times and the best run kept: one run is
// too short to stand clear of the machine's noise. The largest runs once.
int runs_for(std::int64_t records) {
  return records <= 1'000'000 ? 3 : 1;
}

// Seconds from the key to the screen: the menu's open (from the call), Down,
// a letter no value holds, End; and from a letter that chooses a value (the
// first character of the last record's) to the record found.
using MenuAnswers = std::array<double, 5>;
std::vector<std::string> menu_keys(const RecordStore& store, RecordField field) {
  std::string room;
  const std::string last_value(
      FieldValues(store, field).text(static_cast<int>(store.size()) - 1, room));
  return {std::string{'\0', static_cast<char>(scan::down)}, "q",
          std::string{'\0', static_cast<char>(scan::end)}, last_value.substr(0, 1)};
}

// What one process measures with the register it loaded at its start.
struct WorkFigures {
  Timed load;
  double write_seconds = 0;  // plain write() of the file's bytes
  Timed save;                // up to the flush to disk
  double flush_seconds = 0;
  double browse_seconds = 0;
  int browse_presents = 0;
  MenuAnswers plate_menu{};
  MenuAnswers engine_menu{};
};

// Resident bytes a register takes, over those before it was loaded.
struct MemoryFigures {
  double after_load = 0;
  double load_command = 0;  // the old register and the new at once
};

struct SizeFigures {
  std::int64_t records = 0;
  double file_bytes = 0;
  double read_seconds = 0;  // plain read() of the file
  WorkFigures work;
  MemoryFigures memory;
  double browse_terminal_bytes = 0;
  double browse_terminal_seconds = 0;  // the command through the pty, its screen sent
  double browse_ratio = 0;             // browse against the smallest register's
};

int open_or_throw(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  return fd;
}

void read_whole_file(const std::string& path) {
  const int fd = open_or_throw(path, O_RDONLY);
  std::vector<char> block(io_block);
  while (::read(fd, block.data(), block.size()) > 0) {
  }
  ::close(fd);
}

std::string file_bytes(const std::string& path) {
  std::string bytes(fs::file_size(path), '\0');
  const int fd = open_or_throw(path, O_RDONLY);
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) throw std::runtime_error("cannot read " + path);
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return bytes;
}

// Block by block, as a save writes, and never flushed.
void write_whole_file(const std::string& path, const std::string& bytes) {
  const int fd = open_or_throw(path, O_WRONLY | O_CREAT | O_TRUNC);
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, std::min(io_block, bytes.size() - done));
    if (n <= 0) throw std::runtime_error("cannot write " + path);
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

double plain_write_seconds(const std::string& source, int runs) {
  const std::string bytes = file_bytes(source);
  const std::string path = temporary_file_name("written");
  const Timed best = best_of(runs, [&] { write_whole_file(path, bytes); });
  fs::remove(path);
  return best.seconds;
}

// The flush's time is counted apart: what is left is the save's own work.
void time_save(const RecordStore& store, int runs, WorkFigures& figures) {
  const std::string path = temporary_file_name("saved");
  figures.save.seconds = 1e300;
  for (int run = 0; run < runs; ++run) {
    const double flushed_before = flush_seconds();
    const Timed save = timed([&] { save_records(store, path); });
    const double flushing = flush_seconds() - flushed_before;
    const Timed writing{save.seconds - flushing, save.cpu_seconds};
    if (writing.seconds < figures.save.seconds) {
      figures.save = writing;
      figures.flush_seconds = flushing;
    }
  }
  fs::remove(path);
}

void time_browse(const RecordStore& store, int runs, WorkFigures& figures) {
  figures.browse_seconds = 1e300;
  for (int run = 0; run < runs; ++run) {
    MeteredTerminal terminal({"x"});
    Console console(terminal);
    terminal.start();
    run_browse_command(console, store);
    figures.browse_seconds = std::min(figures.browse_seconds, terminal.answer_seconds().front());
    figures.browse_presents = terminal.presents();
  }
}

MenuAnswers menu_answers(const RecordStore& store, RecordField field) {
  MeteredTerminal terminal(menu_keys(store, field));
  Console console(terminal);
  FieldSearch search;
  terminal.start();
  const SearchResult found = select_record_by_field(console, store, search, field);
  const double chosen = terminal.since_last_key();
  MenuAnswers answers{};
  if (!found || terminal.answer_seconds().size() != answers.size() - 1)
    throw std::runtime_error("the values menu did not answer every key");
  std::ranges::copy(terminal.answer_seconds(), answers.begin());
  answers.back() = chosen;
  return answers;
}

MenuAnswers fastest_menu_answers(const RecordStore& store, RecordField field, int runs) {
  MenuAnswers best = menu_answers(store, field);
  for (int run = 1; run < runs; ++run) {
    const MenuAnswers answers = menu_answers(store, field);
    for (std::size_t k = 0; k < best.size(); ++k) best[k] = std::min(best[k], answers[k]);
  }
  return best;
}

// The timings use the register loaded first.
WorkFigures work_with_register(const GeneratedRegister& file) {
  const int runs = runs_for(file.records());
  WorkFigures figures;
  RecordStore store;
  figures.load = timed([&] { load_records(store, file.path()); });
  for (int run = 1; run < runs; ++run)
    figures.load = faster(figures.load, timed([&] {
                            RecordStore again;
                            load_records(again, file.path());
                          }));
  figures.write_seconds = plain_write_seconds(file.path(), runs);
  time_save(store, runs, figures);
  // A screenful at every size, so the best of a few runs everywhere: one run
  // alone is mostly the first touch of the console's memory.
  time_browse(store, std::max(runs, 5), figures);
  figures.plate_menu = fastest_menu_answers(store, RecordField::plate, runs);
  figures.engine_menu = fastest_menu_answers(store, RecordField::engine_no, runs);
  return figures;
}

// The memory a register takes, from the bench started afresh (see
// memory_probe.cpp): after the load, and with the load command's two.
MemoryFigures memory_of(const GeneratedRegister& file) {
  const std::string command =
      "AVTO_BENCH_MEMORY_OF='" + file.path() + "' /proc/" + std::to_string(::getpid()) + "/exe";
  FILE* probe = ::popen(command.c_str(), "r");
  MemoryFigures figures;
  if (!probe || std::fscanf(probe, "%lf %lf", &figures.after_load, &figures.load_command) != 2)
    throw std::runtime_error("the memory probe gave no figures");
  ::pclose(probe);
  return figures;
}

// The browse through the real backend: its time, and its share of the
// bytes, from the same session with and without it.
void browse_on_terminal(const GeneratedRegister& file, SizeFigures& figures) {
  RecordStore store;  // loaded in the terminal's process
  const auto load = [&] { load_records(store, file.path()); };
  const auto browse = [&](Console& console) { run_browse_command(console, store); };
  TerminalRun with_browse = run_on_terminal(load, browse);
  for (int run = 1; run < runs_for(file.records()); ++run) {
    const TerminalRun again = run_on_terminal(load, browse);
    with_browse.command_seconds = std::min(with_browse.command_seconds, again.command_seconds);
  }
  const TerminalRun without = run_on_terminal([] {}, [](Console&) {});
  figures.browse_terminal_bytes =
      static_cast<double>(with_browse.bytes) - static_cast<double>(without.bytes);
  figures.browse_terminal_seconds = with_browse.command_seconds;
}

SizeFigures measure(std::int64_t records) {
  std::fprintf(stderr, "register of %lld records...\n", static_cast<long long>(records));
  const GeneratedRegister file(records);
  SizeFigures figures;
  figures.records = records;
  figures.file_bytes = static_cast<double>(file.bytes());
  figures.read_seconds = best_of(3, [&] { read_whole_file(file.path()); }).seconds;
  figures.work = measured_in_child<WorkFigures>([&] { return work_with_register(file); });
  figures.memory = memory_of(file);
  browse_on_terminal(file, figures);
  return figures;
}

// ---- The table ----

using Cell = std::function<std::string(const SizeFigures&)>;

struct Row {
  const char* label;
  Cell cell;
};

double mb_per_second(const SizeFigures& f, double seconds) {
  return f.file_bytes / 1e6 / seconds;
}

double slowest(const MenuAnswers& answers) {
  return *std::ranges::max_element(answers);
}

Cell menu_key(std::size_t key) {
  return [key](const SizeFigures& f) {
    return two_ways("%.1f", f.work.plate_menu[key] * 1e3, f.work.engine_menu[key] * 1e3);
  };
}

std::vector<Row> table_rows() {
  return {
      {"file, MB", [](auto& f) { return formatted("%.1f", f.file_bytes / 1e6); }},
      {"start-up load, MB/s",
       [](auto& f) { return formatted("%.0f", mb_per_second(f, f.work.load.seconds)); }},
      {"  plain read(), MB/s",
       [](auto& f) { return formatted("%.0f", mb_per_second(f, f.read_seconds)); }},
      {"  load / read",
       [](auto& f) { return formatted("%.3f", f.read_seconds / f.work.load.seconds); }},
      {"  cores busy (CPU time / wall time)",
       [](auto& f) { return formatted("%.2f", f.work.load.cpu_seconds / f.work.load.seconds); }},
      {"save before fsync, MB/s",
       [](auto& f) { return formatted("%.0f", mb_per_second(f, f.work.save.seconds)); }},
      {"  plain write(), MB/s",
       [](auto& f) { return formatted("%.0f", mb_per_second(f, f.work.write_seconds)); }},
      {"  save / write",
       [](auto& f) { return formatted("%.3f", f.work.write_seconds / f.work.save.seconds); }},
      {"  cores busy (CPU time / wall time)",
       [](auto& f) { return formatted("%.2f", f.work.save.cpu_seconds / f.work.save.seconds); }},
      {"  then fsync, s", [](auto& f) { return formatted("%.3f", f.work.flush_seconds); }},
      {"memory / file: after the start-up load",
       [](auto& f) { return formatted("%.2f", f.memory.after_load / f.file_bytes); }},
      {"memory / file: the load command's two",
       [](auto& f) { return formatted("%.2f", f.memory.load_command / f.file_bytes); }},
      {"browse to the last screen, s",
       [](auto& f) { return formatted("%.5f", f.work.browse_seconds); }},
      {"  against the smallest register",
       [](auto& f) { return formatted("%.2f", f.browse_ratio); }},
      {"  screens presented", [](auto& f) { return formatted("%.0f", f.work.browse_presents); }},
      {"  bytes to the terminal (pty)",
       [](auto& f) { return formatted("%.0f", f.browse_terminal_bytes); }},
      {"  through the pty, ms",
       [](auto& f) { return formatted("%.2f", f.browse_terminal_seconds * 1e3); }},
      {"values menu open, ms (plate / engine no)", menu_key(0)},
      {"  Down, ms", menu_key(1)},
      {"  unmatched letter, ms", menu_key(2)},
      {"  End, ms", menu_key(3)},
      {"  matching letter, to the record found, ms", menu_key(4)},
      {"  slowest key, ms",
       [](auto& f) {
         return two_ways("%.1f", slowest(f.work.plate_menu) * 1e3,
                         slowest(f.work.engine_menu) * 1e3);
       }},
  };
}

constexpr const char* table_notes =
    "save before fsync: save_records less its time in fsync and fdatasync.\n"
    "memory: resident memory over that before the load, in a process of its own.\n"
    "against the smallest register: browse time over that of the first column (target under 2).\n"
    "bytes to the terminal: the real backend on an 80 x 25 xterm-256color pseudo-terminal,\n"
    "  a session with the browse less the same session without it; through the pty: the\n"
    "  browse command there, from its start to its screen sent and its key read.\n"
    "values menu keys: from the key (the field's choice, for the open) to the next screen;\n"
    "  a matching letter (the last value's first character) to the record found.";

void print_table(const std::vector<SizeFigures>& sizes) {
  std::printf(
      "\nThe register at scale: %u cores online; every figure from a process of its own; "
      "times below %lld records the best of %d runs\n\n",
      std::thread::hardware_concurrency(), static_cast<long long>(register_sizes.back()),
      runs_for(register_sizes.front()));
  std::printf("%-42s", "records");
  for (const SizeFigures& f : sizes) std::printf("%16lld", static_cast<long long>(f.records));
  std::printf("\n");
  for (const Row& row : table_rows()) {
    std::printf("%-42s", row.label);
    for (const SizeFigures& f : sizes) std::printf("%16s", row.cell(f).c_str());
    std::printf("\n");
  }
  std::printf("\n%s\n", table_notes);
  std::fflush(stdout);
}

// A failed measurement is reported here, so that the generated file is
// removed on the way out rather than left behind by an uncaught exception.
void BM_RegisterAtScale(benchmark::State& state) {
  for (auto _ : state) {
    try {
      std::vector<SizeFigures> sizes;
      for (std::int64_t records : register_sizes) sizes.push_back(measure(records));
      for (SizeFigures& f : sizes)
        f.browse_ratio = f.work.browse_seconds / sizes.front().work.browse_seconds;
      print_table(sizes);
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
    }
  }
}
BENCHMARK(BM_RegisterAtScale)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace avto::bench
