#include "database/load_save_commands.h"

#include <optional>
#include <string>
#include <string_view>

#include "database/file_windows.h"
#include "files/regular_file.h"
#include "storage/database_file.h"
#include "system/cp866.h"
#include "system/error_log.h"
#include "system/fatal_error.h"
#include "system/file_names.h"
#include "widgets/key_reading.h"

namespace avto {

namespace {

const std::string default_name = default_database_name;

void report_done(Console& console) {
  console.windows.write_text("Все в порядке"_cp866);
  console.keyboard.sound_bell();
}

// The menu that asks the storage's question.
const PopupMenu& menu_of(StorageQuestion question) {
  switch (question) {
    case StorageQuestion::discard_unsaved_changes:
      return discard_changes_menu;
    case StorageQuestion::replace_shared_records:
      return replace_shared_menu;
    case StorageQuestion::overwrite_changed_file:
      break;
  }
  return overwrite_menu;
}

// Whether the storage has a question before going on and the operator would
// rather not.
bool declined(Console& console, const std::optional<StorageQuestion>& question) {
  return question && menu_of(*question).run(console) != answer_yes;
}

// The load of a command: the register is replaced by the file, or, when the
// memory does not hold both, stays as it was and the operator is told.
void load_into(Console& console, RecordStore& store, RegisterStorage& storage,
               const std::string& file_name) {
  if (declined(console, storage.question_before_load(file_name))) return;
  const FileLoad load = storage.load_file(store, file_name);
  if (load.told) return;
  if (!load.loaded) {
    console.windows.write_text("Не хватает памяти: база не загружена, прежняя цела"_cp866);
    console.windows.new_line();
    console.windows.write_text(press_any_key_words());
    console.keyboard.sound_bell();
    wait_for_any_key(console.keyboard);
    return;
  }
  report_done(console);
  warn_of_ignored_text(console, load.report);
}

// The file name typed after the prompt at the top of the window, as the
// file system spells it; no value after Esc.
std::optional<std::string> ask_file_name(Console& console) {
  console.windows.set_cursor(0, 0);
  console.windows.write_text("Введите имя файла :"_cp866);
  const std::optional<std::string> typed = console.lines.read_line();
  if (!typed) return std::nullopt;
  return file_system_name(*typed);
}

void load_named_file(Console& console, RecordStore& store, RegisterStorage& storage) {
  WindowStack& w = console.windows;
  const std::optional<std::string> name = ask_file_name(console);
  if (name && readable_file_exists(*name)) {
    load_into(console, store, storage, *name);
    return;
  }
  w.new_line();
  w.write_text("Данного файла нет на диске"_cp866);
  w.new_line();
  w.write_text(press_any_key_words());
  wait_for_any_key(console.keyboard);
}

void load_default_file(Console& console, RecordStore& store, RegisterStorage& storage) {
  WindowStack& w = console.windows;
  if (readable_file_exists(default_name)) {
    w.set_cursor(0, 0);
    load_into(console, store, storage, default_name);
    return;
  }
  w.set_cursor(0, 0);
  w.write_text("Файла avto.dat нет на диске"_cp866);
  w.new_line();
  w.write_text(press_any_key_words(AnyKeyWords::within_sentence));
  wait_for_any_key(console.keyboard);
}

// A save that fails keeps the program going: the error, its message, the
// file's name and why at the cursor, then a key wait. Its line for standard
// error is noted too.
void show_save_error(Console& console, const FatalError& error) {
  note_error_report(error);
  WindowStack& w = console.windows;
  w.write_text("Ошибка обмена "_cp866);
  w.write_integer(error.number());
  w.write_text(": ");
  w.write_text(error_message(error.error()));
  w.new_line();
  w.write_text("Файл: "_cp866);
  w.write_text(shown_name(error.file_name()));
  w.new_line();
  if (!error.reason().empty()) {
    w.write_text("Причина: "_cp866);
    w.write_text(error.reason());
    w.new_line();
  }
  w.write_text(press_any_key_words());
  console.keyboard.sound_bell();
  wait_for_any_key(console.keyboard);
}

// True when the file was written; a failure has then been shown.
bool save_to(Console& console, const RecordStore& store, RegisterStorage& storage,
             const std::string& file_name) {
  if (declined(console, storage.question_before_save(file_name))) return false;
  if (const std::optional<FatalError> error = storage.save_file(store, file_name)) {
    show_save_error(console, *error);
    return false;
  }
  return true;
}

void save_named_file(Console& console, const RecordStore& store, RegisterStorage& storage) {
  const std::optional<std::string> name = ask_file_name(console);
  if (!name) {
    // Written from where Esc left the cursor, on the prompt's line.
    console.windows.write_text("Ошибка обмена, "_cp866);
    console.windows.write_text(press_any_key_words(AnyKeyWords::within_sentence));
    wait_for_any_key(console.keyboard);
    return;
  }
  if (!save_to(console, store, storage, *name)) return;
  console.windows.set_cursor(1, 0);  // also when a long name has wrapped onto row 1
  report_done(console);
}

void save_default_file(Console& console, const RecordStore& store, RegisterStorage& storage) {
  console.windows.set_cursor(0, 0);
  save_to(console, store, storage, default_name);
}

// The sub-menu's choice; no value when the operator gave up (Esc, or the end
// of keyboard input).
std::optional<int> choose(Console& console, const PopupMenu& menu) {
  const std::optional<int> choice = menu.run(console);
  if (!choice || *choice == 0) return std::nullopt;
  return choice;
}

}  // namespace

void warn_of_ignored_text(Console& console, const LoadReport& report) {
  if (report.lines_with_ignored_text == 0) return;
  WindowStack& w = console.windows;
  w.open_window(ignored_text_window);
  w.write_text("Строк с текстом после записи: "_cp866);
  w.write_integer(report.lines_with_ignored_text);
  w.write_text(" (первая - строка "_cp866);
  w.write_integer(report.first_line_with_ignored_text);
  w.write_text(")."_cp866);
  w.new_line();
  w.write_text("Этот текст не загружен, и запись базы его не сохранит;"_cp866);
  w.new_line();
  w.write_text("чтобы он остался в файле, выйдите без записи базы."_cp866);
  w.new_line();
  w.write_text(press_any_key_words());
  wait_for_any_key(console.keyboard);
  w.remove_window();
}

CommandOutcome run_load_command(Console& console, RecordStore& store, RegisterStorage& storage) {
  console.windows.open_window(load_window);
  const std::optional<int> choice = choose(console, load_menu);
  if (!choice) return CommandOutcome::gave_up;
  if (*choice == from_named_file) load_named_file(console, store, storage);
  if (*choice == from_default_file) load_default_file(console, store, storage);
  console.windows.remove_window();
  return CommandOutcome::completed;
}

CommandOutcome run_save_command(Console& console, const RecordStore& store,
                                RegisterStorage& storage) {
  console.windows.open_window(save_window);
  const std::optional<int> choice = choose(console, save_menu);
  if (!choice) return CommandOutcome::gave_up;
  if (*choice == from_named_file) save_named_file(console, store, storage);
  if (*choice == from_default_file) save_default_file(console, store, storage);
  console.windows.remove_window();
  return CommandOutcome::completed;
}

}  // namespace avto
