#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "app/program.h"
#include "dialogs/load_save_commands.h"
#include "dialogs/notices.h"
#include "editing/correction.h"
#include "editing/deletion.h"
#include "editing/new_record.h"
#include "system/cp866.h"
#include "view/browse.h"
#include "view/search.h"
#include "widgets/menu.h"
#include "widgets/window_stack.h"

namespace avto {

// The windows and the menu of the application shell; the main window is
// (number, attribute, frame attribute, title).

inline constexpr WindowRequest main_window =
    full_screen_window(1, 7, 23, " ТЕХНИЧЕСКИЙ ПАСПОРТ АВТОМОБИЛЯ "_cp866);

// One item of the main menu: its text and the command it runs.
struct MainMenuItem {
  std::string_view text;
  CommandOutcome (*run)(Console&, RegisterStorage&);
};

// The main-menu commands 1 to 9, in menu order.
inline constexpr MainMenuItem main_menu_table[] = {
    {"  Коppекция данных  "_cp866,  // Latin p on purpose
     [](Console& c, RegisterStorage& s) { return run_correction_command(c, s); }},
    {"  Удаление данных  "_cp866,
     [](Console& c, RegisterStorage& s) { return run_deletion_command(c, s); }},
    {"  Пpосмотp базы  "_cp866,  // Latin p on purpose
     [](Console& c, RegisterStorage& s) { return run_browse_command(c, s.records()); }},
    {"  Загpузка базы  "_cp866,  // Latin p on purpose
     [](Console& c, RegisterStorage& s) { return run_load_command(c, s); }},
    {"  Сохpанение базы  "_cp866,  // Latin p on purpose
     [](Console& c, RegisterStorage& s) { return run_save_command(c, s); }},
    {"  Ввод новых данных  "_cp866,
     [](Console& c, RegisterStorage& s) { return run_new_record_command(c, s); }},
    {"  Поиск данных  "_cp866,
     [](Console& c, RegisterStorage& s) { return run_search_command(c, s.records()); }},
    {"  Выход из пpогpаммы  "_cp866,  // Latin p on purpose
     [](Console& c, RegisterStorage& s) -> CommandOutcome {
       show_notices(c, s.before_ending());
       end_program();
     }},
    {"  О пpогpамме  "_cp866,  // Latin p on purpose
     [](Console& c, RegisterStorage&) { return run_about_command(c); }},
};

inline constexpr std::array<std::string_view, std::size(main_menu_table)> main_menu_items = [] {
  std::array<std::string_view, std::size(main_menu_table)> items{};
  for (std::size_t i = 0; i < items.size(); ++i) items[i] = main_menu_table[i].text;
  return items;
}();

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
