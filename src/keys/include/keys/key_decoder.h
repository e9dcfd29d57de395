#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keys/decoded_key.h"
#include "keys/key_sequences.h"

namespace avto {

// A key string of the terminal's own (from its terminfo entry) and the key
// it stands for.
struct KeyString {
  std::string bytes;
  Key key;
};

// Turns the bytes a terminal sends into keys. It knows the sequences of
// xterm, VTE, tmux and screen, the Linux console, rxvt and VT100/VT220 (CSI
// and SS3 forms with their modifier parameters, in 7-bit, 8-bit and UTF-8
// C1 forms), and takes the terminal's own key strings on top; the longest
// match wins. What a terminal sends that is no key (mouse reports, control
// strings such as title strings and the replies to queries, C1 controls)
// comes to nothing. Time is a parameter, so that an Esc is told from the
// start of a sequence by what follows it within the escape delay, and tests
// control it.
class KeyDecoder final {
 public:
  using Millis = std::chrono::milliseconds;

  struct Setup {
    Millis escape_delay{100};
    // The tty's erase character: Backspace; the other of 08 and 7F is
    // Ctrl-Backspace.
    std::uint8_t erase = 0x7F;
    std::vector<KeyString> key_strings;
  };

  explicit KeyDecoder(Setup setup);

  // The keys that `bytes`, arrived at `now`, complete, in order. Bytes that
  // may still be part of a longer key wait for more.
  std::vector<DecodedKey> feed(std::string_view bytes, Millis now);

  // The keys of the bytes that have waited the escape delay by `now`,
  // decoded as they stand; a control string still open is dropped.
  std::vector<DecodedKey> expire(Millis now);

  // When expire() will have something to do; none while no byte waits.
  std::optional<Millis> deadline() const;

  // Drops the bytes that wait.
  void clear();

 private:
  std::optional<KeyMatch> match(bool final) const;
  bool may_grow_into_key_string() const;
  std::optional<KeyMatch> match_key_string() const;
  bool waiting() const;
  void flush_if_late(std::vector<DecodedKey>& keys, Millis now);
  void decode(std::vector<DecodedKey>& keys, bool final);
  bool take_key(std::vector<DecodedKey>& keys, bool final);
  bool skip_string(bool final);

  Setup setup_;
  std::string pending_;
  Millis last_arrival_{0};
  std::optional<ControlString> string_;  // being skipped
};

}  // namespace avto
