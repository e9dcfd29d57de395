#include "view/browse.h"

#include <string>

#include "platform/cp866.h"
#include "view/passport_table.h"

namespace avto {

namespace {

const WindowSpec browse_window{3, 7, 79, std::string(" Просмотp базы данных "_cp866), 0, 0, 25, 80};

}  // namespace

CommandOutcome run_browse_command(Console& console, const RecordStore& store) {
  WindowStack& w = console.windows;
  w.open_window(browse_window);
  w.new_line();
  show_passport_table(w, store, TableSelection::all());
  w.write_text(" Нажмите на любую клавишу... "_cp866);
  console.keyboard.read_char();  // any key, Ctrl-Z included, ends the wait
  w.remove_window();
  return CommandOutcome::completed;
}

}  // namespace avto
