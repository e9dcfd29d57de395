#include "storage/csv.h"

#include <csv.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <new>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/cp866.h"
#include "platform/text_file.h"
#include "storage/database_file.h"

namespace avto {

namespace {

// --- writing ---

struct Utf8Char {
  std::array<char, 3> bytes;
  std::uint8_t size;
};

// Each byte 128-255 of code page 866 as UTF-8: none of their characters
// needs a fourth byte.
constexpr std::array<Utf8Char, 128> high_half_utf8 = [] {
  std::array<Utf8Char, 128> table{};
  for (int b = 0x80; b < 0x100; ++b) {
    const char32_t ch = cp866_glyphs[b];
    Utf8Char& u = table[b - 0x80];
    if (ch < 0x800) {
      u = {{static_cast<char>(0xC0 | (ch >> 6)), static_cast<char>(0x80 | (ch & 0x3F)), 0}, 2};
    } else {
      u = {{static_cast<char>(0xE0 | (ch >> 12)), static_cast<char>(0x80 | ((ch >> 6) & 0x3F)),
            static_cast<char>(0x80 | (ch & 0x3F))},
           3};
    }
  }
  return table;
}();

constexpr bool is_blank(char ch) {
  return ch == ' ' || ch == '\t';
}

bool needs_quotes(std::string_view text) {
  if (text.find_first_of(",\"\r\n") != std::string_view::npos) return true;
  return !text.empty() && (is_blank(text.front()) || is_blank(text.back()));
}

void append_csv_text(std::string& out, std::string_view text) {
  const bool quoted = needs_quotes(text);
  if (quoted) out.push_back('"');
  for (const char ch : text) {
    const auto byte = static_cast<std::uint8_t>(ch);
    if (byte >= 0x80) {
      const Utf8Char& u = high_half_utf8[byte - 0x80];
      out.append(u.bytes.data(), u.size);
      continue;
    }
    if (ch == '"') out.push_back('"');
    out.push_back(ch);
  }
  if (quoted) out.push_back('"');
}

void append_csv_integer(std::string& out, std::int16_t value) {
  char digits[8];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

// --- reading ---

// The code point of the UTF-8 sequence at `at`, which is moved past it;
// none for bytes that are no UTF-8, overlong forms and surrogates included.
std::optional<char32_t> next_code_point(const char*& at, const char* end) {
  const auto lead = static_cast<std::uint8_t>(*at);
  const int extra = lead >= 0xC2 && lead <= 0xDF   ? 1
                    : lead >= 0xE0 && lead <= 0xEF ? 2
                    : lead >= 0xF0 && lead <= 0xF4 ? 3
                                                   : -1;
  if (extra < 0 || end - at <= extra) return std::nullopt;
  char32_t ch = lead & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) {
    const auto next = static_cast<std::uint8_t>(at[i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    ch = (ch << 6) | (next & 0x3F);
  }
  constexpr char32_t smallest[] = {0, 0x80, 0x800, 0x10000};
  if (ch < smallest[extra] || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return std::nullopt;
  at += extra + 1;
  return ch;
}

// The code page 866 byte of a character other than ASCII, the Cyrillic
// letters found at once.
std::optional<std::uint8_t> high_half_byte(char32_t ch) {
  if (ch >= 0x0410 && ch < 0x0440) return static_cast<std::uint8_t>(0x80 + (ch - 0x0410));
  if (ch >= 0x0440 && ch < 0x0450) return static_cast<std::uint8_t>(0xE0 + (ch - 0x0440));
  return unicode_to_cp866(ch);
}

std::string code_point_name(char32_t ch) {
  constexpr char hex[] = "0123456789ABCDEF";
  std::string name = "U+";
  int digits = 4;
  while (ch >> (4 * digits)) ++digits;
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
    name.push_back(hex[(ch >> shift) & 0xF]);
  return name;
}

using Problem = std::optional<std::string>;

std::string no_byte_for(std::string_view character, char32_t ch) {
  std::string reason = "\"";
  reason.append(character);
  reason.append("\" (").append(code_point_name(ch)).append(") has no byte in code page 866");
  return reason;
}

// A text field's UTF-8 as code page 866 bytes in `out`; the reason it
// cannot be, or none.
Problem read_text(std::string_view utf8, std::string& out) {
  out.clear();
  const char* at = utf8.data();
  const char* const end = at + utf8.size();
  while (at != end) {
    if (static_cast<std::uint8_t>(*at) < 0x80) {
      // A spreadsheet's line break in a cell is CR LF, the register's LF. A
      // lone CR would reach the file as a blank: the saver writes none.
      if (*at == '\r' && (end - at < 2 || at[1] != '\n'))
        return "a carriage return without a line feed, which the database file cannot hold";
      if (*at == '\r') ++at;
      out.push_back(*at++);
      continue;
    }
    const char* const start = at;
    const std::optional<char32_t> ch = next_code_point(at, end);
    if (!ch) return "bytes that are not UTF-8";
    const std::optional<std::uint8_t> byte = high_half_byte(*ch);
    if (!byte) return no_byte_for({start, static_cast<std::size_t>(at - start)}, *ch);
    out.push_back(static_cast<char>(*byte));
  }
  return std::nullopt;
}

// An integer field: an optional minus and decimal digits, nothing else.
Problem read_integer(std::string_view text, std::int16_t& out) {
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, out);
  if (stop != end || (error != std::errc() && error != std::errc::result_out_of_range))
    return "not an integer";
  if (error == std::errc()) return std::nullopt;
  constexpr std::size_t shown_digits = 20;  // a longer number is not worth repeating
  return (text.size() <= shown_digits ? std::string(text) : "the number") +
         " is outside -32768..32767";
}

// The longest line the record can make in the database file: every text
// byte escaped, the rest no more than this.
constexpr std::size_t line_frame = 64;

// Whether the loader reads the record's line back; exact only for the rare
// record that might not fit.
bool fits_one_line(const VehicleRecord& record) {
  std::size_t longest = line_frame;
  for (RecordField field : all_fields)
    if (!is_integer_field(field)) longest += 2 * text_field(record, field).size();
  return longest <= TextFileReader::max_line_length ||
         record_line(record).size() <= TextFileReader::max_line_length;
}

std::string header_names() {
  std::string names = csv_header();
  names.resize(names.size() - 2);  // the CR LF
  return names;
}

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// A blank is part of a field, as in RFC 4180: the library would trim it.
int nothing_is_blank(unsigned char) {
  return 0;
}

}  // namespace

std::string csv_header() {
  std::string header;
  for (const FieldDescription& field : field_table) {
    if (!header.empty()) header.push_back(',');
    header.append(field.name);
  }
  return header + "\r\n";
}

void append_csv_row(std::string& out, const RecordView& record) {
  for (RecordField field : all_fields) {
    if (field != all_fields.front()) out.push_back(',');
    if (is_integer_field(field))
      append_csv_integer(out, integer_field(record, field));
    else
      append_csv_text(out, text_field(record, field));
  }
  out.append("\r\n");
}

// The reading as the library calls back: a field read, a row ended.
struct CsvReader::State {
  explicit State(RecordStore& into) : store(into) {
    csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI);
    csv_set_space_func(&parser, nothing_is_blank);
  }
  ~State() { csv_free(&parser); }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  static void on_field(void* bytes, std::size_t size, void* state) {
    static_cast<State*>(state)->field_read({static_cast<const char*>(bytes), size});
  }
  static void on_row_end(int, void* state) { static_cast<State*>(state)->row_ended(); }

  void field_read(std::string_view bytes) {
    if (error) return;
    const std::size_t index = fields++;
    if (index >= field_count) return;  // only counted: the row's end reports it
    const FieldDescription& field = field_table[index];
    if (row == 1) {
      header_matches = header_matches && bytes == field.name;
      return;
    }
    if (field_problem) return;  // the row's first problem is the one told
    const Problem problem = field.integer ? read_integer(bytes, record.*field.integer)
                                          : read_text(bytes, record.*field.text);
    if (problem) field_problem = std::string(field.name) + ": " + *problem;
  }

  // What is wrong with the row just ended, or none.
  Problem row_problem() {
    if (row == 1) {
      if (header_matches && fields == field_count) return std::nullopt;
      return "not the header row " + header_names();
    }
    if (fields != field_count) {
      return std::to_string(fields) + (fields == 1 ? " field" : " fields") + ", not " +
             std::to_string(field_count);
    }
    if (field_problem) return std::exchange(field_problem, std::nullopt);
    if (!fits_one_line(record)) return "the record is too long for a line of the database file";
    return std::nullopt;
  }

  void row_ended() {
    if (error) return;
    if (Problem problem = row_problem())
      fail(std::move(*problem));
    else if (row > 1)
      store.append_record(std::move(record));
    ++row;
    fields = 0;
  }

  bool parse(std::string_view bytes) {
    if (error) return false;
    if (csv_parse(&parser, bytes.data(), bytes.size(), on_field, on_row_end, this) != bytes.size())
      fail_to_parse(csv_error(&parser));
    return !error;
  }

  void fail_to_parse(int library_error) {
    if (error) return;
    if (library_error == CSV_ENOMEM) throw std::bad_alloc();
    fail(library_error == CSV_EPARSE ? "a double quote out of place" : csv_strerror(library_error));
  }

  void fail(std::string reason) { error = CsvError{row, std::move(reason)}; }

  // The first bytes are held until they show whether they are a byte-order
  // mark, which is dropped; the rest goes to the library.
  bool read(std::string_view bytes) {
    if (at_start) {
      const std::size_t taken = std::min(bytes.size(), byte_order_mark.size() - start.size());
      start.append(bytes.substr(0, taken));
      bytes.remove_prefix(taken);
      if (start.size() < byte_order_mark.size() && byte_order_mark.starts_with(start)) return true;
      end_start();
    }
    return parse(bytes);
  }

  void end_start() {
    at_start = false;
    if (start != byte_order_mark) parse(start);
  }

  bool finish() {
    if (at_start) end_start();
    if (error) return false;
    // csv_fini fails only on a last field whose quote is not closed.
    if (csv_fini(&parser, on_field, on_row_end, this) != 0 && !error)
      fail("a quoted field without its closing quote");
    if (!error && row == 1) fail("no header row");
    return !error;
  }

  RecordStore& store;
  csv_parser parser{};
  std::optional<CsvError> error;
  long row = 1;            // the row being read
  std::size_t fields = 0;  // of that row, read so far
  // The first field of the row that cannot go into a record: told at the
  // row's end, unless the row has not ten fields.
  Problem field_problem;
  bool header_matches = true;
  VehicleRecord record;
  bool at_start = true;
  std::string start;
};

CsvReader::CsvReader(RecordStore& store) : state_(std::make_unique<State>(store)) {}

CsvReader::~CsvReader() = default;

bool CsvReader::read(std::string_view bytes) {
  return state_->read(bytes);
}

bool CsvReader::finish() {
  return state_->finish();
}

const std::optional<CsvError>& CsvReader::error() const {
  return state_->error;
}

std::optional<CsvError> read_csv(std::string_view text, RecordStore& store) {
  CsvReader reader(store);
  if (reader.read(text)) reader.finish();
  return reader.error();
}

}  // namespace avto
