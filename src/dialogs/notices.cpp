#include "dialogs/notices.h"

#include "dialogs/dialog_windows.h"
#include "widgets/message_box.h"

namespace avto {

void show_notices(Console& console, const Notices& notices) {
  for (const Notice& notice : notices)
    tell_in_window(console, notice_window(notice.title), notice.lines, {.unasked = true});
}

bool changes_refused(Console& console, const RegisterStorage& storage) {
  const std::optional<Notice> refused = storage.changes_refused();
  if (refused) show_notices(console, {*refused});
  return refused.has_value();
}

}  // namespace avto
