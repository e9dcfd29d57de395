/*
 * Lists every record of the store in a temporary window, held open by a wait for a key.
 */
#include "view/browse.h"

#include "view/passport_table.h"
#include "view/view_windows.h"
#include "widgets/message_box.h"

namespace avto {

CommandOutcome run_browse_command(Console& console, const RecordStore& store) {
  WindowStack& w = console.windows;
  w.open_window(browse_window);
  w.new_line();
  show_passport_table(w, store, TableSelection::all());
  ask_for_a_key(console, listing_end);
  // Must follow the key wait, or the table would vanish unread.
  w.remove_window();
  return CommandOutcome::completed;
}

}  // namespace avto
