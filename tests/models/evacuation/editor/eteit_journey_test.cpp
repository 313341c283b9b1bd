// The individual-flow editor walked through as the demo user does in the working
// directory: a copy of his atrium drawn on a new floor, peopled and saved; the editors and
// dialogs of the pages, map tabs and menus each opened once and closed; reports ordered on
// his computed calculation up to the limit and a finished one downloaded.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

#include "kv_test_eteit_editor.h"
#include "core/kv_application.h"
#include "graphics/engine/kv_points.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/objects/gui/kv_fr_layerscombobox.h"
#include "graphics/objects/gui/kv_oglscenewidget.h"
#include "graphics/objects/kv_graphicsstartup.h"
#include "graphics/objects/opengl/kv_bitmappicture.h"
#include "models/common/gui/kv_modeldialogs.h"
#include "models/evacuation/editor/kv_f_eteitreportorder.h"
#include "models/evacuation/editor/kv_fr_eteitplotspage.h"
#include "models/evacuation/editor/kv_fr_eteitreportspage.h"
#include "models/evacuation/editor/kv_fr_eteitschemepage.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitallocate.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitfloor.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitlinkedit.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitlinksview.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitunderlay.h"
#include "models/evacuation/eteit/kv_eteitlinks.h"
#include "models/evacuation/eteit/kv_eteitmap.h"
#include "models/evacuation/eteit/kv_eteitplots.h"
#include "models/evacuation/mapedit/kv_fr_plotsmapedit.h"
#include "models/evacuation/plots/kv_plotgraphics.h"
#include "models/evacuation/rescue/gui/kv_fr_etsmodeledit.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/gui/u_fr_sg_search.h"
#include "shell/plugin/kv_fr_nve_calc_control.h"
#include "support/kv_test_download.h"
#include "support/kv_web_stub.h"
#include "ui/kv_f_httpdownloadfile.h"
#include "ui/kv_f_inputquery.h"
#include "ui/kv_f_objectedit.h"
#include "ui/kv_fr_buttonsyesno.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_fr_dbtableview.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_fr_objectedit.h"
#include "ui/kv_stringgrid.h"

namespace eteit_journey_test {

using kvtest::EteItEditorTest;

const QString kLimit = QStringLiteral(
    "В действие отказано!  По 1 расчёту можно заказать максимум 3 отчёта. Если Вам нужен новый отчёт, то удалите "
    "старый и повторите попытку.");

class EteItJourneyTest : public EteItEditorTest {
protected:
  // the drawing's start-up steps as the program's main and its main window take them
  static void SetUpTestSuite() {
    KvRegisterBitmapPicture();
    KvInstallOGLGraphics();
  }
  void SetUp() override {
    EteItEditorTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    GetOGLFontManager(true);
  }
  void TearDown() override {
    for (const QPointer<QTimer>& timer : FTimers) delete timer.data();
    FTimers.clear();
    EteItEditorTest::TearDown();
  }

