#include "widgets/key_reading.h"

namespace avto {

std::optional<Key> read_key(Keyboard& keyboard) {
  const std::optional<std::uint8_t> code = keyboard.read_char();
  if (!code) return std::nullopt;
  if (*code != 0) return key_of_char(*code);
  const std::optional<std::uint8_t> scan = keyboard.read_char();
  if (!scan) return std::nullopt;
  return key_of_scan(*scan);
}

}  // namespace avto
