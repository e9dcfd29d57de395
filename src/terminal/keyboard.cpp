#include "terminal/keyboard.h"

#include <utility>

#include "system/fatal_error.h"

namespace avto {

namespace {

bool ends_input(const Key& key) {
  return key.code() == key_end_of_input || key.scan() == key_end_of_input;
}

}  // namespace

std::optional<Key> Keyboard::read_key() {
  const std::optional<Key> key = next_key();
  if (!key || ends_input(*key)) return std::nullopt;
  return key;
}

// The one place where a key is taken apart into the codes it is typed as.
// The scan code of an extended key is read next, before the keys that were
// behind its key: the pending ones, or the terminal's.
std::optional<std::uint8_t> Keyboard::read_char() {
  const bool was_pending = !pending_.empty();
  const std::optional<Key> key = next_key();
  if (!key || key->code() == key_end_of_input) return std::nullopt;
  if (const std::optional<std::uint8_t> scan = key->scan()) {
    if (was_pending)
      pending_.push_front(Key::of_char(*scan));
    else
      scan_left_ = scan;
  }
  return key->code();
}

std::optional<Key> Keyboard::key_if_typed() {
  if (pending_.empty() && !scan_left_) {
    terminal_.present(screen_);
    if (!terminal_.key_within(std::chrono::milliseconds(0))) return std::nullopt;
  }
  return read_key();
}

void Keyboard::push_back(Key key) {
  if (pending_.size() >= pending_capacity)
    throw FatalError(ErrorNumber::pending_keys_full, "push_back_char");
  pending_.push_front(key);
}

void Keyboard::sound_bell() {
  terminal_.bell();
  pending_.clear();
  terminal_.discard_typed_ahead();
}

void Keyboard::drop_keys_typed_so_far() {
  const bool taken_in = !pending_.empty() || scan_left_.has_value();
  pending_.clear();
  scan_left_.reset();
  if (terminal_.drop_keys_typed_so_far() || taken_in) terminal_.bell();
}

// A scan code that read_char left of the terminal's key comes after the
// keys pushed back since.
std::optional<Key> Keyboard::next_key() {
  if (!pending_.empty()) {
    const Key key = pending_.front();
    pending_.pop_front();
    return key;
  }
  terminal_.present(screen_);
  if (const std::optional<std::uint8_t> scan = std::exchange(scan_left_, std::nullopt))
    return Key::of_char(*scan);
  if (idle_)
    while (!terminal_.key_within(idle_every_)) {
      idle_();
      terminal_.present(screen_);
    }
  return terminal_.next_key();
}

}  // namespace avto
