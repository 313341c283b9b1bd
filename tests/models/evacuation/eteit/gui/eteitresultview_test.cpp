// The result view: plots, their people and paths, the analysis and not-evacuated lists, the
// crowd lists; time texts in minutes and seconds, the crowd filter, yellow rows, read-only
// editors on double clicks, and its picture.

#include "models/evacuation/eteit/gui/kv_fr_eteitresultview.h"

#include <QApplication>
#include <QCheckBox>
#include <QStringList>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

#include "models/evacuation/eteit/kv_eteit_chain.h"
#include "models/evacuation/eteit/kv_eteit_testgroups.h"
#include "models/evacuation/eteit/kv_eteitmap.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"
#include "models/evacuation/eteit/kv_eteitpeople.h"
#include "models/evacuation/eteit/kv_eteitplots.h"
#include "models/evacuation/eteit/kv_eteitstatistics.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_fr_dbtableview.h"
#include "ui/kv_fr_objectedit.h"
#include "ui/kv_gridview.h"

namespace eteitresultview_test {

// Items are taken in the grid's current order, so the expected lists also check sorting and
// filtering.
QList<QStringList> Rows(TkvGridView* grid) {
  QList<QStringList> rows;
  for (int i = 0; i < grid->Items()->Count(); ++i)
    rows << grid->Items()->GetItem(i)->SubItems()->ToStringList();
  return rows;
}

QStringList Column(TkvGridView* grid, int column) {
  QStringList texts;
  for (int i = 0; i < grid->Items()->Count(); ++i)
    texts << grid->Items()->GetItem(i)->GetCellText(column);
  return texts;
}

// Calls the grid's colour handler directly, so nothing has to be painted. The colour starts as
// white, and a white result means the handler left the row alone or set white. Column 0 stands for
// the whole row.
QColor RowColour(TkvGridView* grid, int row) {
  TGridColors colors;
  colors.BrushColor = Qt::white;
  grid->OnGetCellBrushColor(grid, 0, grid->Columns()->GetItem(0), grid->Items()->GetItem(row), colors);
  return colors.BrushColor;
}

// The edit form a step opens, as it was shown; closed at once.
struct SeenForm {
  // Shown stays false if no form with an object editor appeared during the step. The other fields
  // mean something only when it is true.
  bool Shown = false;
  bool ReadOnly = false;
  QString Caption;
  QString FrameClass;
};
// A modal form would hold up the step until somebody closed it. The timer keeps firing in the
// form's own event loop, notes what is shown and closes it, which lets the step return.
SeenForm WatchForm(const std::function<void()>& step) {
  SeenForm seen;
  QTimer timer;
  timer.setInterval(10);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    // Ticks before a form appears do nothing, and after one form has been noted later ticks leave
    // everything alone.
    if (!modal || seen.Shown)
      return;
    if (auto* frame = modal->findChild<TFr_kv_ObjectEdit*>()) {
      seen.Shown = true;
      seen.ReadOnly = frame->ReadOnly();
      seen.Caption = modal->windowTitle();
      seen.FrameClass = QString::fromLatin1(frame->metaObject()->className());
    }
    // The form is closed even when it holds no object editor, so an unexpected dialog fails the
    // test instead of blocking it.
    modal->close();
  });
  timer.start();
  step();
  // The handler refers to local variables, so the timer is stopped before they go out of scope.
  timer.stop();
  return seen;
}

// The row is counted from the first data row, while CellRect also counts the fixed heading rows.
// With one heading row, data row 0 is grid row 1. The viewport's position is subtracted because
// the mouse event is sent to the viewport with coordinates of its own.
void DoubleClickRow(TkvGridView* grid, int row) {
  const QRect cell = grid->CellRect(1, grid->FixedRows() + row);
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center() - grid->viewport()->pos());
}

