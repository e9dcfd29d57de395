#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "records/record_store.h"

namespace avto {

// The register as CSV (RFC 4180) in UTF-8, as the command line exports and
// imports it: a header row of the ten field names, then one row per record,
// every row ended by CR LF. Integers are plain decimal. A text is quoted
// when it holds a comma, a double quote, a CR or a line feed, and also when
// it starts or ends with a blank or a tab, which many readers drop from an
// unquoted field. A text's bytes 0-127 are the same code points, its bytes
// 128-255 the letters and signs code page 866 has there, so that every
// register comes back byte for byte.

// The header row, with its CR LF.
std::string csv_header();

// One record's row, with its CR LF.
void append_csv_row(std::string& out, const RecordView& record);
inline void append_csv_row(std::string& out, const VehicleRecord& record) {
  append_csv_row(out, view_of(record));
}

// Why a CSV text gives no register: the row (the header row is row 1; blank
// lines are no rows) and the reason, in the user's language.
struct CsvError {
  long row = 0;
  std::string reason;

  friend bool operator==(const CsvError&, const CsvError&) = default;
};

// Reads a CSV text piece by piece into the store. The text is UTF-8, with or
// without a byte-order mark, its rows ended by CR LF, LF or CR; quoted fields
// may hold commas, doubled quotes and line breaks (LF, or CR LF, which is
// read as LF). The first row must be the header row, every other row a
// record: ten fields, integers from -32768 to 32767, texts that code page
// 866 can hold and the database file can write (no CR but that of a CR LF). The first bad row stops
// the reading with its error; the store then holds the records before it.
class CsvReader final {
 public:
  explicit CsvReader(RecordStore& store);
  ~CsvReader();
  CsvReader(const CsvReader&) = delete;
  CsvReader& operator=(const CsvReader&) = delete;

  // The next piece of the text, cut anywhere; false once a row is bad.
  bool read(std::string_view bytes);
  // The end of the text, which ends its last row; false when a row is bad.
  bool finish();

  const std::optional<CsvError>& error() const;

 private:
  struct State;
  std::unique_ptr<State> state_;  // keeps the CSV library out of this header
};

// A whole CSV text read into the store; the first bad row's error, or none.
std::optional<CsvError> read_csv(std::string_view text, RecordStore& store);

}  // namespace avto
