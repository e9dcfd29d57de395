// The real program's commands on the register of a PostgreSQL server
// (--database, AVTO_DATABASE), run without a terminal against the
// throwaway server: what they print, what they leave on the server, and
// what they say when the server cannot be used, in English and in Russian
// (the server's own words, which follow them, in its language).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "records/record_store.h"
#include "server/clerk_grants.h"
#include "server/schema.h"
#include "server/server_tables.h"
#include "server/test_server.h"
#include "storage/database_file.h"
#include "support/files.h"
#include "support/languages.h"
#include "support/records.h"
#include "support/run_program.h"

namespace avto {
namespace {

using test::expect_success;
using test::Finished;
using test::Language;
using test::languages;
using test::TestDatabase;

const std::string header =
    "number,make,year,engine_no,chassis_no,plate,surname,first_name,patronymic,district\r\n";

// The test's database, whose tables the plain role may create, and a
// working directory of its own.
class ServerCommandLine : public ::testing::Test {
 protected:
  ServerCommandLine() { db.let_role_create(); }

  // The program, in English unless another language is named, with no
  // server named in its environment unless the test names one there. What
  // check says is in that language alone.
  Finished run(const std::vector<std::string>& args, std::vector<std::string> environment = {},
               const Language& language = test::english()) const {
    std::vector<std::string> entries = language.entries();
    entries.emplace_back("AVTO_DATABASE");
    entries.insert(entries.end(), environment.begin(), environment.end());
    const Finished finished = test::run_without_terminal(AVTO_BINARY, args, dir.path(), entries);
    if (std::ranges::find(args, "check") != args.end()) {
      EXPECT_EQ(test::mixed_lines(finished.out, language, {db.name()}), std::vector<std::string>{})
          << finished.out;
    }
    return finished;
  }
  // A command on the test's database, as the plain role.
  Finished on_server(std::vector<std::string> args,
                     const Language& language = test::english()) const {
    args.insert(args.begin(), {"--database", db.role_conninfo()});
    return run(args, {}, language);
  }
  // How check names the test's database.
  std::string place(const Language& language = test::english()) const {
    return language.said("database " + db.name() + " on 127.0.0.1 port ",
                         "база " + db.name() + " на 127.0.0.1, порт ") +
           test::test_server().port;
  }

  void put(const std::string& name, const std::string& bytes) const { dir.write_file(name, bytes); }
  std::string bytes_of(const std::string& name) const { return dir.read_file(name); }
  void save(const std::string& name, const std::vector<VehicleRecord>& records) const {
    RecordStore store;
    for (const VehicleRecord& r : records) store.append_record(r);
    save_records(store, (dir.path() / name).string());
  }
  // The register on the server, as a file export would write it.
  std::string server_csv() const {
    const Finished r = on_server({"export"});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  }

