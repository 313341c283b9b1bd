/*
 * Splits text into paragraphs and rows, measures them through a driver and places them relative to
 * their parents. Layout frees the old tree, then LayoutParagraphs adds one child per paragraph and
 * MeasureInto sizes it, handing a paragraph that is too wide to WrapInto, which calls MeasureInto
 * again for each row. LayoutRows then sums the rows, and PlaceParagraphs and AlignChildren set the
 * final offsets. Parents own their children, and the spans point into the area's own text, so the
 * tree must go before that text changes.
 */
#include "graphics/engine/kv_textlayout.h"

#include "graphics/engine/kv_gconsts.h"
#include "platform/sysutils.h"

#include <algorithm>

namespace {

bool IsTextLineBreak(QChar c) { return c == u'\r' || c == u'\n'; }

bool IsTextWrapSeparator(QChar c) {
  return c == u' ' || c == u'-' || c == u':' || c == u'\t' || IsTextLineBreak(c);
}

}  // namespace

// --- TkvTextItem

TkvTextItem::TkvTextItem(TkvTextItem* parent) {
  if (parent) parent->InsertChild(this);
}

TkvTextItem::~TkvTextItem() {
  // The children go while this item is still whole, as each one's destructor calls RemoveChild on
  // it.
  TkvTextItem::Clear();
  if (FParent) FParent->RemoveChild(this);
}

TkvTextItem* TkvTextItem::CreateChild() { return new TkvTextItem(this); }

void TkvTextItem::AssignText(TkvTextItem* item, const QChar* text, int count) {
  if (!text || count <= 0) {
    text = nullptr;
    count = 0;
  }
  item->FTextStart = text;
  item->FTextCount = count;
}

void TkvTextItem::Clear() {
  // Each child takes itself out of the list, and the last one takes the list.
  while (FChildren) delete FChildren->back();
}

TkvTextItem* TkvTextItem::AddChild() {
  TkvTextItem* child = CreateChild();
  const TkvTextItemClass expected = GetChildClass();
  if (expected.Accepts && !expected.Accepts(child)) {
    // The name is read before the delete, which also takes the child out of its parent's list.
    const QString name = child->ClassName();
    delete child;
    throw Exception(Format(QString::fromUtf8(KVG_ERR_INCOPATIBLE_CLASSES), {expected.Name, name}));
  }
  // Made with another parent or none: it still has to become ours.
  InsertChild(child);
  return child;
}

void TkvTextItem::InsertChild(TkvTextItem* item) {
  if (!item || item->FParent == this) return;
  // A loop in the tree would free and lay out forever.
  for (const TkvTextItem* p = this; p; p = p->FParent) {
    // Checked before the item leaves its old parent, so a refused insert changes nothing.
    if (p == item) throw Exception(QString::fromUtf8(KVG_ERR_SELF_REFERENCE));
  }
  if (item->FParent) item->FParent->RemoveChild(item);
  if (!FChildren) FChildren = std::make_unique<std::vector<TkvTextItem*>>();
  FChildren->push_back(item);
  item->FParent = this;
}

void TkvTextItem::RemoveChild(TkvTextItem* item) {
  if (!item || item->FParent != this) return;
  item->FParent = nullptr;
  if (!FChildren) return;
  auto it = std::find(FChildren->begin(), FChildren->end(), item);
  if (it != FChildren->end()) FChildren->erase(it);
  // Dropping the empty list is what ends the loop in Clear.
  if (FChildren->empty()) FChildren.reset();
}

TkvTextItem* TkvTextItem::Children(int index) const {
  if (index < 0 || index >= ChildCount()) {
    throw Exception(Format(QString::fromUtf8(KVG_ERR_INVALID_INDEX), {index}));
  }
  return (*FChildren)[size_t(index)];
}

void TkvTextItem::SetFlag(int bit, bool on) {
  // Flags are eight bits wide, so bit must be 0 to 7.
  const auto mask = quint8(1u << bit);
  FFlags = on ? quint8(FFlags | mask) : quint8(FFlags & ~mask);
}

