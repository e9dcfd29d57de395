#include "view/field_values.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "system/parallel_for.h"
#include "view/decimal_text.h"

namespace avto {

namespace {

// The decimal text of every 16-bit integer as far as the pass needs it, by
// the integer's bits: its length, and its first character, which alone
// decides what a typed character chooses (a decimal text has no capital).
struct DecimalShape {
  std::uint8_t length = 0;
  char lead = 0;
};
// Made at start: a constant expression of 65,536 steps is beyond what some
// compilers evaluate.
const std::array<DecimalShape, 1 << 16> decimal_shapes = [] {
  std::array<DecimalShape, 1 << 16> shapes{};
  for (int v = -32768; v <= 32767; ++v) {
    DecimalShape& shape = shapes[static_cast<std::uint16_t>(v)];
    int top = v < 0 ? -v : v;
    shape.length = v < 0 ? 2 : 1;
    for (; top >= 10; top /= 10) ++shape.length;
    shape.lead = v < 0 ? '-' : static_cast<char>('0' + top);
  }
  return shapes;
}();

std::string_view value_text(const RecordView& r, RecordField field, DecimalText& room) {
  if (!is_integer_field(field)) return text_field(r, field);
  room.assign(integer_field(r, field));
  return room.text();
}

}  // namespace

void FieldValues::Summary::join(const Summary& later) {
  longest = std::max(longest, later.longest);
  letters.join(later.letters);
}

FieldValues::FieldValues(const RecordStore& store, RecordField field)
    : store_(store), field_(field) {
  Summary summary = summarise<Summary>(
      count(), [this](int first, int last, Summary& slice) { add_slice(first, last, slice); });
  longest_ = summary.longest;
  letters_ = summary.letters;
}

int FieldValues::count() const {
  return static_cast<int>(store_.size());
}

std::string_view FieldValues::text(int k, std::string& room) const {
  DecimalText decimal;
  room = value_text(store_.all_records()[k], field_, decimal);
  return room;
}

int FieldValues::longest(int start) const {
  return std::max(start, longest_);
}

// Integers by their shapes: turned into text one by one, they would take
// longer than the rest of the pass.
void FieldValues::add_slice(int first, int last, Summary& summary) const {
  auto record = store_.all_records().begin() + first;
  for (int k = first; k < last; ++k, ++record) {
    if (is_integer_field(field_)) {
      const DecimalShape& shape =
          decimal_shapes[static_cast<std::uint16_t>(integer_field(*record, field_))];
      summary.longest = std::max(summary.longest, static_cast<int>(shape.length));
      summary.letters.add(k, std::string_view(&shape.lead, 1));
    } else {
      const std::string_view value = text_field(*record, field_);
      summary.longest = std::max(summary.longest, static_cast<int>(value.size()));
      summary.letters.add(k, value);
    }
  }
}

}  // namespace avto