// Plots 12 → 20 → 30 on one floor, 20 crowded for exactly 6 minutes, 40 crossed by nobody.
// Иванов (12 → 30) crosses 20 and is caught there; Петров never leaves 20; Сидоров starts on
// 30. The result analysis' fields are set as the loader sets them.
class EteItResultView : public eteit_testgroups::WithGroups {
protected:
  // The order matters: the plots must exist before they are linked, and plot 20 must be congested
  // before the results are recorded, because Record reads that flag.
  void SetUp() override {
    WithGroups::SetUp();
    Model->SetDefaults();
    Model->PrepareData();
    // The order of the names fixes the indexes used in all the tests: Plot[0] is 12, Plot[1] is
    // 20, Plot[2] is 30 and Plot[3] is 40.
    for (const char* name : {"12", "20", "30", "40"}) {
      auto* plot = static_cast<T_kv_EteItPlot*>(Model->Plots->AddItem(false));
      plot->SetName(QString::fromLatin1(name));
      plot->SetLayer(Model->Map->GetEteItFloor(0));
      plot->set_peoples_manually = true;
      plot->t_z = 0.0;
      Plot.push_back(plot);
    }
    // 12 leads to 20 and 20 leads to 30. Plot 40 gets no link and no results, so it serves as the
    // plot without figures.
    Plot[0]->LinkTo(Plot[1], false, 0);
    Plot[1]->LinkTo(Plot[2], false, 0);
    Plot[1]->t_z = 6.0;
    Plot[1]->Congested = true;
    // Status 3 is the normal finish. The test of the time limit replaces it with 5.
    Model->SetStatus(kvInt(3));

    // The exit plot is null for Петров, who never gets out. Сидоров has plot 30 as both his start
    // and his exit.
    Ivanov = Person(Plot[0], "Иванов", Plot[2], 1);
    Petrov = Person(Plot[0], "Петров", nullptr, 4);
    Sidorov = Person(Plot[2], "Сидоров", Plot[2], 1);
    // The three numbers are the exit, lag and transit times in minutes. Records are added in
    // walking order, and the path lists show them in that order.
    Record(Ivanov, Plot[0], 0.5, 0, 0.5);
    Record(Ivanov, Plot[1], 2.5, 1, 1.5);
    Record(Ivanov, Plot[2], 3, 0, 0.5);
    Record(Petrov, Plot[0], 1, 0.2, 0.8);
    // He entered plot 20 but did not leave it, so the exit and transit times are undefined while
    // the lag of 3 minutes is known.
    Record(Petrov, Plot[1], kv_eteit::UndefinedTime, 3, kv_eteit::UndefinedTime);
    Record(Sidorov, Plot[2], 0.25, 0, 0.25);
    Plot[1]->HasCrowdVictims = true;
    // Иванов gets crowd records on 20 and 30, but only 20 is marked as having victims. The colours
    // of his path rows depend on that difference.
    Ivanov->AddCrowdPlot(Plot[1], 2.25);
    Ivanov->AddCrowdPlot(Plot[2], 2.75);
    Model->DiedPeople = std::make_unique<T_kv_PeopleList>(T_kv_PeopleList{Ivanov});
  }

