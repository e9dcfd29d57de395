// What a role of the server may do shows before the operator does anything.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/server_storage.h"
#include "server/server_tables.h"
#include "server/test_server.h"
#include "support/files.h"
#include "support/records.h"
#include "system/cp866.h"

namespace avto {
namespace {

using test::TestDatabase;

// A role of the test's own that may read the register and nothing more.
struct ReadingRole {
  explicit ReadingRole(const TestDatabase& database) : db(database), name("reader_" + db.name()) {
    db.admin("CREATE ROLE " + name + " LOGIN PASSWORD 'Reader-Secret-7'; GRANT SELECT ON " +
             "avto_schema, avto_records, avto_changes, avto_free_numbers TO " + name);
  }
  ~ReadingRole() { db.admin("DROP OWNED BY " + name + "; DROP ROLE " + name); }
  ReadingRole(const ReadingRole&) = delete;
  ReadingRole& operator=(const ReadingRole&) = delete;

  std::string conninfo() const {
    return "host=127.0.0.1 port=" + test::test_server().port + " user=" + name +
           " password=Reader-Secret-7 dbname=" + db.name();
  }

  const TestDatabase& db;
  std::string name;
};

// A role that may only read starts with the register, is told so at the
// start, and has every change refused before it is asked for; the
// operators' role is told nothing of it.
TEST(ServerRoles, ARoleThatMayOnlyReadIsToldSoAtTheStartAndMakesNoChange) {
  TestDatabase db;
  db.let_role_create();
  test::TempDir dir("avto-roles");
  test::InDirectory here(dir.path());
  ServerTables(db.role_conninfo()).enter(test::record(1, "seen"), 1);
  const ReadingRole reader(db);
  struct Case {
    const char* what;
    std::string conninfo;
    bool reads_only;
  };
  const Case cases[] = {
      {"the operators' role", db.role_conninfo(), false},
      {"a role that may only read", reader.conninfo(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordStore store;
    ServerStorage storage(store, c.conninfo);
    const Opening opening = storage.open();
    std::vector<std::string> reports;
    for (const Notice& report : opening.reports)
      for (const std::string& line : report.lines) reports.push_back(cp866_to_utf8(line));
    EXPECT_EQ(reports, c.reads_only ? std::vector<std::string>{"Только просмотр: у роли нет прав "
                                                               "на изменение записей базы."}
                                    : std::vector<std::string>{});
    EXPECT_EQ(storage.start(), Notices{});
    storage.load_at_start();
    EXPECT_EQ(store.size(), 1u) << "the register, to read";
    EXPECT_EQ(storage.changes_refused().has_value(), c.reads_only);
  }
}

}  // namespace
}  // namespace avto
