// An entry's number is given on the server by the rule of the record store;
// copies entering at once never share one, and none waits for another.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "server/server_tables.h"
#include "server/test_server.h"
#include "support/records.h"

namespace avto {
namespace {

using test::TestDatabase;

// Appends in the order given, so a case can put its highest number first, last or between others.
RecordStore store_of(const std::vector<std::int16_t>& numbers) {
  RecordStore store;
  for (const std::int16_t n : numbers) store.append_record(test::record(n));
  return store;
}

TEST(ServerNumbers, AnEntryGetsTheNumberTheRecordStoreWouldGive) {
  struct Case {
    std::vector<std::int16_t> numbers;
    std::int16_t next;
  };
  // The next number is one above the highest held, wherever that stands: 5, 3 gives 6, and -5
  // gives -4. Once 32767 is held there is nothing above it, so the lowest free positive number is
  // taken: 32767, 1, 2, 4 gives 3. An empty store starts at 1.
  const Case cases[] = {
      {{}, 1},
      {{1, 2, 7}, 8},
      {{5, 3}, 6},
      {{-5}, -4},
      {{-32768}, -32767},
      {{32767}, 1},
      {{32767, 1, 2, 4}, 3},
      {{32767, 1, 1, 5, 3, 2}, 4},
      {{2, 32767, -3, 0}, 1},
      {{32766}, 32767},
  };
  TestDatabase db;
  ServerTables server(db.admin_conninfo());
  for (const Case& c : cases) {
    const RecordStore store = store_of(c.numbers);
    // The table is checked against the record store first, so the server is compared with the
    // store's own rule.
    ASSERT_EQ(store.next_record_number(), c.next);
    server.replace_all(store);
    // The record carries 999, which no case expects, so a number copied from the record would
    // show.
    const Committed entered = server.enter(test::record(999, "new"), c.next);
    EXPECT_EQ(entered.number, c.next) << "after " << testing::PrintToString(c.numbers);
  }
}

// With 1 to 32767 all held, an entry is still accepted and repeats number 1, which makes 32768
// records.
TEST(ServerNumbers, WithEveryPositiveNumberTakenTheEntryGetsOne) {
  std::vector<std::int16_t> every;
  for (int n = 32767; n >= 1; --n) every.push_back(static_cast<std::int16_t>(n));
  TestDatabase db;
  ServerTables server(db.admin_conninfo());
  server.replace_all(store_of(every));
  EXPECT_EQ(server.enter(test::record(0), 1).number, 1);
  EXPECT_EQ(server.count(), 32768);
  // A number freed is found again, and so is one freed by another client.
  db.admin("DELETE FROM avto_records WHERE number = 20000");
  // The form's 1 is held and so is 32767, so the search from below finds the only gap, 20000.
  EXPECT_EQ(server.enter(test::record(0), 1).number, 20000);
  db.admin("UPDATE avto_records SET number = 0 WHERE number = 300");
  EXPECT_EQ(server.enter(test::record(0), 32767).number, 300);
  // 300 was filled by the entry before, so no positive number is free and 1 is given once more.
  EXPECT_EQ(server.enter(test::record(0), 32767).number, 1);
}

TEST(ServerNumbers, ANumberTakenMeanwhileByAnotherCopyGivesTheNextAndSaysBoth) {
  TestDatabase db;
  ServerTables first(db.admin_conninfo());
  ServerTables second(db.admin_conninfo());
  first.enter(test::record(0), 1);
  const std::int16_t shown = first.load().records.next_record_number();  // 2, on both screens
  EXPECT_EQ(second.enter(test::record(0, "B"), shown).number, 2);
  // The form still shows 2, which the other copy now holds, so the entry gets one above the
  // highest, 3.
  EXPECT_EQ(first.enter(test::record(0, "A"), shown).number, 3);
}

// The number the form showed is kept while no record holds it: a deletion
// meanwhile by another copy takes nothing from it.
TEST(ServerNumbers, TheFormsNumberIsKeptWhileNoRecordHoldsIt) {
  TestDatabase db;
  ServerTables first(db.admin_conninfo());
  ServerTables second(db.admin_conninfo());
  first.enter(test::record(0), 1);
  const Committed two = first.enter(test::record(0), 2);
  const std::int16_t shown = first.load().records.next_record_number();  // 3
  second.remove(two.row);
  // With 2 removed the highest number is 1 and the rule alone would give 2; the form's 3 is free
  // and wins.
  EXPECT_EQ(first.enter(test::record(0, "A"), shown).number, 3);
  EXPECT_EQ(first.enter(test::record(0, "B"), -7).number, -7) << "any number the form shows";
}

TEST(ServerNumbers, CopiesEnteringAtOnceGetUniqueNumbersAndEveryRecordOnce) {
  constexpr int copies = 8;
  constexpr int each = 40;
  TestDatabase db;
  { ServerTables creates(db.admin_conninfo()); }
  // Sized before the threads start: each thread writes only to its own element, so no lock is
  // needed.
  std::vector<std::vector<Committed>> given(copies);
  std::vector<std::string> failures(copies);
  std::vector<std::thread> threads;
  for (int c = 0; c < copies; ++c)
    threads.emplace_back([&, c] {
      try {
        ServerTables server(db.admin_conninfo());
        for (int i = 0; i < each; ++i) {
          VehicleRecord r = test::record(0, "copy " + std::to_string(c));
          r.plate = std::to_string(i);
          given[c].push_back(server.enter(r, 1));  // every form shows 1 first
        }
      } catch (const ServerError& e) {
        // An exception leaving a thread would end the whole test program, so the reason is kept
        // for the main thread to check after the joins.
        failures[c] = cp866_to_utf8(e.reason());
      }
    });
  for (std::thread& t : threads) t.join();
  for (const std::string& f : failures) ASSERT_EQ(f, "");

  const RegisterSnapshot all = ServerTables(db.admin_conninfo()).load();
  ASSERT_EQ(all.records.size(), static_cast<std::size_t>(copies * each));
  std::set<std::int16_t> numbers;
  std::set<std::string> records;
  for (const RecordView r : all.records.all_records()) {
    numbers.insert(r.number);
    records.insert(std::string(r.make) + "/" + std::string(r.plate));
  }
  EXPECT_EQ(numbers.size(), all.records.size());
  EXPECT_EQ(*numbers.begin(), 1);
  // 320 different numbers from 1 to 320 leave no gap.
  EXPECT_EQ(*numbers.rbegin(), copies * each);
  EXPECT_EQ(records.size(), all.records.size());
  // Each copy's entries in the order it made them, in the register and in
  // their numbers.
  for (int c = 0; c < copies; ++c) {
    // Compared as integers, since as text "10" would sort before "9".
    std::vector<int> plates;
    for (const RecordView r : all.records.all_records())
      if (r.make == "copy " + std::to_string(c)) plates.push_back(std::stoi(std::string(r.plate)));
    EXPECT_TRUE(std::ranges::is_sorted(plates));
    EXPECT_TRUE(std::ranges::is_sorted(given[c], {}, &Committed::number));
  }
}

}  // namespace
}  // namespace avto
