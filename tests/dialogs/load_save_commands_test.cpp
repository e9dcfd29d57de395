/*
 * Runs the load and save commands and the start-up load with scripted keys, then checks the
 * screen, the register and the files on the disk. A session joins a scripted console, a record
 * store and the storage over it; keys are queued first, the command runs to its end, and the last
 * presented screen shows what the operator saw at the last wait. Keys left over show whether a
 * question or message was missing or one too many. Where a command rings the bell, a pause in the
 * script keeps the later keys from being dropped with the earlier ones.
 */
#include "dialogs/load_save_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "dialogs/register_start.h"
#include "storage/database_file.h"
#include "storage/file_storage.h"
#include "support/allocation_faults.h"
#include "support/fatal.h"
#include "support/file_faults.h"
#include "support/files.h"
#include "support/languages.h"
#include "support/menu_keys.h"
#include "support/records.h"
#include "support/screen_rows.h"
#include "support/scripted_console.h"
#include "support/scripted_terminal.h"
#include "system/cp866.h"
#include "system/error_log.h"
#include "system/fatal_error.h"
#include "system/file_names.h"

namespace avto {
namespace {

namespace fs = std::filesystem;
using test::AnswerItem;
using test::cp;
using test::fatal_error;
using test::FileItem;
using test::interior_row;
using test::pick;
using test::read_bytes;
using test::write_bytes;
namespace key = test::key;

// The program as the commands find it: the main window open over the screen.
struct Session : test::ScriptedConsole {
  // A copy of the register in its order, so it can be compared after the store has changed.
  std::vector<VehicleRecord> records() const { return test::records_of(store); }

  // Declared ahead of the storage, which is built on it and must go first.
  RecordStore store;
  FileStorage storage{store};  // not opened: it writes no journal, and knows the base
};

// The line in code page 866, as it stands in the file. It must match good_record field for field,
// as the tests compare loaded records with the one and saved bytes with the other.
const std::string good_line =
    cp("avto(1,\"Волга\",1985,10234,20567,\"А123АА\",\"Иванов\",\"Иван\",\"Иванович\",\"Южный\")");
const VehicleRecord good_record =
    test::passport(1, "Волга", 1985, 10234, 20567, "А123АА", "Иванов", "Иван", "Иванович", "Южный");
// Stands for the register as it was before a command. It differs from good_record in every field,
// so a kept register cannot be mistaken for a loaded one.
const VehicleRecord held_record{5, "held", 1, 2, 3, "p", "s", "f", "o", "d"};
const std::string held_line = "avto(5,\"held\",1,2,3,\"p\",\"s\",\"f\",\"o\",\"d\")";

// Runs `action` with allocation faults cleared afterwards, whatever it does.
template <class Action>
auto with_faults_cleared(Action&& action) {
  // The destructor runs after the result has been made, and also when the action throws, so the
  // checks that follow can allocate again.
  struct Clear {
    ~Clear() { allocation_fault::clear(); }
  } clear;
  return action();
}

// Each test works in a directory of its own, where avto.dat is looked for.
class LoadSaveTest : public ::testing::Test {
 protected:
  LoadSaveTest() { take_error_lines(); }  // those of the tests before
  ~LoadSaveTest() override { file_fault::clear(); }

  // Both commands work on the fixture's session; tests that need a fresh register for each case
  // build a Session of their own and call the command directly.
  CommandOutcome load() { return run_load_command(s.console, s.storage); }
  CommandOutcome save() { return run_save_command(s.console, s.storage); }
  const Screen& shown() const { return shown(s); }
  static const Screen& shown(const Session& run) { return run.terminal.last_presented; }

