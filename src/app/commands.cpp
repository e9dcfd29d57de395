#include "app/commands.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <new>
#include <string_view>

#include "csv/csv.h"
#include "files/byte_file.h"
#include "files/text_file_reader.h"
#include "records/record_fields.h"
#include "records/record_store.h"
#include "server/server_tables.h"
#include "storage/database_file.h"
#include "system/error_log.h"
#include "system/fatal_error.h"
#include "system/language.h"

namespace avto {

namespace {

// Rows go out in blocks of about this size.
constexpr std::size_t output_block = 64 * 1024;

void tell_failure(const std::string& message) {
  std::fprintf(stderr, "avto: %s\n", message.c_str());
}

// Runs a command; a FatalError it throws is its report's line and status 1,
// a ServerError its reason and status 1.
template <class Command>
int reporting_failures(Command&& command) {
  try {
    return command();
  } catch (const FatalError& error) {
    std::fprintf(stderr, "%s\n", error_report_line(error).c_str());
    return 1;
  } catch (const ServerError& error) {
    tell_failure(filled(translated("database server: %s"), {error.reason_wording().told()}));
    return 1;
  }
}

// How many records the register named holds: "FILE: N records".
void tell_count(const std::string& named, std::size_t count) {
  std::printf("%s\n", filled(translated("%s: %s record", "%s: %s records", count),
                             {named, std::to_string(count)})
                          .c_str());
}

// The register on the server, as a line names it.
std::string place_name(const ServerTables& server) {
  const ServerTables::Place place = server.place();
  return filled(translated("database %s on %s port %s"), {place.database, place.host, place.port});
}

RecordStore loaded(const std::string& file) {
  RecordStore store;
  load_records(store, file);
  return store;
}

// Whether the two names are one file, so that an export does not empty the
// database it reads.
bool same_file(const std::string& a, const std::string& b) {
  struct stat first, second;
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

void write_csv(const RecordStore& store, const std::string& out) {
  ByteOutput output(out);
  std::string block = csv_header();
  block.reserve(output_block + TextFileReader::max_line_length * 3);
  for (const RecordView record : store.all_records()) {
    append_csv_row(block, record);
    if (block.size() < output_block) continue;
    output.write(block);
    block.clear();
  }
  output.write(block);
  output.close();
}

// Every row of a CSV file, read into `store` and checked; false, with the
// first bad row told, when a row is bad.
bool read_csv_file(const std::string& csv, RecordStore& store) {
  CsvReader reader(store);
  read_file_blocks(csv, [&](std::string_view block) { return reader.read(block); });
  if (!reader.error()) reader.finish();
  if (const std::optional<CsvError>& error = reader.error()) {
    tell_failure(
        filled(translated("%s, row %s: %s"), {csv, std::to_string(error->row), error->reason}));
    return false;
  }
  return true;
}

// Anything there, a dangling symbolic link included, is an existing file.
bool file_exists(const std::string& name) {
  struct stat st;
  return ::lstat(name.c_str(), &st) == 0;
}

// Text after a record, which the loader passes over and a save drops: the
// file is not what the program would write back.
void tell_ignored_text(const std::string& file, const LoadReport& report) {
  const long lines = report.lines_with_ignored_text;
  tell_failure(filled(
      translated("%s: %s line holds text after its record, which a save will not keep (the "
                 "first: line %s)",
                 "%s: %s lines hold text after their record, which a save will not keep (the "
                 "first: line %s)",
                 static_cast<unsigned long>(lines)),
      {file, std::to_string(lines), std::to_string(report.first_line_with_ignored_text)}));
}

}  // namespace

int run_check_command(const std::string& file) {
  return reporting_failures([&] {
    RecordStore store;
    const LoadReport report = load_records(store, file);
    tell_count(file, store.all_records().size());
    if (report.lines_with_ignored_text == 0) return 0;
    std::fflush(stdout);
    tell_ignored_text(file, report);
    return 1;
  });
}

int run_export_command(const std::string& file, const std::string& out) {
  return reporting_failures([&] {
    const RecordStore store = loaded(file);
    if (!out.empty() && same_file(file, out)) {
      tell_failure(filled(translated("%s is the database file itself"), {out}));
      return 1;
    }
    write_csv(store, out);
    return 0;
  });
}

int run_import_command(const std::string& csv, const std::string& file, bool force) {
  return reporting_failures([&] {
    if (!force && file_exists(file)) {
      tell_failure(filled(translated("%s exists; --force replaces it"), {file}));
      return 1;
    }
    RecordStore store;
    if (!read_csv_file(csv, store)) return 1;
    save_records(store, file);
    return 0;
  });
}

namespace {

// The register as of one moment; none, with the rows named, when some of
// them cannot be read.
std::optional<RegisterSnapshot> readable(ServerTables& server) {
  RegisterSnapshot snapshot = server.load();
  if (snapshot.unreadable.empty()) return snapshot;
  std::string keys;
  for (const std::int64_t key : snapshot.unreadable)
    keys += (keys.empty() ? "" : ", ") + std::to_string(key);
  const std::size_t count = snapshot.unreadable.size();
  tell_failure(filled(
      translated("%s: %s of the rows of avto_records cannot be read as records (a NULL, or a text "
                 "that code page 866 cannot hold): keys %s",
                 "%s: %s of the rows of avto_records cannot be read as records (a NULL, or a text "
                 "that code page 866 cannot hold): keys %s",
                 count),
      {place_name(server), std::to_string(count), keys}));
  return std::nullopt;
}

}  // namespace

// Every row read as a load reads it, so that what a start or an export
// would leave out fails the check.
int run_server_check_command(const std::string& conninfo) {
  return reporting_failures([&] {
    ServerTables server(conninfo, ServerTables::Use::reading);
    const std::optional<RegisterSnapshot> snapshot = readable(server);
    if (!snapshot) return 1;
    tell_count(place_name(server), snapshot->records.size());
    return 0;
  });
}

int run_server_export_command(const std::string& conninfo, const std::string& out) {
  return reporting_failures([&] {
    ServerTables server(conninfo, ServerTables::Use::reading);
    const std::optional<RegisterSnapshot> snapshot = readable(server);
    if (!snapshot) return 1;
    write_csv(snapshot->records, out);
    return 0;
  });
}

namespace {

// A record of the history as one line's part: its fields in order, the
// texts quoted.
std::string history_record(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ", ";
    line += field_table[i].integer ? fields[i] : "\"" + fields[i] + "\"";
  }
  return line;
}

// What became of a record, in the words of a change of each kind: with
// the record's number and fields, and without, when the change kept none.
struct ChangeWords {
  std::string_view kind;  // as the change log names it
  const char* with_record;
  const char* without_record;
};

constexpr ChangeWords change_words[] = {
    {"added", gettext_noop("added record %s: %s"), gettext_noop("added the record of key %s")},
    {"changed", gettext_noop("changed record %s: %s -> %s"),
     gettext_noop("changed the record of key %s")},
    {"removed", gettext_noop("removed record %s: %s"),
     gettext_noop("removed the record of key %s")},
};

std::string what_became(const HistoryEntry& e) {
  if (e.kind == "replaced") return translated("removed every record at once");
  const auto words = std::ranges::find(change_words, e.kind, &ChangeWords::kind);
  if (words == std::end(change_words)) return e.kind;  // a kind of a later version's
  const std::vector<std::string>& record = e.after.empty() ? e.before : e.after;
  if (record.empty()) return filled(translated(words->without_record), {std::to_string(e.key)});
  if (e.kind == "changed")
    return filled(translated(words->with_record),
                  {record[0], history_record(e.before), history_record(e.after)});
  return filled(translated(words->with_record), {record[0], history_record(record)});
}

std::string history_line(const HistoryEntry& e) {
  return (e.at.empty() ? translated("(before version 2)") : e.at) + "  " +
         (e.role.empty() ? "?" : e.role) + "  " +
         (e.address.empty() ? translated("local") : e.address) + "  " +
         (e.program.empty() ? "?" : e.program) + "  " + what_became(e);
}

}  // namespace

int run_server_history_command(const std::string& conninfo, std::optional<std::int16_t> number) {
  return reporting_failures([&] {
    ServerTables server(conninfo, ServerTables::Use::reading);
    for (const HistoryEntry& entry : server.history(number))
      std::printf("%s\n", history_line(entry).c_str());
    return 0;
  });
}

int run_history_command(const std::string& file) {
  tell_failure(
      filled(translated("%s: a register in a file keeps no history; a register on a server does"),
             {file}));
  return 1;
}

// Connected before the CSV is read, so that a server that cannot be used is
// told before a long read.
int run_server_import_command(const std::string& csv, const std::string& conninfo, bool force) {
  return reporting_failures([&] {
    ServerTables server(conninfo);
    RecordStore store;
    if (!read_csv_file(csv, store)) return 1;
    if (force) {
      server.replace_all(store);
      return 0;
    }
    try {
      server.import_records(store);
    } catch (const ServerError& error) {
      if (error.kind() != ServerError::Kind::not_empty) throw;
      tell_failure(
          filled(translated("%s holds records; --force replaces them"), {place_name(server)}));
      return 1;
    }
    return 0;
  });
}

int run_schema_command() {
  return reporting_failures([] {
    ByteOutput output({});
    output.write(schema_sql());
    output.close();
    return 0;
  });
}

}  // namespace avto
