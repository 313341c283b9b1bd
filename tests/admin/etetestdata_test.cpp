// The readers of the developers' viewers: scale and outline texts as the server stores
// them (also written with a comma), join edges, people by second, and statements that
// take a typed id or quantity name only checked or quoted.

#include "admin/kv_etetestdata.h"

#include <QLocale>

#include <gtest/gtest.h>

#include "platform/sysutils.h"
#include "support/kv_test_errors.h"

namespace etetestdata_test {

using namespace kvetetest;
using kvtest::ErrorOf;

// A bare GUID without braces, the form the statement builders accept. Nothing here connects to a
// server.
const QString Id = QStringLiteral("09f48195-836a-45c2-91c3-7165e63378bb");

// The Russian locale writes decimals with a comma, while the stored texts use a point, so reading
// must not depend on the desktop's locale. The checks are EXPECTs, which do not leave the test, so
// the previous default is put back even after a failed one.
TEST(EteTestReaders, ScaleReadsOnARussianDesktopAndFallsBack) {
  const QLocale previous;
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  const struct {
    QString text;
    double scale;
  } cases[] = {
      {QStringLiteral(R"({"Units":1,"Scale":500.5,"Layer":"0"})"), 500.5},
      {QStringLiteral(R"({"Scale":12.5})"), 12.5},
      {QStringLiteral(R"({"Scale":7,"x":1})"), 7.0},
      {QStringLiteral(R"({"Units":1})"), DefaultScale},
      {QStringLiteral(R"({"Scale":})"), DefaultScale},
      {QString(), DefaultScale},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    // Starts at 0, which no case expects, so a reader that threw could not pass by leaving a
    // fitting value behind.
    double scale = 0;
    EXPECT_EQ(ErrorOf([&] { scale = ReadScale(c.text); }), QStringLiteral("<no error>"));
    EXPECT_DOUBLE_EQ(scale, c.scale);
  }
  // A missing or empty Scale falls back to DefaultScale, but a value that is present and not a
  // number is an error.
  EXPECT_THROW(ReadScale(QStringLiteral(R"({"Scale":abc})")), EConvertError);
  QLocale::setDefault(previous);
}

// Scale 10 makes the factor 10 / 10 = 1, so group 3 with a = 30 and b = 16.5 gives the point
// (16.5, 30), and its integer copy drops the half to (16, 30).
TEST(EteTestReaders, OutlineTakesEveryGroupScaledAndTheJoinSide) {
  // 120 points: no storage limit; x from b, y from a, both × 10 / scale
  QString groups;
  for (int i = 0; i < 120; ++i)
    groups += QStringLiteral(R"({"n":%1,"a":%2,"b":%3},)").arg(i).arg(i * 10).arg(QString::number(i * 5.5));
  // Drops the comma after the last group, which the loop adds each time.
  groups.chop(1);
  // The group under "Other", after JoinSide, must not be taken as a point: the count stays 120.
  const TPlotOutline plot =
      ReadOutline(QStringLiteral(R"({"Points":[%1],"JoinSide":119,"Other":[{"n":0,"a":1,"b":2}]})").arg(groups), 10.0);
  ASSERT_EQ(plot.Points.size(), 120);
  EXPECT_DOUBLE_EQ(plot.Points[3].x(), 16.5);
  EXPECT_DOUBLE_EQ(plot.Points[3].y(), 30.0);
  EXPECT_EQ(plot.IntPoints[3], QPoint(16, 30));
  EXPECT_EQ(plot.JoinSide, 119);
  int from = -1, to = -1;
  // JoinSide is the index of the edge's first point. Side 119 of 120 points has no point 120 to
  // end at, so its end wraps to 0.
  ASSERT_TRUE(JoinEdge(plot, from, to));
  EXPECT_EQ(from, 119);
  EXPECT_EQ(to, 0);  // the last edge closes to the first point

  // Scale 1 multiplies by 10, so b = 3.2 gives x = 32 and a = -7.9 gives y = -79. The sign must
  // survive the reading.
  const TPlotOutline negative = ReadOutline(QStringLiteral(R"({"Points":[{"n":0,"a":-7.9,"b":3.2}]})"), 1.0);
  ASSERT_EQ(negative.IntPoints.size(), 1);
  EXPECT_EQ(negative.IntPoints[0], QPoint(32, -79));  // truncated toward zero

  // An empty point list and an empty JoinSide are read without an error, and JoinEdge then reports
  // that there is no edge by returning false.
  const TPlotOutline none = ReadOutline(QStringLiteral(R"({"Points":[],"JoinSide":,"x":1})"), 1.0);
  EXPECT_TRUE(none.Points.isEmpty());
  EXPECT_FALSE(JoinEdge(none, from, to));
  // Three kinds of broken text are errors rather than skipped points: a coordinate that is not a
  // number, a group without coordinates, and a JoinSide that is a word.
  for (const QString& bad : {QStringLiteral(R"({"P":[{"n":0,"a":x,"b":1}]})"),
                             QStringLiteral(R"({"P":[{"n":0}]})"), QStringLiteral(R"({"JoinSide":two,"P":[]})")})
    EXPECT_THROW(ReadOutline(bad, 1.0), EConvertError) << bad.toStdString();
  // The scale is a divisor, so zero is refused even when the outline itself is well formed.
  EXPECT_THROW(ReadOutline(QStringLiteral(R"({"P":[{"n":0,"a":1,"b":1}]})"), 0.0), EConvertError);
}

// The second is the whole part of the time: 0.4 and 0.99 share key 0 in their given order, and
// 59.0 gets key 59. The row at -1 is left out. A coordinate written "1,5" reads as 1.5, like one
// with a point.
TEST(EteTestReaders, PeopleGroupByWholeSecond) {
  const auto seconds = GroupBySecond({{QStringLiteral("0.4"), QStringLiteral("1,5"), QStringLiteral("0")},
                                      {QStringLiteral("0.99"), QStringLiteral("2.5"), QStringLiteral("1.5")},
                                      {QStringLiteral("59.0"), QStringLiteral("3"), QStringLiteral("0")},
                                      {QStringLiteral("-1"), QStringLiteral("3"), QStringLiteral("0")}});
  ASSERT_EQ(seconds.keys(), (QList<int>{0, 59}));
  ASSERT_EQ(seconds[0].size(), 2);
  EXPECT_DOUBLE_EQ(seconds[0][0].X, 1.5);
  EXPECT_DOUBLE_EQ(seconds[0][1].LogTime, 1.5);
}

TEST(EteTestReaders, StatementsRefuseTypedIdsAndQuoteNames) {
  EXPECT_TRUE(PlotsSQL(Id).contains(QStringLiteral("id_calc='") + Id + QLatin1Char('\'')));
  // the tables made per calculation are read through the server's functions, given the id
  EXPECT_TRUE(PeopleSQL(Id, 3664).contains(QStringLiteral("FROM sh_computing_ete_it_part.fn_kv_people_data_s('") + Id +
                                           QStringLiteral("') WHERE i_id_plots=3664;")));
  // The quote inside the quantity name is doubled, so the whole text stays one quoted column name
  // and cannot end it early. The last two numbers are the bounds of the slice on the y axis, both
  // included.
  const QString slice = FieldSliceSQL(Id, QStringLiteral("T\"; DROP"), 2.0, QStringLiteral("y"), 0.5, 1.5);
  EXPECT_TRUE(slice.startsWith(QStringLiteral("SELECT \"T\"\"; DROP\" AS VAL,x, y, z FROM "
                                              "sh_computing_field_test.fn_kv_cells_s('") +
                               Id + QStringLiteral("') WHERE t>=")))
      << slice.toStdString();
  // The axis letter appears both as the function's quoted argument and as the column's name, which
  // the ordering uses too.
  EXPECT_EQ(FieldListSQL(Id, QLatin1Char('x')),
            QStringLiteral("SELECT v AS \"x\" FROM sh_computing_field_test.fn_kv_cell_axis_s('") + Id +
                QStringLiteral("', 'x') v ORDER BY \"x\" ASC;"));
  EXPECT_TRUE(slice.endsWith(QStringLiteral("AND \"y\">=0.5 AND \"y\"<=1.5;"))) << slice.toStdString();
  // The id must match the bare form exactly: braces around a valid GUID are refused as well, and
  // so is a null string. Each builder has to fail with the same message naming the text it was
  // given, before any statement is returned.
  for (const QString& bad : {QStringLiteral("x'; DROP"), QStringLiteral("{") + Id + QStringLiteral("}"), QString()}) {
    SCOPED_TRACE(bad.toStdString());
    const QString error = sBadCalcId.arg(bad);
    EXPECT_EQ(ErrorOf([&] { CalcSQL(bad); }), error);
    EXPECT_EQ(ErrorOf([&] { PlotsSQL(bad); }), error);
    EXPECT_EQ(ErrorOf([&] { PeopleSQL(bad, 1); }), error);
    EXPECT_EQ(ErrorOf([&] { FieldListSQL(bad, QLatin1Char('t')); }), error);
    EXPECT_EQ(ErrorOf([&] { FieldSliceSQL(bad, QStringLiteral("T"), 1, QStringLiteral("x"), 0, 1); }), error);
  }
}

}  // namespace etetestdata_test
