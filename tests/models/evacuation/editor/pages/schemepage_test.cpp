// The "Схема" page: which buttons show and are enabled in each state, the Ctrl letters on the
// scheme panel clicking the plot bar's buttons, the search panel centring the scheme on the
// plot it finds, the links dialog of a plot and the refusal of an empty scheme's export.

#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "models/evacuation/eteit/gui/kv_fr_eteitlinkedit.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitlinksview.h"
#include "models/legacy/gui/u_f_range_select.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg_search.h"
#include "pages_fixture.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_f_dbdialog.h"
#include "ui/kv_fr_objectedit.h"
#include "ui/kv_fr_dbtableview.h"
#include "ui/kv_gridview.h"

namespace eteitpages_test {

// Drives the scheme page by its buttons, keys and mouse and checks what is then shown, enabled or
// opened. The tests share the fixture's Scheme and Plots pages over one Model, so a test first
// sets the model and the read-only flags, then selects a plot, then acts. Dialogs are looked at
// inside the callback given to WithModals, and values taken there are compared after it returns.
// Shown and Enabled turn a button bar into a list of object names in bar order, so one comparison
// catches a missing, an extra and a misplaced button.
QStringList Shown(Tj_fr_sb_control_* bar) {
  QStringList names;
  // isHidden() is true for a button that was itself hidden, not for one whose window is merely not
  // on screen, so the list does not depend on the window being exposed.
  for (QToolButton* b : bar->buttons())
    if (!b->isHidden()) names << b->objectName();
  return names;
}
// Leaves out hidden buttons even when they are enabled, so the result is what a user could press.
QStringList Enabled(Tj_fr_sb_control_* bar) {
  QStringList names;
  for (QToolButton* b : bar->buttons())
    if (!b->isHidden() && b->isEnabled()) names << b->objectName();
  return names;
}

// One state of the page with the names expected on the plot bar and on the links bar, in bar
// order.
struct ButtonCase {
  bool readOnly;
  bool drawing;
  QStringList plots;
  QStringList links;
};

TEST_F(EteItPages, SchemeButtonsShowByEditStateAndDrawing) {
  // Read-only gives the same short lists with and without a drawing. When editing, a drawing takes
  // sb_insert and sb_copy off the plot bar, while the links bar keeps its sb_insert.
  const ButtonCase cases[] = {
      {true, true, {"sb_view", "sb_find"}, {"sb_view"}},
      {true, false, {"sb_view", "sb_find"}, {"sb_view"}},
      {false, true, {"sb_update", "sb_delete", "sb_view", "sb_dop1", "sb_find"}, {"sb_insert", "sb_update", "sb_delete", "sb_view"}},
      {false, false,
       {"sb_insert", "sb_update", "sb_copy", "sb_delete", "sb_view", "sb_dop1", "sb_find"},
       {"sb_insert", "sb_update", "sb_delete", "sb_view"}},
  };
  Show(true, true);
  for (const ButtonCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.readOnly) + std::to_string(c.drawing));
    Model->HasDrawing = c.drawing;
    // Comes after HasDrawing because the bars are read right after this call. The last row repeats
    // readOnly = false and changes just the drawing, so a call with an unchanged value must still
    // leave the bars right.
    Scheme->SetReadOnly(c.readOnly);
    EXPECT_EQ(Shown(Scheme->PlotsSchemeButtons), c.plots);
    EXPECT_EQ(Shown(Scheme->sb_links_shema), c.links);
  }
  EXPECT_EQ(Shown(Scheme->sb_save_shema), QStringList{"sb_dop2"});
  EXPECT_EQ(Scheme->sb_save_shema->sb_dop2->toolTip(), QStringLiteral("Сохранить схему в EMF-файл."));
  EXPECT_EQ(Scheme->PlotsSchemeButtons->sb_copy->toolTip(), QStringLiteral("Копировать/размножить (Ctrl+C)"));
  EXPECT_EQ(Scheme->PlotsSchemeButtons->sb_dop1->toolTip(), QStringLiteral("Связи с другими участками(Ctrl+I)"));
}

