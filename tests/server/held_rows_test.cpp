#include "server/held_rows.h"

#include <gtest/gtest.h>

#include <vector>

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

// The places of the rows held follow the store's order, so that a row that
// committed late finds which records come after it; forgetting most of a
// large register's rows keeps the rest found.
TEST(HeldRows, TellsWhichRecordsComeAfterAPlace) {
  HeldRows rows;
  EXPECT_EQ(rows.last_place(), 0);
  for (std::uint32_t i = 1; i <= 1000; ++i) rows.hold(RecordRef{i}, {i + 100, 1}, i * 10);
  EXPECT_EQ(rows.refs_after(9975),
            (std::vector<RecordRef>{RecordRef{998}, RecordRef{999}, RecordRef{1000}}));
  rows.forget(RecordRef{999});
  rows.forget(RecordRef{1000});
  EXPECT_EQ(rows.last_place(), 9980);
  EXPECT_EQ(rows.refs_after(9975), std::vector<RecordRef>{RecordRef{998}});
  for (std::uint32_t i = 1; i <= 900; ++i) rows.forget(RecordRef{i});
  EXPECT_EQ(rows.ref_of(1050), RecordRef{950});
  EXPECT_EQ(rows.place_of(RecordRef{950}), 9500);
  EXPECT_EQ(rows.row_of(RecordRef{900}), std::nullopt);
  EXPECT_EQ(rows.refs_after(0).size(), 98u);
}

}  // namespace
}  // namespace avto
