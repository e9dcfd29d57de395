#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace avto {

// The program's messages on the command line and on standard error are
// written in English and given in the user's language by its catalogue
// (gettext's domain "avto"), as LANGUAGE, LC_ALL, LC_MESSAGES and LANG name
// it for every program. The screen's own texts are never translated.

// Takes the user's language from the environment and the catalogues from
// `directory` (ru/LC_MESSAGES/avto.mo in it), or the system's own when it
// is empty. Only the program's own messages follow that language: the
// process keeps its locale, so that libpq's and the system's texts, which
// the program tells apart by their English words, stay English. Until it is
// called every message is English; called again, it reads the environment
// again.
void use_users_language(const std::string& directory);

// Marks an English text for the catalogue where it is kept to be translated
// later, as in a table.
constexpr const char* gettext_noop(const char* english) {
  return english;
}

// An English text in the user's language.
std::string translated(const char* english);

// The form of a text for `count`, in a language with plural forms.
std::string translated(const char* one, const char* many, unsigned long count);

// `text` with each "%s" replaced by the next of `data`, and "%N$s" by the
// Nth, as a translation may put them in another order.
std::string filled(std::string_view text, const std::vector<std::string>& data);

}  // namespace avto
