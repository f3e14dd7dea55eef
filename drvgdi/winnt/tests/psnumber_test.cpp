// Numbers of a form's matrix as the device writes them into PostScript.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "winnt/devicent.h"

namespace {

TEST(FormMatrixNumberTest, SignIntegerAndFourDecimals) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {1.0f, " 1 "},        {0.5f, " .5000 "},   {-2.25f, "-2.2500 "}, {0.001f, " .0010 "},
      {-0.0f, " 0 "},       {0.0f, " 0 "},       {100.0f, " 100 "},    {-0.5f, "-.5000 "},
      {12.0625f, " 12.0625 "}, {-7.0f, "-7 "},
  };
  for (const auto& c : cases) {
    const auto text = GDeviceNT::FormatNumber(c.value);
    ASSERT_TRUE(text.has_value()) << c.value;
    EXPECT_EQ(*text, c.text) << c.value;
  }
  // Values the text cannot hold make no number.
  for (const float value : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), 3.0e9f, -3.0e9f})
    EXPECT_FALSE(GDeviceNT::FormatNumber(value).has_value()) << value;
}

}  // namespace
