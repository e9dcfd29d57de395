// A connection over TLS to the test server, whose certificate its own
// authority signed: verify-full connects when the authority and the host
// name are right, and is refused with the reason named when either is wrong;
// the register's place says whether the connection is encrypted and whether
// it leaves this machine.

#include <gtest/gtest.h>

#include <string>

#include "server/server_tables.h"
#include "server/test_server.h"
#include "support/files.h"
#include "system/cp866.h"

namespace avto {
namespace {

using test::conninfo_value;
using test::TestDatabase;

// The plain role over TCP, with these settings after (and over) its own:
// host=127.0.0.1 and the rest.
std::string role_with(const TestDatabase& db, const std::string& settings) {
  return db.role_conninfo() + " " + settings;
}

std::string verify_full(const std::string& ca) {
  return "sslmode=verify-full sslrootcert=" + conninfo_value(ca);
}

TEST(Tls, ThePlaceSaysWhetherTheConnectionIsEncrypted) {
  TestDatabase db;
  db.let_role_create();
  const std::string ca = test::test_server().ca;
  struct Case {
    std::string conninfo;
    bool encrypted;
  };
  const Case cases[] = {
      {role_with(db, "host=localhost " + verify_full(ca)), true},
      // The certificate names the address too.
      {role_with(db, verify_full(ca)), true},
      {role_with(db, "sslmode=require"), true},
      {role_with(db, "host=localhost sslmode=disable"), false},
      // TLS is for TCP alone.
      {db.admin_conninfo() + " sslmode=prefer", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.conninfo);
    ServerTables server(c.conninfo);
    EXPECT_EQ(server.count(), 0);
    const ServerTables::Place place = server.place();
    EXPECT_EQ(place.encrypted, c.encrypted);
    EXPECT_TRUE(place.local) << place.host;
  }
}

// Each refusal names its reason in Russian, then libpq's words, and never
// shows the password.
TEST(Tls, AWrongAuthorityHostNameOrServerIsRefusedWithItsReason) {
  const TestDatabase db;
  const test::TestServer& server = test::test_server();
  const test::TempDir dir("tls_test");
  dir.write_file("not-a-certificate.crt", "avto\n");
  struct Case {
    std::string conninfo;
    std::string starts;
    std::string libpq;
  };
  const Case cases[] = {
      {role_with(db, "host=localhost " + verify_full(server.other_ca)),
       "сертификат сервера не подписан доверенным центром сертификации: ",
       "certificate verify failed"},
      {role_with(db,
                 "host=localhost sslmode=verify-ca sslrootcert=" + conninfo_value(server.other_ca)),
       "сертификат сервера не подписан доверенным центром сертификации: ",
       "certificate verify failed"},
      {role_with(db, "host=wrong.example hostaddr=127.0.0.1 " + verify_full(server.ca)),
       "сертификат сервера выдан на другое имя узла: ",
       "server certificate for \"localhost\" (and 1 other name) does not match host name "
       "\"wrong.example\""},
      {role_with(db, "host=localhost " + verify_full((dir.path() / "none.crt").string())),
       "нет или не читается сертификат центра сертификации (sslrootcert): ", "does not exist"},
      {role_with(db,
                 "host=localhost " + verify_full((dir.path() / "not-a-certificate.crt").string())),
       "нет или не читается сертификат центра сертификации (sslrootcert): ",
       "could not read root certificate file"},
      // The pooler speaks no TLS.
      {db.pooler_conninfo() + " sslmode=require",
       "сервер не поддерживает шифрование (TLS): ", "server does not support SSL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.conninfo);
    try {
      ServerTables tables(c.conninfo);
      ADD_FAILURE() << "connected";
    } catch (const ServerError& e) {
      EXPECT_EQ(e.kind(), ServerError::Kind::unreachable);
      const std::string reason = cp866_to_utf8(e.reason());
      EXPECT_TRUE(reason.starts_with(c.starts)) << reason;
      EXPECT_NE(reason.find(c.libpq), std::string::npos) << reason;
      EXPECT_EQ(reason.find(server.password), std::string::npos) << reason;
    }
  }
}

}  // namespace
}  // namespace avto
