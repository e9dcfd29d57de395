/*
 * Puts the soak's answers ahead of the scripted keys, shows it each screen before the base class
 * takes it, and cuts off endless reading.
 */
#include "soak/soak_terminal.h"

namespace avto::soak {

void SoakTerminal::present(const Screen& screen) {
  if (on_present) on_present(screen);
  ScriptedTerminal::present(screen);
}

std::optional<Key> SoakTerminal::next_key() {
  const std::optional<Key> key =
      answers_.empty() ? ScriptedTerminal::next_key() : take_key(answers_);
  if (!key) {
    // Keyless reads 1 to 1000 return empty; the 1001st throws.
    if (++reads_after_end_ > reads_past_the_end) throw ReadsPastTheEnd{};
    return key;
  }
  read_ += test::key::of(*key);
  return key;
}

void SoakTerminal::answer(std::string_view keys) {
  for (char c : keys) answers_.push_back(static_cast<std::uint8_t>(c));
  answered_ += keys.size();
}

}  // namespace avto::soak
