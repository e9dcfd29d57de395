#include "soak/key_mix.h"

#include <array>
#include <string_view>

#include "editing/record_form.h"
#include "keys/key.h"
#include "records/record_fields.h"
#include "support/menu_items.h"
#include "support/menu_keys.h"
#include "support/scripted_terminal.h"

namespace avto::soak {

namespace {

namespace key = test::key;

// Control codes the line editor gives a meaning to.
constexpr char ctrl_a = 1, ctrl_d = 4, ctrl_f = 6, ctrl_g = 7, ctrl_q = 17, ctrl_s = 19,
               ctrl_y = 25;
constexpr char ctrl_backspace = 127;
constexpr char ctrl_c = 3;  // the Break key

// What may follow Ctrl-Q: the second keys it knows, in every spelling.
constexpr std::array<std::uint8_t, 15> quick_keys = {
    'S', 's', 'D', 'd', 'Y', 'y', ctrl_s, ctrl_d, ctrl_y, 0x9B, 0xEB, 0x82, 0xA2, 0x8D, 0xAD};

std::uint8_t printable_ascii(Rng& rng) {
  for (;;) {
    const auto ch = static_cast<std::uint8_t>(32 + below(rng, 95));
    if (ch != '/') return ch;
  }
}

// The Cyrillic letters of code page 866: А-п, р-я, Ё and ё.
std::uint8_t cyrillic(Rng& rng) {
  const auto k = static_cast<std::uint8_t>(below(rng, 48 + 18));
  return k < 48 ? static_cast<std::uint8_t>(0x80 + k) : static_cast<std::uint8_t>(0xE0 + k - 48);
}

std::uint8_t typed_byte(Rng& rng) {
  return chance(rng, 2, 3) ? printable_ascii(rng) : cyrillic(rng);
}

// Control codes without a meaning of their own anywhere; 26 is Ctrl-Z.
std::uint8_t idle_control(Rng& rng) {
  constexpr std::array<std::uint8_t, 18> codes = {2,  5,  10, 11, 12, 14, 15, 16, 18,
                                                  20, 21, 22, 23, 24, 28, 29, 30, 31};
  return codes[below(rng, codes.size())];
}

// A whole number as typed at an integer prompt: mostly one that reads, now
// and then one out of range or with blanks around it.
std::string number(Rng& rng) {
  long value = 0;
  switch (below(rng, 20)) {
    case 0:
      value = -static_cast<long>(below(rng, 32769));
      break;
    case 1:
      value = 32760 + static_cast<long>(below(rng, 10));  // 32768 and 32769 do not read
      break;
    case 2:
    case 3:
      value = static_cast<long>(below(rng, 32768));
      break;
    case 4:
    case 5:
    case 6:
      value = 1900 + static_cast<long>(below(rng, 130));
      break;
    default:
      value = static_cast<long>(below(rng, 30));
  }
  std::string text = std::to_string(value);
  if (chance(rng, 1, 30)) text = " " + text;
  if (chance(rng, 1, 30)) text += " ";
  return text;
}

std::string extended(std::uint8_t scan) {
  return key::ext(scan);
}

// The function keys: F1-F12, and Shift, Ctrl and Alt with F1-F10.
std::string function_key(Rng& rng) {
  const auto n = static_cast<std::uint8_t>(below(rng, 42));
  if (n < 10) return extended(static_cast<std::uint8_t>(scan::f1 + n));
  if (n < 12) return extended(n == 10 ? scan::f11 : scan::f12);
  const auto k = static_cast<std::uint8_t>(n - 12);
  if (k < 10) return extended(static_cast<std::uint8_t>(scan::shift_f1 + k));
  if (k < 20) return extended(static_cast<std::uint8_t>(scan::ctrl_f1 + k - 10));
  return extended(static_cast<std::uint8_t>(scan::alt_f1 + k - 20));
}

// The keys that move or edit without typing.
std::string editing_key(Rng& rng) {
  static const std::array<std::string, 18> keys = {key::backspace,
                                                   std::string(1, ctrl_backspace),
                                                   key::del,
                                                   key::ins,
                                                   key::home,
                                                   key::end,
                                                   key::pgup,
                                                   key::pgdn,
                                                   key::left,
                                                   key::right,
                                                   "\t",
                                                   key::shift_tab,
                                                   key::ctrl_left,
                                                   key::ctrl_right,
                                                   extended(scan::ctrl_home),
                                                   extended(scan::ctrl_end),
                                                   extended(scan::ctrl_pgup),
                                                   extended(scan::ctrl_pgdn)};
  return keys[below(rng, keys.size())];
}

std::string control_letter(Rng& rng) {
  constexpr std::array<char, 6> letters = {ctrl_a, ctrl_d, ctrl_f, ctrl_g, ctrl_s, ctrl_y};
  return std::string(1, letters[below(rng, letters.size())]);
}

// Ctrl-Q and a second key: one it knows, or any other, which acts as itself.
std::string quick_key(Rng& rng) {
  std::string keys(1, ctrl_q);
  if (chance(rng, 3, 4))
    keys.push_back(static_cast<char>(quick_keys[below(rng, quick_keys.size())]));
  else
    keys += chance(rng, 1, 2) ? std::string(1, static_cast<char>(typed_byte(rng))) : key::down;
  return keys;
}

// The keys that choose an item of a menu whose bar is on the first: the
// main menu's commands, weighted towards those that change or save the
// register.
std::string pick_item(Rng& rng) {
  using enum test::MainItem;
  constexpr std::array<test::MainItem, 20> items = {
      correction, correction, deletion, deletion, browse,     browse,     load,
      load,       save,       save,     save,     new_record, new_record, new_record,
      new_record, new_record, search,   search,   quit,       about};
  return test::pick(items[below(rng, items.size())]);
}

// A value for a field of the forms: a number for the integer fields, and
// now and then a value of the wrong kind.
std::string field_value(Rng& rng, RecordField field) {
  if (is_integer_field(field) != chance(rng, 1, 40)) return number(rng);
  if (field == RecordField::district && chance(rng, 1, 2))
    return std::string(district_names[below(rng, district_names.size())]);
  return typed_text(rng, below(rng, 12));
}

// Every value of the entry and correction forms typed ahead, each over a
// cleared line; in a correction, values kept as they are now and then.
std::string form_values(Rng& rng, bool keep_some = false) {
  std::string keys;
  for (const RecordField field : form_fields) {
    if (keep_some && chance(rng, 1, 2)) {
      keys += key::enter;
      continue;
    }
    keys.push_back(ctrl_y);
    keys += field_value(rng, field) + key::enter;
  }
  return keys;
}

// A file name at the prompt of a load or a save: mostly one of a few, so
// that loads find what saves wrote; now and then a name that is no
// database file, or none.
std::string file_name(Rng& rng) {
  static const std::array<std::string, 5> usual = {"a", "b.dat", test::cp("копия"), "avto.dat",
                                                   " "};
  static const std::array<std::string, 4> odd = {".", "..", ".avto.journal", ""};
  const std::uint64_t k = below(rng, 100);
  if (k < 80) return usual[below(rng, usual.size())];
  if (k < 84) return odd[below(rng, odd.size())];
  return typed_text(rng, 1 + below(rng, 8));
}

// The sub-menu of a load or a save, its bar on avto.dat: that file, a file
// named, or back to the main menu.
std::string file_choice(Rng& rng) {
  const std::uint64_t k = below(rng, 10);
  if (k < 6) return key::enter;
  if (k < 9) return key::up + key::enter + file_name(rng) + key::enter;
  return key::down + key::enter;
}

// A value chosen from the values menu: mostly among the first few.
std::string pick_value(Rng& rng) {
  return test::pick(1 + static_cast<int>(chance(rng, 3, 4) ? below(rng, 3) : below(rng, 12)));
}

// A field of the record chooser: by number mostly.
test::FieldItem chooser_field(Rng& rng) {
  return chance(rng, 2, 3) ? test::FieldItem::number
                           : static_cast<test::FieldItem>(1 + static_cast<int>(below(rng, 6)));
}

// A whole command of the main menu typed ahead, as an operator who knows
// the program types it. One draw after another: the order in which the
// operands of a sum are worked out is the compiler's.
std::string command(Rng& rng) {
  const std::uint64_t k = below(rng, 20);
  using enum test::MainItem;
  if (k < 6) return test::pick(new_record) + form_values(rng);
  if (k < 11) {
    std::string keys = test::pick(k < 9 ? correction : deletion) + test::pick(chooser_field(rng));
    keys += pick_value(rng);
    if (k < 9) keys += form_values(rng, true);
    return keys;
  }
  if (k < 14) return test::pick(save) + file_choice(rng);
  if (k < 16) return test::pick(load) + file_choice(rng);
  if (k < 17) return test::pick(browse) + " ";  // and any key
  if (k < 19) {                                 // by any field
    std::string keys =
        test::pick(search) + test::pick(static_cast<test::FieldItem>(1 + below(rng, 10)));
    return keys + pick_value(rng) + " ";
  }
  return test::pick(about) + " ";
}

enum class Burst {
  enter,
  pick,
  command,
  form,
  down,
  up,
  digit,
  number_and_enter,
  ascii,
  cyrillic,
  word_and_enter,
  esc,
  editing,
  function,
  f8,
  f10,
  control_letter,
  quick,
  ctrl_at,
  unnamed_scan,
  break_key,
  idle_control,
};

struct Weighted {
  Burst burst;
  int weight[2];  // by Mood
};

// Out of 1000 in each mood. Esc is rare: in a menu or at a prompt it ends
// the program. A careful operator mostly chooses items and fills in whole
// lines, and gets through the forms; a fumbling one presses anything.
constexpr std::array<Weighted, 22> bursts = {{
    {Burst::enter, {115, 60}},
    {Burst::pick, {110, 60}},
    {Burst::command, {30, 610}},
    {Burst::form, {50, 30}},
    {Burst::down, {60, 20}},
    {Burst::up, {20, 5}},
    {Burst::digit, {71, 10}},
    {Burst::number_and_enter, {110, 60}},
    {Burst::ascii, {60, 15}},
    {Burst::cyrillic, {30, 10}},
    {Burst::word_and_enter, {40, 30}},
    {Burst::esc, {3, 2}},
    {Burst::editing, {130, 40}},
    {Burst::function, {40, 10}},
    {Burst::f8, {25, 8}},
    {Burst::f10, {25, 10}},
    {Burst::control_letter, {35, 10}},
    {Burst::quick, {25, 5}},
    {Burst::ctrl_at, {5, 1}},
    {Burst::unnamed_scan, {5, 1}},
    {Burst::break_key, {3, 1}},
    {Burst::idle_control, {8, 2}},
}};

constexpr bool weights_add_up = [] {
  for (int mood = 0; mood < 2; ++mood) {
    int sum = 0;
    for (const Weighted& w : bursts) sum += w.weight[mood];
    if (sum != 1000) return false;
  }
  return true;
}();
static_assert(weights_add_up);

Burst pick_burst(Rng& rng, Mood mood) {
  const auto m = static_cast<std::size_t>(mood);
  int k = static_cast<int>(below(rng, 1000));
  for (const Weighted& w : bursts) {
    if (k < w.weight[m]) return w.burst;
    k -= w.weight[m];
  }
  return Burst::enter;
}

}  // namespace

std::string typed_text(Rng& rng, std::size_t length) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text.push_back(static_cast<char>(typed_byte(rng)));
  return text;
}

