/*
 * Constant window requests for the entry, correction and deletion forms, in the type that
 * WindowStack::open_window takes. Each starts at row 0, column 0 and spans 25 rows by 80 columns,
 * while number, attributes and title differ. The fields are named in the order WindowRequest
 * declares them, which designated initialisers require.
 */
#pragma once

#include "platform/cp866.h"
#include "platform/window_stack.h"

namespace avto {

// The windows of the register commands: full-screen forms over the main
// window.

inline constexpr WindowRequest new_record_window{.number = 7,
                                                 .attr = 26,
                                                 .frame_attr = 48,
                                                 .title = " Ввод новых данных "_cp866,
                                                 .top = 0,
                                                 .left = 0,
                                                 .height = 25,
                                                 .width = 80};

// The Latin letters in the title have other code page 866 bytes than the Cyrillic ones they
// resemble, so retyping it changes the stored text.
inline constexpr WindowRequest correction_window{
    .number = 21,
    .attr = 48,
    .frame_attr = 90,
    .title = " Коppекция данных "_cp866,  // Latin p on purpose
    .top = 0,
    .left = 0,
    .height = 25,
    .width = 80};

// Its number differs from the 7 and 21 of the other two forms.
inline constexpr WindowRequest deletion_window{.number = 2,
                                               .attr = 7,
                                               .frame_attr = 94,
                                               .title = " Удаление записей "_cp866,
                                               .top = 0,
                                               .left = 0,
                                               .height = 25,
                                               .width = 80};

}  // namespace avto
