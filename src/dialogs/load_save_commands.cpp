#include "dialogs/load_save_commands.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/dialog_windows.h"
#include "dialogs/notices.h"
#include "files/regular_file.h"
#include "storage/database_file.h"
#include "system/cp866.h"
#include "system/error_log.h"
#include "system/fatal_error.h"
#include "system/file_names.h"
#include "widgets/message_box.h"

namespace avto {

namespace {

const std::string default_name = default_database_name;

void report_done(Console& console) {
  console.windows.write_text("Все в порядке"_cp866);
  console.keyboard.sound_bell();
}

// Whether the storage has a question before going on and the operator would
// rather not.
bool declined(Console& console, const std::optional<StorageQuestion>& question) {
  return question && question_menu(question->answers, question->title).run(console) != answer_yes;
}

// The load of a command: the register is replaced by the file, or stays as
// it was and the operator is told why.
void load_into(Console& console, RegisterStorage& storage, const std::string& file_name) {
  if (declined(console, storage.question_before_load(file_name))) return;
  const LoadOutcome load = storage.load_file(file_name);
  switch (load.result) {
    case LoadOutcome::Result::loaded:
      report_done(console);
      break;
    case LoadOutcome::Result::out_of_memory:
      tell_lines(console, {std::string("Не хватает памяти: база не загружена, прежняя цела"_cp866)},
                 {.bell = true});
      break;
    case LoadOutcome::Result::not_replaced:
      break;
  }
  show_notices(console, load.notices);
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

void load_named_file(Console& console, RegisterStorage& storage) {
  const std::optional<std::string> name = ask_file_name(console);
  if (name && readable_file_exists(*name)) {
    load_into(console, storage, *name);
    return;
  }
  console.windows.new_line();
  tell_lines(console, {std::string("Данного файла нет на диске"_cp866)});
}

void load_default_file(Console& console, RegisterStorage& storage) {
  console.windows.set_cursor(0, 0);
  if (readable_file_exists(default_name)) {
    load_into(console, storage, default_name);
    return;
  }
  tell_lines(console, {std::string("Файла avto.dat нет на диске"_cp866)},
             {.words = AnyKeyWords::within_sentence});
}

// A save that fails keeps the program going: the error, its message, the
// file's name and why at the cursor, then a key wait. Its line for standard
// error is noted too.
void show_save_error(Console& console, const FatalError& error) {
  note_error_report(error);
  std::vector<std::string> lines{std::string("Ошибка обмена "_cp866) +
                                     std::to_string(error.number()) + ": " +
                                     std::string(error_message(error.error())),
                                 std::string("Файл: "_cp866) + shown_name(error.file_name())};
  if (!error.reason().empty()) lines.push_back(std::string("Причина: "_cp866) + error.reason());
  tell_lines(console, lines, {.bell = true});
}

// True when the file was written; a failure has then been shown.
bool save_to(Console& console, RegisterStorage& storage, const std::string& file_name) {
  if (declined(console, storage.question_before_save(file_name))) return false;
  const SaveOutcome save = storage.save_file(file_name);
  show_notices(console, save.notices);
  if (save.failed) show_save_error(console, *save.failed);
  return !save.failed;
}

void save_named_file(Console& console, RegisterStorage& storage) {
  const std::optional<std::string> name = ask_file_name(console);
  if (!name) {
    // Written from where Esc left the cursor, on the prompt's line.
    ask_for_a_key(console,
                  {.before = "Ошибка обмена, "_cp866, .words = AnyKeyWords::within_sentence});
    return;
  }
  if (!save_to(console, storage, *name)) return;
  console.windows.set_cursor(1, 0);  // also when a long name has wrapped onto row 1
  report_done(console);
}

void save_default_file(Console& console, RegisterStorage& storage) {
  console.windows.set_cursor(0, 0);
  save_to(console, storage, default_name);
}

// The sub-menu's choice; no value when the operator gave up (Esc, or the end
// of keyboard input).
std::optional<int> choose(Console& console, const PopupMenu& menu) {
  const std::optional<int> choice = menu.run(console);
  if (!choice || *choice == 0) return std::nullopt;
  return choice;
}

}  // namespace

CommandOutcome run_load_command(Console& console, RegisterStorage& storage) {
  if (changes_refused(console, storage)) return CommandOutcome::completed;
  console.windows.open_window(load_window);
  const std::optional<int> choice = choose(console, load_menu);
  if (!choice) return CommandOutcome::gave_up;
  if (*choice == from_named_file) load_named_file(console, storage);
  if (*choice == from_default_file) load_default_file(console, storage);
  console.windows.remove_window();
  return CommandOutcome::completed;
}

CommandOutcome run_save_command(Console& console, RegisterStorage& storage) {
  console.windows.open_window(save_window);
  const std::optional<int> choice = choose(console, save_menu);
  if (!choice) return CommandOutcome::gave_up;
  if (*choice == from_named_file) save_named_file(console, storage);
  if (*choice == from_default_file) save_default_file(console, storage);
  console.windows.remove_window();
  return CommandOutcome::completed;
}

}  // namespace avto
