// The real program started with arguments: the commands that need no
// terminal, their output, their exit statuses and the files they leave,
// and what they say in English (LANG=C) and in Russian, never both at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/file_watch.h"
#include "e2e/pty_session.h"
#include "records/record_store.h"
#include "records/record_syntax.h"
#include "storage/database_file.h"
#include "support/files.h"
#include "support/languages.h"
#include "support/records.h"
#include "support/run_program.h"
#include "support/scripted_terminal.h"

namespace avto {
namespace {

using test::cp;
using test::expect_success;
using test::Finished;

// AVTO_BINARY comes from the build. The same string goes to run_without_terminal, to PtySession
// and, in the redirection cases, to a shell as its $0.
const std::string avto = AVTO_BINARY;

// Ends in CR LF, so that rows can be appended to it directly. The case of a missing header row
// cuts those two characters off to get the text the message quotes.
const std::string header =
    "number,make,year,engine_no,chassis_no,plate,surname,first_name,patronymic,district\r\n";

using test::Language;
using test::languages;

// Every line of what a run printed is in its language alone, the data it
// was given (file names) aside; an export's standard output is data.
void expect_one_language(const Finished& run, const std::vector<std::string>& args,
                         const Language& language) {
  // mixed_lines gives back the lines that break the rule, so a failure shows them and not only
  // that there were some. Standard error is checked for an export too, since only its standard
  // output is data.
  EXPECT_EQ(test::mixed_lines(run.err, language, args), std::vector<std::string>{}) << run.err;
  // The word is looked for anywhere among the arguments, because --database and its value may
  // stand before the command.
  if (std::ranges::find(args, "export") != args.end()) return;
  EXPECT_EQ(test::mixed_lines(run.out, language, args), std::vector<std::string>{}) << run.out;
}

// A working directory of its own for each test, and the program run in it.
class CommandLine : public ::testing::Test {
 protected:
  // In `language`, English unless named. No server is named in the
  // program's environment unless the test names one.
  Finished run(const std::vector<std::string>& args, std::vector<std::string> environment = {},
               const Language& language = test::english()) const {
    // Order matters here: the language first, then the bare AVTO_DATABASE, which leaves the
    // variable unset, and last the test's own entries, so that an AVTO_DATABASE=... among them
    // still takes effect.
    std::vector<std::string> entries = language.entries();
    entries.emplace_back("AVTO_DATABASE");
    entries.insert(entries.end(), environment.begin(), environment.end());
    Finished finished = test::run_without_terminal(avto, args, dir.path(), entries);
    // Each run made through this method is checked for its language without the test asking. Tests
    // that start the program through PtySession or a shell bypass this and compare texts
    // themselves.
    expect_one_language(finished, args, language);
    return finished;
  }
  Finished run_in(const Language& language, const std::vector<std::string>& args) const {
    return run(args, {}, language);
  }
  void put(const std::string& name, const std::string& bytes) const { dir.write_file(name, bytes); }
  std::string bytes_of(const std::string& name) const { return dir.read_file(name); }
  std::string path_of(const std::string& name) const { return (dir.path() / name).string(); }

  // Writes the file with the program's own save_records, records in the order given, so that check
  // and export read what a real save leaves. The path is absolute here, while the program is run
  // in the directory and given bare names.
  void save(const std::string& name, const std::vector<VehicleRecord>& records) const {
    RecordStore store;
    for (const VehicleRecord& r : records) store.append_record(r);
    save_records(store, path_of(name));
  }

