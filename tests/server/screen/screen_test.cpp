// The register on the screen on the server, through pseudo-terminals: two
// copies of the real program share one register.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "e2e/pty_session.h"
#include "e2e/steps.h"
#include "server/test_server.h"
#include "support/files.h"
#include "support/languages.h"
#include "support/run_program.h"

namespace avto::e2e {
namespace {

class SharedRegister : public ::testing::Test {
 protected:
  SharedRegister() { db.let_role_create(); }

  // A copy on the test's database, past the start-up message. Every copy
  // starts in the one directory: copies on a server never warn each other
  // off, and their pending files never meet.
  PtySession& start(std::optional<PtySession>& copy) {
    copy.emplace(AVTO_BINARY, std::vector<std::string>{"--database", db.role_conninfo()},
                 SessionOptions{.directory = office.path()});
    past_the_start(*copy, "База загружена");
    return *copy;
  }

  static void wait_text(PtySession& copy, int row, std::string_view text) {
    ASSERT_TRUE(copy.wait_for_text(row, text)) << copy.screen_text();
  }

  // A record entered on the copy's form, back at the main menu.
  static void enter(PtySession& copy, std::string_view make) {
    pick(copy, MainItem::new_record);
    wait_text(copy, 2, " ПОРЯДКОВЫЙ НОМЕР      : ");
    type_record(copy, make);
    wait_main_menu(copy);
  }

  // The record chooser of the command on the screen (correction or
  // deletion), by record number, at its list of values.
  static void choose_by_number(PtySession& copy, MainItem command) {
    pick(copy, command);
    wait_text(copy, 3, "Выбоp по");
    pick(copy, FieldItem::number);
    wait_text(copy, 3, "Значения");
  }

  // On the correction form: the make typed afresh, the other fields kept.
  static void correct_make(PtySession& copy, std::string_view make) {
    copy.type("\x19");
    copy.type(std::string(make) + "\r");
    for (int i = 0; i < 8; ++i) copy.press(VTERM_KEY_ENTER);
  }

  // A command of the program on the test's database, without a terminal.
  test::Finished on_server(std::vector<std::string> args, const std::filesystem::path& dir) const {
    args.insert(args.begin(), {"--database", db.role_conninfo()});
    return test::run_without_terminal(AVTO_BINARY, args, dir, {"AVTO_DATABASE"});
  }

  static void type_record(PtySession& copy, std::string_view make) {
    copy.type(std::string(make) + "\r1985\r10234\r20567\rА123АА\rИванов\rИван\rИванович\rЮжный\r");
  }

  // Browses the register: its rows' first columns, then back to the menu.
  static void expect_browse(PtySession& copy, const std::vector<std::string>& rows) {
    pick(copy, MainItem::browse);
    expect_browse_rows(copy, rows);
  }

  static void end(PtySession& copy) { quit_from_main_menu(copy); }

  void enter_at_once(int copies, int rounds);

