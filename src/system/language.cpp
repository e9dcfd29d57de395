#include "system/language.h"

#include <libintl.h>
#include <locale.h>

#include <charconv>
#include <optional>
#include <utility>

namespace avto {

namespace {

constexpr const char* text_domain = "avto";

// The user's language for the messages alone; none until it is taken.
locale_t messages_locale = nullptr;

// The locale of the calling thread for as long as it lives: gettext reads
// the language there.
class ThreadLocale {
 public:
  explicit ThreadLocale(locale_t locale) : before_(uselocale(locale)) {}
  ~ThreadLocale() { uselocale(before_); }
  ThreadLocale(const ThreadLocale&) = delete;
  ThreadLocale& operator=(const ThreadLocale&) = delete;

 private:
  locale_t before_;
};

// A "%s" or "%N$s" at `at`: the index of its data and the position after
// it; none for any other directive.
struct Directive {
  std::size_t index;
  std::size_t end;
};

std::optional<Directive> directive_at(std::string_view text, std::size_t at, std::size_t next) {
  std::size_t end = at + 1;
  std::size_t index = next;
  std::size_t number = 0;
  const char* const last = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data() + end, last, number);
  if (error == std::errc() && stop != last && *stop == '$' && number > 0) {
    index = number - 1;
    end = static_cast<std::size_t>(stop - text.data()) + 1;
  }
  if (end >= text.size() || text[end] != 's') return std::nullopt;
  return Directive{index, end + 1};
}

}  // namespace

void use_users_language(const std::string& directory) {
  if (!directory.empty()) bindtextdomain(text_domain, directory.c_str());
  // The program's output is UTF-8 whatever the locale's character set.
  bind_textdomain_codeset(text_domain, "UTF-8");
  // Read as setlocale reads it (newlocale would leak glibc's search path
  // when LOCPATH is set), and kept apart; a locale that is not installed
  // leaves the messages English.
  if (messages_locale) freelocale(std::exchange(messages_locale, nullptr));
  const std::string before = setlocale(LC_MESSAGES, nullptr);
  if (setlocale(LC_MESSAGES, "")) messages_locale = duplocale(LC_GLOBAL_LOCALE);
  setlocale(LC_MESSAGES, before.c_str());
}

std::string translated(const char* english) {
  if (!messages_locale) return english;
  const ThreadLocale in_language(messages_locale);
  return dgettext(text_domain, english);
}

std::string translated(const char* one, const char* many, unsigned long count) {
  if (!messages_locale) return count == 1 ? one : many;
  const ThreadLocale in_language(messages_locale);
  return dngettext(text_domain, one, many, count);
}

std::string filled(std::string_view text, const std::vector<std::string>& data) {
  std::string out;
  std::size_t next = 0;  // the data of a plain "%s"
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t percent = text.find('%', at);
    out.append(text.substr(at, percent - at));
    if (percent == std::string_view::npos) break;
    const std::optional<Directive> directive = directive_at(text, percent, next);
    if (!directive || directive->index >= data.size()) {
      out.push_back('%');
      at = percent + (text.substr(percent, 2) == "%%" ? 2 : 1);
      continue;
    }
    out += data[directive->index];
    next = directive->index + 1;
    at = directive->end;
  }
  return out;
}

}  // namespace avto
