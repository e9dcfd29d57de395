#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/pty_session.h"

namespace avto::e2e {

// Steps of the tests that drive the program on the server through a
// pseudo-terminal.

inline void wait_main_menu(PtySession& copy) {
  ASSERT_TRUE(copy.wait_for([&] { return main_menu_shown(copy); })) << copy.screen_text();
}

// Past the start-up message of a copy just started, at the main menu.
inline void past_the_start(PtySession& copy) {
  ASSERT_TRUE(copy.wait_for_text(3, 21, "База загружена")) << copy.screen_text();
  copy.type(" ");
  wait_main_menu(copy);
}

// The browse on the screen: its rows' beginnings from the first, its bottom
// frame after them, then a key and the main menu again.
inline void expect_browse_rows(PtySession& copy, const std::vector<std::string>& rows) {
  for (std::size_t i = 0; i < rows.size(); ++i)
    ASSERT_TRUE(copy.wait_for_text(9 + static_cast<int>(i), rows[i])) << copy.screen_text();
  ASSERT_TRUE(copy.wait_for_text(9 + static_cast<int>(rows.size()), "╚══╩")) << copy.screen_text();
  copy.type("x");
  wait_main_menu(copy);
}

}  // namespace avto::e2e
