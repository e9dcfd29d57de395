#pragma once

#include <string>

#include "terminal/keyboard.h"

namespace avto {

// The wait of a message that asks for any key: any key ends it, Ctrl-Z
// included; the key is not shown and not used. It takes one key code, so
// that an extended key leaves its scan code to the next read.
void wait_for_any_key(Keyboard& keyboard);

// How a message words its request for a key.
enum class AnyKeyWords {
  sentence,         // "Нажмите любую клавишу"
  within_sentence,  // "нажмите любую клавишу", after a comma or on a new line
  with_na,  // "Нажмите на любую клавишу", as the About window and the listings say it
};

// The words of every message that waits for any key, spelled here alone.
std::string press_any_key_words(AnyKeyWords form = AnyKeyWords::sentence);

}  // namespace avto
