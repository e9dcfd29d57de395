#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/record_fields.h"
#include "records/vehicle_record.h"
#include "system/error_number.h"

namespace avto {

// A record as a line of text, as the database file holds it:
//   avto(number,"make",year,engine_no,chassis_no,"plate","surname","first_name","patronymic","district")
// Integers are plain decimal; texts are quoted, with a line feed, a double
// quote and a backslash written as \n, \" and \\.

// One record as a line, without a line end.
std::string record_line(const RecordView& record);
inline std::string record_line(const VehicleRecord& record) {
  return record_line(view_of(record));
}

// The record's line and a line feed after `out`.
void append_record_line(std::string& out, const RecordView& record);

// Reads one line into `record`; the error the line makes, or none.
// Whatever follows the closing ")" is not read.
std::optional<ErrorNumber> parse_record_line(std::string_view line, VehicleRecord& record);

// Reads lines into views, for a pass over many of them: a record's texts
// view the line itself, or the reader where they held escapes, until the
// next line is read.
class RecordLineReader final {
 public:
  // The error the line makes, or none, as parse_record_line.
  std::optional<ErrorNumber> read(std::string_view line, RecordView& record);
  // Whether the line last read held anything but blanks after its ")".
  bool text_followed() const { return text_followed_; }

 private:
  std::string unescaped_[field_count];
  bool text_followed_ = false;
};

// An integer as a record line (and the CSV) writes it: plain decimal.
void append_integer(std::string& out, std::int16_t value);

// A text as a record line writes it: in double quotes, with \n, \" and \\.
void append_quoted(std::string& out, std::string_view text);

// Reads such a text from `at` into `out`: past its closing quote, or null
// when there is no quoted text there.
const char* read_quoted(const char* at, const char* end, std::string& out);

}  // namespace avto
