#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// A key string of the terminal's own (from its terminfo entry) and the codes
// it stands for: a character code, or 0 and a scan code.
struct KeyString {
  std::string bytes;
  DecodedKey key;
};

// Turns the bytes a terminal sends into key codes. It knows the sequences of
// xterm, VTE, tmux and screen, the Linux console, rxvt and VT100/VT220 (CSI
// and SS3 forms with their modifier parameters), and takes the terminal's
// own key strings on top; the longest match wins. Time is a parameter, so
// that an Esc is told from the start of a sequence by what follows it within
// the escape delay, and tests control it.
class KeyDecoder {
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
  // decoded as they stand.
  std::vector<DecodedKey> expire(Millis now);

  // When expire() will have something to do; none while no byte waits.
  std::optional<Millis> deadline() const;

  // Drops the bytes that wait.
  void clear() { pending_.clear(); }

 private:
  // How the waiting bytes begin: a whole key and its length, or not yet.
  struct Match {
    DecodedKey key;
    std::size_t length;
  };
  std::optional<Match> match(bool final) const;
  bool may_grow_into_key_string() const;
  std::optional<Match> match_key_string() const;
  std::optional<Match> match_escape(bool final) const;
  std::optional<Match> match_character(bool final) const;
  void decode(std::vector<DecodedKey>& keys, bool final);

  Setup setup_;
  std::string pending_;
  Millis last_arrival_{0};
};

}  // namespace avto
