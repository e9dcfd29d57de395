/*
 * Removes one record picked by the operator: the chooser gives a number, the store finds its
 * holders, and the storage removes by reference. Giving up returns with the window still open.
 */
#include "editing/deletion.h"

#include "dialogs/notices.h"
#include "editing/form_windows.h"
#include "view/record_chooser.h"

namespace avto {

CommandOutcome run_deletion_command(Console& console, RegisterStorage& storage) {
  if (changes_refused(console, storage)) return CommandOutcome::completed;
  const RecordStore& store = storage.records();
  console.windows.open_window(deletion_window);
  console.windows.new_line();

  FieldSearch search;
  const std::optional<std::int16_t> number = choose_record(console, store, search);
  if (number == SearchFailed) return CommandOutcome::gave_up;
  auto holders = store.find_held_by_number(*number);
  // The chooser takes its numbers from the store, so a record holds it.
  if (holders.begin() == holders.end()) return CommandOutcome::gave_up;
  // Only the first holder is removed, even if several share the number.
  show_notices(console, storage.remove((*holders.begin()).ref).notices);

  console.windows.remove_window();
  return CommandOutcome::completed;
}

}  // namespace avto
