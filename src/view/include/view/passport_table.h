#pragma once

#include <cstdint>
#include <optional>

#include "records/record_fields.h"
#include "records/record_store.h"
#include "widgets/window_stack.h"

namespace avto {

// Which records the passport table lists: all of them, or those whose field
// equals a value (integers by value, texts byte for byte). Always in store
// order, each record at most once.
struct TableSelection {
  std::optional<RecordField> field;  // none: every record
  FieldValue value;

  static TableSelection all() { return {}; }
  static TableSelection by_number(std::int16_t n) { return {RecordField::number, n}; }
};

// Writes the framed passport table into the current window from the cursor:
// a line feed, the heading, one row per listed record, the bottom line and a
// line feed, so the cursor ends at column 0 of the row below the table.
// Every piece of a row is written in full at its column: a long value runs on
// until the next piece overwrites it, and past the window's last column it
// carries on to the next row, as all window output does.
void show_passport_table(WindowStack& window, const RecordStore& store,
                         const TableSelection& selection);

}  // namespace avto
