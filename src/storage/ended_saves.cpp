/*
 * Shows the user one screen for each file restored from its copy, one after another, and returns
 * when the last is acknowledged.
 */
#include "storage/ended_saves.h"

#include "platform/cp866.h"
#include "platform/file_names.h"
#include "platform/text_file.h"
#include "storage/windows.h"

namespace avto {

namespace {

void report_put_back(Console& console, const PutBackCopy& put_back) {
  WindowStack& w = console.windows;
  w.clear_window();
  // Places only the first line; the later ones carry their own two leading blanks.
  w.set_cursor(startup_message_at.row, 2);
  w.write_text("Запись файла "_cp866);
  w.write_text(shown_name(put_back.target));
  w.write_text(" была прервана."_cp866);
  w.new_line();
  w.write_text("  Файл восстановлен из его полной копии "_cp866);
  w.write_text(shown_name(put_back.copy));
  w.write_text("."_cp866);
  w.new_line();
  w.write_text("  Нажмите любую клавишу..."_cp866);
  // The key's value is dropped: the wait keeps the message from being cleared at once.
  console.keyboard.read_char();
  w.clear_window();
}

}  // namespace

void settle_ended_saves(Console& console, const std::string& directory) {
  // The call runs once, before the first message; if it returns nothing, no key is awaited.
  for (const PutBackCopy& put_back : settle_leftovers_of_ended_saves(directory))
    report_put_back(console, put_back);
}

}  // namespace avto