void TkvTextItem::LayoutRows(const TkvLineMetrics* metrics, bool bottomUp) {
  // A leaf keeps the size it was measured with.
  if (!FChildren) return;
  FSize.Width = 0;
  FSize.Height = 0;
  const float sign = bottomUp ? -1.0f : 1.0f;
  float x = 0, y = 0, rowHeight = 0, rowWidth = 0;
  for (TkvTextItem* child : *FChildren) {
    child->LayoutRows(metrics, bottomUp);
    if (child->HasFlag(tifRowStart)) {
      // With line height 10 and gap 2, three rows of height 10 start at y 0, 12 and 24, while the
      // item's height becomes 30.
      y += (metrics ? metrics->LineHeight + metrics->LineGap : rowHeight) * sign;
      FSize.Height += rowHeight;
      x = 0;
      rowHeight = 0;
      rowWidth = 0;
    }
    child->FPosition = {x, y};
    rowHeight = std::max(rowHeight, child->FSize.Height);
    x += child->FSize.Width;
    rowWidth += child->FSize.Width;
    FSize.Width = std::max(FSize.Width, rowWidth);
  }
  FSize.Height += rowHeight;
}

// Subtracting the parent's absolute x centres each level on the full width. For width 100, an area
// 80 wide gets x 10; its paragraph 60 wide gets 50 - 30 - 10 = 10, so it starts at 20 and ends at
// 80.
void TkvTextItem::AlignChildren(int alignment, float width, float offset) {
  const float own = FParent ? offset : 0.0f;
  switch (alignment) {
    case 0: FPosition.X = 0; break;
    case 1: FPosition.X = width / 2 - FSize.Width / 2 - own; break;
    case 2: FPosition.X = width - FSize.Width - own; break;
    default: break;
  }
  if (!FChildren) return;
  for (TkvTextItem* child : *FChildren) child->AlignChildren(alignment, width, offset + FPosition.X);
}

// --- TkvTextArea

void TkvTextArea::Clear() {
  TkvTextItem::Clear();
  FLineCount = 0;
}

void TkvTextArea::SetDriver(TkvTextSizeDriver* driver) {
  if (driver == FDriver) return;
  FDriver = driver;
  // A null driver leaves the last metrics in place.
  if (FDriver) FDriver->GetLineMetrics(FLineMetrics);
}

void TkvTextArea::SetText(const QString& text) {
  // The spans point into the old text, so the tree goes before the text is replaced.
  Clear();
  FText = text;
}

void TkvTextArea::Layout() {
  Clear();
  if (FText.isEmpty()) return;
  if (!FDriver) throw Exception(QString::fromUtf8(KVG_ERR_UNKNOWN_TEXT_DRIVER));
  FSize = {};
  FPosition = {};
  // The cached height may come from another driver, so each layout measures it afresh.
  FEmptyLineHeight = -1;
  LayoutParagraphs();
  // A single line is as high as its own ascent and descent, not the font's line height.
  if (FLineCount == 1) {
    TkvTextItem* paragraph = Children(0);
    paragraph->FSize.Height = paragraph->FSize.Ascent + paragraph->FSize.Descent;
    FSize.Height = paragraph->FSize.Height;
  }
  if (HasChildList()) PlaceParagraphs();
  if (FHAlign != 0) AlignChildren(FHAlign, FBounds.Width, 0);
}

// A break ends a paragraph and does not open another: "a\n" gives one, "a\n\nb" gives three with
// an empty one in the middle.
void TkvTextArea::LayoutParagraphs() {
  const QChar* text = FText.constData();
  const int length = int(FText.size());
  int pos = 0;
  while (pos < length) {
    const int start = pos;
    while (pos < length && !IsTextLineBreak(text[pos])) ++pos;
    const int count = pos - start;
    // One break: CR, LF, CR LF or LF CR; a repeated character is the next break.
    if (pos < length) {
      const QChar first = text[pos++];
      if (pos < length && IsTextLineBreak(text[pos]) && text[pos] != first) ++pos;
    }

    // Counts the paragraph's first row; WrapInto counts the rest.
    ++FLineCount;
    TkvTextItem* paragraph = AddChild();
    paragraph->SetFlag(tifRowStart, true);
    MeasureInto(paragraph, text + start, count, true);
    paragraph->LayoutRows(&FLineMetrics, FBottomUp);
    FSize.Height += paragraph->FSize.Height;
    if (ChildCount() > 1) FSize.Height += FLineMetrics.LineGap;
    FSize.Width = std::max(FSize.Width, paragraph->FSize.Width);
  }
}

float TkvTextArea::EmptyLineHeight() {
  // Negative means not measured yet in this layout.
  if (FEmptyLineHeight < 0) {
    static const QChar crlf[2] = {u'\r', u'\n'};
    TkvTextSize size;
    FDriver->MeasureText(crlf, 2, size);
    FEmptyLineHeight = size.Height;
  }
  return FEmptyLineHeight;
}

