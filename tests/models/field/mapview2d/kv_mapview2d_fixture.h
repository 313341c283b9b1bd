#pragma once
// The field model's plan editor under Xvfb (xcb) over a calculation's drawing with two
// floors (0 and 3 m, the second current): (-15, -15) .. (15, 15) over the scene window,
// clicks at drawing coordinates, tool buttons and their menus clicked, object dialogs
// answered by the test, message boxes and questions recorded.

#include "../drawing/kv_politems_testutil.h"
#include "core/gui/kv_data.h"
#include "core/kv_history.h"
#include "core/kv_question.h"
#include "graphics/engine/kv_gclassfactory.h"
#include "graphics/engine/kv_points.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/engine/kv_sceneselection.h"
#include "graphics/objects/gui/kv_oglscenewidget.h"
#include "graphics/objects/kv_graphicsstartup.h"
#include "graphics/objects/opengl/kv_bitmappicture.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/graphic/kv_polmapsettings.h"
#include "models/field/graphic/kv_polmapsettingsmaker.h"
#include "models/field/ui/kv_fr_polmapview2d.h"
#include "models/field/ui/kv_polcreators.h"
#include "models/field/ui/kv_polmapcommands.h"
#include "support/kv_test_messages.h"
#include "support/kv_toolbar_fit.h"
#include "ui/kv_fr_buttonsyesno.h"
#include "ui/kv_f_objectedit.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QFrame>
#include <QLayout>
#include <QToolButton>

#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace kvmapview2dtest {

// TBase: ::testing::Test, or a stand-in fixture whose SetUp runs first.
template <class TBase>
class MapView2DOn : public TBase {
protected:
  static void SetUpTestSuite() {
    KvInstallOGLGraphics();
    InstallKvPolMapSettings();
    KvRegisterBitmapPicture();
  }

  void SetUp() override {
    TBase::SetUp();
    if (this->IsSkipped() || this->HasFatalFailure()) return;
    SetUpFrame();
  }