TEST_F(EteItPages, SchemeButtonsEnableBySelectionAndPlotCount) {
  Model->HasDrawing = false;
  Show(false, true);
  // With no plot selected the commands that need one go grey, which leaves insert and find.
  Select(nullptr);
  EXPECT_EQ(Enabled(Scheme->PlotsSchemeButtons), (QStringList{"sb_insert", "sb_find"}));
  EXPECT_EQ(Enabled(Scheme->sb_links_shema), QStringList{"sb_insert"});
  Select(P[1]);
  EXPECT_EQ(Enabled(Scheme->PlotsSchemeButtons),
            (QStringList{"sb_insert", "sb_update", "sb_copy", "sb_delete", "sb_view", "sb_dop1", "sb_find"}));
  // The links bar's update, delete and view wait for a highlighted link. The cast is unchecked, so
  // the fixture's first plot must have an outgoing link of this type.
  Model->Links->SetHighlightedLink(static_cast<T_kv_EteItPlotLink*>(P[0]->GetFirstOutputLink()));
  EXPECT_EQ(Enabled(Scheme->sb_links_shema), (QStringList{"sb_insert", "sb_update", "sb_delete", "sb_view"}));

  // the links bar's insert needs two plots
  struct CountCase {
    int plots;
    bool insert;
  };
  // The count goes from three plots to one by deleting from the end, then to two by adding a plot
  // named "9".
  for (const CountCase& c : {CountCase{1, false}, CountCase{2, true}}) {
    SCOPED_TRACE(c.plots);
    while (Model->Plots->GetCount() > c.plots) Model->Plots->DeleteItem(Model->Plots->GetItem(Model->Plots->GetCount() - 1), false);
    while (Model->Plots->GetCount() < c.plots) Model->Plots->AddItem(false)->SetName(QStringLiteral("9"));
    // The plots were changed in the model, past the page, so the page is refreshed before its
    // button is read.
    Scheme->RefreshScheme();
    EXPECT_EQ(Scheme->sb_links_shema->sb_insert->isEnabled(), c.insert);
  }
  // read-only: nothing of the bars but view and search
  Scheme->SetReadOnly(true);
  // Taken by index from the model: the loop above deleted plots, so a pointer kept in P may no
  // longer point to a live one.
  Select(Model->Plots->GetEteItPlot(0));
  EXPECT_EQ(Enabled(Scheme->PlotsSchemeButtons), (QStringList{"sb_view", "sb_find"}));
}

// Ctrl with a letter on the panel clicks the plot bar's button when it shows and is enabled.
TEST_F(EteItPages, CtrlLettersOnTheSchemeClickThePlotButtons) {
  // Without a drawing sb_insert and sb_copy show once the page is editable, which Ctrl+N and
  // Ctrl+C need below.
  Model->HasDrawing = false;
  Show(true, true);
  QWidget* panel = Scheme->SchemeView();
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(Scheme->SchemePanel(), nullptr);
  Select(P[1]);
  // Presses Ctrl with the key and returns the title of the dialog that came up. The title starts
  // empty on each call, so an empty result means that no dialog opened.
  const auto titleOf = [&](Qt::Key key) {
    QString title;
    WithModals([&] { QTest::keyClick(panel, key, Qt::ControlModifier); },
               [&](QWidget* modal) { title = modal->windowTitle(); });
    return title;
  };
  // read-only: Ctrl+N does nothing (the button is hidden and disabled), Ctrl+O views
  EXPECT_EQ(titleOf(Qt::Key_N), QString());
  EXPECT_EQ(Model->Plots->GetCount(), 3);
  EXPECT_EQ(titleOf(Qt::Key_O), QStringLiteral("Просмотр параметров участка"));
  EXPECT_EQ(titleOf(Qt::Key_E), QString());
  // without Ctrl nothing
  WithModals([&] { QTest::keyClick(panel, Qt::Key_O); }, [&](QWidget*) { ADD_FAILURE() << "a dialog opened"; });

  Scheme->SetReadOnly(false);
  // The plots page has a read-only flag of its own, so both are switched together.
  Plots->SetReadOnly(false);
  struct KeyCase {
    Qt::Key key;
    QString title;
  };
  const KeyCase cases[] = {{Qt::Key_N, "Добавление участка"},
                           {Qt::Key_E, "Редактирование параметров участка"},
                           {Qt::Key_O, "Просмотр параметров участка"},
                           {Qt::Key_C, "Копировать/размножить"},
                           {Qt::Key_I, "Связи между участками"}};
  for (const KeyCase& c : cases) {
    // Selected anew for each key, so that no case depends on what the dialog before it left
    // selected.
    Select(P[1]);
    EXPECT_EQ(titleOf(c.key), c.title) << c.title.toStdString();
  }
  EXPECT_EQ(Model->Plots->GetCount(), 3);  // all closed without a change
  // Ctrl+D asks; no keeps the plot
  AnswerYes = false;
  Select(P[1]);
  // The question is answered while the key press is still being handled, so AnswerYes has to be
  // set before this line.
  QTest::keyClick(panel, Qt::Key_D, Qt::ControlModifier);
  ASSERT_EQ(Questions.size(), 1);
  EXPECT_EQ(Questions[0], QStringLiteral("Вы действительно хотите удалить элемент '2'?"));
  EXPECT_EQ(Model->Plots->GetCount(), 3);
  // Ctrl+F opens the search panel with the focus in its edit
  EXPECT_TRUE(Scheme->j_fr_sg_search_1->isHidden());
  QTest::keyClick(panel, Qt::Key_F, Qt::ControlModifier);
  EXPECT_FALSE(Scheme->j_fr_sg_search_1->isHidden());
}

