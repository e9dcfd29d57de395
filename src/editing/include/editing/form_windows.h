#pragma once

#include "system/cp866.h"
#include "widgets/window_stack.h"

namespace avto {

// The windows of the register commands: full-screen forms over the main
// window, each (number, attribute, frame attribute, title).

inline constexpr WindowRequest new_record_window =
    full_screen_window(7, 26, 48, " Ввод новых данных "_cp866);

inline constexpr WindowRequest correction_window =
    full_screen_window(21, 48, 90, " Коppекция данных "_cp866);  // Latin p on purpose

inline constexpr WindowRequest deletion_window =
    full_screen_window(2, 7, 94, " Удаление записей "_cp866);

}  // namespace avto