  // The working directory's window made large enough for the map page to lie inside it
  // (clicks reach only what the window shows).
  void MakeLargeFrame() {
    MakeFrame();
    FFrame->resize(1500, 1100);
    QApplication::processEvents();
  }
  // Into edit mode through the working directory's action.
  void Edit(TkvEteItModel* calc) {
    FFrame->ActDBFileEdit->trigger();
    ASSERT_TRUE(WaitCalcThreads());
    ASSERT_TRUE(WaitServing([calc] { return calc->Editing() && calc->State() == csReady; }, 20000));
  }
  // A click on the page's tab, as the user switches pages.
  static void ClickTab(QTabWidget* tabs, QWidget* page) {
    const int index = tabs->indexOf(page);
    ASSERT_GE(index, 0);
    ASSERT_TRUE(tabs->isTabVisible(index));
    QTabBar* bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    QApplication::processEvents();
    ASSERT_EQ(tabs->currentWidget(), page);
  }
  // Acts once on the next modal window that satisfies the test (polled: it shows inside
  // the click's own loop).
  void WhenModal(std::function<bool(QWidget*)> act) {
    auto* timer = new QTimer();
    FTimers.emplace_back(timer);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || !modal->isVisible()) return;
      if (!act(modal)) return;
      timer->stop();
      timer->deleteLater();
    });
    timer->start(20);
  }

  // ---- the map page's drawing window
  Tfr_kv_PlotsMapEdit* Map(TFr_kv_EteIt_ModelEdit* editor) const { return editor->MapEdit; }
  static QPoint At(Tfr_kv_PlotsMapEdit* map, double x, double y) {
    const TPoint3 p(x, y, 0);
    QPoint window;
    map->GetScene()->SceneToScreen(&p, window);
    return window;
  }
  // The view extent metres across with (x, y) in the middle of the part of the drawing window the
  // working directory's window shows.
  static void CentreOn(Tfr_kv_PlotsMapEdit* map, double x, double y, double extent = 30) {
    TkvScene* scene = map->GetScene();
    scene->SetExtents2D(extent, extent);
    TkvPoint centre;
    centre.SetXYZ(x, y, 0);
    scene->SetCenterPoint(&centre);
    QApplication::processEvents();
    const QRect visible = map->GetSceneWindow()->visibleRegion().boundingRect();
    const QPoint now = At(map, x, y);
    const double perX = At(map, x + 1, y).x() - now.x();
    const double perY = At(map, x, y + 1).y() - now.y();
    centre.SetXYZ(x - (visible.center().x() - now.x()) / perX, y - (visible.center().y() - now.y()) / perY, 0);
    scene->SetCenterPoint(&centre);
    QApplication::processEvents();
  }
  // The drawing window takes the mouse only with the focus: its window active, as after
  // the user's first click into it.
  static void FocusScene(Tfr_kv_PlotsMapEdit* map) {
    QWidget* top = map->window();
    if (!top->isActiveWindow()) {
      top->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(top));
    }
    map->GetSceneWindow()->setFocus();
    QApplication::processEvents();
  }
  static void ClickAt(Tfr_kv_PlotsMapEdit* map, double x, double y) {
    FocusScene(map);
    QWidget* window = map->GetSceneWindow();
    const QPoint at = At(map, x, y);
    QMouseEvent move(QEvent::MouseMove, at, window->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(window, &move);
    QTest::mouseClick(window, Qt::LeftButton, {}, at);
    QApplication::processEvents();
  }
  static void Key(Tfr_kv_PlotsMapEdit* map, Qt::Key key) {
    FocusScene(map);
    QTest::keyClick(map->GetSceneWindow(), key);
    QApplication::processEvents();
  }
  // The action's tool button on the shown tool tab, else its item in a drop-down there.
  static void Run(Tfr_kv_PlotsMapEdit* map, QAction* action) {
    ASSERT_NE(action, nullptr);
    QApplication::processEvents();
    ASSERT_TRUE(action->isEnabled()) << action->objectName().toStdString();
    QToolButton* button = map->ButtonOf(action);
    if (button && button->isVisible()) {
      QTest::mouseClick(button, Qt::LeftButton);
    } else {
      bool listed = false;
      for (QToolButton* b : map->ToolTabs->currentWidget()->findChildren<QToolButton*>())
        if (b->menu() && b->menu()->actions().contains(action)) listed = true;
      ASSERT_TRUE(listed) << "no button or menu of the shown tab holds " << action->objectName().toStdString();
      action->trigger();
    }
    QApplication::processEvents();
  }

  std::vector<QPointer<QTimer>> FTimers;
};

