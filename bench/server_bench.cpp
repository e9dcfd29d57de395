// The register on a PostgreSQL server, against a local server that the
// bench starts for itself with the tests' script and stops again, also when
// a measurement fails: the start-up load beside the same register's load
// from a file, an entry's commit, the refresh before a command, and eight
// copies entering at once. A benchmark that runs once prints the table,
// each figure beside its target.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <latch>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/main_menu.h"
#include "app/program.h"
#include "child_process.h"
#include "generated_register.h"
#include "metered_terminal.h"
#include "records/record_store.h"
#include "server/server_storage.h"
#include "server/server_tables.h"
#include "server/sql_client.h"
#include "server/test_server.h"
#include "storage/database_file.h"
#include "support/delay_proxy.h"
#include "system/cp866.h"
#include "table_cells.h"

namespace avto::bench {
namespace {

using test::TestDatabase;

constexpr std::int64_t full_register = 32'767;  // every record number taken
constexpr std::int64_t office_register = 10'000;
constexpr std::int64_t large_register = 1'000'000;
constexpr int load_runs = 3;
constexpr int entries_timed = 200;
constexpr int refreshes_timed = 200;
constexpr int change_rounds = 10;
constexpr int large_rounds = 5;  // each reads the large register for its changes
constexpr std::size_t changes_per_round = 100;
constexpr int copies = 8;
constexpr int entries_per_copy = 1'000;

bool test_server_did(const char* command) {
  return test::run_test_server(command, AVTO_BENCH_SERVER_DIR);
}

// The bench's own server, stopped and removed with the object. Its
// directory is the build's, so that a start also stops what a killed run
// left there; the tests' helpers find it through AVTO_TEST_SERVER.
class BenchServer final {
 public:
  BenchServer() {
    if (!test_server_did("start")) {
      test_server_did("stop");
      throw std::runtime_error("the bench's PostgreSQL server did not start");
    }
    ::setenv("AVTO_TEST_SERVER", AVTO_BENCH_SERVER_DIR, 1);
  }
  ~BenchServer() { test_server_did("stop"); }
  BenchServer(const BenchServer&) = delete;
  BenchServer& operator=(const BenchServer&) = delete;
};

// The tests' server takes commits without flushing them; an office's server
// flushes each to the disk before it answers, and so does this one. It
// also counts the statements each client sends (pg_stat_statements, which
// is loaded at the server's start).
std::string durable_server_version() {
  {
    const TestDatabase database;
    database.admin("ALTER SYSTEM SET fsync = on");
    database.admin("ALTER SYSTEM SET full_page_writes = on");
    database.admin("ALTER SYSTEM SET shared_preload_libraries = 'pg_stat_statements'");
  }
  if (!test_server_did("crash") || !test_server_did("restart"))
    throw std::runtime_error("the bench's server did not start again");
  const TestDatabase database;
  return database.admin("SHOW server_version");
}

// The operators' role over TCP, which makes the register's tables at its
// first use.
std::string operators_conninfo(const TestDatabase& database) {
  database.let_role_create();
  return database.role_conninfo();
}

// The server's reasons are code page 866; the bench's output is UTF-8.
template <typename Work>
auto in_utf8(const Work& work) {
  try {
    return work();
  } catch (const ServerError& e) {
    throw std::runtime_error(cp866_to_utf8(e.reason()));
  }
}

// A generated register, in a file and in a database of its own, filled
// through the import in a process of its own so that this one never holds it.
struct FilledRegister {
  explicit FilledRegister(std::int64_t records) : file(records) {
    std::fprintf(stderr, "register of %lld records on the server...\n",
                 static_cast<long long>(records));
    output_of_child([&] {
      return in_utf8([&] {
        RecordStore store;
        load_records(store, file.path());
        ServerTables(conninfo).import_records(store);
        return std::string();
      });
    });
  }