  TestDatabase db;
  test::TempDir dir{"server_command_line_test"};
};

// One line on standard error that starts as given, in the program's words
// of the language, nothing on standard output, status 1.
void expect_failure_starting(const Finished& run, const std::string& starts,
                             const Language& language = test::english(),
                             const std::vector<std::string>& data = {}) {
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(run.err.starts_with(starts)) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  EXPECT_EQ(test::mixed_lines(starts, language, data), std::vector<std::string>{}) << starts;
}

// "database server: " and the reason, in the language.
std::string server_failure(const Language& language, const std::string& english,
                           const std::string& russian) {
  return "avto: " + language.said("database server: " + english, "сервер базы: " + russian);
}

std::string row(int number, const std::string& make) {
  return std::to_string(number) + "," + make + ",1985,1,2,А1,Иванов,Иван,Иванович,Южный\r\n";
}

// The tables, made by the administrator, with the grants README gives the
// operators' role.
void make_tables(const TestDatabase& db) {
  const std::string role = test::test_server().role;
  db.admin(std::string(schema_sql()) + test::clerk_grants(role));
}

TEST_F(ServerCommandLine, CheckCountsTheRecordsOnTheServer) {
  put("three.csv", header + row(1, "Волга") + row(2, "Нива") + row(3, "Ока"));
  expect_success(on_server({"import", "three.csv"}), "");
  for (const Language* language : languages()) {
    SCOPED_TRACE(language->name);
    const std::string three = place(*language) + language->said(": 3 records\n", ": 3 записи\n");
    expect_success(on_server({"check"}, *language), three);
    // The option may also follow the command.
    expect_success(run({"check", "--database", db.role_conninfo()}, {}, *language), three);
  }
  EXPECT_EQ(db.admin("SELECT count(*) FROM avto_records"), "3");
}

// A distant office's connection string: the server's certificate checked
// against its authority, and a wrong authority refused with its reason.
TEST_F(ServerCommandLine, CheckOverTlsVerifiesTheServersCertificate) {
  make_tables(db);
  const auto verifying = [&](const std::string& ca) {
    return db.role_conninfo() + " sslmode=verify-full sslrootcert=" + test::conninfo_value(ca);
  };
  expect_success(run({"--database", verifying(test::test_server().ca), "check"}),
                 place() + ": 0 records\n");
  for (const Language* language : languages())
    expect_failure_starting(
        run({"--database", verifying(test::test_server().other_ca), "check"}, {}, *language),
        server_failure(*language,
                       "the server's certificate is not signed by a trusted certificate "
                       "authority: ",
                       "сертификат сервера не подписан доверенным центром сертификации: «"),
        *language);
}

// What reads the register never makes or changes a table: without them, or
// with one missing, or a row that a load cannot read, it says so and fails.
TEST_F(ServerCommandLine, TheReadingCommandsMakeNoTablesAndFailOnWhatALoadWouldRefuse) {
  const std::vector<std::vector<std::string>> reading = {{"check"}, {"export", "-o", "out.csv"}};
  const auto expect_refused = [&](const std::string& english, const std::string& russian) {
    for (const Language* language : languages())
      for (const std::vector<std::string>& command : reading) {
        SCOPED_TRACE(language->name + ", " + english + ", " + command[0]);
        expect_failure_starting(on_server(command, *language),
                                server_failure(*language, english, russian), *language);
      }
    EXPECT_EQ(dir.entries(), std::vector<std::string>{}) << "nothing written";
  };
  expect_refused("the database has no tables of the register: an administrator creates them\n",
                 "в базе нет таблиц регистра: их создает администратор\n");
  EXPECT_EQ(db.admin("SELECT to_regclass('avto_schema') IS NULL"), "t") << "none made";

  put("one.csv", header + row(1, "Волга"));
  expect_success(on_server({"import", "one.csv"}), "");
  std::filesystem::remove(dir.path() / "one.csv");
  // A row written once an administrator dropped a rule is named by its key.
  db.admin(
      "ALTER TABLE avto_records DROP CONSTRAINT avto_texts_in_cp866; INSERT INTO avto_records "
      "(number, make, year, engine_no, chassis_no, plate, surname, first_name, patronymic, "
      "district) VALUES (2, 'Wei\u00df€', 1, 2, 3, 'p', 's', 'f', 'o', 'd')");
  const std::string key = db.admin("SELECT key FROM avto_records WHERE number = 2");
  for (const Language* language : languages())
    for (const std::vector<std::string>& command : reading)
      expect_failure_starting(
          on_server(command, *language),
          "avto: " + place(*language) +
              language->said(": 1 of the rows of avto_records cannot be read as records (a NULL, "
                             "or a text that code page 866 cannot hold): keys ",
                             ": 1 строка avto_records не читается как запись (в ней NULL или "
                             "текст, которого нет в кодовой странице 866): ключ ") +
              key + "\n",
          *language, {db.name()});
  EXPECT_EQ(dir.entries(), std::vector<std::string>{}) << "nothing written";
  db.admin("DELETE FROM avto_records WHERE number = 2; REVOKE SELECT ON avto_changes FROM " +
           test::test_server().role);
  // The server's own words after the program's, quoted in Russian.
  expect_refused("no privileges: ERROR:  permission denied for table avto_changes\n",
                 "нет прав: «ERROR:  permission denied for table avto_changes»\n");
  db.admin("DROP TABLE avto_changes CASCADE");
  expect_refused("the database lacks the register's table avto_changes\n",
                 "в базе нет таблицы регистра avto_changes\n");
}

// One line per change, oldest first: when, who, from where, with what,
// and the record; only a record's own with its number; a file has none.
TEST_F(ServerCommandLine, HistoryTellsEveryChangeInOrderAndAFileSaysItKeepsNone) {
  put("two.csv", header + row(1, "Волга") + row(2, "Нива"));
  expect_success(on_server({"import", "two.csv"}), "");
  db.admin("UPDATE avto_records SET make = 'Ока' WHERE number = 2");
  const std::string who = "  " + test::test_server().role + "  127.0.0.1  avto  ";
  const std::string fields = ", 1985, 1, 2, \"А1\", \"Иванов\", \"Иван\", \"Иванович\", \"Южный\"";
  for (const Language* language : languages()) {
    SCOPED_TRACE(language->name);
    const Finished all = on_server({"history"}, *language);
    ASSERT_EQ(all.status, 0) << all.err;
    const std::vector<std::string> expected = {
        who + language->said("added record", "внесена запись") + " 1: 1, \"Волга\"" + fields,
        who + language->said("added record", "внесена запись") + " 2: 2, \"Нива\"" + fields,
        "  " + test::test_server().admin +
            language->said("  local  ?  changed record", "  локально  ?  исправлена запись") +
            " 2: 2, \"Нива\"" + fields + " -> 2, \"Ока\"" + fields,
    };
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < all.out.size();) {
      const std::size_t end = all.out.find('\n', at);
      // After the server's time: "YYYY-MM-DD HH:MM:SS".
      lines.push_back(all.out.substr(at + 19, end - at - 19));
      at = end + 1;
    }
    EXPECT_EQ(lines, expected) << all.out;
    const Finished second = on_server({"history", "2"}, *language);
    EXPECT_EQ(std::ranges::count(second.out, '\n'), 2) << second.out;

    expect_failure_starting(
        run({"history"}, {}, *language),
        language->said("avto: avto.dat: a register in a file keeps no history",
                       "avto: avto.dat: у регистра в файле нет истории изменений"),
        *language);
  }
}

TEST_F(ServerCommandLine, ImportFillsAnEmptyRegisterAndReplacesOneOnlyWithForce) {
  const std::string first = header + row(1, "Волга") + row(2, "Нива");
  const std::string second = header + row(7, "Москвич");
  put("first.csv", first);
  put("second.csv", second);
  expect_success(on_server({"import", "first.csv"}), "");
  EXPECT_EQ(server_csv(), first);

  for (const Language* language : languages()) {
    SCOPED_TRACE(language->name);
    const Finished refused = on_server({"import", "second.csv"}, *language);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "avto: " + place(*language) +
                  language->said(" holds records; --force replaces them\n",
                                 ": в регистре уже есть записи; --force заменяет их\n"));
    EXPECT_EQ(test::mixed_lines(refused.err, *language, {db.name()}), std::vector<std::string>{});
    EXPECT_EQ(server_csv(), first);
  }

