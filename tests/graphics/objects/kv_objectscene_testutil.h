#pragma once
// The drawing-object tests' fixture: a recording scene of its own kind over a test
// surface, the objects a test made (freed after it) and one object drawn on a clear log.

#include "graphics/engine/kv_fonts.h"
#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_scene.h"

#include "kv_test_scenes.h"

#include <gtest/gtest.h>

#include <vector>

namespace kvobjecttest {

template <class TScene = kvscenetest::RecordingScene>
class ObjectSceneTest : public ::testing::Test {
protected:
  // 800 x 400 pixels over 40 x 20 units: 20 pixels per unit.
  void SetUp() override { Show(800, 400, 40, 20); }
  void TearDown() override {
    for (TkvGraphicObject* o : Made) TkvGraphicObject::Free(o);
  }
  void Show(int width, int height, double extentX, double extentY) {
    SetScreenPixelsPerInchY(96);
    Scene.SetDC(&Surface);
    Scene.SetViewportSize(width, height);
    Scene.SetExtents2D(extentX, extentY);
  }
  template <class T>
  T* Make() {
    T* o = KvNewGraphic<T>();
    Made.push_back(o);
    return o;
  }
  void Draw(TkvGraphicObject* o) {
    Scene.ClearLog();
    o->Draw(&Scene);
  }
  kvscenetest::TestSurface Surface;
  TScene Scene;
  std::vector<TkvGraphicObject*> Made;
};

}  // namespace kvobjecttest
