#pragma once
// The map-view frame under Xvfb (xcb) over a field-model drawing (by default one of its own with
// two floors, levels 0 and 3, the first current), showing (-15, -15) .. (15, 15): commands
// started as the plan editor starts them, mouse and keys at drawing coordinates, message boxes
// and questions answered and recorded, modal windows answered by timers, beeps counted.

#include "../drawing/kv_polmap_testutil.h"
#include "core/kv_history.h"
#include "core/kv_question.h"
#include "graphics/engine/kv_points.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/objects/gui/kv_fr_mapview.h"
#include "graphics/objects/gui/kv_oglscenewidget.h"
#include "graphics/objects/kv_graphicsstartup.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/drawing/kv_polfloors.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/graphic/kv_polmapsettings.h"
#include "models/field/graphic/kv_polmapsettingsmaker.h"
#include "models/field/ui/kv_polmapcommands.h"
#include "support/kv_test_messages.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QOpenGLWidget>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace kvmapcmdtest {

// Refusals of the commands below, counted instead of sounded (read after the command is gone).
inline int GBeeps = 0;

template <class C>
class TBeepCounting : public C {
public:
  using C::C;
  void Beep() override { ++GBeeps; }
};

// What a creator saw and was told, kept beyond the creator (which dies with its command).
struct TCreatorLog {
  int Created = 0;
  int Cancelled = 0;
  bool Destroyed = false;
  std::vector<TPoint3> Points;
  TkvPolLayer* LastEditFloor = nullptr;
};

class TRecordingCreator : public TkvPolObjectCreator {
public:
  explicit TRecordingCreator(TCreatorLog* log, bool closed = true, int minPoints = 3, int maxPoints = 0) : FLog(log) {
    Closed = closed;
    MinPoints = minPoints;
    MaxPoints = maxPoints;
  }
  ~TRecordingCreator() override { FLog->Destroyed = true; }
  void CreateObject(TkvPolCustomAddObjectCommand* command) override {
    ++FLog->Created;
    FLog->Points = command->OutlinePoints();
    FLog->LastEditFloor = command->GetDrawing()->GetLastEdit().GetFloor();
  }
  void Cancelled() override { ++FLog->Cancelled; }

private:
  TCreatorLog* FLog;
};

// Base: ::testing::Test, or a server fixture; a fixture over a calculation's drawing replaces
// MakeDrawing, FreeDrawing and Map.
template <class Base>
class TMapCommandsOn : public Base {
protected:
  template <class... A>
  explicit TMapCommandsOn(A&&... args) : Base(std::forward<A>(args)...) {}

  static void SetUpTestSuite() {
    KvInstallOGLGraphics();
    KvgRegisterEngineClasses();
    Base::SetUpTestSuite();
  }

