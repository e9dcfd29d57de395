/*
 * Supplies tables of record lines, each paired with what reading or writing it should give: lines
 * written byte for byte, odd lines still accepted, lines refused with an error number, and records
 * meant to pass through a line unchanged. Many cases reuse the sample line or a good tail of it
 * and vary one spot, so that a failure points to that spot. Text with Cyrillic letters is
 * converted to code page 866 before it is compared or joined, while plain ASCII pieces are the
 * same bytes in both encodings.
 */
#pragma once

// Record lines to test their syntax with, read and written alone and in the
// database file; header-only, for the tests that link the records layer.

#include <cstdint>
#include <string>
#include <vector>

#include "records/vehicle_record.h"
#include "support/records.h"
#include "system/cp866.h"

namespace avto::test {

// The made-up line that example_record(1) stands for.
inline const std::string sample_line = utf8_to_cp866(
    "avto(1,\"Модель-1\",1985,10234,20567,\"А123АА\",\"Фамилия\",\"Имя\",\"Отчество\",\"Южный\")");

// Records and their lines, byte for byte.
struct WrittenLine {
  VehicleRecord record;
  // In code page 866 and without a line end, so compare it as bytes, not as UTF-8.
  std::string line;
};

// The second record puts quotes inside a text and leaves one text empty; the third takes the
// integers to their limits. Its make holds a backslash and a line feed, which are written as two
// backslashes and as a backslash with the letter n, so a record stays on one line.
inline std::vector<WrittenLine> written_lines() {
  return {
      {example_record(1), sample_line},
      {passport(2, "Модель \"Люкс\"", 1979, 31000, 0, "", "Фамилия", "Имя", "Отчество", "Западный"),
       utf8_to_cp866("avto(2,\"Модель "
                     "\\\"Люкс\\\"\",1979,31000,0,\"\",\"Фамилия\",\"Имя\",\"Отчество\","
                     "\"Западный\")")},
      {{-32768, "a\\b\nc", 0, 32767, -1, "", "", "", "", ""},
       "avto(-32768,\"a\\\\b\\nc\",0,32767,-1,\"\",\"\",\"\",\"\",\"\")"},
  };
}

// Lines read as a record although no record is written so.
struct AcceptedLine {
  const char* what;
  std::string line;
  VehicleRecord record;
};

inline std::vector<AcceptedLine> accepted_lines() {
  // The good tail that follows the make, beginning with its comma, so that a case can write its
  // own number and quoted make in front.
  const std::string rest =
      utf8_to_cp866(",1985,10234,20567,\"А123АА\",\"Фамилия\",\"Имя\",\"Отчество\",\"Южный\")");
  return {
      {"text after the closing parenthesis", sample_line + " ignored \"(,", example_record(1)},
      {"blanks before integers",
       utf8_to_cp866("avto(   1,\"Модель-1\",  1985, 10234, "
                     "20567,\"А123АА\",\"Фамилия\",\"Имя\",\"Отчество\",\"Южный\")"),
       example_record(1)},
      {"an unknown escape stays", "avto(1,\"a\\xb\\\\c\\\"\\n\"" + rest,
       example_record(1, "a\\xb\\c\"\n")},
      {"a backslash before the closing quote's escape", "avto(1,\"\\\\\"" + rest,
       example_record(1, "\\")},
      {"leading zeros and minus zero",
       utf8_to_cp866("avto(-0,\"Модель-1\",0001985,10234,20567,\"А123АА\",\"Фамилия\",\"Имя\","
                     "\"Отчество\",\"Южный\")"),
       example_record(0)},
  };
}

// Lines that hold no record, with the error each makes.
struct MalformedLine {
  const char* what;
  std::string line;
  // The plain number of the error; 1107, for one, is ErrorNumber::no_record_word.
  int error;
};

inline std::vector<MalformedLine> malformed_lines() {
  // A good tail after the number, so that these cases go wrong at the word, the parenthesis or the
  // first integer.
  const std::string after_number = utf8_to_cp866(
      ",\"Модель-1\",1985,10234,20567,\"А123АА\",\"Фамилия\",\"Имя\",\"Отчество\",\"Южный\")");
  // All ten fields without the closing parenthesis, for the cases about how a line ends.
  const std::string ten_fields = utf8_to_cp866(
      "avto(1,\"Модель-1\",1985,10234,20567,\"А123АА\",\"Фамилия\",\"Имя\",\"Отчество\",\"Южный\"");
  // The first fault decides the error, and several lines break off soon after it. In 5a the
  // integer ends at 5 and a comma is due, hence 1109, but a minus followed by a blank has no digit
  // to read, hence 1101. The numbers 32768 and -32769 lie one step outside 16 bits. substr(4) cuts
  // off the four letters of avto and leaves the rest from the parenthesis on.
  return {
      {"an empty line", "", 1107},
      {"Ctrl-Z", "\x1a", 1107},
      {"a blank before the record word", " " + sample_line, 1107},
      {"a blank after the record word", "avto " + sample_line.substr(4), 1107},
      {"another word", "auto" + sample_line.substr(4), 1107},
      {"another case", "AVTO" + sample_line.substr(4), 1107},
      {"a word run on", "avto1" + after_number, 1107},
      {"no ( after the word", "avto,1" + after_number, 1108},
      {"the word alone", "avto", 1108},
      {"32768", "avto(32768" + after_number, 1101},
      {"-32769", "avto(-32769" + after_number, 1101},
      {"a long run of digits", "avto(99999999999999999999999" + after_number, 1101},
      {"+5", "avto(+5" + after_number, 1101},
      {"a minus alone", "avto(-" + after_number, 1101},
      {"an empty integer", "avto(" + after_number, 1101},
      {"a blank after the minus", "avto(- 5" + after_number, 1101},
      {"5a", "avto(5a" + after_number, 1109},
      {"a blank before a comma", "avto(1 " + after_number, 1109},
      {"a blank before a text", utf8_to_cp866("avto(1, \"Модель-1\",1985"), 1103},
      {"a text without quotes", "avto(1,x,1985", 1103},
      {"a missing closing quote", "avto(1,\"abc", 1103},
      {"an escaped last quote", "avto(1,\"abc\\\"", 1103},
      {"a backslash at the end", "avto(1,\"abc\\", 1103},
      {"no closing parenthesis", ten_fields, 1109},
      {"a blank before the closing parenthesis", ten_fields + " )", 1109},
      {"a comma for the closing parenthesis", ten_fields + ",)", 1109},
      {"a field missing",
       utf8_to_cp866(
           "avto(1,\"Модель-1\",1985,10234,20567,\"А123АА\",\"Фамилия\",\"Имя\",\"Отчество\")"),
       1109},
      {"an integer where a text belongs", "avto(1,2,1985", 1103},
  };
}

// Records of every text that escapes or ends oddly and every edge of the
// integers, to carry unchanged through a line: every byte but the CR, which
// the database file reads as a blank.
inline std::vector<VehicleRecord> every_text_and_integer() {
  std::string every_byte;
  // Counted in an int, since an unsigned char would wrap from 255 to 0 and the loop would not end.
  for (int b = 1; b < 256; ++b)
    if (b != '\r') every_byte.push_back(static_cast<char>(b));
  const std::string texts[] = {"\"",
                               "\\",
                               "\n",
                               "",
                               " ",
                               "\\\"",
                               "\\n",
                               "\"\"",
                               "\n\n",
                               utf8_to_cp866("Кириллица ЁёЎў"),
                               "ends with a backslash \\",
                               "  blanks  ",
                               "),(\",",
                               every_byte};
  const std::int16_t integers[] = {-32768, -1, 0, 1, 32767};
  std::vector<VehicleRecord> records;
  // Fourteen texts with five integers each make 70 records, every one with the same text and the
  // same integer throughout.
  for (const std::string& t : texts)
    for (std::int16_t n : integers) records.push_back({n, t, n, n, n, t, t, t, t, t});
  // Two swapped fields would go unnoticed in the records above; here they show.
  records.push_back({7, "a", 1, 2, 3, "b", "c", "d", "e", "f"});  // each field its own value
  return records;
}

}  // namespace avto::test
