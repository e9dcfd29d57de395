#pragma once

#include <string>
#include <vector>

#include "records/record_store.h"
#include "support/memory_storage.h"
#include "support/menu_keys.h"
#include "support/records.h"
#include "support/scripted_terminal.h"
#include "widgets/console.h"

namespace avto::test {

// A console with the full-screen main window open, a register and a script.
class RegisterFixture {
 protected:
  RegisterFixture() : console(terminal) {
    console.windows.open_window({1, 7, 23, "main", 0, 0, 25, 80});
  }

  void fill(int count) {
    for (int n = 1; n <= count; ++n) store.append_record(record(static_cast<std::int16_t>(n)));
  }

  std::vector<std::int16_t> numbers() const { return record_numbers(store); }

  // Types the keys that choose item `n` (from 1) of a menu opened on item 1.
  ScriptedTerminal& pick(int n) { return terminal.type(test::pick(n)); }

  ScriptedTerminal terminal;
  Console console;
  RecordStore store;
  MemoryStorage storage{store};
};

}  // namespace avto::test
