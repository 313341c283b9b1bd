#pragma once
// The scale ruler the map view places over every drawing: a ruler of fixed screen length
// in the view's upper right corner, labelled with the length it covers in drawing units.
// A system object: it has no class key and is never stored.

#include "graphics/engine/kv_fontdata.h"
#include "graphics/engine/kv_graphicobject.h"

#include <QString>

#include <memory>

class TkvFont;

class TkvScaleRuler : public TkvGraphicObject {
public:
  explicit TkvScaleRuler(TkvGraphicObject* owner = nullptr);
  ~TkvScaleRuler() override;

  QString ClassName() const override { return QStringLiteral("TkvScaleRuler"); }

  // Nothing when unchanged; the label has 2 decimals, 4 below 0.01.
  void SetSceneLength(double length);
  double GetSceneLength() const { return FSceneLength; }
  const QString& GetLabel() const { return FLabel; }
  // Made on first use (a font needs the font manager).
  TkvFont* GetFont();
  const TkvTextAnchor& GetAnchor() const { return FAnchor; }

  // Pixels.
  qint32 GetLength() const { return FLength; }
  void SetLength(qint32 pixels) { FLength = pixels; }
  qint32 GetRightMargin() const { return FRightMargin; }
  qint32 GetTopMargin() const { return FTopMargin; }
  qint32 GetTickHeight() const { return FTickHeight; }

  static constexpr float FontPixels = 14;

protected:
  void DoDraw(TkvScene* scene) override;

private:
  std::unique_ptr<TkvFont> FFont;
  TkvTextAnchor FAnchor;
  qint32 FLength = 100;
  qint32 FRightMargin = 20;
  qint32 FTopMargin = 20;
  qint32 FTickHeight = 5;
  double FSceneLength = 0;
  QString FLabel;
};
