#pragma once

#include <utility>

#include "platform/fatal_error.h"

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

}  // namespace avto::test
