#pragma once
// The key of a drawing: a framed box with a title row and one row per visible entry, a
// symbol at the left of each row (drawn by subclasses) and its caption beside it. The
// size is set in drawing units; the row height follows from the height, so the rows keep
// their height when entries come and go and the box grows or shrinks with them.

#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_handles.h"
#include "platform/collection.h"

#include <memory>

class TkvFont;
class TkvLegend;
class TkvLegendItems;

extern const char* const KvLegendErrNoLegend;  // "Коллекция не принадлежит легенде."

class TkvLegendItem : public TCollectionItem {
public:
  explicit TkvLegendItem(TCollection* collection = nullptr) : TCollectionItem(collection) {}

  // The collection's legend; none outside a legend's collection.
  TkvLegend* GetLegend() const;
  QString GetDisplayName() const override { return FCaption; }
  const QString& GetCaption() const { return FCaption; }
  void SetCaption(const QString& caption);
  bool GetVisible() const { return FVisible; }
  void SetVisible(bool visible);
  qint32 Tag = 0;

  virtual void DrawSymbol(TkvScene* scene, const TRect2& rect);

private:
  QString FCaption;
  bool FVisible = true;
};

class TkvLegendItems : public TTypedCollection<TkvLegendItem> {
public:
  // None raises KvLegendErrNoLegend.
  explicit TkvLegendItems(TkvLegend* legend);
  TkvLegend* GetLegend() const { return FLegend; }
  TkvLegendItem* AddItem(const QString& caption, qint32 tag);
  int VisibleCount() const;

private:
  TkvLegend* FLegend;
};

class TkvLegend : public TkvGraphicObject {
public:
  explicit TkvLegend(TkvGraphicObject* owner = nullptr);
  ~TkvLegend() override;

  QString ClassName() const override { return QStringLiteral("TkvLegend"); }
  QString GetDisplayName() const override { return Title; }

  TkvLegendItems* Items() const { return FItems.get(); }
  // Made on first use (it needs the font manager); its height follows the row height.
  TkvFont* GetFont();
  float GetFontHeight() const { return float(FRowHeight * 0.85); }
  qint32 GetDisplayMode() const { return FDisplayMode; }
  void SetDisplayMode(qint32 mode);
  double GetWidth() const { return FWidth; }
  void SetWidth(double width);
  double GetHeight() const { return FHeight; }
  double GetRowHeight() const { return FRowHeight; }
  void SetRowHeight(double height);
  // Nothing for the current size or a side not above 0; a new height sets the row height.
  void SetSize(double width, double height);
  // The box's top-right corner.
  TPoint3 GetSizeCorner();
  void DrawTextInRect(TkvScene* scene, const TRect2& rect, const QString& text);

  quint32 EmptyTextColor = 0x000080;
  QString Title = QStringLiteral("Условные обозначения");
  QString EmptyText = QStringLiteral("Нет данных");
  TRect2 Margins{0.1, 0.1, 0.1, 0.1};
  TRect2 Padding{0.1, 0.1, 0, 0.1};
  double SymbolShare = 0.3;

  virtual void DrawItemSymbol(TkvLegendItem* /*item*/, TkvScene* /*scene*/, const TRect2& /*rect*/) {}
  void CreateHandles(TKvHandleContainer* container) override;

protected:
  void DoDraw(TkvScene* scene) override;
  void DoScale(const TPoint3& factors) override;

private:
  double RowsFactor(int rows) const { return Margins.Y1 + Margins.Y2 + Padding.Y1 + Padding.Y2 + rows + 1; }

  std::unique_ptr<TkvFont> FFont;
  std::unique_ptr<TkvLegendItems> FItems;
  qint32 FDisplayMode = 0;
  double FWidth = 3.0;
  double FHeight = 1.0;
  double FRowHeight = 0.1;
};

// Stands at the legend's top-right corner; dragging it sets the size, Esc restores it.
class TKvLegendSizeHandle : public TKvGraphicHandle {
public:
  explicit TKvLegendSizeHandle(TKvHandleContainer* container);
  QString ClassName() const override { return QStringLiteral("TKvLegendSizeHandle"); }
  const TSize2& GetStartSize() const { return FStartSize; }
  const TSize2& GetNewSize() const { return FNewSize; }

  void DoDragStart() override;
  void DoDrag(const TPoint3& point) override;
  void ApplyPosition(const TPoint3& point) override;
  void MoveHandleTo(const TPoint3& point) override;

protected:
  void ApplyTranslation(TkvScene* scene, double x, double y, double z) override;

private:
  TkvWeakRef<TkvGraphicObject> FLegend;
  TSize2 FStartSize{0, 0};
  TSize2 FNewSize{0, 0};
};
