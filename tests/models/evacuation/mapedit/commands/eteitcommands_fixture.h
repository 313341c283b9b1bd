#pragma once
// The plot-map editor under Xvfb (xcb) over an individual-flow plot network on one floor
// (a second one when asked): (-15, -15) .. (15, 15) over the scene window, mouse and keys at
// drawing coordinates, actions started through the frame's tool buttons, message boxes and
// questions answered and recorded.

#include "core/kv_question.h"
#include "graphics/engine/kv_points.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/engine/kv_sceneselection.h"
#include "graphics/objects/kv_graphicsstartup.h"
#include "graphics/objects/gui/kv_oglscenewidget.h"
#include "graphics/objects/opengl/kv_oglscene.h"
#include "models/evacuation/eteit/kv_eteit_linkcalc.h"
#include "models/evacuation/eteit/kv_eteitmarkers.h"
#include "models/evacuation/mapedit/kv_eteitcommands.h"
#include "models/evacuation/mapedit/kv_fr_plotsmapedit.h"
#include "ui/kv_msgbox.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>

#include <memory>

#include <gtest/gtest.h>

namespace eteitcommands_test {

class EteItCommandsTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { KvInstallOGLGraphics(); }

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
    Calc.reset(new TCalc());
    Map()->SetWorkLayer(Map()->GetFloor(0));
    Frame = std::make_unique<Tfr_kv_PlotsMapEdit>();
    Frame->resize(700, 560);
    Frame->SetMap(Map());
    Frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Frame.get()));
    Frame->activateWindow();
    QApplication::processEvents();
    Frame->SetPrompt(QString());
    Scene()->SetExtents2D(30, 30);
    TkvPoint centre;
    centre.SetXYZ(0, 0, 0);
    Scene()->SetCenterPoint(&centre);
    Window()->setFocus();
    QApplication::processEvents();
  }
  void TearDown() override {
    if (Frame) {
      Frame->EndCommand();
      QApplication::processEvents();
      Frame->SetMap(nullptr);
      Frame.reset();
    }
    Calc.reset();
    SetKvQuestionHandler(FOldQuestion);
    SetKvMessageAnswerer(FOldAnswerer);
  }

  T_kv_EteIt_Map* Map() const { return Calc->Map; }
  TkvScene* Scene() const { return Frame->GetScene(); }
  TkvSceneWindow* Window() const { return Frame->GetSceneWindow(); }
  T_kv_PlotsLayer* Floor(int i = 0) const { return Map()->GetFloor(i); }
  int Plots() const { return Calc->Plots->GetCount(); }
  T_kv_EteItPlot* Plot(int i) const { return Calc->Plots->GetEteItPlot(i); }
  // The plots that are not doorways, in table order.
  std::vector<T_kv_EteItPlot*> OwnPlots() const {
    std::vector<T_kv_EteItPlot*> list;
    for (int i = 0; i < Plots(); ++i)
      if (!Plot(i)->IsDoorway() && !Plot(i)->IsDestroyedOrDeleted()) list.push_back(Plot(i));
    return list;
  }
  int Doorways() const {
    int n = 0;
    for (int i = 0; i < Plots(); ++i) n += Plot(i)->IsDoorway() && !Plot(i)->IsDestroyedOrDeleted() ? 1 : 0;
    return n;
  }
  // The running command's prompt (the hint panel adds the Esc line).
  QString Prompt() const { return Running() ? Running()->GetPrompt() : QString(); }
  TkvGraphicCommand* Running() const { return Frame->GetGraphicCommand(); }
  template <class C>
  C* RunningAs() const {
    return dynamic_cast<C*>(Frame->GetGraphicCommand());
  }

  QPoint At(double x, double y) const {
    const TPoint3 p(x, y, 0);
    QPoint window;
    Scene()->SceneToScreen(&p, window);
    return window;
  }
  void MoveTo(double x, double y) {
    const QPoint at = At(x, y);
    QMouseEvent event(QEvent::MouseMove, at, Window()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Window(), &event);
    QApplication::processEvents();
  }
  void ClickAt(double x, double y, Qt::MouseButton button = Qt::LeftButton) {
    MoveTo(x, y);
    QTest::mouseClick(Window(), button, {}, At(x, y));
    QApplication::processEvents();
  }
  // Exactly at the drawing point, past the window's pixels: moves and clicks go to the
  // running command as the scene window hands them on.
  void ExactMove(double x, double y) {
    TkvGraphicCommand* command = Running();
    ASSERT_NE(command, nullptr);
    command->MousePos = At(x, y);
    command->ScenePoint = TPoint3(x, y, 0);
    command->MouseMove();
  }
  void ExactClick(double x, double y) {
    ExactMove(x, y);
    TkvGraphicCommand* command = Running();
    ASSERT_NE(command, nullptr);
    command->Button = mbLeft;
    command->MouseDown();
    // a command that ended itself goes at the end of the window's next walk
    MoveTo(x, y);
  }
  void Key(Qt::Key key) {
    Window()->setFocus();
    QTest::keyClick(Window(), key);
    QApplication::processEvents();
  }
  // As the user does: the action's tool button when it has one on the shown tab, else
  // its shortcut-free trigger (a menu item).
  void Run(QAction* action) {
    ASSERT_NE(action, nullptr);
    ASSERT_TRUE(action->isEnabled()) << action->text().toStdString();
    QToolButton* button = Frame->ButtonOf(action);
    if (button && button->isVisible())
      QTest::mouseClick(button, Qt::LeftButton);
    else
      action->trigger();
    QApplication::processEvents();
    Window()->setFocus();
    QApplication::processEvents();
  }

  // A plot drawn with the rectangle action: two clicks at exact corners.
  T_kv_EteItPlot* DrawRect(double x1, double y1, double x2, double y2) {
    if (!RunningAs<T_kv_EteItCreatePlotCommand>()) Run(Frame->ActAddOrtogonalPlot);
    const int before = Plots();
    ExactClick(x1, y1);
    ExactClick(x2, y2);
    return Plots() > before ? Plot(Plots() - 1) : nullptr;
  }
  // A plot of the network made through the data, as a loaded one is.
  T_kv_EteItPlot* AddPlot(const QString& name, double x1, double y1, double x2, double y2, int facet = 2) {
    T_kv_EteItPlot* plot = Calc->AddOnFloorPlot(name, x1, y1, x2, y2, facet);
    Frame->UpdateActions();
    QApplication::processEvents();
    return plot;
  }
  static TPoint3 Vertex(T_kv_Plot* plot, int i) { return plot->GetPoints()->GetItem(i)->GetPoint(); }
  static void ExpectOutline(T_kv_Plot* plot, const std::vector<TPoint2>& corners, double tolerance = 1e-6) {
    ASSERT_NE(plot, nullptr);
    ASSERT_EQ(plot->GetPoints()->GetCount(), int(corners.size()));
    for (int i = 0; i < int(corners.size()); ++i) {
      EXPECT_NEAR(Vertex(plot, i).X, corners[size_t(i)].X, tolerance) << "vertex " << i;
      EXPECT_NEAR(Vertex(plot, i).Y, corners[size_t(i)].Y, tolerance) << "vertex " << i;
    }
  }
  // Every plot, link and doorway goes, and the network comes back with new rows: what a
  // reload of the calculation does to the editor's map.
  void Reload(int plots) {
    Calc->Links->Clear();
    Calc->Plots->Clear();
    if (Map()->GetMarkers()) Map()->GetMarkers()->Clear();
    for (int i = 0; i < plots; ++i)
      AddPlot(QString::number(i + 1), -10 + 6 * i, 5, -6 + 6 * i, 9);
    QApplication::processEvents();
  }

  struct TCalc : eteit_linkcalc::LinkCalc {
    T_kv_EteItPlot* AddOnFloorPlot(const QString& name, double x1, double y1, double x2, double y2, int facet) {
      T_kv_EteItPlot* plot = AddRect(name, x1, y1, x2, y2, facet);
      plot->SetLayer(Map->GetFloor(0));
      return plot;
    }
  };
  struct TCalcDeleter {
    void operator()(eteit_linkcalc::LinkCalc* calc) const { TkvCalculation::Free(calc); }
  };

  std::unique_ptr<TCalc, TCalcDeleter> Calc;
  std::unique_ptr<Tfr_kv_PlotsMapEdit> Frame;
  bool Answer = true;
  QStringList Questions;
  QStringList Messages;

private:
  TkvQuestionHandler FOldQuestion;
  TkvMessageAnswerer FOldAnswerer;
};

}  // namespace eteitcommands_test