  expect_success(on_server({"import", "second.csv", "--force"}), "");
  EXPECT_EQ(server_csv(), second);
  expect_success(on_server({"export", "-o", "out.csv"}), "");
  EXPECT_EQ(bytes_of("out.csv"), second);
}

// Every row is checked before the server is written; a row the server
// cannot store (a text with a NUL byte, which a file holds) rolls the whole
// import back, even one with --force that had emptied the register.
TEST_F(ServerCommandLine, ABadRowLeavesTheRegisterOnTheServerAsItWas) {
  const std::string old = header + row(9, "Старая");
  put("old.csv", old);
  expect_success(on_server({"import", "old.csv"}), "");

  std::vector<VehicleRecord> many;
  for (int i = 1; i <= 2500; ++i) many.push_back(test::numbered(static_cast<std::int16_t>(i)));
  many[1999].surname = std::string("nul\0byte", 8);
  save("nul.dat", many);
  ASSERT_EQ(run({"export", "nul.dat", "-o", "nul.csv"}).status, 0);
  struct Case {
    const char* what;
    std::string csv;
    std::string english;
    std::string russian;
  };
  const Case cases[] = {
      {"a short row", header + row(1, "Волга") + "2,Волга,1985\r\n",
       "avto: data.csv, row 3: 3 fields, not 10\n", "avto: data.csv, строка 3: 3 поля вместо 10\n"},
      {"a character outside code page 866", header + row(1, "Волга €"),
       "avto: data.csv, row 2: make: \"€\" (U+20AC) has no byte in code page 866\n",
       "avto: data.csv, строка 2: make: «€» (U+20AC) нет в кодовой странице 866\n"},
      {"a NUL byte in row 2001", bytes_of("nul.csv"),
       "avto: database server: a text of the record holds a byte 0, which the server does not "
       "store",
       "avto: сервер базы: в тексте записи байт 0, которого сервер не хранит"},
  };
  for (const Language* language : languages())
    for (const Case& c : cases) {
      SCOPED_TRACE(language->name + ", " + c.what);
      put("data.csv", c.csv);
      expect_failure_starting(on_server({"import", "data.csv", "--force"}, *language),
                              language->said(c.english, c.russian), *language, {"data.csv"});
      EXPECT_EQ(server_csv(), old);
    }
}

