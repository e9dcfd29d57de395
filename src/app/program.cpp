#include "app/program.h"

#include <array>
#include <string>

#include "platform/cp866.h"
#include "widgets/menu.h"

namespace avto {

namespace {

const WindowSpec main_window{1, 7, 23, std::string(" ТЕХНИЧЕСКИЙ ПАСПОРТ АВТОМОБИЛЯ "_cp866), 0, 0, 25, 80};

constexpr std::array<std::string_view, 9> main_menu_items = {
    "  Коppекция данных  "_cp866,   "  Удаление данных  "_cp866,  "  Пpосмотp базы  "_cp866,
    "  Загpузка базы  "_cp866,      "  Сохpанение базы  "_cp866,  "  Ввод новых данных  "_cp866,
    "  Поиск данных  "_cp866,       "  Выход из пpогpаммы  "_cp866, "  О пpогpамме  "_cp866};

constexpr PopupMenu main_menu{5, 28, 7, 23, main_menu_items, " Главное меню "_cp866, 1};

const WindowSpec about_window{10, 23, 7, std::string(" О пpогpамме "_cp866), 2, 15, 20, 50};

#define AVTO_STR2(x) #x
#define AVTO_STR(x) AVTO_STR2(x)
#if defined(__clang__)
constexpr std::string_view compiler = "clang " __clang_version__;
#elif defined(__GNUC__)
constexpr std::string_view compiler = "GCC " AVTO_STR(__GNUC__) "." AVTO_STR(__GNUC_MINOR__) "." AVTO_STR(__GNUC_PATCHLEVEL__);
#else
constexpr std::string_view compiler = "a C++ compiler";
#endif

// The About text as (new lines before it, text).
struct AboutLine {
  int new_lines;
  std::string text;
};

std::array<AboutLine, 6> about_lines() {
  return {{{2, std::string("       Инфоpмационно-спpавочная система"_cp866)},
           {2, std::string("       о техническом паспорте автомобиля "_cp866)},
           {2, std::string("       Язык: C++20, "_cp866) + std::string(compiler)},
           {2, std::string("       Разработка: команда проекта avto"_cp866)},
           {2, std::string(34, ' ')},
           {3, std::string("             Нажмите на любую клавишу"_cp866)}}};
}

}  // namespace

void run_program(Console& console, RecordStore& store) {
  console.windows.open_window(main_window);
  console.windows.clear_window();
  // load_at_startup arrives with the database file.
  console.windows.set_cursor(2, 20);
  console.windows.write_text("Нет базы на диске. Нажмите любую клавишу..."_cp866);
  console.keyboard.read_char();
  console.windows.clear_window();
  main_menu_loop(console, store);
}

void main_menu_loop(Console& console, RecordStore& store) {
  for (;;) {
    const std::optional<int> choice = main_menu.run(console);
    // End of keyboard input in the main menu ends the program as item 8 does.
    if (!choice) end_program();
    console.windows.clear_window();
    dispatch_command(console, store, *choice);
  }
}

void dispatch_command(Console& console, RecordStore& store, int index) {
  (void)store;
  CommandOutcome outcome = CommandOutcome::completed;
  switch (index) {
    case 9:
      outcome = run_about_command(console);
      break;
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
      break;
    default:
      end_program();
  }
  if (outcome == CommandOutcome::gave_up) end_program();
}

void end_program() { throw ProgramEnded{0}; }

CommandOutcome run_about_command(Console& console) {
  WindowStack& w = console.windows;
  w.open_window(about_window);
  for (const AboutLine& line : about_lines()) {
    for (int i = 0; i < line.new_lines; ++i) w.new_line();
    w.write_text(line.text);
  }
  console.keyboard.read_char();
  w.remove_window();
  return CommandOutcome::completed;
}

}  // namespace avto
