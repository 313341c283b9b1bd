#pragma once
// Multi-line text laid out as a tree of pieces: the area splits its text into
// paragraphs, a paragraph too wide for the area into rows. Every piece has a position
// relative to its parent, a size and the span of the area's text it shows, so the text
// is drawn piece by piece at the accumulated positions.

#include "graphics/engine/kv_geometry.h"
#include "graphics/engine/kv_textsize.h"

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <memory>
#include <vector>

class TkvTextItem;

// Bits of TkvTextItem flags.
enum : int { tifRowStart = 0 };

// The class an item's children must belong to: its name for messages and the test.
// No test accepts any item.
struct TkvTextItemClass {
  QString Name;
  bool (*Accepts)(const TkvTextItem* item) = nullptr;

  template <class T>
  static TkvTextItemClass Of() {
    return {T::StaticClassName(), [](const TkvTextItem* item) { return dynamic_cast<const T*>(item) != nullptr; }};
  }
};

// --- TkvTextItem

class TkvTextItem {
public:
  // The item is appended to the parent's children.
  explicit TkvTextItem(TkvTextItem* parent = nullptr);
  TkvTextItem(const TkvTextItem&) = delete;
  TkvTextItem& operator=(const TkvTextItem&) = delete;
  // Frees the children, then leaves the parent.
  virtual ~TkvTextItem();

  static QString StaticClassName() { return QStringLiteral("TkvTextItem"); }
  virtual QString ClassName() const { return StaticClassName(); }

  // A new item with this one as parent.
  virtual TkvTextItem* CreateChild();
  // Sets the span item shows; a null text or a count of 0 or less gives an empty span.
  virtual void AssignText(TkvTextItem* item, const QChar* text, int count);
  virtual TkvTextItemClass GetChildClass() const { return {}; }
  // Frees every child.
  virtual void Clear();

  // A child made by CreateChild; one of a class GetChildClass refuses is freed and raises.
  TkvTextItem* AddChild();
  // Nothing when this already is the item's parent; else it leaves its parent for this.
  // Raises for the item itself or one of this item's ancestors.
  void InsertChild(TkvTextItem* item);
  // Only for own children; the list goes with the last one.
  void RemoveChild(TkvTextItem* item);
  int ChildCount() const { return FChildren ? int(FChildren->size()) : 0; }
  TkvTextItem* Children(int index) const;
  bool HasChildList() const { return FChildren != nullptr; }
  TkvTextItem* GetParent() const { return FParent; }

  const TPoint2F& GetPosition() const { return FPosition; }
  void SetPosition(const TPoint2F& position) { FPosition = position; }
  const TkvTextSize& GetSize() const { return FSize; }
  void SetSize(const TkvTextSize& size) { FSize = size; }
  quint8 GetFlags() const { return FFlags; }
  bool HasFlag(int bit) const { return (FFlags >> bit) & 1; }
  void SetFlag(int bit, bool on);

  // The span of the area's text; valid while that text is unchanged.
  const QChar* GetTextStart() const { return FTextStart; }
  int GetTextCount() const { return FTextCount; }
  QStringView GetTextView() const { return {FTextStart, FTextCount}; }

  // Places the children in rows, children's own rows first. With metrics rows are a full
  // line step apart, else a row's height apart; bottom-up rows go towards falling y. The
  // item's height sums the rows' heights without the gaps between them.
  void LayoutRows(const TkvLineMetrics* metrics, bool bottomUp);
  // alignment 0 left, 1 centre, 2 right within width; offset is the absolute x of the
  // parent. Children follow with this item's x added to the offset.
  void AlignChildren(int alignment, float width, float offset);

private:
  friend class TkvTextArea;

  TkvTextItem* FParent = nullptr;
  std::unique_ptr<std::vector<TkvTextItem*>> FChildren;
  TPoint2F FPosition;
  TkvTextSize FSize;
  quint8 FFlags = 0;
  const QChar* FTextStart = nullptr;
  int FTextCount = 0;
};

// --- TkvTextArea

// The width and height limits; 0 or less means none.
struct TkvTextBounds {
  float Width = 0;
  float Height = 0;
};

class TkvTextArea : public TkvTextItem {
public:
  TkvTextArea() = default;

  static QString StaticClassName() { return QStringLiteral("TkvTextArea"); }
  QString ClassName() const override { return StaticClassName(); }

  void Clear() override;

  // Not owned; needed only while laying out. A new driver fills the line metrics.
  TkvTextSizeDriver* GetDriver() const { return FDriver; }
  void SetDriver(TkvTextSizeDriver* driver);
  const QString& GetText() const { return FText; }
  // Frees the layout; Layout builds a new one.
  void SetText(const QString& text);

  const TkvTextBounds& GetBounds() const { return FBounds; }
  void SetBounds(const TkvTextBounds& bounds) { FBounds = bounds; }
  bool GetWordWrap() const { return FWordWrap; }
  void SetWordWrap(bool wordWrap) { FWordWrap = wordWrap; }
  // 0 none, 1 centre, 2 right.
  qint32 GetHAlign() const { return FHAlign; }
  void SetHAlign(qint32 align) { FHAlign = align; }
  // 1 top, 2 centre, 3 bottom.
  qint32 GetVAlign() const { return FVAlign; }
  void SetVAlign(qint32 align) { FVAlign = align; }
  // Rows go towards falling y, as in y-up drawing coordinates.
  bool GetBottomUp() const { return FBottomUp; }
  void SetBottomUp(bool bottomUp) { FBottomUp = bottomUp; }

  const TkvLineMetrics& GetLineMetrics() const { return FLineMetrics; }
  qint32 GetLineCount() const { return FLineCount; }
  // -1 until a layout needed it.
  float GetEmptyLineHeight() const { return FEmptyLineHeight; }

  // Rebuilds the tree of paragraphs and rows from the text; raises without a driver.
  void Layout();

private:
  void LayoutParagraphs();
  void MeasureInto(TkvTextItem* item, const QChar* text, int count, bool wrap);
  void WrapInto(TkvTextItem* item, const QChar* text, int count);
  float EmptyLineHeight();
  // Paragraphs one under another, then the area's y by VAlign and the height limit.
  void PlaceParagraphs();

  TkvTextSizeDriver* FDriver = nullptr;
  QString FText;
  TkvTextBounds FBounds;
  bool FWordWrap = false;
  qint32 FHAlign = 0;
  qint32 FVAlign = 1;
  bool FBottomUp = false;
  TkvLineMetrics FLineMetrics;
  qint32 FLineCount = 0;
  float FEmptyLineHeight = -1;
};