  test::TempDir dir{"command_line_test"};
};

// For failures of the work itself: status 1, nothing at all on standard output, and standard error
// equal to the last byte. Usage errors end with 2 and are checked apart, and so is a check that
// prints its count and still fails.
void expect_failure(const Finished& run, const std::string& err) {
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, err);
}

// ---- Usage ----

TEST_F(CommandLine, HelpAndVersionNeedNoTerminalAndTouchNoFile) {
  for (const Language* language : languages()) {
    SCOPED_TRACE(language->name);
    // This output is the yardstick for -h and for "import --help" below. The latter lacks the CSV
    // file import needs, so it also shows that a request for help comes before the check of
    // arguments.
    const Finished help = run_in(*language, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with(language->said("Usage: avto ", "Вызов: avto "))) << help.out;
    // Looked for unchanged in both languages: the headings are translated, the synopses are not.
    for (const char* synopsis :
         {"avto check [FILE]", "avto export [FILE] [-o OUT]", "avto import CSV [FILE] [--force]",
          "avto --database CONNINFO check | export [-o OUT] | import CSV [--force]", "avto schema",
          "avto --help | --version"})
      EXPECT_NE(help.out.find(synopsis), std::string::npos) << synopsis << " in\n" << help.out;
    EXPECT_EQ(help.err, "");
    expect_success(run_in(*language, {"-h"}), help.out);
    expect_success(run_in(*language, {"import", "--help"}), help.out);
    // The version is joined to the text by the compiler, so AVTO_VERSION has to be a string
    // literal.
    expect_success(run_in(*language, {"--version"}), "avto " AVTO_VERSION "\n");
  }
  EXPECT_NE(run_in(test::russian(), {"--help"}).out, run({"--help"}).out);
  // No run was given a file to make, and none may appear, a default avto.dat included.
  EXPECT_TRUE(dir.entries().empty());
}

TEST_F(CommandLine, AUsageErrorIsOneLineAndTheUsageOnStandardErrorWithStatus2) {
  // Taken before the cases and compared once more after them.
  const std::string usage = run({"--help"}).out;
  // Unknown words and options, missing values, too many files, an option of another command and
  // options given twice. In {"--"} the mark ends the options and no command follows, which is an
  // error of its own.
  const std::vector<std::vector<std::string>> cases = {
      {"frob"},
      {"--frob"},
      {"--"},
      {"check", "a", "b"},
      {"check", "-x"},
      {"export", "-o"},
      {"export", "a", "b"},
      {"import"},
      {"import", "a", "b", "c"},
      {"check", "--force"},
      {"schema", "a"},
      {"export", "-o", "a.csv", "-o", "b.csv"},
      // The server's connection string, never shown back.
      {"--database", "password=Secret-5", "check", "avto.dat"},
      {"--database", "password=Secret-5", "import", "a.csv", "b.dat"},
      {"--database", ""},
      {"--database", "password=Secret-5", "export", "--database", "password=Secret-6"},
      {"--database", "password=Secret-5", "--database", "password=Secret-6", "check"},
  };
  for (const Language* language : languages()) {
    const std::string usage_said = run_in(*language, {"--help"}).out;
    for (const std::vector<std::string>& args : cases) {
      SCOPED_TRACE(language->name + " " + ::testing::PrintToString(args));
      const Finished r = run(args, {}, *language);
      // Both passwords in the cases begin with this word, so one search covers them, whichever of
      // the two a message might repeat.
      EXPECT_EQ(r.err.find("Secret"), std::string::npos);
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.out, "");
      // Splits the message from the usage after it. The assertion has to come first: with no line
      // feed found, npos + 1 would wrap to 0 and the whole text would be compared with the usage.
      const std::size_t line_end = r.err.find('\n');
      ASSERT_NE(line_end, std::string::npos) << r.err;
      EXPECT_TRUE(r.err.starts_with("avto: ")) << r.err;
      // "avto: " takes positions 0 to 5, so a line feed at 6 would mean an empty message.
      EXPECT_GT(line_end, 6u) << "a message, not only the program's name";
      EXPECT_EQ(r.err.substr(line_end + 1), usage_said);
    }
  }
  EXPECT_EQ(run({"--help"}).out, usage);
  struct Said {
    std::vector<std::string> args;
    std::string english;
    std::string russian;
  };
  // The exact wording for a choice of the errors. One leftover argument and several are worded
  // differently, and the several are listed together: "import a b c --frob" names both c and
  // --frob. 32768 is the first number past the upper end of the range.
  const Said said[] = {
      {{"--"}, "a command is required", "нужна команда"},
      {{"--database", "x", "check", "avto.dat"},
       "--database and a FILE exclude each other",
       "--database и FILE исключают друг друга"},
      {{"--database", "password=Secret-5", "export", "--database", "password=Secret-6"},
       "--database is given more than once",
       "--database указан больше одного раза"},
      {{"--database", ""},
       "--database needs a connection string (postgresql:// takes libpq's defaults)",
       "для --database нужна строка подключения (postgresql:// берет умолчания libpq)"},
      {{"frob"}, "unexpected argument: frob", "лишний аргумент: frob"},
      {{"import", "a", "b", "c", "--frob"},
       "unexpected arguments: c --frob",
       "лишние аргументы: c --frob"},
      {{"export", "-o"}, "-o needs a value", "для -o нужно значение"},
      {{"export", "-o", "a.csv", "-o", "b.csv"},
       "-o is given more than once",
       "-o указан больше одного раза"},
      {{"import"}, "import needs a CSV file", "для import нужен файл CSV"},
      {{"history", "32768"},
       "NUMBER is a record number from -32768 to 32767, not 32768",
       "NUMBER - номер записи от -32768 до 32767, а не 32768"},
  };
  for (const Language* language : languages())
    for (const Said& s : said) {
      SCOPED_TRACE(language->name + " " + ::testing::PrintToString(s.args));
      const Finished r = run(s.args, {}, *language);
      EXPECT_EQ(r.status, 2);
      // The line feed at the end of the prefix makes this a comparison of the whole first line: a
      // message with more words after the expected ones fails. The usage that follows is left to
      // the loop above.
      EXPECT_TRUE(r.err.starts_with("avto: " + language->said(s.english, s.russian) + "\n"))
          << r.err;
    }
  EXPECT_TRUE(dir.entries().empty());
}

