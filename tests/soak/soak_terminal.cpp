/*
 * Serves queued answers ahead of the script, keeps each key it hands out, and throws when the
 * program reads on long after the keys have run out.
 */
#include "soak/soak_terminal.h"

namespace avto::soak {

void SoakTerminal::present(const Screen& screen) {
  if (on_present) on_present(screen);
  ScriptedTerminal::present(screen);
}

std::optional<std::uint8_t> SoakTerminal::next_key() {
  std::optional<std::uint8_t> key;
  if (!answers_.empty()) {
    key = answers_.front();
    answers_.pop_front();
  } else {
    key = ScriptedTerminal::next_key();
  }
  if (!key) {
    // The 1,001st read without a key throws; the count is never reset.
    if (++reads_after_end_ > reads_past_the_end) throw ReadsPastTheEnd{};
    return key;
  }
  read_.push_back(static_cast<char>(*key));
  return key;
}

void SoakTerminal::answer(std::string_view keys) {
  for (char c : keys) answers_.push_back(static_cast<std::uint8_t>(c));
  answered_ += keys.size();
}

}  // namespace avto::soak
