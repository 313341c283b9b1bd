// The hazard-dynamics frames of a finished calculation against the stand-in, driven as a
// user does: the first opening reads and fills, a second one reads nothing, the section
// list's check boxes choose what the table and the charts show (one refresh after the
// changes settle), and pictures of the table and a chart against references.

#include "db/kv_query.h"
#include "models/field/calc/kv_polmodelparams.h"
#include "models/field/calc/kv_polmodelresult.h"
#include "models/field/calc/kv_polresultofp.h"
#include "models/field/drawing/kv_polsensors.h"
#include "models/field/ui/kv_fr_polhazard.h"
#include "models/field/ui/kv_fr_polhazardq.h"
#include "platform/sysutils.h"
#include "support/kv_statement_log.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_checklistbox.h"
#include "ui/kv_fr_table.h"
#include "ui/kv_fr_titledchart.h"
#include "ui/kv_gridview.h"
#include "../calc/kv_polcalc_server_testutil.h"

#include <QChart>
#include <algorithm>
#include <QChartView>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QCheckBox>
#include <QLineSeries>
#include <QTabWidget>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace polhazard_frames_test {

using kvpoltest::Rect;

std::string Num(double v) { return QString::number(v, 'g', 17).toStdString(); }

// Three sections: "Зал" reaches the critical temperature at 150 s, "Коридор" and "Лестница"
// stay calm; every section has rows at 0, 60, ..., 180 s and the hall one row without smoke.
class PolHazardFrame : public kvpoltest::PolCalcServer {
protected:
  PolHazardFrame() : PolCalcServer({"tbl_kv_calc_data_s"}) {}

  void SetUp() override {
    PolCalcServer::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Model = NewModel();
    Model->SetStatus(kvInt(3));
    Model->GetParams()->ApplyDefaults();
    Model->GetMap()->GetFloors()->AddItem();
    TkvPolModelResult* results = Model->NeedResults();
    results->SetConnection(FConnection.get());
    results->SetModel(Model.get());
    results->SetMap(Model->GetMap());
    const std::string hall = Section(QStringLiteral("Зал"), 0);
    const std::string corridor = Section(QStringLiteral("Коридор"), 2);
    const std::string stair = Section(QStringLiteral("Лестница"), 4);
    std::string sql =
        "INSERT INTO sh_computing_field.tbl_kv_calc_data_s (id_calc, fire_time_second, id_plot, temperature, o2, co2, "
        "hcl, dm, co, q) VALUES ";
    bool first = true;
    auto row = [&](const std::string& plot, int t, double kelvin, const char* dm, double q) {
      sql += (first ? "('" : ", ('") + FCalc + "', " + std::to_string(t) + ", '" + plot + "', " + Num(kelvin) +
             ", 0.273, 0.0001, 0, " + dm + ", 0.00001, " + Num(q) + ")";
      first = false;
    };
    for (int t = 0; t <= 180; t += 60) row(hall, t, 293.15 + t / 3.0, t == 60 ? "NULL" : "0.05", 1000.0 + t * 10);
    for (int t = 0; t <= 180; t += 60) row(corridor, t, 293.15 + t / 30.0, "0.01", 500.0 + t);
    for (int t = 0; t <= 180; t += 60) row(stair, t, 293.15 + t / 60.0, "0", 0);
    Scalar(sql);
    Frame = std::make_unique<TFr_kv_PolModelOfp>();
    Frame->resize(1180, 520);
    Frame->SetModel(Model.get());
    Frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Frame.get()));
  }
  void TearDown() override {
    Frame.reset();
    Model.reset();
    PolCalcServer::TearDown();
  }

  std::string Section(const QString& name, double x) {
    auto* plot = static_cast<TkvPolPlot*>(Add(Model->GetMap(), "PolPlot", Rect(x, 0, x + 1, 1, 1)));
    plot->SetName(name);
    return plot->GetID().toStdString();
  }
  std::vector<TFr_kv_TitledChart*> Charts() const {
    return {Frame->ChartTemperature, Frame->ChartDm,  Frame->ChartO2, Frame->ChartCO,
            Frame->ChartCO2,         Frame->ChartHCL, Frame->ChartQ};
  }
  TkvGridView* Grid() const { return Frame->OfpTable->TableControl(); }
  int TableRows() const { return Grid()->Items()->Count(); }
  QStringList ListNames() const {
    QStringList names;
    for (int i = 0; i < Frame->PlotList->count(); ++i) names << Frame->PlotList->item(i)->text();
    return names;
  }
  // A user's click on the item's check box.
  void ClickCheck(int index) {
    const QRect check = Frame->PlotList->CheckRect(index);
    ASSERT_FALSE(check.isEmpty());
    QTest::mouseClick(Frame->PlotList->viewport(), Qt::LeftButton, {}, check.center());
  }
  // The refresh that follows the last change.
  void WaitForRefresh() {
    EXPECT_TRUE(Frame->UpdateTimer->isActive());
    QElapsedTimer clock;
    clock.start();
    while (Frame->UpdateTimer->isActive() && clock.elapsed() < 2000) QTest::qWait(10);
    EXPECT_FALSE(Frame->UpdateTimer->isActive());
  }

  std::unique_ptr<TkvPolModel> Model;
  std::unique_ptr<TFr_kv_PolModelOfp> Frame;
};

