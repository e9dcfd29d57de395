#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "register/new_record.h"
#include "storage/file_storage.h"
#include "support/file_faults.h"
#include "support/files.h"
#include "support/records.h"
#include "support/screen_rows.h"
#include "support/scripted_terminal.h"

namespace avto {
namespace {

namespace key = test::key;

// What the store held each time the screen was shown, and whether the
// journal's warning was on it.
struct WatchingTerminal : test::ScriptedTerminal {
  explicit WatchingTerminal(const RecordStore& watched) : store(watched) {}
  void present(const Screen& screen) override {
    ScriptedTerminal::present(screen);
    const bool warned =
        test::row_utf8(screen, 9).find("Журнал несохраненных изменений") != std::string::npos;
    shown.push_back({store.size(), warned});
  }
  struct Shown {
    std::size_t records;
    bool warned;
  };
  const RecordStore& store;
  std::vector<Shown> shown;
};

// The journal fails as the entry is written to it: the command tells so
// once the change is made, over its form, and then goes on as usual.
TEST(JournalFailure, IsToldByTheCommandOnceTheStoreHoldsTheChange) {
  test::TempDir dir("journal_failure");
  test::InDirectory here(dir.path());
  RecordStore store;
  FileStorage storage(store);
  ASSERT_EQ(storage.start(), Notices{});
  WatchingTerminal terminal(store);
  Console console(terminal);
  console.windows.open_window({1, 7, 23, "main", 0, 0, 25, 80});
  for (const char* v : {"M", "1", "2", "3", "P", "S", "F", "O", "D"})
    terminal.type(v).type(key::enter);
  terminal.type("x");  // for the warning

  file_fault::inject({1, false});  // the disk is full from the next write on
  EXPECT_EQ(run_new_record_command(console, storage), CommandOutcome::completed);
  file_fault::clear();

  std::vector<std::size_t> while_warned;
  for (const WatchingTerminal::Shown& s : terminal.shown)
    if (s.warned) while_warned.push_back(s.records);
  EXPECT_EQ(while_warned, std::vector<std::size_t>{1}) << "told once, the record in the store";
  EXPECT_EQ(console.windows.depth(), 1) << "the warning and the form are gone";
  EXPECT_EQ(terminal.keys_left(), 0u);
  ASSERT_EQ(store.size(), 1u);
  EXPECT_EQ(store.all_records()[0].make, "M");
}

}  // namespace
}  // namespace avto
