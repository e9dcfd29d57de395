#pragma once

// What a load of a database file comes to, to compare loads; header-only,
// for the tests and fuzz targets that link the storage layer.

#include <optional>
#include <string>
#include <vector>

#include "records/record_store.h"
#include "storage/database_file.h"
#include "system/fatal_error.h"

namespace avto::test {

// The records appended (those before the first bad line), and the error,
// its line and its file when there was one.
struct LoadOutcome {
  std::vector<VehicleRecord> records;
  std::optional<ErrorNumber> error;
  long line = 0;
  std::string error_file;
  friend bool operator==(const LoadOutcome&, const LoadOutcome&) = default;
};

inline LoadOutcome load_outcome(const std::string& file, const LoadPlan& plan = {}) {
  RecordStore store;
  LoadOutcome out;
  try {
    load_records(store, file, plan);
  } catch (const FatalError& e) {
    out.error = e.error();
    out.line = e.line();
    out.error_file = e.file_name();
  }
  out.records = {store.all_records().begin(), store.all_records().end()};
  return out;
}

}  // namespace avto::test
