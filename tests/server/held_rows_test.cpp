#include "server/held_rows.h"

#include <gtest/gtest.h>

namespace avto {
namespace {

// The rows of a store's records, found by the ref a change names and by the
// key the change log names, as records come and go.
TEST(HeldRows, FindsEachRowByItsRecordAndByItsKey) {
  HeldRows rows;
  rows.hold(RecordRef{1}, {10, 1});
  rows.hold(RecordRef{2}, {30, 1});
  rows.hold(RecordRef{4}, {20, 5});
  rows.hold(RecordRef{3}, {40, 2});  // out of order, still found

  EXPECT_EQ(rows.row_of(RecordRef{4}), (RowId{20, 5}));
  EXPECT_EQ(rows.row_of(RecordRef{3}), (RowId{40, 2}));
  EXPECT_EQ(rows.ref_of(30), RecordRef{2});
  EXPECT_EQ(rows.row_of(RecordRef{5}), std::nullopt);
  EXPECT_EQ(rows.ref_of(50), std::nullopt);

  rows.forget(RecordRef{2});
  EXPECT_EQ(rows.row_of(RecordRef{2}), std::nullopt);
  EXPECT_EQ(rows.ref_of(30), std::nullopt);
  EXPECT_EQ(rows.row_of(RecordRef{3}), (RowId{40, 2})) << "the others stay";
  rows.forget(RecordRef{2});  // forgotten already: nothing happens

  rows.clear();
  EXPECT_EQ(rows.row_of(RecordRef{1}), std::nullopt);
}

}  // namespace
}  // namespace avto
