// The key decoder against any bytes: besides crashes and what the
// sanitizers report, bytes arriving one at a time within the escape delay
// must give exactly the keys they give arriving at once, every extended key
// has its scan code, once the delay has passed nothing waits, and no text
// comes of a sequence: every character typed is one that the bytes hold as
// a printable character outside every sequence, in their order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keys/key_decoder.h"
#include "system/cp866.h"

namespace avto {
namespace {

using Millis = KeyDecoder::Millis;

void require(bool holds) {
  if (!holds) std::abort();
}

// The first byte chooses the erase character and whether the terminal has
// a key string of its own; the rest are what the terminal sends.
KeyDecoder::Setup setup_of(std::uint8_t choice) {
  KeyDecoder::Setup setup;
  setup.erase = choice & 1 ? 0x08 : 0x7F;
  if (choice & 2) setup.key_strings = {{"\x1bOx", Key::of_scan(68)}};
  return setup;
}

std::vector<DecodedKey> decode(const KeyDecoder::Setup& setup, std::string_view bytes,
                               bool byte_by_byte) {
  KeyDecoder decoder(setup);
  std::vector<DecodedKey> keys;
  const auto take = [&keys](const std::vector<DecodedKey>& got) {
    keys.insert(keys.end(), got.begin(), got.end());
  };
  if (byte_by_byte) {
    for (std::size_t i = 0; i < bytes.size(); ++i)
      take(decoder.feed(bytes.substr(i, 1), Millis(0)));
  } else {
    take(decoder.feed(bytes, Millis(0)));
  }
  take(decoder.expire(Millis(1'000'000)));
  require(!decoder.deadline());
  return keys;
}

// ---- What the bytes hold outside every sequence ----
//
// An independent, coarse reading of the bytes, all arriving at once: it
// takes bytes to be part of a sequence only where they are so whatever the
// details (a control string ends at the first byte that may end one), and
// where it cannot tell (an X10 mouse report with bytes above 127, which may
// or may not be UTF-8) it counts everything from there on as outside.

constexpr std::size_t unsure = std::string_view::npos;

std::uint8_t at(std::string_view b, std::size_t i) {
  return static_cast<std::uint8_t>(b[i]);
}

bool within(std::string_view b, std::size_t i, int low, int high) {
  return i < b.size() && at(b, i) >= low && at(b, i) <= high;
}

// Where the bytes of class [low, high] from `i` end.
std::size_t skip(std::string_view b, std::size_t i, int low, int high) {
  while (within(b, i, low, high)) ++i;
  return i;
}

// Where the X10 report's three bytes after ESC [ M end.
std::size_t x10_end(std::string_view b, std::size_t i) {
  for (int field = 0; field < 3 && i < b.size(); ++field, ++i) {
    if (at(b, i) < 0x20) return i;
    if (at(b, i) >= 0x80) return unsure;
  }
  return i;
}

std::size_t csi_end(std::string_view b, std::size_t i) {
  if (within(b, i, '[', '[')) return std::min(i + 2, b.size());
  if (within(b, i, 'M', 'M')) return x10_end(b, i + 1);
  const std::size_t params = skip(b, i, 0x30, 0x3F);
  if (params > i && within(b, params, '$', '$')) return params + 1;
  const std::size_t final = skip(b, params, 0x20, 0x2F);
  return within(b, final, 0x40, 0x7E) ? final + 1 : final;
}

std::size_t ss3_end(std::string_view b, std::size_t i) {
  std::size_t final = i;
  while (within(b, final, '0', '9') || within(b, final, ';', ';')) ++final;
  return within(b, final, 0x40, 0x7E) ? final + 1 : final;
}

// A control string ends at ST, BEL, CAN, SUB or the length limit, or
// before an Esc that begins something else.
std::size_t string_end(std::string_view b, std::size_t i) {
  for (std::size_t n = 0; i < b.size() && n < ControlString::limit; ++i, ++n) {
    if (at(b, i) == 0x1B) return within(b, i + 1, '\\', '\\') ? i + 2 : i;
    if (at(b, i) == 0x07 || at(b, i) == 0x18 || at(b, i) == 0x1A || at(b, i) == 0x9C) return i + 1;
  }
  return i;
}

// Where the sequence that begins at `i` ends; `i` where none begins there.
std::size_t sequence_end(std::string_view b, std::size_t i) {
  std::size_t body = i + 1;
  char second = 0;
  if (at(b, i) == 0x1B) {
    if (body == b.size()) return body;
    second = b[body++];
  } else if (within(b, i, 0x80, 0x9F)) {
    second = static_cast<char>(at(b, i) - 0x40);
  } else if (at(b, i) == 0xC2 && within(b, i + 1, 0x80, 0x9F)) {
    second = static_cast<char>(at(b, i + 1) - 0x40);
    body = i + 2;
  } else {
    return i;
  }
  const bool c1 = at(b, i) != 0x1B;
  if (second == '[') return csi_end(b, body);
  if (second == 'O') return ss3_end(b, body);
  if (std::string_view("]PX^_").find(second) != std::string_view::npos) return string_end(b, body);
  if (c1 || (second >= 0x20 && second <= 0x7E)) return body;  // no key, or Alt with it
  return i + 1;                                               // an Esc of its own
}

// The character at `i`: a lead byte with the continuation bytes after it
// that its length allows. Adds it to `text` when it is printable.
std::size_t take_character(std::string_view b, std::size_t i, std::string& text) {
  const std::uint8_t lead = at(b, i);
  if (lead < 0x80) {
    if (lead >= 0x20 && lead < 0x7F) text.push_back(static_cast<char>(lead));
    return i + 1;
  }
  const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 1;
  std::size_t end = i + 1;
  while (end < i + length && within(b, end, 0x80, 0xBF)) ++end;
  if (end == i + length && length > 1) {
    std::size_t pos = 0;
    if (const auto byte = unicode_to_cp866(decode_utf8(b.substr(i, length), pos)))
      text.push_back(static_cast<char>(*byte));
  }
  return end;
}

std::string text_outside_sequences(std::string_view b) {
  std::string text;
  bool sure = true;
  for (std::size_t i = 0; i < b.size();) {
    const std::size_t end = sure ? sequence_end(b, i) : i;
    if (end == unsure) {
      sure = false;
    } else {
      i = end > i ? end : take_character(b, i, text);
    }
  }
  return text;
}

// The application keypad's characters come of sequences: they are left
// out of the comparison.
bool keypad_character(char ch) {
  return std::string_view("*+,-./0123456789=").find(ch) != std::string_view::npos;
}

// The typed characters of `keys` must be the printable characters outside
// every sequence, or some of them, in their order.
void require_text_only_from_outside(const std::vector<DecodedKey>& keys, std::string_view bytes) {
  const std::string outside = text_outside_sequences(bytes);
  std::size_t next = 0;
  for (const DecodedKey& decoded : keys) {
    const std::optional<Key>& key = decoded.key;
    if (!key || key->scan() || key->code() < 0x20 || key->code() == 0x7F ||
        keypad_character(static_cast<char>(key->code())))
      continue;
    const char ch = static_cast<char>(key->code());
    while (next < outside.size() && outside[next] != ch) ++next;
    require(next < outside.size());
    ++next;
  }
}

}  // namespace
}  // namespace avto

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace avto;
  if (size == 0) return 0;
  const KeyDecoder::Setup setup = setup_of(data[0]);
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::vector<DecodedKey> at_once = decode(setup, bytes, false);
  require(decode(setup, bytes, true) == at_once);
  for (const DecodedKey& decoded : at_once)
    require(!decoded.key || decoded.key->scan() || decoded.key->code() != 0);
  require_text_only_from_outside(at_once, bytes);
  return 0;
}
