/*
 * Checks the CSV form of the register in both directions: the exact text written for a record, the
 * variants accepted when reading, and the row number and reason given for the first bad row.
 * Reading is done twice in most tests, once with the whole text and once byte by byte, and both
 * ways must agree. Rows go into the store as they are read, so those before an error remain there.
 * The CSV text is UTF-8, while the records hold code page 866 bytes, hence cp() around expected
 * Cyrillic values.
 */
#include "csv/csv.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/records.h"
#include "support/scripted_terminal.h"

namespace avto {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in namespace avto itself;
// inside the unnamed namespace below it would not be found and failures would not print readably.
void PrintTo(const CsvError& error, std::ostream* os) {
  *os << "row " << error.row << ": " << error.reason;
}

namespace {

using test::cp;
using test::example_record;
using test::records_of;

// Written out in full, so a field renamed or moved in the program shows up as a difference.
// Several tests cut the last two characters, the CR LF, to build their own variants.
const std::string header =
    "number,make,year,engine_no,chassis_no,plate,surname,first_name,"
    "patronymic,district\r\n";

// The made-up record of test::example_record(1) as a row.
const std::string sample_row = "1,Модель-1,1985,10234,20567,А123АА,Фамилия,Имя,Отчество,Южный\r\n";

std::string csv_of(const std::vector<VehicleRecord>& records) {
  std::string text = csv_header();
  for (const VehicleRecord& r : records) append_csv_row(text, r);
  return text;
}

struct Read {
  std::vector<VehicleRecord> records;
  std::optional<CsvError> error;
};

Read read(std::string_view text) {
  RecordStore store;
  // The reading has to be finished before the records are copied out of the store, so it is a
  // statement of its own and not part of the braces below.
  const std::optional<CsvError> error = read_csv(text, store);
  return {records_of(store), error};
}

// Byte by byte: every place a piece can end.
Read read_byte_by_byte(std::string_view text) {
  RecordStore store;
  CsvReader reader(store);
  for (char ch : text)
    if (!reader.read(std::string_view(&ch, 1))) break;
  // finish() tells the reader that no more text comes, which is what completes a last row without
  // a line end. After an error there is nothing to complete, and the first error is the one to
  // report.
  if (!reader.error()) reader.finish();
  return {records_of(store), reader.error()};
}

TEST(Csv, TheHeaderNamesTheTenFieldsOfTheFieldTable) {
  EXPECT_EQ(csv_header(), header);
}

TEST(Csv, WritesIntegersPlainAndQuotesOnlyTheTextsThatMustBe) {
  struct Case {
    const char* what;
    VehicleRecord record;
    std::string row;
  };
  // Only the make varies. The integers take in both ends of the range, and the five empty texts at
  // the end show as the five commas after -1.
  const auto with_make = [](std::string make) {
    return VehicleRecord{-32768, std::move(make), 32767, 0, -1, "", "", "", "", ""};
  };
  // Quotes are expected only for a double quote, a comma, a line feed, or a blank or tab at either
  // end. A double quote inside is doubled, so a make ending in \"Люкс\" gives two quotes there and
  // then the closing one. Backslashes are not escaped.
  const Case cases[] = {
      {"the sample", example_record(1), sample_row},
      {"a double quote", with_make(cp("Модель \"Люкс\"")),
       "-32768,\"Модель \"\"Люкс\"\"\",32767,0,-1,,,,,\r\n"},
      {"a comma", with_make("a,b"), "-32768,\"a,b\",32767,0,-1,,,,,\r\n"},
      {"a line feed", with_make("a\nb"), "-32768,\"a\nb\",32767,0,-1,,,,,\r\n"},
      {"a backslash stays one", with_make("a\\b\\n"), "-32768,a\\b\\n,32767,0,-1,,,,,\r\n"},
      {"a leading blank", with_make(" a"), "-32768,\" a\",32767,0,-1,,,,,\r\n"},
      {"a trailing tab", with_make("a\t"), "-32768,\"a\t\",32767,0,-1,,,,,\r\n"},
      {"a blank inside", with_make("a b"), "-32768,a b,32767,0,-1,,,,,\r\n"},
      // Latin p on purpose:
      {"a Latin look-alike", with_make(cp("Севеpный")), "-32768,Севеpный,32767,0,-1,,,,,\r\n"},
      {"every letter",
       with_make(cp("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя")),
       "-32768,АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя,32767,0,-1,,,,,"
       "\r\n"},
      {"signs and box lines", with_make("\xF0\xF8\xFC\xFF\xB0\xC4\xDB"),
       "-32768,Ё°№\u00A0░─█,32767,0,-1,,,,,\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string row;
    append_csv_row(row, c.record);
    EXPECT_EQ(row, c.row);
  }
}

TEST(Csv, EveryTextAndIntegerReadsBackUnchanged) {
  std::string every_byte;
  for (int b = 0; b < 256; ++b)
    if (b != '\r') every_byte.push_back(static_cast<char>(b));  // no register holds a CR
  const std::string texts[] = {"",   "\"",  "\"\"", ",",   "\n",   "\n\n",    " ",
                               "\\", "\\n", "a,\"", "\t ", "\xFF", every_byte};
  const std::int16_t integers[] = {-32768, -1, 0, 1, 32767};
  std::vector<VehicleRecord> records;
  // 13 texts by 5 integers give 65 records, each with one text in all its text fields and one
  // integer in all its numbers.
  for (const std::string& t : texts)
    for (std::int16_t n : integers) records.push_back({n, t, n, n, n, t, t, t, t, t});
  // With equal values everywhere, two swapped columns would go unnoticed; this record would reveal
  // them.
  records.push_back({7, "a", 1, 2, 3, "b", "c", "d", "e", "f"});  // each field its own value

  const std::string text = csv_of(records);
  const Read whole = read(text);
  EXPECT_EQ(whole.error, std::nullopt);
  EXPECT_EQ(whole.records, records);
  EXPECT_EQ(read_byte_by_byte(text).records, records);
}

TEST(Csv, ReadsWhatOtherWritersMake) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<VehicleRecord> records;
  };
  // Two characters are cut because the header ends in CR LF; a bare line feed takes their place.
  const std::string lf_header = header.substr(0, header.size() - 2) + "\n";
  const std::string plate_after_a_line_break = "\n" + cp("А123АА");
  // A CR LF inside quotes is read as one line feed, so \"a\r\nb\r\n\" becomes a, LF, b, LF. Blank
  // lines add no record, blanks around a text belong to it, and 001985 and -0 are read as 1985 and
  // 0.
  const Case cases[] = {
      {"a header alone", header, {}},
      {"a byte-order mark", "\xEF\xBB\xBF" + header + sample_row, {example_record(1)}},
      {"line feeds alone",
       lf_header + "1,Модель-1,1985,10234,20567,А123АА,Фамилия,Имя,Отчество,Южный\n",
       {example_record(1)}},
      {"no line end after the last row",
       header + sample_row.substr(0, sample_row.size() - 2),
       {example_record(1)}},
      {"every field quoted",
       header + "\"1\",\"Модель-1\",\"1985\",\"10234\",\"20567\",\"А123АА\",\"Фамилия\",\"Имя\","
                "\"Отчество\",\"Южный\"\r\n",
       {example_record(1)}},
      {"a quoted line break and quotes",
       header + "1,\"a\n\"\"b\"\"\",1985,10234,20567,А123АА,Фамилия,Имя,Отчество,Южный\r\n",
       {example_record(1, "a\n\"b\"")}},
      {"a spreadsheet's line breaks in a cell, CR LF",
       header + "1,\"a\r\nb\r\n\",1985,10234,20567,\"\r\nА123АА\",Фамилия,Имя,Отчество,Южный\r\n",
       {example_record(1, "a\nb\n", plate_after_a_line_break)}},
      {"blank lines between rows",
       header + "\r\n" + sample_row + "\n\r\n" + sample_row,
       {example_record(1), example_record(1)}},
      {"blanks kept",
       header + "1, Модель-1 ,1985,10234,20567,А123АА,Фамилия,Имя,Отчество,Южный",
       {example_record(1, cp(" Модель-1 "))}},
      {"leading zeros and minus zero",
       header + "-0,Модель-1,001985,10234,20567,А123АА,Фамилия,Имя,Отчество,Южный",
       {example_record(0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Read whole = read(c.text);
    EXPECT_EQ(whole.error, std::nullopt);
    EXPECT_EQ(whole.records, c.records);
    const Read pieces = read_byte_by_byte(c.text);
    EXPECT_EQ(pieces.error, std::nullopt);
    EXPECT_EQ(pieces.records, c.records);
  }
}

TEST(Csv, TheFirstBadRowStopsTheReadingWithItsNumberAndReason) {
  struct Case {
    const char* what;
    std::string row;  // the third row, after the header and a good one
    std::string reason;
  };
  // Starts with the comma after the make, so a case below supplies just the number and the make.
  const std::string rest = ",1985,10234,20567,А123АА,Фамилия,Имя,Отчество,Южный\r\n";
  const std::string ten_fields = "1,Модель-1,1985,10234,20567,А123АА,Фамилия,Имя,Отчество,Южный";
  // An integer outside the range is quoted in the reason, but a run of 30 digits is only called
  // the number. A text has to be valid UTF-8, and then each character needs a byte in code page
  // 866. A carriage return is accepted only directly before a line feed, so the first of two in a
  // row is refused.
  const Case cases[] = {
      {"a short row", "1,Модель-1,1985,10234,20567,А123АА,Фамилия,Имя,Отчество\r\n",
       "9 fields, not 10"},
      {"a long row", ten_fields + ",\r\n", "11 fields, not 10"},
      {"one field", "x\r\n", "1 field, not 10"},
      {"32768", "32768,Модель-1" + rest, "number: 32768 is outside -32768..32767"},
      {"-32769", "-32769,Модель-1" + rest, "number: -32769 is outside -32768..32767"},
      {"a long run of digits", std::string(30, '9') + ",Модель-1" + rest,
       "number: the number is outside -32768..32767"},
      {"an empty integer", ",Модель-1" + rest, "number: not an integer"},
      {"+5", "+5,Модель-1" + rest, "number: not an integer"},
      {"a blank before an integer", " 5,Модель-1" + rest, "number: not an integer"},
      {"5a", "5a,Модель-1" + rest, "number: not an integer"},
      {"the euro sign", "1,Модель-€" + rest, "make: \"€\" (U+20AC) has no byte in code page 866"},
      {"a character beyond the first plane", "1,a\U0001F697" + rest,
       "make: \"\U0001F697\" (U+1F697) has no byte in code page 866"},
      {"a smiley of the control glyphs", "1,\u263A" + rest,
       "make: \"\u263A\" (U+263A) has no byte in code page 866"},
      {"bytes that are no UTF-8", "1,\xCF" + rest, "make: bytes that are not UTF-8"},
      {"an overlong slash", "1,\xC0\xAF" + rest, "make: bytes that are not UTF-8"},
      {"a surrogate", "1,\xED\xA0\x80" + rest, "make: bytes that are not UTF-8"},
      {"a carriage return in a text", "1,\"a\rb\"" + rest,
       "make: a carriage return without a line feed, which the database file cannot hold"},
      {"one before a CR LF", "1,\"a\r\r\nb\"" + rest,
       "make: a carriage return without a line feed, which the database file cannot hold"},
      {"one ending a text", "1,\"a\r\"" + rest,
       "make: a carriage return without a line feed, which the database file cannot hold"},
      {"a quote inside an unquoted field", "1,a\"b" + rest, "a double quote out of place"},
      {"text after a closing quote", "1,\"a\"b" + rest, "a double quote out of place"},
      {"no closing quote", "1,\"a" + rest, "a quoted field without its closing quote"},
      {"a record too long for a line", "1," + std::string(43'750, 'x') + rest,
       "the record is too long for a line of the database file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A good row follows the bad one and must not reach the store. In the case without a closing
    // quote that row is swallowed by the open field, and the error still belongs to row 3, where
    // the field began.
    const std::string text = header + sample_row + c.row + sample_row;
    const CsvError expected{3, c.reason};
    const Read whole = read(text);
    EXPECT_EQ(whole.error, expected);
    EXPECT_EQ(whole.records, std::vector{example_record(1)}) << "the rows before it are read";
    EXPECT_EQ(read_byte_by_byte(text).error, expected);
  }
}

TEST(Csv, TheHeaderRowIsRequired) {
  // The reason quotes the expected names without their line end.
  const std::string names = header.substr(0, header.size() - 2);
  const std::string not_header = "not the header row " + names;
  struct Case {
    const char* what;
    std::string text;
    CsvError error;
  };
  // The names must match exactly, in case, number and blanks. One byte-order mark is skipped; a
  // second one counts as part of the first name. An error here is reported for row 1, even when
  // blank lines are all there is.
  const Case cases[] = {
      {"an empty text", "", {1, "no header row"}},
      {"a byte-order mark alone", "\xEF\xBB\xBF", {1, "no header row"}},
      {"blank lines alone", "\r\n\r\n", {1, "no header row"}},
      {"a record first", sample_row + sample_row, {1, not_header}},
      {"the names in upper case", "NUMBER" + header.substr(6), {1, not_header}},
      {"a name missing", header.substr(header.find(',') + 1) + sample_row, {1, not_header}},
      {"a name more", names + ",owner\r\n" + sample_row, {1, not_header}},
      {"a blank after a name", "number ," + header.substr(7), {1, not_header}},
      {"two marks", "\xEF\xBB\xBF\xEF\xBB\xBF" + header, {1, not_header}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Read whole = read(c.text);
    EXPECT_EQ(whole.error, c.error);
    EXPECT_TRUE(whole.records.empty());
    EXPECT_EQ(read_byte_by_byte(c.text).error, c.error);
  }
}

TEST(Csv, RowsAreCountedAcrossQuotedLineBreaksAndBlankLines) {
  // The search from position 2 starts at the make, so the tail begins with the comma after it and
  // ends in CR LF; the next CR LF is a blank line. The header is row 1, the record with the line
  // break is row 2 and x is row 3, although x stands on the sixth line of the text.
  const std::string text = header + "\r\n" + "1,\"two\nlines\"" +
                           sample_row.substr(sample_row.find(',', 2)) + "\r\n" + "x\r\n";
  EXPECT_EQ(read(text).error, (CsvError{3, "1 field, not 10"}));
}

}  // namespace
}  // namespace avto