  // A person is entered twice: among the people of the start plot and in the model's own list.
  // Tests that add people need both.
  T_kv_People* Person(T_kv_EteItPlot* start, const char* name, T_kv_EteItPlot* exit, int group) {
    auto* person = static_cast<T_kv_People*>(start->GetPeople()->AddItem(false));
    person->SetNameText(QString::fromUtf8(name));
    person->MakeOutcome().StartPlot = start;
    person->MakeOutcome().EndPlot = exit;
    person->SetMobilityGroupID(kvInt(group));
    Model->People.push_back(person);
    return person;
  }
  // Ties one record to its person and its plot and brings the figures of both up to date, so lists
  // by person and lists by plot agree.
  static void Record(T_kv_People* person, T_kv_EteItPlot* plot, double exit, double lag, double transit) {
    auto* record = static_cast<T_kv_PeopleResult*>(person->GetResults()->AddItem());
    record->Person = person;
    record->Plot = plot;
    record->res_exit_time = exit;
    record->res_lag_time = lag;
    record->res_transit_time = transit;
    // Being on a congested plot marks both the record and the person. The crowd filter later keeps
    // Иванов and Петров but not Сидоров, whose only plot is 30.
    if (plot->Congested) {
      record->OnCongestedPlot = true;
      person->MakeOutcome().CrossesCongestion = true;
    }
    plot->GetResults()->push_back(record);
    plot->AddResultTimes(record);
    // Each maximum is raised separately. For Иванов the exits 0.5, 2.5 and 3 give 3, the lags 0, 1
    // and 0 give 1, and the transits 0.5, 1.5 and 0.5 give 1.5.
    RaiseResultMaxima(person->MakeOutcome().MaxExitTime, person->MakeOutcome().MaxLagTime,
                      person->MakeOutcome().MaxTransitTime, record);
  }
  bool TabShown(QWidget* tab) const { return View.Pages->isTabVisible(View.Pages->indexOf(tab)); }

  // The model is declared before the view, so it is destroyed after it and the view never outlives
  // the data it shows.
  eteit_chain::TModelPtr Model{new TkvEteItModel()};
  std::vector<T_kv_EteItPlot*> Plot;
  T_kv_People *Ivanov = nullptr, *Petrov = nullptr, *Sidorov = nullptr;
  TFr_kv_EteIt_ResultView View;
};

TEST_F(EteItResultView, FinishedNormallyListsEveryoneInTheAnalysis) {
  // Before any calculation is set, the view already stands on the results page with the
  // not-evacuated page hidden.
  EXPECT_EQ(View.Pages->currentWidget(), View.TabResult);
  EXPECT_FALSE(TabShown(View.TabNotEvacuated));
  View.SetCalculation(Model.get());
  EXPECT_FALSE(TabShown(View.TabNotEvacuated));
  EXPECT_TRUE(TabShown(View.TabDeadPeoples));
  // The times are each person's maxima over the whole path. Петров has a defined exit of 1 from
  // plot 12, yet his undefined time on plot 20 takes precedence and is shown in words.
  EXPECT_EQ(Rows(View.AllPeoples->TableControl()),
            (QList<QStringList>{
                {"Иванов", "из 12 в 30", "3.000", "1.000", "1.500", "М1"},
                {"Петров", "из 12 в Не определено", "Не определено", "3.000", "Не определено", "М4"},
                {"Сидоров", "из 30 в 30", "0.250", "0.000", "0.250", "М1"},
            }));
  EXPECT_EQ(View.NotEvacuatedPeoples->TableControl()->Items()->Count(), 0);
  // the first person's path beside
  EXPECT_EQ(View.EvacuationPathForAll->GetTable(), Ivanov->FindResults());
  EXPECT_EQ(Rows(View.EvacuationPathForAll->GetGrid()),
            (QList<QStringList>{{"12", "0.500", "0.000", "0.500"},
                                {"20", "2.500", "1.000", "1.500"},
                                {"30", "3.000", "0.000", "0.500"}}));
  // Selecting another person must switch the path list to that person's own results table.
  View.AllPeoples->TableControl()->SetSelectedIndex(1);
  EXPECT_EQ(View.EvacuationPathForAll->GetTable(), Petrov->FindResults());
}

