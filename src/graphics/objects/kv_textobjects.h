#pragma once
// The text objects of drawings. So far the multi-line text keeps its text and its frame;
// laying the text out in the frame comes with the text renderer.

#include "graphics/engine/kv_graphicobject.h"

#include <QString>

// --- TkvCustomText

class TkvCustomText : public TkvGraphicObject {
public:
  explicit TkvCustomText(TkvGraphicObject* owner = nullptr) : TkvGraphicObject(owner) {}

  QString ClassName() const override { return QStringLiteral("TkvCustomText"); }

  virtual QString GetText() const { return FText; }
  // An equal text changes nothing.
  virtual void SetText(const QString& text);

private:
  QString FText;
};

// --- TkvMultiLineText

// Placed by its position point, the frame's top-left corner (y grows upwards, so the
// frame extends down and to the right of it).
class TkvMultiLineText : public TkvCustomText {
public:
  explicit TkvMultiLineText(TkvGraphicObject* owner = nullptr) : TkvCustomText(owner) {}

  QString ClassName() const override { return QStringLiteral("TkvMultiLineText"); }
  QString GetClassKey() const override;
  QString GetClassCaption() const override;

  double GetWidth() const { return FWidth; }
  double GetHeight() const { return FHeight; }
  // The frame spanned by two opposite corners; z from the first. Reports a change only
  // when the size changed.
  void SetFrame(const TPoint3& a, const TPoint3& b);

protected:
  // The frame, in the object's own coordinates.
  bool CalcPointsBounds(TkvBounds& bounds) override;
  void DoDraw(TkvScene* scene) override;

private:
  double FWidth = 0;
  double FHeight = 0;
};
