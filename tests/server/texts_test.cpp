// Texts reach the server as UTF-8 that other tools read, and come back byte
// for byte, whatever they hold; nothing in them is ever taken as SQL.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/record_fields.h"
#include "server/server_tables.h"
#include "server/test_server.h"
#include "support/records.h"

namespace avto {
namespace {

using test::TestDatabase;

std::vector<VehicleRecord> records_of(const RecordStore& store) {
  std::vector<VehicleRecord> out;
  for (const RecordView r : store.all_records()) out.push_back(r);
  return out;
}

// A record whose every text is `text`.
VehicleRecord all_texts(std::int16_t number, const std::string& text) {
  return {number, text, -32768, 32767, 0, text, text, text, text, text};
}

TEST(ServerTexts, EveryByteOfCodePage866ComesBackByteForByteInEveryTextField) {
  TestDatabase db;
  std::string every_byte;
  for (int b = 1; b < 256; ++b) every_byte.push_back(static_cast<char>(b));
  // One record per field, that field holding every byte, so that a fault
  // shows which column it is in.
  std::vector<VehicleRecord> entered;
  ServerTables writer(db.admin_conninfo());
  for (const FieldDescription& f : field_table) {
    if (!f.text) continue;
    VehicleRecord r = test::record(1);
    r.*f.text = every_byte;
    entered.push_back(r);
  }
  entered.push_back(all_texts(1, ""));
  for (const VehicleRecord& r : entered) writer.enter(r, 0);

  ServerTables reader(db.admin_conninfo());
  std::vector<VehicleRecord> read = records_of(reader.load().records);
  for (VehicleRecord& r : read) r.number = 1;
  EXPECT_EQ(read, entered);
}

TEST(ServerTexts, TheServerHoldsTheTextsAsUtf8ThatOtherToolsRead) {
  TestDatabase db;
  ServerTables server(db.admin_conninfo());
  server.enter(
      test::passport(1, "Волга ГАЗ-24", 1985, 1, 2, "А123ВС", "Щукин", "Ёж", "Эльдарович", "Южный"),
      1);
  EXPECT_EQ(db.admin("SELECT make || '|' || surname || '|' || first_name FROM avto_records"),
            "Волга ГАЗ-24|Щукин|Ёж");
  EXPECT_EQ(db.admin("SELECT length(patronymic) FROM avto_records"), "10");
}

TEST(ServerTexts, QuotesBackslashesAndSqlInTextsAreOnlyText) {
  TestDatabase db;
  ServerTables server(db.admin_conninfo());
  const std::vector<std::string> texts = {
      "'; DROP TABLE avto_records; --",
      "\"); DELETE FROM avto_changes; --",
      "\\'\\\\\\",
      "$1 $2 ::text",
      "O'Brien \"Люкс\" \\n",
      "'",
      "\\",
  };
  std::vector<VehicleRecord> entered;
  for (const std::string& text : texts) {
    entered.push_back(all_texts(static_cast<std::int16_t>(entered.size() + 1), text));
    server.enter(entered.back(), entered.back().number);
  }
  // Corrected and deleted the same way.
  RegisterSnapshot snapshot = server.load();
  entered.push_back(all_texts(1, "x'); DROP TABLE avto_schema; --"));
  ASSERT_EQ(server.correct(snapshot.rows[0], entered.back()).result, ChangeResult::made);
  entered.erase(entered.begin());

  EXPECT_EQ(records_of(ServerTables(db.admin_conninfo()).load().records), entered);
  EXPECT_EQ(db.admin("SELECT count(*) FROM avto_schema"), "1");
}

TEST(ServerTexts, ANulByteIsRefusedAndNothingIsStored) {
  TestDatabase db;
  ServerTables server(db.admin_conninfo());
  const VehicleRecord with_nul = all_texts(1, std::string("ab\0cd", 5));
  try {
    server.enter(with_nul, 1);
    FAIL() << "a NUL byte was sent";
  } catch (const ServerError& e) {
    EXPECT_EQ(e.kind(), ServerError::Kind::bad_record);
  }
  RecordStore load;
  load.append_record(test::record(1));
  load.append_record(with_nul);
  EXPECT_THROW(server.replace_all(load), ServerError);
  EXPECT_EQ(server.count(), 0);
  EXPECT_EQ(server.load().reached, 0);
}

// Written by another tool: a text the register cannot hold, or none at all
// once an administrator let the column take a NULL. Read in one snapshot
// or from the change log, the row is refused, naming its key and field,
// never read as something else.
TEST(ServerTexts, ARowTheRegisterCannotHoldIsRefusedNamingItsKeyAndField) {
  struct Case {
    const char* what;
    std::string surname;  // as SQL
    std::string reason;   // after the key
  };
  const Case cases[] = {
      {"a character code page 866 lacks", "'Müller €'",
       " в поле surname U+00FC, которого нет в кодовой странице 866"},
      {"a NULL", "NULL", " в поле surname нет значения (NULL)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestDatabase db;
    ServerTables server(db.admin_conninfo());
    const std::int64_t seen = server.load().reached;
    const EntryResult entered = server.enter(test::record(1), 1);
    db.admin(
        "ALTER TABLE avto_records ALTER COLUMN surname DROP NOT NULL; "
        "DELETE FROM avto_records; INSERT INTO avto_records "
        "(key, number, make, year, engine_no, chassis_no, plate, surname, first_name, "
        "patronymic, district, place, version) OVERRIDING SYSTEM VALUE VALUES (" +
        std::to_string(entered.row.key) + ", 1, 'M', 1, 1, 1, 'P', " + c.surname +
        ", 'F', 'O', 'D', 1, 1)");
    server.enter(test::record(2), 2);
    const std::string reason = "в записи с ключом " + std::to_string(entered.row.key) + c.reason;
    for (const bool snapshot : {true, false}) {
      SCOPED_TRACE(snapshot ? "in a snapshot" : "from the change log");
      try {
        if (snapshot)
          server.load();
        else
          server.changes_since(seen);
        FAIL() << "a row the register cannot hold was read";
      } catch (const ServerError& e) {
        EXPECT_EQ(e.kind(), ServerError::Kind::unreadable);
        EXPECT_EQ(cp866_to_utf8(e.reason()), reason);
      }
      // The rows after it were read off: the connection takes the next call.
      EXPECT_EQ(server.count(), 2);
    }
  }
}

}  // namespace
}  // namespace avto
