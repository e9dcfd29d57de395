#include "widgets/key_reading.h"

#include <string_view>

#include "system/cp866.h"

namespace avto {

void wait_for_any_key(Keyboard& keyboard) {
  keyboard.read_char();
}

// The words are code page 866 bytes, so changing the first byte alone changes the case: 0x8D
// becomes 0xAD.
std::string press_any_key_words(AnyKeyWords form) {
  constexpr std::string_view press = "Нажмите"_cp866;
  constexpr std::string_view on = " на"_cp866;
  constexpr std::string_view any_key = " любую клавишу"_cp866;
  std::string words(press);
  // Code page 866 puts the small letters а-п 0x20 above their capitals.
  if (form == AnyKeyWords::within_sentence) words.front() = static_cast<char>(words.front() + 0x20);
  if (form == AnyKeyWords::with_na) words += on;
  return words += any_key;
}

}  // namespace avto
