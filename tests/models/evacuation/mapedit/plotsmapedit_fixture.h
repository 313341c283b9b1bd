#pragma once
// The plot-map editor in a plain window under Xvfb (xcb) over a new individual-flow
// calculation made through its data: (-15, -15) .. (15, 15) over the scene window, plots
// added as rows with outlines, actions started through the frame's tool buttons, menus or
// shortcuts, message boxes and questions answered and recorded.

#include "core/kv_question.h"
#include "graphics/engine/kv_points.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/engine/kv_sceneselection.h"
#include "graphics/objects/db/kv_dbimages.h"
#include "graphics/objects/gui/kv_fr_layerscombobox.h"
#include "graphics/objects/gui/kv_oglscenewidget.h"
#include "graphics/objects/kv_graphicsstartup.h"
#include "graphics/objects/opengl/kv_bitmappicture.h"
#include "graphics/objects/opengl/kv_oglscene.h"
#include "models/evacuation/eteit/kv_eteitlinks.h"
#include "models/evacuation/eteit/kv_eteitmap.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"
#include "models/evacuation/eteit/kv_eteitplots.h"
#include "models/evacuation/mapedit/kv_eteitmapselection.h"
#include "models/evacuation/mapedit/kv_fr_plotsmapedit.h"
#include "models/evacuation/plots/kv_plotgeometry.h"
#include "models/evacuation/plots/kv_plotgraphics.h"
#include "models/evacuation/plots/kv_plotnetwork.h"
#include "support/kv_toolbar_fit.h"
#include "ui/kv_msgbox.h"

#include <QAction>
#include <QBuffer>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace plotsmapedit_test {

class PlotsMapEditTest : public ::testing::Test {
public:
  static void SetUpTestSuite() {
    KvInstallOGLGraphics();
    KvRegisterBitmapPicture();
  }

