#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace avto {

// One of the program's texts in its two languages: as the screen shows it,
// in code page 866 Russian, and in English, which the command line and
// standard error give in the user's language (language.h). "%s" marks where
// data goes, in the same order in both. A phrase without English is only
// punctuation, the same in every language.
struct Phrase {
  std::string_view screen;
  const char* english = nullptr;
};

// A message of the program, for the screen or for the command line: a
// phrase with its data, each a number, a name or another message, or data
// alone (in code page 866, as the screen has it: a server's own words).
class Wording {
 public:
  Wording() = default;
  explicit Wording(std::string data) : data_(std::move(data)) {}
  Wording(const Phrase& phrase, std::vector<Wording> data = {})
      : phrase_(phrase), parts_(std::move(data)) {}

  bool empty() const { return !phrase_ && data_.empty(); }
  // In code page 866, as the screen shows it.
  std::string screen() const;
  // In UTF-8, in the user's language.
  std::string told() const;

 private:
  std::optional<Phrase> phrase_;  // its texts are literals, which outlive every message
  std::string data_;
  std::vector<Wording> parts_;
};

// A message, a colon and what explains it: the words of libpq or of the
// server, as they were said, quoted on the command line where the user's
// language is not theirs.
Wording explained(Wording message, Wording explanation);

}  // namespace avto