// A file's register goes through import, the server and export byte for
// byte, whatever its texts hold; none of it is ever taken as SQL.
TEST_F(ServerCommandLine, TextsComeBackFromTheServerByteForByte) {
  std::string every_byte;  // but NUL, which the server refuses, and CR, which no file holds
  for (int b = 1; b < 256; ++b)
    if (b != '\r') every_byte.push_back(static_cast<char>(b));
  std::vector<VehicleRecord> records = {
      {1, "\"quoted\" \"\"twice\"\"", 2, 3, 4, "a\\b\\\\c\\n", "'; DROP TABLE avto_records; --",
       "Robert'); DROP TABLE avto_changes;--", "$1 $$ %s \\x00", " edges "},
      {-32768, every_byte, 32767, -1, 0, every_byte, every_byte, every_byte, every_byte,
       every_byte},
      test::passport(3, "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ", 0, 0, 0,
                     "абвгдеёжзийклмнопрстуфхцчшщъыьэюя", "Ўў Єє Її", "№ ° ·", "", ""),
  };
  for (int i = 100; i < 1600; ++i) records.push_back(test::numbered(static_cast<std::int16_t>(i)));
  save("avto.dat", records);
  ASSERT_EQ(run({"export", "-o", "file.csv"}).status, 0);

  expect_success(on_server({"import", "file.csv"}), "");
  expect_success(on_server({"export", "-o", "server.csv"}), "");
  EXPECT_EQ(bytes_of("server.csv"), bytes_of("file.csv"));
  expect_success(run({"import", "server.csv", "copy.dat"}), "");
  EXPECT_EQ(bytes_of("copy.dat"), bytes_of("avto.dat"));

  EXPECT_EQ(db.admin("SELECT count(*) FROM avto_records"), std::to_string(records.size()));
  EXPECT_EQ(db.admin("SELECT surname FROM avto_records WHERE number = 1"),
            "'; DROP TABLE avto_records; --");
  EXPECT_EQ(db.admin("SELECT make || first_name FROM avto_records WHERE number = 3"),
            "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ№ ° ·");
}