  // The frame shown over Model (a new calculation with two floors when none is set).
  void SetUpFrame() {
    ASSERT_NE(CreateSharedGLContext(), nullptr) << "run under Xvfb with QT_QPA_PLATFORM=xcb";
    GetOGLFontManager(true);
    kvpoltest::EnsureFontManager();
    FOldQuestion = SetKvQuestionHandler([this](const QString& text, const QString&) {
      Questions << text;
      return AnswerYes;
    });
    FOldAnswerer = SetKvMessageAnswerer(kvtest::RecordingAnswerer(Errors, Infos, Questions, AnswerYes));
    // the shared pictures the program makes at start-up: icon-only buttons show them
    if (!KvData()) FData = std::make_unique<TKvData>();
    if (!Model) Model = std::make_unique<TkvPolModel>();
    if (Map()->GetFloors()->GetCount() == 0) AddFloors();
    Frame = std::make_unique<Tfr_kv_PolMapView2D>();
    Frame->resize(1100, 700);
    Frame->SetModel(Model.get());
    Frame->SetMap(Map());
    Frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Frame.get()));
    Frame->activateWindow();
    QApplication::processEvents();
    ShowArea(0, 0, 30);
  }

  void TearDown() override {
    for (const QPointer<QTimer>& timer : FTimers) delete timer.data();
    FTimers.clear();
    if (Frame) {
      Frame->EndCommand();
      QApplication::processEvents();
      Frame.reset();
    }
    Model.reset();
    FData.reset();
    SetKvQuestionHandler(FOldQuestion);
    SetKvMessageAnswerer(FOldAnswerer);
    TBase::TearDown();
  }

  void AddFloors() {
    Ground = static_cast<TkvPolLayer*>(Map()->GetFloors()->AddItem());
    Ground->SetLevel(0);
    Upper = static_cast<TkvPolLayer*>(Map()->GetFloors()->AddItem());
    Upper->SetLevel(3);
    Upper->Defaults.DefRoomHeight = 2.8;
    Upper->Defaults.DefEmbrasureHeight = 2.1;
    Upper->Defaults.DefPlotLevel = 1.5;
    Map()->GetFloors()->SetCurrent(Upper);
  }

  // The scene shows a square of the given side round (x, y).
  void ShowArea(double x, double y, double side) {
    Scene()->SetExtents2D(side, side);
    TkvPoint centre;
    centre.SetXYZ(x, y, 0);
    Scene()->SetCenterPoint(&centre);
    Window()->setFocus();
    QApplication::processEvents();
  }

  TkvPolMap* Map() const { return Model->GetMap(); }
  TkvPolMapSettings* Settings() const { return dynamic_cast<TkvPolMapSettings*>(Map()->GetSettings()); }
  TkvScene* Scene() const { return Frame->GetScene(); }
  TkvSceneWindow* Window() const { return Frame->GetSceneWindow(); }
  TkvSceneSelection* Selection() const { return Scene()->GetSelection(); }
  TkvEditHistory* History() const { return Frame->GetMapHistory(); }
  int UndoCount() const { return History()->GetItems()->GetUndoCount(); }

  // The tool button showing the action on a tool page's panel (its default action).
  QToolButton* ButtonOf(QWidget* bar, QAction* action) const {
    for (QToolButton* button : bar->findChildren<QToolButton*>())
      if (button->defaultAction() == action) return button;
    return nullptr;
  }
  // The button is shown whole inside its tool page: a user can see and click it.
  static ::testing::AssertionResult ShownWhole(QToolButton* button) {
    if (!button->isVisible()) return ::testing::AssertionFailure() << "hidden";
    QWidget* page = button->parentWidget()->parentWidget();
    const QRect inPage(button->mapTo(page, QPoint(0, 0)), button->size());
    if (!page->rect().contains(inPage))
      return ::testing::AssertionFailure() << "clipped: " << inPage.x() << "," << inPage.y() << " " << inPage.width()
                                           << "x" << inPage.height() << " in " << page->width() << "x" << page->height();
    return ::testing::AssertionSuccess();
  }
  // The action run as the user runs it: its own button clicked, or the button whose menu
  // holds it opened and the item clicked.
  // One the row has no room for is run from the row's "»" menu.
  void RunFromToolBar(QAction* action, QWidget* bar = nullptr) {
    if (!bar) bar = Frame->DrawingToolBar;
    if (QToolButton* own = ButtonOf(bar, action); (!own || !ShownWhole(own)) &&
                                                   kvtest::OverflowMenuActions(bar).contains(action)) {
      ASSERT_TRUE(kvtest::RunFromOverflowMenu(bar, action)) << action->objectName().toStdString();
      return;
    }
    if (QToolButton* button = ButtonOf(bar, action)) {
      ASSERT_TRUE(ShownWhole(button)) << action->objectName().toStdString();
      QTest::mouseClick(button, Qt::LeftButton);
      QApplication::processEvents();
      return;
    }
    for (QToolButton* button : bar->findChildren<QToolButton*>()) {
      QMenu* menu = button->menu();
      if (!menu) continue;
      for (QMenu* inner : [&] {
             QList<QMenu*> menus{menu};
             menus += menu->findChildren<QMenu*>();
             return menus;
           }()) {
        if (!inner->actions().contains(action)) continue;
        ASSERT_TRUE(ShownWhole(button)) << action->objectName().toStdString();
        inner->popup(button->mapToGlobal(QPoint(0, button->height())));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(inner));
        QTest::mouseClick(inner, Qt::LeftButton, {}, inner->actionGeometry(action).center());
        QApplication::processEvents();
        return;
      }
    }
    FAIL() << "no button or menu item for " << action->objectName().toStdString();
  }

  // A closed dialog leaves no window active under Xvfb (no window manager), and an
  // unfocused scene window takes a click as its focus only.
  void FocusScene() {
    Frame->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(Frame.get()));
    Window()->setFocus();
    QApplication::processEvents();
  }

  QPoint At(double x, double y) const {
    const TPoint3 p(x, y, 0);
    QPoint window;
    Scene()->SceneToScreen(&p, window);
    return window;
  }
  void MoveTo(double x, double y) {
    const QPoint at = At(x, y);
    QMouseEvent move(QEvent::MouseMove, at, Window()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Window(), &move);
  }
  void ClickAt(double x, double y, Qt::MouseButton button = Qt::LeftButton) {
    if (!Window()->hasFocus()) FocusScene();
    MoveTo(x, y);
    QTest::mouseClick(Window(), button, {}, At(x, y));
    QApplication::processEvents();
  }
  void ClickAll(const std::vector<std::pair<double, double>>& points) {
    for (const auto& [x, y] : points) ClickAt(x, y);
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    if (!Window()->hasFocus()) FocusScene();
    QTest::keyClick(Window(), key, modifiers);
    QApplication::processEvents();
  }

  // Events processed until the condition holds or two seconds pass (a busy machine).
  static bool WaitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 100 && !condition(); ++i) QTest::qWait(20);
    return condition();
  }

  // The next object dialog: OK when ok, "No" otherwise; the count of dialogs shown grows.
  void AnswerDialog(bool ok) {
    auto* timer = new QTimer();
    FTimers.emplace_back(timer);
    QObject::connect(timer, &QTimer::timeout, [this, timer, ok] {
      auto* form = qobject_cast<Tkv_ObjectEditForm*>(QApplication::activeModalWidget());
      if (!form) return;
      timer->stop();
      timer->deleteLater();
      ++DialogsShown;
      DialogCaptions << form->windowTitle();
      DialogFrames << (form->Frame() ? QString::fromLatin1(form->Frame()->metaObject()->className()) : QString());
      if (ok) QTest::mouseClick(form->Buttons->BtnYes, Qt::LeftButton);
      if (form->isVisible()) form->done(2);
    });
    timer->start(10);
  }

  // A row made as the editor's loading makes it: by kind key, with its outline.
  TkvPolDBGItem* AddRow(const char* key, const std::vector<TPoint3>& outline) {
    TkvCreateDesc desc;
    desc.ClassKey = QString::fromLatin1(key);
    IkvDBGraphic* bound = KvDBGraphicOf(Map()->CreateObject(desc));
    auto* row = bound ? dynamic_cast<TkvPolDBGItem*>(bound->GetDBItem()) : nullptr;
    EXPECT_NE(row, nullptr) << key;
    if (row) row->SetOutline(outline, 1);
    return row;
  }
  static std::vector<TPoint3> Square(double x, double y, double side, double z) {
    return {TPoint3(x, y, z), TPoint3(x + side, y, z), TPoint3(x + side, y + side, z), TPoint3(x, y + side, z)};
  }

  std::unique_ptr<TkvPolModel> Model;
  std::unique_ptr<Tfr_kv_PolMapView2D> Frame;
  TkvPolLayer* Ground = nullptr;
  TkvPolLayer* Upper = nullptr;
  int DialogsShown = 0;
  QStringList DialogCaptions;
  QStringList DialogFrames;
  bool AnswerYes = true;
  QStringList Errors;
  QStringList Infos;
  QStringList Questions;

private:
  std::vector<QPointer<QTimer>> FTimers;
  std::unique_ptr<TKvData> FData;
  TkvQuestionHandler FOldQuestion;
  TkvMessageAnswerer FOldAnswerer;
};

using MapView2D = MapView2DOn<::testing::Test>;

}  // namespace kvmapview2dtest