TEST_F(EteItPages, SearchSelectsTheFoundPlotAndCentresOnIt) {
  Show(true, true, QSize(700, 300));
  TGL_ete_it_model* panel = Scheme->SchemePanel();
  ASSERT_NE(panel, nullptr);
  Select(nullptr);
  QTest::mouseClick(Scheme->PlotsSchemeButtons->sb_find, Qt::LeftButton);
  ASSERT_FALSE(Scheme->j_fr_sg_search_1->isHidden());
  // One typed character is enough to find the plot; no Enter is sent.
  QTest::keyClicks(Scheme->j_fr_sg_search_1->edit, QStringLiteral("3"));
  QApplication::processEvents();
  EXPECT_EQ(Plots->CurrentPlot(), P[2]);
  ASSERT_EQ(Model->Plots->GetSelectedPlot(), P[2]);
  // the found plot's box in the middle of the panel
  const TkvEteItBox box = KvEteItSchemeBox(*P[2]);
  // Offset plus scale times the box's middle gives its place on the panel in pixels. A quarter of
  // the width is allowed either way: on a panel 600 wide, 150 to 450 passes.
  const double x = panel->OffsetX() + panel->Scale() * box.middle_x();
  EXPECT_NEAR(x, panel->width() / 2.0, panel->width() / 4.0);
}

TEST_F(EteItPages, LinksDialogOfAPlotClosesWithClose) {
  Show(false, true);
  Select(P[1]);
  // Shows that the callback got as far as the dialog. Without it the test would pass when no
  // dialog opened, since the checks would simply not run.
  bool seen = false;
  WithModals([&] { QTest::mouseClick(Scheme->PlotsSchemeButtons->sb_dop1, Qt::LeftButton); },
             [&](QWidget* modal) {
               auto* dialog = qobject_cast<Tkv_DataBaseDialog*>(modal);
               ASSERT_NE(dialog, nullptr);
               seen = true;
               EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Связи между участками"));
               EXPECT_EQ(dialog->GetNoButton()->text(), QStringLiteral("Закрыть"));
               EXPECT_FALSE(dialog->GetYesButton()->isEnabled());
               auto* view = dialog->findChild<TFr_kv_EteIt_LinksTableView*>();
               ASSERT_NE(view, nullptr);
               EXPECT_EQ(view->Plot(), P[1]);
               // Plot 2 stands in the middle of the chain 1 → 2 → 3, so one link in and one link
               // out make two rows.
               EXPECT_EQ(view->GetGrid()->Items()->Count(), 2);
               EXPECT_FALSE(view->ReadOnly());
               QTest::mouseClick(dialog->GetNoButton(), Qt::LeftButton);
             });
  EXPECT_TRUE(seen);
}

TEST_F(EteItPages, ExportWithoutPlotsIsRefused) {
  while (Model->Plots->GetCount() > 0) Model->Plots->DeleteItem(Model->Plots->GetItem(0), false);
  Show(false, true);
  EXPECT_FALSE(Scheme->sb_save_shema->sb_dop2->isEnabled());
  EXPECT_FALSE(Scheme->PlotsSchemeButtons->sb_find->isEnabled());
  EXPECT_TRUE(Scheme->SchemeView() == nullptr || Scheme->SchemeView()->isHidden());
  // Called directly because the button is disabled and a click on it would not reach the handler.
  Scheme->sb_plots_shemasb_saveClick();
  EXPECT_EQ(Errors, QStringList{"В действие отказано!  Схема не построена."});
}

}  // namespace eteitpages_test