TEST_F(PolHazardFrame, FirstOpeningReadsAndFillsASecondReadsNothing) {
  TkvPolOfpTable* table = Model->GetResults()->GetOfpTable();
  EXPECT_TRUE(table->IsEmpty());
  EXPECT_TRUE(Frame->OfpTable->TableControl()->isHidden());
  Frame->ShowResults();
  EXPECT_EQ(table->GetState(), TkvPolResultPart::rsLoaded);
  // the reached section first and alone checked
  EXPECT_EQ(ListNames(), (QStringList{"Зал", "Коридор", "Лестница"}));
  EXPECT_TRUE(Frame->PlotList->IsChecked(0));
  EXPECT_FALSE(Frame->PlotList->IsChecked(1));
  EXPECT_FALSE(Frame->PlotList->IsChecked(2));
  EXPECT_FALSE(Frame->CheckAll->isChecked());
  EXPECT_EQ(TableRows(), 4);
  EXPECT_FALSE(Grid()->isHidden());
  EXPECT_EQ(Grid()->Columns()->Count(), 9);
  // the hall's second row: 60 s, 40 °C, no smoke, q in kW/m²
  TGridItemStrings* cells = Grid()->Items()->GetItem(1)->SubItems();
  EXPECT_EQ(cells->ToStringList(), (QStringList{"60", "Зал", "40", "", "0.273", "0.00001", "0.0001", "0", "1.6"}));

  ASSERT_EQ(Frame->GetColors().size(), 3u);
  for (TFr_kv_TitledChart* chart : Charts()) {
    SCOPED_TRACE(chart->objectName().toStdString());
    EXPECT_FALSE(chart->isHidden());
    const QList<QAbstractSeries*> series = chart->Chart->chart()->series();
    ASSERT_EQ(series.size(), 3);
    for (int i = 0; i < 3; ++i) {
      auto* line = qobject_cast<QLineSeries*>(series[i]);
      ASSERT_NE(line, nullptr);
      // each section in its temperature line's colour on every chart
      EXPECT_EQ(line->color(), Frame->GetColors()[size_t(i)]);
      EXPECT_EQ(line->isVisible(), i == 0);
      EXPECT_EQ(line->name(), ListNames()[i]);
    }
  }
  EXPECT_NE(Frame->GetColors()[0], Frame->GetColors()[1]);
  // the missing smoke value is left out of its chart, not drawn at 0
  EXPECT_EQ(qobject_cast<QLineSeries*>(Frame->ChartDm->Chart->chart()->series()[0])->count(), 3);
  EXPECT_EQ(qobject_cast<QLineSeries*>(Frame->ChartTemperature->Chart->chart()->series()[0])->count(), 4);

  kvtest::StatementLog log;
  Frame->ShowResults();
  EXPECT_TRUE(log.Sql.isEmpty()) << log.Sql.join("\n").toStdString();
  EXPECT_EQ(Frame->PlotList->count(), 3);
  EXPECT_EQ(Frame->ChartTemperature->SeriesCount(), 3);
  EXPECT_EQ(TableRows(), 4);
}

