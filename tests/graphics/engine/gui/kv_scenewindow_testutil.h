#pragma once
// A scene window shown and focused as a user finds it: 400 × 200 pixels over
// (-20, -10) .. (20, 10) at 10 pixels per unit, with a drawing that answers an undo history,
// and the moves and clicks of a user at scene coordinates. A drawing with layers may take
// the plain drawing's place as the scene's model.

#include "core/kv_history.h"
#include "graphics/engine/gui/kv_scenewindow.h"
#include "graphics/engine/kv_map.h"

#include "kv_handle_scene_testutil.h"
#include "kv_test_scenes.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QTest>

#include <memory>

#include <gtest/gtest.h>

namespace kvscenetest {

// The drawing: answers the history its objects record into (no part of the program makes one).
using THistoryDrawing = kvhandletest::THistoryRoot;

// A drawing with layers that answers an undo history.
class THistoryMap : public TkvMap {
public:
  using TkvMap::TkvMap;
  TkvEditHistory* GetHistory() const override { return History.get(); }
  std::unique_ptr<TkvEditHistory> History = std::make_unique<TkvEditHistory>();
};

// The scene's model for its life: a drawing with a layer and, after it, the work layer.
struct TMapOnScene {
  explicit TMapOnScene(TkvScene* scene) {
    Map = KvNewGraphic<THistoryMap>();
    Other = Map->AddLayer(QStringLiteral("base"), QStringLiteral("Основа"), false, true);
    Work = Map->AddLayer(QStringLiteral("work"), QStringLiteral("Работа"), true, true);
    Map->SetScene(scene);
  }
  ~TMapOnScene() {
    Map->SetScene(nullptr);
    TkvGraphicObject::Free(Map);
  }
  TMapOnScene(const TMapOnScene&) = delete;
  TMapOnScene& operator=(const TMapOnScene&) = delete;

  THistoryMap* Map = nullptr;
  TkvLayer* Other = nullptr;
  TkvLayer* Work = nullptr;
};

class SceneWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    Window = std::make_unique<TkvSceneWindow>();
    Window->resize(400, 200);
    Scene = std::make_unique<RasterScene>(400, 200);
    Window->SetScene(Scene.get());
    Scene->SetExtents2D(40, 20);
    Drawing = KvNewGraphic<THistoryDrawing>();
    Drawing->SetSelectMode(3);
    Scene->SetModelObject(Drawing);
  }
  // After the fixture's own objects are made: the window shown, active and focused.
  void ShowFocused() {
    Window->show();
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    Window->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(Window->hasFocus());
  }
  void TearDown() override {
    Window.reset();
    Scene.reset();  // and what it owns
    TkvGraphicObject::Free(Drawing);
  }

  QPoint At(double x, double y) const {
    const TPoint3 p(x, y, 0);
    QPoint window;
    Scene->SceneToScreen(&p, window);
    return window;
  }
  // The mouse cursor goes there too: the floating editor is placed by it.
  void MoveToPixel(const QPoint& at) {
    QCursor::setPos(Window->mapToGlobal(at));
    QMouseEvent event(QEvent::MouseMove, at, Window->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Window.get(), &event);
  }
  void MoveTo(double x, double y) { MoveToPixel(At(x, y)); }
  // A move to the place first, as the mouse gets there before it clicks.
  void ClickAt(double x, double y) {
    MoveTo(x, y);
    QTest::mouseClick(Window.get(), Qt::LeftButton, {}, At(x, y));
  }
  // The history of the scene's drawing.
  virtual TkvEditHistory* History() const { return Drawing->History.get(); }

  std::unique_ptr<TkvSceneWindow> Window;
  std::unique_ptr<RasterScene> Scene;
  THistoryDrawing* Drawing = nullptr;
};

}  // namespace kvscenetest