  // Entered as soon as it is made and before the session is built, so relative names such as
  // avto.dat fall inside it.
  test::TempDir dir{"load_save_test"};
  test::InDirectory in_dir{dir.path()};
  Session s;
};

TEST_F(LoadSaveTest, StartUpLoadsAvtoDatWhenThereIsOne) {
  struct Case {
    const char* what;
    std::optional<std::string> file;
    std::string message;
    std::vector<VehicleRecord> records;
  };
  // An absent file and an empty one both give an empty register, but with different messages: a
  // file of zero bytes is a valid base without records.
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
    fs::remove("avto.dat");
    if (c.file) write_bytes("avto.dat", *c.file);
    Session run;
    // Two keys for one wait: Ctrl-Z must be taken like any other key, and the x left behind proves
    // that there was no second wait.
    run.terminal.type(key::ctrl_z).type("x");  // Ctrl-Z ends the key wait like any key

    load_at_startup(run.console, run.storage);

    const Screen& shown = run.terminal.last_presented;
    // The window's frame takes one row and one column, so row 2, column 20 inside it is cell 3, 21
    // of the screen. The width is counted in code page 866, where a letter is one byte and fills
    // one cell; in UTF-8 a Cyrillic letter takes two.
    EXPECT_EQ(test::cells_utf8(shown, 3, 21, static_cast<int>(utf8_to_cp866(c.message).size())),
              c.message)
        << "row 2, column 20 of the main window";
    EXPECT_EQ(interior_row(shown, 2).find_first_not_of(' '), 20u);
    EXPECT_EQ(run.records(), c.records);
    EXPECT_EQ(run.terminal.keys_left(), 1u) << "one key wait";
    // Reads the console's present screen, not the last presented one, which still shows the
    // message.
    EXPECT_EQ(interior_row(run.console.screen, 2), "") << "the main window is cleared";
  }
}

TEST_F(LoadSaveTest, AMalformedAvtoDatAtStartUpIsFatal) {
  write_bytes("avto.dat", good_line + "\r\navto(1 ,\r\n");
  if (const auto e = fatal_error([&] { load_at_startup(s.console, s.storage); })) {
    EXPECT_EQ(e->number(), 1109);
    EXPECT_EQ(e->file_name(), "avto.dat");
    EXPECT_EQ(e->line(), 2);
  }
}

// A file that is there but cannot be read is no absent file: it ends the
// program with its report, where taken for absent a later save would have
// emptied it.
TEST_F(LoadSaveTest, AFileThatIsThereButCannotBeReadIsFatal) {
  // One way of loading paired with one kind of unreadable place. The same error number is expected
  // throughout; only the reason tells the kinds apart.
  struct Case {
    const char* what;
    std::function<void(Session&)> run;
    std::string file;
    enum Kind { unreadable, directory, pipe } kind;
  };
  const auto load_named = [](const std::string& name) {
    // Captures the name by value, because the returned function runs long after load_named has
    // returned.
    return [=](Session& run) {
      run.terminal.type(pick(FileItem::named_file)).type(name).type(key::enter);
      run_load_command(run.console, run.storage);
    };
  };
  const auto load_avto_dat = [](Session& run) {
    run.terminal.type(pick(FileItem::avto_dat));
    run_load_command(run.console, run.storage);
  };
  const auto start_up = [](Session& run) { load_at_startup(run.console, run.storage); };
  const Case cases[] = {
      {"a named file", load_named("other.dat"), "other.dat", Case::unreadable},
      {"a named directory", load_named("other.dat"), "other.dat", Case::directory},
      {"a named pipe", load_named("other.dat"), "other.dat", Case::pipe},
      {"avto.dat loaded", load_avto_dat, "avto.dat", Case::unreadable},
      {"avto.dat a directory, loaded", load_avto_dat, "avto.dat", Case::directory},
      {"avto.dat a pipe, loaded", load_avto_dat, "avto.dat", Case::pipe},
      {"avto.dat at start-up", start_up, "avto.dat", Case::unreadable},
      {"avto.dat a directory at start-up", start_up, "avto.dat", Case::directory},
      {"avto.dat a pipe at start-up: no wait", start_up, "avto.dat", Case::pipe},
  };
  const std::map<Case::Kind, std::string> reasons = {{Case::unreadable, "нет прав доступа"},
                                                     {Case::directory, "это каталог"},
                                                     {Case::pipe, "это не обычный файл"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Takes away what the case before put there, be it a file, an empty directory or a pipe.
    fs::remove(c.file);
    if (c.kind == Case::directory) {
      fs::create_directory(c.file);
    } else if (c.kind == Case::pipe) {
      // Nobody writes to this pipe, and a plain open for reading would wait for a writer without
      // end. The load must therefore look at the kind of file before it opens it in that way.
      ASSERT_EQ(mkfifo(c.file.c_str(), 0600), 0);
    } else {
      write_bytes(c.file, good_line + "\r\n");
      // The refusal is injected. Permission bits would not stop a run as root, and the case would
      // then load the file.
      file_fault::read_protect(c.file);
    }
    Session run;
    // Gives the register something to lose, so that the check after the failure means something.
    run.store.append_record(held_record);
    if (const auto e = fatal_error([&] { c.run(run); })) {
      EXPECT_EQ(e->number(), 1027);
      EXPECT_EQ(e->file_name(), c.file);
      EXPECT_EQ(cp866_to_utf8(e->reason()), reasons.at(c.kind));
    }
    // Cleared before the file is read back below, which the injected refusal could otherwise hit
    // as well.
    file_fault::clear();
    EXPECT_EQ(run.records(), std::vector{held_record});
    if (c.kind == Case::unreadable) {
      // The file must come out of the failed load with its contents whole.
      EXPECT_EQ(read_bytes(c.file), good_line + "\r\n");
    }
  }
}

TEST_F(LoadSaveTest, CommandWindowsShowTheSubMenuWithItemTwoHighlighted) {
  // Both commands have the same signature, so one loop runs them through a function pointer.
  struct Case {
    CommandOutcome (*run)(Console&, RegisterStorage&);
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
    // Esc in the sub-menu gives gave_up, while its third item, leaving for the main menu, counts
    // as completed.
    EXPECT_EQ(c.run(run.console, run.storage), CommandOutcome::gave_up);

    const Screen& shown = run.terminal.last_presented;
    EXPECT_NE(test::row_utf8(shown, 0).find(c.title), std::string::npos);
    EXPECT_EQ(shown.at(0, 0).attr, 2);
    EXPECT_EQ(shown.at(1, 1).attr, 15);
    EXPECT_NE(test::row_utf8(shown, 5).find("Выбеpите"), std::string::npos)
        << "the menu's frame at row 5";
    // The three items stand on rows 6 to 8 from column 16. Their blanks at both ends belong to the
    // text compared, since the bar covers them too.
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(
          test::cells_utf8(shown, 6 + i, 16, static_cast<int>(utf8_to_cp866(c.items[i]).size())),
          c.items[i]);
    // Item 2 is on row 7. 0x70 is the reverse of the normal attribute 7 that item 1 has on row 6.
    EXPECT_EQ(shown.at(7, 16).attr, 0x70) << "item 2 highlighted";
    EXPECT_EQ(shown.at(6, 16).attr, 7);
    // The load window has number 4 and the save window 5. After Esc it is still the current
    // window, where the other ways out of the command return to a depth of 1.
    EXPECT_EQ(run.console.windows.current_number(), c.title == "─ Загрузка ─" ? 4 : 5)
        << "Esc in the sub-menu leaves the command's window";
  }
}

TEST_F(LoadSaveTest, ItemThreeChangesNothing) {
  write_bytes("avto.dat", good_line + "\r\n");
  s.store.append_record(held_record);
  // One choice for each command: load takes the first and save the second.
  s.terminal.type(pick(FileItem::back)).type(pick(FileItem::back));
  EXPECT_EQ(load(), CommandOutcome::completed);
  EXPECT_EQ(save(), CommandOutcome::completed);
  EXPECT_EQ(s.records(), std::vector{held_record});
  EXPECT_EQ(read_bytes("avto.dat"), good_line + "\r\n");
  EXPECT_EQ(s.console.windows.depth(), 1);
}

TEST_F(LoadSaveTest, LoadingAvtoDatReplacesTheRegisterOnceLoadedTwice) {
  // The last line has no line ending and must still count as a record.
  write_bytes("avto.dat", good_line + "\r\n" + good_line);
  s.store.append_record(held_record);
  // The bell drops the keys typed before the pause.
  s.terminal.type(pick(FileItem::avto_dat)).pause().type(pick(FileItem::avto_dat));

  EXPECT_EQ(load(), CommandOutcome::completed);
  EXPECT_EQ(load(), CommandOutcome::completed);

  // Two records after two loads: the held record is gone, and the second load replaced the first
  // one's records where adding them would have made four.
  EXPECT_EQ(s.records(), (std::vector{good_record, good_record}));
  EXPECT_EQ(s.terminal.bells, 2);
  EXPECT_EQ(s.console.windows.depth(), 1);
}

TEST_F(LoadSaveTest, LoadingANamedFileReplacesTheRegister) {
  fs::create_directory("sub");
  write_bytes("sub/other.dat", good_line + "\r\n");
  s.store.append_record(held_record);
  // The name goes in exactly as typed, directory included, and is followed from the current
  // directory.
  s.terminal.type(pick(FileItem::named_file)).type("sub/other.dat").type(key::enter);

  EXPECT_EQ(load(), CommandOutcome::completed);

  // The prompt row keeps the name after the load, so the last presented screen still shows what
  // was asked for.
  EXPECT_EQ(interior_row(shown(), 0), "Введите имя файла :sub/other.dat");
  EXPECT_EQ(s.records(), std::vector{good_record});
  EXPECT_EQ(s.terminal.bells, 1);
}

TEST_F(LoadSaveTest, NoFileToLoadKeepsTheRegister) {
  write_bytes("present.dat", good_line + "\r\n");
  struct Case {
    const char* what;
    std::string keys;
    std::vector<std::string> rows;  // rows 0 to 3 at the key wait
  };
  // After Enter the messages begin one row lower, with row 1 empty; after Esc they follow directly
  // on row 1. The last case types a trailing blank: the row compared does not show it, but the
  // name keeps it, so present.dat is not found although it exists.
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
      {"a name under a file",
       "present.dat/x" + key::enter,
       {"Введите имя файла :present.dat/x", "", "Данного файла нет на диске",
        "Нажмите любую клавишу"}},
      {"the name with a blank more",
       "present.dat " + key::enter,
       {"Введите имя файла :present.dat", "", "Данного файла нет на диске",
        "Нажмите любую клавишу"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session run;
    run.store.append_record(held_record);
    // The x answers the key wait after the message. Were the command to wait twice, the script
    // would run out; were it not to wait, a key would be left.
    run.terminal.type(pick(FileItem::named_file)).type(c.keys).type("x");

    EXPECT_EQ(run_load_command(run.console, run.storage), CommandOutcome::completed);

    for (int r = 0; r < 4; ++r)
      EXPECT_EQ(interior_row(run.terminal.last_presented, r), c.rows[r]) << "row " << r;
    EXPECT_EQ(run.records(), std::vector{held_record});
    EXPECT_EQ(run.terminal.keys_left(), 0u);
    EXPECT_EQ(run.console.windows.depth(), 1);
  }
}

TEST_F(LoadSaveTest, NoAvtoDatToLoadKeepsTheRegister) {
  s.store.append_record(held_record);
  // This way has no prompt for a name, so its message starts on row 0, and its wording differs
  // from that for a named file.
  s.terminal.type(pick(FileItem::avto_dat)).type("x");
  EXPECT_EQ(load(), CommandOutcome::completed);
  EXPECT_EQ(interior_row(shown(), 0), "Файла avto.dat нет на диске");
  EXPECT_EQ(interior_row(shown(), 1), "нажмите любую клавишу");
  EXPECT_EQ(s.records(), std::vector{held_record});
  EXPECT_EQ(s.terminal.keys_left(), 0u);
}

TEST_F(LoadSaveTest, AMalformedFileIsFatalAndTheRegisterIsNotReplaced) {
  // Two good lines come before the broken third, so a load that filled the register as it read
  // would already have changed it when the error came.
  write_bytes("avto.dat", good_line + "\r\n" + good_line + "\r\n+5\r\n");
  s.store.append_record(held_record);
  s.terminal.type(pick(FileItem::avto_dat));
  if (const auto e = fatal_error([&] { load(); })) {
    EXPECT_EQ(e->number(), 1107);
    EXPECT_EQ(e->line(), 3);
  }
  // The held record is still there alone: the records read are put in place only once the whole
  // file has been read.
  EXPECT_EQ(s.records(), std::vector{held_record});
}

TEST_F(LoadSaveTest, SavingAvtoDatShowsNothingAndAnEmptyRegisterGivesZeroBytes) {
  write_bytes("avto.dat", good_line + "\r\n");
  // The x is there to be left over. A save to avto.dat that succeeds rings no bell and waits for
  // no key.
  s.terminal.type(pick(FileItem::avto_dat)).type("x");
  EXPECT_EQ(save(), CommandOutcome::completed);
  // An empty register is written as an empty file, and the record that stood there before is gone.
  EXPECT_EQ(read_bytes("avto.dat"), "");
  EXPECT_EQ(s.terminal.bells, 0);
  EXPECT_EQ(s.terminal.keys_left(), 1u) << "no key wait";
  EXPECT_EQ(interior_row(s.console.screen, 0), "") << "the save window is gone";
}

TEST_F(LoadSaveTest, SavingANamedFileReplacesItAndLoadsBackTheSame) {
  // Longer than a single record line, to show up any of the old bytes that writing in place might
  // leave behind the new ones.
  write_bytes("named.dat", "old content that is longer than the new one\r\n\r\n\r\n");
  s.store.append_record(good_record);
  s.store.append_record(held_record);
  // The keys of the save and of the load are parted by a pause, because the bell at the end of the
  // save drops those typed before it.
  s.terminal.type(pick(FileItem::named_file)).type("named.dat").type(key::enter).pause();
  s.terminal.type(pick(FileItem::named_file)).type("named.dat").type(key::enter);

  EXPECT_EQ(save(), CommandOutcome::completed);
  EXPECT_EQ(s.terminal.bells, 1);
  EXPECT_EQ(read_bytes("named.dat"), good_line + "\r\n" + held_line + "\r\n");

  const std::vector<VehicleRecord> saved = s.records();
  // Emptied first, so the comparison after the load can succeed only with records that came from
  // the file.
  s.store.remove_all_records();
  EXPECT_EQ(load(), CommandOutcome::completed);
  EXPECT_EQ(s.records(), saved);
}

TEST_F(LoadSaveTest, EscAtTheSavePromptWritesNothing) {
  s.store.append_record(good_record);
  // The two letters typed before Esc must not become a file name.
  s.terminal.type(pick(FileItem::named_file)).type("ab").type(key::esc).type("x");
  EXPECT_EQ(save(), CommandOutcome::completed);
  // After Esc the cursor stays behind the typed letters, so the message continues on the same row.
  EXPECT_EQ(interior_row(shown(), 0), "Введите имя файла :abОшибка обмена, нажмите любую клавишу");
  EXPECT_EQ(s.terminal.keys_left(), 0u);
  // Neither a file called ab nor a temporary one may be left.
  EXPECT_TRUE(dir.entries().empty());
}

TEST_F(LoadSaveTest, AFailedSaveIsShownAndTheProgramGoesOn) {
  s.store.append_record(good_record);
  s.terminal.type(pick(FileItem::named_file))
      .type("nodir/x.dat")
      .type(key::enter)
      .pause()
      .type("x");

  EXPECT_EQ(save(), CommandOutcome::completed);

  // The report takes rows 1 to 4, below the row of the prompt. The same report for avto.dat begins
  // on row 0, where there is no prompt.
  EXPECT_EQ(interior_row(shown(), 1), "Ошибка обмена 1027: не удается открыть или создать файл");
  EXPECT_EQ(interior_row(shown(), 2), "Файл: nodir/x.dat");
  EXPECT_EQ(interior_row(shown(), 3), "Причина: нет такого файла или каталога");
  EXPECT_EQ(interior_row(shown(), 4), "Нажмите любую клавишу");
  // The line for standard error is in English here and the screen in Russian: the two follow
  // different settings. Taking the lines also empties the log for the next check.
  EXPECT_EQ(take_error_lines(),
            std::vector<std::string>{"avto: error 1027: cannot open or create the file: "
                                     "nodir/x.dat: no such file or directory"});
  EXPECT_EQ(s.terminal.keys_left(), 0u);
  EXPECT_EQ(s.console.windows.depth(), 1);
  EXPECT_EQ(s.records(), std::vector{good_record});
  EXPECT_TRUE(dir.entries().empty());
}

// A reason the system gives in English is shown in Russian, and so the line
// for standard error says it in Russian: a name of 100 box-drawing
// characters is 300 bytes of UTF-8, too long for a file name.
TEST_F(LoadSaveTest, ATooLongFileNameIsShownInTheOperatorsWords) {
  // Switches the messages to Russian for as long as this object lives, so it has to stay in scope
  // past the save.
  const test::MessagesIn russian(test::russian());
  s.store.append_record(good_record);
  // Each of these bytes becomes three in UTF-8: 100 characters are 300 bytes, above the usual
  // limit of 255 for a name, while the typed name has only 100.
  const std::string name(100, '\xC4');  // "─"
  s.terminal.type(pick(FileItem::named_file)).type(name).type(key::enter).pause().type("x");

  EXPECT_EQ(save(), CommandOutcome::completed);

  std::vector<std::string> rows;
  // A name of 100 characters does not fit on one row of 80, so the reason is looked for on six
  // rows, not expected on a fixed one.
  for (int row = 0; row < 6; ++row) rows.push_back(interior_row(shown(), row));
  EXPECT_NE(std::find(rows.begin(), rows.end(), "Причина: слишком длинное имя файла"), rows.end())
      << ::testing::PrintToString(rows);
  const std::vector<std::string> errors = take_error_lines();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].ends_with(": слишком длинное имя файла")) << errors[0];
  EXPECT_EQ(s.records(), std::vector{good_record});
  EXPECT_TRUE(dir.entries().empty());
}

TEST_F(LoadSaveTest, ASaveThatFailsPartWayKeepsTheOldFileAndTheRegister) {
  const std::string old = good_line + "\r\n" + good_line + "\r\n";
  write_bytes("avto.dat", old);
  // Lines of about 60 bytes: the file takes two of the saver's 1 MiB blocks.
  for (std::int16_t n = 1; n <= 30000; ++n)
    s.store.append_record({n, "make", n, n, n, "plate", "a", "b", "c", "d"});
  // 30000 lines of about 60 bytes make some 1.8 MB: more than one block of 1048576 bytes and less
  // than two, so the file is written in exactly two. The counter also stays below 32767, the
  // largest 16-bit number.
  const std::vector<VehicleRecord> held = s.records();
  // Three groups of keys: the choice for the failing save, the key for its report, and the choice
  // for the second try.
  s.terminal.type(pick(FileItem::avto_dat))
      .pause()
      .type("x")
      .pause()
      .type(pick(FileItem::avto_dat));

  // The first block goes through, so by the time the save fails there is a half-written file
  // somewhere that must not be avto.dat.
  file_fault::inject({2, false});  // the second block of the file
  EXPECT_EQ(save(), CommandOutcome::completed);
  file_fault::clear();

  EXPECT_EQ(interior_row(shown(), 0), "Ошибка обмена 2001: ошибка записи в файл");
  EXPECT_EQ(interior_row(shown(), 1), "Файл: avto.dat");
  EXPECT_EQ(interior_row(shown(), 2), "Причина: нет места на диске");
  EXPECT_EQ(interior_row(shown(), 3), "Нажмите любую клавишу");
  EXPECT_EQ(read_bytes("avto.dat"), old);
  // Whatever held the first block has been removed again; only the old file is left.
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"avto.dat"});
  EXPECT_EQ(s.records(), held);

  // The failed save must leave nothing that stands in the way of the next one, neither in the
  // directory nor in the storage.
  EXPECT_EQ(save(), CommandOutcome::completed) << "the operator can try again";
  RecordStore reloaded;
  load_records(reloaded, "avto.dat");
  EXPECT_EQ(test::records_of(reloaded), held);
}

