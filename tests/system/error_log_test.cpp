/*
 * Checks the lines that fatal error reports leave in the log. Each report is noted, the lines are
 * taken back in one go, and they must match in the order noted. The second test formats a single
 * error directly, without going through the log.
 */
#include "system/error_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scripted_terminal.h"

namespace avto {
namespace {

TEST(ErrorLog, ALineForEachReportInUtf8WithoutTheAbsentParts) {
  struct Case {
    FatalError error;
    std::string line;
  };
  // A line number of 0 counts as absent, so the third case goes straight from the file name to the
  // cause.
  const Case cases[] = {
      {FatalError(ErrorNumber::too_many_windows, "open_window"),
       "avto: error 1016: открыто слишком много окон"},
      {FatalError(ErrorNumber::no_record_word, "load_records", "база.dat", 12),
       "avto: error 1107: строка не начинается со слова avto: база.dat, line 12"},
      {FatalError(ErrorNumber::write_failed, "write", "avto.dat", 0,
                  test::cp("нет места на диске")),
       "avto: error 2001: ошибка записи в файл: avto.dat: нет места на диске"},
      {FatalError(ErrorNumber::file_not_opened, "read", "a.dat", 7, "Input/output error"),
       "avto: error 1027: не удается открыть или создать файл: a.dat, line 7: Input/output error"},
  };
  // The log outlives a single test, so lines noted earlier are dropped here before the comparison.
  take_error_lines();
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    note_error_report(c.error);
    expected.push_back(c.line);
  }
  EXPECT_EQ(take_error_lines(), expected) << "oldest first";
  EXPECT_TRUE(take_error_lines().empty()) << "taken lines are not kept";
}

TEST(ErrorLog, AFileNameIsShownAsTheSystemSpellsIt) {
  const FatalError error(ErrorNumber::no_record_word, "load_records", "база.dat", 3);
  EXPECT_EQ(error_report_line(error),
            "avto: error 1107: строка не начинается со слова avto: база.dat, line 3");
}

}  // namespace
}  // namespace avto
