#include "storage/database_file.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <new>
#include <optional>
#include <string_view>

#include "platform/fatal_error.h"
#include "platform/text_file.h"

namespace avto {

namespace {

constexpr std::string_view record_word = "avto";

// --- writing ---

void append_integer(std::string& out, std::int16_t value) {
  char digits[8];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

}  // namespace

void append_quoted(std::string& out, std::string_view text) {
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

namespace {

void append_record_line(std::string& out, const VehicleRecord& record) {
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

// --- reading ---

constexpr bool is_digit(char ch) {
  return ch >= '0' && ch <= '9';
}
constexpr bool ends_record_word(char ch) {
  return ch == '(' || ch == ')' || ch == ',' || ch == ']';
}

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
class LineParser {
 public:
  explicit LineParser(std::string_view line) : at_(line.data()), end_(line.data() + line.size()) {}

  using Outcome = std::optional<ErrorNumber>;

  Outcome parse(VehicleRecord& record) {
    if (Outcome error = parse_record_word()) return error;
    if (!take('(')) return ErrorNumber::no_opening_parenthesis;
    for (RecordField field : all_fields) {
      const Outcome error = is_integer_field(field) ? parse_integer(integer_field(record, field))
                                                    : parse_text(text_field(record, field));
      if (error) return error;
      if (!take(field == all_fields.back() ? ')' : ',')) return ErrorNumber::no_field_separator;
    }
    return std::nullopt;  // whatever follows ")" is not read
  }

 private:
  bool take(char ch) {
    if (at_ == end_ || *at_ != ch) return false;
    ++at_;
    return true;
  }

  // The word runs to the first "(", ")", ",", "]" or the end of the line.
  Outcome parse_record_word() {
    const char* start = at_;
    while (at_ != end_ && !ends_record_word(*at_)) ++at_;
    if (std::string_view(start, static_cast<std::size_t>(at_ - start)) == record_word)
      return std::nullopt;
    return ErrorNumber::no_record_word;
  }

  // Blanks, an optional "-", then digits as long as they last.
  Outcome parse_integer(std::int16_t& out) {
    while (at_ != end_ && *at_ == ' ') ++at_;
    const bool negative = take('-');
    if (at_ == end_ || !is_digit(*at_)) return ErrorNumber::bad_integer_field;
    constexpr long beyond_range = 32769;  // caps the value so that long digit runs cannot overflow
    long value = 0;
    for (; at_ != end_ && is_digit(*at_); ++at_)
      value = std::min(value * 10 + (*at_ - '0'), beyond_range);
    if (negative) value = -value;
    if (value < -32768 || value > 32767) return ErrorNumber::bad_integer_field;
    out = static_cast<std::int16_t>(value);
    return std::nullopt;
  }

  // A quoted text up to the first double quote not escaped. \n, \\ and \"
  // stand for a line feed, a backslash and a double quote; a backslash
  // before anything else is kept as it is.
  Outcome parse_text(std::string& out) {
    at_ = read_quoted(at_, end_, out);
    return at_ ? std::nullopt : Outcome(ErrorNumber::text_field_unquoted);
  }

  const char* at_;
  const char* end_;
};

}  // namespace

std::string record_line(const VehicleRecord& record) {
  std::string line;
  append_record_line(line, record);
  line.pop_back();  // the line feed
  return line;
}

std::optional<ErrorNumber> parse_record_line(std::string_view line, VehicleRecord& record) {
  return LineParser(line).parse(record);
}

void save_records(const RecordStore& store, const std::string& file_name) {
  TextFileWriter file(file_name);
  std::string line;
  for (const VehicleRecord& record : store.all_records()) {
    line.clear();
    append_record_line(line, record);
    file.write(line);
  }
  file.close();
}

void load_records(RecordStore& store, const std::string& file_name) {
  // Room for every line at once: a store grown record by record would copy
  // itself on the way and end with up to twice the room it needs. The count
  // is only a hint: a file of many short bogus lines may ask for more than
  // there is, and then the store simply grows as it reads.
  try {
    store.reserve(store.all_records().size() + count_lines(file_name));
  } catch (const std::bad_alloc&) {
  }
  TextFileReader file(file_name);
  while (const std::optional<std::string_view> line = file.next_line()) {
    VehicleRecord record;
    if (const std::optional<ErrorNumber> error = LineParser(*line).parse(record))
      throw FatalError(*error, "load_records", file_name, file.line_number());
    store.append_record(std::move(record));
  }
}

}  // namespace avto
