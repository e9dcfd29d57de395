// The register's history, written by the server for every writer: when,
// which role, from which address and program, and the record before and
// after each change.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/server_tables.h"
#include "server/sql_client.h"
#include "server/test_server.h"
#include "support/records.h"

namespace avto {
namespace {

using test::TestDatabase;

// An entry as a line of what the test looks at.
std::string summary(const HistoryEntry& e) {
  std::string line =
      e.role + " " + (e.address.empty() ? "socket" : e.address) + " " + e.program + " " + e.kind;
  if (!e.before.empty()) line += " " + e.before[0] + "/" + e.before[1];
  if (!e.after.empty()) line += " " + e.after[0] + "/" + e.after[1];
  return line + (e.at.size() == 19 ? "" : " (no time)");
}

TEST(ServerHistory, EveryChangeIsWrittenDownWithWhoMadeItFromWhere) {
  TestDatabase db;
  db.let_role_create();
  const std::string clerk = test::test_server().role;
  ServerTables program(db.role_conninfo());
  program.enter(test::record(1, "Volga"), 1);
  program.enter(test::record(2, "Niva"), 2);
  test::SqlClient script(db.admin_conninfo() + " application_name=nightly-script");
  script.value("UPDATE avto_records SET make = 'Moskvich' WHERE number = 1");
  program.remove(program.load().rows[0]);

  std::vector<std::string> all;
  for (const HistoryEntry& e : program.history()) all.push_back(summary(e));
  const std::string admin = test::test_server().admin;
  EXPECT_EQ(all, (std::vector<std::string>{
                     clerk + " 127.0.0.1 avto added 1/Volga",
                     clerk + " 127.0.0.1 avto added 2/Niva",
                     admin + " socket nightly-script changed 1/Volga 1/Moskvich",
                     clerk + " 127.0.0.1 avto removed 2/Niva",
                 }));

  std::vector<std::string> first;
  for (const HistoryEntry& e : program.history(1)) first.push_back(summary(e));
  EXPECT_EQ(first, (std::vector<std::string>{
                       clerk + " 127.0.0.1 avto added 1/Volga",
                       admin + " socket nightly-script changed 1/Volga 1/Moskvich",
                   }));
  EXPECT_TRUE(program.history(7).empty());
}

}  // namespace
}  // namespace avto
