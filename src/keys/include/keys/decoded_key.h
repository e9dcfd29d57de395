#pragma once

#include <optional>

#include "keys/key.h"

namespace avto {

// What one key press comes to: its key, or a refusal for a typed character
// that has no code, which the terminal answers with the bell.
struct DecodedKey {
  std::optional<Key> key;  // none: refused

  DecodedKey(Key k) : key(k) {}  // implicit: a key is what a key press mostly comes to
  static DecodedKey refusal() { return DecodedKey(); }

  friend bool operator==(const DecodedKey&, const DecodedKey&) = default;

 private:
  DecodedKey() = default;
};

}  // namespace avto
