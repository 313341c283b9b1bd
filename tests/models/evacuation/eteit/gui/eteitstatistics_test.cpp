// The statistics page: its grid of floors and figures, with and without results, cleared
// and rebuilt as the editor asks, and its picture.

#include "models/evacuation/eteit/gui/kv_fr_eteitstatistics.h"

#include <QApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include "models/evacuation/eteit/kv_eteit_statcalc.h"
#include "models/evacuation/eteit/kv_eteitstatistics.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_gridview.h"

namespace eteitstatisticsframe_test {

QList<QStringList> Rows(TkvGridView* grid) {
  QList<QStringList> rows;
  for (int i = 0; i < grid->Items()->Count(); ++i)
    rows << grid->Items()->GetItem(i)->SubItems()->ToStringList();
  return rows;
}

// Captions include the first column with the floor names, so their number is one more than the
// number of figures.
QStringList Captions(TkvGridView* grid) {
  QStringList captions;
  for (int i = 0; i < grid->Columns()->Count(); ++i)
    captions << grid->Columns()->GetItem(i)->Caption();
  return captions;
}

// The calculation comes from a base class, so it is built before the frame and destroyed after it.
class EteItStatisticFrame : public ::testing::Test, public eteit_statcalc::StatCalc {
protected:
  void SetUp() override { Build(); }
  TFr_kv_EteItStatistic Frame;
};

TEST_F(EteItStatisticFrame, ElevenFiguresPerFloorWithoutStatusAndTheTotalRow) {
  TkvGridView* grid = Frame.TableControl();
  EXPECT_EQ(Frame.GetTitle(), QStringLiteral("Статистика расчёта"));
  EXPECT_TRUE(grid->isHidden());
  // The page offers no editing, so all of its tool buttons must be hidden.
  for (TkvToolButton* button : Frame.ToolButtons())
    EXPECT_TRUE(button->isHidden()) << button->objectName().toStdString();
  Frame.SetModel(Model.get());
  EXPECT_TRUE(grid->isHidden());  // nothing computed before it is asked
  EXPECT_EQ(grid->Items()->Count(), 0);
  // Setting the model only attaches it. The figures are computed and the grid appears on this
  // call.
  Frame.Refresh();
  EXPECT_FALSE(grid->isHidden());
  const QStringList captions = Captions(grid);
  ASSERT_EQ(captions.size(), 12);
  EXPECT_EQ(captions[0], QStringLiteral("Этаж"));
  EXPECT_EQ(captions[1], QStringLiteral("Сумма площадей\r\nучастков (м²)"));
  EXPECT_EQ(captions[11], QStringLiteral("Количество конечных\r\nучастков"));
  // The total row is mostly a sum, such as 28 + 13 = 41 for the areas. The second figure is an
  // exception: from 2.5 and 1 it takes the smaller, 1. The empty third floor has its name and no
  // cells at all.
  const QList<QStringList> expected = {
      {"Этаж 1 (Z 0)", "28", "2.5", "1", "1", "0", "1", "0", "1", "1", "2", "1"},
      {"Этаж 2 (Z 3)", "13", "1", "0", "0", "1", "0", "1", "1", "0", "1", "1"},
      {"Этаж 3 (Z 6)"},
      {"Итого", "41", "1", "1", "1", "1", "1", "1", "2", "1", "3", "2"},
  };
  EXPECT_EQ(Rows(grid), expected);
  // an empty floor's cells are empty
  EXPECT_EQ(grid->Items()->GetItem(2)->GetCellText(5), QString());
}

TEST_F(EteItStatisticFrame, SeventeenFiguresWithStatusAndTheMendedColumns) {
  // The results are added before the refresh, and the six further columns, 12 to 17, appear
  // because of them.
  AddResults();
  Frame.SetModel(Model.get());
  Frame.Refresh();
  TkvGridView* grid = Frame.TableControl();
  const QStringList captions = Captions(grid);
  ASSERT_EQ(captions.size(), 18);
  EXPECT_EQ(captions[17], QStringLiteral("Количество не\r\nэвакуировавшихся человек"));
  const QList<QStringList> rows = Rows(grid);
  ASSERT_EQ(rows.size(), 4);
  // opening length 0, an undefined maximum in words, each caught person once per row
  EXPECT_EQ(rows[0][1], QStringLiteral("28"));
  EXPECT_EQ(rows[0].mid(12), (QStringList{"2", "2", "Не определено", "2", "7.5", "2"}));
  EXPECT_EQ(rows[1].mid(12), (QStringList{"3", "0", "4", "0.25", "0.5", "0"}));
  // The total adds the counts, 2 + 3 = 5, but takes the greater of the times: 2 and not 2.25, 7.5
  // and not 8. One undefined maximum makes the total undefined.
  EXPECT_EQ(rows[3].mid(12), (QStringList{"5", "2", "Не определено", "2", "7.5", "2"}));
}

TEST_F(EteItStatisticFrame, EveryVisitRecomputesAndAnotherModelClearsThePage) {
  Frame.SetModel(Model.get());
  Frame.Refresh();
  TkvGridView* grid = Frame.TableControl();
  EXPECT_EQ(grid->Items()->GetItem(3)->GetCellText(10), QStringLiteral("3"));
  // edited while another page was active
  E->people_count = kvInt(4);
  // The change to the model does not reach the grid by itself. The repeated refresh replaces the
  // old rows, so there are still four.
  Frame.Refresh();
  EXPECT_EQ(grid->Items()->GetItem(3)->GetCellText(10), QStringLiteral("4"));
  EXPECT_EQ(grid->Items()->Count(), 4);
  // the same model again changes nothing; another one clears
  Frame.SetModel(Model.get());
  EXPECT_EQ(grid->Items()->Count(), 4);
  Frame.SetModel(nullptr);
  EXPECT_EQ(grid->Items()->Count(), 0);
  // The computed statistic is emptied together with the grid, so no figures of the former model
  // remain.
  EXPECT_EQ(Frame.Statistic()->Sections->Count(), 0);
  EXPECT_TRUE(grid->isHidden());
  Frame.Refresh();  // without a model: still empty
  EXPECT_EQ(grid->Items()->Count(), 0);
}

TEST_F(EteItStatisticFrame, Picture) {
  AddResults();
  Frame.SetModel(Model.get());
  Frame.Refresh();
  // A fixed size keeps the snapshot comparable with the stored picture.
  Frame.resize(1400, 260);
  Frame.show();
  EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(&Frame), QStringLiteral("eteit_statistics_frame")));
  EXPECT_EQ(kvtest::ClippedTexts(&Frame), QStringList());
}

}  // namespace eteitstatisticsframe_test