// Text after a record is not loaded (the format ignores it), but never
// without a word: a file of bare CRs reads as one line holding the rest.
TEST_F(LoadSaveTest, TextPassedOverIsSaidAfterTheLoadMessage) {
  // A valid record of its own, so what is passed over is a record that the operator would miss,
  // not rubbish.
  const std::string second = cp("avto(2,\"Б\",1,1,1,\"\",\"\",\"\",\"\",\"\")");
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> warning;  // the window's rows; none when empty
  };
  const Case cases[] = {
      {"lines ended by a bare CR",
       good_line + "\r" + second + "\r" + second + "\r",
       {"Строк с текстом после записи: 1 (первая - строка 1).",
        "Этот текст не загружен, и запись базы его не сохранит;",
        "чтобы он остался в файле, выйдите без записи базы.", "Нажмите любую клавишу"}},
      {"a second record on lines 2 and 3",
       good_line + "\r\n" + good_line + second + "\r\n" + good_line + " x\r\n" + good_line +
           "   \r\n",
       {"Строк с текстом после записи: 2 (первая - строка 2)."}},
      {"blanks only after the record", good_line + "   \r\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes("avto.dat", c.bytes);
    for (const bool at_start_up : {true, false}) {
      SCOPED_TRACE(at_start_up ? "at start-up" : "the load command");
      Session run;
      // At start-up x answers the loaded message; the command needs its menu choice instead. In
      // both, y after the pause is for the warning.
      run.terminal.type(at_start_up ? "x" : pick(FileItem::avto_dat)).pause().type("y");
      if (at_start_up)
        load_at_startup(run.console, run.storage);
      else
        run_load_command(run.console, run.storage);
      const Screen& last = run.terminal.last_presented;
      for (std::size_t r = 0; r < c.warning.size(); ++r)
        EXPECT_EQ(interior_row(last, static_cast<int>(r), {9, 10, 60}), c.warning[r]);
      // Without a warning nobody asks for the y, and it stays in the queue.
      EXPECT_EQ(run.terminal.keys_left(), c.warning.empty() ? 1u : 0u) << "one more key wait";
      EXPECT_EQ(run.console.windows.depth(), 1) << "the warning window is gone";
      // The warning does not stop the load: the records before the passed-over text are in the
      // register.
      EXPECT_FALSE(run.records().empty());
    }
  }
}

