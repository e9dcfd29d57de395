#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "keys/decoded_key.h"

namespace avto {

// What the bytes a terminal sends come to, one key at a time: characters
// (UTF-8), escape sequences, the C1 controls that stand for Esc and a byte
// (80-9F for Esc 40-5F, bare or as the UTF-8 characters U+0080-U+009F), and
// the control strings that terminals send back. Which key each sequence
// names is data: tables of final bytes, tilde numbers, letters and
// modifiers.

// What a control string ends at besides ST, CAN and SUB.
enum class Opens : std::uint8_t { nothing, string, osc_string };

// How the waiting bytes begin.
struct KeyMatch {
  std::optional<DecodedKey> key;  // none: no key (a mouse report, a C1 control)
  std::size_t length = 0;         // the bytes it takes
  Opens opens = Opens::nothing;   // a control string follows them
};

// Whether the bytes begin with Esc or a C1 control.
bool begins_sequence(std::string_view bytes);

// The sequence the bytes begin with (begins_sequence holds); none while
// more bytes may make it another. `final`: no more will join them.
std::optional<KeyMatch> match_sequence(std::string_view bytes, bool final);

// The character the bytes begin with; `erase` is the tty's erase
// character, Backspace.
std::optional<KeyMatch> match_character(std::string_view bytes, std::uint8_t erase, bool final);

// A control string (OSC, DCS, SOS, PM, APC), skipped as its bytes come: it
// ends at ST (Esc \, 9C or U+009C), at CAN or SUB, an OSC also at BEL, and
// at an Esc that begins something else. Nothing of it is a key.
class ControlString final {
 public:
  // A string longer than this is dropped there, and what follows read afresh.
  static constexpr std::size_t limit = 16 * 1024;

  explicit ControlString(Opens kind) : ends_at_bel_(kind == Opens::osc_string) {}

  struct Skipped {
    std::size_t taken;  // bytes of the string, its terminator included
    bool ended;
  };
  // Skips what of `bytes` belongs to the string. An Esc at the end waits
  // for the byte that tells ST from a new sequence, unless `final`: then
  // the string is dropped as it stands.
  Skipped skip(std::string_view bytes, bool final);

 private:
  bool ends_with(std::uint8_t byte);

  bool ends_at_bel_;
  std::size_t length_ = 0;
  // The UTF-8 character under way, so that a 9C inside one is no ST.
  std::uint8_t lead_ = 0;
  std::size_t continuations_ = 0;  // still to come
};

}  // namespace avto
