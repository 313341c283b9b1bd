// The people view of a whole calculation and the links view: their rows, the actions a
// read-only view leaves, the current row after a refresh, crowd rows, and one row per
// path through an opening with its merge point, width and groups.

#include "models/evacuation/eteit/gui/kv_fr_eteitlinksview.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitpeopleview.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "models/evacuation/eteit/gui/kv_fr_eteitpersonedit.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitplotpeople.h"
#include "models/evacuation/eteit/kv_eteit_chain.h"
#include "models/evacuation/eteit/kv_eteit_testgroups.h"
#include "models/evacuation/eteit/kv_eteitlinks.h"
#include "models/evacuation/eteit/kv_eteitmap.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"
#include "models/evacuation/eteit/kv_eteitpeople.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgriditem.h"
#include "ui/kv_fr_objectedit.h"
#include "ui/kv_gridview.h"
#include "ui/kv_msgbox.h"

namespace eteitviews_test {

QList<QStringList> Rows(TkvGridView* grid) {
  QList<QStringList> rows;
  for (int i = 0; i < grid->Items()->Count(); ++i)
    rows << grid->Items()->GetItem(i)->SubItems()->ToStringList();
  return rows;
}

// The edit form a step opens, as it was shown: its frame's read-only state; the form is
// closed with Cancel.
struct SeenForm {
  bool Shown = false;
  bool ReadOnly = false;
  QString FrameClass;
};
SeenForm WatchForm(const std::function<void()>& step) {
  SeenForm seen;
  QTimer timer;
  timer.setInterval(10);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || seen.Shown)
      return;
    if (auto* frame = modal->findChild<TFr_kv_ObjectEdit*>()) {
      seen.Shown = true;
      seen.ReadOnly = frame->ReadOnly();
      seen.FrameClass = QString::fromLatin1(frame->metaObject()->className());
    }
    modal->close();
  });
  timer.start();
  step();
  timer.stop();
  return seen;
}

// A calculation of plots 1 → 2 → 3 with groups M1..M4: plot 1 holds two persons placed by
// hand, plot 2 three from its count, plot 3 nobody.
class EteItViews : public eteit_testgroups::WithGroups {
protected:
  void SetUp() override {
    WithGroups::SetUp();
    eteit_chain::FillChain(Model.get(), QStringLiteral("Виды"));
    for (int i = 0; i < 3; ++i)
      P[i] = Model->Plots->GetEteItPlot(i);
    P[1]->ResetPeople();
  }
  T_kv_People* Person(int plot, int index) const { return P[plot]->GetPeople()->GetPeople(index); }

  eteit_chain::TModelPtr Model{new TkvEteItModel()};
  T_kv_EteItPlot* P[3] = {};
};

