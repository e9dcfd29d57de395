/*
 * Checks how records are written to a database file and read back, and which error and line number
 * a bad file gives. The fixture keeps one file in a temporary directory: a test either puts raw
 * bytes there and loads them, or saves records and looks at the bytes or the records that come
 * back. The last test loads the same file by a plain line-by-line reader and by the block loader
 * under two plans, and the outcomes must be equal: records, error and line.
 */
#include "storage/database_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/text_file_reader.h"
#include "records/record_syntax.h"
#include "support/fatal.h"
#include "support/files.h"
#include "support/load_outcome.h"
#include "support/record_lines.h"
#include "support/records.h"
#include "system/fatal_error.h"

namespace avto {
namespace {

using test::example_record;
using test::fatal_error;
using test::records_of;
using test::sample_line;

class DatabaseFileTest : public ::testing::Test {
 protected:
  void put_bytes(const std::string& bytes) const { test::write_bytes(file, bytes); }
  std::string file_bytes() const { return test::read_bytes(file); }

  std::vector<VehicleRecord> load() const {
    RecordStore store;
    load_records(store, file);
    return records_of(store);
  }

  // Goes through a fresh store, so the file holds just these records in the order given. The file
  // stays in place, so a later load() reads what was saved.
  std::string save(const std::vector<VehicleRecord>& records) const {
    RecordStore store;
    for (const VehicleRecord& r : records) store.append_record(r);
    save_records(store, file);
    return file_bytes();
  }

  test::TempDir dir{"database_file_test"};
  // Must stay declared after dir, whose path its initializer uses: members are initialized in the
  // order of declaration.
  std::string file = (dir.path() / "avto.dat").string();
};

TEST_F(DatabaseFileTest, WritesTheRecordLinesByteForByte) {
  std::vector<VehicleRecord> records;
  std::string expected;
  for (const test::WrittenLine& w : test::written_lines()) {
    records.push_back(w.record);
    expected += w.line + "\r\n";
  }
  EXPECT_EQ(save(records), expected);
}

TEST_F(DatabaseFileTest, AnEmptyStoreGivesAZeroByteFileEvenOverAnOldOne) {
  // A line is there beforehand, so a save that left an old file alone when the store is empty
  // would fail here.
  put_bytes(sample_line + "\r\n");
  EXPECT_EQ(save({}), "");
  EXPECT_TRUE(load().empty());
}

TEST_F(DatabaseFileTest, EveryTextAndIntegerReadsBackUnchanged) {
  const std::vector<VehicleRecord> records = test::every_text_and_integer();
  // The bytes are kept in a copy because the second save overwrites the file they are compared
  // with.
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
  // The two identical lines must give two equal records: a load does not drop duplicates.
  std::vector<Case> cases = {
      {"a zero-byte file", "", {}},
      {"a last line without CR LF",
       sample_line + "\r\n" + sample_line,
       {example_record(1), example_record(1)}},
      {"line feeds alone",
       sample_line + "\n" + sample_line + "\n",
       {example_record(1), example_record(1)}},
      {"a CR inside a line reads as a blank",
       "avto(1,\"a\rb\"" + sample_line.substr(sample_line.find(",1985")),
       {example_record(1, "a b")}},
  };
  for (const test::AcceptedLine& a : test::accepted_lines())
    cases.push_back({a.what, a.line + "\r\n", {a.record}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put_bytes(c.bytes);
    EXPECT_EQ(load(), c.records);
  }
}

TEST_F(DatabaseFileTest, AMalformedLineEndsTheLoadWithItsErrorAndLineNumber) {
  for (const test::MalformedLine& c : test::malformed_lines()) {
    SCOPED_TRACE(c.what);
    // The bad line is the third of four: two good lines before it must reach the store, and the
    // good one after it must not, hence the size of 2 below.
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
  // The directory "none" does not exist, so neither reading nor creating the file can succeed. The
  // unary plus turns each lambda into a plain function pointer; without it the two would have
  // different types and could not share one list.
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
      // A bad record comes back as a value, while a fault of the reader itself, such as a line too
      // long, is thrown and caught below. Both ways fill the same fields and keep the records read
      // so far.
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
  // A block size of 1 is below the least allowed and is raised to it: 43,800 bytes for the longest
  // line and 2 for its CR LF.
  const LoadPlan small{.block_size = 1, .parts = 4, .smallest_part = 1};
  std::vector<std::string> lines;
  // The run of 0 to 36 letters varies the line lengths, so block and part boundaries fall at
  // different places in a line. The number makes each record distinct, so a lost or misplaced one
  // shows. The escaped quote and the CR inside a text must not be taken for the end of a text or a
  // line.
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
  // The 31 bytes are the rest of the line: 8 before the run of letters and 23 after it.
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
    // Checks the reference reading itself first, so that two readings wrong in the same way cannot
    // pass as equal.
    ASSERT_EQ(expected.line, c.error_line);
    EXPECT_EQ(read_in_parts(file, small), expected);
    EXPECT_EQ(read_in_parts(file, {}), expected) << "as the program loads";
  }
}

}  // namespace
}  // namespace avto
