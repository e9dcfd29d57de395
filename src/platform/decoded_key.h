#pragma once

#include <cstdint>
#include <optional>

namespace avto {

// What one key press comes to: the key codes the keyboard delivers for it
// (a character code, or 0 and the scan code of an extended key), or a
// refusal for a typed character that has no code, which the terminal
// answers with the bell.
struct DecodedKey {
  std::uint8_t code = 0;
  std::optional<std::uint8_t> scan;  // set for an extended key: code is then 0
  bool refused = false;

  static constexpr DecodedKey character(std::uint8_t code) { return {code, std::nullopt, false}; }
  static constexpr DecodedKey extended(std::uint8_t scan) { return {0, scan, false}; }
  static constexpr DecodedKey refusal() { return {0, std::nullopt, true}; }

  friend bool operator==(const DecodedKey&, const DecodedKey&) = default;
};

}  // namespace avto