std::string next_burst(Rng& rng, Mood mood) {
  switch (pick_burst(rng, mood)) {
    case Burst::enter:
      return key::enter;
    case Burst::down:
      return key::down;
    case Burst::up:
      return key::up;
    case Burst::digit:
      return std::string(1, static_cast<char>('0' + below(rng, 10)));
    case Burst::pick:
      return pick_item(rng);
    case Burst::command:
      return command(rng);
    case Burst::form:
      return form_values(rng);
    case Burst::number_and_enter: {
      // Ctrl-Y first clears a value the correction form put in the line.
      std::string keys = chance(rng, 1, 2) ? std::string(1, ctrl_y) : std::string();
      keys += number(rng);
      return keys + key::enter;
    }
    case Burst::ascii:
      return std::string(1, static_cast<char>(printable_ascii(rng)));
    case Burst::cyrillic:
      return std::string(1, static_cast<char>(cyrillic(rng)));
    case Burst::word_and_enter:
      return typed_text(rng, 1 + below(rng, 12)) + key::enter;
    case Burst::esc:
      return key::esc;
    case Burst::editing:
      return editing_key(rng);
    case Burst::function:
      return function_key(rng);
    case Burst::f8:
      return key::f8;
    case Burst::f10:
      return key::f10;
    case Burst::control_letter:
      return control_letter(rng);
    case Burst::quick:
      return quick_key(rng);
    case Burst::ctrl_at:
      return extended(3);
    case Burst::unnamed_scan:
      return extended(scan::unnamed);
    case Burst::break_key:
      return std::string(1, ctrl_c);
    case Burst::idle_control:
      return std::string(1, static_cast<char>(idle_control(rng)));
  }
  return key::enter;
}

}  // namespace avto::soak
