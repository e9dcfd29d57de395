#pragma once

#include <array>
#include <string_view>

#include "platform/cp866.h"
#include "platform/window_stack.h"
#include "widgets/menu.h"

namespace avto {

// The windows and sub-menus of loading and saving; a window is (number,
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

// Both sub-menus stand at one place, the bar first on the default file.
constexpr PopupMenu file_menu(ItemList items) {
  return {.row = 5,
          .col = 15,
          .window_attr = 7,
          .frame_attr = 23,
          .items = items,
          .title = file_menu_title,
          .initial_choice = from_default_file};
}

inline constexpr PopupMenu load_menu = file_menu(load_items);
inline constexpr PopupMenu save_menu = file_menu(save_items);

// Where the start-up load reports in the main window.
inline constexpr Position startup_message_at{2, 20};

}  // namespace avto
