#include "records/fingerprint.h"

#include <string_view>

#include "records/record_fields.h"

namespace avto {

namespace {

// FNV-1a, byte by byte.
constexpr std::uint64_t fnv_offset = 14695981039346656037ull;
constexpr std::uint64_t fnv_prime = 1099511628211ull;

void mix(std::uint64_t& hash, std::string_view bytes) {
  for (const char ch : bytes) {
    hash ^= static_cast<unsigned char>(ch);
    hash *= fnv_prime;
  }
}

}  // namespace

std::uint64_t fingerprint(std::span<const VehicleRecord> records) {
  std::uint64_t hash = fnv_offset;
  for (const VehicleRecord& r : records) {
    for (const RecordField f : all_fields) {
      if (is_integer_field(f)) {
        const auto value = static_cast<std::uint16_t>(integer_field(r, f));
        const char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
        mix(hash, std::string_view(bytes, 2));
      } else {
        const std::string& text = text_field(r, f);
        // The length first, so that no two splits of the same bytes agree.
        mix(hash, std::to_string(text.size()));
        mix(hash, ":");
        mix(hash, text);
      }
    }
  }
  return hash;
}

}  // namespace avto
