#include "storage/database_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/text_file_reader.h"
#include "support/fatal.h"
#include "support/files.h"
#include "support/load_outcome.h"
#include "support/records.h"
#include "support/scripted_terminal.h"
#include "system/fatal_error.h"

namespace avto {
namespace {

using test::cp;
using test::example_record;
using test::fatal_error;
using test::records_of;

class DatabaseFileTest : public ::testing::Test {
 protected:
  void put_bytes(const std::string& bytes) const { test::write_bytes(file, bytes); }
  std::string file_bytes() const { return test::read_bytes(file); }

  std::vector<VehicleRecord> load() const {
    RecordStore store;
    load_records(store, file);
    return records_of(store);
  }

  std::string save(const std::vector<VehicleRecord>& records) const {
    RecordStore store;
    for (const VehicleRecord& r : records) store.append_record(r);
    save_records(store, file);
    return file_bytes();
  }

  test::TempDir dir{"database_file_test"};
  std::string file = (dir.path() / "avto.dat").string();
};

// The made-up line that test::example_record(1) stands for.
const std::string sample_line = cp(
    "avto(1,\"Модель-1\",1985,10234,20567,\"А123АА\",\"Фамилия\",\"Имя\",\"Отчество\",\"Южный\")");

TEST_F(DatabaseFileTest, WritesTheRecordLinesByteForByte) {
  const VehicleRecord second = test::passport(2, "Модель \"Люкс\"", 1979, 31000, 0, "", "Фамилия",
                                              "Имя", "Отчество", "Западный");
  const std::string expected =
      sample_line + "\r\n" +
      cp("avto(2,\"Модель "
         "\\\"Люкс\\\"\",1979,31000,0,\"\",\"Фамилия\",\"Имя\",\"Отчество\",\"Западный\")") +
      "\r\n";
  EXPECT_EQ(save({example_record(1), second}), expected);
  EXPECT_EQ(save({{-32768, "a\\b\nc", 0, 32767, -1, "", "", "", "", ""}}),
            "avto(-32768,\"a\\\\b\\nc\",0,32767,-1,\"\",\"\",\"\",\"\",\"\")\r\n");
}

TEST_F(DatabaseFileTest, AnEmptyStoreGivesAZeroByteFileEvenOverAnOldOne) {
  put_bytes(sample_line + "\r\n");
  EXPECT_EQ(save({}), "");
  EXPECT_TRUE(load().empty());
}

TEST_F(DatabaseFileTest, EveryTextAndIntegerReadsBackUnchanged) {
  std::string every_byte;
  for (int b = 1; b < 256; ++b)
    if (b != '\r')
      every_byte.push_back(static_cast<char>(b));  // a CR goes out as a blank, see below
  const std::string texts[] = {"\"",
                               "\\",
                               "\n",
                               "",
                               " ",
                               "\\\"",
                               "\\n",
                               "\"\"",
                               "\n\n",
                               cp("Кириллица ЁёЎў"),
                               "ends with a backslash \\",
                               "  blanks  ",
                               "),(\",",
                               every_byte};
  const std::int16_t integers[] = {-32768, -1, 0, 1, 32767};

  std::vector<VehicleRecord> records;
  for (const std::string& t : texts)
    for (std::int16_t n : integers) records.push_back({n, t, n, n, n, t, t, t, t, t});
  records.push_back({7, "a", 1, 2, 3, "b", "c", "d", "e", "f"});  // each field its own value

  const std::string bytes = save(records);
  EXPECT_EQ(load(), records);
  save(load());
  EXPECT_EQ(file_bytes(), bytes) << "saving what was loaded gives the same bytes";
}

TEST_F(DatabaseFileTest, ACarriageReturnInATextIsWrittenAsABlank) {
  save({example_record(1, "a\rb")});
  EXPECT_EQ(load(), std::vector{example_record(1, "a b")});
}

TEST_F(DatabaseFileTest, ReadsTheLinesItAccepts) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<VehicleRecord> records;
  };
  const std::string rest =
      cp(",1985,10234,20567,\"А123АА\",\"Фамилия\",\"Имя\",\"Отчество\",\"Южный\")");
  const Case cases[] = {
      {"a zero-byte file", "", {}},
      {"a last line without CR LF",
       sample_line + "\r\n" + sample_line,
       {example_record(1), example_record(1)}},
      {"line feeds alone",
       sample_line + "\n" + sample_line + "\n",
       {example_record(1), example_record(1)}},
      {"text after the closing parenthesis",
       sample_line + " ignored \"(,\r\n",
       {example_record(1)}},
      {"blanks before integers",
       cp("avto(   1,\"Модель-1\",  1985, 10234, "
          "20567,\"А123АА\",\"Фамилия\",\"Имя\",\"Отчество\",\"Южный\")"),
       {example_record(1)}},
      {"an unknown escape stays",
       "avto(1,\"a\\xb\\\\c\\\"\\n\"" + rest,
       {example_record(1, "a\\xb\\c\"\n")}},
      {"a backslash before the closing quote's escape",
       "avto(1,\"\\\\\"" + rest,
       {example_record(1, "\\")}},
      {"leading zeros and minus zero",
       cp("avto(-0,\"Модель-1\",0001985,10234,20567,\"А123АА\",\"Фамилия\",\"Имя\",\"Отчество\","
          "\"Южный\")"),
       {example_record(0)}},
      {"a CR inside a line reads as a blank", "avto(1,\"a\rb\"" + rest, {example_record(1, "a b")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put_bytes(c.bytes);
    EXPECT_EQ(load(), c.records);
  }
}

TEST_F(DatabaseFileTest, AMalformedLineEndsTheLoadWithItsErrorAndLineNumber) {
  struct Case {
    const char* what;
    std::string line;
    int error;
  };
  const std::string after_number =
      cp(",\"Модель-1\",1985,10234,20567,\"А123АА\",\"Фамилия\",\"Имя\",\"Отчество\",\"Южный\")");
  const std::string ten_fields = cp(
      "avto(1,\"Модель-1\",1985,10234,20567,\"А123АА\",\"Фамилия\",\"Имя\",\"Отчество\",\"Южный\"");
  const Case cases[] = {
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
      {"a blank before a text", cp("avto(1, \"Модель-1\",1985"), 1103},
      {"a text without quotes", "avto(1,x,1985", 1103},
      {"a missing closing quote", "avto(1,\"abc", 1103},
      {"an escaped last quote", "avto(1,\"abc\\\"", 1103},
      {"a backslash at the end", "avto(1,\"abc\\", 1103},
      {"no closing parenthesis", ten_fields, 1109},
      {"a blank before the closing parenthesis", ten_fields + " )", 1109},
      {"a comma for the closing parenthesis", ten_fields + ",)", 1109},
      {"a field missing",
       cp("avto(1,\"Модель-1\",1985,10234,20567,\"А123АА\",\"Фамилия\",\"Имя\",\"Отчество\")"),
       1109},
      {"an integer where a text belongs", "avto(1,2,1985", 1103},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put_bytes(sample_line + "\r\n" + sample_line + "\r\n" + c.line + "\r\n" + sample_line + "\r\n");
    RecordStore store;
    if (const auto e = fatal_error([&] { load_records(store, file); })) {
      EXPECT_EQ(e->number(), c.error);
      EXPECT_EQ(e->line(), 3);
      EXPECT_EQ(e->file_name(), file);
    }
    EXPECT_EQ(store.all_records().size(), 2u) << "the lines before it are appended";
  }
}

TEST_F(DatabaseFileTest, AnEmptyLineAtTheEndOrACtrlZAfterTheLastLineEndIsError1107) {
  for (const std::string& tail : {std::string("\r\n"), std::string("\x1a")}) {
    SCOPED_TRACE(testing::PrintToString(tail));
    put_bytes(sample_line + "\r\n" + tail);
    RecordStore store;
    if (const auto e = fatal_error([&] { load_records(store, file); })) {
      EXPECT_EQ(e->number(), 1107);
      EXPECT_EQ(e->line(), 2);
    }
  }
}

TEST_F(DatabaseFileTest, ALineOver43800BytesIsError1003) {
  const std::string line = sample_line + std::string(43'800 - sample_line.size(), ' ');
  put_bytes(line + "\r\n" + line + "x\r\n");
  RecordStore store;
  if (const auto e = fatal_error([&] { load_records(store, file); })) {
    EXPECT_EQ(e->number(), 1003);
    EXPECT_EQ(e->line(), 2);
  }
  EXPECT_EQ(store.all_records().size(), 1u) << "a line of 43,800 bytes is read";
}

TEST_F(DatabaseFileTest, LoadingAppendsToTheStore) {
  put_bytes(sample_line + "\r\n");
  RecordStore store;
  store.append_record(example_record(9));
  load_records(store, file);
  EXPECT_EQ(records_of(store), (std::vector{example_record(9), example_record(1)}));
}

TEST_F(DatabaseFileTest, FileErrorsCarryTheFileName) {
  RecordStore store;
  const std::string missing = (dir.path() / "none" / "avto.dat").string();
  for (const auto& action : {+[](RecordStore&s, const std::string&f) { load_records(s, f); },
                             +[](RecordStore&s, const std::string&f) { save_records(s, f); }}) {
    test::expect_fatal(1027, missing, [&] { action(store, missing); });
  }
}

// ---- Loading in blocks and parts ----

// What the file makes when read line by line, as the program always read
// it: the records before the first bad line, and that line's error.
using Outcome = test::LoadOutcome;

Outcome read_line_by_line(const std::string& file) {
  Outcome out;
  try {
    TextFileReader reader(file);
    while (const std::optional<std::string_view> line = reader.next_line()) {
      VehicleRecord r;
      if (const std::optional<ErrorNumber> e = parse_record_line(*line, r)) {
        out.error = e;
        out.line = reader.line_number();
        out.error_file = file;
        return out;
      }
      out.records.push_back(r);
    }
  } catch (const FatalError& e) {
    out.error = e.error();
    out.line = e.line();
    out.error_file = e.file_name();
  }
  return out;
}

Outcome read_in_parts(const std::string& file, const LoadPlan& plan) {
  const Outcome out = test::load_outcome(file, plan);
  if (out.error) {
    EXPECT_EQ(out.error_file, file);
  }
  return out;
}

// Blocks of 43,802 bytes (the least there is) in four parts each: a file of
// 2,000 lines of about 100 bytes spans five blocks, so that every kind of
// boundary falls between lines and through them.
TEST_F(DatabaseFileTest, ReadingInBlocksAndPartsGivesWhatReadingLineByLineGives) {
  const LoadPlan small{.block_size = 1, .parts = 4, .smallest_part = 1};
  std::vector<std::string> lines;
  for (int n = 1; n <= 2000; ++n)
    lines.push_back("avto(" + std::to_string(n) + ",\"Make " + std::string(n % 37, 'm') +
                    "\",1990,1,2,\"P\\\"Q\",\"Surname\",\"Name\",\"Patr\ronymic\",\"D\")");
  // The file's lines, with some replaced: line number (from 1) to text.
  const auto file_with = [&](const std::vector<std::pair<std::size_t, std::string>>& replaced,
                             const std::string& tail = "") {
    std::vector<std::string> changed = lines;
    for (const auto& [number, line] : replaced) changed[number - 1] = line;
    std::string bytes;
    for (const std::string& l : changed) bytes += l + "\r\n";
    return bytes + tail;
  };
  const std::string longest =
      "avto(1,\"" + std::string(43'800 - 31, 'z') + "\",1,1,1,\"\",\"\",\"\",\"\",\"\")";
  ASSERT_EQ(longest.size(), 43'800u);
  struct Case {
    const char* what;
    std::string bytes;
    long error_line;  // 0: none
  };
  const Case cases[] = {
      {"every line good", file_with({}), 0},
      {"the last line without a line end",
       file_with({}, "avto(7,\"x\",1,1,1,\"\",\"\",\"\",\"\",\"\")"), 0},
      {"a fault in the first block", file_with({{3, "avto(3,\"x\")"}}), 3},
      {"a fault in a middle block", file_with({{1100, "auto(1)"}}), 1100},
      {"a fault in the last block", file_with({{2000, "avto(1,\"a\""}}), 2000},
      {"a fault after the last line end", file_with({}, "avto("), 2001},
      {"two faults: the first counts", file_with({{1500, "x"}, {700, "avto(1"}}), 700},
      {"a line too long in a middle block", file_with({{900, longest + "1"}}), 900},
      {"a line exactly as long as allowed", file_with({{900, longest}}), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put_bytes(c.bytes);
    const Outcome expected = read_line_by_line(file);
    ASSERT_EQ(expected.line, c.error_line);
    EXPECT_EQ(read_in_parts(file, small), expected);
    EXPECT_EQ(read_in_parts(file, {}), expected) << "as the program loads";
  }
}

}  // namespace
}  // namespace avto
