#pragma once
// A field-model drawing of two floors (levels 0 and 3) in the map-view frame under Xvfb
// (xcb): (-15, -15) .. (15, 15) over the scene window, clicks and keys at drawing
// coordinates, message boxes and questions recorded, object dialogs answered.

#include "core/kv_history.h"
#include "core/kv_question.h"
#include "graphics/engine/kv_points.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/objects/gui/kv_fr_mapview.h"
#include "graphics/objects/gui/kv_oglscenewidget.h"
#include "graphics/objects/kv_graphicsstartup.h"
#include "graphics/objects/opengl/kv_oglscene.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/drawing/kv_polfloors.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/graphic/kv_polmapsettings.h"
#include "models/field/graphic/kv_polmapsettingsmaker.h"
#include "models/field/ui/kv_polmapcommands.h"
#include "support/kv_test_messages.h"
#include "support/kv_test_polbuilding.h"
#include "ui/kv_f_objectedit.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QOpenGLWidget>
#include <QTest>
#include <QTimer>

#include <memory>

#include <gtest/gtest.h>

namespace kvmapfiretest {

// Base: ::testing::Test, or a fixture of the stand-in that loads the model itself.
template <class Base>
class MapFireOn : public Base {
protected:
  using Base::Base;

  static void SetUpTestSuite() {
    KvInstallOGLGraphics();
    InstallKvPolMapSettings();
    Base::SetUpTestSuite();
  }

  void SetUp() override {
    ASSERT_NE(CreateSharedGLContext(), nullptr) << "run under Xvfb with QT_QPA_PLATFORM=xcb";
    // the scale ruler and the layers info write texts; before the base, which would install
    // a manager without OpenGL
    GetOGLFontManager(true);
    Base::SetUp();
    if (this->IsSkipped() || this->HasFatalFailure()) return;
    FOldAnswerer = SetKvMessageAnswerer(kvtest::RecordingAnswerer(Errors, Infos, Questions, AnswerYes));
    FOldQuestion = SetKvQuestionHandler([this](const QString& text, const QString&) {
      Questions << text;
      return AnswerYes;
    });
    Model = MakeModel();
    ASSERT_NE(Model, nullptr);
    View = std::make_unique<Tfr_kv_MapView>();
    View->resize(300, 330);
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
    View.reset();
    Model.reset();
    if (FOldAnswerer) SetKvMessageAnswerer(FOldAnswerer);
    if (FOldQuestion) SetKvQuestionHandler(FOldQuestion);
    Base::TearDown();
  }

  // A drawing of its own: two floors, levels 0 and 3, the lower one current.
  virtual std::unique_ptr<TkvPolModel> MakeModel() {
    auto model = std::make_unique<TkvPolModel>();
    Ground = static_cast<TkvPolLayer*>(model->GetMap()->GetFloors()->AddItem());
    Upper = static_cast<TkvPolLayer*>(model->GetMap()->GetFloors()->AddItem());
    Upper->SetLevel(3);
    model->GetMap()->GetFloors()->SetCurrent(Ground);
    return model;
  }

  TkvPolMap* Map() const { return Model->GetMap(); }
  TkvPolMapSettings* Settings() const { return dynamic_cast<TkvPolMapSettings*>(Map()->GetSettings()); }
  TkvScene* Scene() const { return View->GetScene(); }
  TkvSceneWindow* Window() const { return View->GetSceneWindow(); }
  TkvEditHistory* History() const { return View->GetMapHistory(); }
  int UndoCount() const { return History() ? History()->GetItems()->GetUndoCount() : 0; }

  // Starts the command on the drawing as the editor does.
  template <class C>
  C* Start(C* command) {
    command->SetDrawing(Map());
    return Run(command);
  }
  // Starts it as it is. The scene window takes moves only with the focus, which a closed
  // dialog gives back late.
  template <class C>
  C* Run(C* command) {
    View->SetGraphicCommand(command);
    View->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(View.get()));
    Window()->setFocus();
    QApplication::processEvents();
    return command;
  }
  bool CommandRuns() const { return View->GetGraphicCommand() != nullptr; }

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
  }
  void ClickAt(double x, double y) {
    MoveTo(x, y);
    QTest::mouseClick(Window(), Qt::LeftButton, {}, At(x, y));
    QApplication::processEvents();
  }
  // The message of what the command's left click raised; empty when it raised nothing.
  // Called directly: an exception must not cross Qt's event delivery.
  static QString ClickError(TkvSceneEvents* command, double x, double y) {
    command->Button = mbLeft;
    command->ScenePoint = TPoint3(x, y, 0);
    try {
      command->MouseDown();
    } catch (const Exception& e) {
      return e.Message();
    }
    return QString();
  }
  void Key(Qt::Key key) {
    QTest::keyClick(Window(), key);
    QApplication::processEvents();
  }

  // The next object dialog is confirmed (or cancelled); its caption is kept.
  void AnswerDialog(bool confirm) {
    auto* timer = new QTimer();
    QObject::connect(timer, &QTimer::timeout, [this, timer, confirm] {
      auto* form = qobject_cast<Tkv_ObjectEditForm*>(QApplication::activeModalWidget());
      if (!form) return;
      timer->stop();
      timer->deleteLater();
      DialogCaptions << form->windowTitle();
      if (confirm)
        form->ExOkClick();
      if (form->isVisible()) form->done(2);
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
  // Opaque red pixels (the fire-point symbol's colour) inside the rectangle.
  static int RedPixels(const QImage& image, const QRect& area) {
    int n = 0;
    const QRect box = area.intersected(image.rect());
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x) {
        const QRgb p = image.pixel(x, y);
        if (qRed(p) > 200 && qGreen(p) < 40 && qBlue(p) < 40) ++n;
      }
    return n;
  }

  static std::vector<TPoint3> Outline(TkvGraphicObject* graphic) {
    return graphic && graphic->GetPoints() ? graphic->GetPoints()->GetValues() : std::vector<TPoint3>();
  }

  std::unique_ptr<TkvPolModel> Model;
  TkvPolLayer* Ground = nullptr;
  TkvPolLayer* Upper = nullptr;
  std::unique_ptr<Tfr_kv_MapView> View;
  QStringList Errors;
  QStringList Infos;
  QStringList Questions;
  QStringList DialogCaptions;
  bool AnswerYes = true;

private:
  TkvMessageAnswerer FOldAnswerer;
  TkvQuestionHandler FOldQuestion;
};

// A click lands within two pixels of the point asked (the pixels are taller in y here): 0.15
// in x and y; heights come from the floors and are exact.
constexpr double kvClickTolerance = 0.15;

using MapFire = MapFireOn<::testing::Test>;

inline void ExpectPoint(const TPoint3& p, double x, double y, double z, double tolerance = kvClickTolerance) {
  EXPECT_NEAR(p.X, x, tolerance);
  EXPECT_NEAR(p.Y, y, tolerance);
  EXPECT_NEAR(p.Z, z, 1e-9);
}

}  // namespace kvmapfiretest