  void SetUp() override {
    ASSERT_NE(CreateSharedGLContext(), nullptr) << "run under Xvfb with QT_QPA_PLATFORM=xcb";
    GetOGLFontManager(true);
    FOldQuestion = SetKvQuestionHandler([this](const QString& text, const QString&) {
      Questions << text;
      return Answer;
    });
    FOldAnswerer = SetKvMessageAnswerer(
        [this](TkvMessageKind kind, const QString& text, const QString&, QMessageBox::StandardButtons buttons) {
          if (kind == TkvMessageKind::Question || buttons.testFlag(QMessageBox::Yes)) {
            Questions << text;
            return int(Answer ? QMessageBox::Yes : QMessageBox::No);
          }
          Messages << text;
          return int(QMessageBox::Ok);
        });
    Model = std::make_unique<TkvEteItModel>();
    Frame = std::make_unique<Tfr_kv_PlotsMapEdit>();
    Frame->resize(760, 560);
    Frame->Calculation = Model.get();
    if (WithFloor) AddFloor(QStringLiteral("Этаж 1"));
    Frame->SetMap(Model->Map);
    Frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Frame.get()));
    Frame->activateWindow();
    QApplication::processEvents();
    Scene()->SetExtents2D(30, 30);
    TkvPoint centre;
    centre.SetXYZ(0, 0, 0);
    Scene()->SetCenterPoint(&centre);
    Window()->setFocus();
    QApplication::processEvents();
  }
  void TearDown() override {
    for (const QPointer<QTimer>& timer : FTimers) delete timer.data();
    FTimers.clear();
    if (Frame) {
      Frame->EndCommand();
      QApplication::processEvents();
      Frame->Calculation = nullptr;
      Frame->SetMap(nullptr);
      Frame.reset();
    }
    Model.reset();
    SetKvQuestionHandler(FOldQuestion);
    SetKvMessageAnswerer(FOldAnswerer);
  }

  T_kv_EteIt_Map* Map() const { return Model->Map; }
  TkvScene* Scene() const { return Frame->GetScene(); }
  TkvSceneWindow* Window() const { return Frame->GetSceneWindow(); }
  TkvSceneSelection* Selection() const { return Scene()->GetSelection(); }
  T_kv_PlotsLayer* Floor(int i = 0) const { return Map()->GetFloor(i); }
  int Plots() const { return Model->Plots->GetCount(); }
  int Links() const { return Model->Links->GetCount(); }
  T_kv_EteItPlot* Plot(int i) const { return Model->Plots->GetEteItPlot(i); }
  T_kv_EteItPlot* Named(const QString& name) const {
    return static_cast<T_kv_EteItPlot*>(Model->Plots->FindByName(name));
  }
  QStringList Names() const {
    QStringList names;
    for (int i = 0; i < Plots(); ++i) names << Plot(i)->GetName();
    return names;
  }

  T_kv_PlotsLayer* AddFloor(const QString& caption) {
    TkvLayer* layer = Map()->AddLayer(QString(), caption, false, true);
    Map()->SetWorkLayer(layer);
    if (Frame && Frame->LayersEdit) Frame->LayersEdit->Reload();
    return static_cast<T_kv_PlotsLayer*>(layer);
  }
  // A plot with the outline (x1, y1)–(x2, y2), leaving through its upper edge, on the floor.
  T_kv_EteItPlot* AddPlot(const QString& name, double x1, double y1, double x2, double y2, T_kv_PlotsLayer* floor = nullptr) {
    auto* plot = static_cast<T_kv_EteItPlot*>(Model->Plots->AddItem(false));
    plot->SetName(name);
    plot->GetPoints()->SetRect2D(x1, y1, x2, y2);
    TOutputFacet edge;
    edge.SetIndexes(2, 3);
    plot->SetOutputFacet(&edge);
    plot->UpdateDerivedGeometry(false, true);
    plot->SetLayer(floor ? floor : Floor());
    QApplication::processEvents();
    return plot;
  }
  void Select(std::initializer_list<T_kv_Plot*> plots) {
    for (T_kv_Plot* plot : plots) plot->GetGraphic()->SetSelected(true);
    QApplication::processEvents();
  }

  QPoint At(double x, double y) const {
    const TPoint3 p(x, y, 0);
    QPoint window;
    Scene()->SceneToScreen(&p, window);
    return window;
  }
  void ClickAt(double x, double y, Qt::KeyboardModifiers modifiers = {}) {
    const QPoint at = At(x, y);
    QMouseEvent move(QEvent::MouseMove, at, Window()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Window(), &move);
    QTest::mouseClick(Window(), Qt::LeftButton, modifiers, at);
    QApplication::processEvents();
  }
  // Acts on the modal dialog of the type once its loop runs (polled: it shows later); closes
  // it with "No" when the action did not. A dialog that never showed is waited for no more
  // after the test.
  template <class D>
  void WhenShown(std::function<void(D*)> act) {
    auto* timer = new QTimer();
    FTimers.emplace_back(timer);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
      auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
      if (!dialog) return;
      timer->stop();
      timer->deleteLater();
      act(dialog);
      if (dialog->isVisible()) static_cast<QDialog*>(dialog)->done(2);
    });
    timer->start(10);
  }
  // The frame's window active again (a closed dialog gives it back late) and the scene
  // focused: shortcuts reach the frame.
  void FocusScene() {
    if (!Frame->isActiveWindow()) {
      Frame->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(Frame.get()));
    }
    Window()->setFocus();
    QApplication::processEvents();
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    FocusScene();
    QTest::keyClick(Window(), key, modifiers);
    QApplication::processEvents();
  }
  // The tool row of the shown tab.
  QWidget* ShownBar() const {
    QWidget* page = Frame->ToolTabs->currentWidget();
    if (page == Frame->TabSalvage) return Frame->SalvageToolBar;
    if (page == Frame->TabImages) return Frame->ImagesToolBar;
    return Frame->DrawingToolBar;
  }
  // The button lies whole inside its row: a user can see and click it.
  static bool ShownWhole(QToolButton* button) {
    return button && button->isVisible() && button->parentWidget()->rect().contains(button->geometry());
  }
  // As the user does: the action's tool button on the shown tab (from the row's "»" menu
  // when the row has no room for it), else its item in the drop-down menu of a button there.
  void Run(QAction* action) {
    ASSERT_NE(action, nullptr);
    QApplication::processEvents();
    ASSERT_TRUE(action->isEnabled()) << action->objectName().toStdString();
    QToolButton* button = Frame->ButtonOf(action);
    QWidget* page = Frame->ToolTabs->currentWidget();
    if (ShownWhole(button) && page->isAncestorOf(button)) {
      QTest::mouseClick(button, Qt::LeftButton);
    } else if (kvtest::OverflowMenuActions(ShownBar()).contains(action)) {
      ASSERT_TRUE(kvtest::RunFromOverflowMenu(ShownBar(), action)) << action->objectName().toStdString();
    } else {
      const bool onTab = button && page->isAncestorOf(button);
      ASSERT_TRUE(onTab || MenuHolding(action) != nullptr)
          << "no button or menu of the shown tab holds " << action->objectName().toStdString();
      action->trigger();
    }
    QApplication::processEvents();
  }
  // The drop-down menu of a button on the shown tab that lists the action.
  QMenu* MenuHolding(QAction* action) const {
    QWidget* page = Frame->ToolTabs->currentWidget();
    for (QToolButton* button : page->findChildren<QToolButton*>()) {
      if (!button->menu()) continue;
      std::function<bool(QMenu*)> holds = [&](QMenu* menu) {
        for (QAction* item : menu->actions()) {
          if (item == action) return true;
          if (item->menu() && holds(item->menu())) return true;
        }
        return false;
      };
      if (holds(button->menu())) return button->menu();
    }
    return nullptr;
  }
  // A small blue picture read into an underlay as its file would be.
  static void LoadBluePicture(TkvImage* image) {
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QBuffer png;
    png.open(QIODevice::ReadWrite);
    picture.save(&png, "PNG");
    png.seek(0);
    static_cast<TkvDBImage*>(image)->ImportFromStream(&png, false);
  }
  void ClickTab(int index) {
    QTabBar* bar = Frame->ToolTabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    QApplication::processEvents();
  }

  // Before SetUp: without a floor.
  bool WithFloor = true;
  std::unique_ptr<TkvEteItModel> Model;
  std::unique_ptr<Tfr_kv_PlotsMapEdit> Frame;
  bool Answer = true;
  QStringList Questions;
  QStringList Messages;

private:
  std::vector<QPointer<QTimer>> FTimers;
  TkvQuestionHandler FOldQuestion;
  TkvMessageAnswerer FOldAnswerer;
};

}  // namespace plotsmapedit_test
