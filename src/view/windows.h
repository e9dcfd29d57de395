#pragma once

#include <string_view>

#include "platform/cp866.h"
#include "platform/window_stack.h"
#include "widgets/menu.h"

namespace avto {

// The windows and menus of browsing and searching.

inline constexpr WindowRequest browse_window{
    .number = 3,
    .attr = 7,
    .frame_attr = 79,
    .title = " Просмотp базы данных "_cp866,  // Latin p on purpose
    .top = 0,
    .left = 0,
    .height = 25,
    .width = 80};

inline constexpr WindowRequest search_window{.number = 7,
                                             .attr = 113,
                                             .frame_attr = 94,
                                             .title = " Поиск данных "_cp866,
                                             .top = 0,
                                             .left = 0,
                                             .height = 25,
                                             .width = 80};

// The field and value menus of the search and of the record chooser all
// stand at one place; each call gives its items and title.
inline constexpr PopupMenu field_menu{
    .row = 3, .col = 28, .window_attr = 7, .frame_attr = 23, .items = {}, .title = {}};

inline constexpr std::string_view search_menu_title = " Поиск по "_cp866;
inline constexpr std::string_view chooser_menu_title = " Выбоp по "_cp866;  // Latin p on purpose
inline constexpr std::string_view values_menu_title = " Значения "_cp866;

inline constexpr std::string_view press_any_key = " Нажмите на любую клавишу... "_cp866;

}  // namespace avto