  const GeneratedRegister file;
  const TestDatabase database;
  const std::string conninfo = operators_conninfo(database);
};

// A record as an operator enters it.
VehicleRecord entered_record() {
  return RecordView{0,
                    "Волга"_cp866,
                    1985,
                    1234,
                    -4321,
                    "А123ВС77"_cp866,
                    "Иванов"_cp866,
                    "Иван"_cp866,
                    "Иванович"_cp866,
                    district_names[0]};
}

// ---- The measurements ----

struct LoadFigures {
  double file_seconds = 0;
  double server_seconds = 0;
};

// Both in a process of their own, as at the program's start.
LoadFigures load_figures(const FilledRegister& filled) {
  return measured_in_child<LoadFigures>([&] {
    return in_utf8([&] {
      ServerTables server(filled.conninfo);
      const auto from_server = [&] {
        if (server.load().records.size() != static_cast<std::size_t>(filled.file.records()))
          throw std::runtime_error("the server's load missed records");
      };
      const auto from_file = [&] {
        RecordStore store;
        load_records(store, filled.file.path());
      };
      return LoadFigures{best_of(load_runs, from_file).seconds,
                         best_of(load_runs, from_server).seconds};
    });
  });
}

struct Spread {
  double median = 0;
  double worst = 0;
};

Spread spread_of(std::vector<double> seconds) {
  std::ranges::sort(seconds);
  return {seconds[seconds.size() / 2], seconds.back()};
}

Spread spread_of_runs(int runs, const std::function<void(int)>& work) {
  std::vector<double> seconds;
  for (int run = 0; run < runs; ++run) seconds.push_back(timed([&] { work(run); }).seconds);
  return spread_of(seconds);
}

std::string request_of(int copy, int entry) {
  return "bench-" + std::to_string(copy) + "-" + std::to_string(entry);
}

// Each with a request id, as a copy sends it.
Spread entry_commits(const std::string& conninfo) {
  ServerTables server(conninfo);
  return spread_of_runs(entries_timed,
                        [&](int i) { server.enter(entered_record(), 1, request_of(0, i)); });
}

// A refresh that said anything failed: the server could not be reached.
void fail_on_notices(const Notices& notices) {
  if (!notices.empty()) throw std::runtime_error(cp866_to_utf8(notices.front().lines.at(1)));
}

// Another operator's changes to records spread over the register: a third
// each entries, corrections and deletions.
void changes_by_another(ServerTables& other) {
  const RegisterSnapshot seen = other.load();
  const std::size_t step = seen.rows.size() / changes_per_round;
  for (std::size_t k = 0; k < changes_per_round; ++k) {
    const RowId row = seen.rows[k * step];
    const VehicleRecord record(seen.records.all_records()[k * step]);
    if (k % 3 == 0)
      other.enter(record, 1);
    else if (k % 3 == 1)
      other.correct(row, record);
    else
      other.remove(row);
  }
}

struct RefreshFigures {
  Spread nothing_new;
  Spread after_changes;
};

// As the register on the screen takes in what others did before a command.
RefreshFigures refresh_figures(const std::string& conninfo, int rounds = change_rounds) {
  RecordStore store;
  ServerStorage storage(store, conninfo);
  storage.open();
  fail_on_notices(storage.start());
  storage.load_at_start();
  const auto refresh = [&](int) { fail_on_notices(storage.refresh()); };
  RefreshFigures figures;
  figures.nothing_new = spread_of_runs(refreshes_timed, refresh);
  ServerTables other(conninfo);
  std::vector<double> seconds;
  for (int round = 0; round < rounds; ++round) {
    changes_by_another(other);
    seconds.push_back(timed([&] { refresh(round); }).seconds);
  }
  figures.after_changes = spread_of(seconds);
  if (store.size() != static_cast<std::size_t>(other.count()))
    throw std::runtime_error("the refresh missed changes");
  return figures;
}

struct CopiesFigures {
  double seconds = 0;
  std::size_t records = 0;
  std::size_t numbers = 0;  // distinct ones
};

// `count` copies, each a connection and a thread of its own, entering
// `each` records into an empty register, each form showing the number its
// copy saw last; then every record read back and its number counted.
CopiesFigures copies_at_once(const std::string& conninfo, int count, int each) {
  std::vector<std::unique_ptr<ServerTables>> servers;
  for (int copy = 0; copy < count; ++copy)
    servers.push_back(std::make_unique<ServerTables>(conninfo));
  std::vector<std::exception_ptr> failures(count);
  std::latch ready(count + 1);
  std::vector<std::jthread> threads;
  for (int copy = 0; copy < count; ++copy)
    threads.emplace_back([&, copy] {
      ready.arrive_and_wait();
      try {
        std::int16_t shown = 1;
        for (int i = 0; i < each; ++i)
          shown = static_cast<std::int16_t>(
              servers[copy]->enter(entered_record(), shown, request_of(copy, i)).number + 1);
      } catch (...) {
        failures[copy] = std::current_exception();
      }
    });
  ready.arrive_and_wait();
  const double start = now_seconds();
  threads.clear();
  CopiesFigures figures{.seconds = seconds_since(start)};
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
  const RegisterSnapshot all = servers.front()->load();
  std::set<std::int16_t> numbers;
  for (const RecordView record : all.records.all_records()) numbers.insert(record.number);
  figures.records = all.records.size();
  figures.numbers = numbers.size();
  return figures;
}

// The statements a copy sends the server for one entry, as the server
// counts them, over `entries` entries.
double statements_per_entry(const TestDatabase& database, const std::string& conninfo) {
  constexpr int entries = 100;
  RecordStore store;
  ServerStorage storage(store, conninfo);
  storage.open();
  fail_on_notices(storage.start());
  storage.load_at_start();
  database.admin("CREATE EXTENSION IF NOT EXISTS pg_stat_statements");
  database.admin("SELECT pg_stat_statements_reset()");
  for (int i = 0; i < entries; ++i) {
    VehicleRecord record = entered_record();
    record.number = store.next_record_number();  // as the form shows it
    fail_on_notices(storage.enter(record).notices);
  }
  const std::string calls = database.admin(
      "SELECT coalesce(sum(calls), 0) FROM pg_stat_statements s JOIN pg_database d ON d.oid = "
      "s.dbid JOIN pg_roles r ON r.oid = s.userid WHERE d.datname = current_database() AND "
      "r.rolname = '" +
      test::test_server().role + "'");
  return std::stod(calls) / entries;
}

// The screen of a copy on a server 100 ms away each way (a loopback proxy
// of the bench's own): its start, as the operator meets it, and the
// commands through the main menu's dispatch, on a metered terminal.
struct DistantFigures {
  double start_seconds = 0;    // connected, started, loaded
  double connect_seconds = 0;  // a connection alone, TLS and the password's exchange
  Spread browse;               // the main menu's key to the browse screen
  Spread form;                 // to the entry form
  Spread entry;                // the form's last Enter to the main menu
};

// The keys of one record typed into the entry form, each answered.
std::vector<std::string> record_keys() {
  std::vector<std::string> keys;
  for (const char* field :
       {"Volga", "1985", "1234", "4321", "A123", "Ivanov", "Ivan", "Ivanovich", "South"}) {
    for (const char* c = field; *c; ++c) keys.emplace_back(1, *c);
    keys.emplace_back("\r");
  }
  return keys;
}

DistantFigures distant_screen(const FilledRegister& filled) {
  constexpr int runs = 10;
  constexpr int browse_item = 3;
  constexpr int entry_item = 6;
  const test::DelayProxy proxy("127.0.0.1", test::test_server().port,
                               std::chrono::milliseconds(100));
  RecordStore store;
  ServerStorage storage(store, filled.database.role_conninfo_at(proxy.port()));
  DistantFigures figures;
  figures.connect_seconds =
      timed([&] { test::SqlClient(filled.database.role_conninfo_at(proxy.port())); }).seconds;
  figures.start_seconds = timed([&] {
                            storage.open();
                            fail_on_notices(storage.start());
                            fail_on_notices(storage.load_at_start().notices);
                          }).seconds;
  const auto run = [&](int item, const std::vector<std::string>& keys, bool after_last) {
    MeteredTerminal terminal(keys);
    Console console(terminal);
    console.windows.open_window(main_window);
    terminal.start();
    dispatch_command(console, storage, item);
    return after_last ? terminal.since_last_key() : terminal.answer_seconds().front();
  };
  run(browse_item, {"\x1b"}, false);  // the copy learns how far the server is
  figures.browse = spread_of_runs(runs, [&](int) { run(browse_item, {"\x1b"}, false); });
  std::vector<double> forms;
  std::vector<double> entries;
  for (int i = 0; i < runs; ++i) {
    MeteredTerminal terminal(record_keys());
    Console console(terminal);
    console.windows.open_window(main_window);
    terminal.start();
    dispatch_command(console, storage, entry_item);
    forms.push_back(terminal.answer_seconds().front());
    entries.push_back(terminal.since_last_key());
  }
  figures.form = spread_of(forms);
  figures.entry = spread_of(entries);
  return figures;
}

// A link that stops without closing, mid-entry: how long until the copy
// says so, with the program's own deadlines.
double stalled_link_seconds(const FilledRegister& filled) {
  test::DelayProxy proxy("127.0.0.1", test::test_server().port, std::chrono::milliseconds(0));
  RecordStore store;
  ServerStorage storage(store, filled.database.role_conninfo_at(proxy.port()));
  storage.open();
  fail_on_notices(storage.start());
  storage.load_at_start();
  proxy.stall();
  VehicleRecord record = entered_record();
  record.number = store.next_record_number();
  ChangeOutcome outcome;
  const double seconds = timed([&] { outcome = storage.enter(record); }).seconds;
  if (outcome.result != ChangeOutcome::Result::kept)
    throw std::runtime_error("the entry over a stalled link was not kept");
  proxy.resume();
  // Sent, so that its pending file goes from where the bench runs.
  (void)storage.refresh();
  return seconds;
}

struct ServerFigures {
  std::string version;
  LoadFigures full_load;
  LoadFigures large_load;
  Spread entry;       // the next number above the largest
  Spread full_entry;  // every number taken: the search for a free one
  RefreshFigures refresh;
  RefreshFigures large_refresh;
  CopiesFigures copies;
  CopiesFigures one_copy;  // entering what the eight do
  double statements = 0;
  DistantFigures distant;
  double stalled_link = 0;
};

ServerFigures measure() {
  ServerFigures figures;
  figures.version = durable_server_version();
  {
    const FilledRegister full(full_register);
    figures.full_load = load_figures(full);
    figures.refresh = refresh_figures(full.conninfo);
    figures.full_entry = entry_commits(full.conninfo);
  }
  {
    const FilledRegister office(office_register);
    figures.entry = entry_commits(office.conninfo);
    figures.statements = statements_per_entry(office.database, office.conninfo);
    std::fprintf(stderr, "entries over a link of 100 ms each way...\n");
    figures.distant = distant_screen(office);
    std::fprintf(stderr, "an entry over a link that stalls...\n");
    figures.stalled_link = stalled_link_seconds(office);
  }
  {
    const FilledRegister large(large_register);
    figures.large_load = load_figures(large);
    std::fprintf(stderr, "refreshes at 1,000,000 records...\n");
    figures.large_refresh = refresh_figures(large.conninfo, large_rounds);
  }
  std::fprintf(stderr, "%d copies entering at once, then one copy entering as much...\n", copies);
  {
    const TestDatabase empty;
    figures.copies = copies_at_once(operators_conninfo(empty), copies, entries_per_copy);
  }
  {
    const TestDatabase empty;
    figures.one_copy = copies_at_once(operators_conninfo(empty), 1, copies * entries_per_copy);
  }
  return figures;
}

// ---- The table ----

struct Row {
  const char* label;
  std::string figure;
  const char* target;
  std::string file;
};

std::string ms(double seconds) {
  return formatted("%.1f", seconds * 1e3);
}

std::string ms(const Spread& spread) {
  return two_ways("%.1f", spread.median * 1e3, spread.worst * 1e3);
}

std::string lost_or_duplicated(const CopiesFigures& f) {
  constexpr std::size_t entered = std::size_t{copies} * entries_per_copy;
  if (f.records == entered && f.numbers == entered) return "none";
  return std::to_string(f.records) + " records, " + std::to_string(f.numbers) + " numbers";
}

std::vector<Row> table_rows(const ServerFigures& f) {
  return {
      {"start-up load, 32,767 records, ms", ms(f.full_load.server_seconds), "50",
       ms(f.full_load.file_seconds)},
      {"start-up load, 1,000,000 records, s", formatted("%.2f", f.large_load.server_seconds), "1.5",
       formatted("%.2f", f.large_load.file_seconds)},
      {"an entry's commit, ms (median / worst)", ms(f.entry), "10", ""},
      {"  at 32,767 records, every number taken", ms(f.full_entry), "10", ""},
      {"refresh with nothing new, ms (median / worst)", ms(f.refresh.nothing_new), "5", ""},
      {"refresh with 100 changes by another, ms", ms(f.refresh.after_changes), "20", ""},
      {"eight copies entering 1,000 records each, s", formatted("%.2f", f.copies.seconds), "", ""},
      {"  one copy entering the 8,000, s", formatted("%.2f", f.one_copy.seconds), "", ""},
      {"  lost or duplicated", lost_or_duplicated(f.copies), "none", ""},
  };
}

// The figures the register's server is held to, each as a line of its own.
struct Target {
  const char* name;
  std::string value;
  const char* target;
};

std::vector<Target> targets(const ServerFigures& f) {
  return {
      {"eight copies at once over one copy",
       formatted("%.2f", f.copies.seconds / f.one_copy.seconds), "0.35"},
      {"entry with every number taken, ms", formatted("%.1f", f.full_entry.median * 1e3), "10"},
      {"refresh after 100 changes at 1,000,000 records, ms",
       formatted("%.1f", f.large_refresh.after_changes.median * 1e3), "20"},
      {"statements per entry", formatted("%.2f", f.statements), "1"},
      {"opening browse over 100 ms each way, ms", formatted("%.1f", f.distant.browse.median * 1e3),
       "50"},
      {"opening the entry form over 100 ms each way, ms",
       formatted("%.1f", f.distant.form.median * 1e3), "50"},
      {"entry over 100 ms each way, ms", formatted("%.0f", f.distant.entry.median * 1e3), "300"},
      {"start over 100 ms each way beyond its connection, s",
       formatted("%.2f", f.distant.start_seconds - f.distant.connect_seconds) + " of " +
           formatted("%.2f", f.distant.start_seconds),
       "0.4"},
      {"stalled link to its message, s", formatted("%.1f", f.stalled_link), "10"},
  };
}

constexpr const char* table_notes =
    "server: the operators' role over TCP on 127.0.0.1, every commit flushed to the disk.\n"
    "start-up load: ServerTables::load into a RecordStore on a connection made before;\n"
    "  file: load_records of the same register from the temporary directory; the best of 3,\n"
    "  in a process of their own.\n"
    "entry: ServerTables::enter with a request id, 200 times, at 10,000 records, and where\n"
    "  every number is taken and the entry looks for a free one.\n"
    "refresh: ServerStorage before a command at 32,767 records: nothing new (200 times), and\n"
    "  100 changes by another connection, a third each entries, corrections and deletions\n"
    "  (10 times, median / worst).\n"
    "eight copies: a connection and a thread each, into an empty register; then every record\n"
    "  read back and the distinct numbers counted; one copy: the same 8,000 entries alone.\n"
    "refresh at 1,000,000 records: as at 32,767, 5 rounds of 100 changes (median).\n"
    "statements per entry: ServerStorage::enter 100 times at 10,000 records, the statements\n"
    "  the operators' role sent as pg_stat_statements counts them.\n"
    "over 100 ms each way: a copy at 10,000 records through a loopback proxy that delays every\n"
    "  byte 100 ms each way: its start (connect, start, load) beyond the time a bare libpq\n"
    "  connection takes there (TLS and the password's exchange: 6 round trips), and the main\n"
    "  menu's dispatch on a metered terminal, 10 times each (median): to the browse screen, to\n"
    "  the entry form, and from the form's last Enter to the main menu.\n"
    "stalled link: ServerStorage::enter through a proxy that stops forwarding without closing,\n"
    "  to the change kept with its message, under the program's own deadlines.";

void print_table(const ServerFigures& figures) {
  std::printf(
      "\nThe register on a PostgreSQL server: PostgreSQL %s of the bench's own on this machine, "
      "%u cores online\n\n",
      figures.version.c_str(), std::thread::hardware_concurrency());
  std::printf("%-46s%16s%10s%16s\n", "", "server", "target", "file");
  for (const Row& row : table_rows(figures))
    std::printf("%-46s%16s%10s%16s\n", row.label, row.figure.c_str(), row.target, row.file.c_str());
  std::printf("\n");
  for (const Target& t : targets(figures))
    std::printf("%s: %s (target: %s)\n", t.name, t.value.c_str(), t.target);
  std::printf("\n%s\n", table_notes);
  std::fflush(stdout);
}

void BM_RegisterOnServer(benchmark::State& state) {
  for (auto _ : state) {
    try {
      const BenchServer server;
      print_table(in_utf8(measure));
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
    }
  }
}
BENCHMARK(BM_RegisterOnServer)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace avto::bench
