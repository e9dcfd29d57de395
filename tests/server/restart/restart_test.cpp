// The server stopped at once and started again, on a server of this test's
// own: the calls in between fail with the reason, and the same connection
// object goes on by itself afterwards, with everything committed kept.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "server/server_register.h"
#include "server/test_server.h"
#include "support/records.h"

namespace avto {
namespace {

using test::TestDatabase;

void test_server(const std::string& command) {
  const std::string line = std::string("'") + AVTO_TEST_SERVER_SCRIPT + "' " + command + " '" +
                           std::getenv("AVTO_TEST_SERVER") + "'";
  ASSERT_EQ(std::system(line.c_str()), 0) << line;
}

std::string reason_of_entry(ServerRegister& server) {
  try {
    server.enter(test::record(0), 0);
  } catch (const ServerError& e) {
    EXPECT_EQ(e.kind(), ServerError::Kind::unreachable);
    return cp866_to_utf8(e.reason());
  }
  ADD_FAILURE() << "an entry was made without a server";
  return {};
}

TEST(ServerRestart, TheConnectionFailsWhileTheServerIsDownAndReconnectsWhenItIsBack) {
  TestDatabase db;
  db.let_role_create();
  ServerRegister operator_copy(db.role_conninfo());
  const EntryResult first = operator_copy.enter(test::record(0, "before"), 1);

  test_server("crash");
  const std::string broken = reason_of_entry(operator_copy);
  EXPECT_TRUE(broken.starts_with("связь с сервером потеряна: ")) << broken;
  // While it stays down, each call tries again and says why.
  const std::string down = reason_of_entry(operator_copy);
  EXPECT_TRUE(down.starts_with("сервер не принимает подключений: ")) << down;
  EXPECT_EQ(down.find(test::test_server().password), std::string::npos) << down;
  EXPECT_THROW(ServerRegister(db.role_conninfo()), ServerError);

  test_server("restart");
  const EntryResult after = operator_copy.enter(test::record(0, "after"), 2);
  EXPECT_EQ(after.number, 2);
  const RegisterSnapshot all = operator_copy.load();
  ASSERT_EQ(all.records.size(), 2u);
  EXPECT_EQ(all.rows[0], first.row);
  EXPECT_EQ(all.records.all_records()[1].make, "after");
}

}  // namespace
}  // namespace avto
