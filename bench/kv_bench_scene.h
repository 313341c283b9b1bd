#pragma once
// A scene for the graphics benchmarks: draws nothing, counts what it is asked to draw
// and how often it paints, so the figures measure the engine and not a renderer.

#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_scene.h"

#include <QImage>

namespace kvbench {

class TCountingScene : public TkvScene {
public:
  qint64 Vertices = 0;
  qint64 Primitives = 0;
  int Paints = 0;
  void Paint() override {
    ++Paints;
    TkvScene::Paint();
  }
  void SetPenColor(quint32, quint8) override {}
  void SetBrushColor(quint32, quint8) override {}
  void BeginPrimitive(qint32) override { ++Primitives; }
  void DrawPrimitive(TkvPrimitiveArray*) override { ++Primitives; }
  void DrawTo(QImage&) override {}
  void SetBlending(bool) override {}
  void EndPrimitive() override {}
  void PopMatrix() override {}
  void PushMatrix() override {}
  void Rotate(double, double, double, double) override {}
  void SaveCurrentViewToJPG(const QString&) override {}
  void Scale(double, double, double) override {}
  void SceneToScreen(const TPoint3*, QPoint&) override {}
  void SetLineStipple(quint16, qint32) override {}
  void SetLineWidth(double) override {}
  void Translate(double, double, double) override {}
  void Vertex2D(double, double) override { ++Vertices; }
  void Vertex2DV(const TPoint2*) override { ++Vertices; }
  void Vertex3D(double, double, double) override { ++Vertices; }
  void Vertex3DV(const TPoint3*) override { ++Vertices; }
};

// A drawing-sized tree: layer l holds a band of height 10 at y = 10 l, line i of it
// (made as TLine, constructed with its owner) starts at x = i. Root and layers pass
// selection on to their children.
template <class TLine>
TkvGraphicObject* BuildBandDrawing(int layers, int perLayer) {
  auto* root = KvNewGraphic<TkvGraphicObject>();
  root->SetSelectMode(3);
  for (int l = 0; l < layers; ++l) {
    auto* layer = KvNewGraphic<TkvGraphicObject>(root);
    root->InsertChild(layer);
    layer->SetSelectMode(3);
    for (int i = 0; i < perLayer; ++i) {
      auto* line = KvNewGraphic<TLine>(layer);
      layer->InsertChild(line);
      const double y = 10.0 * l + (i % 10);
      line->GetPoints()->AddXYZ(i, y, 0);
      line->GetPoints()->AddXYZ(i + 0.8, y + 0.8, 0);
    }
  }
  root->GetBounds();
  return root;
}

}  // namespace kvbench
