#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/record_fields.h"
#include "records/vehicle_record.h"

namespace avto {

// The texts between the program and the server: code page 866 here, UTF-8
// there, a text's bytes 128-255 being the letters and signs code page 866
// has there; and the rows of text that COPY sends.

// A record's text as the server stores it. A NUL byte would end the text
// libpq sends, so it is refused (ServerError bad_record) rather than cut.
std::string server_text(std::string_view cp866);

// libpq's or the server's message on one line, in code page 866 (what it
// lacks is dropped).
std::string message_text(std::string_view utf8);

// An integer as the server writes it in text.
std::int64_t integer_of(std::string_view text);

// A record's ten fields as the server sends them, in field order; none
// for a NULL.
using FieldTexts = std::array<std::optional<std::string_view>, field_count>;

// Reads them into `record`. A NULL, or a text with a character that code
// page 866 lacks or with bytes that are no UTF-8, is ServerError unreadable
// naming the row's key, the field and what is wrong.
void read_record(const FieldTexts& fields, std::int64_t key, VehicleRecord& record);

// One row of COPY's text output: its fields split at the tabs, the escapes
// COPY writes (\\, \b, \f, \n, \r, \t, \v) undone. No field is NULL here.
class CopyRow final {
 public:
  void read(std::string_view line);
  std::size_t size() const { return count_; }
  std::string_view operator[](std::size_t i) const { return fields_[i]; }
  // A record's fields, from field `first` on.
  FieldTexts record_fields(std::size_t first) const;

 private:
  std::vector<std::string> fields_ = std::vector<std::string>(1);
  std::vector<bool> nulls_ = std::vector<bool>(1);  // COPY's \N
  std::size_t count_ = 0;
};

}  // namespace avto
