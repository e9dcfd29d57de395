/*
 * Holds the two languages the tests run messages in, switches this process between them, and finds
 * lines where the two mix. english() and russian() each return one shared object, and its address,
 * not its name, tells the languages apart in said() and mixes(). MessagesIn saves and sets a
 * language's variables and undoes that at its end. mixed_lines() splits a text and hands each line
 * to mixes(), which strips known data and quotes before it looks for letters of the other
 * language.
 */
#include "support/languages.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>
#include <utility>

#include "system/language.h"

namespace avto::test {

namespace {

// Every variable that names the language of messages, LANG aside.
std::vector<std::pair<std::string, std::string>> only_lang(const std::string& lang) {
  // LC_ALL and LC_MESSAGES outrank LANG, and gettext looks at LANGUAGE before LANG, so a value
  // left in one of them would win; empty here means unset.
  return {{"LANG", lang}, {"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANGUAGE", ""}};
}

Language make_russian() {
  Language russian{"Russian", only_lang("ru_RU.UTF-8")};
  russian.variables.emplace_back("LOCPATH", AVTO_TEST_LOCALES);
  russian.variables.emplace_back("LSAN_OPTIONS",
                                 "suppressions=" AVTO_LOCPATH_SUPPRESSIONS ":print_suppressions=0");
  return russian;
}

// Latin words a Russian message holds as names.
const std::set<std::string, std::less<>> names = {
    // the program, its commands, options and arguments
    "avto", "check", "export", "import", "history", "schema", "database", "force", "help",
    "version", "o", "FILE", "OUT", "CSV", "CONNINFO", "NUMBER", "AVTO_DATABASE", "dat",
    // the register's fields and tables
    "number", "make", "year", "engine_no", "chassis_no", "plate", "surname", "first_name",
    "patronymic", "district", "avto_records", "avto_changes",
    // formats, libraries and their terms
    "PostgreSQL", "postgresql", "libpq", "URI", "SQL", "NULL", "UTF", "TLS", "sslrootcert", "TERM",
    "U"};

bool latin(unsigned char ch) {
  return std::isalpha(ch) != 0;
}

// In UTF-8 the Russian letters start with one of these two bytes; continuation bytes lie in 80 to
// BF, so they cannot match.
bool is_cyrillic_lead(unsigned char ch) {
  return ch == 0xD0 || ch == 0xD1;
}

bool word_character(char ch) {
  return std::isalnum(static_cast<unsigned char>(ch)) != 0 || ch == '_';
}

// A word of Latin letters, digits and underscores that starts with a letter
// (20AC is a number) and is none of the names.
bool unnamed_latin_word(std::string_view line) {
  for (std::size_t at = 0; at < line.size();) {
    if (!word_character(line[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < line.size() && word_character(line[end])) ++end;
    const std::string_view word = line.substr(at, end - at);
    if (latin(static_cast<unsigned char>(word.front())) && !names.contains(word)) return true;
    at = end;
  }
  return false;
}

// The line without each whole occurrence of `piece`: "a" is taken out of
// "a: b", not out of "avto".
std::string without(std::string line, const std::string& piece) {
  // An empty piece would be found at the same place forever, erasing nothing.
  if (piece.empty()) return line;
  for (std::size_t at = line.find(piece); at != std::string::npos; at = line.find(piece, at)) {
    const std::size_t end = at + piece.size();
    const bool whole = (at == 0 || !word_character(line[at - 1])) &&
                       (end == line.size() || !word_character(line[end]));
    // After an erase `at` stays, as the rest of the line has moved there; otherwise it must step
    // on or find the same place again.
    if (whole)
      line.erase(at, piece.size());
    else
      ++at;
  }
  return line;
}

// The line without what it quotes in «», the words of another program.
std::string without_quotes(std::string line) {
  for (std::size_t open = line.find("«"); open != std::string::npos; open = line.find("«")) {
    const std::size_t close = line.find("»", open);
    // The closing mark is two bytes in UTF-8, hence the 2; a quote left open takes the rest of the
    // line with it.
    line.erase(open, close == std::string::npos ? std::string::npos : close + 2 - open);
  }
  return line;
}

bool mixes(std::string line, const Language& language, const std::vector<std::string>& data) {
  // Pieces go in the order given: with "cars" before "cars.db", the second is no longer found and
  // "db" is reported.
  for (const std::string& piece : data) line = without(std::move(line), piece);
  line = without_quotes(std::move(line));
  if (&language == &english())
    return std::ranges::any_of(line, [](char c) { return is_cyrillic_lead(c); });
  return unnamed_latin_word(line);
}

}  // namespace

std::vector<std::string> Language::entries() const {
  std::vector<std::string> out;
  for (const auto& [variable, value] : variables)
    out.push_back(value.empty() ? variable : variable + "=" + value);
  return out;
}

const std::string& Language::said(const std::string& in_english,
                                  const std::string& in_russian) const {
  return this == &english() ? in_english : in_russian;
}

const Language& english() {
  static const Language language{"English", only_lang("C")};
  return language;
}

const Language& russian() {
  static const Language language = make_russian();
  return language;
}

const std::vector<const Language*>& languages() {
  static const std::vector<const Language*> both = {&english(), &russian()};
  return both;
}

// Each old value is copied before setenv or unsetenv can invalidate the pointer from getenv.
MessagesIn::MessagesIn(const Language& language) {
  for (const auto& [variable, value] : language.variables) {
    const char* was = std::getenv(variable.c_str());
    saved_.emplace_back(variable, was ? std::optional<std::string>(was) : std::nullopt);
    if (value.empty())
      ::unsetenv(variable.c_str());
    else
      ::setenv(variable.c_str(), value.c_str(), 1);
  }
  use_users_language(catalogue_directory());
}

// LC_ALL outranks the other locale variables, so the messages turn English whatever is still set;
// the loop then restores LC_ALL too, as both languages list it.
MessagesIn::~MessagesIn() {
  ::setenv("LC_ALL", "C", 1);
  use_users_language(catalogue_directory());
  for (const auto& [variable, value] : saved_) {
    if (value)
      ::setenv(variable.c_str(), value->c_str(), 1);
    else
      ::unsetenv(variable.c_str());
  }
}

std::string catalogue_directory() {
  return AVTO_TEST_CATALOGUES;
}

std::string locale_directory() {
  return AVTO_TEST_LOCALES;
}

std::vector<std::string> mixed_lines(std::string_view text, const Language& language,
                                     const std::vector<std::string>& data) {
  std::vector<std::string> found;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string line(text.substr(at, end - at));
    if (mixes(line, language, data)) found.push_back(line);
    // Steps over the newline, so "a\n" gives one line and no empty one after it.
    at = end + 1;
  }
  return found;
}

}  // namespace avto::test
