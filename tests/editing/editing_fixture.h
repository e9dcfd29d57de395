#pragma once

#include <string>
#include <vector>

#include "records/record_store.h"
#include "support/memory_storage.h"
#include "support/menu_keys.h"
#include "support/records.h"
#include "support/scripted_console.h"

namespace avto::test {

// A console with the full-screen main window open, a register and a script.
class EditingFixture : protected ScriptedConsole {
 protected:
  void fill(int count) {
    for (int n = 1; n <= count; ++n) store.append_record(record(static_cast<std::int16_t>(n)));
  }

  std::vector<std::int16_t> numbers() const { return record_numbers(store); }

  // Types the keys that choose a field of the record chooser, or a value of
  // its values list.
  template <class Item>
  ScriptedTerminal& pick(Item item) {
    return terminal.type(test::pick(item));
  }

  RecordStore store;
  MemoryStorage storage{store};
};

}  // namespace avto::test