// What schema prints is what an administrator runs where the operators'
// role may not create tables: with the least privileges granted, every
// command works. Printing it connects to no server.
TEST(ServerSchema, TheSqlThatSchemaPrintsMakesTablesThatARestrictedRoleWorksWith) {
  const test::TempDir dir("server_schema_test");
  const auto run = [&](const std::vector<std::string>& args,
                       const Language& language = test::english()) {
    std::vector<std::string> entries = language.entries();
    entries.emplace_back("AVTO_DATABASE");
    return test::run_without_terminal(AVTO_BINARY, args, dir.path(), entries);
  };
  const Finished schema = run({"schema"});
  ASSERT_EQ(schema.status, 0) << schema.err;
  EXPECT_EQ(schema.err, "");
  EXPECT_NE(schema.out.find("CREATE TABLE avto_records"), std::string::npos) << schema.out;
  expect_success(run({"--database", "host=127.0.0.1 port=1 password=Hidden-99", "schema"}),
                 schema.out);

  TestDatabase db;  // the plain role may not create tables in it
  const std::string role = test::test_server().role;
  dir.write_file("one.csv", header + row(1, "Волга"));
  for (const Language* language : languages())
    expect_failure_starting(
        run({"--database", db.role_conninfo(), "import", "one.csv"}, *language),
        server_failure(*language,
                       "the database has no tables of the register, and the role may not create "
                       "them: an administrator creates them: ",
                       "в базе нет таблиц регистра, а роль не может их создать: их создает "
                       "администратор: «"),
        *language);

  make_tables(db);
  const std::string place =
      "database " + db.name() + " on 127.0.0.1 port " + test::test_server().port;
  expect_success(run({"--database", db.role_conninfo(), "check"}), place + ": 0 records\n");
  expect_success(run({"--database", db.role_conninfo(), "import", "one.csv"}), "");
  expect_success(run({"--database", db.role_conninfo(), "import", "one.csv", "--force"}), "");
  expect_success(run({"--database", db.role_conninfo(), "export"}), header + row(1, "Волга"));
}

