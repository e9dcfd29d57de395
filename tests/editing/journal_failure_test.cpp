#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editing/new_record.h"
#include "storage/file_storage.h"
#include "support/file_faults.h"
#include "support/files.h"
#include "support/records.h"
#include "support/screen_rows.h"
#include "support/scripted_console.h"
#include "support/scripted_terminal.h"

namespace avto {
namespace {

namespace key = test::key;

// The journal fails as the entry is written to it: the command tells so
// once the change is made, over its form, and then goes on as usual.
TEST(JournalFailure, IsToldByTheCommandOnceTheStoreHoldsTheChange) {
  test::TempDir dir("journal_failure");
  test::InDirectory here(dir.path());
  RecordStore store;
  FileStorage storage(store);
  ASSERT_EQ(storage.start(), Notices{});
  test::ScriptedConsole run;
  // What the store held each time the journal's warning was shown.
  std::vector<std::size_t> while_warned;
  run.terminal.on_present = [&](const Screen& screen) {
    if (test::row_utf8(screen, 9).find("Журнал несохраненных изменений") != std::string::npos)
      while_warned.push_back(store.size());
  };
  for (const char* v : {"M", "1", "2", "3", "P", "S", "F", "O", "D"})
    run.terminal.type(v).type(key::enter);
  run.terminal.pause().type("x");  // for the warning, once it shows

  file_fault::inject({1, false});  // the disk is full from the next write on
  EXPECT_EQ(run_new_record_command(run.console, storage), CommandOutcome::completed);
  file_fault::clear();

  EXPECT_EQ(while_warned, std::vector<std::size_t>{1}) << "told once, the record in the store";
  EXPECT_EQ(run.console.windows.depth(), 1) << "the warning and the form are gone";
  EXPECT_EQ(run.terminal.keys_left(), 0u);
  ASSERT_EQ(store.size(), 1u);
  EXPECT_EQ(store.all_records()[0].make, "M");
}

}  // namespace
}  // namespace avto
