/*
 * Runs the deletion command on an in-memory register with scripted menu choices, then compares the
 * records that remain. A record is found through a field and a value of it, but what is removed is
 * the first record with the number of the one found; the tests with shared surnames and repeated
 * numbers keep to that rule. Some then enter a new record, to see which number is given next.
 */
#include "editing/deletion.h"

#include <gtest/gtest.h>

#include "editing/new_record.h"
#include "editing_fixture.h"

namespace avto {
namespace {

using test::record;
namespace key = test::key;

using test::value;
constexpr test::FieldItem by_number = test::FieldItem::number;
constexpr test::FieldItem by_surname = test::FieldItem::surname;

class Deletion : public ::testing::Test, protected test::EditingFixture {
 protected:
  CommandOutcome run() { return run_deletion_command(console, storage); }

  std::int16_t enter_new_record() {
    // The second to fourth values go to number prompts and have to be integers, or the form would
    // give up.
    for (const char* v : {"M", "1", "2", "3", "P", "S", "F", "O", "D"})
      terminal.type(v).type(key::enter);
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
    // stand in a function that returns one.
    EXPECT_EQ(run_new_record_command(console, storage), CommandOutcome::completed);
    return store.all_records().back().number;
  }
};

TEST_F(Deletion, RemovesTheChosenRecordAndLeavesTheOthersInOrder) {
  fill(5);
  pick(by_number);
  pick(value(3));
  ASSERT_EQ(run(), CommandOutcome::completed);
  EXPECT_EQ(numbers(), (std::vector<std::int16_t>{1, 2, 4, 5}));
  EXPECT_EQ(console.windows.depth(), 1) << "the deletion window is removed";
  // The gap at 3 is not filled: the largest number left is 5, so 6 comes next.
  EXPECT_EQ(enter_new_record(), 6);
}

TEST_F(Deletion, TheLargestNumberIsGivenAgain) {
  fill(5);
  pick(by_number);
  pick(value(5));
  ASSERT_EQ(run(), CommandOutcome::completed);
  // With 5 deleted the largest number is 4, so 5 is free to be given again.
  EXPECT_EQ(enter_new_record(), 5);
}

TEST_F(Deletion, ASharedSurnameDeletesTheFirstHolderEachTime) {
  fill(3);
  VehicleRecord a = record(4), b = record(5);
  a.surname = b.surname = "Petrov";
  store.append_record(a);
  store.append_record(b);
  pick(by_surname);
  pick(value(4));  // the first "Petrov" entry
  // Queued before the first run, which reads only its own two choices and leaves these to the
  // second. With record 4 gone, record 5 has moved up to be the fourth entry.
  pick(by_surname);
  pick(value(4));  // now the only one
  ASSERT_EQ(run(), CommandOutcome::completed);
  EXPECT_EQ(numbers(), (std::vector<std::int16_t>{1, 2, 3, 5}));
  ASSERT_EQ(run(), CommandOutcome::completed);
  EXPECT_EQ(numbers(), (std::vector<std::int16_t>{1, 2, 3}));
}

TEST_F(Deletion, RemovesTheFirstRecordWithTheNumberOfTheRecordFound) {
  VehicleRecord first = record(3), second = record(3);
  second.surname = "Petrov";
  store.append_record(record(1));
  store.append_record(first);
  store.append_record(second);
  pick(by_surname);
  pick(value(3));  // "Petrov", held by the second record numbered 3
  ASSERT_EQ(run(), CommandOutcome::completed);
  ASSERT_EQ(store.all_records().size(), 2u);
  // The surname leads to the record at index 2, but its number, 3, belongs first to the one at
  // index 1. That one goes, and the "Petrov" record moves up into its place.
  EXPECT_EQ(store.all_records()[1], second) << "the first record numbered 3 is the one removed";
}

TEST_F(Deletion, OfTwoIdenticalRecordsRemovesOnlyTheFirst) {
  store.append_record(record(1, "twin"));
  store.append_record(record(2));
  store.append_record(record(1, "twin"));
  pick(by_number);
  pick(value(3));
  ASSERT_EQ(run(), CommandOutcome::completed);
  // The third entry was chosen, yet the record at the front went: removing the chosen one itself
  // would have left 1, 2.
  EXPECT_EQ(numbers(), (std::vector<std::int16_t>{2, 1}));
}

TEST_F(Deletion, DeletingTheOnlyRecordThenAnotherDeletionGivesUp) {
  fill(1);
  pick(by_number);
  pick(value(1));
  // Left in the script for the second run, which finds the register empty and so has no value to
  // offer.
  terminal.type(key::enter);
  ASSERT_EQ(run(), CommandOutcome::completed);
  EXPECT_TRUE(store.all_records().empty());
  EXPECT_EQ(run(), CommandOutcome::gave_up);
  EXPECT_EQ(console.windows.current_number(), 2) << "the deletion window stays on the screen";
}

TEST_F(Deletion, EscInAMenuGivesUpWithTheStoreUnchanged) {
  fill(2);
  pick(by_number);
  // The field is already chosen, so this Esc closes the list of values, not the field menu.
  terminal.type(key::esc);
  EXPECT_EQ(run(), CommandOutcome::gave_up);
  EXPECT_EQ(numbers(), (std::vector<std::int16_t>{1, 2}));
}

}  // namespace
}  // namespace avto
