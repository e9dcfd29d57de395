#pragma once

#include <cstdint>

namespace avto {

// The reverse-video form of a screen attribute: swaps the foreground and
// background colours, keeps the intensity bit and drops the blink bit: 7
// gives 112, 23 gives 113.
constexpr std::uint8_t reverse_attr(std::uint8_t attr) {
  return static_cast<std::uint8_t>(((attr & 7) << 4) + ((attr & 112) >> 4) + (attr & 8));
}

}  // namespace avto
