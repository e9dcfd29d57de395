#include "storage/load_save.h"

#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "platform/cp866.h"
#include "platform/error_log.h"
#include "platform/fatal_error.h"
#include "platform/file_identity.h"
#include "platform/file_names.h"
#include "platform/text_file.h"
#include "storage/database_file.h"
#include "storage/windows.h"

namespace avto {

namespace {

const std::string default_name = default_database_name;

// Where the register is on the disk: the journal's base and every file this
// run has loaded or saved.
struct DiskState {
  Journal& journal;
  KnownFiles& known;

  // `file_name` has just been loaded or saved: the journal starts afresh.
  void now_at(const std::string& file_name) {
    const FileIdentity file = FileIdentity::of(file_name);
    journal.rebase(file);
    known.note(file);
  }
};

// Any key ends the wait, Ctrl-Z included; the key is not used.
void wait_for_key(Console& console) {
  console.keyboard.read_char();
}

void report_done(Console& console) {
  console.windows.write_text("Все в порядке"_cp866);
  console.keyboard.sound_bell();
}

// A file read to its end, with what it passed over.
struct LoadedDatabase {
  RecordStore records;
  LoadReport report;
};

// The file's records in a store of their own, so that a register is
// replaced only by a file read to its end.
LoadedDatabase read_database(const std::string& file_name) {
  LoadedDatabase loaded;
  loaded.report = load_records(loaded.records, file_name);
  return loaded;
}

// Lines that held text after their record: loaded without it, so the
// operator may leave without saving to keep the file as it is.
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
  w.write_text("Нажмите любую клавишу"_cp866);
  wait_for_key(console);
  w.remove_window();
}

// Whether the register holds changes not yet saved and the operator would
// rather keep them than load.
bool keeps_unsaved_changes(Console& console, const Journal& journal) {
  if (!journal.has_unsaved_changes()) return false;
  return discard_changes_menu.run(console) != answer_yes;
}

// The load of a command: the register is replaced by the file, or, when the
// memory does not hold both, stays as it was and the operator is told.
void load_into(Console& console, RecordStore& store, DiskState disk, const std::string& file_name) {
  if (keeps_unsaved_changes(console, disk.journal)) return;
  std::optional<LoadedDatabase> loaded;
  try {
    loaded = read_database(file_name);
  } catch (const std::bad_alloc&) {
    loaded.reset();
    console.windows.write_text("Не хватает памяти: база не загружена, прежняя цела"_cp866);
    console.windows.new_line();
    console.windows.write_text("Нажмите любую клавишу"_cp866);
    console.keyboard.sound_bell();
    wait_for_key(console);
    return;
  }
  store = std::move(loaded->records);
  disk.now_at(file_name);
  report_done(console);
  warn_of_ignored_text(console, loaded->report);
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

void load_named_file(Console& console, RecordStore& store, DiskState disk) {
  WindowStack& w = console.windows;
  const std::optional<std::string> name = ask_file_name(console);
  if (name && readable_file_exists(*name)) {
    load_into(console, store, disk, *name);
    return;
  }
  w.new_line();
  w.write_text("Данного файла нет на диске"_cp866);
  w.new_line();
  w.write_text("Нажмите любую клавишу"_cp866);
  wait_for_key(console);
}

void load_default_file(Console& console, RecordStore& store, DiskState disk) {
  WindowStack& w = console.windows;
  if (readable_file_exists(default_name)) {
    w.set_cursor(0, 0);
    load_into(console, store, disk, default_name);
    return;
  }
  w.set_cursor(0, 0);
  w.write_text("Файла avto.dat нет на диске"_cp866);
  w.new_line();
  w.write_text("нажмите любую клавишу"_cp866);
  wait_for_key(console);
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
  w.write_text("Нажмите любую клавишу"_cp866);
  console.keyboard.sound_bell();
  wait_for_key(console);
}

// Whether the file changed on the disk since this program last loaded or
// saved it, and the operator would rather not write over it.
bool keeps_changed_file(Console& console, const KnownFiles& known, const std::string& file_name) {
  if (!known.changed_on_disk(file_name)) return false;
  return overwrite_menu.run(console) != answer_yes;
}

// True when the file was written; a failure has then been shown.
bool save_to(Console& console, const RecordStore& store, DiskState disk,
             const std::string& file_name) {
  if (keeps_changed_file(console, disk.known, file_name)) return false;
  try {
    // Saved there, under any of its names, the register would be written
    // over by the journal's next line, and the journal's base would be the
    // journal.
    if (one_file(file_name, disk.journal.path()))
      throw FatalError(ErrorNumber::file_not_opened, "create", file_name, 0,
                       std::string("это журнал несохраненных изменений"_cp866));
    disk.journal.saving(store);
    save_records(store, file_name);
    disk.now_at(file_name);
    return true;
  } catch (const FatalError& error) {
    show_save_error(console, error);
    return false;
  }
}

void save_named_file(Console& console, const RecordStore& store, DiskState disk) {
  const std::optional<std::string> name = ask_file_name(console);
  if (!name) {
    // Written from where Esc left the cursor, on the prompt's line.
    console.windows.write_text("Ошибка обмена, нажмите любую клавишу"_cp866);
    wait_for_key(console);
    return;
  }
  if (!save_to(console, store, disk, *name)) return;
  console.windows.set_cursor(1, 0);  // also when a long name has wrapped onto row 1
  report_done(console);
}

void save_default_file(Console& console, const RecordStore& store, DiskState disk) {
  console.windows.set_cursor(0, 0);
  save_to(console, store, disk, default_name);
}

// The sub-menu's choice; no value when the operator gave up (Esc, or the end
// of keyboard input).
std::optional<int> choose(Console& console, const PopupMenu& menu) {
  const std::optional<int> choice = menu.run(console);
  if (!choice || *choice == 0) return std::nullopt;
  return choice;
}

}  // namespace

void load_at_startup(Console& console, RecordStore& store, Journal& journal, KnownFiles& known) {
  WindowStack& w = console.windows;
  const bool found = readable_file_exists(default_name);
  LoadReport report;
  if (found) {
    LoadedDatabase loaded = read_database(default_name);
    store = std::move(loaded.records);
    report = loaded.report;
  }
  DiskState{journal, known}.now_at(default_name);
  w.set_cursor(startup_message_at.row, startup_message_at.col);
  w.write_text(found ? "База загружена. Нажмите любую клавишу..."_cp866
                     : "Нет базы на диске. Нажмите любую клавишу..."_cp866);
  wait_for_key(console);
  warn_of_ignored_text(console, report);
  w.clear_window();
}

CommandOutcome run_load_command(Console& console, RecordStore& store, Journal& journal,
                                KnownFiles& known) {
  console.windows.open_window(load_window);
  const std::optional<int> choice = choose(console, load_menu);
  if (!choice) return CommandOutcome::gave_up;
  const DiskState disk{journal, known};
  if (*choice == from_named_file) load_named_file(console, store, disk);
  if (*choice == from_default_file) load_default_file(console, store, disk);
  console.windows.remove_window();
  return CommandOutcome::completed;
}

CommandOutcome run_save_command(Console& console, const RecordStore& store, Journal& journal,
                                KnownFiles& known) {
  console.windows.open_window(save_window);
  const std::optional<int> choice = choose(console, save_menu);
  if (!choice) return CommandOutcome::gave_up;
  const DiskState disk{journal, known};
  if (*choice == from_named_file) save_named_file(console, store, disk);
  if (*choice == from_default_file) save_default_file(console, store, disk);
  console.windows.remove_window();
  return CommandOutcome::completed;
}

}  // namespace avto
