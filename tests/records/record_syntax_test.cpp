/*
 * Checks the one-line text form of a record in both directions. Whole lines are written and parsed
 * back against shared tables of samples, then the reader that yields views is tested for where its
 * texts live, and last come the quoting and cursor helpers on their own. Failed reads are checked
 * for what they leave untouched as well as for their result.
 */
#include "records/record_syntax.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/text_cursor.h"
#include "support/record_lines.h"
#include "support/records.h"

namespace avto {
namespace {

using test::example_record;
using test::sample_line;

// A failed parse is reported with its line, yet the record is still returned, so the caller's
// comparison runs too.
VehicleRecord parsed(std::string_view line) {
  VehicleRecord record;
  const std::optional<ErrorNumber> error = parse_record_line(line, record);
  EXPECT_EQ(error, std::nullopt) << line;
  return record;
}

TEST(RecordLine, WritesEachRecordByteForByteAndReadsItBack) {
  for (const test::WrittenLine& w : test::written_lines()) {
    SCOPED_TRACE(w.line);
    EXPECT_EQ(record_line(w.record), w.line);
    EXPECT_EQ(parsed(w.line), w.record);
    // Text already in the buffer must survive, and the line feed comes from append_record_line, as
    // record_line adds none.
    std::string out = "before\n";
    append_record_line(out, view_of(w.record));
    EXPECT_EQ(out, "before\n" + w.line + "\n");
  }
}

// A line keeps a CR as it is: only the database file's text mode reads it as a blank.
TEST(RecordLine, CarriesEveryTextAndIntegerUnchanged) {
  std::vector<VehicleRecord> records = test::every_text_and_integer();
  records.push_back(example_record(1, "a\rb", "\r"));
  for (const VehicleRecord& r : records) {
    const std::string line = record_line(r);
    EXPECT_EQ(parsed(line), r) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << "a line feed is written escaped";
  }
}

TEST(RecordLine, ReadsTheLinesItAccepts) {
  for (const test::AcceptedLine& a : test::accepted_lines()) {
    SCOPED_TRACE(a.what);
    EXPECT_EQ(parsed(a.line), a.record);
  }
}

TEST(RecordLine, AMalformedLineGivesItsErrorAndLeavesTheRecord) {
  for (const test::MalformedLine& m : test::malformed_lines()) {
    SCOPED_TRACE(m.what);
    // Starting from a filled record makes a partial write visible: fields read before the error
    // must not reach the caller's record.
    VehicleRecord record = example_record(9);
    EXPECT_EQ(parse_record_line(m.line, record), static_cast<ErrorNumber>(m.error));
    EXPECT_EQ(record, example_record(9));
  }
}

// The load's reader: a text without an escape is a view of the line, one
// with an escape a view of the reader, and what follows ")" is told.
TEST(RecordLineReader, ViewsTheLineOrItsOwnTextsAndTellsWhatFollows) {
  const std::string line = "avto(1,\"plain\",2,3,4,\"P\\\"Q\",\"a\\\\b\",\"\",\"\",\"\")  ";
  RecordLineReader reader;
  RecordView record;
  ASSERT_EQ(reader.read(line, record), std::nullopt);
  EXPECT_FALSE(reader.text_followed()) << "blanks alone";
  EXPECT_EQ(record.make, "plain");
  // Equal addresses prove that nothing was copied, so the line has to outlive the record viewing
  // it.
  EXPECT_EQ(record.make.data(), line.data() + line.find("plain"));
  EXPECT_EQ(record.plate, "P\"Q");
  EXPECT_EQ(record.surname, "a\\b");
  const auto inside_line = [&](std::string_view text) {
    return text.data() >= line.data() && text.data() < line.data() + line.size();
  };
  EXPECT_FALSE(inside_line(record.plate));
  EXPECT_FALSE(inside_line(record.surname));

  // The line is a temporary that ends with this statement, so the record's views into it must not
  // be read afterwards; the next check asks the reader alone.
  ASSERT_EQ(reader.read(sample_line + " x", record), std::nullopt);
  EXPECT_TRUE(reader.text_followed());
  EXPECT_EQ(reader.read("avto(", record), ErrorNumber::bad_integer_field);
  // The read before left this true, so a failed read has to reset it.
  EXPECT_FALSE(reader.text_followed()) << "nothing is told of a malformed line";
}

TEST(QuotedText, ReadsBackWhatIsWrittenAndStopsPastTheClosingQuote) {
  // Backslash followed by n must come back as two characters, not as a line feed, and a text
  // ending in a backslash must not swallow its closing quote.
  for (const std::string_view text : {"", "plain", "\"", "\\", "\n", "a\\nb", "\\\"\\", "x\\"}) {
    SCOPED_TRACE(text);
    std::string written;
    append_quoted(written, text);
    written += ",rest";
    // The old content shows that reading replaces the text rather than adding to it.
    std::string read = "old";
    const char* end = read_quoted(written.data(), written.data() + written.size(), read);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(read, text);
    EXPECT_EQ(std::string_view(end), ",rest");
  }
  std::string out;
  // The last one does end in a quote, but an escaped one, so the text is still open.
  for (const std::string_view unread : {"", "plain\"", "\"open", "\"escaped end\\\""}) {
    SCOPED_TRACE(unread);
    EXPECT_EQ(read_quoted(unread.data(), unread.data() + unread.size(), out), nullptr);
  }
}

TEST(TextCursor, MovesPastWhatItReadsAndStaysWhereItReadsNothing) {
  TextCursor at("  -12,\"a\\\"b\"x");
  std::int16_t number = 0;
  std::string text;
  // Leading blanks aren't skipped by number(); the caller has to skip them first.
  EXPECT_FALSE(at.number(number));
  at.skip(' ');
  // The first dash matches and the second doesn't. The cursor must not stop halfway, or the minus
  // of -12 would be lost.
  EXPECT_FALSE(at.take("--"));
  EXPECT_TRUE(at.number(number));
  EXPECT_EQ(number, -12);
  EXPECT_FALSE(at.quoted(text)) << "a comma is no quoted text";
  EXPECT_TRUE(at.take(','));
  EXPECT_TRUE(at.quoted(text));
  EXPECT_EQ(text, "a\"b");
  EXPECT_EQ(at.rest(), "x");
  EXPECT_TRUE(at.take("x"));
  EXPECT_TRUE(at.at_end());

  TextCursor big("40000");
  EXPECT_FALSE(big.number(number)) << "beyond a 16-bit integer";
  // The digits are all still there, so a number out of range consumes nothing.
  EXPECT_EQ(big.rest(), "40000");
}

}  // namespace
}  // namespace avto