TEST_F(EteItViews, PeopleViewListsEveryPersonWithEffectiveValues) {
  T_kv_People* own = Person(0, 1);
  own->SetMobilityGroupID(kvInt(4));
  own->a = 0.7;
  own->c = 1.2;
  own->people_projection = 0.96;
  P[1]->a = 0.45;
  TkvEteItCalculationPeoplesView view;
  EXPECT_EQ(view.GetTitle(), QStringLiteral("Параметры людей"));
  EXPECT_TRUE(view.TableControl()->isHidden());
  EXPECT_FALSE(view.ActRefresh->isEnabled());
  view.SetCalculation(Model.get());
  TkvGridView* grid = view.TableControl();
  const QList<QStringList> rows = Rows(grid);
  ASSERT_EQ(rows.size(), 5);
  EXPECT_EQ(rows[0], (QStringList{"Человек 1", "1", "1", "М1", "0.5", "0.32", "0.125"}));
  EXPECT_EQ(rows[1], (QStringList{"Человек 2", "1", "2", "М4", "0.7", "1.2", "0.96"}));
  // generated persons take the plot's own width, the rest from the calculation
  EXPECT_EQ(rows[2][1], QStringLiteral("2"));
  EXPECT_EQ(rows[2][4], QStringLiteral("0.45"));
  EXPECT_EQ(rows[2][5], QStringLiteral("0.32"));
  EXPECT_EQ(grid->Items()->GetItem(1)->Data(), own);
  EXPECT_FALSE(grid->isHidden());
  EXPECT_TRUE(view.ActRefresh->isEnabled());
  EXPECT_EQ(grid->Columns()->GetItem(3)->Caption(), QStringLiteral("Группа\r\nмобильности"));

  // no row current: nothing but the refresh
  grid->SetSelectedIndex(-1);
  view.Update();
  for (TkvAction* action : {view.ActEdit, view.ActView, view.ActEditPlot, view.ActDelete})
    EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
  grid->SetSelectedIndex(0);
  for (TkvAction* action : {view.ActEdit, view.ActView, view.ActEditPlot, view.ActDelete})
    EXPECT_TRUE(action->isEnabled()) << action->objectName().toStdString();

  // a person caught in a crowd is on a yellow row
  own->MakeOutcome().InCrowd = true;
  for (int i : {0, 1}) {
    TGridColors colors;
    colors.BrushColor = Qt::white;
    grid->OnGetCellBrushColor(grid, 0, grid->Columns()->GetItem(0), grid->Items()->GetItem(i), colors);
    EXPECT_EQ(colors.BrushColor, i == 1 ? QColor(Qt::yellow) : QColor(Qt::white)) << i;
  }

  // without a calculation the grid goes away
  view.SetCalculation(nullptr);
  EXPECT_EQ(grid->Items()->Count(), 0);
  EXPECT_TRUE(grid->isHidden());
}

TEST_F(EteItViews, CalculationWithoutPeopleShowsNoGrid) {
  P[0]->GetPeople()->Clear();
  P[0]->set_peoples_manually = false;
  P[1]->SetPeopleCount(kvInt(0));
  P[1]->ResetPeople();
  TkvEteItCalculationPeoplesView view;
  view.SetCalculation(Model.get());
  EXPECT_EQ(view.TableControl()->Items()->Count(), 0);
  EXPECT_TRUE(view.TableControl()->isHidden());
  EXPECT_TRUE(view.ActRefresh->isEnabled());
}

// Deleting asks with the person's and the plot's names; the last row stays current, and
// the grid goes once the last person is gone.
TEST_F(EteItViews, DeleteAndRefreshKeepTheRowOrTakeTheLast) {
  P[1]->SetPeopleCount(kvInt(0));
  P[1]->ResetPeople();
  TkvEteItCalculationPeoplesView view;
  view.SetCalculation(Model.get());
  TkvGridView* grid = view.TableControl();
  ASSERT_EQ(grid->Items()->Count(), 2);

  QStringList asked;
  int answer = QMessageBox::No;
  const TkvMessageAnswerer previous =
      SetKvMessageAnswerer([&](TkvMessageKind, const QString& text, const QString&, QMessageBox::StandardButtons) {
        asked << text;
        return answer;
      });
  grid->SetSelectedIndex(1);
  view.ActDelete->trigger();
  EXPECT_EQ(asked, QStringList{"Вы действительно хотите удалить человека Человек 2 с участка 1"});
  EXPECT_EQ(grid->Items()->Count(), 2);

  answer = QMessageBox::Yes;
  view.ActDelete->trigger();
  EXPECT_EQ(P[0]->GetPeople()->GetCount(), 1);
  ASSERT_EQ(grid->Items()->Count(), 1);
  EXPECT_EQ(grid->SelectedIndex(), 0);
  // the plot counts its people again
  EXPECT_EQ(P[0]->people_count, kvInt(1));

  // a refresh keeps the current index
  P[2]->set_peoples_manually = true;
  static_cast<T_kv_People*>(P[2]->GetPeople()->AddItem(false))->SetNameText(QStringLiteral("Третий"));
  grid->SetSelectedIndex(0);
  view.Refresh();
  ASSERT_EQ(grid->Items()->Count(), 2);
  EXPECT_EQ(grid->SelectedIndex(), 0);
  EXPECT_EQ(grid->Selected()->SubItems()->ToStringList()[1], QStringLiteral("1"));

  view.ActDelete->trigger();
  grid->SetSelectedIndex(0);
  view.ActDelete->trigger();
  EXPECT_EQ(grid->Items()->Count(), 0);
  EXPECT_TRUE(grid->isHidden());
  SetKvMessageAnswerer(previous);
}