TEST_F(PolHazardFrame, UncheckingTheLastSectionHidesChartsAndTable) {
  Frame->ShowResults();
  ClickCheck(0);
  EXPECT_FALSE(Frame->PlotList->IsChecked(0));
  // nothing before the delay is over
  EXPECT_EQ(TableRows(), 4);
  WaitForRefresh();
  EXPECT_EQ(TableRows(), 0);
  EXPECT_TRUE(Grid()->isHidden());
  for (TFr_kv_TitledChart* chart : Charts()) EXPECT_TRUE(chart->isHidden()) << chart->objectName().toStdString();
  ClickCheck(2);
  WaitForRefresh();
  EXPECT_EQ(TableRows(), 4);
  EXPECT_EQ(Grid()->Items()->GetItem(0)->SubItems()->Get(1), QStringLiteral("Лестница"));
  EXPECT_FALSE(Frame->ChartO2->isHidden());
}

TEST_F(PolHazardFrame, CheckingAllOneByOneChecksSelectAll) {
  Frame->ShowResults();
  // quick changes: one refresh at the end
  ClickCheck(1);
  ClickCheck(2);
  EXPECT_FALSE(Frame->CheckAll->isChecked());
  WaitForRefresh();
  EXPECT_TRUE(Frame->CheckAll->isChecked());
  EXPECT_EQ(TableRows(), 12);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Frame->ChartQ->Chart->chart()->series()[i]->isVisible());
  // the box itself unchecks every section at once
  QTest::mouseClick(Frame->CheckAll, Qt::LeftButton, {}, QPoint(8, Frame->CheckAll->height() / 2));
  EXPECT_FALSE(Frame->CheckAll->isChecked());
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(Frame->PlotList->IsChecked(i));
  EXPECT_FALSE(Frame->UpdateTimer->isActive());
  EXPECT_EQ(TableRows(), 0);
  EXPECT_TRUE(Frame->ChartCO->isHidden());
}

TEST_F(PolHazardFrame, TableAndChartPictures) {
  Frame->ShowResults();
  ClickCheck(1);
  WaitForRefresh();
  EXPECT_TRUE(kvtest::ClippedTexts(Frame.get()).isEmpty()) << kvtest::ClippedTexts(Frame.get()).join("\n").toStdString();
  EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(Frame.get()), QStringLiteral("polhazard_table")));
  Frame->Tabs->setCurrentWidget(Frame->TabTemperature);
  EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(Frame.get()), QStringLiteral("polhazard_temperature")));
}

// The texts the chart's axes draw (their labels), as a user reads them.
QStringList AxisLabels(TFr_kv_TitledChart* chart) {
  QStringList texts;
  for (QGraphicsItem* item : chart->Chart->scene()->items())
    if (auto* text = dynamic_cast<QGraphicsTextItem*>(item); text && text->isVisible())
      texts << text->toPlainText();
  return texts;
}

// Mend: temperatures past 100 °C had the top label of the axis cut to "12…", the axis keeping
// the width its first, shorter labels needed.
TEST_F(PolHazardFrame, AxisLabelsOfHotSectionsShowWhole) {
  Scalar("UPDATE sh_computing_field.tbl_kv_calc_data_s SET temperature = temperature + fire_time_second * 0.6 "
         "WHERE id_calc = '" + FCalc + "'");
  Frame->ShowResults();
  Frame->Tabs->setCurrentWidget(Frame->TabTemperature);
  QApplication::processEvents();
  const QStringList labels = AxisLabels(Frame->ChartTemperature);
  ASSERT_FALSE(labels.isEmpty());
  for (const QString& label : labels)
    EXPECT_FALSE(label.contains(QChar(0x2026)) || label.contains(QStringLiteral("..."))) << label.toStdString();
  EXPECT_TRUE(labels.contains(QStringLiteral("20.0"))) << labels.join(" | ").toStdString();
  // the hall reaches 188 °C: the top label says so whole
  EXPECT_TRUE(std::any_of(labels.cbegin(), labels.cend(), [](const QString& l) { return l.startsWith("188"); }))
      << labels.join(" | ").toStdString();
  kvtest::Snapshot(Frame.get()).save(kvtest::ScreenshotDir() + QStringLiteral("/polhazard_hot_temperature.png"));
}

