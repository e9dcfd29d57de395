/*
 * Runs line editing as a loop: take a key, change the text or position held in a Line, redraw the
 * whole line, until a key accepts or abandons it. Characters are addressed by their index from the
 * starting cursor, so wrapping and scrolling are worked out only when the line is drawn. What
 * outlives a call is the last accepted line and a pending preset. Whole numbers are read as an
 * ordinary line first and parsed afterwards.
 */
#include "widgets/line_editor.h"

#include <algorithm>
#include <utility>

namespace avto {

namespace {

constexpr std::uint8_t key_ctrl_a = 1;
constexpr std::uint8_t key_ctrl_d = 4;
constexpr std::uint8_t key_ctrl_f = 6;
constexpr std::uint8_t key_ctrl_g = 7;
constexpr std::uint8_t key_backspace = 8;
constexpr std::uint8_t key_enter = 13;
constexpr std::uint8_t key_ctrl_q = 17;
constexpr std::uint8_t key_ctrl_s = 19;
constexpr std::uint8_t key_ctrl_y = 25;
constexpr std::uint8_t key_esc = 27;
constexpr std::uint8_t key_ctrl_backspace = 127;

// Ctrl-Left and Ctrl-Right jump this fixed distance, whatever the text; from position 5 a left
// jump stops at 0.
constexpr std::size_t word_step = 8;

// The second key of Ctrl-Q S, D and Y: the letter in either case, the
// control code, or the Cyrillic letter on the same key of a Russian layout.
bool is_quick_key(std::uint8_t key, std::uint8_t latin, std::uint8_t control,
                  std::uint8_t cyr_upper, std::uint8_t cyr_lower) {
  return key == latin || key == latin + 32 || key == control || key == cyr_upper ||
         key == cyr_lower;
}

}  // namespace

// The state of one read_line call; `start.row` becomes negative once scrolling has pushed the
// beginning of a long line off the window.
struct LineEditor::Line {
  Position start;
  std::string text;
  std::size_t pos = 0;
  std::size_t shown = 0;  // cells the last rendering wrote
  std::size_t limit = max_length;
  std::optional<std::uint8_t> carried{};  // a key to take before reading the next

  void insert(std::uint8_t ch) {
    if (text.size() >= limit) return;
    text.insert(text.begin() + static_cast<std::ptrdiff_t>(pos), static_cast<char>(ch));
    ++pos;
  }
};

std::optional<std::string> LineEditor::read_line() {
  Line line{.start = windows_.get_cursor(), .text = std::move(preset_)};
  // A moved-from string has no guaranteed content; clearing it makes the preset serve one line
  // only.
  preset_.clear();
  line.pos = line.text.size();
  // A preset of 200 characters raises the limit to 200, while one of 10 leaves it at 127.
  line.limit = std::max(max_length, line.text.size());
  render(line);

  for (;;) {
    std::optional<std::uint8_t> key = std::exchange(line.carried, std::nullopt);
    if (!key) key = keyboard_.read_char();
    if (!key) return std::nullopt;

    const Step step = apply(line, *key);
    if (step == Step::abandon) return std::nullopt;
    if (step == Step::accept) {
      finish(line);
      // Copied before the move below; abandoned lines never get here, so F8 still recalls the last
      // accepted one.
      previous_ = line.text;
      return std::move(line.text);
    }
    render(line);
  }
}

LineEditor::Step LineEditor::apply(Line& line, std::uint8_t key) {
  std::string& text = line.text;
  switch (key) {
    case 0:
      if (const std::optional<std::uint8_t> scan = keyboard_.read_char())
        return apply_extended(line, *scan);
      return Step::abandon;
    case key_ctrl_q:
      // Any other key after Ctrl-Q acts as itself.
      if (const std::optional<std::uint8_t> second = keyboard_.read_char()) {
        // The unmatched key is kept for the next pass of read_line's loop, so Enter after Ctrl-Q
        // still accepts the line.
        if (!apply_quick(line, *second)) line.carried = second;
        return Step::go_on;
      }
      return Step::abandon;
    case key_enter:
      return Step::accept;
    case key_esc:
      return Step::abandon;
    case key_ctrl_s:
      return apply_extended(line, scan::left);
    case key_ctrl_d:
      return apply_extended(line, scan::right);
    case key_ctrl_a:
      return apply_extended(line, scan::ctrl_left);
    case key_ctrl_f:
      return apply_extended(line, scan::ctrl_right);
    case key_ctrl_g:
      return apply_extended(line, scan::del);
    case key_backspace:
      if (line.pos > 0) text.erase(--line.pos, 1);
      return Step::go_on;
    case key_ctrl_y:
    case key_ctrl_backspace:
      text.clear();
      line.pos = 0;
      return Step::go_on;
    default:
      if (is_typed_character(key)) line.insert(key);
      return Step::go_on;
  }
}

LineEditor::Step LineEditor::apply_extended(Line& line, std::uint8_t scan) {
  std::string& text = line.text;
  switch (scan) {
    case scan::left:
      if (line.pos > 0) --line.pos;
      break;
    case scan::right:
      if (line.pos < text.size()) ++line.pos;
      break;
    case scan::ctrl_left:
      // The position is unsigned, so the step is cut to what is left; plain subtraction would wrap
      // below 0.
      line.pos -= std::min(line.pos, word_step);
      break;
    case scan::ctrl_right:
      line.pos = std::min(text.size(), line.pos + word_step);
      break;
    case scan::home:
      line.pos = 0;
      break;
    case scan::end:
      line.pos = text.size();
      break;
    case scan::del:
      if (line.pos < text.size()) text.erase(line.pos, 1);
      break;
    case scan::f8:
      // Fills in from the cursor on with the previous line: with "abcdef" entered before and the
      // cursor at 2 in "xyz", the text becomes "xycdef".
      if (line.pos < previous_.size()) {
        text = text.substr(0, line.pos) + previous_.substr(line.pos);
        if (text.size() > line.limit) text.resize(line.limit);
        line.pos = text.size();
      }
      break;
    case scan::f10:
      return Step::accept;
    default:
      break;
  }
  return Step::go_on;
}

// Ctrl-Q S, Ctrl-Q D and Ctrl-Q Y; false for any other second key.
bool LineEditor::apply_quick(Line& line, std::uint8_t key) {
  if (is_quick_key(key, 'S', key_ctrl_s, 0x9B, 0xEB)) {
    line.pos = 0;
  } else if (is_quick_key(key, 'D', key_ctrl_d, 0x82, 0xA2)) {
    line.pos = line.text.size();
  } else if (is_quick_key(key, 'Y', key_ctrl_y, 0x8D, 0xAD)) {
    line.text.erase(line.pos);
  } else {
    return false;
  }
  return true;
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
