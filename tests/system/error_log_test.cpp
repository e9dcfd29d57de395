/*
 * Checks the lines that error reports leave in the log, in each test language: their wording,
 * their order and that taking them empties the log. Each case is noted with note_error_report and
 * the whole batch is then taken and compared at once.
 */
#include "system/error_log.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/languages.h"
#include "system/failure_reason.h"

namespace avto {
namespace {

TEST(ErrorLog, ALineForEachReportInUtf8WithoutTheAbsentParts) {
  struct Case {
    FatalError error;
    std::string english;
    std::string russian;
  };
  const Case cases[] = {
      {FatalError(ErrorNumber::too_many_windows, "open_window"),
       "avto: error 1016: too many windows are open",
       "avto: ошибка 1016: открыто слишком много окон"},
      {FatalError(ErrorNumber::no_record_word, "load_records", "база.dat", 12),
       "avto: error 1107: the line does not begin with the word avto: база.dat, line 12",
       "avto: ошибка 1107: строка не начинается со слова avto: база.dat, строка 12"},
      {FatalError(ErrorNumber::write_failed, "write", "avto.dat", 0, errno_reason(ENOSPC)),
       "avto: error 2001: cannot write to the file: avto.dat: no space left on the disk",
       "avto: ошибка 2001: ошибка записи в файл: avto.dat: нет места на диске"},
      // Data of its own, as a server's words are, stays as it came.
      {FatalError(ErrorNumber::file_not_opened, "read", "a.dat", 7, Wording("Input/output error")),
       "avto: error 1027: cannot open or create the file: a.dat, line 7: Input/output error",
       "avto: ошибка 1027: не удается открыть или создать файл: a.dat, строка 7: Input/output "
       "error"},
  };
  for (const test::Language* language : test::languages()) {
    SCOPED_TRACE(language->name);
    const test::MessagesIn messages(*language);
    // Empties the log of whatever was noted earlier, which would otherwise come before the
    // expected lines.
    take_error_lines();
    std::vector<std::string> expected;
    for (const Case& c : cases) {
      note_error_report(c.error);
      // Expected lines are gathered in the order of noting, which is what makes the comparison
      // check oldest first.
      expected.push_back(language->said(c.english, c.russian));
    }
    EXPECT_EQ(take_error_lines(), expected) << "oldest first";
    EXPECT_TRUE(take_error_lines().empty()) << "taken lines are not kept";
  }
}

TEST(ErrorLog, AFileNameIsShownAsTheSystemSpellsIt) {
  // The name is given in UTF-8 and must come out with the same bytes.
  const FatalError error(ErrorNumber::no_record_word, "load_records", "база.dat", 3);
  EXPECT_EQ(error_report_line(error),
            "avto: error 1107: the line does not begin with the word avto: база.dat, line 3");
}

}  // namespace
}  // namespace avto
