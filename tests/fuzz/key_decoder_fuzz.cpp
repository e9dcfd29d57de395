// The key decoder against any bytes: besides crashes and what the
// sanitizers report, bytes arriving one at a time within the escape delay
// must give exactly the keys they give arriving at once, every extended key
// has its scan code, and once the delay has passed nothing waits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/key_decoder.h"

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
  if (choice & 2) setup.key_strings = {{"\x1bOx", DecodedKey::extended(68)}};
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

}  // namespace
}  // namespace avto

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace avto;
  if (size == 0) return 0;
  const KeyDecoder::Setup setup = setup_of(data[0]);
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::vector<DecodedKey> at_once = decode(setup, bytes, false);
  require(decode(setup, bytes, true) == at_once);
  for (const DecodedKey& key : at_once) require(key.refused || key.scan || key.code != 0);
  return 0;
}
