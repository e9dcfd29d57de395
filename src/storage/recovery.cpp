#include "storage/recovery.h"

#include <unistd.h>

#include <array>
#include <ctime>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "platform/cp866.h"
#include "platform/file_identity.h"
#include "records/fingerprint.h"
#include "storage/database_file.h"
#include "storage/ended_saves.h"
#include "storage/windows.h"

namespace avto {

namespace {

enum RestoreChoice { restore = 1, discard = 2 };
enum SecondCopyChoice { end_here = 1, go_on_without_journal = 2 };

void wait_for_key(Console& console) {
  console.keyboard.read_char();
}

// "24.12.2026 01:05"
std::string local_time(std::time_t t) {
  std::tm parts{};
  localtime_r(&t, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%d.%m.%Y %H:%M", &parts);
  return text;
}

std::optional<int> ask(Console& console, ItemList items, std::string_view title) {
  PopupMenu menu = journal_menu;
  menu.items = items;
  menu.title = title;
  return menu.run(console);
}

// The register as the journal left it: its base as it is now, then the
// changes replayed. The changes that could not be made are counted.
struct Replayed {
  std::optional<FileIdentity> base;
  std::vector<JournalChange> applied;
  long failed = 0;
  bool base_changed = false;
};

// A save that was begun, and whose file is in place holding exactly what
// it wrote (the program ended after the file was replaced, or copied over
// in place, before the journal was told): the changes before it are saved,
// and its file is the base. A copy in place cut short is first put back
// from its complete copy, wherever the base is.
void settle_completed_save(Console& console, JournalContents& journal) {
  const std::optional<SaveMark>& mark = journal.last_save;
  if (!mark || !journal.base) return;
  settle_ended_saves(console, std::filesystem::path(journal.base->path).parent_path().string());
  const FileIdentity now = FileIdentity::of(journal.base->path);
  if (!now.exists || now.unchanged_since(*journal.base)) return;
  RecordStore saved;
  load_records(saved, now.path);
  if (mark->records != saved.size() || mark->fingerprint != fingerprint(saved.all_records()))
    return;
  journal.changes.erase(journal.changes.begin(),
                        journal.changes.begin() + static_cast<std::ptrdiff_t>(mark->changes));
  journal.base = now;
  journal.last_save.reset();
}

Replayed replay(RecordStore& store, const JournalContents& journal) {
  Replayed result;
  if (journal.base) {
    result.base = FileIdentity::of(journal.base->path);
    RecordStore loaded;
    if (result.base->exists) load_records(loaded, journal.base->path);
    store = std::move(loaded);
  }
  result.base_changed = journal.base && !result.base->unchanged_since(*journal.base);
  for (const JournalChange& change : journal.changes) {
    if (apply(store, change))
      result.applied.push_back(change);
    else
      ++result.failed;
  }
  return result;
}

void report_restore(Console& console, const Replayed& replayed, std::size_t offered) {
  WindowStack& w = console.windows;
  w.clear_window();
  w.set_cursor(startup_message_at.row, 2);
  w.write_text("Восстановлено изменений: "_cp866);
  w.write_integer(static_cast<long>(replayed.applied.size()));
  w.write_text(" из "_cp866);
  w.write_integer(static_cast<long>(offered));
  w.write_text("; они не записаны в базу."_cp866);
  w.new_line();
  if (replayed.base_changed) {
    w.write_text("  Файл базы изменился после прошлой работы."_cp866);
    w.new_line();
  }
  if (replayed.failed > 0) {
    w.write_text("  Не удалось применить изменений: "_cp866);
    w.write_integer(replayed.failed);
    w.new_line();
  }
  w.write_text("  Нажмите любую клавишу..."_cp866);
  wait_for_key(console);
  w.clear_window();
}

JournalStart offer_restore(Console& console, RecordStore& store, Journal& journal,
                           const JournalContents& left) {
  WindowStack& w = console.windows;
  w.set_cursor(startup_message_at.row, 2);
  w.write_text("Прошлая работа закончилась, не записав изменений в базу."_cp866);
  std::string title(" Несохраненных изменений: "_cp866);
  title += std::to_string(left.changes.size());
  title += ", последнее "_cp866;
  title += local_time(left.last_change) + " ";
  const std::optional<int> choice = ask(console, restore_items, title);
  if (!choice || *choice == 0) return JournalStart::quit;
  if (*choice == discard) {
    w.clear_window();
    journal.start();
    store.watch(&journal);
    return JournalStart::load;
  }
  const Replayed replayed = replay(store, left);
  journal.start(replayed.base, replayed.applied);
  store.watch(&journal);
  report_restore(console, replayed, left.changes.size());
  return JournalStart::restored;
}

// `other`: its journal, which names its process; none when it has not
// written one yet.
JournalStart warn_of_second_copy(Console& console, const std::optional<JournalContents>& other) {
  WindowStack& w = console.windows;
  w.set_cursor(startup_message_at.row, 2);
  w.write_text("В этом каталоге уже работает другая копия программы"_cp866);
  if (other) {
    w.write_text(" (процесс "_cp866);
    w.write_integer(other->owner.pid);
    w.write_text(")"_cp866);
  }
  w.write_text("."_cp866);
  w.new_line();
  w.write_text("  Записи двух копий могут затереть друг друга."_cp866);
  const std::optional<int> choice = ask(console, second_copy_items, second_copy_title);
  if (!choice || *choice != go_on_without_journal) return JournalStart::quit;
  w.clear_window();
  w.set_cursor(startup_message_at.row, 2);
  w.write_text("Журнал изменений этой копии не ведется. Нажмите любую клавишу..."_cp866);
  wait_for_key(console);
  w.clear_window();
  return JournalStart::load;
}

}  // namespace

JournalStart take_over_journal(Console& console, RecordStore& store, Journal& journal) {
  // Held, the lock keeps any other copy from the journal from here on.
  const bool ours = journal.lock();
  std::optional<JournalContents> left = read_journal(journal.path());
  if (!ours) return warn_of_second_copy(console, left);
  if (left) settle_completed_save(console, *left);
  if (left && !left->changes.empty()) return offer_restore(console, store, journal, *left);
  journal.start();
  store.watch(&journal);
  return JournalStart::load;
}

}  // namespace avto
