/*
 * Overrides the scene's drawing, matrix and clipping calls with empty bodies, so model code can
 * call them without a picture being made. Whatever is not overridden here still behaves as in
 * TkvScene. The surface beside it supplies a fixed resolution.
 */
#pragma once
// A scene that draws nothing, for tests of models that only need a scene's selection,
// view and handles, never its pixels.

#include <QImage>
#include <QPoint>
#include <QString>

#include "graphics/engine/kv_scene.h"

namespace kvtest {

class TQuietScene : public TkvScene {
public:
  void SetPenColor(quint32, quint8) override {}
  void SetBrushColor(quint32, quint8) override {}
  void BeginPrimitive(qint32) override {}
  void DrawPrimitive(TkvPrimitiveArray*) override {}
  void DrawTo(QImage&) override {}
  void SetBlending(bool) override {}
  void EndPrimitive() override {}
  void PopMatrix() override {}
  void PushMatrix() override {}
  void Rotate(double, double, double, double) override {}
  void SaveCurrentViewToJPG(const QString&) override {}
  void Scale(double, double, double) override {}
  // The output point is still set, so a caller does not read a stale one. Every scene point lands
  // on (0, 0), so screen distances mean nothing here.
  void SceneToScreen(const TPoint3*, QPoint& windowPoint) override { windowPoint = QPoint(); }
  void SetLineStipple(quint16, qint32) override {}
  void SetLineWidth(double) override {}
  void Translate(double, double, double) override {}
  void Vertex2D(double, double) override {}
  void Vertex2DV(const TPoint2*) override {}
  void Vertex3D(double, double, double) override {}
  void Vertex3DV(const TPoint3*) override {}
  // texts and pictures are skipped too (the base raises)
  void SetClipPolygon(const TPoint3*, int) override {}
  void ResetClip() override {}
  void BeginText(const TPoint3*, const TPoint3*) override {}
  void EndText() override {}
  void DrawText(const TPoint3*, const TPoint3*, int, const QChar*) override {}
  void DrawTextEx(const TPoint3*, const QString&) override {}
  void DrawImage(const TSegment3&, TkvTexture*) override {}
};

class TQuietSurface : public TkvDrawSurface {
public:
  // A constant keeps sizes derived from it independent of the machine's screen: at 96 dots per
  // inch, 12 points are 16 pixels.
  double LogicalDpiY() const override { return 96; }
};

}  // namespace kvtest