// A server that cannot be used: the reason on one line, status 1, no
// password anywhere, and nothing written, whichever command it was.
TEST_F(ServerCommandLine, AServerThatCannotBeUsedSaysWhyWithoutThePassword) {
  const std::string port = test::test_server().port;
  const std::string role = test::test_server().role;
  const std::string socket_dir = test::conninfo_value(test::test_server().directory);
  TestDatabase newer;
  newer.admin(std::string(schema_sql()) + "UPDATE avto_schema SET version = 3; GRANT SELECT ON " +
              "avto_schema TO " + role);
  const TestDatabase bare;  // no tables, and the role may not create them
  TestDatabase full;
  full.admin("ALTER DATABASE " + full.name() + " CONNECTION LIMIT 0");
  TestDatabase no_connect;
  no_connect.admin("REVOKE CONNECT ON DATABASE " + no_connect.name() + " FROM PUBLIC");
  struct Case {
    const char* what;
    std::string conninfo;
    std::vector<std::string> environment;
    std::string english;
    std::string russian;
  };
  const Case cases[] = {
      {"a wrong password",
       db.role_conninfo("Wrong-Secret 19"),
       {},
       "wrong password or role name: ",
       "неверный пароль или имя роли: «"},
      {"a wrong password in a URI",
       "postgresql://" + role + ":Wrong-Secret19@127.0.0.1:" + port + "/" + db.name(),
       {},
       "wrong password or role name: ",
       "неверный пароль или имя роли: «"},
      {"a wrong PGPASSWORD",
       "host=127.0.0.1 port=" + port + " user=" + role + " dbname=" + db.name(),
       {"PGPASSWORD=Wrong-Secret19"},
       "wrong password or role name: ",
       "неверный пароль или имя роли: «"},
      {"no server on the port",
       "host=127.0.0.1 port=1 user=u password=Wrong-Secret19 dbname=d",
       {},
       "the server accepts no connections: ",
       "сервер не принимает подключений: «"},
      {"no server at the socket",
       "host=" + socket_dir + " port=1 password=Wrong-Secret19",
       {},
       "the server is not running: ",
       "сервер не запущен: «"},
      {"a newer schema",
       newer.role_conninfo(),
       {},
       "the register's tables are newer than the program: version 3",
       "таблицы регистра новее программы: версия 3"},
      {"no tables and no right to create them",
       bare.role_conninfo(),
       {},
       "the database has no tables of the register",
       "в базе нет таблиц регистра"},
      {"no connection to spare",
       full.role_conninfo(),
       {},
       "all the connections the role or the database may have are taken: ",
       "заняты все подключения, разрешенные роли или базе: «"},
      {"no right to connect", no_connect.role_conninfo(), {}, "no privileges: ", "нет прав: «"},
  };
  put("in.csv", header + row(1, "Волга"));
  const std::vector<std::vector<std::string>> commands = {
      {"check"}, {"export", "-o", "out.csv"}, {"import", "in.csv", "--force"}};
  for (const Language* language : languages()) {
    for (const Case& c : cases) {
      for (const std::vector<std::string>& command : commands) {
        SCOPED_TRACE(language->name + ", " + c.what + ", " + command[0]);
        std::vector<std::string> args = {"--database", c.conninfo};
        args.insert(args.end(), command.begin(), command.end());
        const Finished r = run(args, c.environment, *language);
        expect_failure_starting(r, server_failure(*language, c.english, c.russian), *language);
        EXPECT_EQ(r.err.find("Secret"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(test::test_server().password), std::string::npos) << r.err;
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.csv"});
      }
    }
  }
  EXPECT_EQ(newer.admin("SELECT count(*) FROM avto_records"), "0");
}

// A read-only server (a standby, a database set read-only) lets the register
// be read and refuses a change in the operator's words, the server's after
// them.
TEST_F(ServerCommandLine, AReadOnlyServerIsReadAndRefusesAChangeSayingSo) {
  put("one.csv", header + row(1, "Волга"));
  expect_success(on_server({"import", "one.csv"}), "");
  db.admin("ALTER DATABASE " + db.name() + " SET default_transaction_read_only = on");
  expect_success(on_server({"check"}), place() + ": 1 record\n");
  put("two.csv", header + row(2, "Нива"));
  for (const Language* language : languages())
    expect_failure_starting(
        on_server({"import", "two.csv", "--force"}, *language),
        server_failure(*language, "the server takes no changes: ERROR:  cannot execute ",
                       "сервер не принимает изменений: «ERROR:  cannot execute "),
        *language);
  const Finished refused = on_server({"import", "two.csv", "--force"});
  EXPECT_NE(refused.err.find("in a read-only transaction"), std::string::npos) << refused.err;
  EXPECT_EQ(server_csv(), header + row(1, "Волга"));
}

TEST_F(ServerCommandLine, AvtoDatabaseNamesTheServerWhenTheCommandLineDoesNot) {
  const std::string port = test::test_server().port;
  const std::string role = test::test_server().role;
  const std::string password = test::test_server().password;
  save("avto.dat", {test::numbered(1), test::numbered(2)});
  make_tables(db);
  const std::string in_env = "AVTO_DATABASE=" + db.role_conninfo();
  expect_success(run({"check"}, {in_env}), place() + ": 0 records\n");
  // A FILE named, or --database, wins over the environment.
  expect_success(run({"check", "avto.dat"}, {in_env}), "avto.dat: 2 records\n");
  expect_success(
      run({"--database", db.role_conninfo(), "check"}, {"AVTO_DATABASE=host=127.0.0.1 port=1"}),
      place() + ": 0 records\n");
  // Empty, it names nothing.
  expect_success(run({"check"}, {"AVTO_DATABASE="}), "avto.dat: 2 records\n");
  // libpq's own variables fill in what the connection string leaves out.
  const std::vector<std::string> libpq = {"PGHOST=127.0.0.1", "PGPORT=" + port, "PGUSER=" + role,
                                          "PGPASSWORD=" + password, "PGDATABASE=" + db.name()};
  std::vector<std::string> with_libpq = libpq;
  with_libpq.push_back("AVTO_DATABASE=dbname=" + db.name());
  expect_success(run({"check"}, with_libpq), place() + ": 0 records\n");
  expect_success(run({"--database", "postgresql://", "check"}, libpq), place() + ": 0 records\n");

  // Without a command the register on the screen would start on the server,
  // which needs a terminal.
  for (const Language* language : languages()) {
    const Finished screen = run({}, {in_env}, *language);
    EXPECT_EQ(screen.status, 2);
    EXPECT_EQ(screen.err, "avto: " +
                              language->said("standard input and output must be a terminal",
                                             "стандартные ввод и вывод должны быть терминалом") +
                              "\n");
    EXPECT_EQ(screen.err.find(password), std::string::npos);
  }
}

}  // namespace
}  // namespace avto
