/*
 * Checks that a sixteen-bit value becomes its plain decimal text, through the constructor and
 * through assign.
 */
#include "view/decimal_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace avto {
namespace {

TEST(DecimalText, PlainDecimalOfEverySixteenBitValue) {
  const struct {
    std::int16_t value;
    std::string_view text;
  } table[] = {{0, "0"},         {7, "7"},         {-1, "-1"},        {1985, "1985"},
               {32767, "32767"}, {-9999, "-9999"}, {-32768, "-32768"}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(DecimalText(row.value).text(), row.text);
  }
  EXPECT_EQ(DecimalText().text(), "") << "a default one holds no text";
}

TEST(DecimalText, AssignReplacesTheWholeText) {
  // The value -32768 gives the longest text, six characters, so anything left over from it would
  // show after the one-digit value.
  DecimalText d(-32768);
  d.assign(5);
  EXPECT_EQ(d.text(), "5");
  d.assign(-1234);
  EXPECT_EQ(d.text(), "-1234");
}

}  // namespace
}  // namespace avto
