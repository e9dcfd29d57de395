#include "storage/database_file.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "files/text_file.h"
#include "storage/text_cursor.h"
#include "system/fatal_error.h"
#include "system/parallel_for.h"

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

namespace {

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

// --- reading ---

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

bool TextCursor::quoted(std::string& out) {
  const char* next = read_quoted(at_, end_, out);
  if (!next) return false;
  at_ = next;
  return true;
}

namespace {

// The texts of a line that hold escapes, taken out of them; the other texts
// are views of the line itself.
struct UnescapedTexts {
  std::string slots[field_count];
};

// One record line, read left to right. Each step returns the error the line
// makes, or none.
class LineParser {
 public:
  explicit LineParser(std::string_view line) : line_(line) {}

  using Outcome = std::optional<ErrorNumber>;

  // The record's texts view the line, or `texts` where they held escapes.
  Outcome parse(RecordView& record, UnescapedTexts& texts) {
    if (Outcome error = parse_record_word()) return error;
    if (!line_.take('(')) return ErrorNumber::no_opening_parenthesis;
    for (RecordField field : all_fields) {
      const Outcome error = is_integer_field(field)
                                ? parse_integer(record.*describe(field).view_integer)
                                : parse_text(record.*describe(field).view_text,
                                             texts.slots[static_cast<std::size_t>(field)]);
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

// --- loading in parallel ---

// A part of a block of whole lines, read on a thread of its own into a
// store of its own; the loader joins the parts in order.
struct Part {
  std::string_view text;
  RecordStore records;
  long lines = 0;  // read, the malformed one included
  std::optional<ErrorNumber> error;
  LoadReport ignored;  // its lines numbered within the part
};

// The lines of a part, read in text mode, until the first that is too long
// or malformed.
void read_part(Part& part) {
  part.records.reserve_text(part.text.size());
  UnescapedTexts texts;
  std::string blanked;  // a line whose lone CRs read as blanks
  const char* at = part.text.data();
  const char* const end = at + part.text.size();
  while (at != end) {
    const char* lf =
        static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
    const std::string_view bytes(at, static_cast<std::size_t>((lf ? lf : end) - at));
    at = lf ? lf + 1 : end;
    ++part.lines;
    const std::optional<std::string_view> line = text_mode_line(bytes, lf != nullptr, blanked);
    if (!line) {
      part.error = ErrorNumber::line_too_long;
      return;
    }
    RecordView record;
    LineParser parser(*line);
    part.error = parser.parse(record, texts);
    if (part.error) return;
    if (parser.text_follows() && part.ignored.lines_with_ignored_text++ == 0)
      part.ignored.first_line_with_ignored_text = part.lines;
    part.records.append_view(record);
  }
}

// Parts of about equal size, each ending after a line feed (but the last).
std::vector<Part> split_into_parts(std::string_view block, const LoadPlan& plan) {
  const std::size_t most = plan.parts > 0 ? plan.parts : static_cast<std::size_t>(core_count());
  const std::size_t count =
      std::clamp<std::size_t>(block.size() / std::max<std::size_t>(plan.smallest_part, 1), 1, most);
  std::vector<Part> parts;
  std::size_t from = 0;
  for (std::size_t i = 1; i <= count && from < block.size(); ++i) {
    std::size_t to = block.size() * i / count;
    if (i < count) {
      const std::size_t lf = block.find('\n', std::max(to, from) - (to > 0 ? 1 : 0));
      to = lf == std::string_view::npos ? block.size() : lf + 1;
    }
    if (to <= from) continue;
    parts.push_back(Part{block.substr(from, to - from), {}, 0, std::nullopt, {}});
    from = to;
  }
  return parts;
}

void read_parts(std::vector<Part>& parts) {
  parallel_for(static_cast<int>(parts.size()),
               [&parts](int p) { read_part(parts[static_cast<std::size_t>(p)]); });
}

// --- saving in blocks ---

// Formats records [from, to) into `out` as the file's lines.
void format_lines(const RecordStore& store, std::size_t from, std::size_t to, std::string& out) {
  const auto records = store.all_records();
  for (std::size_t i = from; i < to; ++i) append_record_line(out, records[i]);
}

}  // namespace

std::string record_line(const RecordView& record) {
  std::string line;
  append_record_line(line, record);
  line.pop_back();  // the line feed
  return line;
}

std::optional<ErrorNumber> parse_record_line(std::string_view line, VehicleRecord& record) {
  RecordView view;
  UnescapedTexts texts;
  if (const std::optional<ErrorNumber> error = LineParser(line).parse(view, texts)) return error;
  record = view;
  return std::nullopt;
}

void save_records(const RecordStore& store, const std::string& file_name) {
  // Rounds of one slice a core, formatted in parallel and written in order:
  // the lines go out in big writes, and only a round is held at once.
  constexpr std::size_t slice = 32 * 1024;
  const std::size_t count = store.size();
  const std::size_t per_round = count < 2 * slice ? 1 : static_cast<std::size_t>(core_count());
  TextFileWriter file(file_name);
  std::vector<std::string> buffers(per_round);
  for (std::size_t round = 0; round < count; round += per_round * slice) {
    parallel_for(static_cast<int>(per_round), [&](int t) {
      std::string& lines = buffers[static_cast<std::size_t>(t)];
      lines.clear();
      const std::size_t from = std::min(count, round + static_cast<std::size_t>(t) * slice);
      format_lines(store, from, std::min(count, from + slice), lines);
    });
    for (const std::string& lines : buffers) file.write(lines);
  }
  file.close();
}

LoadReport load_records(RecordStore& store, const std::string& file_name, const LoadPlan& plan) {
  LineBlockReader file(file_name, plan.block_size);
  long lines = 0;
  LoadReport report;
  while (const std::optional<std::string_view> block = file.next_block(lines)) {
    std::vector<Part> parts = split_into_parts(*block, plan);
    read_parts(parts);
    for (Part& part : parts) {
      store.absorb(std::move(part.records));
      const LoadReport& ignored = part.ignored;
      if (ignored.lines_with_ignored_text > 0 && report.lines_with_ignored_text == 0)
        report.first_line_with_ignored_text = lines + ignored.first_line_with_ignored_text;
      report.lines_with_ignored_text += ignored.lines_with_ignored_text;
      lines += part.lines;
      // The first malformed line of the file: the parts before it are
      // whole, and this one stopped at it.
      if (part.error) throw FatalError(*part.error, "load_records", file_name, lines);
    }
  }
  return report;
}

}  // namespace avto
