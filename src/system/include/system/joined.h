#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace avto {

// The pieces one after another: a message put together from the program's
// texts and what it reports.
inline std::string joined(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (const std::string_view piece : pieces) text += piece;
  return text;
}

}  // namespace avto