// A read-only view opens people and plots read-only, a double click views the person.
TEST_F(EteItViews, ReadOnlyViewOpensEverythingForViewing) {
  TkvEteItCalculationPeoplesView view;
  view.SetCalculation(Model.get());
  view.resize(600, 400);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  TkvGridView* grid = view.TableControl();
  grid->SetSelectedIndex(0);
  EXPECT_EQ(view.DefaultAction, view.ActEdit);
  SeenForm edit = WatchForm([&] { view.ActivateDefaultAction(); });
  EXPECT_TRUE(edit.Shown);
  EXPECT_FALSE(edit.ReadOnly);
  EXPECT_EQ(edit.FrameClass, QStringLiteral("TFr_kv_EteIt_PeopleEdit"));

  view.SetReadOnly(true);
  EXPECT_EQ(view.DefaultAction, view.ActView);
  EXPECT_FALSE(view.ActEdit->isEnabled());
  EXPECT_FALSE(view.ActDelete->isEnabled());
  EXPECT_TRUE(view.ActView->isEnabled());
  EXPECT_TRUE(view.ActEditPlot->isEnabled());
  SeenForm viewed = WatchForm([&] { view.ActivateDefaultAction(); });
  EXPECT_TRUE(viewed.Shown);
  EXPECT_TRUE(viewed.ReadOnly);
  EXPECT_EQ(viewed.FrameClass, QStringLiteral("TFr_kv_EteIt_PeopleEdit"));
  SeenForm plot = WatchForm([&] { view.ActEditPlot->trigger(); });
  EXPECT_TRUE(plot.Shown);
  EXPECT_TRUE(plot.ReadOnly);
  EXPECT_EQ(plot.FrameClass, QStringLiteral("TFr_kv_PlotEdit"));
  // deleting is refused outright
  const int before = grid->Items()->Count();
  view.ActDeleteExecute();
  EXPECT_EQ(grid->Items()->Count(), before);
}

// ---------------------------------------------------------------- links

class EteItLinksView : public EteItViews {
protected:
  void SetUp() override {
    EteItViews::SetUp();
    // 1 → 2 and 2 → 3 from the chain; 3 leaves through an exit 1.2 m wide, 1 reaches 3
    // through an opening
    Exit = static_cast<T_kv_EteItPlotLink*>(P[2]->LinkTo(nullptr, true, 1.2));
    Through = static_cast<T_kv_EteItPlotLink*>(P[0]->LinkTo(P[2], true, 0.9));
    Through->GetOnwardLink()->SetMergeCoordinate(2.5);
    Direct = static_cast<T_kv_EteItPlotLink*>(P[0]->FindLink(P[1], false));
    Direct->SetMergeCoordinate(1.5);
    Exit->SetGroupAllowed(4, false);
  }
  QList<QStringList> ViewRows(TFr_kv_EteIt_LinksTableView& view) { return Rows(view.GetGrid()); }

  T_kv_EteItPlotLink* Exit = nullptr;
  T_kv_EteItPlotLink* Through = nullptr;
  T_kv_EteItPlotLink* Direct = nullptr;
};

