/*
 * Pins the exact output of small text helpers: line break removal, file name clean-up, and the
 * display of durations and file sizes. The size texts depend on the process-wide default locale,
 * so the test that changes it must put it back for the others.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "core/kv_textutils.h"

namespace {

// Break characters are consumed in twos, in either order, and a leftover one also gives a space:
// three \n make one pair plus one single, hence two spaces.
TEST(TextUtilsRemoveLineBreaks, EachBreakPairIsOneSpace) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a\r\nb", "a b"},
      {"a\r\n\r\nb", "a  b"},
      {"a\nb\rc", "a b c"},
      {"a\n\rb", "a b"},
      {"a\n\n\nb", "a  b"},
      {"\r\n", " "},
      {"a\r", "a "},
      {"no breaks", "no breaks"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(RemoveLineBreaks(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(TextUtilsToValidFileName, ReplacesControlsAndReservedCharacters) {
  EXPECT_EQ(ToValidFileName(QStringLiteral("a\tb:c")), QStringLiteral("a_b_c"));
  EXPECT_EQ(ToValidFileName(QStringLiteral("*\\|:\"<>/?")), QStringLiteral("_________"));
  // Not every control character is replaced: 13 and 0 become underscores, while 14 passes through.
  EXPECT_EQ(ToValidFileName(QString(QChar(13)) + QChar(14) + QChar(0)), QStringLiteral("_") + QChar(14) + QStringLiteral("_"));
  EXPECT_EQ(ToValidFileName(QStringLiteral("Расчёт 1.kvz")), QStringLiteral("Расчёт 1.kvz"));
}

// Hours neither wrap at 24 nor stop at two digits: 360000 / 3600 = 100.
TEST(TextUtilsFormatSeconds, HoursMayGrow) {
  EXPECT_EQ(FormatSeconds(3725), QStringLiteral("01:02:05"));
  EXPECT_EQ(FormatSeconds(0), QStringLiteral("00:00:00"));
  EXPECT_EQ(FormatSeconds(360000), QStringLiteral("100:00:00"));
  EXPECT_EQ(FormatSeconds(86399), QStringLiteral("23:59:59"));
}

// The unit is chosen before rounding, so one byte under 1 GiB stays in МБ and shows as 1024,0. ГБ
// is the largest unit: 2^64 / 2^30 gives 17179869184.
TEST(TextUtilsFormatFileSize, UnitsAndHalfToEven) {
  // the test main pins the Russian locale: decimal comma
  struct Case {
    uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 КБ"},
      {100, "0,1 КБ"},
      {256, "0,2 КБ"},  // 0.25 rounds to even
      {768, "0,8 КБ"},  // 0.75 rounds to even
      {1023, "1,0 КБ"},
      {1024, "1,0 КБ"},
      {1572864, "1,5 МБ"},
      {1024ull * 1024 * 1024 - 1, "1024,0 МБ"},
      {1024ull * 1024 * 1024, "1,0 ГБ"},
      {5ull * 1024 * 1024 * 1024 * 1024, "5120,0 ГБ"},
      {UINT64_MAX, "17179869184,0 ГБ"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFileSize(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
}

TEST(TextUtilsFormatFileSize, FollowsTheDefaultLocale) {
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  const QString text = FormatFileSize(1572864);
  // Restored before the check; only the decimal separator follows the locale, the unit stays
  // Russian.
  QLocale::setDefault(saved);
  EXPECT_EQ(text, QStringLiteral("1.5 МБ"));
}

}  // namespace
