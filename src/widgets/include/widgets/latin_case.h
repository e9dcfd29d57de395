#pragma once

#include <cstdint>

namespace avto {

// Case of the Latin letters only; every other byte, Cyrillic included,
// stays as it is.

constexpr bool is_latin_capital(std::uint8_t ch) {
  return ch >= 'A' && ch <= 'Z';
}

constexpr bool is_latin_small(std::uint8_t ch) {
  return ch >= 'a' && ch <= 'z';
}

inline constexpr int latin_case_offset = 'a' - 'A';

constexpr std::uint8_t upper_latin(std::uint8_t ch) {
  return is_latin_small(ch) ? static_cast<std::uint8_t>(ch - latin_case_offset) : ch;
}

constexpr std::uint8_t lower_latin(std::uint8_t ch) {
  return is_latin_capital(ch) ? static_cast<std::uint8_t>(ch + latin_case_offset) : ch;
}

}  // namespace avto
