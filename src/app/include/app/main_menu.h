#pragma once

#include <array>
#include <string_view>

#include "system/cp866.h"
#include "widgets/menu.h"
#include "widgets/window_stack.h"

namespace avto {

// The windows and the menu of the application shell; the main window is
// (number, attribute, frame attribute, title).

inline constexpr WindowRequest main_window =
    full_screen_window(1, 7, 23, " ТЕХНИЧЕСКИЙ ПАСПОРТ АВТОМОБИЛЯ "_cp866);

// In the order of the main-menu commands 1 to 9.
inline constexpr std::array<std::string_view, 9> main_menu_items = {
    "  Коppекция данных  "_cp866,  // Latin p on purpose
    "  Удаление данных  "_cp866,
    "  Пpосмотp базы  "_cp866,    // Latin p on purpose
    "  Загpузка базы  "_cp866,    // Latin p on purpose
    "  Сохpанение базы  "_cp866,  // Latin p on purpose
    "  Ввод новых данных  "_cp866,  "  Поиск данных  "_cp866,
    "  Выход из пpогpаммы  "_cp866,  // Latin p on purpose
    "  О пpогpамме  "_cp866,         // Latin p on purpose
};

inline constexpr PopupMenu main_menu{.row = 5,
                                     .col = 28,
                                     .window_attr = 7,
                                     .frame_attr = 23,
                                     .items = main_menu_items,
                                     .title = " Главное меню "_cp866,
                                     .initial_choice = 1};

inline constexpr WindowRequest about_window{.number = 10,
                                            .attr = 23,
                                            .frame_attr = 7,
                                            .title = " О пpогpамме "_cp866,  // Latin p on purpose
                                            .top = 2,
                                            .left = 15,
                                            .height = 20,
                                            .width = 50};

}  // namespace avto