  void SetUp() override {
    ASSERT_NE(CreateSharedGLContext(), nullptr) << "run under Xvfb with QT_QPA_PLATFORM=xcb";
    // texts are written by OpenGL: before a server fixture installs a plain font manager
    GetOGLFontManager(true);
    Base::SetUp();
    if (this->IsSkipped() || this->HasFatalFailure()) return;
    GBeeps = 0;
    FOldAnswerer = SetKvMessageAnswerer(kvtest::RecordingAnswerer(Errors, Infos, Questions, AnswerYes));
    FOldQuestion = SetKvQuestionHandler([this](const QString& text, const QString&) {
      Questions << text;
      return AnswerYes;
    });
    MakeDrawing();
    ASSERT_NE(Map(), nullptr);
    View = std::make_unique<Tfr_kv_MapView>();
    View->resize(ViewSize());
    View->SetMap(Map());
    View->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(View.get()));
    View->activateWindow();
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
    if (View) {
      View->EndCommand();
      QApplication::processEvents();
      View->SetMap(nullptr);
      View.reset();
    }
    FreeDrawing();
    if (FOldQuestion) SetKvQuestionHandler(FOldQuestion);
    if (FOldAnswerer) SetKvMessageAnswerer(FOldAnswerer);
    Base::TearDown();
  }

  // A drawing of its own: floors "Этаж 1" (level 0, current) and "Этаж 2" (level 3).
  virtual void MakeDrawing() {
    FOwnMap.reset(KvNewGraphic<TkvPolMap>(nullptr, QStringLiteral("sh_test")));
    Ground = AddFloor(0, QStringLiteral("Этаж 1"));
    Upper = AddFloor(3, QStringLiteral("Этаж 2"));
    Map()->GetFloors()->SetCurrent(Ground);
  }
  virtual void FreeDrawing() { FOwnMap.reset(); }
  virtual TkvPolMap* Map() const { return FOwnMap.get(); }
  // The pixels a drawing unit takes, and so how near a click lands, follow from it.
  virtual QSize ViewSize() const { return QSize(400, 430); }

  TkvPolLayer* AddFloor(double level, const QString& name) {
    auto* floor = static_cast<TkvPolLayer*>(Map()->GetFloors()->AddItem());
    floor->SetLevel(level);
    floor->SetName(name);
    return floor;
  }
  TkvPolMapSettings* Settings() const { return dynamic_cast<TkvPolMapSettings*>(Map()->GetSettings()); }
  TkvEditHistory* History() const { return View->GetMapHistory(); }
  int UndoCount() const { return History() ? History()->GetItems()->GetUndoCount() : 0; }

  // Started as the editor starts it: bound to the drawing, then run by the frame.
  template <class C>
  C* Start(C* command) {
    command->SetDrawing(Map());
    return Run(command);
  }
  // Run as it is.
  template <class C>
  C* Run(C* command) {
    View->SetGraphicCommand(command);
    FocusScene();
    return command;
  }
  // The scene window takes moves only with the focus, which a closed dialog gives back late.
  void FocusScene() {
    if (!View->isActiveWindow()) {
      View->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(View.get()));
    }
    Window()->setFocus();
    QApplication::processEvents();
  }
  // Only a running command may be read: an ended one is destroyed.
  bool Running(const TkvGraphicCommand* command) const { return command && View->GetGraphicCommand() == command; }
  bool CommandRunning() const { return View->CommandRunning(); }

  TkvScene* Scene() const { return View->GetScene(); }
  TkvSceneWindow* Window() const { return View->GetSceneWindow(); }
  // A click lands within a pixel or so.
  double Pixel() const { return 1.5 * Scene()->PixelsToScene(1.0); }
  QString Prompt() const { return View->CommandHintLabel->text().section(QLatin1Char('\r'), 0, 0); }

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
    QTest::mouseClick(Window(), button, Qt::NoModifier, At(x, y));
    QApplication::processEvents();
  }
  void Key(Qt::Key key) {
    QTest::keyClick(Window(), key);
    QApplication::processEvents();
  }
  void Escape() { Key(Qt::Key_Escape); }

  // `answer` runs on the next modal window of class W once it shows (a timer polls for it).
  template <class W>
  void OnNextModal(std::function<void(W*)> answer) {
    auto* timer = new QTimer();
    FTimers.emplace_back(timer);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
      auto* window = qobject_cast<W*>(QApplication::activeModalWidget());
      if (!window) return;
      timer->stop();
      timer->deleteLater();
      answer(window);
    });
    timer->start(10);
  }

  // The scene as its OpenGL child shows it after a paint.
  QImage Picture() {
    Scene()->Redraw(true);
    QApplication::processEvents();
    auto* surface = qobject_cast<QOpenGLWidget*>(Window()->GetSurfaceChild());
    if (!surface) {
      ADD_FAILURE() << "the scene window has no OpenGL child";
      return QImage();
    }
    return surface->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  }
  QRgb PixelAt(const QImage& picture, double x, double y) const {
    const QPoint at = Window()->GetSurfaceChild()->mapFrom(Window(), At(x, y));
    return picture.pixel(at);
  }

  TkvPolLayer* Ground = nullptr;
  TkvPolLayer* Upper = nullptr;
  std::unique_ptr<Tfr_kv_MapView> View;
  QStringList Errors;
  QStringList Infos;
  QStringList Questions;
  bool AnswerYes = true;

private:
  std::unique_ptr<TkvPolMap, kvpoltest::TFreeMap> FOwnMap;
  std::vector<QPointer<QTimer>> FTimers;
  TkvMessageAnswerer FOldAnswerer;
  TkvQuestionHandler FOldQuestion;
};

using MapCommandsTest = TMapCommandsOn<::testing::Test>;

// Over a calculation's drawing, which MakeModel makes (or loads).
template <class Base>
class TMapModelOn : public TMapCommandsOn<Base> {
protected:
  using TMapCommandsOn<Base>::TMapCommandsOn;

  static void SetUpTestSuite() {
    InstallKvPolMapSettings();
    TMapCommandsOn<Base>::SetUpTestSuite();
  }

  virtual std::unique_ptr<TkvPolModel> MakeModel() = 0;
  void MakeDrawing() override { Model = MakeModel(); }
  void FreeDrawing() override { Model.reset(); }
  TkvPolMap* Map() const override { return Model ? Model->GetMap() : nullptr; }

  std::unique_ptr<TkvPolModel> Model;
};

inline void ExpectNear(const TPoint3& p, double x, double y, double z, double tolerance) {
  EXPECT_NEAR(p.X, x, tolerance);
  EXPECT_NEAR(p.Y, y, tolerance);
  EXPECT_NEAR(p.Z, z, 1e-9);
}

}  // namespace kvmapcmdtest
