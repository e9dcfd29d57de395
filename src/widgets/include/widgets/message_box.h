#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "widgets/console.h"
#include "widgets/key_reading.h"
#include "widgets/window_stack.h"

namespace avto {

// How a message asks for the key that ends it: the words that ask for any
// key, with what stands before and after them on their line, whether the
// bell sounds before the wait (it also drops the keys typed ahead), and
// whether the message comes without the operator asking for it: then the
// keys typed before it appeared are dropped, never taken as its key, with
// the bell when there were any.
struct KeyRequest {
  std::string_view before{};
  AnyKeyWords words = AnyKeyWords::sentence;
  std::string_view after{};
  bool bell = false;
  bool unasked = false;
};

// The request written at the cursor, then the wait for any key.
void ask_for_a_key(Console& console, const KeyRequest& request = {});

// Each line on a line of its own from the cursor, then the request on the
// line after them, then the wait.
void tell_lines(Console& console, const std::vector<std::string>& lines,
                const KeyRequest& request = {});

// The same in a window of its own over the others, gone after the key.
void tell_in_window(Console& console, const WindowRequest& window,
                    const std::vector<std::string>& lines, const KeyRequest& request = {});

}  // namespace avto