// A load command that runs out of memory keeps the register and says so.
TEST_F(LoadSaveTest, ALoadThatRunsOutOfMemoryKeepsTheRegister) {
  // A load reads in room of the file's size: this one needs more than is left.
  std::string lines;
  while (lines.size() <= 1 << 20) lines += good_line + "\r\n";
  // The lines run just past 1048576 bytes, the same size from which allocations are made to fail,
  // so a buffer as large as the file cannot be had.
  write_bytes("avto.dat", lines);
  s.store.append_record(held_record);
  s.terminal.type(pick(FileItem::avto_dat)).pause().type("x");
  allocation_fault::fail_from(1 << 20);  // the load's big blocks
  // The faults end with the load itself; the checks below build strings and vectors and must not
  // meet them.
  const CommandOutcome outcome = with_faults_cleared([&] { return load(); });
  EXPECT_EQ(outcome, CommandOutcome::completed);
  EXPECT_EQ(interior_row(shown(), 0), "Не хватает памяти: база не загружена, прежняя цела");
  EXPECT_EQ(s.records(), std::vector{held_record});
  // The bell rings for a load that failed for lack of memory too, which is why the key for its
  // message is typed after a pause.
  EXPECT_EQ(s.terminal.bells, 1);
}

// A name typed in Cyrillic is the file system's UTF-8 name, as every other
// program spells it; an ASCII name stays as it is.
TEST_F(LoadSaveTest, ATypedNameIsTheFileSystemsUtf8Name) {
  s.store.append_record(held_record);
  // The name reaches the program in code page 866, one byte for each letter, and is turned into
  // UTF-8 before the file is made.
  s.terminal.type(pick(FileItem::named_file)).type(cp("база-ё.dat") + key::enter);
  EXPECT_EQ(save(), CommandOutcome::completed);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"база-ё.dat"});

  // A new session with an empty register: the held record can only come from the file found under
  // the same typed name.
  Session again;
  again.terminal.type(pick(FileItem::named_file)).type(cp("база-ё.dat") + key::enter);
  EXPECT_EQ(run_load_command(again.console, again.storage), CommandOutcome::completed);
  EXPECT_EQ(again.records(), std::vector{held_record});

  // Back on the screen: a character code page 866 lacks shows as "?".
  EXPECT_EQ(shown_name("база-ё.dat"), cp("база-ё.dat"));
  // The euro sign is three bytes of UTF-8 but one character, so it gives one question mark; the
  // lone byte 0xff is no UTF-8 and gives one as well.
  EXPECT_EQ(shown_name("a€b\xff.dat"), "a?b?.dat");
}

