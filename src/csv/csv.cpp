#include "csv/csv.h"

#include <csv.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "files/text_file_reader.h"
#include "records/record_syntax.h"
#include "system/cp866.h"
#include "system/language.h"

namespace avto {

namespace {

// --- writing ---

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
      out.append(utf8_glyph(byte));
      continue;
    }
    if (ch == '"') out.push_back('"');
    out.push_back(ch);
  }
  if (quoted) out.push_back('"');
}

// --- reading ---

using Problem = std::optional<std::string>;

std::string no_byte_for(std::string_view character, char32_t ch) {
  return filled(translated("\"%s\" (%s) has no byte in code page 866"),
                {std::string(character), code_point_name(ch)});
}

// A spreadsheet's line break in a cell is CR LF, the register's LF. A lone
// CR would reach the file as a blank: the saver writes none.
bool holds_lone_cr(std::string_view text) {
  for (std::size_t cr = text.find('\r'); cr != std::string_view::npos; cr = text.find('\r', cr + 1))
    if (cr + 1 == text.size() || text[cr + 1] != '\n') return true;
  return false;
}

// A text field's UTF-8 as code page 866 bytes in `out`; the reason it
// cannot be, or none. Of a lone CR and a fault of the UTF-8, the first is
// told.
Problem read_text(std::string_view utf8, std::string& out) {
  const std::optional<Utf8TextFault> fault = utf8_text_to_cp866(utf8, out);
  if (holds_lone_cr(fault ? utf8.substr(0, fault->at) : utf8))
    return translated("a carriage return without a line feed, which the database file cannot hold");
  if (fault && !fault->lacking) return translated("bytes that are not UTF-8");
  if (fault) return no_byte_for(utf8.substr(fault->at, fault->length), *fault->lacking);
  std::erase(out, '\r');  // each the CR of a CR LF
  return std::nullopt;
}

// An integer field: an optional minus and decimal digits, nothing else.
Problem read_integer(std::string_view text, std::int16_t& out) {
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, out);
  if (stop != end || (error != std::errc() && error != std::errc::result_out_of_range))
    return translated("not an integer");
  if (error == std::errc()) return std::nullopt;
  constexpr std::size_t shown_digits = 20;  // a longer number is not worth repeating
  if (text.size() > shown_digits) return translated("the number is outside -32768..32767");
  return filled(translated("%s is outside -32768..32767"), {std::string(text)});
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
      append_integer(out, integer_field(record, field));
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
      return filled(translated("not the header row %s"), {header_names()});
    }
    if (fields != field_count)
      return filled(translated("%s field, not %s", "%s fields, not %s", fields),
                    {std::to_string(fields), std::to_string(field_count)});
    if (field_problem) return std::exchange(field_problem, std::nullopt);
    if (!fits_one_line(record))
      return translated("the record is too long for a line of the database file");
    return std::nullopt;
  }

  void row_ended() {
    if (error) return;
    if (Problem problem = row_problem())
      fail(std::move(*problem));
    else if (row > 1)
      store.append_record(record);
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
    // The library's others (a buffer beyond SIZE_MAX, a code it does not
    // know) need no words of their own.
    fail(library_error == CSV_EPARSE ? translated("a double quote out of place")
                                     : filled(translated("the CSV reader failed (error %s)"),
                                              {std::to_string(library_error)}));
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
      fail(translated("a quoted field without its closing quote"));
    if (!error && row == 1) fail(translated("no header row"));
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