TEST_F(EteItResultView, StoppedAtTheTimeLimitSplitsTheEvacuatedFromTheOthers) {
  // The status is changed before the calculation is handed over, because the view chooses its
  // pages and lists by it. With 5, Петров, who has no exit plot, moves to the second list.
  Model->SetStatus(kvInt(5));
  View.SetCalculation(Model.get());
  EXPECT_TRUE(TabShown(View.TabNotEvacuated));
  EXPECT_EQ(Column(View.AllPeoples->TableControl(), 0), (QStringList{"Иванов", "Сидоров"}));
  EXPECT_EQ(Rows(View.NotEvacuatedPeoples->TableControl()),
            (QList<QStringList>{
                {"Петров", "из 12 в Не определено", "Не определено", "3.000", "Не определено", "М4"}}));
  EXPECT_EQ(View.EvacuationPathForNotEvacuated->GetTable(), Petrov->FindResults());
  EXPECT_EQ(Column(View.EvacuationPathForNotEvacuated->GetGrid(), 1), (QStringList{"1.000", "Не определено"}));
  // a person without a start plot has no path at all
  Petrov->MakeOutcome().StartPlot = nullptr;
  EXPECT_EQ(TFr_kv_EteIt_ResultView::PathText(Petrov), QStringLiteral("Не определено"));
}

TEST_F(EteItResultView, PlotsSortedByExitTimeWithTheirPeopleAndPaths) {
  View.SetCalculation(Model.get());
  TkvGridView* plots = View.PlotsView->GetGrid();
  EXPECT_EQ(plots->Columns()->GetItem(2)->Caption(), QStringLiteral("Макс. время\r\nпокидания,\r\nмин"));
  EXPECT_EQ(plots->Columns()->GetItem(1)->DataType(), cdtInteger);
  EXPECT_EQ(plots->Columns()->GetItem(2)->DataType(), cdtFloat);
  EXPECT_TRUE(plots->Columns()->GetItem(2)->Sorted());
  // The order is descending: the plot left last comes first.
  EXPECT_FALSE(plots->Columns()->GetItem(2)->SortIncrement());
  const QList<QStringList> rows = Rows(plots);
  ASSERT_EQ(rows.size(), 4);
  // Two people have records on plot 30, Иванов with 3 and Сидоров with 0.25, and the greater exit
  // time is shown.
  EXPECT_EQ(rows[0], (QStringList{"30", "2", "3.000", "0.000", "0.500", "0.000"}));
  // Each column has its own maximum. All three of these come from Петров, with 1, 0.2 and 0.8
  // against 0.5, 0 and 0.5 for Иванов.
  EXPECT_EQ(rows[1], (QStringList{"12", "2", "1.000", "0.200", "0.800", "0.000"}));
  // the undefined time shows in words and sorts as no number, beside a plot without times
  const QList<QStringList> last = {{"20", "2", "Не определено", "3.000", "Не определено", "6.000"},
                                   {"40", "0", "", "", "", "0.000"}};
  // Neither of these plots has an exit time that sorts as a number, so their order is left open
  // and both arrangements pass.
  EXPECT_TRUE(rows.mid(2) == last || rows.mid(2) == (QList<QStringList>{last[1], last[0]}))
      << rows[2].join(u'|').toStdString();
  // the first plot in table order is chosen: its people, the first one's path
  EXPECT_EQ(View.PlotsView->GetSelectedItem(), Plot[0]);
  EXPECT_EQ(Rows(View.PlotPeoples->TableControl()),
            (QList<QStringList>{{"Иванов", "0.500", "0.000", "0.500", "М1"},
                                {"Петров", "1.000", "0.200", "0.800", "М4"}}));
  EXPECT_EQ(View.EvacuationPaths->GetTable(), Ivanov->FindResults());
  // The view has not been shown in this test, so isVisible would be false for every button.
  // isHidden tells which ones were hidden on purpose.
  EXPECT_FALSE(View.PlotsView->BtnView->isHidden());
  for (TkvToolButton* hidden : {View.PlotsView->BtnAdd, View.PlotsView->BtnEdit, View.PlotsView->BtnDelete})
    EXPECT_TRUE(hidden->isHidden());

  // a plot crossed by nobody hides its people and empties the path
  View.PlotsView->SelectItem(Plot[3]);
  EXPECT_EQ(View.PlotPeoples->TableControl()->Items()->Count(), 0);
  EXPECT_TRUE(View.PlotPeoples->TableControl()->isHidden());
  EXPECT_EQ(View.EvacuationPaths->GetTable(), nullptr);
}

