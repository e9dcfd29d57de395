#include "app/program.h"

#include <array>
#include <chrono>
#include <iterator>
#include <memory>
#include <string>

#include "app/main_menu.h"
#include "dialogs/load_save_commands.h"
#include "dialogs/notices.h"
#include "dialogs/register_start.h"
#include "dialogs/waiting_window.h"
#include "server/server_storage.h"
#include "storage/file_storage.h"
#include "system/cp866.h"
#include "widgets/key_reading.h"

namespace avto {

namespace {

// Row 6 of the About window names the language and the compiler that built it.
#if defined(__clang__)
constexpr std::string_view compiler = "clang " __clang_version__;
#else
constexpr std::string_view compiler = "GCC " __VERSION__;
#endif

// A single row of the About window, however long the compiler's version.
std::string language_line() {
  constexpr std::size_t about_width = 48;
  return (std::string("       Язык: C++20, "_cp866) + std::string(compiler)).substr(0, about_width);
}

// The About text as (new lines before it, text).
struct AboutLine {
  int new_lines;
  std::string text;
};

std::array<AboutLine, 6> about_lines() {
  return {{{2, std::string("       Инфоpмационно-спpавочная система"_cp866)},  // Latin p on purpose
           {2, std::string("       о техническом паспорте автомобиля "_cp866)},
           {2, language_line()},
           {2, std::string("       Разработка: команда проекта avto"_cp866)},
           {2, std::string(34, ' ')},
           {3, std::string(13, ' ').append(press_any_key_words(AnyKeyWords::with_na))}}};
}

}  // namespace

void run_program(Console& console, RecordStore& store, const std::string& server) {
  console.windows.open_window(main_window);
  console.windows.clear_window();
  // Goes with the program however it ends, and takes the journal's file
  // along only when nothing is unsaved.
  std::unique_ptr<RegisterStorage> storage;
  if (server.empty())
    storage = std::make_unique<FileStorage>(store);
  else
    storage = std::make_unique<ServerStorage>(store, server);
  WaitingWindow waiting(console);
  storage->set_waiting(&waiting);
  switch (open_register(console, *storage)) {
    case RegisterStart::quit:
      end_program();
    case RegisterStart::load:
      load_at_startup(console, *storage);
      break;
    case RegisterStart::restored:
      break;
  }
  main_menu_loop(console, *storage);
}

void main_menu_loop(Console& console, RegisterStorage& storage) {
  for (;;) {
    console.windows.write_footer(storage.where());
    // Between the keys, the register kept current and the line that tells
    // of it too.
    console.keyboard.set_idle(
        [&] {
          storage.keep_current();
          console.windows.write_footer(storage.where());
        },
        std::chrono::milliseconds(100));
    const std::optional<int> choice = main_menu.run(console);
    console.keyboard.set_idle({}, {});
    // End of keyboard input in the main menu ends the program as item 8 does.
    if (!choice) end_program();
    console.windows.clear_window();
    dispatch_command(console, storage, *choice);
  }
}

void dispatch_command(Console& console, RegisterStorage& storage, int index) {
  if (index < 1 || index > static_cast<int>(std::size(main_menu_table))) end_program();
  show_notices(console, storage.before_command());
  // A command that gives up leaves its windows on the screen as they are.
  if (main_menu_table[index - 1].run(console, storage) == CommandOutcome::gave_up) end_program();
  show_notices(console, storage.after_command());
}

void end_program() {
  throw ProgramEnded{0};
}

CommandOutcome run_about_command(Console& console) {
  WindowStack& w = console.windows;
  w.open_window(about_window);
  for (const AboutLine& line : about_lines()) {
    for (int i = 0; i < line.new_lines; ++i) w.new_line();
    w.write_text(line.text);
  }
  wait_for_any_key(console.keyboard);
  w.remove_window();
  return CommandOutcome::completed;
}

}  // namespace avto
