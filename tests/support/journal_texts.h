#pragma once

// Journals as the tests write and read them; header-only, for the tests that
// link the storage layer.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files/file_identity.h"
#include "records/record_syntax.h"
#include "storage/journal.h"
#include "support/journal_printer.h"
#include "system/process.h"

namespace avto::test {

inline JournalChange added(VehicleRecord r) {
  return {JournalChange::Kind::appended, std::move(r), {}};
}
inline JournalChange removed(VehicleRecord r) {
  return {JournalChange::Kind::removed, std::move(r), {}};
}
inline JournalChange corrected(VehicleRecord old, VehicleRecord now) {
  return {JournalChange::Kind::corrected, std::move(old), std::move(now)};
}

// The changes of the journal in the current directory.
inline std::vector<JournalChange> changes_on_disk() {
  const std::optional<JournalContents> contents = read_journal(journal_name);
  return contents ? contents->changes : std::vector<JournalChange>{};
}

// A journal as an earlier run left it.
inline std::string journal_text(long pid, std::int64_t start, const std::string& base_fields,
                                const std::vector<std::string>& lines) {
  std::string header = "journal(" + std::to_string(pid) + ",";
  append_quoted(header, ProcessIdentity::of_this_process().host);
  header += ",\"someone\"," + std::to_string(start) + base_fields + ")\r\n";
  for (const std::string& line : lines) header += line + "\r\n";
  return header;
}

// The base a journal names, as its first line writes it.
inline std::string base_fields(const std::string& name) {
  const FileIdentity id = FileIdentity::of(name);
  std::string fields = ",";
  append_quoted(fields, id.path);
  return fields + "," + std::to_string(id.size) + "," + std::to_string(id.mtime_ns) + "," +
         std::to_string(id.inode);
}

}  // namespace avto::test
