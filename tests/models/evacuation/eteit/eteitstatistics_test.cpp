// The statistics of an individual-flow calculation: the figures per floor and for the whole
// building, with and without results, and the general statistic object's own rules.

#include "models/evacuation/eteit/kv_eteitstatistics.h"

#include <QStringList>

#include <gtest/gtest.h>

#include "models/evacuation/eteit/kv_eteit_statcalc.h"
#include "models/evacuation/eteit/kv_eteitmap.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"
#include "models/evacuation/eteit/kv_eteitpeople.h"
#include "models/evacuation/eteit/kv_eteitplots.h"
#include "models/evacuation/plots/kv_plotsmap.h"
#include "platform/sysutils.h"

namespace eteitstatistics_test {

// Rows as their caption and value texts (values only where the row has them).
QList<QStringList> Texts(TkvStatistic& statistic) {
  // Each row comes out as its caption followed by its value texts, so the text of value k stands
  // at index k + 1. A row without values gives a list holding the caption alone.
  QList<QStringList> rows;
  for (int i = 0; i < statistic.Sections->Count(); ++i) {
    TkvStatisticSection* row = statistic.Sections->GetSection(i);
    QStringList texts{row->Caption};
    for (int k = 0; k < row->Values()->Count(); ++k)
      texts << row->Values()->GetValue(k)->GetText();
    rows << texts;
  }
  return rows;
}

// GoogleTest makes a new fixture object for each test, so SetUp builds a new calculation each time
// and edits to plots in one test do not reach the next. The plots, floors and model used below are
// members inherited from StatCalc; results are there only once a test calls AddResults.
class EteItStatistics : public ::testing::Test, public eteit_statcalc::StatCalc {
protected:
  void SetUp() override { Build(); }
};

TEST_F(EteItStatistics, WithoutStatusElevenFiguresPerFloorAndTheTotalSumsThem) {
  // the openings carry their constructor's 20 m: counted as the 0 they are stored as (mend)
  ASSERT_TRUE(O1->IsDoorway());
  ASSERT_DOUBLE_EQ(O1->GetLength().Value(), 20.0);
  TkvStatistic statistic;
  kv_eteit::ComputeStatistic(&statistic, Model.get());
  // Stops the test here on a wrong count, because the checks below index items up to 10.
  ASSERT_EQ(statistic.Items->Count(), 11);
  EXPECT_EQ(statistic.Items->GetItem(0)->Name, QStringLiteral("Сумма площадей участков (м²)"));
  EXPECT_EQ(statistic.Items->GetItem(7)->Caption, QStringLiteral("Количество участков\r\nтипа «Проём»"));
  EXPECT_EQ(statistic.Items->GetItem(7)->Tag, 1);
  EXPECT_EQ(statistic.Items->GetItem(10)->Caption, QStringLiteral("Количество конечных\r\nучастков"));
  // area, minimum t0, horizontal, stairs down, stairs up, ramp down, ramp up, opening,
  // split, with people, final
  const QList<QStringList> expected = {
      {"Этаж 1 (Z 0)", "28", "2.5", "1", "1", "0", "1", "0", "1", "1", "2", "1"},
      {"Этаж 2 (Z 3)", "13", "1", "0", "0", "1", "0", "1", "1", "0", "1", "1"},
      {"Этаж 3 (Z 6)"},
      {"Итого", "41", "1", "1", "1", "1", "1", "1", "2", "1", "3", "2"},
  };
  // The total row adds up the areas and counts, 28 + 13 = 41, but takes the smaller of the start
  // times, 1 out of 2.5 and 1. The third floor has a row with no values at all, not a row of
  // zeros.
  EXPECT_EQ(Texts(statistic), expected);
  EXPECT_EQ(statistic.Sections->GetSection(3)->Key, nullptr);
  // The cast gives the floor as its base class pointer, which can differ in address from the
  // derived one. Floor counts from 0, so Floor[1] belongs to the second row.
  EXPECT_EQ(statistic.Sections->FindByKey(static_cast<TkvLayer*>(Floor[1])), statistic.Sections->GetSection(1));
}

TEST_F(EteItStatistics, MinimumStartTimeIgnoresPlotsWithoutPeopleAndIsZeroWithoutAny) {
  // the smallest t0 (B's 0.5) lies on a plot nobody starts on
  for (T_kv_EteItPlot* plot : {A, C, D})
    plot->people_count = kvInt(0);
  TkvStatistic statistic;
  kv_eteit::ComputeStatistic(&statistic, Model.get());
  // Row 2 is left out because that floor has no values to index.
  for (int row : {0, 1, 3})
    EXPECT_EQ(statistic.Sections->GetSection(row)->Values()->GetValue(1)->GetText(), QStringLiteral("0")) << row;
  // With people on D again its start time of 4 is the only one that counts, so the total shows 4
  // and not the smaller 0.5.
  D->people_count = kvInt(2);
  kv_eteit::ComputeStatistic(&statistic, Model.get());
  EXPECT_EQ(statistic.Sections->GetSection(3)->Values()->GetValue(1)->GetText(), QStringLiteral("4"));
}

TEST_F(EteItStatistics, WithStatusSeventeenFiguresCountEachCaughtPersonOncePerRow) {
  AddResults();
  TkvStatistic statistic;
  kv_eteit::ComputeStatistic(&statistic, Model.get());
  // The six result figures follow the eleven basic ones, at item indexes 11 to 16.
  ASSERT_EQ(statistic.Items->Count(), 17);
  EXPECT_EQ(statistic.Items->GetItem(12)->Caption,
            QStringLiteral("Количество участков\r\nсо скоплениями\r\nболее или равно 6 минут\r\n(люди погибли)"));
  EXPECT_EQ(statistic.Items->GetItem(16)->Name, QStringLiteral("Количество не эвакуировавшихся человек"));
  // crowds under 6, crowds of 6 and more, max exit, max lag, max crowd, caught people
  const QList<QStringList> expected = {
      {"2", "2", "Не определено", "2", "7.5", "2"},
      {"3", "0", "4", "0.25", "0.5", "0"},
      {},
      {"5", "2", "Не определено", "2", "7.5", "2"},
  };
  const QList<QStringList> rows = Texts(statistic);
  ASSERT_EQ(rows.size(), 4);
  // Skipping 12 texts, the caption and eleven basic figures, leaves the six result figures. In the
  // total the counts add up, 2 + 3 = 5, while the exit time, lag and crowd take the larger value;
  // an undefined exit time wins over 4.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(rows[i].mid(12), expected[i]) << rows[i].join(u'|').toStdString();
  // The loop would also pass for a row with only basic figures, since mid past the end gives an
  // empty list; this proves the row holds nothing but its caption.
  EXPECT_EQ(rows[2], QStringList{"Этаж 3 (Z 6)"});
  // the maxima keep the undefined time as their value; only the text says so
  EXPECT_EQ(statistic.Sections->GetSection(0)->Values()->GetValue(13)->Value, kv_eteit::UndefinedTime);
}

TEST_F(EteItStatistics, EditsShowOnTheNextComputation) {
  TkvStatistic statistic;
  kv_eteit::ComputeStatistic(&statistic, Model.get());
  EXPECT_EQ(Texts(statistic)[3][1], QStringLiteral("41"));
  E->WidthField() = 2.0;
  B->SetPlotType(PTP_HORIZONTAL);
  // The same statistic object is filled again: the total must still be at row 3 and show 44, not
  // the old 41 with the new sum on top.
  kv_eteit::ComputeStatistic(&statistic, Model.get());
  const QStringList total = Texts(statistic)[3];
  EXPECT_EQ(total[1], QStringLiteral("44"));
  EXPECT_EQ(total[3], QStringLiteral("2"));  // horizontal
  EXPECT_EQ(total[4], QStringLiteral("0"));  // stairs down
}

TEST(EteItStatisticObject, RowsOutsideAStatisticAndValuesWithoutAnItemRaise) {
  TkvStatisticSection loose;
  try {
    // The section passes its own address merely as a non-null object.
    loose.AddObject(&loose);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Для секции не установлен объект статистики."));
  }
  // The section still has no statistic, yet a null object raises nothing.
  loose.AddObject(nullptr);  // nothing for none
  EXPECT_FALSE(loose.HasValues());
  TkvStatisticValues values;
  try {
    values.Add(nullptr);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Для значения не указан элемент."));
  }
  // The refused call must not leave a half-made value behind.
  EXPECT_EQ(values.Count(), 0);
}

TEST(EteItStatisticObject, ItemsAddedWithoutCaptionTakeTheNameAndValuesFollowTheItemOrder) {
  TkvStatistic statistic;
  int calls = 0;
  TkvStatisticItem* sum = statistic.Items->Add(QStringLiteral("Сумма"), QString(),
                                               [&calls](TkvStatisticItem*, TkvStatisticValue* value, void* object) {
                                                 // Runs once per object added to the row and
                                                 // accumulates into the value. The object arrives as
                                                 // an untyped pointer, so the row may only be given
                                                 // doubles here.
                                                 ++calls;
                                                 value->Value += *static_cast<double*>(object);
                                               });
  TkvStatisticItem* text = statistic.Items->Add(QStringLiteral("Текст"), QStringLiteral("Те\r\nкст"), nullptr, 7);
  text->OnGetText = [](TkvStatisticItem* item, TkvStatisticValue*, QString& out) { out = QString::number(item->Tag); };
  EXPECT_EQ(sum->Caption, QStringLiteral("Сумма"));
  EXPECT_EQ(text->Caption, QStringLiteral("Те\r\nкст"));
  TkvStatisticSection* row = statistic.Sections->Add();
  double a = 0.1, b = 0.2;
  row->AddObject(&a);
  row->AddObject(&b);
  // Two objects times the one item that has a callback; the second item was added with none.
  EXPECT_EQ(calls, 2);
  ASSERT_EQ(row->Values()->Count(), 2);
  EXPECT_EQ(row->Values()->GetValue(0)->Item(), sum);
  // In doubles 0.1 + 0.2 is slightly more than 0.3, so the text has to be rounded.
  EXPECT_EQ(row->Values()->GetValue(0)->GetText(), QStringLiteral("0.3"));
  EXPECT_EQ(row->Values()->GetValue(1)->GetText(), QStringLiteral("7"));
  // The 7 above comes from the item's text callback and its tag; no object was ever counted into
  // this value, so it stays unassigned.
  EXPECT_FALSE(row->Values()->GetValue(1)->Assigned);
}

}  // namespace eteitstatistics_test
