/*
 * Turns each notice of the storage into a warning window that holds up the running command until a
 * key is pressed. The methods differ only in their window and lines; tell does the showing for all
 * of them. Journal trouble has a window of its own, and the rest share the one for the shared
 * register.
 */
#include "database/storage_messages.h"

#include <string_view>

#include "database/file_windows.h"
#include "system/cp866.h"
#include "widgets/key_reading.h"

namespace avto {

namespace {

// A warning of the given lines, read until a key is pressed.
void tell(Console& console, const WindowRequest& window,
          std::initializer_list<std::string_view> lines) {
  // The window is opened and removed within one call, so the command's own windows are on top
  // again when it goes on. The lines are views and are used only before the return, so the
  // callers' strings outlive them.
  WindowStack& w = console.windows;
  w.open_window(window);
  for (const std::string_view line : lines) {
    w.write_text(line);
    w.new_line();
  }
  w.write_text(press_any_key_words());
  wait_for_any_key(console.keyboard);
  w.remove_window();
}

}  // namespace

void StorageMessages::changes_not_kept(const std::string& reason) {
  tell(console_, journal_failure_window,
       {"Журнал несохраненных изменений не записывается:"_cp866, reason,
        "до записи базы изменения не защищены от сбоя."_cp866});
}

// For number 17 the second line ends in "17.", the number the record really got.
void StorageMessages::entered_under(std::int16_t number) {
  const std::string line =
      std::string("Запись внесена под номером "_cp866) + std::to_string(number) + ".";
  tell(console_, shared_register_window,
       {"Номер записи тем временем занял другой оператор."_cp866, line});
}

void StorageMessages::changed_by_another() {
  tell(console_, shared_register_window,
       {"Запись изменена другим оператором."_cp866, "Изменение не внесено; база обновлена."_cp866});
}

// The flag picks the last line: true when the operator's own change was refused, false when only
// the changes of others could not be fetched.
void StorageMessages::register_unreachable(const std::string& reason, bool change_not_made) {
  tell(console_, shared_register_window,
       {"Нет связи с сервером базы:"_cp866, reason,
        change_not_made ? "Изменение не внесено."_cp866
                        : "Изменения других операторов не получены."_cp866});
}

void StorageMessages::change_kept(const std::string& reason) {
  tell(console_, shared_register_window,
       {"Нет связи с сервером базы:"_cp866, reason,
        "Изменение сохранено и внесется при восстановлении связи."_cp866});
}

void StorageMessages::pending_sent(std::size_t count) {
  const std::string line =
      std::string("Внесено сохраненных изменений: "_cp866) + std::to_string(count) + ".";
  tell(console_, shared_register_window, {"Связь с сервером базы восстановлена."_cp866, line});
}

}  // namespace avto