TEST_F(EteItResultView, TimesInMinutesAndSecondsAfterTheCheckBox) {
  View.SetCalculation(Model.get());
  TkvGridView* path = View.EvacuationPathForAll->GetGrid();
  EXPECT_EQ(path->Items()->GetItem(1)->GetCellText(1), QStringLiteral("2.500"));
  EXPECT_EQ(View.TimeUnitText(), QStringLiteral("мин"));
  View.show();
  // The click lands near the left edge, on the box itself. A check box ignores clicks beyond its
  // box and text, so the middle of a wide one could miss.
  QTest::mouseClick(View.ShowInSeconds, Qt::LeftButton, {}, QPoint(5, View.ShowInSeconds->height() / 2));
  ASSERT_TRUE(View.ShowInSeconds->isChecked());
  EXPECT_EQ(View.TimeUnitText(), QStringLiteral("сек"));
  // 2.5 minutes times 60 is 150 seconds, shown with one decimal instead of three. The grid pointer
  // was taken before the click, so the same grid must have been updated.
  EXPECT_EQ(path->Items()->GetItem(1)->GetCellText(1), QStringLiteral("150.0"));
  EXPECT_EQ(path->Columns()->GetItem(1)->Caption(), QStringLiteral("Время\r\nпокидания,\r\nсек"));
  EXPECT_EQ(View.DeadPeoples->TableControl()->Columns()->GetItem(2)->Caption(),
            QStringLiteral("Минимальное время\r\nпопадания в скопление,\r\nсек"));
  EXPECT_EQ(View.PlotsView->GetGrid()->Columns()->GetItem(5)->Caption(),
            QStringLiteral("Макс. время\r\nскопление,\r\nсек"));
  // A third of a minute shows the rounding in minutes, 0.333, and the exact 20.0 in seconds. The
  // undefined time is shown in words and is not multiplied.
  const struct {
    double Minutes;
    bool Seconds;
    const char* Text;
  } cases[] = {
      {2.5, false, "2.500"}, {2.5, true, "150.0"},       {0, false, "0.000"},
      {1.0 / 3, false, "0.333"}, {1.0 / 3, true, "20.0"}, {kv_eteit::UndefinedTime, true, "Не определено"},
  };
  for (const auto& c : cases) {
    View.ShowInSeconds->setChecked(c.Seconds);
    EXPECT_EQ(View.FormatDefinedTime(c.Minutes), QString::fromUtf8(c.Text)) << c.Minutes << " " << c.Seconds;
  }
}

TEST_F(EteItResultView, CrowdFilterKeepsCongestedPlotsAndPeopleWhoCrossedThem) {
  View.SetCalculation(Model.get());
  View.show();
  // t_z of exactly 6 minutes: a yellow row
  TkvGridView* plots = View.PlotsView->GetGrid();
  // Plot 20 is found by its text and not by its index, since the grid is sorted by exit time.
  for (int i = 0; i < plots->Items()->Count(); ++i)
    EXPECT_EQ(RowColour(plots, i), plots->Items()->GetItem(i)->GetCellText(0) == QStringLiteral("20")
                                       ? QColor(Qt::yellow)
                                       : QColor(Qt::white))
        << i;
  QTest::mouseClick(View.OnlyCrowdView, Qt::LeftButton, {}, QPoint(5, View.OnlyCrowdView->height() / 2));
  ASSERT_TRUE(View.OnlyCrowdView->isChecked());
  EXPECT_EQ(Column(plots, 0), QStringList{"20"});
  // The plot chosen before, 12, is filtered out, so the selection has to move to the one that
  // remains, and the people list follows it.
  EXPECT_EQ(View.PlotsView->GetSelectedItem(), Plot[1]);
  EXPECT_EQ(Column(View.PlotPeoples->TableControl(), 0), (QStringList{"Иванов", "Петров"}));
  EXPECT_EQ(Column(View.AllPeoples->TableControl(), 0), (QStringList{"Иванов", "Петров"}));
  // the model editor's crowd notice: already checked, nothing changes
  View.ShowOnlyCrowds();
  EXPECT_TRUE(View.OnlyCrowdView->isChecked());
  // With the filter cleared all four plots return. The crowd notice must then check the box itself
  // and filter down to one plot.
  View.OnlyCrowdView->setChecked(false);
  EXPECT_EQ(plots->Items()->Count(), 4);
  View.ShowOnlyCrowds();
  EXPECT_EQ(plots->Items()->Count(), 1);
}

