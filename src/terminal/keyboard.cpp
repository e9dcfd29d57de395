/*
 * Serves keys from the pushed-back queue first; only when it is empty is the screen presented and
 * the terminal asked.
 */
#include "terminal/keyboard.h"

#include "system/fatal_error.h"

namespace avto {

std::optional<std::uint8_t> Keyboard::read_char() {
  std::optional<std::uint8_t> key;
  if (!pending_.empty()) {
    key = pending_.front();
    pending_.pop_front();
  } else {
    terminal_.present(screen_);
    key = terminal_.next_key();
  }
  // A pushed-back end code ends input too; an empty optional compares unequal and is returned as
  // it is.
  if (key == key_end_of_input) return std::nullopt;
  return key;
}

void Keyboard::push_back_char(std::uint8_t ch) {
  if (pending_.size() >= pending_capacity)
    throw FatalError(ErrorNumber::pending_keys_full, "push_back_char");
  pending_.push_front(ch);
}

void Keyboard::sound_bell() {
  terminal_.bell();
  discard_typed_ahead();
}

void Keyboard::discard_typed_ahead() {
  pending_.clear();
  terminal_.discard_typed_ahead();
}

}  // namespace avto