// A copy of the atrium pasted in the working directory opens with the atrium's inputs and
// no results; a new floor, two plots and an exit doorway are drawn on its map by clicks,
// people set on a plot, and the save writes them to the server.
TEST_F(EteItJourneyTest, ACopyIsDrawnPeopledAndSaved) {
  const QString source = FDemo->Id(kvtest::kDemoAtrium);
  const QString sourceRows = QStringLiteral("SELECT count(*) FROM sh_computing_ete_it.tbl_plots_c WHERE id_calc = '%1'");
  const int sourceRowsBefore = Value(sourceRows.arg(source)).toInt();
  MakeLargeFrame();
  TFr_kv_EteIt_ModelEdit* shown = OpenInWorkDir(source);
  ASSERT_NE(shown, nullptr);
  const int sourcePlots = shown->GetModel()->Plots->GetCount();
  ASSERT_GT(sourcePlots, 0);
  Select(source);
  FFrame->ActDBFileCopy->trigger();
  Select(FRoot);
  ASSERT_TRUE(QTest::qWaitFor([this] { return !FFrame->TimerShowFile->isActive(); }, 3000));
  ASSERT_TRUE(FFrame->ActDBFilePaste->isEnabled());
  FFrame->ActDBFilePaste->trigger();
  ASSERT_TRUE(WaitCalcThreads());
  ASSERT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
  // the copy is made in the editor, new and in edit mode, under the folder
  ASSERT_TRUE(QTest::qWaitFor(
      [this, shown] {
        auto* made = dynamic_cast<TFr_kv_EteIt_ModelEdit*>(FFrame->ShownControl);
        return made && made != shown && made->GetModel() && made->GetModel()->State() == csReady;
      },
      20000));
  ASSERT_TRUE(QTest::qWaitFor([this] { return !FFrame->TimerShowFile->isActive(); }, 5000));
  auto* editor = dynamic_cast<TFr_kv_EteIt_ModelEdit*>(FFrame->ShownControl);
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([editor] { return editor->isVisible(); }, 5000));
  TkvEteItModel* calc = editor->GetModel();
  EXPECT_TRUE(calc->IsNew());
  EXPECT_TRUE(calc->Editing());
  EXPECT_FALSE(editor->IsReadOnly());
  EXPECT_EQ(calc->ParentID(), FRoot);
  EXPECT_EQ(editor->CalcName->GetText(), QStringLiteral("Эвакуация из атриума (копия)"));
  const QString copy = calc->ID();
  ASSERT_NE(copy, source);
  EXPECT_EQ(calc->Plots->GetCount(), sourcePlots);
  EXPECT_FALSE(calc->HasResults());
  EXPECT_FALSE(editor->IsPageVisible(editor->TabResults));
  EXPECT_FALSE(editor->IsPageVisible(editor->TabReports));

  ClickTab(editor->Tabs, editor->TabMap);
  Tfr_kv_PlotsMapEdit* map = Map(editor);
  ASSERT_FALSE(map->GetReadOnly());
  ASSERT_TRUE(QTest::qWaitFor([map] { return map->GetSceneWindow()->isVisible(); }, 5000));
  const int floors = calc->Map->GetFloorCount();

  // a new floor through the floor box's add button and its editor
  WhenModal([](QWidget* modal) {
    auto* form = qobject_cast<Tkv_ObjectEditForm*>(modal);
    if (!form) return false;
    auto* floor = form->findChild<TFr_kv_EteIt_LayerEdit*>();
    EXPECT_NE(floor, nullptr);
    if (floor) {
      floor->LayerName->Edit()->selectAll();
      floor->LayerName->Edit()->insert(QStringLiteral("Этаж 9"));
      floor->LayerZ->Edit()->selectAll();
      QTest::keyClicks(floor->LayerZ->Edit(), QStringLiteral("8"));
    }
    QTest::mouseClick(form->Buttons->BtnYes, Qt::LeftButton);
    return true;
  });
  QTest::mouseClick(map->LayersEdit->BtnAdd, Qt::LeftButton);
  ASSERT_EQ(calc->Map->GetFloorCount(), floors + 1);
  T_kv_PlotsLayer* floor = map->GetActiveLayer();
  ASSERT_NE(floor, nullptr);
  EXPECT_EQ(floor->GetCaption(), QStringLiteral("Этаж 9"));

  // the view over the empty floor round the plots to come
  CentreOn(map, -5, -8.5);
  ASSERT_TRUE(map->GetSceneWindow()->visibleRegion().boundingRect().contains(At(map, -10, -10)));
  ASSERT_TRUE(map->GetSceneWindow()->visibleRegion().boundingRect().contains(At(map, 0, -7)));

  // two rectangles one after another: linked on their floor
  Run(map, map->ActAddOrtogonalPlot);
  ASSERT_NE(map->GetGraphicCommand(), nullptr) << FErrors.join('\n').toStdString();
  ClickAt(map, -10, -10);
  ClickAt(map, -6, -7);
  ClickAt(map, -4, -10);
  ClickAt(map, 0, -7);
  Key(map, Qt::Key_Escape);
  Key(map, Qt::Key_Escape);
  ASSERT_EQ(calc->Plots->GetCount(), sourcePlots + 2) << FErrors.join('\n').toStdString();
  T_kv_EteItPlot* first = calc->Plots->GetEteItPlot(sourcePlots);
  T_kv_EteItPlot* second = calc->Plots->GetEteItPlot(sourcePlots + 1);
  EXPECT_EQ(first->GetLayer(), floor);
  EXPECT_EQ(second->GetLayer(), floor);
  ASSERT_NE(first->GetFirstOutputLink(), nullptr);
  EXPECT_EQ(first->GetFirstOutputLink()->GetTargetPlot(), second);

  // the second one picked and given an exit doorway 1.2 m wide
  WhenModal([](QWidget* modal) {
    auto* form = qobject_cast<Tf_input_query*>(modal);
    if (!form) return false;
    form->e_text->setText(QStringLiteral("1,2"));
    QTest::mouseClick(form->BtnYes, Qt::LeftButton);
    return true;
  });
  Run(map, map->ActCreateEmbrasures);
  // nothing selected: the plot is picked on the drawing, Enter ends the picking
  ClickAt(map, -2, -8.5);
  if (map->GetGraphicCommand()) Key(map, Qt::Key_Return);
  TkvPlotLink* exit = second->GetFirstOutputLink();
  ASSERT_NE(exit, nullptr) << FErrors.join('\n').toStdString();
  EXPECT_TRUE(exit->IsExit());
  EXPECT_TRUE(exit->IsThroughDoorway());
  const int drawn = calc->Plots->GetCount();
  EXPECT_GT(drawn, sourcePlots + 2) << "the doorway is a plot of its own";

  // 25 people on each plot of the floor, all selected
  FocusScene(map);
  map->ActSelectAll->trigger();
  QApplication::processEvents();
  std::vector<T_kv_EteItPlot*> selected;
  map->GetSelectedPlots(selected);
  EXPECT_GE(selected.size(), 2u);
  bool peopleShown = false;
  WhenModal([&peopleShown](QWidget* modal) {
    auto* form = qobject_cast<Tkv_ObjectEditForm*>(modal);
    if (!form) return false;
    peopleShown = true;
    auto* people = form->findChild<TFr_kv_EteIt_AllocatePeople*>();
    EXPECT_NE(people, nullptr);
    if (people) {
      people->CountEdit->Edit()->selectAll();
      QTest::keyClicks(people->CountEdit->Edit(), QStringLiteral("25"));
    }
    QTest::mouseClick(form->Buttons->BtnYes, Qt::LeftButton);
    return true;
  });
  Run(map, map->ActSetPeoplesCount);
  EXPECT_TRUE(peopleShown);
  EXPECT_EQ(first->people_count.Value(), 25) << FErrors.join('\n').toStdString();
  EXPECT_EQ(second->people_count.Value(), 25);
  // the plots page's total follows what the map's dialog placed
  ClickTab(editor->Tabs, editor->TabPlots);
  EXPECT_EQ(editor->PlotsPage->l_mans_count->text(), QString::number(calc->Plots->GetTotalPeopleCount()));

  {
    TErrorDialogClicker clicker(true);
    QTest::mouseClick(editor->BtnSave, Qt::LeftButton);
    ASSERT_TRUE(WaitCalcThreads());
  }
  ASSERT_TRUE(WaitServing([calc] { return !calc->Editing() && calc->State() == csReady; }, 30000))
      << FErrors.join('\n').toStdString();
  EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
  EXPECT_EQ(calc->ID(), copy);
  EXPECT_EQ(Value(QStringLiteral("SELECT concat_ws('|', name, id_parent) FROM sh_computing.tbl_kv_files WHERE id = '%1'")
                      .arg(copy)),
            QStringLiteral("Эвакуация из атриума (копия)|") + FRoot);
  // rows on the server: the floor, its plots (the doorway with them), the people
  const QString floorId = Value(
      QStringLiteral("SELECT id FROM sh_computing_ete_it.tbl_kv_floors_c WHERE id_calc = '%1' AND name = 'Этаж 9'")
          .arg(copy));
  ASSERT_FALSE(floorId.isEmpty());
  EXPECT_EQ(Value(QStringLiteral("SELECT count(*) FROM sh_computing_ete_it.tbl_plots_c WHERE id_calc = '%1' AND "
                                 "oper_type <> 3")
                      .arg(copy))
                .toInt(),
            drawn);
  EXPECT_GE(Value(QStringLiteral("SELECT count(*) FROM sh_computing_ete_it.tbl_plots_c WHERE id_calc = '%1' AND "
                                 "id_floor = '%2' AND oper_type <> 3")
                      .arg(copy, floorId))
                .toInt(),
            2);
  EXPECT_EQ(Value(QStringLiteral("SELECT count(*) FROM sh_computing_ete_it.tbl_plots_c WHERE id_calc = '%1' AND "
                                 "id_floor = '%2' AND people_count = 25 AND oper_type <> 3")
                      .arg(copy, floorId))
                .toInt(),
            2);
  EXPECT_EQ(Value(sourceRows.arg(source)).toInt(), sourceRowsBefore) << "the source stays as it was";
}