// A save to a named file that the program or the system refuses: the
// report gives the reason in the operator's words, and so does its line
// for standard error; the register stays, and nothing is written. The
// journal's own file is no place for the register, which the journal would
// write over at once; a pipe would give it to whatever reads it, or wait
// for a reader. The system's own reasons are English.
TEST_F(LoadSaveTest, ASaveThatCannotBeMadeSaysWhyInTheOperatorsWords) {
  // The line for standard error says it in the same words when they are
  // the user's.
  const test::MessagesIn russian(test::russian());
  // The make step puts something in the way or injects a fault, and the same save is then tried on
  // it. The number and reason are what the report must say.
  struct Case {
    const char* what;
    std::string name;
    std::function<void()> make;  // what the place holds before the save
    int number;
    std::string reason;
  };
  // The journal's name is refused even here, where no such file exists yet. A plain file used as a
  // directory gets the same reason as a missing one. A failed flush counts as a write error, 2001,
  // since the file could be opened.
  const Case cases[] = {
      {"the journal's own file", ".avto.journal", [] {}, 1027,
       "это журнал несохраненных изменений"},
      {"a pipe", "pipe", [] { ASSERT_EQ(mkfifo("pipe", 0600), 0); }, 1027, "это не обычный файл"},
      {"a directory", "folder", [] { fs::create_directory("folder"); }, 1027, "это каталог"},
      {"a file taken for a directory", "plain/x.dat", [] { write_bytes("plain", ""); }, 1027,
       "нет такого файла или каталога"},
      {"a loop of symbolic links", "loop/x.dat", [] { fs::create_symlink("loop", "loop"); }, 1027,
       "слишком много символических ссылок в пути"},
      {"a directory without write permission", "x.dat",
       [] { file_fault::inject({.directory_write_protected = true}); }, 1027, "нет прав доступа"},
      {"a disk that fails the flush", "x.dat", [] { file_fault::inject({.fail_sync = true}); },
       2001, "ошибка ввода-вывода"},
  };
  const std::map<int, std::string> errors = {{1027, "не удается открыть или создать файл"},
                                             {2001, "ошибка записи в файл"}};
  s.store.append_record(held_record);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An ASSERT inside the lambda only returns from the lambda, so this wrapper is needed to stop
    // the test when the setup fails.
    ASSERT_NO_FATAL_FAILURE(c.make());
    // Listed after the setup and before the save, so that what the case made itself is not taken
    // for something the save wrote.
    const std::vector<std::string> entries = dir.entries();
    std::error_code no_such;
    // Looks at the name itself and does not follow a link. The error code keeps a missing name, or
    // a path through a loop, from throwing; the type is then simply compared with the one after
    // the save.
    const fs::file_type type = fs::symlink_status(c.name, no_such).type();
    s.terminal.type(pick(FileItem::named_file) + c.name + key::enter).pause().type("x");

    EXPECT_EQ(save(), CommandOutcome::completed);
    // Two of the cases inject a fault, which must be gone before the next one is set up.
    file_fault::clear();

    const std::string error = std::to_string(c.number) + ": " + errors.at(c.number);
    EXPECT_EQ(interior_row(shown(), 1), "Ошибка обмена " + error);
    EXPECT_EQ(interior_row(shown(), 2), "Файл: " + c.name);
    EXPECT_EQ(interior_row(shown(), 3), "Причина: " + c.reason);
    EXPECT_EQ(take_error_lines(),
              std::vector<std::string>{"avto: ошибка " + error + ": " + c.name + ": " + c.reason});
    EXPECT_EQ(s.records(), std::vector{held_record});
    EXPECT_EQ(dir.entries(), entries) << "nothing written";
    // A pipe must still be a pipe: a save that renamed a new file over the name would have put a
    // regular file there, and the list of entries would not show it.
    EXPECT_EQ(fs::symlink_status(c.name, no_such).type(), type);
    EXPECT_EQ(s.terminal.keys_left(), 0u);
  }
}