namespace eteitpages_test {

// An opening stands for its first incoming link: viewing it on the scheme shows the link.
TEST_F(EteItPages, ViewingAnOpeningShowsItsLink) {
  auto* four = static_cast<T_kv_EteItPlot*>(Model->Plots->AddItem(false));
  four->SetName(QStringLiteral("4"));
  P[2]->LinkTo(four, true, 1.0);
  T_kv_EteItPlot* opening = nullptr;
  // The opening is found by its IsDoorway() flag, as LinkTo() is not asked for it here; if several
  // plots have the flag, the last one is taken.
  for (int i = 0; i < Model->Plots->GetCount(); ++i)
    if (Model->Plots->GetEteItPlot(i)->IsDoorway()) opening = Model->Plots->GetEteItPlot(i);
  ASSERT_NE(opening, nullptr);
  Show(true, true);
  Select(opening);
  QString frame;
  WithModals([&] { QTest::mouseClick(Scheme->PlotsSchemeButtons->sb_view, Qt::LeftButton); },
             [&](QWidget* modal) {
               // The search is by the base class, but metaObject() is virtual, so the name is that
               // of the derived editor. It stays empty if no editor is found, and the comparison
               // then fails too.
               if (auto* edit = modal->findChild<TFr_kv_ObjectEdit*>()) frame = edit->metaObject()->className();
             });
  EXPECT_EQ(frame, QStringLiteral("TFr_kv_PlotLinkEdit"));
}

}  // namespace eteitpages_test

namespace eteitpages_test {

// On the scheme a new link starts from the selected plot, not the plots table's current row.
TEST_F(EteItPages, NewLinkOnTheSchemeStartsFromTheSelectedPlot) {
  Show(false, true);
  // The table's row and the scheme's selection are made to differ on purpose. The table goes
  // first, so that the selection on the scheme is the last one made.
  Plots->PlotsTableView->SelectItem(P[0]);
  Select(P[2]);
  T_kv_Plot* start = nullptr;
  WithModals([&] { QTest::mouseClick(Scheme->sb_links_shema->sb_insert, Qt::LeftButton); },
             [&](QWidget* modal) {
               if (auto* editor = modal->findChild<TFr_kv_PlotLinkEdit*>()) start = editor->SelectedFromPlot();
             });
  EXPECT_EQ(start, P[2]);
}

}  // namespace eteitpages_test

namespace eteitpages_test {

// A double click on a box: viewing while read-only, editing otherwise.
TEST_F(EteItPages, DoubleClickOnABoxViewsOrEdits) {
  Show(true, true);
  TGL_ete_it_model* panel = Scheme->SchemePanel();
  ASSERT_NE(panel, nullptr);
  panel->Extents();
  QApplication::processEvents();
  const TkvEteItBox box = KvEteItSchemeBox(*P[1]);
  // The scheme's height is mirrored for the panel and mirrored back for the mouse. With scale 2,
  // OffsetY 10, SchemeHeight 100, view_height 300 and middle_y 30 the point is 300 - (10 + 2 * 70)
  // = 150.
  const QPoint at(static_cast<int>(panel->OffsetX() + panel->Scale() * box.middle_x()),
                  static_cast<int>(panel->view_height() -
                                   (panel->OffsetY() + panel->Scale() * (panel->SchemeHeight() - box.middle_y()))));
  for (bool readOnly : {true, false}) {
    SCOPED_TRACE(readOnly);
    Scheme->SetReadOnly(readOnly);
    Plots->SetReadOnly(readOnly);
    // A single click first proves that the point hits plot 2, so a wrong coordinate stops the test
    // here and not with a puzzling title below.
    QTest::mouseClick(panel, Qt::LeftButton, {}, at);
    ASSERT_EQ(Model->Plots->GetSelectedPlot(), P[1]);
    QString title;
    WithModals([&] { QTest::mouseDClick(panel, Qt::LeftButton, {}, at); },
               [&](QWidget* modal) { title = modal->windowTitle(); });
    EXPECT_EQ(title, readOnly ? QStringLiteral("Просмотр параметров участка")
                              : QStringLiteral("Редактирование параметров участка"));
  }
}

}  // namespace eteitpages_test

namespace eteitpages_test {

// The calculation freed under a shown page takes the scheme panel with it: nothing draws a
// freed calculation.
TEST_F(EteItPages, FreedCalculationTakesThePanelAlong) {
  Show(false, true);
  ASSERT_NE(Scheme->SchemeView(), nullptr);
  // The plots page lets go of the calculation before it is freed, while the scheme page is left
  // holding it: that is the case under test.
  Plots->SetCalculation(nullptr);
  Model.reset();
  // Runs pending deleteLater() calls, which processEvents() alone does not do at this loop level.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QApplication::processEvents();
  EXPECT_EQ(Scheme->SchemeView(), nullptr);
  // From here on the page has no live calculation: refreshing, painting at once and clearing it
  // must each cope with that.
  Scheme->RefreshScheme();
  Top->repaint();
  Scheme->SetCalculation(nullptr);
  EXPECT_FALSE(Scheme->PlotsSchemeButtons->sb_view->isEnabled());
}

}  // namespace eteitpages_test
