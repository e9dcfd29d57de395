/*
 * Converts texts between the program's code page 866 and the server's UTF-8, and turns what the
 * server sends into records. In a load, CopyRow splits and unescapes one COPY line, record_fields
 * hands out ten of its fields as views, and read_record converts them into a VehicleRecord; rows
 * of an ordinary query enter at read_record directly. Only CopyRow keeps state between calls: its
 * buffers serve row after row.
 */
#include "server_text.h"

#include <charconv>
#include <optional>

#include "server/server_error.h"
#include "system/cp866.h"
#include "system/language.h"

namespace avto {

namespace {

constexpr Phrase nul_in_text{
    "в тексте записи байт 0, которого сервер не хранит"_cp866,
    gettext_noop("a text of the record holds a byte 0, which the server does not store")};

// "in the record of key K, the field F ...", and what is wrong with it.
constexpr Phrase field_unreadable{"в записи с ключом %s в поле %s %s"_cp866,
                                  gettext_noop("in the record of key %s, the field %s %s")};
constexpr Phrase no_value{"нет значения (NULL)"_cp866, gettext_noop("has no value (NULL)")};
constexpr Phrase not_in_cp866{"%s, которого нет в кодовой странице 866"_cp866,
                              gettext_noop("holds %s, which code page 866 lacks")};

// A server text as code page 866 in `out`; the first character that code
// page 866 lacks (U+FFFD for bytes that are no UTF-8), or none.
std::optional<char32_t> program_text(std::string_view utf8, std::string& out) {
  const std::optional<Utf8TextFault> fault = utf8_text_to_cp866(utf8, out);
  if (!fault) return std::nullopt;
  return fault->lacking.value_or(0xFFFD);
}

// The default covers the escaped backslash, which stands for itself.
char unescaped(char ch) {
  switch (ch) {
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    case 'v':
      return '\v';
    default:
      return ch;
  }
}

}  // namespace

std::string server_text(std::string_view cp866) {
  if (cp866.find('\0') != std::string_view::npos)
    throw ServerError(ServerError::Kind::bad_record, nul_in_text);
  return cp866_to_utf8(cp866, ControlCodes::as_ascii);
}

// A run of line breaks and tabs becomes one blank, or none at the start or after a blank:
// "a\n\tb\n" gives "a b".
std::string message_text(std::string_view utf8) {
  std::string line;
  for (const char ch : utf8) {
    if (ch == '\n' || ch == '\t') {
      if (!line.empty() && line.back() != ' ') line.push_back(' ');
    } else {
      line.push_back(ch);
    }
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return utf8_to_cp866(line);
}

std::int64_t integer_of(std::string_view text) {
  std::int64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// Fields are stored one by one, so a throw midway leaves `record` part new, part old; the caller
// must not use it then.
void read_record(const FieldTexts& fields, std::int64_t key, VehicleRecord& record) {
  for (std::size_t i = 0; i < field_count; ++i) {
    const FieldDescription& f = field_table[i];
    const auto refused = [&](Wording what) {
      return ServerError(
          ServerError::Kind::unreadable,
          Wording(field_unreadable,
                  {Wording(std::to_string(key)), Wording(std::string(f.name)), std::move(what)}));
    };
    if (!fields[i]) throw refused(no_value);
    const std::string_view value = *fields[i];
    if (f.integer) {
      std::from_chars(value.data(), value.data() + value.size(), record.*f.integer);
      continue;
    }
    if (const std::optional<char32_t> lacking = program_text(value, record.*f.text))
      throw refused(Wording(not_in_cp866, {Wording(code_point_name(*lacking))}));
  }
}

// The buffers never shrink, so a shorter row leaves old texts beyond count_, and views of the
// previous row end here.
void CopyRow::read(std::string_view line) {
  std::size_t count = 0;
  fields_[0].clear();
  nulls_[0] = false;
  for (std::size_t i = 0; i < line.size() && line[i] != '\n'; ++i) {
    char ch = line[i];
    if (ch == '\t') {
      if (++count == fields_.size()) {
        fields_.emplace_back();
        nulls_.push_back(false);
      }
      fields_[count].clear();
      nulls_[count] = false;
      continue;
    }
    // A NULL is \N, the whole field; an N of a text is never escaped.
    if (ch == '\\' && i + 1 < line.size() && line[i + 1] == 'N') nulls_[count] = true;
    // Stepping over the escaped character keeps the second backslash of \\N from starting an
    // escape of its own: that field reads as \N, a text and not a NULL.
    if (ch == '\\' && i + 1 < line.size()) ch = unescaped(line[++i]);
    fields_[count].push_back(ch);
  }
  // Tabs plus one: an empty line is one empty field.
  count_ = count + 1;
}

// The row must have at least `first` + field_count fields, so check size() beforehand. The views
// last until the next read().
FieldTexts CopyRow::record_fields(std::size_t first) const {
  FieldTexts fields;
  for (std::size_t i = 0; i < field_count; ++i)
    if (!nulls_[first + i]) fields[i] = fields_[first + i];
  return fields;
}

}  // namespace avto
