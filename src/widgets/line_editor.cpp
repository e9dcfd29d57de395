#include "widgets/line_editor.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace avto {

namespace {

using Kind = Key::Kind;

// Ctrl-Left and Ctrl-Right jump this fixed distance, whatever the text; from position 5 a left
// jump stops at 0.
constexpr std::size_t word_step = 8;

constexpr std::uint8_t ctrl(char letter) {
  return static_cast<std::uint8_t>(letter - '@');
}

// What a key does: to the line, or to the input of it.
enum class Edit : std::uint8_t {
  left,
  right,
  word_left,
  word_right,
  home,
  end,
  del,
  backspace,
  clear,
  clear_to_end,
  recall,  // the previous line from the cursor on
  quick,   // the second key follows
  accept,
  abandon,
};

struct EditingKey {
  Key key;
  Edit edit;
};

// The editing keys, by name; a control key beside the key it stands for.
const EditingKey editing_keys[] = {
    {Key(Kind::cr), Edit::accept},
    {Key::fkey(10), Edit::accept},
    {Key(Kind::esc), Edit::abandon},
    {Key(Kind::left), Edit::left},
    {Key::character(ctrl('S')), Edit::left},
    {Key(Kind::right), Edit::right},
    {Key::character(ctrl('D')), Edit::right},
    {Key(Kind::ctrlleft), Edit::word_left},
    {Key::character(ctrl('A')), Edit::word_left},
    {Key(Kind::ctrlright), Edit::word_right},
    {Key::character(ctrl('F')), Edit::word_right},
    {Key(Kind::home), Edit::home},
    {Key(Kind::end), Edit::end},
    {Key(Kind::del), Edit::del},
    {Key::character(ctrl('G')), Edit::del},
    {Key(Kind::bdel), Edit::backspace},
    {Key(Kind::ctrlbdel), Edit::clear},
    {Key::character(ctrl('Y')), Edit::clear},
    {Key::fkey(8), Edit::recall},
    {Key::character(ctrl('Q')), Edit::quick},
};

// The second keys of Ctrl-Q S, D and Y: the letter in either case, the
// control code, or the Cyrillic letter on the same key of a Russian layout.
const EditingKey quick_keys[] = {
    {Key::character('S'), Edit::home},
    {Key::character('s'), Edit::home},
    {Key::character(ctrl('S')), Edit::home},
    {Key::character(0x9B), Edit::home},  // Ы
    {Key::character(0xEB), Edit::home},  // ы
    {Key::character('D'), Edit::end},
    {Key::character('d'), Edit::end},
    {Key::character(ctrl('D')), Edit::end},
    {Key::character(0x82), Edit::end},  // В
    {Key::character(0xA2), Edit::end},  // в
    {Key::character('Y'), Edit::clear_to_end},
    {Key::character('y'), Edit::clear_to_end},
    {Key::character(ctrl('Y')), Edit::clear_to_end},
    {Key::character(0x8D), Edit::clear_to_end},  // Н
    {Key::character(0xAD), Edit::clear_to_end},  // н
};

template <std::size_t N>
std::optional<Edit> edit_of(const EditingKey (&table)[N], const Key& key) {
  const auto* row =
      std::ranges::find_if(table, [&key](const EditingKey& e) { return e.key.same_name(key); });
  if (row == std::end(table)) return std::nullopt;
  return row->edit;
}

}  // namespace

struct LineEditor::Line {
  Position start;
  std::string text;
  std::size_t pos = 0;
  std::size_t shown = 0;  // cells the last rendering wrote
  std::size_t limit = max_length;
  std::optional<Key> carried{};  // a key to take before reading the next

  void insert(std::uint8_t ch) {
    if (text.size() >= limit) return;
    text.insert(text.begin() + static_cast<std::ptrdiff_t>(pos), static_cast<char>(ch));
    ++pos;
  }

  // The edits of the line itself; the others are the editor's.
  void edit(Edit what, std::string_view previous) {
    switch (what) {
      case Edit::left:
        if (pos > 0) --pos;
        break;
      case Edit::right:
        if (pos < text.size()) ++pos;
        break;
      case Edit::word_left:
        pos -= std::min(pos, word_step);
        break;
      case Edit::word_right:
        pos = std::min(text.size(), pos + word_step);
        break;
      case Edit::home:
        pos = 0;
        break;
      case Edit::end:
        pos = text.size();
        break;
      case Edit::del:
        if (pos < text.size()) text.erase(pos, 1);
        break;
      case Edit::backspace:
        if (pos > 0) text.erase(--pos, 1);
        break;
      case Edit::clear:
        text.clear();
        pos = 0;
        break;
      case Edit::clear_to_end:
        text.erase(pos);
        break;
      case Edit::recall:
        recall(previous);
        break;
      case Edit::quick:
      case Edit::accept:
      case Edit::abandon:
        break;
    }
  }