// Every editor and dialog of the pages, the map's tabs and menus opened once on the user's
// atrium in edit mode and closed with Esc or its own close button; nothing changes.
TEST_F(EteItJourneyTest, EveryEditorAndDialogOpensOnceFromTheFrame) {
  // two of the visitors walk unaided (group М1): the limited-mobility dialog needs them
  Sql(QStringLiteral("UPDATE sh_computing_ete_it.tbl_people_c SET id_mobility_group = 1 WHERE id_calc = '%1' AND "
                     "id_mobility_group IS NULL")
          .arg(FDemo->Id(kvtest::kDemoAtrium)));
  MakeLargeFrame();
  TFr_kv_EteIt_ModelEdit* editor = OpenInWorkDir(FDemo->Id(kvtest::kDemoAtrium));
  ASSERT_NE(editor, nullptr);
  TkvEteItModel* calc = editor->GetModel();
  Edit(calc);
  if (HasFatalFailure()) return;
  const int plots = calc->Plots->GetCount();
  const int links = calc->Links->GetCount();

  // what each modal window holds, then closed with Esc (the links dialog with "Закрыть")
  QStringList opened;
  QTimer closer;
  closer.setInterval(30);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return;
    QString what = modal->windowTitle();
    if (modal->findChild<TFr_kv_PlotLinkEdit*>()) what = QStringLiteral("link");
    if (modal->findChild<TFr_kv_EteIt_LayerEdit*>()) what = QStringLiteral("floor");
    if (modal->findChild<TFr_kv_EteItImageEdit*>()) what = QStringLiteral("underlay");
    if (modal->findChild<TFr_kv_EteIt_AllocatePeople*>()) what = QStringLiteral("people");
    if (modal->findChild<TFr_kv_EteIt_LinksTableView*>()) {
      what = QStringLiteral("links");
      for (QPushButton* button : modal->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Закрыть") && button->isVisible()) {
          opened << what;
          QTest::mouseClick(button, Qt::LeftButton);
          return;
        }
      what += QStringLiteral(" without Закрыть");
    }
    opened << what;
    QTest::keyClick(modal, Qt::Key_Escape);
  });
  closer.start();
  const auto opens = [&](const char* step, const std::function<void()>& action) {
    SCOPED_TRACE(step);
    opened.clear();
    action();
    if (!QTest::qWaitFor([&] { return !opened.isEmpty() && !QApplication::activeModalWidget(); }, 3000))
      ADD_FAILURE() << step << ": no window, or still open";
    EXPECT_EQ(opened.size(), 1) << step << ": " << opened.join(" | ").toStdString();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << step << " stays open";
    return opened.value(0);
  };

  // the plots page: the current plot's link
  ClickTab(editor->Tabs, editor->TabPlots);
  TFr_kv_EteIt_PlotsPage* page = editor->PlotsPage;
  for (int i = 0; i < calc->Plots->GetCount(); ++i)
    if (calc->Plots->GetEteItPlot(i)->GetFirstOutputLink() && !calc->Plots->GetEteItPlot(i)->IsDoorway()) {
      page->PlotsTableView->SelectItem(calc->Plots->GetEteItPlot(i));
      break;
    }
  ASSERT_GT(page->LinksTableView->GetGrid()->Items()->Count(), 0);
  EXPECT_EQ(opens("link", [&] { page->LinksTableView->ActEdit->trigger(); }), QStringLiteral("link"));

  // the scheme page: the links dialog of the selected plot
  ClickTab(editor->Tabs, editor->TabScheme);
  TFr_kv_EteIt_SchemePage* scheme = editor->SchemePage;
  // the plot found through the scheme's search panel
  QTest::mouseClick(scheme->PlotsSchemeButtons->sb_find, Qt::LeftButton);
  ASSERT_FALSE(scheme->j_fr_sg_search_1->isHidden());
  QTest::keyClicks(scheme->j_fr_sg_search_1->edit, QStringLiteral("1"));
  QApplication::processEvents();
  ASSERT_NE(scheme->SelectedPlot(), nullptr);
  EXPECT_EQ(opens("links dialog",
                  [&] { QTest::mouseClick(scheme->PlotsSchemeButtons->sb_dop1, Qt::LeftButton); }),
            QStringLiteral("links"));

  // the map: the floor's editor, the view settings, the people dialogs
  ClickTab(editor->Tabs, editor->TabMap);
  Tfr_kv_PlotsMapEdit* map = Map(editor);
  EXPECT_EQ(opens("floor", [&] { QTest::mouseClick(map->LayersEdit->BtnEdit, Qt::LeftButton); }),
            QStringLiteral("floor"));
  EXPECT_EQ(opens("view settings", [&] { Run(map, map->ActViewSettings); }),
            QStringLiteral("Настройки вида чертежа"));
  // every plot picked
  for (int i = 0; i < calc->Plots->GetCount(); ++i) {
    T_kv_EteItPlot* plot = calc->Plots->GetEteItPlot(i);
    if (!plot->IsDoorway()) plot->GetGraphic()->SetSelected(true);
  }
  QApplication::processEvents();
  EXPECT_EQ(opens("people", [&] { Run(map, map->ActAllocatePeoples); }), QStringLiteral("people"));
  EXPECT_EQ(opens("limited mobility", [&] { Run(map, map->ActAllocateMGNPercent); }),
            map->ActAllocateMGNPercent->text())
      << FErrors.join('\n').toStdString();
  // the underlays' tab: a double click on the first floor's picture
  T_kv_PlotsLayer* active = map->GetActiveLayer();
  ASSERT_NE(active, nullptr);
  ASSERT_EQ(active->GetCaption(), QStringLiteral("Этаж 1"));
  QTabBar* tools = map->ToolTabs->tabBar();
  QTest::mouseClick(tools, Qt::LeftButton, {}, tools->tabRect(Tfr_kv_PlotsMapEdit::tabImages).center());
  QApplication::processEvents();
  ASSERT_EQ(map->GetActiveTab(), int(Tfr_kv_PlotsMapEdit::tabImages));
  CentreOn(map, 22.5, 8, 60);
  EXPECT_EQ(opens("underlay",
                  [&] {
                    FocusScene(map);
                    QTest::mouseDClick(map->GetSceneWindow(), Qt::LeftButton, {}, At(map, 22.5, 8));
                  }),
            QStringLiteral("underlay"));

  // the rescue page: a rescue path
  ASSERT_TRUE(editor->IsPageVisible(editor->TabSalvation));
  ClickTab(editor->Tabs, editor->TabSalvation);
  ASSERT_NE(editor->SalvationEdit, nullptr);
  TFr_kv_DataBaseTableView* paths = editor->SalvationEdit->PathTableView;
  ASSERT_GT(paths->GetGrid()->Items()->Count(), 0);
  paths->GetGrid()->SetSelectedIndex(0);
  EXPECT_EQ(opens("rescue path", [&] { paths->ActEdit->trigger(); }),
            QStringLiteral("Редактирование параметров пути спасения"));

  closer.stop();
  EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
  EXPECT_EQ(calc->Plots->GetCount(), plots);
  EXPECT_EQ(calc->Links->GetCount(), links);
  calc->CancelEdit();
  ASSERT_TRUE(WaitCalcThreads());
}

