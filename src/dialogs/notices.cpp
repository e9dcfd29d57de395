#include "dialogs/notices.h"

#include <algorithm>

#include "dialogs/dialog_windows.h"
#include "widgets/message_box.h"
#include "widgets/text_rows.h"
#include "widgets/window_geometry.h"

namespace avto {

namespace {

// A notice's lines broken between words, each row a column short of the
// window's interior: a row that filled it would take the cursor to the
// next row of itself, and the line's end to the one after. An empty line
// stays a row.
std::vector<std::string> notice_rows(const WindowRequest& window,
                                     const std::vector<std::string>& lines) {
  const std::size_t width = static_cast<std::size_t>(window.width) - 3;
  std::vector<std::string> rows;
  for (const std::string& line : lines) {
    const std::vector<std::string_view> broken = word_rows(line, width);
    if (broken.empty()) rows.emplace_back();
    rows.insert(rows.end(), broken.begin(), broken.end());
  }
  return rows;
}

// The notice's window as tall as its rows and the request for a key after
// them, so that none scrolls out of it; never lower than the usual window,
// moved up only when the screen ends before it.
WindowRequest sized_to(WindowRequest window, std::size_t rows) {
  const int needed = static_cast<int>(std::min<std::size_t>(rows, screen_rows)) + 1 + 2;
  window.height = std::min(std::max(window.height, needed), screen_rows);
  window.top = fit_on_screen(window.top, window.left, window.height, window.width).row;
  return window;
}

}  // namespace

void show_notices(Console& console, const Notices& notices) {
  for (const Notice& notice : notices) {
    const WindowRequest window = notice_window(notice.title);
    const std::vector<std::string> rows = notice_rows(window, notice.lines);
    tell_in_window(console, sized_to(window, rows.size()), rows, {.unasked = true});
  }
}

bool changes_refused(Console& console, const RegisterStorage& storage) {
  const std::optional<Notice> refused = storage.changes_refused();
  if (refused) show_notices(console, {*refused});
  return refused.has_value();
}

}  // namespace avto
