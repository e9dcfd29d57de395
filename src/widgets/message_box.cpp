/*
 * Shows a message and holds it until a key read returns, the window form wrapping the line form,
 * which ends in the prompt.
 */
#include "widgets/message_box.h"

namespace avto {

void ask_for_a_key(Console& console, const KeyRequest& request) {
  WindowStack& w = console.windows;
  w.write_text(request.before);
  w.write_text(press_any_key_words(request.words));
  w.write_text(request.after);
  // Dropped just before the wait, so that a key typed ahead does not dismiss the message unread.
  if (request.unasked) console.keyboard.drop_keys_typed_so_far();
  if (request.bell) console.keyboard.sound_bell();
  wait_for_any_key(console.keyboard);
}

void tell_lines(Console& console, const std::vector<std::string>& lines,
                const KeyRequest& request) {
  for (const std::string& line : lines) {
    console.windows.write_text(line);
    console.windows.new_line();
  }
  ask_for_a_key(console, request);
}

void tell_in_window(Console& console, const WindowRequest& window,
                    const std::vector<std::string>& lines, const KeyRequest& request) {
  console.windows.open_window(window);
  tell_lines(console, lines, request);
  // A failed key read also gets here, since the wait ignores its result.
  console.windows.remove_window();
}

}  // namespace avto
