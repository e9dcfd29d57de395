#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace avto::test {

// A language of the program's messages, as a run's environment names it:
// LANG, and none of the variables that would take its place. Russian is the
// locale the build compiles for the tests (LOCPATH), with the sanitizer
// told of the block that glibc leaks when LOCPATH is set.
struct Language {
  std::string name;
  // NAME and value; an empty value takes the variable away.
  std::vector<std::pair<std::string, std::string>> variables;

  // NAME=value entries, and NAME alone for a variable taken away.
  std::vector<std::string> entries() const;
  // The text of the two that is in this language.
  const std::string& said(const std::string& english, const std::string& russian) const;
};

const Language& english();
const Language& russian();
const std::vector<const Language*>& languages();

// This process's messages in `language` while the object lives, with its
// environment; English again after it.
class MessagesIn {
 public:
  explicit MessagesIn(const Language& language);
  ~MessagesIn();
  MessagesIn(const MessagesIn&) = delete;
  MessagesIn& operator=(const MessagesIn&) = delete;

 private:
  // The variables as they were, none for those that were not set.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The program's catalogues in this build, and its Russian locale for the
// tests.
std::string catalogue_directory();
std::string locale_directory();

// The lines of `text` that mix the two languages, once every piece of
// `data` (file names, a server's words) and what they quote in «» are
// taken out of them: in English a Cyrillic letter, in Russian a Latin word
// that names nothing of the program's (a command, an option, a field, a
// table, a format).
std::vector<std::string> mixed_lines(std::string_view text, const Language& language,
                                     const std::vector<std::string>& data = {});

}  // namespace avto::test
