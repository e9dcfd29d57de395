#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <source_location>
#include <string>
#include <utility>

#include "system/fatal_error.h"

namespace avto::test {

// The number of the fatal error that `action` raises, or 0 when it raises none.
template <class Action>
int fatal_number(Action&& action) {
  try {
    std::forward<Action>(action)();
  } catch (const FatalError& error) {
    return error.number();
  }
  return 0;
}

// The fatal error that `action` raises; none when it raises none, which
// fails the test where the helper was called.
template <class Action>
std::optional<FatalError> fatal_error(
    Action&& action, const std::source_location& where = std::source_location::current()) {
  try {
    std::forward<Action>(action)();
  } catch (const FatalError& error) {
    return error;
  }
  ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line())) << "no fatal error raised";
  return std::nullopt;
}

// Expects `action` to raise fatal error `number` about the file `file`.
template <class Action>
void expect_fatal(int number, const std::string& file, Action&& action,
                  const std::source_location& where = std::source_location::current()) {
  const testing::ScopedTrace trace(where.file_name(), static_cast<int>(where.line()), "expected");
  if (const std::optional<FatalError> error = fatal_error(std::forward<Action>(action), where)) {
    EXPECT_EQ(error->number(), number);
    EXPECT_EQ(error->file_name(), file);
  }
}

}  // namespace avto::test
