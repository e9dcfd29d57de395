/*
 * Settles at start-up what becomes of changes an earlier run left, then says whether the base was
 * loaded. open_register opens the storage, reports the completed saves and branches on what was
 * found; its result tells the caller whether the start-up load is still due. After open, at most
 * one of start and restore is called on the storage. Messages share one place in the main window,
 * which is cleared once they are answered, except when the operator quits.
 */
#include "dialogs/register_start.h"

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/dialog_windows.h"
#include "dialogs/notices.h"
#include "system/cp866.h"
#include "system/file_names.h"
#include "widgets/message_box.h"

namespace avto {

namespace {

// These must match the numbers ask_at gives for restore_items; 0, like no value, counts as giving
// up.
enum RestoreChoice { restore = 1, discard = 2 };
enum SecondCopyChoice { end_here = 1, go_on_without_journal = 2 };

// The start's messages stand at one place of the main window.
void write_at_message_place(WindowStack& w, std::string_view text) {
  w.set_cursor(startup_message_at.row, 2);
  w.write_text(text);
}

// "24.12.2026 01:05"
std::string local_time(std::time_t t) {
  std::tm parts{};
  localtime_r(&t, &parts);
  // With a four-digit year the text takes 16 characters and a terminating null, so 32 bytes leave
  // room.
  char text[32];
  std::strftime(text, sizeof text, "%d.%m.%Y %H:%M", &parts);
  return text;
}

// A report of the start at the message place, its later lines indented as
// the first stands, then a line of its own asking for a key; the main window
// is cleared after it.
void report(Console& console, const std::vector<std::string>& lines) {
  WindowStack& w = console.windows;
  w.clear_window();
  std::vector<std::string> indented;
  for (const std::string& line : lines) indented.push_back(indented.empty() ? line : "  " + line);
  w.set_cursor(startup_message_at.row, 2);
  tell_lines(console, indented, {.before = "  ", .after = "..."});
  w.clear_window();
}

RegisterStart offer_restore(Console& console, RegisterStorage& storage, const Opening& found) {
  WindowStack& w = console.windows;
  write_at_message_place(w, "Прошлая работа закончилась, не записав изменений в базу."_cp866);
  std::string title(" Несохраненных изменений: "_cp866);
  title += std::to_string(found.changes);
  title += ", последнее "_cp866;
  title += local_time(found.last_change) + " ";
  const std::optional<int> choice = ask_at(console, journal_menu, restore_items, title);
  // Leaves before start or restore is called, so the changes found are neither taken over nor
  // dropped.
  if (!choice || *choice == 0) return RegisterStart::quit;
  if (*choice == discard) {
    w.clear_window();
    // Discarding has no call of its own: it is the same start as when nothing was left.
    show_notices(console, storage.start());
    return RegisterStart::load;
  }
  const Restored restored = storage.restore();
  show_notices(console, restored.notices);
  report(console, restored.report);
  return RegisterStart::restored;
}

RegisterStart warn_of_second_copy(Console& console, const Opening& found) {
  WindowStack& w = console.windows;
  write_at_message_place(w, "В этом каталоге уже работает другая копия программы"_cp866);
  if (found.other_copy) {
    w.write_text(" (процесс "_cp866);
    w.write_integer(*found.other_copy);
    w.write_text(")"_cp866);
  }
  w.write_text("."_cp866);
  w.new_line();
  w.write_text("  Записи двух копий могут затереть друг друга."_cp866);
  const std::optional<int> choice =
      ask_at(console, journal_menu, second_copy_items, second_copy_title);
  // Only the explicit choice goes on; Esc, 0 and end_here all quit.
  if (!choice || *choice != go_on_without_journal) return RegisterStart::quit;
  w.clear_window();
  write_at_message_place(w, "Журнал изменений этой копии не ведется. "_cp866);
  ask_for_a_key(console, {.after = "..."});
  w.clear_window();
  // The storage's start is not called on this path, unlike the other one that returns load.
  return RegisterStart::load;
}

}  // namespace

RegisterStart open_register(Console& console, RegisterStorage& storage) {
  const Opening found = storage.open();
  for (const Notice& put_back : found.reports) report(console, put_back.lines);
  switch (found.found) {
    case Opening::Found::another_copy:
      return warn_of_second_copy(console, found);
    case Opening::Found::unsaved_changes:
      return offer_restore(console, storage, found);
    case Opening::Found::nothing:
      break;
  }
  // Reached only when nothing was left; the other cases have returned, so start cannot run before
  // the operator has answered.
  show_notices(console, storage.start());
  return RegisterStart::load;
}

void load_at_startup(Console& console, RegisterStorage& storage) {
  WindowStack& w = console.windows;
  const StartLoad start = storage.load_at_start();
  w.set_cursor(startup_message_at.row, startup_message_at.col);
  // Whether a base was found changes only the wording; the key wait and the notices follow either
  // way.
  w.write_text(start.found ? "База загружена. "_cp866 : "Нет базы на диске. "_cp866);
  ask_for_a_key(console, {.after = "..."});
  show_notices(console, start.notices);
  w.clear_window();
}

}  // namespace avto