TEST_F(PolHazardFrame, AnotherModelEmptiesTheFrame) {
  Frame->ShowResults();
  Frame->SetModel(nullptr);
  EXPECT_EQ(Frame->PlotList->count(), 0);
  EXPECT_EQ(TableRows(), 0);
  EXPECT_TRUE(Grid()->isHidden());
  for (TFr_kv_TitledChart* chart : Charts()) EXPECT_EQ(chart->SeriesCount(), 0);
  QString message;
  try {
    Frame->ShowResults();
  } catch (const std::exception& e) {
    message = ExceptionMessage(e);
  }
  EXPECT_EQ(message, QStringLiteral("Не установлен расчёт."));
}

// The model reloaded (its results cleared) and the tab shown again: the sections read anew
// replace the old ones on every chart.
TEST_F(PolHazardFrame, ResultsReadAgainReplaceTheCharts) {
  Frame->ShowResults();
  ASSERT_EQ(Frame->ChartTemperature->SeriesCount(), 3);
  Model->GetResults()->Clear();
  Frame->SetModel(Model.get());
  Frame->ShowResults();
  EXPECT_EQ(Frame->PlotList->count(), 3);
  for (TFr_kv_TitledChart* chart : Charts()) EXPECT_EQ(chart->SeriesCount(), 3);
  EXPECT_EQ(TableRows(), 4);
}

// A failed read reaches the caller once; the frame stays empty and is not filled from the
// failed part on the next opening.
TEST_F(PolHazardFrame, FailedReadLeavesTheFrameEmpty) {
  Model->GetResults()->SetMap(nullptr);
  QString message;
  try {
    Frame->ShowResults();
  } catch (const std::exception& e) {
    message = ExceptionMessage(e);
  }
  EXPECT_TRUE(message.endsWith(QStringLiteral(" - Не указан чертёж."))) << message.toStdString();
  EXPECT_EQ(Model->GetResults()->GetOfpTable()->GetState(), TkvPolResultPart::rsFailed);
  EXPECT_NO_THROW(Frame->ShowResults());
  EXPECT_EQ(Frame->PlotList->count(), 0);
  EXPECT_EQ(Frame->ChartTemperature->SeriesCount(), 0);
  EXPECT_TRUE(Grid()->isHidden());
}

// The FDS editor's frame: no q.
TEST(PolHazardCustomFrame, SixChartsEightColumns) {
  TFr_kv_PolModelCustomOfp frame;
  EXPECT_EQ(frame.Tabs->count(), 7);
  QStringList captions;
  for (int i = 0; i < frame.Tabs->count(); ++i) captions << frame.Tabs->tabText(i);
  EXPECT_EQ(captions, (QStringList{"Таблица динамики ОФП", "Температура, °C", "Оптическая плотность дыма", "O2", "CO",
                                   "CO2", "HCL"}));
  EXPECT_EQ(frame.OfpTable->TableControl()->Columns()->Count(), 8);
  EXPECT_EQ(frame.Tabs->currentIndex(), 0);
  EXPECT_TRUE(frame.CheckAll->isChecked());
  EXPECT_FALSE(frame.UpdateTimer->isActive());
  EXPECT_EQ(frame.UpdateTimer->interval(), 400);
  TFr_kv_PolModelOfp field;
  EXPECT_EQ(field.Tabs->count(), 8);
  EXPECT_EQ(field.Tabs->tabText(7), QStringLiteral("q"));
}

}  // namespace polhazard_frames_test