TEST_F(EteItResultView, CrowdRowsAreYellowAndTheCrowdListKeepsItsRow) {
  View.SetCalculation(Model.get());
  // people caught in a crowd; path records on the plots they were caught on
  TkvGridView* people = View.AllPeoples->TableControl();
  // Иванов has crowd records. Петров on the next line crossed the same congested plot but was not
  // caught, and crossing alone does not colour a row.
  EXPECT_EQ(RowColour(people, 0), QColor(Qt::yellow));
  EXPECT_EQ(RowColour(people, 1), QColor(Qt::white));
  TkvGridView* path = View.EvacuationPathForAll->GetGrid();
  ASSERT_EQ(path->Items()->Count(), 3);
  EXPECT_EQ(RowColour(path, 0), QColor(Qt::white));   // 12: nobody was caught there
  EXPECT_EQ(RowColour(path, 1), QColor(Qt::yellow));  // 20
  EXPECT_EQ(RowColour(path, 2), QColor(Qt::white));   // 30: caught there, but nobody marked it

  TkvGridView* crowd = View.DeadPeoples->TableControl();
  // The time is the earlier of his two crowd records, 2.25 and not 2.75, and the plot shown is the
  // one belonging to it.
  EXPECT_EQ(Rows(crowd), (QList<QStringList>{{"Иванов", "из 12 в 30", "2.250", "20", "М1"}}));
  EXPECT_EQ(RowColour(crowd, 0), QColor(Qt::yellow));
  EXPECT_EQ(Rows(View.DeadPeoplePlots->TableControl()), (QList<QStringList>{{"20", "2.250"}, {"30", "2.750"}}));

  // the selected row stays; the last one when the list became shorter
  Petrov->AddCrowdPlot(Plot[1], 4.0);
  Model->DiedPeople->push_back(Petrov);
  Model->DiedPeople->push_back(Sidorov);
  // The list was changed directly in the model, so the view learns of it only through this call.
  // Row 0 was selected and must stay selected.
  View.Refresh();
  ASSERT_EQ(crowd->Items()->Count(), 3);
  EXPECT_EQ(crowd->SelectedIndex(), 0);
  crowd->SetSelectedIndex(2);
  EXPECT_EQ(View.DeadPeoplePlots->TableControl()->Items()->Count(), 0);  // Сидоров has no records
  EXPECT_EQ(crowd->Items()->GetItem(2)->GetCellText(2), QString());
  View.Refresh();
  EXPECT_EQ(crowd->SelectedIndex(), 2);
  // Row 2 was selected and two rows are left, so the selection falls back to index 1. That is
  // Петров, whose single crowd record is checked below.
  Model->DiedPeople->pop_back();
  View.Refresh();
  EXPECT_EQ(crowd->SelectedIndex(), 1);
  EXPECT_EQ(Rows(View.DeadPeoplePlots->TableControl()), (QList<QStringList>{{"20", "4.000"}}));
}