// The user's cinema copy started and computed by the stand-in; on its reports page three
// orders through the add button and the program's order dialog, a fourth refused, and the
// finished "A/B: test? #1" downloaded from the web stand-in.
TEST_F(EteItJourneyTest, ReportsOrderedUpToTheLimitAndOneDownloaded) {
  kvtest::WebStub stub(FParams);
  QString error;
  ASSERT_TRUE(stub.Start(&error)) << error.toStdString();
  KvApplication()->SetServerURL(stub.BaseUrl());
  QTemporaryDir cache;
  const QString oldCache = SetHttpDownloadCacheFolder(cache.path() + QLatin1Char('/'));
  const QString oldOpen = SetHttpDownloadOpenFolder(cache.path() + QStringLiteral("/open/"));
  const TkvFileOpener oldOpener = SetHttpDownloadOpener([](const QString&) { return true; });
  const auto restore = qScopeGuard([&] {
    SetHttpDownloadOpener(oldOpener);
    SetHttpDownloadCacheFolder(oldCache);
    SetHttpDownloadOpenFolder(oldOpen);
    KvApplication()->SetServerURL(QString());
  });
  TkvModelDialogs dialogs;

  const QString id = CinemaCopy();
  MakeLargeFrame();
  TFr_kv_EteIt_ModelEdit* editor = OpenInWorkDir(id);
  ASSERT_NE(editor, nullptr);
  {
    TErrorDialogClicker clicker(true);
    QTest::mouseClick(editor->CalcStatusStrip->bb_start, Qt::LeftButton);
    ASSERT_TRUE(WaitCalcThreads());
  }
  ASSERT_TRUE(WaitServing(
      [this, &id] {
        return Value(QStringLiteral("SELECT coalesce(id_last_status, -1) FROM sh_computing.tbl_kv_files WHERE id = '%1'")
                         .arg(id)) == QStringLiteral("3");
      },
      30000));
  ASSERT_TRUE(QTest::qWaitFor([this] { return !FFrame->TimerShowFile->isActive(); }, 5000));
  editor = OpenInWorkDir(id);
  ASSERT_NE(editor, nullptr);
  TkvEteItModel* calc = editor->GetModel();
  if (!calc->HasResults()) {
    editor->MenuReloadCalcData->trigger();
    ASSERT_TRUE(WaitServing([calc] { return calc->State() == csReady && calc->HasResults(); }, 30000));
  }
  ASSERT_TRUE(editor->IsPageVisible(editor->TabReports));
  ClickTab(editor->Tabs, editor->TabReports);
  Tj_fr_sb_control_* bar = editor->ReportsPage->ReportFilesOptions->j_fr_sb_control_1;
  TStringGrid* grid = editor->ReportsPage->ReportFilesOptions->sg();

  const QStringList names = {QStringLiteral("A/B: test? #1"), QStringLiteral("Второй"), QStringLiteral("Третий")};
  int shown = 0;
  for (const QString& name : names) {
    WhenModal([&shown, name](QWidget* modal) {
      auto* dialog = qobject_cast<Tf_ete_it_model_report*>(modal);
      if (!dialog) return false;
      ++shown;
      dialog->e_filename->e_text->setText(name);
      QTest::mouseClick(dialog->j_fr_bb_yes_no1->bb_yes, Qt::LeftButton);
      return true;
    });
    QTest::mouseClick(bar->sb_insert, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 5000));
  }
  EXPECT_EQ(shown, 3);
  ASSERT_EQ(calc->ReportOrders.count(), 3) << FErrors.join('\n').toStdString();
  EXPECT_EQ(grid->RowCount(), 4);

  // a fourth: refused before any dialog
  FErrors.clear();
  bool fourth = false;
  WhenModal([&fourth](QWidget* modal) {
    auto* dialog = qobject_cast<Tf_ete_it_model_report*>(modal);
    if (!dialog) return false;
    fourth = true;
    dialog->reject();
    return true;
  });
  QTest::mouseClick(bar->sb_insert, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_FALSE(fourth);
  EXPECT_EQ(FErrors, QStringList{kLimit});
  EXPECT_EQ(calc->ReportOrders.count(), 3);

  // the stand-in's report step made the first READY: downloaded under its safe name
  bool found = false;
  for (int r = 1; r < grid->RowCount(); ++r)
    if (grid->Cells(1, r) == names[0]) {
      grid->SetRow(r);
      found = true;
    }
  ASSERT_TRUE(found);
  const int index = editor->ReportsPage->SelectedOrder();
  ASSERT_GE(index, 0);
  EXPECT_EQ(calc->ReportOrders[index].status, QStringLiteral("READY"));
  kvtest::TDownloadCatcher downloaded;
  QTest::mouseClick(bar->sb_ok, Qt::LeftButton);
  downloaded.Stop();
  EXPECT_EQ(downloaded.Url, stub.BaseUrl() + QStringLiteral("/rudoded-war/getreport/A_B-%20test_%20%231.docx?id=") +
                                calc->ReportOrders[index].id);
  EXPECT_EQ(downloaded.State, kvsHttpDownloadLoaded);
  FErrors.clear();
}

}  // namespace eteit_journey_test
