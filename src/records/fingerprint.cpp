/*
 * Carries one FNV-1a hash across calls.
 */
#include "records/fingerprint.h"

namespace avto {

void Fingerprint::mix(std::string_view bytes) {
  constexpr std::uint64_t prime = 1099511628211ull;
  for (const char ch : bytes) {
    // Unsigned, or bytes above 127 could sign-extend.
    hash_ ^= static_cast<unsigned char>(ch);
    hash_ *= prime;
  }
}

}  // namespace avto