TEST_F(EteItResultView, WithoutCrowdListOrResultsTheListsStayEmpty) {
  Model->DiedPeople.reset();
  View.SetCalculation(Model.get());
  // A missing crowd list leaves the page in place but empty. The page itself is not hidden.
  EXPECT_TRUE(TabShown(View.TabDeadPeoples));
  EXPECT_EQ(View.DeadPeoples->TableControl()->Items()->Count(), 0);
  EXPECT_TRUE(View.DeadPeoples->TableControl()->isHidden());
  EXPECT_EQ(View.DeadPeoplePlots->TableControl()->Items()->Count(), 0);

  // a calculation without results: plots without figures, nobody in the lists
  eteit_chain::TModelPtr empty{new TkvEteItModel()};
  // This model has three plots and no results, so the plots grid is filled while all lists of
  // people stay empty.
  eteit_chain::FillChain(empty.get(), QStringLiteral("Без результатов"));
  View.SetCalculation(empty.get());
  EXPECT_EQ(View.PlotsView->GetGrid()->Items()->Count(), 3);
  EXPECT_EQ(View.PlotPeoples->TableControl()->Items()->Count(), 0);
  EXPECT_EQ(View.AllPeoples->TableControl()->Items()->Count(), 0);
  EXPECT_EQ(View.DeadPeoples->TableControl()->Items()->Count(), 0);
  EXPECT_EQ(View.EvacuationPaths->GetTable(), nullptr);
  // Taking the calculation away must empty the view. It also lets go of the local model, which is
  // destroyed at the end of the test while the view still exists.
  View.SetCalculation(nullptr);
  EXPECT_EQ(View.PlotsView->GetTable(), nullptr);
  EXPECT_EQ(View.AllPeoples->TableControl()->Items()->Count(), 0);
}

TEST_F(EteItResultView, DoubleClicksOpenTheEditorsReadOnly) {
  View.SetCalculation(Model.get());
  View.resize(1200, 500);
  View.show();
  // The double clicks need real cell positions, so the test waits until the window is on screen.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&View));
  const struct {
    QWidget* Tab;
    TkvGridView* Grid;
    int Row;
    const char* Caption;
    const char* FrameClass;
  } cases[] = {
      {View.TabResult, View.PlotPeoples->TableControl(), 0, "Параметры человека", "TFr_kv_EteIt_PeopleEdit"},
      {View.TabResult, View.EvacuationPaths->GetGrid(), 1, "Параметры участка", "TFr_kv_PlotEdit"},
      {View.TabResult, View.PlotsView->GetGrid(), 0, "Параметры участка", "TFr_kv_PlotEdit"},
      {View.TabAnalize, View.AllPeoples->TableControl(), 1, "Параметры человека", "TFr_kv_EteIt_PeopleEdit"},
      {View.TabDeadPeoples, View.DeadPeoples->TableControl(), 0, "Параметры человека", "TFr_kv_EteIt_PeopleEdit"},
      {View.TabDeadPeoples, View.DeadPeoplePlots->TableControl(), 0, "Параметры участка", "TFr_kv_PlotEdit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Grid->parentWidget()->objectName().toStdString());
    // The grid's page is brought to the front and pending events are handled, so the grid is laid
    // out before its cell position is asked for.
    View.Pages->setCurrentWidget(c.Tab);
    QApplication::processEvents();
    const SeenForm seen = WatchForm([&] { DoubleClickRow(c.Grid, c.Row); });
    EXPECT_TRUE(seen.Shown);
    EXPECT_TRUE(seen.ReadOnly);
    EXPECT_EQ(seen.Caption, QString::fromUtf8(c.Caption));
    EXPECT_EQ(seen.FrameClass, QString::fromLatin1(c.FrameClass));
  }
}

TEST_F(EteItResultView, Picture) {
  // The size is fixed before the snapshot, because the picture is compared with a stored one.
  View.SetCalculation(Model.get());
  View.resize(1300, 360);
  View.show();
  EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(&View), QStringLiteral("eteit_result_view")));
  // The picture check is paired with a search for cut-off texts, and an empty list means that none
  // were found.
  EXPECT_EQ(kvtest::ClippedTexts(&View), QStringList());
}

}  // namespace eteitresultview_test
