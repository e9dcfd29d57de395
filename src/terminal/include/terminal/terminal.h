#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "keys/key.h"
#include "terminal/screen.h"

namespace avto {

// What the program needs of a terminal: show the screen, hand over keys.
// The real backend sits on the terminal library; tests use a script.
class Terminal {
 public:
  virtual ~Terminal() = default;

  // Shows the screen (only what changed since the last call) with the
  // cursor at screen.cursor(). Called just before the program waits.
  virtual void present(const Screen& screen) = 0;

  // The next key, waiting for one. No value at the end of input.
  virtual std::optional<Key> next_key() = 0;

  // Drops the keys typed ahead that no read has taken yet.
  virtual void discard_typed_ahead() = 0;

  // Drops every key typed by now that no read has taken, those the backend
  // has already taken in from the terminal as well; true when there was
  // one. What a window the operator did not ask for waits for is a key
  // typed after it appeared.
  virtual bool drop_keys_typed_so_far() = 0;

  virtual void bell() = 0;

  // Whether a key can be read at once, waiting up to `wait` for one; true
  // at the end of input too. A terminal whose keys are all there at once
  // (a script) always has one.
  virtual bool key_within(std::chrono::milliseconds /*wait*/) { return true; }
};

}  // namespace avto