// With a server named and no command the register on the screen starts on
// it, and so needs a terminal, as without; the connection string is never
// shown. Empty, the variable names nothing.
TEST_F(CommandLine, AServerWithoutACommandIsTheRegisterOnTheScreen) {
  for (const Language* language : languages()) {
    SCOPED_TRACE(language->name);
    const std::string no_terminal =
        "avto: " +
        language->said("standard input and output must be a terminal",
                       "стандартные ввод и вывод должны быть терминалом") +
        "\n";
    // The server named by the variable, then by the option, then the variable set but empty. All
    // three reach the same point, where the lack of a terminal stops them.
    for (const Finished& r : {run({}, {"AVTO_DATABASE=host=nowhere password=Secret-5"}, *language),
                              run({"--database", "host=nowhere password=Secret-5"}, {}, *language),
                              run({}, {"AVTO_DATABASE="}, *language)}) {
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.out, "");
      // Equality, not a search: it shows that the password is not repeated and that no usage text
      // follows, though the status is 2 as for a usage error.
      EXPECT_EQ(r.err, no_terminal);
    }
  }
  EXPECT_TRUE(dir.entries().empty());
}

// ---- check ----

TEST_F(CommandLine, CheckCountsTheRecordsOfAGoodFile) {
  save("avto.dat", {test::numbered(1), test::numbered(2), test::numbered(3)});
  // A file without a line is a good file of 0 records, not an error.
  save("other.dat", {});
  for (const Language* language : languages()) {
    SCOPED_TRACE(language->name);
    // With no FILE the command takes avto.dat in the working directory, and the answer names it.
    expect_success(run_in(*language, {"check"}),
                   language->said("avto.dat: 3 records\n", "avto.dat: 3 записи\n"));
    expect_success(run_in(*language, {"check", "other.dat"}),
                   language->said("other.dat: 0 records\n", "other.dat: 0 записей\n"));
  }
}

// The counts of records, of lines with text after their record and of a
// CSV row's fields take their plural forms.
TEST_F(CommandLine, CountsTakeTheirPluralFormsInEachLanguage) {
  // Each pair is indexed by the position in languages(), so English must stay first and Russian
  // second there and here.
  struct Case {
    std::size_t count;
    std::string records[2];  // English, Russian
    std::string lines[2];
    std::string fields[2];
  };
  // One count for each way the forms can part. Russian has three: 1 запись, 2 записи, 5 записей.
  // 11 takes the form of 5 although it ends in 1, and 21 takes the form of 1, where English
  // already has the plural.
  const Case cases[] = {
      {1,
       {"1 record", "1 запись"},
       {"1 line holds text after its record", "в 1 строке текст после записи"},
       {"1 field, not 10", "1 поле вместо 10"}},
      {2,
       {"2 records", "2 записи"},
       {"2 lines hold text after their record", "в 2 строках текст после записей"},
       {"2 fields, not 10", "2 поля вместо 10"}},
      {5,
       {"5 records", "5 записей"},
       {"5 lines hold text after their record", "в 5 строках текст после записей"},
       {"5 fields, not 10", "5 полей вместо 10"}},
      {11,
       {"11 records", "11 записей"},
       {"11 lines hold text after their record", "в 11 строках текст после записей"},
       {"11 fields, not 10", "11 полей вместо 10"}},
      {21,
       {"21 records", "21 запись"},
       {"21 lines hold text after their record", "в 21 строке текст после записи"},
       {"21 fields, not 10", "21 поле вместо 10"}},
  };
  const std::string record = record_line(test::numbered(1)) + "\r\n";
  const std::string noted = record_line(test::numbered(1)) + " ; note\r\n";
  for (const Case& c : cases) {
    std::string with_notes;
    for (std::size_t i = 0; i < c.count; ++i) with_notes += noted;
    // One clean record goes before the noted ones, so that the count of lines with text differs
    // from the count of records: for 1 the file has two records and one such line.
    put("notes.dat", record + with_notes);
    std::string file;
    for (std::size_t i = 0; i < c.count; ++i) file += record;
    put("avto.dat", file);
    // Builds a row of exactly count fields: for 5 it is 1,1,1,1,1. No count in the table may be
    // 10, the right number of fields, or the import would go on to read the values.
    std::string row = "1";
    for (std::size_t i = 1; i < c.count; ++i) row += ",1";
    put("data.csv", header + row + "\r\n");
    for (std::size_t l = 0; l < languages().size(); ++l) {
      const Language& language = *languages()[l];
      SCOPED_TRACE(language.name + " " + std::to_string(c.count));
      expect_success(run_in(language, {"check"}), "avto.dat: " + c.records[l] + "\n");
      const Finished notes = run_in(language, {"check", "notes.dat"});
      // Only the start is compared, up to the comma; the rest of the message is covered by the
      // test of lines with text after their record.
      EXPECT_TRUE(notes.err.starts_with("avto: notes.dat: " + c.lines[l] + ",")) << notes.err;
      const Finished import = run_in(language, {"import", "data.csv", "copy.dat"});
      // The start of this message names the file and the row, so only its end, the part with the
      // count, is compared.
      EXPECT_TRUE(import.err.ends_with(": " + c.fields[l] + "\n")) << import.err;
    }
  }
}

