#pragma once
// Scaffolding of the handle and editing tests: a drawing root with an undo history of its
// own (nothing in the engine makes one), and a scene fixture fed with the mouse and keys
// as the scene window feeds its handle container.

#include "core/kv_history.h"
#include "graphics/engine/kv_fonts.h"
#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_handles.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/engine/kv_sceneinput.h"

#include "kv_test_scenes.h"

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

namespace kvhandletest {

class THistoryRoot : public TkvGraphicObject {
public:
  TkvEditHistory* GetHistory() const override { return History.get(); }
  std::unique_ptr<TkvEditHistory> History = std::make_unique<TkvEditHistory>();
};

// An 800 × 400 scene showing (-20, -10) .. (20, 10): 20 pixels per unit, so a handle
// marker of 10 pixels is half a unit wide. Its model is a TModel; the container's
// handles follow the cursor unless a test says not.
template <class TModel = TkvGraphicObject>
class HandleSceneFixture : public ::testing::Test {
protected:
  void SetUp() override {
    SetScreenPixelsPerInchY(96);
    Scene = std::make_unique<kvscenetest::RecordingScene>();
    Scene->SetDC(&Surface);
    Scene->SetViewportSize(800, 400);
    Scene->SetExtents2D(40, 20);
    Model = KvNewGraphic<TModel>();
    Scene->SetModelObject(Model);
    Handles()->SetDefaultFollowCursor(true);
  }
  void TearDown() override {
    Scene.reset();
    TkvGraphicObject::Free(Model);
  }
  TKvHandleContainer* Handles() { return Scene->GetHandles(); }
  static QPoint Px(double x, double y) {
    return QPoint(int(std::lround((x + 20) * 20)), int(std::lround(400 - (y + 10) * 20)));
  }
  // The scene input first, then the container.
  void MoveTo(const QPoint& window) {
    TkvSceneInput* input = Scene->GetInput();
    input->MousePos = window;
    input->MouseMove();
    Handles()->MousePos = window;
    Handles()->ScenePoint = input->ScenePoint;
    Handles()->MouseMove();
  }
  void MoveTo(double x, double y) { MoveTo(Px(x, y)); }
  // True when the container consumed the press.
  bool Click(double x, double y, TMouseButton button = mbLeft) {
    MoveTo(x, y);
    Handles()->Button = button;
    Handles()->MouseDown();
    const bool consumed = Handles()->GetTerminated();
    Handles()->MouseUp();
    return consumed;
  }
  // True when the container consumed the key.
  bool PressKey(quint16 key) {
    Handles()->Key = key;
    Handles()->KeyDown();
    return Handles()->Key == 0;
  }

  kvscenetest::TestSurface Surface;
  std::unique_ptr<kvscenetest::RecordingScene> Scene;
  TModel* Model = nullptr;
};

}  // namespace kvhandletest