  test::TestDatabase db;
  test::TempDir office{"avto-office"};
  std::optional<PtySession> first;
  std::optional<PtySession> second;
};

// The second copy's form shows number 1, which the first takes meanwhile:
// the record gets 2 and the message says so; each copy then browses both.
TEST_F(SharedRegister, TwoCopiesEnteringGetNumbersOfTheirOwnAndSeeEachOthersRecords) {
  PtySession& a = start(first);
  PtySession& b = start(second);
  pick(b, MainItem::new_record);
  wait_text(b, 2, " ПОРЯДКОВЫЙ НОМЕР      : 1");
  pick(a, MainItem::new_record);
  wait_text(a, 2, " ПОРЯДКОВЫЙ НОМЕР      : 1");
  type_record(a, "Волга");
  wait_main_menu(a);
  type_record(b, "Чайка");
  wait_text(b, 10, "Запись внесена под номером 2.");
  b.type("x");
  wait_main_menu(b);
  expect_browse(a, {"║1 ║Волга", "║2 ║Чайка"});
  expect_browse(b, {"║1 ║Волга", "║2 ║Чайка"});
  EXPECT_EQ(db.admin("SELECT string_agg(number || make, ',' ORDER BY place) FROM avto_records"),
            "1Волга,2Чайка");
  end(a);
  end(b);
}

// Texts that would break a statement with its values spliced in, and every
// letter of code page 866, go to the server and to another copy as typed,
// and back again through that copy's correction form.
TEST_F(SharedRegister, TextsAreStoredOnTheServerAndShownElsewhereAsTyped) {
  const std::vector<std::string> texts = {"'; DROP TABLE avto_records; --",
                                          R"("А\'Б\\")",
                                          "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ",
                                          "абвгдеёжзийклмнопрстуфхцчшщъыьэюя",
                                          R"($1 %s \n E'\x41' ?)",
                                          "Южный"};
  const std::string stored =
      texts[0] + "|" + texts[1] + "|" + texts[2] + "|" + texts[3] + "|" + texts[4] + "|" + texts[5];
  const std::string on_server =
      "SELECT string_agg(concat_ws('|', make, plate, surname, first_name, patronymic, district), "
      "',') FROM avto_records";
  PtySession& a = start(first);
  PtySession& b = start(second);
  pick(a, MainItem::new_record);
  wait_text(a, 2, " ПОРЯДКОВЫЙ НОМЕР      : 1");
  a.type(texts[0] + "\r1985\r10234\r20567\r" + texts[1] + "\r" + texts[2] + "\r" + texts[3] + "\r" +
         texts[4] + "\r" + texts[5] + "\r");
  wait_main_menu(a);
  EXPECT_EQ(db.admin(on_server), stored);

  // A long value runs on under the columns after it until their values
  // overwrite it, as in every browse.
  expect_browse(
      b, {R"(║1 ║'; DROP T║1985a║10234║20567║"А\'Б\\"║АБВГДЕЁ║абвгдеёж║$1 %s \║Южный41' ║)"});
  choose_by_number(b, MainItem::correction);
  pick(b, value(1));
  const std::vector<std::string> form = {
      " МАРКА        : " + texts[0], " ГОД ВЫПУСКА  : 1985",        " N ДВИГАТЕЛЯ  : 10234",
      " N ШАССИ      : 20567",       " НОМЕРНОЙ ЗНАК: " + texts[1], " ФАМИЛИЯ      : " + texts[2],
      " ИМЯ          : " + texts[3], " ОТЧЕСТВО     : " + texts[4], " РАЙОН УЧЕТА  : " + texts[5]};
  for (std::size_t i = 0; i < form.size(); ++i) {
    wait_text(b, 4 + 2 * static_cast<int>(i), form[i]);
    b.press(VTERM_KEY_ENTER);
  }
  wait_main_menu(b);
  EXPECT_EQ(db.admin(on_server), stored);
  EXPECT_EQ(db.admin("SELECT count(*) FROM avto_records"), "1");
  end(a);
  end(b);
}

// A correction or a deletion of a record that another copy deleted or
// corrected after it was chosen changes nothing; the message says so and
// the register is refreshed.
TEST_F(SharedRegister, AChangeThatLosesToAnotherCopysChangeChangesNothing) {
  struct Case {
    const char* name;
    MainItem mine;
    MainItem theirs;
    std::string left;  // the register after theirs, as number and make
    std::vector<std::string> browsed;
  };
  const Case cases[] = {
      {"a correction that loses to a deletion", MainItem::correction, MainItem::deletion, "", {}},
      {"a deletion that loses to a correction",
       MainItem::deletion,
       MainItem::correction,
       "1Чайка",
       {"║1 ║Чайка    ║1985 ║"}},
  };
  const std::string register_now =
      "SELECT coalesce(string_agg(number || make, ','), '') FROM avto_records";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession& a = start(first);
    enter(a, "Волга");
    PtySession& b = start(second);

    // The record chosen up to the key that makes the change: its value for
    // a deletion, its form for a correction.
    const auto choose = [](PtySession& copy, MainItem command) {
      choose_by_number(copy, command);
      if (command == MainItem::deletion) return;
      pick(copy, value(1));
      wait_text(copy, 4, " МАРКА        : Волга");
    };
    const auto change = [](PtySession& copy, MainItem command) {
      if (command == MainItem::deletion)
        pick(copy, value(1));
      else
        correct_make(copy, "Чайка");
    };
    choose(a, c.mine);
    choose(b, c.theirs);
    change(b, c.theirs);
    wait_main_menu(b);
    ASSERT_EQ(db.admin(register_now), c.left);

    change(a, c.mine);
    wait_text(a, 9, "Запись изменена другим оператором.");
    wait_text(a, 10, "Изменение не внесено; база обновлена.");
    a.type("x");
    wait_main_menu(a);
    EXPECT_EQ(db.admin(register_now), c.left);
    expect_browse(a, c.browsed);
    end(a);
    end(b);
  }
}

// The save writes the server's register to the file; the load asks before
// it replaces every operator's records, the bar on not loading, and another
// copy sees the file's records after its next command.
TEST_F(SharedRegister, ASaveWritesTheServersRegisterAndALoadPutsAFileInPlaceOfEveryones) {
  PtySession& a = start(first);
  enter(a, "Волга");
  PtySession& b = start(second);
  enter(b, "Чайка");

  pick(a, MainItem::save);
  wait_text(a, 5, " Выбеpите ");
  pick(a, FileItem::avto_dat);
  wait_main_menu(a);
  const test::Finished file_csv = test::run_without_terminal(AVTO_BINARY, {"export", "avto.dat"},
                                                             a.directory(), {"AVTO_DATABASE"});
  const test::Finished server_csv = on_server({"export"}, a.directory());
  ASSERT_EQ(server_csv.status, 0) << server_csv.err;
  EXPECT_EQ(file_csv.status, 0) << file_csv.err;
  EXPECT_EQ(file_csv.out, server_csv.out);
  EXPECT_NE(file_csv.out.find("\r\n2,Чайка,"), std::string::npos) << file_csv.out;

  enter(b, "Москвич");
  const std::string records =
      "SELECT string_agg(number || make, ',' ORDER BY place) FROM avto_records";
  ASSERT_EQ(db.admin(records), "1Волга,2Чайка,3Москвич");

  const auto ask = [&] {
    pick(a, MainItem::load);
    wait_text(a, 5, " Выбеpите ");
    pick(a, FileItem::avto_dat);
    wait_text(a, 5, " Файл заменит записи всех операторов ");
    wait_text(a, 6, "  Нет, не загружать  ");
    wait_text(a, 7, "  Да, заменить все записи  ");
  };
  ask();
  EXPECT_TRUE(a.wait_for([&] { return a.cell(6, 17).bg == 7 && a.cell(7, 17).bg != 7; }))
      << "the bar on not loading";
  a.press(VTERM_KEY_ESCAPE);
  wait_main_menu(a);
  EXPECT_EQ(db.admin(records), "1Волга,2Чайка,3Москвич");
  ask();
  a.press(VTERM_KEY_ENTER);
  wait_main_menu(a);
  EXPECT_EQ(db.admin(records), "1Волга,2Чайка,3Москвич");
  ask();
  pick(a, AnswerItem::yes);
  wait_main_menu(a);
  EXPECT_EQ(db.admin(records), "1Волга,2Чайка");
  expect_browse(b, {"║1 ║Волга", "║2 ║Чайка"});
  expect_browse(a, {"║1 ║Волга", "║2 ║Чайка"});
  end(a);
  end(b);
}

// A record entered, or the message that names its number once another copy
// took the one the form showed, and the main menu again.
void finish_entry(PtySession& copy) {
  const auto told = [&] {
    return copy.row_text(10).find("Запись внесена под номером") != std::string::npos;
  };
  const auto menu = [&] { return main_menu_shown(copy); };
  ASSERT_TRUE(copy.wait_for([&] { return told() || menu(); })) << copy.screen_text();
  if (!told()) return;
  copy.type("x");
  ASSERT_TRUE(copy.wait_for(menu)) << copy.screen_text();
}

// The copies enter a record each per round, all at the same moment: every
// record is on the server once under a number of its own, and every copy
// browses all of them in the server's order. At most twelve records, which
// the browse shows on one screen.
void SharedRegister::enter_at_once(int copies, int rounds) {
  std::vector<std::optional<PtySession>> sessions(copies);
  for (std::optional<PtySession>& s : sessions) start(s);
  std::set<std::string> makes;
  for (int r = 1; r <= rounds; ++r) {
    for (std::optional<PtySession>& s : sessions) pick(*s, MainItem::new_record);
    for (int c = 0; c < copies; ++c) {
      const std::string make = "Копия" + std::to_string(c + 1) + "-" + std::to_string(r);
      makes.insert(make);
      wait_text(*sessions[c], 2, " ПОРЯДКОВЫЙ НОМЕР      : ");
      type_record(*sessions[c], make);
    }
    for (std::optional<PtySession>& s : sessions) finish_entry(*s);
  }
  const int total = copies * rounds;
  EXPECT_EQ(db.admin("SELECT count(*) || ',' || count(DISTINCT number) || ',' || "
                     "count(DISTINCT make) FROM avto_records"),
            std::to_string(total) + "," + std::to_string(total) + "," + std::to_string(total));
  // Each record as its browse row starts: the number padded to its column.
  const std::string listed = db.admin(
      "SELECT string_agg(rpad(number::text, 2) || '|' || make, ',' ORDER BY place) "
      "FROM avto_records");
  std::set<std::string> stored;
  std::vector<std::string> rows;
  for (std::size_t at = 0; at < listed.size();) {
    const std::size_t comma = std::min(listed.find(',', at), listed.size());
    const std::string item = listed.substr(at, comma - at);
    const std::size_t bar = item.find('|');
    stored.insert(item.substr(bar + 1));
    rows.push_back("║" + item.substr(0, bar) + "║" + item.substr(bar + 1));
    at = comma + 1;
  }
  EXPECT_EQ(stored, makes);
  for (std::optional<PtySession>& s : sessions) expect_browse(*s, rows);
  for (std::optional<PtySession>& s : sessions) end(*s);
}

// A server that cannot be used at the start: the error report with libpq's
// reason on the screen, status 1 after a key, the password nowhere; its
// cause the same in a Russian locale, in which libpq itself speaks Russian.
TEST_F(SharedRegister, AServerThatCannotBeUsedAtTheStartIsReportedWithoutThePassword) {
  const std::string wrong = "wrong-secret-93";
  const struct {
    const char* name;
    std::string conninfo;
    const char* headline;
    const char* reason;
  } cases[] = {
      {"a wrong password", db.role_conninfo(wrong), "Ошибка 3002: сервер базы отказал в доступе",
       "password authentication failed"},
      {"no server at the port", "host=127.0.0.1 port=1 dbname=x password=" + wrong,
       "Ошибка 3001: сервер базы недоступен", "Connection refused"},
  };
  for (const auto& c : cases)
    for (const test::Language* language : test::languages()) {
      SCOPED_TRACE(std::string(c.name) + ", " + language->name);
      PtySession copy(AVTO_BINARY, {"--database", c.conninfo}, {.env = language->variables});
      ASSERT_TRUE(copy.wait_for_text(10, c.headline)) << copy.screen_text();
      EXPECT_TRUE(copy.wait_for([&] {
        return copy.screen_text().find(c.reason) != std::string::npos;
      })) << copy.screen_text();
      EXPECT_EQ(copy.screen_text().find("в connect"), std::string::npos) << copy.screen_text();
      copy.type(" ");
      const std::optional<ExitStatus> status = copy.wait_exit();
      ASSERT_TRUE(status);
      EXPECT_EQ(*status, (ExitStatus{.exited = true, .code = 1}));
      EXPECT_EQ(copy.output().find(wrong), std::string::npos) << copy.output();
      EXPECT_EQ(copy.output().find(test::test_server().password), std::string::npos);
    }
}

// What the process list shows of a running copy: its arguments as
// /proc/PID/cmdline holds them, each ended by a NUL.
std::string process_arguments(pid_t pid) {
  return test::read_bytes("/proc/" + std::to_string(pid) + "/cmdline");
}

// A password in --database is crossed out of the process list as soon as
// the program runs, in each form a connection string gives it, while the
// program connects with it.
TEST_F(SharedRegister, APasswordOnTheCommandLineIsHiddenFromTheProcessList) {
  const test::TestServer& server = test::test_server();
  const std::string crossed(server.password.size(), 'x');
  const std::string at = "@127.0.0.1:" + server.port + "/" + db.name();
  const struct {
    std::string conninfo;
    std::string shown;
  } cases[] = {
      {db.role_conninfo(), db.role_conninfo(crossed)},
      {"postgresql://" + server.role + ":" + server.password + at,
       "postgresql://" + server.role + ":" + crossed + at},
      {"postgresql://" + server.role + at + "?password=" + server.password,
       "postgresql://" + server.role + at + "?password=" + crossed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--database", c.conninfo},
          std::vector<std::string>{"--database=" + c.conninfo}}) {
      PtySession copy(AVTO_BINARY, args, SessionOptions{.directory = office.path()});
      past_the_start(copy, "База загружена");
      const std::string listed = process_arguments(copy.pid());
      EXPECT_EQ(listed.find(server.password), std::string::npos) << listed;
      const std::string given = args.size() == 2 ? "--database" + std::string(1, '\0') + c.shown
                                                 : "--database=" + c.shown;
      EXPECT_EQ(listed, std::string(AVTO_BINARY) + '\0' + given + '\0');
      end(copy);
    }
  }
}

TEST_F(SharedRegister, FourCopiesEnteringThreeRecordsAtOnceGetNumbersOfTheirOwnAndSeeEveryRecord) {
  enter_at_once(4, 3);
}

TEST_F(SharedRegister, EightCopiesEnteringAtOnceGetNumbersOfTheirOwnAndSeeEveryRecord) {
  enter_at_once(8, 1);
}

}  // namespace
}  // namespace avto::e2e