TEST_F(CommandLine, CheckGivesTheErrorReportOfABadFileWithStatus1) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string english;
    std::string russian;
  };
  put("bad.dat", record_line(test::numbered(1)) + "\r\nauto(2)\r\n");
  std::filesystem::create_directory(dir.path() / "folder");
  // The second case gives no FILE and no avto.dat has been made, so the default name appears in
  // the report. The name in Russian letters passes the language check in the English run because
  // it is one of the arguments.
  const Case cases[] = {
      {"a malformed line",
       {"check", "bad.dat"},
       "avto: error 1107: the line does not begin with the word avto: bad.dat, line 2\n",
       "avto: ошибка 1107: строка не начинается со слова avto: bad.dat, строка 2\n"},
      {"no such file",
       {"check"},
       "avto: error 1027: cannot open or create the file: avto.dat: no such file or directory\n",
       "avto: ошибка 1027: не удается открыть или создать файл: avto.dat: нет такого файла или "
       "каталога\n"},
      {"a directory",
       {"check", "folder"},
       "avto: error 1027: cannot open or create the file: folder: it is a directory\n",
       "avto: ошибка 1027: не удается открыть или создать файл: folder: это каталог\n"},
      {"a name of Russian letters, as given",
       {"check", "база.dat"},
       "avto: error 1027: cannot open or create the file: база.dat: no such file or directory\n",
       "avto: ошибка 1027: не удается открыть или создать файл: база.dat: нет такого файла или "
       "каталога\n"},
  };
  for (const Language* language : languages())
    for (const Case& c : cases) {
      SCOPED_TRACE(language->name + ", " + c.what);
      expect_failure(run(c.args, {}, *language), language->said(c.english, c.russian));
    }
}

// The file is not what a save would write back: the count is given, and
// the check fails.
TEST_F(CommandLine, CheckFailsOnLinesWithTextAfterTheirRecord) {
  const std::string line = record_line(test::numbered(1));
  struct Case {
    const char* what;
    std::string file;
    std::string english;
    std::string russian;
    std::string count[2];  // English, Russian: every line is a record
  };
  const Case cases[] = {
      {"one line",
       line + "\r\n" + line + " ; note\r\n",
       "avto: avto.dat: 1 line holds text after its record, which a save will not keep (the "
       "first: line 2)\n",
       "avto: avto.dat: в 1 строке текст после записи, при сохранении он пропадет (первая: строка "
       "2)\n",
       {"2 records", "2 записи"}},
      {"two among blanks",
       line + "  \r\n" + line + "\r\n" + line + "x\r\n" + line + "\r\n" + line + ")\r\n",
       "avto: avto.dat: 2 lines hold text after their record, which a save will not keep (the "
       "first: line 3)\n",
       "avto: avto.dat: в 2 строках текст после записей, при сохранении он пропадет (первая: "
       "строка 3)\n",
       {"5 records", "5 записей"}},
  };
  for (const Case& c : cases) {
    put("avto.dat", c.file);
    for (std::size_t l = 0; l < languages().size(); ++l) {
      const Language& language = *languages()[l];
      SCOPED_TRACE(language.name + ", " + c.what);
      const Finished r = run_in(language, {"check"});
      // Both streams are used at once: the count goes to standard output although the status is 1,
      // so expect_failure, which wants that output empty, does not fit.
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "avto.dat: " + c.count[l] + "\n");
      EXPECT_EQ(r.err, language.said(c.english, c.russian));
    }
  }
}

