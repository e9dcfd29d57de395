#pragma once

#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>

namespace avto {

// A line read left to right: a record line, or a line of another file that
// writes its texts and numbers as record lines do. A step that reads what
// it looks for moves past it and returns true; one that does not returns
// false and stays.
class TextCursor final {
 public:
  explicit TextCursor(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

  bool at_end() const { return at_ == end_; }
  std::string_view rest() const { return {at_, static_cast<std::size_t>(end_ - at_)}; }
  void advance(std::size_t bytes) { at_ += bytes; }

  bool take(char ch) {
    if (at_ == end_ || *at_ != ch) return false;
    ++at_;
    return true;
  }
  bool take(std::string_view word) {
    if (!rest().starts_with(word)) return false;
    at_ += word.size();
    return true;
  }
  void skip(char ch) {
    while (at_ != end_ && *at_ == ch) ++at_;
  }

  // Decimal digits, after a "-" for a signed number, within the range of
  // `Number`.
  template <class Number>
  bool number(Number& out) {
    const auto [ptr, ec] = std::from_chars(at_, end_, out);
    if (ec != std::errc()) return false;
    at_ = ptr;
    return true;
  }

  // A text in double quotes as a record line writes it (see read_quoted in
  // record_syntax.h), into `out`.
  bool quoted(std::string& out);

 private:
  const char* at_;
  const char* end_;
};

}  // namespace avto