// Another program (a second copy, an editor) wrote the file after this one
// loaded it: the save asks first, the bar on not writing.
TEST_F(LoadSaveTest, ASaveOverAFileChangedOnTheDiskAsksFirst) {
  const std::string theirs = good_line + "\r\n" + good_line + "\r\n";
  struct Case {
    const char* what;
    std::string answer;
    bool written;
  };
  const Case cases[] = {
      {"the bar: do not write", key::enter, false},
      {"Esc: do not write", key::esc, false},
      {"write over it", pick(AnswerItem::yes), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes("avto.dat", good_line + "\r\n");
    Session run;
    run.terminal.type(key::enter);  // the start-up message
    load_at_startup(run.console, run.storage);
    run.store.append_record(held_record);
    // Written after the load, with two records where the run had read one, so the file no longer
    // has the size the run knows.
    write_bytes("avto.dat", theirs);

    // No pause is needed between the choice and the answer, as the question comes up without a
    // bell.
    run.terminal.type(pick(FileItem::avto_dat)).type(c.answer);
    EXPECT_EQ(run_save_command(run.console, run.storage), CommandOutcome::completed);
    EXPECT_NE(
        test::row_utf8(run.terminal.last_presented, 5).find("Файл изменен на диске после загрузки"),
        std::string::npos)
        << test::row_utf8(run.terminal.last_presented, 5);
    // For the two refusals the other program's bytes must still be there. After the answer to
    // write over them the file holds the register instead.
    EXPECT_EQ(read_bytes("avto.dat") == theirs, !c.written);
    EXPECT_EQ(run.records(), (std::vector{good_record, held_record})) << "the register intact";
    EXPECT_EQ(run.console.windows.depth(), 1) << "back to the main menu";
    EXPECT_EQ(run.terminal.keys_left(), 0u);
  }

  // Unchanged since the last save: no question.
  s.terminal.type(pick(FileItem::avto_dat)).type(pick(FileItem::avto_dat));
  // The second save finds the file just as the first one left it, so a run is not warned of its
  // own writing.
  EXPECT_EQ(save(), CommandOutcome::completed);
  EXPECT_EQ(save(), CommandOutcome::completed);
  EXPECT_EQ(s.terminal.keys_left(), 0u);
}

// A file is known by what it is, however a name spells it: changed on the
// disk since this run loaded or saved it, it is written over only when the
// operator says so; as this run left it, it is written without a question.
TEST_F(LoadSaveTest, AFileChangedOnTheDiskIsKnownUnderEveryNameAndAfterEverySave) {
  // The kinds of second name. A symbolic link leads to the file by its path, whereas a hard link
  // is an equal name for the same file and cannot be told from the first by path.
  enum Link { no_link, symbolic_link, hard_link };
  struct Case {
    const char* what;
    Link link;                       // link.dat to ../A/avto.dat
    std::string loaded;              // the name the run loads
    std::vector<std::string> saved;  // the names it then saves to
    std::string target;              // the name of the last save
    bool replaced = false;           // the change writes a new file in its place
  };
  fs::create_directories("A");
  fs::create_directories("B");
  // Built from the fixture's directory before the test moves into B, so it holds wherever the test
  // runs.
  const std::string avto_dat = (dir.path() / "A" / "avto.dat").string();
  // Works from B so that ../A/avto.dat and the links have to be followed out of the current
  // directory. As a local it is undone before the fixture leaves its own directory.
  test::InDirectory in_b(dir.path() / "B");
  const Case cases[] = {
      {"its absolute name", no_link, "../A/avto.dat", {}, avto_dat},
      {"doubled slashes", no_link, "../A/avto.dat", {}, "..//A//avto.dat"},
      {"a symbolic link to it", symbolic_link, "../A/avto.dat", {}, "link.dat"},
      {"loaded through a symbolic link", symbolic_link, "link.dat", {}, "../A/avto.dat"},
      {"a hard link to it", hard_link, "../A/avto.dat", {}, "link.dat"},
      {"./ after another program's save put a new file there",
       no_link,
       "../A/avto.dat",
       {},
       "../A/./avto.dat",
       true},
      {"saved elsewhere in between", no_link, "../A/avto.dat", {"k2.dat"}, "../A/avto.dat"},
      {"saved by another name in between", no_link, "../A/avto.dat", {avto_dat}, "../A/avto.dat"},
      {"saved through a hard link in between",
       hard_link,
       "../A/avto.dat",
       {"link.dat"},
       "../A/avto.dat"},
  };
  // Two equal records, so that the change by rename and the change in place put the same contents
  // into avto.dat.
  RecordStore theirs;
  theirs.append_record(good_record);
  theirs.append_record(good_record);
  for (const Case& c : cases) {
    // Each spelling is tried both ways: a changed file must bring the question, and an unchanged
    // one must not bring it just because its name is written differently.
    for (const bool changed : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (changed ? ", changed" : ", unchanged"));
      // Links and copies from the round before go first, or making the link again would fail.
      // Removing a name that is not there does no harm.
      for (const char* name : {"link.dat", "k2.dat"}) fs::remove(name);
      write_bytes(avto_dat, good_line + "\r\n");
      if (c.link == symbolic_link) fs::create_symlink("../A/avto.dat", "link.dat");
      if (c.link == hard_link) fs::create_hard_link(avto_dat, "link.dat");
      Session run;
      // The script follows the run: the load, each save in between, the last save and one Enter. A
      // pause stands after each name because the bell drops the keys typed before it.
      run.terminal.type(pick(FileItem::named_file) + c.loaded + key::enter).pause();
      for (const std::string& name : c.saved)
        run.terminal.type(pick(FileItem::named_file) + name + key::enter).pause();
      // The answer to the question, when there is one: the bar, not writing.
      run.terminal.type(pick(FileItem::named_file) + c.target + key::enter)
          .pause()
          .type(key::enter);

      run_load_command(run.console, run.storage);
      run.store.append_record(held_record);
      // One command for each name queued above, before the other program's change is made.
      for (std::size_t i = 0; i < c.saved.size(); ++i) run_save_command(run.console, run.storage);
      // Puts a new file in place of the old, as another copy's save does; the line below it writes
      // into the existing file. Both must be noticed.
      if (changed && c.replaced) save_records(theirs, avto_dat);
      if (changed && !c.replaced) write_bytes(avto_dat, good_line + "\r\n" + good_line + "\r\n");
      const std::string before = read_bytes(avto_dat);
      EXPECT_EQ(run_save_command(run.console, run.storage), CommandOutcome::completed);

      const bool asked =
          test::row_utf8(shown(run), 5).find("Файл изменен на диске после загрузки") !=
          std::string::npos;
      EXPECT_EQ(asked, changed);
      // Enter is used up only by the question. Left over, it shows that the save went through
      // without one.
      EXPECT_EQ(run.terminal.keys_left(), changed ? 0u : 1u);
      // Refused, the file keeps the other program's bytes. Written, it holds the record loaded
      // plus the one appended since.
      EXPECT_EQ(read_bytes(avto_dat), changed ? before : good_line + "\r\n" + held_line + "\r\n");
      EXPECT_EQ(run.console.windows.depth(), 1);
    }
  }
}

