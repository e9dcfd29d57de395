/*
 * Carries out the dialogue that opens the register when the program starts. open_register opens
 * the storage, reports the saves completed from a full copy, then takes one of three paths by what
 * was found: start the storage, ask about changes left behind, or warn of a second copy. Its
 * result decides whether the caller goes on to load_at_startup, ends the program, or keeps the
 * register just restored. The reports share the main window, so each path clears it before going
 * on, except where the operator quits.
 */
#include "database/register_start.h"

#include <ctime>
#include <string>
#include <string_view>

#include "database/file_windows.h"
#include "database/load_save_commands.h"
#include "system/cp866.h"
#include "system/file_names.h"
#include "widgets/key_reading.h"

namespace avto {

namespace {

// The values are the one-based places of the lines in restore_items and, below, second_copy_items;
// reordering either array means changing its enum too.
enum RestoreChoice { restore = 1, discard = 2 };
enum SecondCopyChoice { end_here = 1, go_on_without_journal = 2 };

// The start's messages stand at one place of the main window.
void write_at_message_place(WindowStack& w, std::string_view text) {
  // Column 2 lines the first sentence up with the later lines, which begin with two blanks. Only
  // load_at_startup uses the column of startup_message_at.
  w.set_cursor(startup_message_at.row, 2);
  w.write_text(text);
}

// "24.12.2026 01:05"
std::string local_time(std::time_t t) {
  std::tm parts{};
  localtime_r(&t, &parts);
  // The format gives 16 characters for a four-digit year, plus the closing null, so 32 bytes leave
  // room.
  char text[32];
  std::strftime(text, sizeof text, "%d.%m.%Y %H:%M", &parts);
  return text;
}

// The start's reports end on a line of their own asking for a key; the main
// window is cleared after it.
void ask_for_a_key_and_clear(Console& console) {
  console.windows.write_text("  ");
  console.windows.write_text(press_any_key_words());
  console.windows.write_text("...");
  wait_for_any_key(console.keyboard);
  console.windows.clear_window();
}

// Runs once for each copy put back. Clearing first and waiting for a key at the end gives each
// report the window to itself.
void report_put_back(Console& console, const PutBackCopy& put_back) {
  WindowStack& w = console.windows;
  w.clear_window();
  write_at_message_place(w, "Запись файла "_cp866);
  w.write_text(shown_name(put_back.target));
  w.write_text(" была прервана."_cp866);
  w.new_line();
  w.write_text("  Файл восстановлен из его полной копии "_cp866);
  w.write_text(shown_name(put_back.copy));
  w.write_text("."_cp866);
  w.new_line();
  ask_for_a_key_and_clear(console);
}

// Lines for waiting, changed base and failures appear only when they apply. With applied 5,
// offered 7, waiting 0 and failed 2, the operator reads "5 of 7" and then one line for the 2
// failures.
void report_restore(Console& console, const Restored& restored) {
  WindowStack& w = console.windows;
  w.clear_window();
  write_at_message_place(w, "Восстановлено изменений: "_cp866);
  w.write_integer(static_cast<long>(restored.applied));
  w.write_text(" из "_cp866);
  w.write_integer(static_cast<long>(restored.offered));
  w.write_text(restored.committed ? "; они внесены в базу."_cp866
                                  : "; они не записаны в базу."_cp866);
  w.new_line();
  if (restored.waiting > 0) {
    w.write_text("  Ждут связи с сервером: "_cp866);
    w.write_integer(static_cast<long>(restored.waiting));
    w.new_line();
  }
  if (restored.base_changed) {
    w.write_text("  Файл базы изменился после прошлой работы."_cp866);
    w.new_line();
  }
  if (restored.failed > 0) {
    w.write_text("  Не удалось применить изменений: "_cp866);
    w.write_integer(restored.failed);
    w.new_line();
  }
  ask_for_a_key_and_clear(console);
}

// Neither storage.start nor storage.restore is called before the operator has answered, so
// quitting here leaves the decision open.
RegisterStart offer_restore(Console& console, RecordStore& store, RegisterStorage& storage,
                            const Opening& found) {
  WindowStack& w = console.windows;
  write_at_message_place(w, "Прошлая работа закончилась, не записав изменений в базу."_cp866);
  std::string title(" Несохраненных изменений: "_cp866);
  // With 3 changes the title ends in "3, последнее 24.12.2026 01:05 ", the time being that of the
  // last change.
  title += std::to_string(found.changes);
  title += ", последнее "_cp866;
  title += local_time(found.last_change) + " ";
  const std::optional<int> choice = ask_at(console, journal_menu, restore_items, title);
  // Esc gives 0 and the end of keyboard input gives no value; both quit rather than pick an answer
  // for the operator.
  if (!choice || *choice == 0) return RegisterStart::quit;
  if (*choice == discard) {
    w.clear_window();
    // Discarding goes on just as if nothing had been left: the storage starts, and the start-up
    // load follows.
    storage.start(store);
    return RegisterStart::load;
  }
  report_restore(console, storage.restore(store));
  return RegisterStart::restored;
}

// No path through here calls storage.start, which is why going on means working without a journal.
RegisterStart warn_of_second_copy(Console& console, const Opening& found) {
  WindowStack& w = console.windows;
  write_at_message_place(w, "В этом каталоге уже работает другая копия программы"_cp866);
  // The process number is optional; without it the sentence simply closes with the full stop
  // below.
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
  // Only the explicit second choice goes on. The first line, Esc and the end of input all quit.
  if (!choice || *choice != go_on_without_journal) return RegisterStart::quit;
  w.clear_window();
  write_at_message_place(w, "Журнал изменений этой копии не ведется. "_cp866);
  w.write_text(press_any_key_words());
  w.write_text("...");
  wait_for_any_key(console.keyboard);
  w.clear_window();
  return RegisterStart::load;
}

}  // namespace

RegisterStart open_register(Console& console, RecordStore& store, RegisterStorage& storage) {
  const Opening found = storage.open();
  // These reports come before any question, because completed saves can accompany each of the
  // three findings.
  for (const PutBackCopy& put_back : found.put_back) report_put_back(console, put_back);
  switch (found.found) {
    case Opening::Found::second_copy:
      return warn_of_second_copy(console, found);
    case Opening::Found::unsaved_changes:
      return offer_restore(console, store, storage, found);
    case Opening::Found::nothing:
      break;
  }
  // Reached only when nothing was found; the other two cases have returned.
  storage.start(store);
  return RegisterStart::load;
}

void load_at_startup(Console& console, RecordStore& store, RegisterStorage& storage) {
  WindowStack& w = console.windows;
  const StartLoad start = storage.load_at_start(store);
  w.set_cursor(startup_message_at.row, startup_message_at.col);
  w.write_text(start.found ? "База загружена. "_cp866 : "Нет базы на диске. "_cp866);
  w.write_text(press_any_key_words());
  w.write_text("...");
  wait_for_any_key(console.keyboard);
  // Comes after the key wait so that the warning window does not cover the load message before it
  // is read.
  warn_of_ignored_text(console, start.report);
  w.clear_window();
}

}  // namespace avto
