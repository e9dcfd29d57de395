#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "keys/key.h"
#include "terminal/keyboard.h"
#include "widgets/window_stack.h"

namespace avto {

// Line input at the cursor of the current window, echoed as it is edited.
// It reads whole keys, as the menu does.
class LineEditor final {
 public:
  static constexpr std::size_t max_length = 127;

  LineEditor(WindowStack& windows, Keyboard& keyboard) : windows_(windows), keyboard_(keyboard) {}

  // The edited line after Enter or F10, the cursor then at the start of the
  // next window line. No value after Esc or a failed key read; the cursor
  // then stays where it was in the line.
  std::optional<std::string> read_line();

  // read_line, then a 16-bit whole number: blanks, an optional "-", digits,
  // blanks. No value for anything else or a value out of range.
  std::optional<std::int16_t> read_integer();

  // The next read_line starts with this text, the cursor behind it. For
  // values the pending-key queue cannot carry as typed (too long, or holding
  // bytes that are editing keys); such a line may keep its full length.
  void preset(std::string text) { preset_ = std::move(text); }

  // Whether typing a byte inserts it into the line (other codes are keys).
  static bool is_typed_character(std::uint8_t ch) { return ch >= 32 && ch != 127; }

 private:
  struct Line;
  enum class Step { go_on, accept, abandon };

  Step apply(Line& line, const Key& key);
  Step quick(Line& line);
  void render(Line& line);
  Position place(const Line& line, std::size_t index) const;
  void finish(Line& line);

  WindowStack& windows_;
  Keyboard& keyboard_;
  std::string previous_;  // the last line entered, for F8
  std::string preset_;
};

// The whole number a line holds, as read_integer takes it.
std::optional<std::int16_t> parse_integer_line(std::string_view line);

}  // namespace avto
