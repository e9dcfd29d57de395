#include "records/record_syntax.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

#include "records/text_cursor.h"

namespace avto {

namespace {

constexpr std::string_view record_word = "avto";

}  // namespace

// --- writing ---

void append_integer(std::string& out, std::int16_t value) {
  char digits[8];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

void append_quoted(std::string& out, std::string_view text) {
  // find, not memchr: an empty text's data() may be null.
  const auto holds = [text](char ch) { return text.find(ch) != std::string_view::npos; };
  if (!holds('\n') && !holds('"') && !holds('\\')) {  // nearly every text: copied whole
    out.push_back('"');
    out.append(text);
    out.push_back('"');
    return;
  }
  out.push_back('"');
  std::size_t run = 0;  // start of the bytes not yet copied
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch != '\n' && ch != '"' && ch != '\\') continue;
    out.append(text.substr(run, i - run));
    out.push_back('\\');
    out.push_back(ch == '\n' ? 'n' : ch);
    run = i + 1;
  }
  out.append(text.substr(run));
  out.push_back('"');
}

void append_record_line(std::string& out, const RecordView& record) {
  out.append(record_word);
  for (RecordField field : all_fields) {
    out.push_back(field == all_fields.front() ? '(' : ',');
    if (is_integer_field(field))
      append_integer(out, integer_field(record, field));
    else
      append_quoted(out, text_field(record, field));
  }
  out.append(")\n");
}

std::string record_line(const RecordView& record) {
  std::string line;
  append_record_line(line, record);
  line.pop_back();  // the line feed
  return line;
}

// --- reading ---

namespace {

bool is_escaped(char ch) {
  return ch == 'n' || ch == '\\' || ch == '"';
}

}  // namespace

// A quoted text up to the first double quote not escaped. \n, \\ and \"
// stand for a line feed, a backslash and a double quote; a backslash
// before anything else is kept as it is.
const char* read_quoted(const char* at, const char* end, std::string& out) {
  if (at == end || *at != '"') return nullptr;
  out.clear();
  const char* run = ++at;  // start of the bytes not yet copied
  while (at != end) {
    const char ch = *at;
    if (ch == '"') {
      out.append(run, at);
      return at + 1;
    }
    if (ch == '\\' && end - at > 1 && is_escaped(at[1])) {
      out.append(run, at);
      out.push_back(at[1] == 'n' ? '\n' : at[1]);
      at += 2;
      run = at;
      continue;
    }
    ++at;
  }
  return nullptr;
}

namespace {

// One record line, read left to right. Each step returns the error the line
// makes, or none.
class LineParser final {
 public:
  explicit LineParser(std::string_view line) : line_(line) {}

  using Outcome = std::optional<ErrorNumber>;

  // The record's texts view the line, or `unescaped` where they held
  // escapes.
  Outcome parse(RecordView& record, std::string (&unescaped)[field_count]) {
    if (Outcome error = parse_record_word()) return error;
    if (!line_.take('(')) return ErrorNumber::no_opening_parenthesis;
    for (RecordField field : all_fields) {
      const Outcome error = is_integer_field(field)
                                ? parse_integer(record.*describe(field).view_integer)
                                : parse_text(record.*describe(field).view_text,
                                             unescaped[static_cast<std::size_t>(field)]);
      if (error) return error;
      if (!line_.take(field == all_fields.back() ? ')' : ','))
        return ErrorNumber::no_field_separator;
    }
    return std::nullopt;  // whatever follows ")" is not read
  }

  // Whether the line holds anything but blanks after the record.
  bool text_follows() const {
    return line_.rest().find_first_not_of(' ') != std::string_view::npos;
  }

 private:
  // The word runs to the first "(", ")", ",", "]" or the end of the line.
  Outcome parse_record_word() {
    const std::string_view rest = line_.rest();
    const std::string_view word = rest.substr(0, rest.find_first_of("(),]"));
    line_.advance(word.size());
    if (word == record_word) return std::nullopt;
    return ErrorNumber::no_record_word;
  }

  // Blanks, an optional "-", then digits as long as they last.
  Outcome parse_integer(std::int16_t& out) {
    line_.skip(' ');
    if (!line_.number(out)) return ErrorNumber::bad_integer_field;
    return std::nullopt;
  }

  // A text without a backslash is the line's own bytes up to the closing
  // quote; one with a backslash is read into `unescaped`.
  Outcome parse_text(std::string_view& out, std::string& unescaped) {
    const std::string_view rest = line_.rest();
    if (!rest.starts_with('"')) return ErrorNumber::text_field_unquoted;
    const std::size_t quote = rest.find('"', 1);
    const std::size_t escape = rest.find('\\', 1);
    if (quote != std::string_view::npos && quote < escape) {
      out = rest.substr(1, quote - 1);
      line_.advance(quote + 1);
      return std::nullopt;
    }
    if (!line_.quoted(unescaped)) return ErrorNumber::text_field_unquoted;
    out = unescaped;
    return std::nullopt;
  }

  TextCursor line_;
};

}  // namespace

std::optional<ErrorNumber> RecordLineReader::read(std::string_view line, RecordView& record) {
  LineParser parser(line);
  const std::optional<ErrorNumber> error = parser.parse(record, unescaped_);
  text_followed_ = !error && parser.text_follows();
  return error;
}

std::optional<ErrorNumber> parse_record_line(std::string_view line, VehicleRecord& record) {
  RecordLineReader reader;
  RecordView view;
  if (const std::optional<ErrorNumber> error = reader.read(line, view)) return error;
  record = view;
  return std::nullopt;
}

}  // namespace avto
