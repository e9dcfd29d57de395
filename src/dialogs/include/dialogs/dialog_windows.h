#pragma once

#include <array>
#include <string_view>

#include "system/cp866.h"
#include "widgets/menu.h"
#include "widgets/window_stack.h"

namespace avto {

// The windows and menus of loading, saving and the start; a window is (number,
// attribute, frame attribute, title).

inline constexpr WindowRequest load_window = full_screen_window(4, 15, 2, " Загрузка "_cp866);

inline constexpr WindowRequest save_window = full_screen_window(5, 15, 2, " Запись "_cp866);

// The items of both sub-menus, in the order of these choices.
enum FileChoice { from_named_file = 1, from_default_file = 2, back_to_main_menu = 3 };

inline constexpr std::array<std::string_view, 3> load_items = {
    "  База будет загружена из указанного файла  "_cp866,
    "  База будет загружена из файла avto.dat  "_cp866,
    "  Выход в основное меню  "_cp866,
};

inline constexpr std::array<std::string_view, 3> save_items = {
    "  База будет записана в указанный файл  "_cp866,
    "  База будет записана в файл avto.dat  "_cp866,
    "  Выход в основное меню  "_cp866,
};

inline constexpr std::string_view file_menu_title = " Выбеpите "_cp866;  // Latin p on purpose

// The menus of these commands: all in column 15, in the usual colours.
constexpr PopupMenu menu_at(int row, ItemList items, std::string_view title,
                            int initial_choice = 1) {
  return {.row = row,
          .col = 15,
          .window_attr = 7,
          .frame_attr = 23,
          .items = items,
          .title = title,
          .initial_choice = initial_choice};
}

// Both sub-menus stand at one place, the bar first on the default file.
constexpr PopupMenu file_menu(ItemList items) {
  return menu_at(5, items, file_menu_title, from_default_file);
}
inline constexpr PopupMenu load_menu = file_menu(load_items);
inline constexpr PopupMenu save_menu = file_menu(save_items);

// The storage's questions before a load or a save, at the sub-menus' place:
// "no" first, where the bar starts and what Esc answers too, then "yes".
inline constexpr int answer_yes = 2;

constexpr PopupMenu question_menu(ItemList items, std::string_view title) {
  return menu_at(5, items, title);
}

// The questions about a journal found at start: restore its changes, or go
// on beside another copy of the program.
inline constexpr PopupMenu journal_menu = menu_at(8, {}, {});

inline constexpr std::array<std::string_view, 2> restore_items = {
    "  Восстановить  "_cp866,
    "  Отказаться от них  "_cp866,
};

inline constexpr std::array<std::string_view, 2> second_copy_items = {
    "  Завершить работу  "_cp866,
    "  Работать без журнала  "_cp866,
};
inline constexpr std::string_view second_copy_title = " Вторая копия программы "_cp866;

// The red windows that warn in the middle of the screen.
constexpr WindowRequest warning_window(int number, std::string_view title) {
  return {.number = number,
          .attr = 79,
          .frame_attr = 79,
          .title = title,
          .top = 8,
          .left = 9,
          .height = 8,
          .width = 62};
}

// What a storage has to tell the operator, a notice a window, over the
// command's windows.
constexpr WindowRequest notice_window(std::string_view title) {
  return warning_window(90, title);
}

// Where the start-up load reports in the main window.
inline constexpr Position startup_message_at{2, 20};

}  // namespace avto
