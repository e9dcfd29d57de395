#include "database/storage_messages.h"

#include "database/file_windows.h"
#include "system/cp866.h"
#include "widgets/key_reading.h"

namespace avto {

void StorageMessages::changes_not_kept(const std::string& reason) {
  WindowStack& w = console_.windows;
  w.open_window(journal_failure_window);
  w.write_text("Журнал несохраненных изменений не записывается:"_cp866);
  w.new_line();
  w.write_text(reason);
  w.new_line();
  w.write_text("до записи базы изменения не защищены от сбоя."_cp866);
  w.new_line();
  w.write_text(press_any_key_words());
  wait_for_any_key(console_.keyboard);
  w.remove_window();
}

}  // namespace avto
