/*
 * Runs the load and save commands and the start-up load against real files in a temporary
 * directory, with a scripted terminal in place of the operator. A test lays out files, queues the
 * keys for the sub-menu, the name prompt and the key waits, runs the command, and then compares
 * the file bytes, the register, the screen, the bells and the keys left over. An absent file or a
 * failed write is shown to the operator and the command still completes, whereas a malformed file
 * ends in a FatalError that reaches the caller.
 */
#include "storage/load_save.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/cp866.h"
#include "platform/fatal_error.h"
#include "platform/text_file.h"
#include "storage/database_file.h"
#include "support/file_faults.h"
#include "support/scripted_terminal.h"

namespace avto {
namespace {

namespace fs = std::filesystem;
using test::cp;
namespace key = test::key;

// The program as the commands find it: the main window open over the screen.
struct Session {
  Session() { console.windows.open_window({1, 7, 23, " main ", 0, 0, 25, 80}); }

  // Returns a copy, so a test can keep it and compare it after the store has been emptied or
  // reloaded.
  std::vector<VehicleRecord> records() const {
    return {store.all_records().begin(), store.all_records().end()};
  }

  // The terminal is declared before the console because the console is built on it.
  test::ScriptedTerminal terminal;
  Console console{terminal};
  RecordStore store;
};

// An interior row of a full-screen window, trailing blanks removed.
std::string interior_row(const Screen& screen, int row) {
  // Row and column 0 of the screen are the frame, so interior row 0 is screen row 1, read from
  // column 1 over 78 cells. On a blank row find_last_not_of gives npos, and npos + 1 is 0, so the
  // whole text is erased and the result is empty.
  std::string text = test::cells_utf8(screen, row + 1, 1, 78);
  return text.erase(text.find_last_not_of(' ') + 1);
}

// Held in code page 866, as the file has it, and without a line end, so that a test can choose
// whether the last line has one.
const std::string good_line =
    cp("avto(1,\"Волга\",1985,10234,20567,\"А123АА\",\"Иванов\",\"Иван\",\"Иванович\",\"Южный\")");
const VehicleRecord good_record{
    1,          cp("Волга"),    1985,       10234, 20567, cp("А123АА"), cp("Иванов"),
    cp("Иван"), cp("Иванович"), cp("Южный")};
// Differs from good_record in every field, which makes it plain whether a load replaced the
// register or kept it.
const VehicleRecord held_record{5, "held", 1, 2, 3, "p", "s", "f", "o", "d"};

// Each test works in a directory of its own, where avto.dat is looked for.
class LoadSaveTest : public ::testing::Test {
 protected:
  // mkdtemp writes the final name over the six X's, so the pattern must be a string that can be
  // modified. The old directory is noted before the change, for the destructor to return to.
  LoadSaveTest() : old_cwd(fs::current_path()) {
    std::string pattern = (fs::temp_directory_path() / "load_save_test.XXXXXX").string();
    dir = mkdtemp(pattern.data());
    fs::current_path(dir);
  }
  // The test directory is left before it is removed, so that the process is not standing in a
  // deleted directory when the next test asks for its current path.
  ~LoadSaveTest() override {
    file_fault::clear();
    fs::current_path(old_cwd);
    fs::remove_all(dir);
  }

