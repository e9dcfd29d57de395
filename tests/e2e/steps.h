#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "e2e/pty_session.h"
#include "support/menu_items.h"

namespace avto::e2e {

// The steps of the tests that drive the real program through a terminal,
// menu items by name (support/menu_items.h).

using test::AnswerItem;
using test::FieldItem;
using test::FileItem;
using test::from_bar_on;
using test::MainItem;
using test::value;

// Chooses `item` of the menu on the screen, from where that menu puts its
// bar as it opens.
void pick(PtySession& session, test::MenuItem item);
template <test::NamedItem Item>
void pick(PtySession& session, Item item) {
  pick(session, test::menu_item(item));
}

// Whether the whole screen is the main window with the main menu and nothing
// over it. The terminal is painted only while the program waits for a key,
// row by row from the top: the whole screen is the program at the menu, where
// the menu's rows alone may be an earlier screen half painted over.
bool main_menu_shown(const PtySession& session);

// Until the main menu is the whole screen; fails the test with the screen
// when it does not come.
void wait_main_menu(PtySession& session);

// Waits for the main menu, the whole screen, and picks an item of it: the
// bar stands on item 1 whenever the menu comes back.
void pick_main_menu_item(PtySession& session, MainItem item);

// Waits for the load or save sub-menu and picks an item of it.
void pick_file_menu_item(PtySession& session, FileItem item);

// Past the start-up message of a copy just started, which begins with
// `message` on row 3 from column 21: a key, and the main menu.
void past_the_start(PtySession& session, std::string_view message);

// The browse on the screen: its rows' beginnings from the first, its bottom
// frame after them, then a key and the main menu again.
void expect_browse_rows(PtySession& session, const std::vector<std::string>& rows);

// Item 8 of the main menu, once it is shown: the program ends with status 0.
void quit_from_main_menu(PtySession& session);

}  // namespace avto::e2e
