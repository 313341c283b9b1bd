/*
 * Gives each test a shown plan editor over an empty plan and lets it act in plan coordinates. At
 * turns a plan point into a window pixel, and the mouse helpers send their events there, so tests
 * do not depend on the window's size. Questions and messages go to handlers that log them and
 * answer at once, as a modal box would stop the test. SetUp puts the handlers in before the view
 * exists, and TearDown takes them out after the view and the plan are gone.
 */
#pragma once
// The site-plan editor under Xvfb (xcb) over a plan of its own: (-50, -50) .. (50, 50)
// over the scene window, clicks and keys at plan coordinates, message boxes and questions
// answered and logged.

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "core/kv_question.h"
#include "graphics/engine/kv_fonts.h"
#include "graphics/engine/kv_points.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/objects/gui/kv_graphiccommands.h"
#include "graphics/objects/gui/kv_oglscenewidget.h"
#include "graphics/objects/kv_graphicsstartup.h"
#include "graphics/objects/opengl/kv_bitmappicture.h"
#include "graphics/objects/opengl/kv_oglscene.h"
#include "models/industrial/gui/kv_fr_indmap.h"
#include "models/industrial/kv_indkinds.h"
#include "models/industrial/kv_indmap.h"
#include "platform/sysutils.h"
#include "ui/kv_msgbox.h"

namespace kvindplanviewtest {

// Derived fixtures must call this SetUp first, since the helpers use View and Plan without
// checking them for null.
class PlanViewTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    KvInstallOGLGraphics();
    // raster pictures as the program has them: the legend and the substrate
    KvRegisterBitmapPicture();
    KvRegisterIndastrialObjects();
  }

  void SetUp() override {
    ASSERT_NE(CreateSharedGLContext(), nullptr) << "run under Xvfb with QT_QPA_PLATFORM=xcb";
    GetOGLFontManager(true);
    // Both handlers capture this, so they must not outlive the fixture; the former ones are kept
    // to be put back.
    FOldQuestion = SetKvQuestionHandler([this](const QString& text, const QString& caption) {
      Questions << caption + ": " + text;
      return Answer;
    });
    FOldAnswerer = SetKvMessageAnswerer([this](TkvMessageKind, const QString& text, const QString&, QMessageBox::StandardButtons) {
      Messages << text;
      return int(QMessageBox::Ok);
    });
    View = std::make_unique<TIndastrialRiskMap>();
    View->resize(500, 460);
    // Made without a parent, so the fixture owns it and frees it in TearDown.
    Plan = KvNewGraphic<T_kv_IndastrialMap>(nullptr);
    // the legend stays out of the way of the clicks
    Legend()->SetVisible(false);
    View->SetMap(Plan);
    View->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(View.get()));
    View->activateWindow();
    QApplication::processEvents();
    // Done only once the window is exposed and has its real size. A side of 100 around (0, 0)
    // gives -50 to 50 both ways.
    ShowArea(0, 0, 100);
  }
  void TearDown() override {
    // The view goes first because it still points at the plan; the handlers go last, so anything
    // said during the teardown is still logged.
    View.reset();
    TkvGraphicObject::Free(Plan);
    SetKvQuestionHandler(FOldQuestion);
    SetKvMessageAnswerer(FOldAnswerer);
  }

  // The square of the side around (x, y) over the scene window.
  void ShowArea(double x, double y, double side) {
    Scene()->SetExtents2D(side, side);
    TkvPoint centre;
    centre.SetXYZ(x, y, 0);
    Scene()->SetCenterPoint(&centre);
    // Keys are sent to the scene window, so it takes the focus back here.
    Window()->setFocus();
    QApplication::processEvents();
  }

  TkvScene* Scene() const { return View->GetScene(); }
  TkvSceneWindow* Window() const { return View->GetSceneWindow(); }
  TkvGraphicObject* Legend() const { return Plan->GetLegend(); }
  TkvLayer* Layer(const char* key) const { return Plan->FindLayer(QString::fromUtf8(key)); }

  QPoint At(double x, double y) const {
    const TPoint3 p(x, y, 0);
    QPoint window;
    // Rounds to a whole pixel, which is why tests compare clicked positions with a tolerance.
    Scene()->SceneToScreen(&p, window);
    return window;
  }
  void MoveTo(double x, double y) {
    const QPoint at = At(x, y);
    // A move with no button held, delivered straight to the window before sendEvent returns.
    QMouseEvent event(QEvent::MouseMove, at, Window()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Window(), &event);
  }
  void ClickAt(double x, double y) {
    // The cursor is brought there first, because the commands also follow its movement and not
    // only the clicks.
    MoveTo(x, y);
    QTest::mouseClick(Window(), Qt::LeftButton, {}, At(x, y));
    QApplication::processEvents();
  }
  void Key(Qt::Key key) {
    QTest::keyClick(Window(), key);
    QApplication::processEvents();
  }
  // What the scene window shows, painted now: window pixels.
  QImage Grab() {
    // The picture is drawn by a child of the scene window; without one the result is a null image.
    auto* widget = Window()->findChild<TkvOGLSceneWidget*>();
    if (!widget) return QImage();
    widget->update();
    QApplication::processEvents();
    return widget->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  }

  template <class T>
  T* Place(double x, double y) {
    // The object gets its point before it joins the plan, so the plan receives it already in
    // place.
    T* object = KvNewGraphic<T>(Plan);
    object->EnsureFirstVertex()->SetXYZ(x, y, 0);
    object->SetParent(Plan);
    return object;
  }

  std::unique_ptr<TIndastrialRiskMap> View;
  T_kv_IndastrialMap* Plan = nullptr;
  // The reply to every question; set it to false before the action to refuse.
  bool Answer = true;
  QStringList Questions;
  QStringList Messages;

private:
  TkvQuestionHandler FOldQuestion;
  TkvMessageAnswerer FOldAnswerer;
};

// Pixels near the colour (r, g, b) in the rectangle.
inline int CountNear(const QImage& image, const QRect& area, int r, int g, int b, int tolerance = 40) {
  int n = 0;
  // Clipped to the image, so pixel() is not called outside it. An area wholly outside leaves
  // nothing to loop over and gives 0.
  const QRect a = area.intersected(image.rect());
  for (int y = a.top(); y <= a.bottom(); ++y)
    for (int x = a.left(); x <= a.right(); ++x) {
      const QRgb p = image.pixel(x, y);
      // Each channel is judged alone and the limits count as near: with a tolerance of 40, a red
      // of 200 accepts 160 to 240.
      n += std::abs(qRed(p) - r) <= tolerance && std::abs(qGreen(p) - g) <= tolerance && std::abs(qBlue(p) - b) <= tolerance;
    }
  return n;
}

}  // namespace kvindplanviewtest
