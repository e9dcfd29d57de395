// The register's way to disk and back, through the real program in a
// terminal: records typed in the form, saved, loaded by a new run and saved
// again are the same bytes; a malformed avto.dat ends the program; each
// error report leaves its line on standard error.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "e2e/pty_session.h"
#include "e2e/steps.h"
#include "storage/journal.h"
#include "support/languages.h"
#include "support/run_program.h"
#include "support/scripted_terminal.h"

namespace avto::e2e {
namespace {

using test::cp;

// One record typed into the new-record form, value by value after its
// prompt (form rows 3, 5, ... 19 are screen rows 4, 6, ... 20).
void enter_record(PtySession& s, const std::string_view (&values)[9]) {
  ASSERT_NO_FATAL_FAILURE(pick_main_menu_item(s, MainItem::new_record));
  for (int i = 0; i < 9; ++i) {
    ASSERT_TRUE(s.wait_for_text(4 + 2 * i, "Введите")) << s.screen_text();
    s.type(values[i]);
    s.press(VTERM_KEY_ENTER);
  }
}

TEST(StorageFlow, RecordsTypedSavedAndLoadedByANewRunAreTheSameBytes) {
  test::TempDir dir;
  const std::string_view first[9] = {"Волга",  "1985", "10234",    "-20567", "А123АА",
                                     "Иванов", "Иван", "Иванович", "Южный"};
  const std::string_view second[9] = {
      "Модель \"Люкс\"", "1979", "31000", "0", "", "a\\b", "Петр", "Петрович", "Западный"};
  const std::string expected =
      cp("avto(1,\"Волга\",1985,10234,-20567,\"А123АА\",\"Иванов\",\"Иван\",\"Иванович\","
         "\"Южный\")") +
      "\r\n" +
      cp("avto(2,\"Модель "
         "\\\"Люкс\\\"\",1979,31000,0,\"\",\"a\\\\b\",\"Петр\",\"Петрович\",\"Западный\")") +
      "\r\n";
  {
    PtySession s(AVTO_BINARY, {}, {.directory = dir.path()});
    ASSERT_NO_FATAL_FAILURE(past_the_start(s, "Нет базы на диске. Нажмите любую клавишу..."));
    ASSERT_NO_FATAL_FAILURE(enter_record(s, first));
    ASSERT_NO_FATAL_FAILURE(enter_record(s, second));
    ASSERT_NO_FATAL_FAILURE(pick_main_menu_item(s, MainItem::save));
    ASSERT_NO_FATAL_FAILURE(pick_file_menu_item(s, FileItem::avto_dat));
    ASSERT_NO_FATAL_FAILURE(quit_from_main_menu(s));
  }
  EXPECT_EQ(dir.read_file("avto.dat"), expected);

  {
    PtySession s(AVTO_BINARY, {}, {.directory = dir.path()});
    ASSERT_NO_FATAL_FAILURE(past_the_start(s, "База загружена. Нажмите любую клавишу..."));
    ASSERT_NO_FATAL_FAILURE(pick_main_menu_item(s, MainItem::save));
    ASSERT_NO_FATAL_FAILURE(pick_file_menu_item(s, FileItem::named_file));
    ASSERT_TRUE(s.wait_for_text(1, 1, "Введите имя файла :")) << s.screen_text();
    s.type("copy.dat");
    s.press(VTERM_KEY_ENTER);
    ASSERT_NO_FATAL_FAILURE(quit_from_main_menu(s));
  }
  EXPECT_EQ(dir.read_file("copy.dat"), expected);
  EXPECT_EQ(dir.read_file("avto.dat"), expected);
}

TEST(StorageFlow, AMalformedAvtoDatAtStartUpEndsTheProgramAfterItsReport) {
  test::TempDir dir;
  dir.write_file(
      "avto.dat",
      cp("avto(1,\"Волга\",1985,10234,20567,\"А\",\"И\",\"И\",\"И\",\"Южный\")") + "\r\n" +
          cp("avto(2 ,\"Волга\",1985,10234,20567,\"А\",\"И\",\"И\",\"И\",\"Южный\")") + "\r\n");
  PtySession s(AVTO_BINARY, {}, {.directory = dir.path()});
  ASSERT_TRUE(s.wait_for_text(10, "Ошибка 1109")) << s.screen_text();
  EXPECT_TRUE(s.wait_for([&] {
    const std::string screen = s.screen_text();
    return screen.find("avto.dat") != std::string::npos &&
           screen.find("строка 2") != std::string::npos;
  })) << s.screen_text();
  s.type(" ");
  const std::optional<ExitStatus> status = s.wait_exit();
  ASSERT_TRUE(status) << s.screen_text();
  EXPECT_EQ(*status, (ExitStatus{true, 1, 0})) << describe(*status);
}

// Standard error goes to a file here, to be read byte for byte: each report
// leaves one line there once the terminal is given back, a failed save's
// too, though the program went on after it. In a Russian locale the line is
// Russian throughout and the screen is what it always is.
TEST(StorageFlow, EachErrorReportLeavesItsLineOnStandardError) {
  const auto end_the_report = [](PtySession& s) {
    ASSERT_TRUE(s.wait_for_text(14, "Press the SPACE bar")) << s.screen_text();
    s.type(" ");
  };
  struct Case {
    const char* what;
    std::function<void(const test::TempDir&)> make;
    std::function<void(PtySession&)> run;
    ExitStatus status;
    std::string line;
  };
  const Case cases[] = {
      {"a malformed avto.dat at start-up",
       [](const test::TempDir& dir) { dir.write_file("avto.dat", "avto(1 ,\r\n"); },
       end_the_report,
       {true, 1, 0},
       "avto: ошибка 1109: после поля нет запятой или скобки ): avto.dat, строка 1"},
      {"avto.dat a directory at start-up",
       [](const test::TempDir& dir) { std::filesystem::create_directory(dir.path() / "avto.dat"); },
       end_the_report,
       {true, 1, 0},
       "avto: ошибка 1027: не удается открыть или создать файл: avto.dat: это каталог"},
      {"a failed save, then the normal end",
       [](const test::TempDir&) {},
       [](PtySession& s) {
         ASSERT_NO_FATAL_FAILURE(past_the_start(s, "Нет базы на диске"));
         ASSERT_NO_FATAL_FAILURE(pick_main_menu_item(s, MainItem::save));
         ASSERT_NO_FATAL_FAILURE(pick_file_menu_item(s, FileItem::named_file));
         ASSERT_TRUE(s.wait_for_text(1, 1, "Введите имя файла :")) << s.screen_text();
         s.type("нет/x.dat");
         s.press(VTERM_KEY_ENTER);
         ASSERT_TRUE(s.wait_for_text(5, 1, "Нажмите любую клавишу")) << s.screen_text();
         s.type(" ");
         ASSERT_NO_FATAL_FAILURE(pick_main_menu_item(s, MainItem::quit));
       },
       {true, 0, 0},
       "avto: ошибка 1027: не удается открыть или создать файл: нет/x.dat: нет такого файла или "
       "каталога"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    c.make(dir);
    PtySession s("/bin/sh", {"-c", "exec '" AVTO_BINARY "' 2>err.txt"},
                 {.env = test::russian().variables, .directory = dir.path()});
    ASSERT_NO_FATAL_FAILURE(c.run(s));
    const std::optional<ExitStatus> status = s.wait_exit();
    ASSERT_TRUE(status) << s.screen_text();
    EXPECT_EQ(*status, c.status) << describe(*status);
    EXPECT_EQ(dir.read_file("err.txt"), c.line + "\n");
  }
}

const std::string_view entered[9] = {"Москвич", "1990", "1", "2", "P", "S", "F", "O", "D"};

std::size_t unsaved_in_journal(const test::TempDir& dir) {
  const std::optional<JournalContents> journal = read_journal(dir.path() / journal_name);
  return journal ? journal->changes.size() : 0;
}

// A load would give up the changes not yet saved: it asks, the bar on
// keeping them; keeping them (the bar or Esc, which here ends nothing)
// leaves the register and the journal as they were.
TEST(StorageFlow, ALoadWithUnsavedChangesAsksFirst) {
  test::TempDir dir;
  const std::string file =
      cp("avto(1,\"Волга\",1985,1,2,\"А\",\"И\",\"И\",\"И\",\"Южный\")") + "\r\n";
  dir.write_file("avto.dat", file);
  PtySession s(AVTO_BINARY, {}, {.directory = dir.path()});
  ASSERT_NO_FATAL_FAILURE(past_the_start(s, "База загружена"));
  const auto load_avto_dat = [&] {
    ASSERT_NO_FATAL_FAILURE(pick_main_menu_item(s, MainItem::load));
    ASSERT_NO_FATAL_FAILURE(pick_file_menu_item(s, FileItem::avto_dat));
    ASSERT_TRUE(s.wait_for([&] {
      return s.row_text(5).find("Несохраненные изменения пропадут") != std::string::npos &&
             s.row_text(7).find("Да, загрузить без них") != std::string::npos;
    })) << s.screen_text();
    EXPECT_EQ(s.cell(6, 16).bg, 7) << "the bar on keeping them";
  };

  ASSERT_NO_FATAL_FAILURE(enter_record(s, entered));
  ASSERT_NO_FATAL_FAILURE(load_avto_dat());
  s.press(VTERM_KEY_ESCAPE);
  ASSERT_NO_FATAL_FAILURE(pick_main_menu_item(s, MainItem::browse));
  ASSERT_TRUE(s.wait_for_text(10, "Москвич")) << s.screen_text();
  s.press(VTERM_KEY_ESCAPE);
  EXPECT_EQ(unsaved_in_journal(dir), 1u);

  ASSERT_NO_FATAL_FAILURE(load_avto_dat());
  pick(s, AnswerItem::yes);  // load without them
  ASSERT_NO_FATAL_FAILURE(pick_main_menu_item(s, MainItem::browse));
  ASSERT_TRUE(s.wait_for_text(9, "Волга")) << s.screen_text();
  EXPECT_EQ(s.row_text(10).find("Москвич"), std::string::npos) << s.screen_text();
  s.press(VTERM_KEY_ESCAPE);
  EXPECT_EQ(unsaved_in_journal(dir), 0u);

  ASSERT_NO_FATAL_FAILURE(enter_record(s, entered));
  ASSERT_NO_FATAL_FAILURE(load_avto_dat());
  s.press(VTERM_KEY_ENTER);
  ASSERT_NO_FATAL_FAILURE(pick_main_menu_item(s, MainItem::save));
  // avto.dat, unchanged: no question
  ASSERT_NO_FATAL_FAILURE(pick_file_menu_item(s, FileItem::avto_dat));
  ASSERT_NO_FATAL_FAILURE(quit_from_main_menu(s));
  EXPECT_EQ(dir.read_file("avto.dat"),
            file + cp("avto(2,\"Москвич\",1990,1,2,\"P\",\"S\",\"F\",\"O\",\"D\")") + "\r\n");
}

// avto.dat written anew by `avto import --force` while the program runs:
// a save to it by another spelling of its name asks first.
TEST(StorageFlow, ASaveAsksOverAFileRewrittenMeanwhileWhateverItsSpelling) {
  test::TempDir dir;
  dir.write_file("avto.dat", "");
  dir.write_file("in.csv",
                 "number,make,year,engine_no,chassis_no,plate,surname,first_name,patronymic,"
                 "district\r\n7,Make,1990,1,2,P,S,F,O,D\r\n");
  PtySession s(AVTO_BINARY, {}, {.directory = dir.path()});
  ASSERT_NO_FATAL_FAILURE(past_the_start(s, "База загружена"));
  ASSERT_NO_FATAL_FAILURE(enter_record(s, entered));
  const test::Finished import = test::run_without_terminal(
      AVTO_BINARY, {"import", "in.csv", "avto.dat", "--force"}, dir.path());
  ASSERT_EQ(import.status, 0) << import.err;
  const std::string imported = dir.read_file("avto.dat");

  ASSERT_NO_FATAL_FAILURE(pick_main_menu_item(s, MainItem::save));
  ASSERT_NO_FATAL_FAILURE(pick_file_menu_item(s, FileItem::named_file));
  ASSERT_TRUE(s.wait_for_text(1, 1, "Введите имя файла :")) << s.screen_text();
  s.type("./avto.dat");
  s.press(VTERM_KEY_ENTER);
  ASSERT_TRUE(s.wait_for_text(5, "Файл изменен на диске после загрузки")) << s.screen_text();
  s.press(VTERM_KEY_ENTER);  // the bar: do not write
  ASSERT_NO_FATAL_FAILURE(quit_from_main_menu(s));
  EXPECT_EQ(dir.read_file("avto.dat"), imported);
  EXPECT_EQ(unsaved_in_journal(dir), 1u) << "the change kept for the next start";
}

}  // namespace
}  // namespace avto::e2e
