#include "server/conninfo_passwords.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <ranges>

#include "server_connection.h"

namespace avto {

namespace {

constexpr std::string_view uri_schemes[] = {"postgresql://", "postgres://"};
constexpr std::string_view password_keyword = "password";
constexpr std::string_view masked_password = "***";

constexpr std::string_view blanks = " \t\n\r\f\v";

bool is_blank(char ch) {
  return blanks.find(ch) != std::string_view::npos;
}

bool is_keyword_char(char ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
         ch == '_';
}

bool known_keyword(std::string_view word) {
  return std::ranges::find(connection_keywords(), word) != connection_keywords().end();
}

std::size_t skip_blanks(std::string_view text, std::size_t at) {
  while (at < text.size() && is_blank(text[at])) ++at;
  return at;
}

std::string_view piece(std::string_view text, TextSpan span) {
  return text.substr(span.begin, span.end - span.begin);
}

// A value of keyword=value as libpq reads it from `at`: in single quotes,
// to the closing one; else to one of `ends`, a blank in a connection
// string; a backslash takes the character after it as it is. The value's
// bytes, without the quotes, and where the text after it starts.
struct Value {
  TextSpan span;
  std::size_t after = 0;
  bool quoted = false;
};

Value value_at(std::string_view text, std::size_t at, std::string_view ends = blanks) {
  const bool quoted = at < text.size() && text[at] == '\'';
  std::size_t end = quoted ? at + 1 : at;
  const std::size_t begin = end;
  while (end < text.size() &&
         (quoted ? text[end] != '\'' : ends.find(text[end]) == std::string_view::npos))
    end += text[end] == '\\' && end + 1 < text.size() ? 2 : 1;
  return {{begin, end}, quoted && end < text.size() ? end + 1 : end, quoted};
}

// One keyword=value from `at`, or a word without "=", which libpq refuses.
struct Setting {
  std::string_view keyword;
  std::optional<Value> value;
  std::size_t end = 0;  // of the setting's text
};

Setting setting_at(std::string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && text[end] != '=' && !is_blank(text[end])) ++end;
  Setting setting{text.substr(at, end - at), std::nullopt, end};
  const std::size_t equals = skip_blanks(text, end);
  if (equals >= text.size() || text[equals] != '=') return setting;
  setting.value = value_at(text, skip_blanks(text, equals + 1));
  setting.end = setting.value->after;
  return setting;
}

// The passwords of keyword=value settings. libpq ends an unquoted value at
// a blank, so what follows it up to a keyword it knows was meant as the
// password's too.
std::vector<TextSpan> setting_passwords(std::string_view text) {
  std::vector<TextSpan> spans;
  bool open = false;  // the last span may take the words after it
  for (std::size_t at = skip_blanks(text, 0); at < text.size();) {
    const Setting setting = setting_at(text, at);
    if (open && !known_keyword(setting.keyword)) {
      spans.back().end = setting.end;
    } else {
      open = setting.keyword == password_keyword && setting.value;
      if (open) spans.push_back(setting.value->span);
      open = open && !setting.value->quoted;
    }
    at = skip_blanks(text, std::max(setting.end, at + 1));
  }
  return spans;
}

// The password= values of a URI's query, from `at`: each parameter up to
// "&", those after it that libpq does not know taken as its own.
void query_passwords(std::string_view uri, std::size_t at, std::vector<TextSpan>& spans) {
  bool open = false;
  while (at <= uri.size()) {
    const std::size_t end = std::min(uri.find('&', at), uri.size());
    const std::string_view parameter = uri.substr(at, end - at);
    const std::size_t equals = parameter.find('=');
    const std::string_view keyword = parameter.substr(0, equals);
    if (open && !known_keyword(keyword)) {
      spans.back().end = end;
    } else {
      open = keyword == password_keyword && equals != std::string_view::npos;
      if (open) spans.push_back({at + equals + 1, end});
    }
    at = end + 1;
  }
}

// The passwords of a URI, its scheme at its start.
std::vector<TextSpan> uri_passwords(std::string_view uri, std::size_t scheme_length) {
  std::vector<TextSpan> spans;
  const std::string_view rest = uri.substr(scheme_length);
  // A password libpq takes up to the first "@", but one that holds an "@"
  // or a "/" was meant to reach the host.
  const std::size_t first_at = rest.find('@');
  std::size_t query_from = 0;
  if (first_at != std::string_view::npos) {
    const std::size_t at = rest.rfind('@', rest.find('/', first_at));
    const std::size_t colon = rest.substr(0, at).find(':');
    if (colon != std::string_view::npos)
      spans.push_back({scheme_length + colon + 1, scheme_length + at});
    query_from = at;
  }
  const std::size_t query = rest.find('?', query_from);
  if (query != std::string_view::npos) query_passwords(uri, scheme_length + query + 1, spans);
  return spans;
}

std::size_t scheme_length(std::string_view text) {
  for (const std::string_view scheme : uri_schemes)
    if (text.starts_with(scheme)) return scheme.size();
  return 0;
}

// --- in a message ---

// The password=... values of connection strings written in a message, and
// the passwords of the URIs there, each URI up to a blank or a double
// quote. A value ends where a word of the message would: at a blank, a
// double quote, or in a URI's query an "&".
std::vector<TextSpan> message_passwords(std::string_view message) {
  std::vector<TextSpan> spans;
  for (std::size_t at = 0; at < message.size(); ++at) {
    if (const std::size_t scheme = scheme_length(message.substr(at)); scheme > 0) {
      std::size_t end = at;
      while (end < message.size() && !is_blank(message[end]) && message[end] != '"') ++end;
      for (const TextSpan span : uri_passwords(message.substr(at, end - at), scheme))
        spans.push_back({at + span.begin, at + span.end});
      at = end;
      continue;
    }
    if (!message.substr(at).starts_with(password_keyword) ||
        (at > 0 && is_keyword_char(message[at - 1])))
      continue;
    const std::size_t equals = skip_blanks(message, at + password_keyword.size());
    if (equals >= message.size() || message[equals] != '=') continue;
    const bool in_query = at > 0 && (message[at - 1] == '?' || message[at - 1] == '&');
    const TextSpan span = value_at(message, skip_blanks(message, equals + 1),
                                   in_query ? " \t\n\r\f\v\"&" : " \t\n\r\f\v\"")
                              .span;
    spans.push_back(span);
    at = span.end;
  }
  return spans;
}

// The parts of a message between double quotes, where libpq and the server
// quote what they were given.
std::vector<TextSpan> quoted_parts(std::string_view message) {
  std::vector<TextSpan> parts;
  for (std::size_t open = message.find('"'); open != std::string_view::npos;) {
    const std::size_t close = message.find('"', open + 1);
    if (close == std::string_view::npos) break;
    parts.push_back({open + 1, close});
    open = message.find('"', close + 1);
  }
  return parts;
}

// The bytes of each quoted part that, found in the connection string,
// stand where a password of it does.
std::vector<TextSpan> quoted_password_pieces(std::string_view message, std::string_view conninfo) {
  const std::vector<TextSpan> passwords = password_spans(conninfo);
  std::vector<TextSpan> pieces;
  if (passwords.empty()) return pieces;
  for (const TextSpan part : quoted_parts(message)) {
    const std::string_view quoted = piece(message, part);
    if (quoted.empty()) continue;
    for (std::size_t found = conninfo.find(quoted); found != std::string_view::npos;
         found = conninfo.find(quoted, found + 1))
      for (const TextSpan password : passwords) {
        const std::size_t begin = std::max(found, password.begin);
        const std::size_t end = std::min(found + quoted.size(), password.end);
        if (begin < end) pieces.push_back({part.begin + begin - found, part.begin + end - found});
      }
  }
  return pieces;
}

// `text` with each span, merged where they overlap, replaced by "***".
std::string masked(std::string_view text, std::vector<TextSpan> spans) {
  std::ranges::sort(spans, {}, &TextSpan::begin);
  std::string out;
  std::size_t at = 0;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    if (i == 0 || spans[i].begin > at) {
      out += text.substr(at, spans[i].begin - at);
      out += masked_password;
    }
    at = std::max(at, spans[i].end);
  }
  out += text.substr(std::min(at, text.size()));
  return out;
}

}  // namespace

std::vector<TextSpan> password_spans(std::string_view conninfo) {
  if (const std::size_t scheme = scheme_length(conninfo); scheme > 0)
    return uri_passwords(conninfo, scheme);
  return setting_passwords(conninfo);
}

std::string without_password(std::string_view message, std::string_view conninfo) {
  std::vector<TextSpan> spans = message_passwords(message);
  std::ranges::copy(quoted_password_pieces(message, conninfo), std::back_inserter(spans));
  std::erase_if(spans, [](TextSpan span) { return span.begin >= span.end; });
  return masked(message, std::move(spans));
}

}  // namespace avto
