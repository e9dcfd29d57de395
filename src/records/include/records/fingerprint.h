#pragma once

#include <cstdint>
#include <ranges>
#include <string>
#include <string_view>

#include "records/record_fields.h"

namespace avto {

// A 64-bit fingerprint of a register: its records in order, every field.
// Two registers with the same records in the same order have the same one;
// it tells, after a crash, whether a file holds exactly a register saved.
class Fingerprint final {
 public:
  template <class Record>
  void add(const Record& r) {
    for (const RecordField f : all_fields) {
      if (is_integer_field(f)) {
        const auto value = static_cast<std::uint16_t>(integer_field(r, f));
        const char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
        mix(std::string_view(bytes, 2));
      } else {
        const std::string_view text = text_field(r, f);
        // The length first, so that no two splits of the same bytes agree.
        mix(std::to_string(text.size()) + ":");
        mix(text);
      }
    }
  }
  std::uint64_t value() const { return hash_; }

 private:
  void mix(std::string_view bytes);
  std::uint64_t hash_ = 14695981039346656037ull;  // FNV-1a
};

template <std::ranges::input_range Records>
std::uint64_t fingerprint(const Records& records) {
  Fingerprint print;
  for (const auto& r : records) print.add(r);
  return print.value();
}

}  // namespace avto
