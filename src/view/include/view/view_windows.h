#pragma once

#include <string>
#include <string_view>

#include "system/cp866.h"
#include "widgets/menu.h"
#include "widgets/message_box.h"
#include "widgets/window_stack.h"

namespace avto {

// The windows and menus of browsing and searching; a window is (number,
// attribute, frame attribute, title).

inline constexpr WindowRequest browse_window =
    full_screen_window(3, 7, 79, " Просмотp базы данных "_cp866);  // Latin p on purpose

inline constexpr WindowRequest search_window =
    full_screen_window(7, 113, 94, " Поиск данных "_cp866);

// The field and value menus of the search and of the record chooser all
// stand at one place; each call gives its items and title.
inline constexpr PopupMenu field_menu{
    .row = 3, .col = 28, .window_attr = 7, .frame_attr = 23, .items = {}, .title = {}};

inline constexpr std::string_view search_menu_title = " Поиск по "_cp866;
inline constexpr std::string_view chooser_menu_title = " Выбоp по "_cp866;  // Latin p on purpose
inline constexpr std::string_view values_menu_title = " Значения "_cp866;

// How a listing asks for the key that ends it, on its last line.
inline constexpr KeyRequest listing_end{
    .before = " ", .words = AnyKeyWords::with_na, .after = "... ", .bell = false};

}  // namespace avto