  void recall(std::string_view previous) {
    if (pos >= previous.size()) return;
    text.resize(pos);
    text += previous.substr(pos);
    if (text.size() > limit) text.resize(limit);
    pos = text.size();
  }
};

std::optional<std::string> LineEditor::read_line() {
  Line line{.start = windows_.get_cursor(), .text = std::move(preset_)};
  preset_.clear();
  line.pos = line.text.size();
  line.limit = std::max(max_length, line.text.size());
  render(line);

  for (;;) {
    std::optional<Key> key = std::exchange(line.carried, std::nullopt);
    if (!key) key = keyboard_.read_key();
    if (!key) return std::nullopt;

    const Step step = apply(line, *key);
    if (step == Step::abandon) return std::nullopt;
    if (step == Step::accept) {
      finish(line);
      previous_ = line.text;
      return std::move(line.text);
    }
    render(line);
  }
}

// A key that is neither an editing key nor a character typed is ignored.
LineEditor::Step LineEditor::apply(Line& line, const Key& key) {
  const std::optional<Edit> edit = edit_of(editing_keys, key);
  if (!edit) {
    if (key.kind() == Kind::char_ && is_typed_character(key.value())) line.insert(key.value());
    return Step::go_on;
  }
  switch (*edit) {
    case Edit::quick:
      return quick(line);
    case Edit::accept:
      return Step::accept;
    case Edit::abandon:
      return Step::abandon;
    default:
      line.edit(*edit, previous_);
      return Step::go_on;
  }
}

// Ctrl-Q and its second key; any other second key acts as itself.
LineEditor::Step LineEditor::quick(Line& line) {
  const std::optional<Key> second = keyboard_.read_key();
  if (!second) return Step::abandon;
  if (const std::optional<Edit> edit = edit_of(quick_keys, *second))
    line.edit(*edit, previous_);
  else
    line.carried = second;
  return Step::go_on;
}

// Where character `index` of the line stands; lines wrap at the window's
// right edge like any other output.
Position LineEditor::place(const Line& line, std::size_t index) const {
  // In a window 80 wide, index 15 of a line begun at column 70 gives 85: one row down, column 5.
  const long linear = line.start.col + static_cast<long>(index);
  return {line.start.row + static_cast<int>(linear / windows_.cols()),
          static_cast<int>(linear % windows_.cols())};
}

void LineEditor::render(Line& line) {
  // Scroll until the end of the line, where the cursor may stand, is inside.
  while (place(line, line.text.size()).row >= windows_.rows()) {
    windows_.scroll_up();
    // The text moved up with the window, so its start must follow; this also brings the loop to an
    // end.
    --line.start.row;
  }
  // Covers the previous drawing too, so a line cut from 10 characters to 7 has its last 3 cells
  // blanked.
  const std::size_t cells = std::max(line.text.size(), line.shown);
  for (std::size_t i = 0; i < cells; ++i) {
    const Position p = place(line, i);
    if (p.row < 0) continue;
    windows_.put_cell(p.row, p.col,
                      i < line.text.size() ? static_cast<std::uint8_t>(line.text[i]) : ' ');
  }
  line.shown = line.text.size();
  const Position cursor = place(line, line.pos);
  windows_.set_cursor(std::max(cursor.row, 0), cursor.col);
}

// Enter: the cursor goes to the start of the window line after the text. A
// text that ends at the right edge has already wrapped the cursor there.
void LineEditor::finish(Line& line) {
  line.pos = line.text.size();
  render(line);
  // An empty line begun at column 0 has not wrapped, hence the check for text; without it Enter
  // would leave the cursor on the same row.
  const bool wrapped = !line.text.empty() && place(line, line.text.size()).col == 0;
  if (!wrapped) windows_.new_line();
}

std::optional<std::int16_t> LineEditor::read_integer() {
  std::optional<std::string> line = read_line();
  if (!line) return std::nullopt;
  return parse_integer_line(*line);
}

std::optional<std::int16_t> parse_integer_line(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  const bool negative = i < line.size() && line[i] == '-';
  if (negative) ++i;
  const std::size_t digits_from = i;
  long value = 0;
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
    value = value * 10 + (line[i] - '0');
    // Checked at each digit so that `value` cannot overflow; 32768 is let through here because
    // "-32768" is valid.
    if (value > 32768) return std::nullopt;
  }
  if (i == digits_from) return std::nullopt;
  while (i < line.size() && line[i] == ' ') ++i;
  if (i != line.size()) return std::nullopt;
  if (negative) value = -value;
  // Only 32768 without a minus is refused here.
  if (value > 32767) return std::nullopt;
  return static_cast<std::int16_t>(value);
}

}  // namespace avto