// ---- export ----

TEST_F(CommandLine, ExportWritesTrickyTextsAsCsvTheSameEveryTime) {
  // A line feed is no character typed, so not one test::passport keeps.
  VehicleRecord two_lines = test::passport(1, "Модель \"Люкс\"", 1985, -32768, 32767, "a\\b", "",
                                           "x,y", " с краю", "Южный");
  two_lines.surname = cp("две") + "\n" + cp("строки");
  save("avto.dat",
       {two_lines,
        test::passport(2, "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ", 0, 0, -1,
                       "абвгдеёжзийклмнопрстуфхцчшщъыьэюя", "", "", "", ""),
        // Latin p on purpose:
        test::passport(3, "Волга", 1979, 1, 2, "А1", "Иванов", "Иван", "Иванович", "Севеpный")});
  // A cell is quoted when it holds a quote (doubled inside), a comma or a line feed, or begins
  // with a blank; a backslash and an empty text stay bare. Rows end in CR LF, while the break
  // inside the surname remains a single LF. The texts, held in code page 866, come out in UTF-8.
  const std::string csv = header +
                          "1,\"Модель \"\"Люкс\"\"\",1985,-32768,32767,a\\b,\"две\nстроки\","
                          "\"x,y\",\" с краю\",Южный\r\n"
                          "2,АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ,0,0,-1,"
                          "абвгдеёжзийклмнопрстуфхцчшщъыьэюя,,,,\r\n"
                          // Latin p on purpose:
                          "3,Волга,1979,1,2,А1,Иванов,Иван,Иванович,Севеpный\r\n";
  expect_success(run({"export"}), csv);
  expect_success(run({"export", "avto.dat"}), csv);
  // With -o nothing goes to standard output; the file must hold the same bytes the plain export
  // printed.
  expect_success(run({"export", "-o", "out.csv"}), "");
  EXPECT_EQ(bytes_of("out.csv"), csv);
  put("out.csv", std::string(100'000, 'x'));  // an older, longer file is replaced whole
  expect_success(run({"export", "avto.dat", "-o", "out.csv"}), "");
  EXPECT_EQ(bytes_of("out.csv"), csv);
}

TEST_F(CommandLine, ExportOfABadFileWritesNothing) {
  put("bad.dat", "auto(1)\r\n");
  // Left empty on purpose: an export of no records still has its header row, so even one written
  // over this file would show in the comparison at the end.
  put("avto.dat", "");
  for (const Language* language : languages()) {
    SCOPED_TRACE(language->name);
    expect_failure(
        run({"export", "bad.dat", "-o", "out.csv"}, {}, *language),
        language->said(
            "avto: error 1107: the line does not begin with the word avto: bad.dat, line 1\n",
            "avto: ошибка 1107: строка не начинается со слова avto: bad.dat, строка 1\n"));
    expect_failure(
        run({"export", "none.dat"}, {}, *language),
        language->said("avto: error 1027: cannot open or create the file: none.dat: no such file "
                       "or directory\n",
                       "avto: ошибка 1027: не удается открыть или создать файл: none.dat: нет "
                       "такого файла или каталога\n"));
    // No FILE is given, so the input is avto.dat by default and the output names the same file. It
    // is refused before anything is written.
    expect_failure(run({"export", "-o", "avto.dat"}, {}, *language),
                   language->said("avto: avto.dat is the database file itself\n",
                                  "avto: avto.dat - это сам файл базы\n"));
  }
  // No out.csv and no temporary file may be left by either language's runs.
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"avto.dat", "bad.dat"}));
  EXPECT_EQ(bytes_of("avto.dat"), "");
}