// Saved to the journal's file under any of its names, the register would be
// written over by the journal's next line: refused, and nothing touched.
TEST_F(LoadSaveTest, ASaveToAnyNameOfTheJournalsFileIsRefused) {
  // The storage is started here, unlike in most tests, so that the journal's file really exists
  // and links can be made to it. Empty notices mean that it started without trouble.
  EXPECT_EQ(s.storage.start(), Notices{});
  const std::string journal_bytes = read_bytes(journal_name);
  // Must exist for the names that go through sub/.. to lead anywhere.
  fs::create_directory("sub");
  fs::create_symlink(journal_name, "symbolic.link");
  fs::create_hard_link(journal_name, "hard.link");
  const std::vector<std::string> entries = dir.entries();
  s.store.append_record(held_record);
  // Seven ways to name one file. Tidying up the path settles the first five; the symbolic link has
  // to be followed, and the hard link shows only by the identity of the file.
  for (const std::string& name :
       {std::string(journal_name), "./" + std::string(journal_name),
        (dir.path() / journal_name).string(), "sub/../" + std::string(journal_name),
        "sub//..//" + std::string(journal_name), std::string("symbolic.link"),
        std::string("hard.link")}) {
    SCOPED_TRACE(name);
    s.terminal.type(pick(FileItem::named_file) + name + key::enter).pause().type("x");
    EXPECT_EQ(save(), CommandOutcome::completed);
    EXPECT_EQ(interior_row(shown(), 3), "Причина: это журнал несохраненных изменений");
    EXPECT_EQ(read_bytes(journal_name), journal_bytes);
    EXPECT_EQ(dir.entries(), entries) << "nothing written";
    EXPECT_EQ(s.terminal.keys_left(), 0u);
  }
  // One line for each of the seven refusals; none is dropped or said twice.
  EXPECT_EQ(take_error_lines().size(), 7u);
}

