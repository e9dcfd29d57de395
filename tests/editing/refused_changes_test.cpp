#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/load_save_commands.h"
#include "editing/correction.h"
#include "editing/deletion.h"
#include "editing/new_record.h"
#include "editing_fixture.h"
#include "support/screen_rows.h"

namespace avto {
namespace {

namespace key = test::key;

class RefusedChanges : public ::testing::Test, protected test::EditingFixture {};

// Where the register may only be read, a command that would change it says
// why before it opens anything, asks for nothing and changes nothing.
TEST_F(RefusedChanges, ACommandThatWouldChangeTheRegisterSaysWhyAndOpensNothing) {
  struct Case {
    const char* what;
    CommandOutcome (*run)(Console&, RegisterStorage&);
  };
  const Case cases[] = {
      {"correction", run_correction_command},
      {"deletion", run_deletion_command},
      {"new record", run_new_record_command},
      {"load", run_load_command},
  };
  fill(2);
  storage.refused = Notice{" Общая база ", {"read only", "not made"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The key for the notice, typed once it shows, then one never read.
    terminal.pause().type("x").type(key::enter);
    EXPECT_EQ(c.run(console, storage), CommandOutcome::completed);
    EXPECT_EQ(test::interior_row(terminal.last_presented, 0, {9, 10, 60}), "read only");
    EXPECT_EQ(console.windows.depth(), 1) << "nothing left open";
    EXPECT_EQ(terminal.keys_left(), 1u) << "nothing asked";
    EXPECT_EQ(numbers(), (std::vector<std::int16_t>{1, 2}));
    terminal.next_key();
  }
}

}  // namespace
}  // namespace avto