// OUT "-" is standard output, as no -o is, and so is a name of where
// standard output goes (/dev/stdout), written through it as the shell
// opened it; a device or a FIFO takes the CSV straight, nothing made beside
// it.
TEST_F(CommandLine, ExportToDashADeviceOrAFifoWritesStraightThere) {
  save("avto.dat", {test::numbered(1), test::numbered(2)});
  // The plain export is the yardstick for each destination below. The assertion after it stops the
  // test if that output is no CSV, since an empty text would match an export that wrote nothing.
  const std::string csv = run({"export"}).out;
  ASSERT_TRUE(csv.starts_with(header)) << csv;
  struct Case {
    const char* out_name;
    std::string redirection;  // by a shell, of the program's standard output; none: a pipe
    std::string out;
    std::string file;  // out.csv afterwards
  };
  // The two redirections tell writing through the open descriptor from opening the file anew. With
  // > the shell empties out.csv first and only the CSV is left; with >> the result is "old," and
  // then the CSV, which an export that cut the file short would lose.
  const Case cases[] = {
      {"-", "", csv, "old,"},
      {"/dev/stdout", "", csv, "old,"},
      {"/dev/stdout", "> out.csv", "", csv},
      {"/dev/stdout", ">> out.csv", "", "old," + csv},
      {"/dev/null", "", "", "old,"},
  };
  // A redirection needs a shell. The program's path is passed as $0 and quoted, so that blanks in
  // it do no harm, and exec puts the program in the shell's place, so that the status is its own.
  const auto export_to = [&](const Case& c) {
    if (c.redirection.empty()) return run({"export", "-o", c.out_name});
    return test::run_without_terminal(
        "/bin/sh",
        {"-c", "exec \"$0\" export -o " + std::string(c.out_name) + " " + c.redirection, avto},
        dir.path(), {"AVTO_DATABASE"});
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.out_name) + " " + c.redirection);
    // Set again for each case, because the redirections change the file.
    put("out.csv", "old,");
    expect_success(export_to(c), c.out);
    EXPECT_EQ(bytes_of("out.csv"), c.file);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"avto.dat", "out.csv"}));
  }

  ASSERT_EQ(mkfifo(path_of("out.fifo").c_str(), 0600), 0);
  std::string read;
  // The reader must be started before the export: opening a FIFO to write waits for a reader, and
  // the run below returns only when the program has ended.
  std::thread reader([&] { read = test::read_bytes(path_of("out.fifo")); });
  const test::Finished to_fifo = run({"export", "-o", "out.fifo"});
  // An export that never opened the FIFO leaves the reader waiting.
  if (const int waiting = ::open(path_of("out.fifo").c_str(), O_WRONLY | O_NONBLOCK); waiting >= 0)
    ::close(waiting);
  // The thread fills `read`, so the comparison below may be made only after the join.
  reader.join();
  expect_success(to_fifo, "");
  EXPECT_EQ(read, csv);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"avto.dat", "out.csv", "out.fifo"}));
}

// Killed once it has begun to write, the export leaves the old OUT whole
// (or, had it already ended, the new one); a run to its end replaces it.
TEST_F(CommandLine, AKilledExportLeavesTheOldOutWhole) {
  std::vector<VehicleRecord> many;  // some 6 MB of CSV: the kill comes while it is written
  // Record numbers are 16-bit, at most 32767, so they start again after 29999. The file therefore
  // holds numbers more than once, which neither the save nor the export minds.
  for (int i = 0; i < 100'000; ++i)
    many.push_back(test::numbered(static_cast<std::int16_t>(i % 30'000)));
  save("avto.dat", many);
  const std::string csv = run({"export"}).out;
  const std::string old = header + "1,old,,,,,,,,\r\n";
  put("out.csv", old);
  {
    // Set up before the program starts, or the creation of the temporary file could pass unseen.
    e2e::FileWatch watch(dir.path(), ".avto.");
    // Started in a session and not with run, which returns only after the program has ended and
    // leaves no moment for a kill.
    e2e::PtySession s(avto, {"export", "-o", "out.csv"}, {.directory = dir.path()});
    // IN_MODIFY and not IN_CREATE: the kill has to come when some bytes are written, not while the
    // file is still empty.
    ASSERT_TRUE(watch.wait_for(IN_MODIFY)) << "no temporary file written beside out.csv";
    s.send_signal(SIGKILL);
    ASSERT_TRUE(s.wait_exit());
    const std::string now = bytes_of("out.csv");
    EXPECT_TRUE(now == old || now == csv) << "out.csv of " << now.size() << " bytes";
    // SIGKILL cannot be caught, so the program has no chance to remove its temporary file, and the
    // listing at the end would show it. If the export had already ended and the name is gone,
    // remove only returns false.
    std::filesystem::remove(dir.path() / watch.name());
  }
  expect_success(run({"export", "-o", "out.csv"}), "");
  EXPECT_EQ(bytes_of("out.csv"), csv);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"avto.dat", "out.csv"}));
}

// ---- import ----

// A pipe (here with no writer, which would hold an open for ever) is no
// CSV file: refused at once, and nothing written.
TEST_F(CommandLine, ImportOfAPipeFailsAtOnceAndWritesNothing) {
  ASSERT_EQ(mkfifo(path_of("data.csv").c_str(), 0600), 0);
  const std::string old = record_line(test::numbered(9)) + "\r\n";
  put("avto.dat", old);
  for (const Language* language : languages()) {
    SCOPED_TRACE(language->name);
    // --force rules out the other refusal, that of an existing avto.dat, so the failure can come
    // only from the pipe. A session is used because its wait_exit returns without a status when
    // the program hangs, and the test then fails with a message.
    e2e::PtySession s(avto, {"import", "data.csv", "--force"},
                      {.env = language->variables, .directory = dir.path()});
    const std::optional<e2e::ExitStatus> status = s.wait_exit();
    ASSERT_TRUE(status) << "still waiting on the pipe";
    EXPECT_EQ(*status, (e2e::ExitStatus{.exited = true, .code = 1}));
    // Searched for and not compared whole, since a terminal carries both output streams as one.
    EXPECT_NE(s.output().find(language->said(
                  "avto: error 1027: cannot open or create the file: data.csv: it is not a "
                  "regular file",
                  "avto: ошибка 1027: не удается открыть или создать файл: data.csv: это не "
                  "обычный файл")),
              std::string::npos)
        << s.screen_text();
  }
  EXPECT_EQ(bytes_of("avto.dat"), old);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"avto.dat", "data.csv"}));
}

