/*
 * Pins the text form of numbers in drawings: a decimal point in every locale, and rounding of
 * exact halves to the even digit.
 */
#include <gtest/gtest.h>

#include "graphics/engine/kv_gformat.h"
#include "platform/sysutils.h"

namespace gformat_test {

TEST(KvGraphicFormat, NumbersAreWrittenWithAPointWhateverTheLocale) {
  EXPECT_EQ(KvGraphicFormatSettings().DecimalSeparator, QLatin1Char('.'));
  EXPECT_EQ(KvGraphicFormatSettings().ShortDateFormat, QStringLiteral("DD.MM.YYYY"));
  EXPECT_EQ(KvgFloatToStr(1.5), "1.5");
  EXPECT_EQ(KvgFloatToStr(-0.1), "-0.1");
  EXPECT_EQ(KvgStrToFloat("1.5"), 1.5);
  // Text that is no number raises instead of turning into 0.
  EXPECT_THROW(KvgStrToFloat("полтора"), EConvertError);
}

// 0.125 is exact in binary, so it is a true half and gives 0.12, not 0.13. Large values such as
// 1e20 switch to exponent form.
TEST(KvGraphicFormat, RoundedTextHalvesToEven) {
  const struct {
    double X;
    int Digits;
    const char* Text;
  } cases[] = {
      {1.23456, 4, "1.2346"}, {1.23456, -4, "1.2346"},  // the sign of digits does not matter
      {2.5, 4, "2.5"},        {2.5, 0, "2"},            // halves go to the even neighbour
      {3.5, 0, "4"},          {-2.5, 0, "-2"},
      {0.125, 2, "0.12"},     {1e20, 2, "1E20"},
  };
  for (const auto& c : cases) EXPECT_EQ(KvgFloatToStrRounded(c.X, c.Digits), QString::fromLatin1(c.Text)) << c.X;
}

}  // namespace gformat_test
