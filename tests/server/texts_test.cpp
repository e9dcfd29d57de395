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
  // Each view is turned into a VehicleRecord, so that whole lists can be compared with ==, order
  // included.
  for (const RecordView r : store.all_records()) out.push_back(r);
  return out;
}

// A record whose every text is `text`.
VehicleRecord all_texts(std::int16_t number, const std::string& text) {
  // The numbers after the first text are the lowest and highest signed 16-bit values and zero, so
  // the ends of the range make the trip too.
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
  EXPECT_EQ(db.admin("SELECT count(*) FROM avto_changes"), "0");
}

// An INSERT of the ten fields by another client.
std::string insertion(const std::string& make, const std::string& surname = "'S'") {
  return "INSERT INTO avto_records (number, make, year, engine_no, chassis_no, plate, surname, "
         "first_name, patronymic, district) VALUES (1, " +
         make + ", 1990, 1, 2, 'P', " + surname + ", 'F', 'O', 'D')";
}

// The rules are the server's: whatever client writes a row the register
// cannot hold (a text code page 866 lacks, a NULL, a record whose line would
// not fit the database file), the server refuses it, naming the rule.
TEST(ServerTexts, TheServerRefusesFromAnyClientWhatTheRegisterCannotHold) {
  struct Case {
    const char* what;
    std::string make;  // as SQL
    const char* rule;
  };
  const Case cases[] = {
      {"a letter code page 866 lacks", "'Weiß'", "avto_texts_in_cp866"},
      {"an emoji", "'car 🚗'", "avto_texts_in_cp866"},
      {"a NULL", "NULL", "null"},
      {"a text longer than a line", "repeat('x', 44000)", "avto_line_fits_file"},
      {"quotes that the line escapes", "repeat('\"', 21890)", "avto_line_fits_file"},
  };
  TestDatabase db;
  { ServerTables creates(db.admin_conninfo()); }
  db.admin(insertion("repeat('\"', 21800)"));  // its line just fits
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      db.admin(insertion(c.make));
      FAIL() << "the server took it";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.rule), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(db.admin("SELECT count(*) FROM avto_records"), "1");
  EXPECT_EQ(ServerTables(db.admin_conninfo()).load().records.size(), 1u);
}

// Rows written before the rules, or once an administrator dropped them:
// the program leaves them out of the register, in a snapshot and in the
// feed, and lists their keys; it never reads them as something else, and
// the rows around them are read.
TEST(ServerTexts, ARowTheProgramCannotReadIsLeftOutAndNamedByItsKey) {
  TestDatabase db;
  ServerTables server(db.admin_conninfo());
  const FeedPosition seen = server.load().position;
  db.admin(
      "ALTER TABLE avto_records DROP CONSTRAINT avto_texts_in_cp866, DROP CONSTRAINT "
      "avto_no_nulls, ALTER COLUMN surname DROP NOT NULL");
  server.enter(test::record(1), 1);
  db.admin(insertion("'Müller €'"));
  db.admin(insertion("'M'", "NULL"));
  server.enter(test::record(2), 2);
  const std::string bad_keys = db.admin(
      "SELECT string_agg(key::text, ',' ORDER BY key) FROM avto_records WHERE surname IS NULL "
      "OR make <> 'M' AND NOT avto_in_cp866(make)");
  const auto keys = [](const std::vector<std::int64_t>& listed) {
    std::string text;
    for (const std::int64_t key : listed) text += (text.empty() ? "" : ",") + std::to_string(key);
    return text;
  };

  const RegisterSnapshot snapshot = server.load();
  EXPECT_EQ(keys(snapshot.unreadable), bad_keys);
  EXPECT_EQ(snapshot.records.size(), 2u);
  EXPECT_EQ(snapshot.rows.size(), 2u);

  const RegisterChanges changes = server.changes_since(seen);
  EXPECT_EQ(keys(changes.unreadable), bad_keys);
  ASSERT_EQ(changes.changes.size(), 4u);
  EXPECT_FALSE(changes.changes[1].now);
  EXPECT_FALSE(changes.changes[2].now);
  EXPECT_EQ(changes.changes[3].now->record, test::record(2));
}

}  // namespace
}  // namespace avto