// A spreadsheet writes a line break in a cell as CR LF: it is the record's
// LF.
TEST_F(CommandLine, ImportReadsACrLfInAQuotedCellAsALineBreak) {
  // One break stands inside a text and the other is the whole of a cell. In the database file each
  // becomes the two characters \n, with no trace of the CR.
  put("sheet.csv", header + "7,\"Москвич\r\n412\",1970,1,2,А1,Петров,Пётр,\"\r\n\",Западный\r\n");
  expect_success(run({"import", "sheet.csv"}), "");
  EXPECT_EQ(
      bytes_of("avto.dat"),
      cp("avto(7,\"Москвич\\n412\",1970,1,2,\"А1\",\"Петров\",\"Пётр\",\"\\n\",\"Западный\")") +
          "\r\n");
}

TEST_F(CommandLine, ExportThenImportGivesTheSameFileByteForByte) {
  // 255 values: zero, the quote, the backslash, the line feed and the upper half of the code page
  // are all among them, so each escape of both formats is used.
  std::string every_byte;
  for (int b = 0; b < 256; ++b)
    if (b != '\r') every_byte.push_back(static_cast<char>(b));  // no file holds a CR in a text
  std::vector<VehicleRecord> many;
  for (int i = 0; i < 3000; ++i) many.push_back(test::numbered(static_cast<std::int16_t>(i)));
  struct Case {
    const char* what;
    std::vector<VehicleRecord> records;
  };
  // Fields are given in the order of the header. The look-alikes hold a backslash followed by n as
  // well as a true line feed, two texts that must not become one on the way.
  const Case cases[] = {
      {"an empty register", {}},
      // Latin p on purpose:
      {"look-alikes and escapes",
       {{1, cp("Севеpный \\n \\\" \\\\"), 2, 3, 4, "\"", "\\", "\n", ",", " \n"}}},
      {"every byte in every text",
       {{-32768, every_byte, 32767, -1, 0, every_byte, every_byte, every_byte, every_byte,
         every_byte}}},
      {"more rows than one block holds", many},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    save("avto.dat", c.records);
    expect_success(run({"export", "-o", "register.csv"}), "");
    expect_success(run({"import", "register.csv", "copy.dat"}), "");
    // The saved file is compared with one made from the CSV alone, so whatever the export loses or
    // the import alters shows as a difference in bytes.
    EXPECT_EQ(bytes_of("copy.dat"), bytes_of("avto.dat"));
    // The import is run without --force, so a copy left from one case would make the next one
    // fail.
    std::filesystem::remove(dir.path() / "copy.dat");
  }
}

TEST_F(CommandLine, ImportWritesTheDatabaseFileAsASaveDoes) {
  // A file as other programs may write it: a byte order mark, lines ending in LF alone, and quotes
  // around a cell that does not need them. None of this may reach the database file, whose line
  // below has its usual form and CR LF.
  put("other.csv",
      "\xEF\xBB\xBF"
      "number,make,year,engine_no,chassis_no,plate,surname,first_name,patronymic,district\n"
      "7,\"Москвич\n\"\"412\"\"\",1970,1,2,\"А1\",Петров,Пётр,Петрович,Западный\n");
  expect_success(run({"import", "other.csv"}), "");
  EXPECT_EQ(bytes_of("avto.dat"),
            cp("avto(7,\"Москвич\\n\\\"412\\\"\",1970,1,2,\"А1\",\"Петров\",\"Пётр\",\"Петрович\","
               "\"Западный\")") +
                "\r\n");
  // "old" is no database line, yet --force replaces it: the old content need not be readable. The
  // check that follows finds the one new record.
  put("avto.dat", "old");
  expect_success(run({"import", "other.csv", "--force"}), "");
  expect_success(run({"check"}), "avto.dat: 1 record\n");
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"avto.dat", "other.csv"}));
}

