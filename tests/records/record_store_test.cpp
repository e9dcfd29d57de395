/*
 * Checks how a record store numbers, finds, replaces and removes its records. Most tests fill a
 * store in a known order, change it, and compare the list of record numbers left, which shows both
 * what is held and in which order. Records can be named by value, where the first equal one is
 * taken, or by the ref handed out on appending, where that very record is taken even if an equal
 * one stands before it. Refusals are checked together with the contents, since a refused change
 * must leave the store as it was.
 */
#include "records/record_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <vector>

#include "support/records.h"
#include "support/scripted_terminal.h"

namespace avto {
namespace {

using test::bare_record;
using test::record_numbers;

// The list order becomes the store order, and duplicates are kept. The refs from append_record are
// dropped here, so a test that needs them reads held_records() afterwards.
RecordStore store_of(std::initializer_list<std::int16_t> numbers) {
  RecordStore s;
  for (std::int16_t n : numbers) s.append_record(bare_record(n));
  return s;
}

// The next number is the largest held plus one, with no floor at 1: a store holding just -5 gives
// -4. Once 32767 is held there is no larger 16-bit number, and the smallest free positive one is
// given instead, so {32767, 1, 2, 4} gives 3.
TEST(NextRecordNumber, FollowsTheLargestNumber) {
  struct Case {
    const char* name;
    std::vector<std::int16_t> numbers;
    std::int16_t expected;
  };
  const Case cases[] = {
      {"empty store", {}, 1},
      {"1, 2, 7", {1, 2, 7}, 8},
      {"order does not matter", {5, 3}, 6},
      {"negative only", {-5}, -4},
      {"all below zero", {-32768, -2}, -1},
      {"largest 32767 with gaps", {32767, 1, 2, 4}, 3},
      {"largest 32767, first gap is 1", {32767, 2, -1, 0}, 1},
      {"largest 32767 duplicated", {32767, 32767, 1}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordStore s;
    for (std::int16_t n : c.numbers) s.append_record(bare_record(n));
    EXPECT_EQ(s.next_record_number(), c.expected);
  }
}

// With no gap left the answer is 1, a number already in use, so a caller can't take the result as
// proof that the number is free.
TEST(NextRecordNumber, EveryPositiveNumberTakenGivesOne) {
  RecordStore s;
  // The counter is an int because a 16-bit one could never exceed 32767 and end the loop.
  for (int n = 1; n <= 32767; ++n) s.append_record(bare_record(static_cast<std::int16_t>(n)));
  EXPECT_EQ(s.next_record_number(), 1);
}

// The number comes from the records held, not from a running counter: with 10 gone the largest is
// 9, and 10 is given out again.
TEST(NextRecordNumber, DeletingTheLargestGivesItAgain) {
  RecordStore s = store_of({1, 2, 7});
  // Each append raises the largest number for the next call, giving 8, 9 and 10 in turn.
  for (int i = 0; i < 3; ++i) s.append_record(bare_record(s.next_record_number()));
  EXPECT_EQ(record_numbers(s), (std::vector<std::int16_t>{1, 2, 7, 8, 9, 10}));
  ASSERT_TRUE(s.remove_record(bare_record(10)));
  EXPECT_EQ(s.next_record_number(), 10);
}

TEST(RemoveRecord, TakesOnlyTheFirstEqualRecord) {
  RecordStore s;
  s.append_record(bare_record(1));
  s.append_record(bare_record(2, "twin"));
  s.append_record(bare_record(3));
  s.append_record(bare_record(2, "twin"));
  EXPECT_TRUE(s.remove_record(bare_record(2, "twin")));
  // The order tells which twin went: 1, 3, 2 means the earlier one, while losing the later one
  // would have left 1, 2, 3.
  EXPECT_EQ(record_numbers(s), (std::vector<std::int16_t>{1, 3, 2}));
  EXPECT_TRUE(s.remove_record(bare_record(2, "twin")));
  EXPECT_FALSE(s.remove_record(bare_record(2, "twin")));
  EXPECT_EQ(record_numbers(s), (std::vector<std::int16_t>{1, 3}));
}

TEST(RemoveRecord, NeedsEveryFieldEqual) {
  RecordStore s;
  VehicleRecord r = bare_record(1);
  r.district = "X";
  s.append_record(r);
  VehicleRecord other = r;
  // One trailing blank is enough to make the records differ, so texts aren't trimmed before they
  // are compared.
  other.district = "X ";
  EXPECT_FALSE(s.remove_record(other));
  EXPECT_EQ(s.all_records().size(), 1u);
}

TEST(FindRecordsByField, ComparesTextsByteForByte) {
  using test::cp;
  RecordStore s;
  const std::string volga = cp("Волга");
  for (const std::string& make : {volga, volga + " ", cp("ВОЛГА"), cp("Boлгa"), volga}) {
    // The size before the append plus one numbers the records 1 to 5, so the numbers found below
    // are positions in the list above.
    VehicleRecord r = bare_record(static_cast<std::int16_t>(s.all_records().size() + 1), make);
    s.append_record(r);
  }
  std::vector<std::int16_t> found;
  for (const RecordView& r : s.find_records_by_field(RecordField::make, volga))
    found.push_back(r.number);
  // Not the trailing blank, not the capitals, not the Latin look-alikes "B", "o" and "a".
  EXPECT_EQ(found, (std::vector<std::int16_t>{1, 5}));
}

TEST(FindRecordsByField, ComparesIntegersByValueInStoreOrder) {
  RecordStore s;
  // The negative year has the same digits as the one searched for and must not match; records 1
  // and 3 do.
  for (std::int16_t year : {1985, 1990, 1985, -1985}) {
    VehicleRecord r = bare_record(static_cast<std::int16_t>(s.all_records().size() + 1));
    r.year = year;
    s.append_record(r);
  }
  std::vector<std::int16_t> found;
  for (const RecordView& r : s.find_records_by_field(RecordField::year, std::int16_t{1985}))
    found.push_back(r.number);
  EXPECT_EQ(found, (std::vector<std::int16_t>{1, 3}));

  const RecordStore by_number = store_of({4, 2, 4});
  int hits = 0;
  for (const RecordView& r : by_number.find_record_by_number(4)) hits += r.number == 4;
  EXPECT_EQ(hits, 2);
}

// A replacement doesn't keep its place: the first equal record leaves and the corrected one goes
// to the end, turning 2, 1, 2 into 1, 2, 2 with the remaining twin ahead of the new record.
TEST(ReplaceRecord, TakesOutTheFirstEqualAndAppends) {
  RecordStore s;
  s.append_record(bare_record(2, "twin"));
  s.append_record(bare_record(1));
  s.append_record(bare_record(2, "twin"));
  EXPECT_TRUE(s.replace_record(bare_record(2, "twin"), bare_record(2, "new")));
  EXPECT_EQ(record_numbers(s), (std::vector<std::int16_t>{1, 2, 2}));
  EXPECT_EQ(s.all_records()[1].make, "twin");
  EXPECT_EQ(s.all_records()[2].make, "new");

  // Nothing there, or a corrected text beyond what the store holds: nothing changes.
  EXPECT_FALSE(s.replace_record(bare_record(9), bare_record(9, "x")));
  VehicleRecord too_long = bare_record(1);
  too_long.make = std::string(65'536, 'x');
  // The text is one byte over the limit. The old record must still be there after the throw, or a
  // refused correction would lose it.
  EXPECT_THROW(s.replace_record(bare_record(1), too_long), std::length_error);
  EXPECT_EQ(record_numbers(s), (std::vector<std::int16_t>{1, 2, 2}));
  EXPECT_EQ(s.all_records()[0].make, "M");
}

// A change names its record by the ref the store gave it: the one chosen,
// not the first equal to it, wherever the records around it went since.
TEST(RecordRef, NamesOneRecordWhileOthersComeAndGo) {
  RecordStore s;
  const RecordRef first = s.append_record(bare_record(2, "twin"));
  s.append_record(bare_record(1));
  const RecordRef second = s.append_record(bare_record(2, "twin"));
  const RecordRef last = s.append_record(bare_record(3));

  // Removing by value would have taken the first twin and left 1, 2, 3.
  ASSERT_TRUE(s.remove_record(second)) << "the later of two equal records";
  EXPECT_EQ(record_numbers(s), (std::vector<std::int16_t>{2, 1, 3}));
  EXPECT_FALSE(s.remove_record(second)) << "gone, and its ref with it";
  EXPECT_FALSE(s.record(second));

  // The corrected record gets a ref of its own, returned here, while the old ref is spent and a
  // second replacement through it fails.
  const std::optional<RecordRef> corrected = s.replace_record(first, bare_record(2, "new"));
  ASSERT_TRUE(corrected);
  EXPECT_EQ(record_numbers(s), (std::vector<std::int16_t>{1, 3, 2}));
  EXPECT_EQ(s.record(*corrected)->make, "new");
  // This record has moved from index 3 to index 1 by now, so a ref is no position.
  EXPECT_EQ(s.record(last)->number, 3) << "still the same record";
  EXPECT_FALSE(s.replace_record(first, bare_record(5)));
  EXPECT_EQ(s.size(), 3u);

  // A store joined to another hands out refs of its own for what it took in.
  RecordStore more;
  more.append_record(bare_record(7));
  s.absorb(std::move(more));
  std::vector<RecordRef> refs;
  for (const HeldRecord& h : s.held_records()) refs.push_back(h.ref);
  // Sorted with no equal neighbours means strictly rising, hence no ref occurs twice. The absorbed
  // record comes last, so the final ref must lead to number 7.
  EXPECT_TRUE(std::ranges::is_sorted(refs));
  EXPECT_EQ(std::ranges::adjacent_find(refs), refs.end());
  EXPECT_EQ(s.record(refs.back())->number, 7);
}

// Many at once, as a refresh takes out what others removed: the rest keep
// their order and refs; refs given twice, in any order, or no longer held
// change nothing more.
TEST(RecordRef, ManyRecordsTakenOutAtOnceLeaveTheRestInOrder) {
  RecordStore s = store_of({1, 2, 3, 4, 5, 6});
  std::vector<RecordRef> refs;
  // Collected before anything is removed, so refs[i] stays the ref of record number i + 1.
  for (const HeldRecord& h : s.held_records()) refs.push_back(h.ref);
  s.remove_record(refs[0]);
  // Of the five refs just two count, those of records 5 and 2: one is already gone, one is a
  // repeat and 999 names nothing held.
  EXPECT_EQ(s.remove_records({refs[4], refs[1], refs[0], refs[4], RecordRef{999}}), 2u);
  EXPECT_EQ(record_numbers(s), (std::vector<std::int16_t>{3, 4, 6}));
  EXPECT_EQ(s.record(refs[5])->number, 6);
  EXPECT_EQ(s.remove_records({}), 0u);
  EXPECT_EQ(s.remove_records({refs[2], refs[3], refs[5]}), 3u);
  EXPECT_EQ(s.size(), 0u);
}

// The longest text is 65,535 bytes. One byte more throws and adds no record, and dropping that
// byte makes the same record acceptable.
TEST(RecordStore, ATextBeyondWhatItHoldsIsRefusedWhole) {
  RecordStore s;
  VehicleRecord r = bare_record(1);
  r.make = std::string(65'536, 'x');
  EXPECT_THROW(s.append_record(r), std::length_error);
  EXPECT_EQ(s.size(), 0u);
  r.make.pop_back();
  s.append_record(r);
  EXPECT_EQ(s.all_records()[0].make.size(), 65'535u);
}

}  // namespace
}  // namespace avto
