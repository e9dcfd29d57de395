#pragma once

#include <string>
#include <vector>

#include "platform/console.h"
#include "records/record_store.h"
#include "support/record_printer.h"
#include "support/scripted_terminal.h"

namespace avto::test {

// A console with the full-screen main window open, a store and a script.
class RegisterFixture {
 protected:
  RegisterFixture() : console(terminal) {
    console.windows.open_window({1, 7, 23, "main", 0, 0, 25, 80});
  }

  static VehicleRecord record(std::int16_t number, std::string make = "M") {
    VehicleRecord r{number, std::move(make), 1985, 100, 200, "P", "S", "F", "O", "D"};
    return r;
  }

  void fill(int count) {
    for (int n = 1; n <= count; ++n) store.append_record(record(static_cast<std::int16_t>(n)));
  }

  std::vector<std::int16_t> numbers() const {
    std::vector<std::int16_t> out;
    for (const VehicleRecord& r : store.all_records()) out.push_back(r.number);
    return out;
  }

  // Menu keys that choose item `n` (from 1) of a menu opened on item 1.
  ScriptedTerminal& pick(int n) {
    for (int i = 1; i < n; ++i) terminal.type(key::down);
    return terminal.type(key::enter);
  }

  ScriptedTerminal terminal;
  Console console;
  RecordStore store;
};

}  // namespace avto::test
