// The CSV reader of the import against any bytes. Besides finding crashes
// and what the sanitizers report, it checks what must hold for every text:
// read in pieces, cut anywhere, it reads as it does at once; a register it
// reads comes back the same through the CSV writer; and each record it lets
// in makes a line of the database file that reads back as the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "csv/csv.h"
#include "files/text_file_reader.h"
#include "records/record_store.h"
#include "records/record_syntax.h"

namespace avto {
namespace {

struct Outcome {
  std::vector<VehicleRecord> records;
  std::optional<CsvError> error;

  friend bool operator==(const Outcome&, const Outcome&) = default;
};

Outcome records_of(const RecordStore& store, std::optional<CsvError> error) {
  return {{store.all_records().begin(), store.all_records().end()}, std::move(error)};
}

Outcome read_at_once(std::string_view text) {
  RecordStore store;
  std::optional<CsvError> error = read_csv(text, store);
  return records_of(store, std::move(error));
}

// In three pieces, cut where the text itself says.
Outcome read_in_pieces(std::string_view text) {
  const std::size_t first =
      text.empty() ? 0 : static_cast<std::uint8_t>(text[0]) % (text.size() + 1);
  const std::size_t second = first + (text.size() - first) / 2;
  RecordStore store;
  CsvReader reader(store);
  if (reader.read(text.substr(0, first)) && reader.read(text.substr(first, second - first)) &&
      reader.read(text.substr(second)))
    reader.finish();
  return records_of(store, reader.error());
}

std::string csv_of(const std::vector<VehicleRecord>& records) {
  std::string text = csv_header();
  for (const VehicleRecord& r : records) append_csv_row(text, r);
  return text;
}

bool reads_back_from_its_line(const VehicleRecord& record) {
  const std::string line = record_line(record);
  VehicleRecord again;
  return line.size() <= TextFileReader::max_line_length && !parse_record_line(line, again) &&
         again == record;
}

void require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace
}  // namespace avto

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace avto;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Outcome at_once = read_at_once(text);
  require(read_in_pieces(text) == at_once);
  if (at_once.error) return 0;
  require(read_at_once(csv_of(at_once.records)) == at_once);
  for (const VehicleRecord& record : at_once.records) require(reads_back_from_its_line(record));
  return 0;
}
