// The "Участки" page: the plots table leaves openings out and paints crowded plots yellow,
// the links and people tables follow the current plot, the total of people, and the
// mobility-group boxes that give a new link its groups and start plot.

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>

#include "models/evacuation/eteit/gui/kv_fr_eteitlinkedit.h"
#include "models/evacuation/eteit/gui/eteitplotedit_fixture.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitlinksview.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitplotedit.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitplotpeople.h"
#include "pages_fixture.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgridlink.h"
#include "ui/kv_f_dbdialog.h"
#include "ui/kv_fr_dbtableview.h"
#include "ui/kv_gridview.h"

namespace eteitpages_test {

QStringList Column(TkvGridView* grid, int column) {
  QStringList cells;
  for (int i = 0; i < grid->Items()->Count(); ++i) cells << grid->Items()->GetItem(i)->SubItems()->ToStringList().value(column);
  return cells;
}

TEST_F(EteItPages, PlotsTableLeavesOpeningsOutAndPaintsCrowdsYellow) {
  auto* four = static_cast<T_kv_EteItPlot*>(Model->Plots->AddItem(false));
  four->SetName(QStringLiteral("4"));
  P[2]->LinkTo(four, true, 1.0);  // through a new opening
  int openings = 0;
  for (int i = 0; i < Model->Plots->GetCount(); ++i) openings += Model->Plots->GetEteItPlot(i)->IsDoorway();
  ASSERT_EQ(openings, 1);
  P[1]->Congested = true;
  Show(false, false);
  TkvGridView* grid = Plots->PlotsTableView->GetGrid();
  EXPECT_EQ(Column(grid, 0), (QStringList{"1", "2", "3", "4"}));
  EXPECT_EQ(grid->Columns()->GetItem(0)->Caption(), QStringLiteral("Наименование\r\nучастка"));
  EXPECT_EQ(grid->Columns()->GetItem(4)->DataType(), cdtInteger);
  EXPECT_EQ(grid->Columns()->GetItem(5)->DataType(), cdtFloat);
  EXPECT_EQ(Column(grid, 4)[1], QStringLiteral("3"));
  for (int i = 0; i < 3; ++i) {
    TGridColors colors{Qt::white, Qt::blue};
    grid->OnGetCellBrushColor(grid, 0, grid->Columns()->GetItem(0), grid->Items()->GetItem(i), colors);
    EXPECT_EQ(colors.BrushColor, i == 1 ? QColor(255, 255, 0) : QColor(Qt::white)) << i;
    EXPECT_EQ(colors.FontColor, i == 1 ? QColor(Qt::black) : QColor(Qt::blue)) << i;
  }
  // a selected row keeps the selection colours
  TGridColors selected{Qt::darkBlue, Qt::white};
  grid->OnGetCellBrushColor(grid, gdSelected, grid->Columns()->GetItem(0), grid->Items()->GetItem(1), selected);
  EXPECT_EQ(selected.BrushColor, QColor(Qt::darkBlue));
}

TEST_F(EteItPages, LinksAndPeopleFollowTheCurrentPlotTotalCounts) {
  Show(false, false);
  EXPECT_EQ(Plots->l_mans_count->text(), QString::number(Model->Plots->GetTotalPeopleCount()));
  EXPECT_EQ(Plots->l_mans_count->text(), QStringLiteral("3"));
  struct Case {
    int plot;
    int people;
    int links;
  };
  for (const Case& c : {Case{1, 3, 2}, Case{0, 2, 1}, Case{2, 0, 1}}) {
    SCOPED_TRACE(c.plot);
    ASSERT_TRUE(Plots->PlotsTableView->SelectItem(P[c.plot]));
    QApplication::processEvents();
    EXPECT_EQ(Plots->PeoplesTableView->GetTable(), P[c.plot]->GetPeople());
    EXPECT_EQ(Plots->PeoplesTableView->GetGrid()->Items()->Count(), c.people);
    EXPECT_EQ(Plots->LinksTableView->Plot(), P[c.plot]);
    EXPECT_EQ(Plots->LinksTableView->GetGrid()->Items()->Count(), c.links);
  }
  // the view's actions follow its current row
  EXPECT_TRUE(Plots->PlotsTableView->ActEdit->isEnabled());
  EXPECT_TRUE(Plots->PlotsTableView->ActDelete->isEnabled());
  // the plot table's own current row: the scheme's selection does not move it
  Select(P[1]);
  EXPECT_EQ(Plots->CurrentPlot(), P[2]);
  // the people table's tool buttons are all hidden
  for (TkvToolButton* b : Plots->PeoplesTableView->ToolButtons()) EXPECT_TRUE(b->isHidden()) << b->objectName().toStdString();

  Plots->SetCalculation(nullptr);
  EXPECT_EQ(Plots->l_mans_count->text(), QStringLiteral("0"));
  EXPECT_EQ(Plots->PeoplesTableView->GetTable(), nullptr);
}

TEST_F(EteItPages, GroupBoxesShowWhileEditingAndGiveNewLinksTheirGroups) {
  Show(true, false);
  EXPECT_FALSE(Plots->LinkMobilityGroupSettings->isVisible());
  const auto& boxes = Plots->MobilityGroupBoxes();
  ASSERT_EQ(boxes.size(), 4u);
  QStringList captions;
  for (QCheckBox* box : boxes) {
    captions << box->text();
    EXPECT_TRUE(box->isChecked());
  }
  EXPECT_EQ(captions, (QStringList{"М1", "М2", "М3", "М4"}));
  EXPECT_EQ(boxes[3]->toolTip(), QStringLiteral("М4 - Коляски"));
  Plots->SetReadOnly(false);
  EXPECT_TRUE(Plots->LinkMobilityGroupSettings->isVisible());
  // bound again: boxes made anew, checked
  boxes[0]->setChecked(false);
  Plots->SetCalculation(Model.get());
  ASSERT_EQ(Plots->MobilityGroupBoxes().size(), 4u);
  EXPECT_TRUE(Plots->MobilityGroupBoxes()[0]->isChecked());

  T_kv_EteItPlotLink* existing = static_cast<T_kv_EteItPlotLink*>(P[0]->GetFirstOutputLink());
  QTest::mouseClick(Plots->MobilityGroupBoxes()[1], Qt::LeftButton, {}, QPoint(4, Plots->MobilityGroupBoxes()[1]->height() / 2));
  ASSERT_FALSE(Plots->MobilityGroupBoxes()[1]->isChecked());
  Plots->PlotsTableView->SelectItem(P[1]);
  const int links = Model->Links->GetCount();
  bool seen = false;
  WithModals([&] { Plots->LinksTableView->ActAdd->Execute(); },
             [&](QWidget* modal) {
               auto* editor = modal->findChild<TFr_kv_PlotLinkEdit*>();
               ASSERT_NE(editor, nullptr);
               auto* added = static_cast<T_kv_EteItPlotLink*>(Model->Links->GetItem(Model->Links->GetCount() - 1));
               EXPECT_FALSE(added->IsGroupAllowed(2));
               for (int g : {1, 3, 4}) EXPECT_TRUE(added->IsGroupAllowed(g)) << g;
               // the current plot is the one the new link starts from
               EXPECT_EQ(editor->SelectedFromPlot(), P[1]);
               seen = true;
             });
  EXPECT_TRUE(seen);
  EXPECT_EQ(Model->Links->GetCount(), links);  // cancelled
  EXPECT_TRUE(existing->IsGroupAllowed(2));    // existing links keep theirs
}

TEST_F(EteItPages, AddCopyPasteShowOnlyWithoutDrawing) {
  Show(false, false);
  TFr_kv_DataBaseTableView* view = Plots->PlotsTableView;
  for (TkvToolButton* b : {view->BtnAdd, view->BtnCopy, view->BtnPaste}) EXPECT_TRUE(b->isHidden());
  EXPECT_TRUE(view->BtnRefresh->isHidden());
  Model->HasDrawing = false;
  Plots->UpdateControls();
  for (TkvToolButton* b : {view->BtnAdd, view->BtnCopy, view->BtnPaste}) EXPECT_FALSE(b->isHidden());
  EXPECT_EQ(view->EditCaptions[1], QStringLiteral("Добавление участка"));
  EXPECT_EQ(view->EditCaptions[2], QStringLiteral("Редактирование параметров участка"));
  EXPECT_EQ(view->EditCaptions[3], QStringLiteral("Просмотр параметров участка"));
}

// Mend: a count typed into a plot's editor and saved from the parameters or the links page
// was overwritten by the size of the still empty working people table. A user double-clicks
// the plot's row, types the count, goes to the page and presses "Сохранить"; the row, the
// total and the plot's people table show it.
TEST_F(EteItPages, PeopleTypedIntoAPlotAreKeptOnSaving) {
  const struct {
    int page;
    const char* count;
  } cases[] = {
      {TFr_kv_PlotEdit::PageParams, "30"},
      {TFr_kv_PlotEdit::PagePeoples, "12"},
      {TFr_kv_PlotEdit::PageLinks, "7"},
  };
  Show(false, false);
  TkvGridView* grid = Plots->PlotsTableView->GetGrid();
  const int others = Model->Plots->GetTotalPeopleCount() - P[2]->people_count.Value();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "page " << c.page << ", " << c.count << " people");
    ASSERT_TRUE(Plots->PlotsTableView->SelectItem(P[2]));
    QApplication::processEvents();
    const QRect cell = grid->CellRect(1, grid->FixedRows() + 2);
    bool saved = false;
    WithModals([&] { QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center() - grid->viewport()->pos()); },
               [&](QWidget* modal) {
                 auto* dialog = qobject_cast<Tkv_DataBaseDialog*>(modal);
                 auto* editor = modal->findChild<TFr_kv_PlotEdit*>();
                 if (!dialog || !editor || saved) return;  // anything else (an error dialog) is closed
                 ASSERT_EQ(editor->Plot(), P[2]);
                 eteit_editors::Type(editor->PeopleCount, QString::fromLatin1(c.count));
                 QTabBar* tabs = editor->Pages->tabBar();
                 if (c.page != TFr_kv_PlotEdit::PageParams)
                   QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(c.page).center());
                 ASSERT_EQ(editor->Pages->currentIndex(), c.page);
                 saved = true;
                 QTest::mouseClick(dialog->GetYesButton(), Qt::LeftButton);
               });
    ASSERT_TRUE(saved);
    QApplication::processEvents();
    const int count = QString::fromLatin1(c.count).toInt();
    EXPECT_EQ(P[2]->people_count.Value(), count);
    EXPECT_EQ(P[2]->GetPeople()->GetCount(), count);
    EXPECT_EQ(Column(grid, 4)[2], QString::number(count));
    EXPECT_EQ(Plots->l_mans_count->text(), QString::number(others + count));
    EXPECT_EQ(Plots->PeoplesTableView->GetGrid()->Items()->Count(), count);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
  }
}

}  // namespace eteitpages_test