// A load would give up the changes not yet saved: it asks first, the bar
// on keeping them, and Esc keeps them too, without ending the program.
TEST_F(LoadSaveTest, ALoadWithUnsavedChangesAsksFirst) {
  struct Case {
    const char* what;
    std::string choice;  // of the load sub-menu, and the name
    std::string answer;
    bool loaded;
  };
  const Case cases[] = {
      {"avto.dat, the bar: keep them", pick(FileItem::avto_dat), key::enter, false},
      {"avto.dat, Esc: keep them", pick(FileItem::avto_dat), key::esc, false},
      {"avto.dat, load without them", pick(FileItem::avto_dat), pick(AnswerItem::yes), true},
      {"a named file, the bar", pick(FileItem::named_file) + "avto.dat" + key::enter, key::enter,
       false},
      {"a named file, load without them", pick(FileItem::named_file) + "avto.dat" + key::enter,
       pick(AnswerItem::yes), true},
  };
  write_bytes("avto.dat", good_line + "\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session run;
    EXPECT_EQ(run.storage.start(), Notices{});
    // Entered through the storage, so that the change counts as unsaved and the load has something
    // to ask about.
    run.storage.enter(held_record);
    // Read after the change has been entered, so a declined load can be held to leaving this very
    // line in place.
    const std::string journal_bytes = read_bytes(journal_name);
    run.terminal.type(c.choice + c.answer);

    EXPECT_EQ(run_load_command(run.console, run.storage), CommandOutcome::completed);

    // Still the question, also after a load that went through, since a successful load waits for
    // no further key.
    const Screen& asked = run.terminal.last_presented;
    EXPECT_NE(test::row_utf8(asked, 5).find("Несохраненные изменения пропадут"), std::string::npos)
        << test::row_utf8(asked, 5);
    EXPECT_EQ(test::cells_utf8(asked, 6, 16, 25), "  Нет, не загружать      ");
    EXPECT_EQ(test::cells_utf8(asked, 7, 16, 25), "  Да, загрузить без них  ");
    // Loading drops the entered record for the one in the file; declining keeps the entered one
    // alone.
    EXPECT_EQ(run.records(), c.loaded ? std::vector{good_record} : std::vector{held_record});
    EXPECT_EQ(run.storage.journal().has_unsaved_changes(), !c.loaded);
    if (!c.loaded) {
      EXPECT_EQ(read_bytes(journal_name), journal_bytes) << "the journal as it was";
    }
    // The bell belongs to the load, so its silence shows that a declined load never got that far.
    EXPECT_EQ(run.terminal.bells, c.loaded ? 1 : 0);
    EXPECT_EQ(run.console.windows.depth(), 1) << "back to the main menu";
    EXPECT_EQ(run.terminal.keys_left(), 0u);
  }

  // No file to load: nothing is lost, and nothing asked.
  Session missing;
  // Has an unsaved change as well, so the question is left out because there is no file, not
  // because there is nothing to lose.
  missing.storage.enter(held_record);
  // The x is for the message that the file is missing. Had the question come first, it would have
  // taken this key.
  missing.terminal.type(pick(FileItem::named_file) + "missing.dat" + key::enter + "x");
  EXPECT_EQ(run_load_command(missing.console, missing.storage), CommandOutcome::completed);
  EXPECT_EQ(interior_row(shown(missing), 2), "Данного файла нет на диске");
  EXPECT_EQ(missing.records(), std::vector{held_record});
  EXPECT_EQ(missing.terminal.keys_left(), 0u);
}

}  // namespace
}  // namespace avto
