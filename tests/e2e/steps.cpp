/*
 * Drives a session through the program's menus, making sure the expected screen is there before a
 * key goes out. Most steps rest on main_menu_shown(), which compares the screen's text row by row.
 * A failed wait is a fatal assertion, which leaves only the function it stands in, so callers that
 * must not go on wrap the step in ASSERT_NO_FATAL_FAILURE.
 */
#include "e2e/steps.h"

#include <gtest/gtest.h>

#include <optional>

#include "support/menu_keys.h"

namespace avto::e2e {

// Does not wait: the menu must already be on the screen.
void pick(PtySession& session, test::MenuItem item) {
  for (VTermKey key : test::pick_keys(item, VTERM_KEY_UP, VTERM_KEY_DOWN, VTERM_KEY_ENTER))
    session.press(key);
}

bool main_menu_shown(const PtySession& session) {
  static const std::vector<std::string> screen = [] {
    const auto repeat = [](std::string_view s, int n) {
      std::string out;
      for (int i = 0; i < n; ++i) out += s;
      return out;
    };
    // The menu row adds up to 80 cells: 1 + 27 + 24 + 27 + 1.
    const std::string side = repeat(" ", 27);
    const std::string blank = "│" + repeat(" ", 78) + "│";
    std::vector<std::string> rows = {"┌" + repeat("─", 23) + " ТЕХНИЧЕСКИЙ ПАСПОРТ АВТОМОБИЛЯ " +
                                     repeat("─", 23) + "┐"};
    rows.insert(rows.end(), 4, blank);
    rows.push_back("│" + side + "┌──── Главное меню ────┐" + side + "│");
    // Some letters here are Latin, such as the p in "Коppекция". The comparison is by bytes, so a
    // retyped Cyrillic letter would never match.
    for (const char* item :
         {"Коppекция данных    ", "Удаление данных     ", "Пpосмотp базы       ",
          "Загpузка базы       ", "Сохpанение базы     ", "Ввод новых данных   ",
          "Поиск данных        ", "Выход из пpогpаммы  ", "О пpогpамме         "})
      rows.push_back("│" + side + "│  " + item + "│" + side + "│");
    rows.push_back("│" + side + "└" + repeat("─", 22) + "┘" + side + "│");
    // These complete rows 0 to 23: 1 + 4 + 1 + 9 + 1 + 8 = 24.
    rows.insert(rows.end(), 8, blank);
    return rows;
  }();
  for (int r = 0; r < static_cast<int>(screen.size()); ++r)
    if (session.row_text(r) != screen[static_cast<std::size_t>(r)]) return false;
  // The bottom frame line, which names the server for a register there.
  const std::string bottom = session.row_text(24);
  return bottom.starts_with("└─") && bottom.ends_with("─┘");
}

void wait_main_menu(PtySession& session) {
  ASSERT_TRUE(session.wait_for([&] { return main_menu_shown(session); })) << session.screen_text();
}

void pick_main_menu_item(PtySession& session, MainItem item) {
  ASSERT_NO_FATAL_FAILURE(wait_main_menu(session));
  pick(session, item);
}

void pick_file_menu_item(PtySession& session, FileItem item) {
  ASSERT_TRUE(session.wait_for_text(5, "Выбеpите")) << session.screen_text();
  pick(session, item);
}

void past_the_start(PtySession& session, std::string_view message) {
  ASSERT_TRUE(session.wait_for_text(3, 21, message)) << session.screen_text();
  session.type(" ");
  wait_main_menu(session);
}

void expect_browse_rows(PtySession& session, const std::vector<std::string>& rows) {
  for (std::size_t i = 0; i < rows.size(); ++i)
    ASSERT_TRUE(session.wait_for_text(9 + static_cast<int>(i), rows[i])) << session.screen_text();
  // The frame right below the last row shows that no further rows follow: with 3 rows, at 9 to 11,
  // it must be in row 12.
  ASSERT_TRUE(session.wait_for_text(9 + static_cast<int>(rows.size()), "╚══╩"))
      << session.screen_text();
  session.type("x");
  wait_main_menu(session);
}

void quit_from_main_menu(PtySession& session) {
  ASSERT_NO_FATAL_FAILURE(pick_main_menu_item(session, MainItem::quit));
  const std::optional<ExitStatus> status = session.wait_exit();
  ASSERT_TRUE(status) << session.screen_text();
  EXPECT_EQ(*status, (ExitStatus{.exited = true, .code = 0})) << describe(*status);
}

}  // namespace avto::e2e