  // Binary mode keeps the CR LF pairs exactly as the test spells them.
  static void put_file(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  // A file that cannot be opened reads as an empty string, the same as a file of zero bytes.
  static std::string bytes_of(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Sorted because a directory is listed in no particular order.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::ranges::sort(names);
    return names;
  }

  // The keys that pick a sub-menu item; item 2 is highlighted first.
  static std::string pick(int item) {
    return item == 1 ? key::up + key::enter : item == 3 ? key::down + key::enter : key::enter;
  }

  CommandOutcome load() { return run_load_command(s.console, s.store); }
  CommandOutcome save() { return run_save_command(s.console, s.store); }
  const Screen& shown() const { return s.terminal.last_presented; }

  fs::path old_cwd;
  fs::path dir;
  Session s;
};

TEST_F(LoadSaveTest, StartUpLoadsAvtoDatWhenThereIsOne) {
  struct Case {
    const char* what;
    std::optional<std::string> file;
    std::string message;
    std::vector<VehicleRecord> records;
  };
  const Case cases[] = {
      {"no avto.dat", std::nullopt, "Нет базы на диске. Нажмите любую клавишу...", {}},
      {"a zero-byte avto.dat", "", "База загружена. Нажмите любую клавишу...", {}},
      {"two records",
       good_line + "\r\n" + good_line + "\r\n",
       "База загружена. Нажмите любую клавишу...",
       {good_record, good_record}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one directory, so the file of the case before has to go. Removing a file
    // that is not there is no error.
    fs::remove("avto.dat");
    if (c.file) put_file("avto.dat", *c.file);
    Session run;
    // Ctrl-Z is taken by the wait and the x stays behind, which is what the count of one key left
    // over checks.
    run.terminal.type(key::ctrl_z).type("x");  // Ctrl-Z ends the key wait like any key

    load_at_startup(run.console, run.store);

    const Screen& shown = run.terminal.last_presented;
    // The width is the length in code page 866, where a character is one byte and one cell. The
    // UTF-8 length would be too great for Cyrillic text.
    EXPECT_EQ(test::cells_utf8(shown, 3, 21, static_cast<int>(utf8_to_cp866(c.message).size())),
              c.message)
        << "row 2, column 20 of the main window";
    EXPECT_EQ(interior_row(shown, 2).find_first_not_of(' '), 20u);
    EXPECT_EQ(run.records(), c.records);
    EXPECT_EQ(run.terminal.keys_left(), 1u) << "one key wait";
    // last_presented still holds the picture from the key wait, while console.screen is the state
    // after the command, so both can be checked.
    EXPECT_EQ(interior_row(run.console.screen, 2), "") << "the main window is cleared";
  }
}

TEST_F(LoadSaveTest, AMalformedAvtoDatAtStartUpIsFatal) {
  put_file("avto.dat", good_line + "\r\navto(1 ,\r\n");
  try {
    load_at_startup(s.console, s.store);
    // Without this the test would pass silently if no error were thrown.
    ADD_FAILURE() << "loaded";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.number(), 1109);
    EXPECT_EQ(e.file_name(), "avto.dat");
    EXPECT_EQ(e.line(), 2);
  }
}

TEST_F(LoadSaveTest, CommandWindowsShowTheSubMenuWithItemTwoHighlighted) {
  struct Case {
    CommandOutcome (*run)(Console&, RecordStore&);
    std::string title;
    std::string items[3];
  };
  const Case cases[] = {
      {run_load_command,
       "─ Загрузка ─",
       {"  База будет загружена из указанного файла  ",
        "  База будет загружена из файла avto.dat  ", "  Выход в основное меню  "}},
      {run_save_command,
       "─ Запись ─",
       {"  База будет записана в указанный файл  ", "  База будет записана в файл avto.dat  ",
        "  Выход в основное меню  "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    Session run;
    run.terminal.type(key::esc);
    EXPECT_EQ(c.run(run.console, run.store), CommandOutcome::gave_up);

    const Screen& shown = run.terminal.last_presented;
    EXPECT_NE(test::row_utf8(shown, 0).find(c.title), std::string::npos);
    EXPECT_EQ(shown.at(0, 0).attr, 2);
    EXPECT_EQ(shown.at(1, 1).attr, 15);
    EXPECT_NE(test::row_utf8(shown, 5).find("Выбеpите"), std::string::npos)
        << "the menu's frame at row 5";
    // The menu's frame is on row 5, so the three items are on rows 6 to 8 and item 2 is on row 7.
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(
          test::cells_utf8(shown, 6 + i, 16, static_cast<int>(utf8_to_cp866(c.items[i]).size())),
          c.items[i]);
    EXPECT_EQ(shown.at(7, 16).attr, 0x70) << "item 2 highlighted";
    EXPECT_EQ(shown.at(6, 16).attr, 7);
    // The title tells the cases apart: window 4 is the load command's and 5 the save command's.
    // Giving up leaves that window open, unlike a completed command, after which the depth is back
    // to 1.
    EXPECT_EQ(run.console.windows.current_number(), c.title == "─ Загрузка ─" ? 4 : 5)
        << "Esc in the sub-menu leaves the command's window";
  }
}

TEST_F(LoadSaveTest, ItemThreeChangesNothing) {
  put_file("avto.dat", good_line + "\r\n");
  s.store.append_record(held_record);
  // One pick is for the load and the other for the save. Leaving by item 3 counts as completed,
  // whereas Esc in the same menu gives up.
  s.terminal.type(pick(3)).type(pick(3));
  EXPECT_EQ(load(), CommandOutcome::completed);
  EXPECT_EQ(save(), CommandOutcome::completed);
  EXPECT_EQ(s.records(), std::vector{held_record});
  EXPECT_EQ(bytes_of("avto.dat"), good_line + "\r\n");
  EXPECT_EQ(s.console.windows.depth(), 1);
}

TEST_F(LoadSaveTest, LoadingAvtoDatReplacesTheRegisterOnceLoadedTwice) {
  // The last record has no line end and must be loaded all the same. After two loads there are two
  // records, not four, since each load replaces the register.
  put_file("avto.dat", good_line + "\r\n" + good_line);
  s.store.append_record(held_record);
  s.terminal.type(pick(2)).pause().type(pick(2));  // the bell drops the keys typed before the pause

  EXPECT_EQ(load(), CommandOutcome::completed);
  EXPECT_EQ(load(), CommandOutcome::completed);

  EXPECT_EQ(s.records(), (std::vector{good_record, good_record}));
  EXPECT_EQ(s.terminal.bells, 2);
  EXPECT_EQ(s.console.windows.depth(), 1);
}

TEST_F(LoadSaveTest, LoadingANamedFileReplacesTheRegister) {
  // The name is used as typed, directory part included, relative to the current directory.
  fs::create_directory("sub");
  put_file("sub/other.dat", good_line + "\r\n");
  s.store.append_record(held_record);
  s.terminal.type(pick(1)).type("sub/other.dat").type(key::enter);

  EXPECT_EQ(load(), CommandOutcome::completed);

  EXPECT_EQ(interior_row(shown(), 0), "Введите имя файла :sub/other.dat");
  EXPECT_EQ(s.records(), std::vector{good_record});
  EXPECT_EQ(s.terminal.bells, 1);
}

TEST_F(LoadSaveTest, NoFileToLoadKeepsTheRegister) {
  put_file("present.dat", good_line + "\r\n");
  // After Esc the message starts on row 1, after Enter on row 2. In the last case present.dat
  // exists but the name typed ends in a blank, so the blank is part of the name looked for; the
  // expected row lacks it because interior_row trims it.
  struct Case {
    const char* what;
    std::string keys;
    std::vector<std::string> rows;  // rows 0 to 3 at the key wait
  };
  const Case cases[] = {
      {"Esc at the prompt",
       "present" + key::esc,
       {"Введите имя файла :present", "Данного файла нет на диске", "Нажмите любую клавишу", ""}},
      {"a missing file",
       "missing.dat" + key::enter,
       {"Введите имя файла :missing.dat", "", "Данного файла нет на диске",
        "Нажмите любую клавишу"}},
      {"an empty name",
       key::enter,
       {"Введите имя файла :", "", "Данного файла нет на диске", "Нажмите любую клавишу"}},
      {"the name with a blank more",
       "present.dat " + key::enter,
       {"Введите имя файла :present.dat", "", "Данного файла нет на диске",
        "Нажмите любую клавишу"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session run;
    run.store.append_record(held_record);
    // The last x answers the key wait after the message, and no key may remain after it.
    run.terminal.type(pick(1)).type(c.keys).type("x");

    EXPECT_EQ(run_load_command(run.console, run.store), CommandOutcome::completed);

    for (int r = 0; r < 4; ++r)
      EXPECT_EQ(interior_row(run.terminal.last_presented, r), c.rows[r]) << "row " << r;
    EXPECT_EQ(run.records(), std::vector{held_record});
    EXPECT_EQ(run.terminal.keys_left(), 0u);
    EXPECT_EQ(run.console.windows.depth(), 1);
  }
}

TEST_F(LoadSaveTest, NoAvtoDatToLoadKeepsTheRegister) {
  s.store.append_record(held_record);
  s.terminal.type(pick(2)).type("x");
  EXPECT_EQ(load(), CommandOutcome::completed);
  EXPECT_EQ(interior_row(shown(), 0), "Файла avto.dat нет на диске");
  EXPECT_EQ(interior_row(shown(), 1), "нажмите любую клавишу");
  EXPECT_EQ(s.records(), std::vector{held_record});
  EXPECT_EQ(s.terminal.keys_left(), 0u);
}

TEST_F(LoadSaveTest, AMalformedFileIsFatalAndTheRegisterIsNotReplaced) {
  // The fault comes after two good records, so the register would no longer hold just held_record
  // if records went in as they were read.
  put_file("avto.dat", good_line + "\r\n" + good_line + "\r\n+5\r\n");
  s.store.append_record(held_record);
  s.terminal.type(pick(2));
  try {
    load();
    ADD_FAILURE() << "loaded";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.number(), 1107);
    EXPECT_EQ(e.line(), 3);
  }
  EXPECT_EQ(s.records(), std::vector{held_record});
}

TEST_F(LoadSaveTest, SavingAvtoDatShowsNothingAndAnEmptyRegisterGivesZeroBytes) {
  put_file("avto.dat", good_line + "\r\n");
  // The x is bait: it must still be there afterwards, since a save to avto.dat waits for no key.
  s.terminal.type(pick(2)).type("x");
  EXPECT_EQ(save(), CommandOutcome::completed);
  EXPECT_EQ(bytes_of("avto.dat"), "");
  EXPECT_EQ(s.terminal.bells, 0);
  EXPECT_EQ(s.terminal.keys_left(), 1u) << "no key wait";
  EXPECT_EQ(interior_row(s.console.screen, 0), "") << "the save window is gone";
}

TEST_F(LoadSaveTest, SavingANamedFileReplacesItAndLoadsBackTheSame) {
  // The old content ends in blank lines and is longer than an ordinary short name's leftovers, so
  // a save that wrote over it without cutting the file would leave a tail behind.
  put_file("named.dat", "old content that is longer than the new one\r\n\r\n\r\n");
  s.store.append_record(good_record);
  s.store.append_record(held_record);
  // The save to a named file rings the bell, which drops keys typed ahead, so the keys for the
  // load are queued behind a pause.
  s.terminal.type(pick(1)).type("named.dat").type(key::enter).pause();
  s.terminal.type(pick(1)).type("named.dat").type(key::enter);

  EXPECT_EQ(save(), CommandOutcome::completed);
  EXPECT_EQ(s.terminal.bells, 1);
  EXPECT_EQ(bytes_of("named.dat"),
            good_line + "\r\n" + "avto(5,\"held\",1,2,3,\"p\",\"s\",\"f\",\"o\",\"d\")\r\n");

  const std::vector<VehicleRecord> saved = s.records();
  s.store.remove_all_records();
  EXPECT_EQ(load(), CommandOutcome::completed);
  EXPECT_EQ(s.records(), saved);
}

TEST_F(LoadSaveTest, EscAtTheSavePromptWritesNothing) {
  s.store.append_record(good_record);
  s.terminal.type(pick(1)).type("ab").type(key::esc).type("x");
  EXPECT_EQ(save(), CommandOutcome::completed);
  // The error text follows the typed name on the same row, without a line break or a blank between
  // them.
  EXPECT_EQ(interior_row(shown(), 0), "Введите имя файла :abОшибка обмена, нажмите любую клавишу");
  EXPECT_EQ(s.terminal.keys_left(), 0u);
  EXPECT_TRUE(entries().empty());
}

TEST_F(LoadSaveTest, AFailedSaveIsShownAndTheProgramGoesOn) {
  s.store.append_record(good_record);
  // The directory nodir does not exist, so the file cannot be created there, and the empty listing
  // below shows that nothing else was left behind.
  s.terminal.type(pick(1)).type("nodir/x.dat").type(key::enter).pause().type("x");

  EXPECT_EQ(save(), CommandOutcome::completed);

  EXPECT_EQ(interior_row(shown(), 1), "Ошибка обмена 1027: the file cannot be opened or created");
  EXPECT_EQ(interior_row(shown(), 2), "Файл: nodir/x.dat");
  EXPECT_EQ(interior_row(shown(), 3), "Нажмите любую клавишу");
  EXPECT_EQ(s.terminal.keys_left(), 0u);
  EXPECT_EQ(s.console.windows.depth(), 1);
  EXPECT_EQ(s.records(), std::vector{good_record});
  EXPECT_TRUE(entries().empty());
}

TEST_F(LoadSaveTest, ASaveThatFailsPartWayKeepsTheOldFileAndTheRegister) {
  const std::string old = good_line + "\r\n" + good_line + "\r\n";
  put_file("avto.dat", old);
  // The shortest of these lines is 46 bytes, so 2000 of them come to at least 92,000 bytes, enough
  // for the file to be written in more than one block.
  for (std::int16_t n = 1; n <= 2000; ++n)
    s.store.append_record({n, "make", n, n, n, "plate", "a", "b", "c", "d"});
  const std::vector<VehicleRecord> held = s.records();
  // The first pick starts the failing save, the x ends its message, and the second pick starts the
  // save that succeeds.
  s.terminal.type(pick(2)).pause().type("x").pause().type(pick(2));

  file_fault::inject({2, false});  // the second block of the file
  EXPECT_EQ(save(), CommandOutcome::completed);
  file_fault::clear();

  EXPECT_EQ(interior_row(shown(), 0), "Ошибка обмена 2001: a write to the file failed");
  EXPECT_EQ(interior_row(shown(), 1), "Файл: avto.dat");
  EXPECT_EQ(bytes_of("avto.dat"), old);
  // The old file is the sole entry, so the part already written has been cleared away and did not
  // touch avto.dat.
  EXPECT_EQ(entries(), std::vector<std::string>{"avto.dat"});
  EXPECT_EQ(s.records(), held);

  EXPECT_EQ(save(), CommandOutcome::completed) << "the operator can try again";
  RecordStore reloaded;
  // Loaded directly into a second store, so the comparison rests on what the file holds and not on
  // the register that wrote it.
  load_records(reloaded, "avto.dat");
  EXPECT_EQ(std::vector(reloaded.all_records().begin(), reloaded.all_records().end()), held);
}

}  // namespace
}  // namespace avto