void TkvTextArea::MeasureInto(TkvTextItem* item, const QChar* text, int count, bool wrap) {
  if (!text || count <= 0) {
    if (item->FSize.Height <= 0) item->FSize.Height = EmptyLineHeight();
    return;
  }
  TkvTextSize size;
  FDriver->MeasureText(text, count, size);
  // Rows come in with wrap false, so a row that measures wider than the limit as a whole is not
  // split again without end.
  if (wrap && FWordWrap && FBounds.Width > 0 && size.Width > FBounds.Width) {
    // The rows set width and height; ascent and descent stay for a text that still
    // makes one row (single-character widths may sum below the measured width).
    item->FSize = size;
    WrapInto(item, text, count);
    return;
  }
  item->FSize = size;
  // Every row gets the font's line height, whatever its glyphs measure, so rows are evenly high.
  item->FSize.Height = FLineMetrics.LineHeight;
  FSize.Width = std::max(FSize.Width, item->FSize.Width);
  AssignText(item, text, count);
}

// Fills each row character by character up to the limit. With a limit of 5 and characters 1 wide,
// "ab cdef" becomes "ab " and "cdef", while "abcdefg", having no separator, is cut into "abcde"
// and "fg".
void TkvTextArea::WrapInto(TkvTextItem* item, const QChar* text, int count) {
  const float limit = FBounds.Width;
  int pos = 0;
  bool firstRow = true;
  while (pos < count) {
    const int start = pos;
    int end = count;
    int breakAt = -1;
    bool inSeparators = false;
    float width = 0;
    for (int i = start; i < count; ++i) {
      if (IsTextWrapSeparator(text[i])) {
        inSeparators = true;
      } else if (inSeparators) {
        // A row may break where a word starts after separators, so these stay at the end of the
        // row before.
        breakAt = i;
        inSeparators = false;
      }
      TkvTextSize one;
      FDriver->MeasureText(text + i, 1, one);
      if (width + one.Width > limit) {
        if (i == start) {
          // A character wider than the limit still gets a row, or pos would never advance.
          end = i + 1;
        } else if (!inSeparators && breakAt >= 0) {
          end = breakAt;
        } else {
          // No earlier break, or the overflow is itself a separator: cut right here, and that
          // character opens the next row.
          end = i;
        }
        break;
      }
      width += one.Width;
    }

    TkvTextItem* row = item->AddChild();
    // The first row needs no flag, as LayoutRows starts at y 0, and its line is already counted.
    if (!firstRow) {
      row->SetFlag(tifRowStart, true);
      ++FLineCount;
    }
    firstRow = false;
    MeasureInto(row, text + start, end - start, false);
    pos = end;
  }
}

void TkvTextArea::PlaceParagraphs() {
  float y = 0;
  for (int i = 0; i < ChildCount(); ++i) {
    TkvTextItem* paragraph = Children(i);
    paragraph->FPosition.Y = FBottomUp ? -y : y;
    y += paragraph->FSize.Height + FLineMetrics.LineGap;
  }
  const float h = FBounds.Height;
  if (!FBottomUp) {
    if (h > 0) {
      if (FVAlign == 2) FPosition.Y = h / 2 - FSize.Height / 2;
      // With a limit of 100 and text 40 high, centre gives y 30 and bottom 60.
      if (FVAlign == 3) FPosition.Y = h - FSize.Height;
    } else {
      // Without a height limit y 0 is the anchor: 1 ends the text there, 2 centres it there and 3
      // leaves it starting there.
      if (FVAlign == 1) FPosition.Y = -FSize.Height;
      if (FVAlign == 2) FPosition.Y = -FSize.Height / 2;
    }
    return;
  }
  if (h <= 0) return;
  const TkvTextItem* single = FLineCount == 1 ? Children(0) : nullptr;
  // Bottom-up positions refer to the first baseline, hence the ascent. With limit 100, height 40
  // and ascent 8, centre gives 50 + 20 - 8 = 62, so the text spans 70 down to 30.
  const float ascent = single ? single->FSize.Ascent : FLineMetrics.Ascent;
  switch (FVAlign) {
    case 1: FPosition.Y = h - ascent; break;
    case 2: FPosition.Y = h / 2 + FSize.Height / 2 - ascent; break;
    case 3: FPosition.Y = single ? single->FSize.Descent : FSize.Height - FLineMetrics.Ascent; break;
    default: break;
  }
}
