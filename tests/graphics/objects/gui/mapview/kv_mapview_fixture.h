#pragma once
// The map-view frame under Xvfb (xcb) over a drawing that makes lines for pasted lines,
// bound without a history: (-15, -15) .. (15, 15) over the scene window, mouse and keys at
// drawing coordinates, message boxes and questions answered.

#include "core/kv_history.h"
#include "core/kv_question.h"
#include "graphics/engine/kv_map.h"
#include "graphics/engine/kv_points.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/engine/kv_sceneselection.h"
#include "graphics/objects/gui/kv_fr_mapview.h"
#include "graphics/objects/kv_graphicsstartup.h"
#include "graphics/objects/gui/kv_oglscenewidget.h"
#include "graphics/objects/kv_lines.h"
#include "graphics/objects/opengl/kv_oglscene.h"
#include "ui/kv_msgbox.h"

#include <QApplication>
#include <QPushButton>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace kvmapviewtest {

// A drawing that makes lines for pasted lines.
class TPasteMap : public TkvMap {
public:
  using TkvMap::TkvMap;
  TkvGraphicObject* CreateObjectForTypeKey(const QString& typeKey) override {
    return typeKey == LineKey() ? KvNewGraphic<TkvLine>(this) : nullptr;
  }
  static QString LineKey() {
    TkvLine* line = KvNewGraphic<TkvLine>(nullptr);
    const QString key = line->GetTypeKey();
    TkvGraphicObject::Free(line);
    return key;
  }
};

// Acts on the modal dialog of the type once its loop runs; closes it if the action did not.
// (polled: a dialog opened by a posted call shows later).
template <class D>
void WhenShown(std::function<void(D*)> act) {
  auto* timer = new QTimer();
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

class MapViewTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { KvInstallOGLGraphics(); }

  void SetUp() override {
    ASSERT_NE(CreateSharedGLContext(), nullptr) << "run under Xvfb with QT_QPA_PLATFORM=xcb";
    // the scale ruler writes its label
    GetOGLFontManager(true);
    FOldQuestion = SetKvQuestionHandler([this](const QString& text, const QString& caption) {
      Questions << caption + ": " + text;
      return Answer;
    });
    FOldAnswerer = SetKvMessageAnswerer([this](TkvMessageKind, const QString& text, const QString&, QMessageBox::StandardButtons) {
      Messages << text;
      return int(QMessageBox::Ok);
    });
    View = std::make_unique<Tfr_kv_MapView>();
    View->resize(300, 330);
    Map = KvNewGraphic<TPasteMap>(nullptr);
    View->SetMap(Map);
    View->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(View.get()));
    View->activateWindow();
    QApplication::processEvents();
    // (-15, -15) .. (15, 15) over the window, whatever the zoom to the empty drawing did
    Scene()->SetExtents2D(30, 30);
    TkvPoint centre;
    centre.SetXYZ(0, 0, 0);
    Scene()->SetCenterPoint(&centre);
    View->GetSceneWindow()->setFocus();
    QApplication::processEvents();
  }
  void TearDown() override {
    View.reset();
    TkvGraphicObject::Free(Map);
    SetKvQuestionHandler(FOldQuestion);
    SetKvMessageAnswerer(FOldAnswerer);
  }

  TkvScene* Scene() const { return View->GetScene(); }
  TkvSceneWindow* Window() const { return View->GetSceneWindow(); }
  TkvEditHistory* History() const { return View->GetMapHistory(); }
  int UndoCount() const { return History()->GetItems()->GetUndoCount(); }

  QPoint At(double x, double y) const {
    const TPoint3 p(x, y, 0);
    QPoint window;
    Scene()->SceneToScreen(&p, window);
    return window;
  }
  void MoveTo(const QPoint& at, Qt::MouseButtons buttons = Qt::NoButton) {
    QMouseEvent event(QEvent::MouseMove, at, Window()->mapToGlobal(at), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(Window(), &event);
  }
  void ClickAt(double x, double y, Qt::KeyboardModifiers modifiers = {}) {
    MoveTo(At(x, y));
    QTest::mouseClick(Window(), Qt::LeftButton, modifiers, At(x, y));
    QApplication::processEvents();
  }
  // The scene window takes moves only with the focus, which a closed dialog gives back late.
  void FocusScene() {
    View->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(View.get()));
    Window()->setFocus();
    QApplication::processEvents();
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(Window(), key, modifiers);
    QApplication::processEvents();
  }
  TkvLine* AddLine(const TPoint3& a, const TPoint3& b) {
    TkvLine* line = KvNewGraphic<TkvLine>(Map);
    line->GetPoints()->SetCount(2);
    line->GetPoints()->GetItem(0)->SetPoint(a);
    line->GetPoints()->GetItem(1)->SetPoint(b);
    line->SetParent(Map);
    return line;
  }
  static TPoint3 Vertex(TkvGraphicObject* object, int index) { return object->GetPoints()->GetItem(index)->GetPoint(); }
  int SelectedCount() const { return Scene()->GetSelection()->GetCount(); }

  std::unique_ptr<Tfr_kv_MapView> View;
  TPasteMap* Map = nullptr;
  bool Answer = true;
  QStringList Questions;
  QStringList Messages;

private:
  TkvQuestionHandler FOldQuestion;
  TkvMessageAnswerer FOldAnswerer;
};

inline void ExpectNear(const TPoint3& p, double x, double y, double tolerance = 1e-6) {
  EXPECT_NEAR(p.X, x, tolerance);
  EXPECT_NEAR(p.Y, y, tolerance);
}

}  // namespace kvmapviewtest
