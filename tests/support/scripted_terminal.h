#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "keys/key.h"
#include "terminal/screen.h"
#include "terminal/terminal.h"

namespace avto::test {

// A keyboard script in place of the terminal. Keys are written as the codes
// they are typed as: a character code, or 0 and the scan code of an
// extended key. pause() marks where the operator stopped typing until the
// program had shown what it shows next, so that dropping the keys typed
// ahead drops only those before it.
class ScriptedTerminal : public Terminal {
 public:
  ScriptedTerminal& type(std::string_view keys);
  ScriptedTerminal& pause();

  void present(const Screen& screen) override;
  std::optional<Key> next_key() override;
  void discard_typed_ahead() override;
  bool drop_keys_typed_so_far() override;
  void bell() override { ++bells; }

  // The codes not read yet.
  std::size_t keys_left() const;

  int bells = 0;
  int presents = 0;
  Screen last_presented;

 protected:
  static constexpr int pause_mark = -1;
  // The key whose codes begin `codes`, taken from it, pauses skipped; none
  // when they end first.
  static std::optional<Key> take_key(std::deque<int>& codes);

 private:
  std::deque<int> script_;
};

// Key codes for the script.
namespace key {
std::string ext(std::uint8_t scan);  // an extended key: 0 and the scan code
std::string of(const Key& key);      // the codes `key` is typed as
inline const std::string enter = "\r";
inline const std::string esc = "\x1b";
inline const std::string backspace = "\b";
inline const std::string ctrl_z = "\x1a";
extern const std::string up, down, left, right, home, end, pgup, pgdn, ins, del, f8, f10, ctrl_left,
    ctrl_right, shift_tab;
}  // namespace key

// UTF-8 test text as code page 866 bytes.
std::string cp(std::string_view utf8);

// `text` written `times` times over: a run of keys, or of frame lines.
std::string repeated(std::string_view text, int times);

}  // namespace avto::test