TEST_F(CommandLine, ImportRefusesABadCsvOrAnExistingFileAndLeavesTheTargetAsItWas) {
  struct Case {
    const char* what;
    std::string csv;
    std::vector<std::string> args;
    std::string english;
    std::string russian;
  };
  const std::string good_row = "1,Волга,1985,1,2,А1,Иванов,Иван,Иванович,Южный\r\n";
  // Starts with the comma after the make, so that a case spells out only the number and the make
  // it is about.
  const std::string tail = ",1985,1,2,А1,Иванов,Иван,Иванович,Южный\r\n";
  // Rows are counted with the header as row 1: a bad row after one good row is row 3, after two it
  // is row 4. In the case without --force the CSV is good, so that the existing file is the only
  // cause; in the last case data.csv is not the file named.
  const Case cases[] = {
      {"a short row",
       header + good_row + "2,Волга,1985,1,2,А1,Иванов,Иван,Иванович\r\n",
       {"import", "data.csv", "--force"},
       "avto: data.csv, row 3: 9 fields, not 10\n",
       "avto: data.csv, строка 3: 9 полей вместо 10\n"},
      {"32768",
       header + "32768,Волга" + tail,
       {"import", "data.csv", "--force"},
       "avto: data.csv, row 2: number: 32768 is outside -32768..32767\n",
       "avto: data.csv, строка 2: number: 32768 вне пределов -32768..32767\n"},
      {"a character outside code page 866",
       header + good_row + good_row + "3,Волга €" + tail,
       {"import", "data.csv", "--force"},
       "avto: data.csv, row 4: make: \"€\" (U+20AC) has no byte in code page 866\n",
       "avto: data.csv, строка 4: make: «€» (U+20AC) нет в кодовой странице 866\n"},
      {"no header row",
       good_row,
       {"import", "data.csv", "--force"},
       "avto: data.csv, row 1: not the header row " + header.substr(0, header.size() - 2) + "\n",
       "avto: data.csv, строка 1: не строка заголовка " + header.substr(0, header.size() - 2) +
           "\n"},
      {"an existing file without --force",
       header + good_row,
       {"import", "data.csv"},
       "avto: avto.dat exists; --force replaces it\n",
       "avto: avto.dat уже есть; --force заменяет его\n"},
      {"a carriage return alone in a cell",
       header + good_row + "2,\"Волга\r21\"" + tail,
       {"import", "data.csv", "--force"},
       "avto: data.csv, row 3: make: a carriage return without a line feed, which the database "
       "file cannot hold\n",
       "avto: data.csv, строка 3: make: возврат каретки без перевода строки, которого файл базы "
       "не хранит\n"},
      {"no such CSV file",
       header,
       {"import", "none.csv", "--force"},
       "avto: error 1027: cannot open or create the file: none.csv: no such file or directory\n",
       "avto: ошибка 1027: не удается открыть или создать файл: none.csv: нет такого файла или "
       "каталога\n"},
  };
  const std::string old = record_line(test::numbered(9)) + "\r\n";
  for (const Language* language : languages())
    for (const Case& c : cases) {
      SCOPED_TRACE(language->name + ", " + c.what);
      // Both files are written anew for each case, so that one which did change the target could
      // not hide in or spoil the next.
      put("data.csv", c.csv);
      put("avto.dat", old);
      expect_failure(run(c.args, {}, *language), language->said(c.english, c.russian));
      EXPECT_EQ(bytes_of("avto.dat"), old);
      EXPECT_EQ(dir.entries(), (std::vector<std::string>{"avto.dat", "data.csv"}));
    }
  // The same short row once more with no avto.dat there and no --force: the failure must not leave
  // a new or partly written file. It relies on the short row staying first in the table.
  std::filesystem::remove(dir.path() / "avto.dat");
  put("data.csv", cases[0].csv);
  expect_failure(run({"import", "data.csv"}), cases[0].english);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"data.csv"}) << "no file is made";
}

}  // namespace
}  // namespace avto
