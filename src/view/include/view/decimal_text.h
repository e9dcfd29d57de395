#pragma once

#include <array>
#include <charconv>
#include <cstdint>
#include <string_view>

namespace avto {

// The decimal text of an integer field held in place, "-32768" at the
// longest: the table and the values menus show integers by the million
// without a string each.
class DecimalText final {
 public:
  DecimalText() = default;  // no text
  explicit DecimalText(std::int16_t value) { assign(value); }

  // Written in place, not copied from a new one just written: a table row
  // turns four integers into text for every record.
  void assign(std::int16_t value) {
    const char* end = std::to_chars(digits_.data(), digits_.data() + digits_.size(), value).ptr;
    length_ = static_cast<std::uint8_t>(end - digits_.data());
  }

  std::string_view text() const { return {digits_.data(), length_}; }

 private:
  std::array<char, 6> digits_{};
  std::uint8_t length_ = 0;
};

}  // namespace avto