TEST_F(EteItLinksView, OneRowPerPathWithOpeningsMergeWidthAndGroups) {
  TFr_kv_EteIt_LinksTableView view;
  EXPECT_EQ(view.GetTitle(), QStringLiteral("Связи между участками"));
  EXPECT_TRUE(view.BtnRefresh->isHidden() && view.BtnCopy->isHidden() && view.BtnPaste->isHidden());
  EXPECT_EQ(view.EditCaptions[2], QStringLiteral("Редактирование параметров связи между участками"));
  view.SetTable(Model->Links);
  view.OpenTable();
  TGridColumns* columns = view.GetGrid()->Columns();
  ASSERT_EQ(columns->Count(), 9);
  EXPECT_EQ(columns->GetItem(3)->Caption(), QStringLiteral("Координата места\r\nслияния, м"));
  for (int i = 5; i < 9; ++i)
    EXPECT_EQ(columns->GetItem(i)->Caption(), QStringLiteral("М%1").arg(i - 4));

  QList<QStringList> rows = ViewRows(view);
  ASSERT_EQ(rows.size(), 4) << Model->Links->GetCount();
  const auto rowOf = [&](T_kv_EteItPlotLink* link) -> QStringList {
    TGridItems* items = view.GetGrid()->Items();
    for (int i = 0; i < items->Count(); ++i)
      if (static_cast<TDBGridItem*>(items->GetItem(i))->DBItem() == link)
        return items->GetItem(i)->SubItems()->ToStringList();
    return {};
  };
  EXPECT_EQ(rowOf(Exit), (QStringList{"Да", "3", "На улицу", "0", "1.2", "Да", "Да", "Да", "Нет"}));
  EXPECT_EQ(rowOf(Through).mid(0, 4), (QStringList{"Да", "1", "3", "2.5"}));
  const QStringList direct = rowOf(Direct);
  ASSERT_EQ(direct.size(), 9);
  EXPECT_EQ(direct.mid(0, 4), (QStringList{"", "1", "2", "1.5"}));
  EXPECT_EQ(direct.mid(5), (QStringList{"Да", "Да", "Да", "Да"}));
  // the state picture marks the rows into an opening
  TGridItems* items = view.GetGrid()->Items();
  for (int i = 0; i < items->Count(); ++i)
    EXPECT_EQ(items->GetItem(i)->State(), items->GetItem(i)->GetCellText(0).isEmpty() ? -1 : 3) << i;
  // the halves leaving an opening are no rows of their own
  EXPECT_TRUE(rowOf(static_cast<T_kv_EteItPlotLink*>(Through->GetOnwardLink())).isEmpty());
}

// Filtered by a plot: the paths that start or end there, openings looked through.
TEST_F(EteItLinksView, PlotFilterLooksThroughOpenings) {
  TFr_kv_EteIt_LinksTableView view;
  view.SetTable(Model->Links);
  view.OpenTable();
  struct Case {
    int Plot;
    QStringList Expected;  // "from>to" of the rows
  };
  for (const Case& c : {Case{0, {"1>2", "1>3"}}, Case{2, {"2>3", "3>На улицу", "1>3"}}, Case{1, {"1>2", "2>3"}}}) {
    view.SetPlot(P[c.Plot]);
    QStringList shown;
    for (const QStringList& row : ViewRows(view))
      shown << row[1] + QLatin1Char('>') + row[2];
    shown.sort();
    QStringList expected = c.Expected;
    expected.sort();
    EXPECT_EQ(shown, expected) << c.Plot;
  }
  view.SetPlot(nullptr);
  EXPECT_EQ(ViewRows(view).size(), 4);
  // the refresh action leaves the rows alone
  view.ActRefresh->trigger();
  EXPECT_EQ(ViewRows(view).size(), 4);
}

}  // namespace eteitviews_test

namespace eteitviews_test {

// Both views as the model editor shows them: a crowd row in yellow, the exit row's state.
TEST_F(EteItLinksView, Screenshots) {
  Person(0, 1)->MakeOutcome().InCrowd = true;
  TkvEteItCalculationPeoplesView people;
  people.SetCalculation(Model.get());
  people.resize(780, 260);
  people.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&people));
  people.TableControl()->SetSelectedIndex(0);
  EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(&people), QStringLiteral("eteit_people_view")));

  TFr_kv_EteIt_LinksTableView links;
  links.SetTable(Model->Links);
  links.OpenTable();
  links.resize(640, 220);
  links.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&links));
  EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(&links), QStringLiteral("eteit_links_view")));
}

}  // namespace eteitviews_test
