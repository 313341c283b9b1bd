// Texts at the edges of the server's forms without a server: date-times next to
// midnight on both sides of the zero day, and server texts led by U+FEFF.

#include <gtest/gtest.h>

#include <QByteArray>

#include "db/kv_dbfield.h"
#include "db/kv_dbfieldtext.h"
#include "db/kv_pqcopydataset.h"

namespace {

constexpr double MSecsPerDay = 86400000.0;

// The sign convention: the integer part is the day, the fraction the time of day.
double At(double day, double msecOfDay) { return day < 0 ? day - msecOfDay / MSecsPerDay : day + msecOfDay / MSecsPerDay; }

TEST(DateTimeRounding, MillisecondsRoundIntoTheRightDayOnBothSidesOfZero) {
  struct Case {
    const char* What;
    double Value;
    const char* SQLText;
  };
  const Case cases[] = {
      {"whole day", 45000, "2023-03-15 00:00:00.000"},
      {"whole day below zero", -45000, "1776-10-15 00:00:00.000"},
      {"the day before zero", -1, "1899-12-29 00:00:00.000"},
      {"a quarter below zero", -1.25, "1899-12-29 06:00:00.000"},
      {"the zero day's morning, negative", -0.25, "1899-12-30 06:00:00.000"},
      {"0.4 ms after midnight", At(45000, 0.4), "2023-03-15 00:00:00.000"},
      {"0.6 ms after midnight", At(45000, 0.6), "2023-03-15 00:00:00.001"},
      {"0.6 ms before midnight", At(45000, MSecsPerDay - 0.6), "2023-03-15 23:59:59.999"},
      {"0.4 ms before midnight", At(45000, MSecsPerDay - 0.4), "2023-03-16 00:00:00.000"},
      {"0.4 ms after midnight, negative", At(-45000, 0.4), "1776-10-15 00:00:00.000"},
      {"0.6 ms after midnight, negative", At(-45000, 0.6), "1776-10-15 00:00:00.001"},
      {"0.6 ms before midnight, negative", At(-45000, MSecsPerDay - 0.6), "1776-10-15 23:59:59.999"},
      {"0.4 ms before midnight, negative", At(-45000, MSecsPerDay - 0.4), "1776-10-16 00:00:00.000"},
      {"just under one", 0.9999999999, "1899-12-31 00:00:00.000"},
      {"just above minus one: the zero day's last instant", -0.9999999999, "1899-12-31 00:00:00.000"},
      {"just above minus two", -1.9999999999, "1899-12-30 00:00:00.000"},
      {"just below minus one", -1.0000000001, "1899-12-29 00:00:00.000"},
      {"first day of the calendar", -693593, "0001-01-01 00:00:00.000"},
      {"first day's last instant", At(-693593, MSecsPerDay - 0.4), "0001-01-02 00:00:00.000"},
      {"last millisecond of the calendar", At(2958465, MSecsPerDay - 1), "9999-12-31 23:59:59.999"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateTimeToSQLText(c.Value), QLatin1String(c.SQLText)) << c.What;
    // the rounded parts encode to a value that writes the same text
    int y, mo, d, h, mi, s, ms;
    ASSERT_TRUE(TryDecodeDBDateTime(c.Value, y, mo, d, h, mi, s, ms)) << c.What;
    TDateTime again = 0;
    ASSERT_TRUE(TryEncodeDBDateTime(y, mo, d, h, mi, s, ms, again)) << c.What;
    EXPECT_EQ(DateTimeToSQLText(again), QLatin1String(c.SQLText)) << c.What;
  }
  // rounding up past the calendar's last day leaves the calendar
  EXPECT_THROW(DateTimeToSQLText(At(2958465, MSecsPerDay - 0.4)), Exception);
}

TEST(ServerTexts, ALeadingByteOrderMarkIsPartOfTheValue) {
  const QByteArray bom("\xEF\xBB\xBF");
  struct Case {
    QByteArray Bytes;
    QString Text;
  };
  const Case cases[] = {
      {bom + "abc", QChar(0xFEFF) + QStringLiteral("abc")},
      {bom, QString(QChar(0xFEFF))},
      {bom + bom, QString(QChar(0xFEFF)) + QChar(0xFEFF)},
      {"a" + bom, QStringLiteral("a") + QChar(0xFEFF)},
      {"\xD0\xB6", QStringLiteral("ж")},
      {"", QString()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ServerText(c.Bytes.constData(), c.Bytes.size()), c.Text) << c.Bytes.toHex().toStdString();
    EXPECT_EQ(ServerText(c.Bytes.constData()), c.Text) << c.Bytes.toHex().toStdString();
    // a text field of a binary COPY row
    TpqField field;
    field.IsNull = false;
    field.Length = int32_t(c.Bytes.size());
    field.Data = reinterpret_cast<const uint8_t*>(c.Bytes.constData());
    EXPECT_EQ(field.AsString(), c.Text) << c.Bytes.toHex().toStdString();
  }
  // a text field keeps it on the way out
  TkvDBField field;
  field.SetText(QChar(0xFEFF) + QStringLiteral("a"));
  EXPECT_EQ(field.AsString(), QChar(0xFEFF) + QStringLiteral("a"));
  EXPECT_EQ(field.GetSQLValue(), QStringLiteral("'") + QChar(0xFEFF) + QStringLiteral("a'"));
  // one decoder per text: a second text keeps its mark too
  EXPECT_EQ(ServerText(bom.constData()), ServerText(bom.constData()));
  EXPECT_EQ(ServerText(nullptr), QString());
}

}  // namespace
