#pragma once

#include <string>
#include <string_view>

#include "records/record_fields.h"
#include "records/record_store.h"
#include "widgets/letter_index.h"
#include "widgets/menu_items.h"

namespace avto {

// The values menu's items: the field of every record, in store order,
// duplicates and empty texts kept, integers in decimal. Read from the store
// as they are shown. The longest text and the letters a typed character
// chooses by are gathered in one pass over the register on every core when
// the items are made, as the menu opens. Valid while the store is not
// changed.
class FieldValues final : public MenuItems {
 public:
  FieldValues(const RecordStore& store, RecordField field);

  int count() const override;
  std::string_view text(int k, std::string& room) const override;
  int longest(int start) const override;
  std::optional<int> match(std::uint8_t ch) const override { return letters_.match(ch); }

 private:
  // What the pass gathers of a slice of the values.
  struct Summary {
    int longest = 0;
    LetterIndex letters;
    void join(const Summary& later);
  };

  void add_slice(int first, int last, Summary& summary) const;

  const RecordStore& store_;
  RecordField field_;
  int longest_ = 0;
  LetterIndex letters_;
};

}  // namespace avto
