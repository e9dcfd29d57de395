#include "system/failure_reason.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "system/cp866.h"

namespace avto {
namespace {

// An errno this system does not know has no words of its own: the report
// gives its number.
TEST(FailureReason, AnErrnoThisSystemDoesNotKnowIsGivenByItsNumber) {
  for (int error : {4000, -1}) {
    SCOPED_TRACE(error);
    EXPECT_EQ(cp866_to_utf8(errno_reason(error).screen()),
              "системная ошибка номер " + std::to_string(error));
    EXPECT_EQ(errno_reason(error).told(), "system error number " + std::to_string(error));
  }
}

// No errno shows the system's own English text on the screen: every
// reason, known or not, is in Russian letters.
TEST(FailureReason, EveryErrnoIsInRussian) {
  for (int error = 1; error < 256; ++error) {
    SCOPED_TRACE(error);
    const std::string reason = errno_reason(error).screen();
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(
        std::count_if(reason.begin(), reason.end(),
                      [](char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }),
        0)
        << cp866_to_utf8(reason);
  }
}

}  // namespace
}  // namespace avto
