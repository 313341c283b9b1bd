/*
 * Edits a text of several lines under a title placed above it, and supplies title placement and
 * size sums for frames that fill their row. ArrangeControls takes the title row off the area and
 * gives the rest to the memo, while FrameHeightFor goes the other way, from a wanted content
 * height to a frame height. Both use the same title row height, so they agree. An event filter on
 * the memo turns leaving it or a commit key into a write of the value.
 */
#include "ui/kv_fr_memo.h"

#include "ui/kv_layout.h"
#include "ui/kv_uiscale.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>

namespace kv_fr_memo_impl {

constexpr int kTitleGap = 2;  // below the text of a title above the control

// An empty title takes no room, not even the gap. A label without a height for the width answers a
// negative number, and its size hint serves instead: a hint of 13 gives a row of 15. The width is
// raised to 1 because a narrow frame can leave zero or less.
int TitleRowHeight(const QLabel* title, int width) {
  if (title->text().isEmpty()) return 0;
  int h = title->heightForWidth(std::max(1, width));
  if (h < 0) h = title->sizeHint().height();
  return h + kTitleGap;
}

}  // namespace kv_fr_memo_impl

void KvSetTitleAtTop(TFr_kv_CustomEditor* frame) {
  QLabel* title = frame->Title();
  // the label is placed by ArrangeControls, not by the left-side rule
  SetKvAlign(title, TkvAlign::alNone);
  title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

int KvPlaceTitleAtTop(TFr_kv_CustomEditor* frame, TkvEditorArea& area) {
  QLabel* title = frame->Title();
  const int h = kv_fr_memo_impl::TitleRowHeight(title, area.Width);
  title->setGeometry(area.Left, area.Top, std::max(0, area.Width), h);
  area.Top += h;
  // May fall below zero in a low frame, so the caller has to apply its own minimum.
  area.Height -= h;
  return h;
}

namespace kv_fr_fill {

// Adds up all that surrounds the content. With no margins, paddings of 2, a title row of 15,
// content of 24 and the bottom line hidden, the sum is 4 + 24 + 15 = 43; the title height replaces
// it if larger.
int FrameHeightFor(const TFr_kv_CustomEditor* frame, int width, int contentHeight) {
  const QMargins m = frame->contentsMargins();
  const TInternalPadding& pad = frame->InternalPadding();
  int areaWidth = width - m.left() - m.right() - pad.Left() - pad.Right();
  // The extra button narrows the area, which can wrap the title onto more lines and so raise the
  // height.
  if (const QToolButton* button = frame->ExtraButton()) areaWidth -= button->width() + pad.Right();
  int h = m.top() + m.bottom() + pad.Top() + pad.Bottom() + contentHeight +
          kv_fr_memo_impl::TitleRowHeight(frame->Title(), areaWidth);
  // isHidden, not isVisible: a child of a frame not yet shown is never visible, yet its room must
  // be counted.
  if (!frame->BottomLine()->isHidden()) h += frame->BottomLine()->height();
  return std::max(h, frame->GetTitleHeight());
}

void SetFillPolicy(TFr_kv_CustomEditor* frame) {
  frame->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding));
}

}  // namespace kv_fr_fill

TFr_kv_MemoEdit::TFr_kv_MemoEdit(QWidget* parent) : TFr_kv_CustomEditor(parent) {
  kv_fr_fill::SetFillPolicy(this);
  KvSetTitleAtTop(this);
  FMemo = new QPlainTextEdit(this);
  FMemo->setObjectName(QStringLiteral("Memo"));
  FMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FMemo->setTabChangesFocus(true);
  SetKvAlignWithMargins(FMemo, true, QMargins(2, 2, 2, 2));
  SetKvAlign(FMemo, TkvAlign::alClient);
  FMemo->installEventFilter(this);
  resize(width(), KvScaled(55, this));
  Realign();
}

QString TFr_kv_MemoEdit::GetText() const { return FMemo->toPlainText(); }

void TFr_kv_MemoEdit::SetText(const QString& text) {
  // setPlainText resets the cursor and the undo history, so an equal text is left alone.
  if (FMemo->toPlainText() != text) FMemo->setPlainText(text);
}

void TFr_kv_MemoEdit::SetLines(const QStringList& lines) { FMemo->setPlainText(lines.join(QLatin1Char('\n'))); }

void TFr_kv_MemoEdit::ArrangeControls(TkvEditorArea& area) {
  const int titleHeight = KvPlaceTitleAtTop(this, area);
  DetachAlign(FMemo);
  // An area of 55 with a title row of 15 leaves the memo 40, and 55 is reported back. An area of
  // 30 would leave 15, so the memo gets 24 and the area becomes 39.
  area.Height = std::max<int>(area.Height, MinMemoHeight);
  FMemo->setGeometry(area.Left, area.Top, std::max(0, area.Width), area.Height);
  // the content is the title row and the memo
  area.Height += titleHeight;
}

bool TFr_kv_MemoEdit::GetReadOnly() const { return FMemo->isReadOnly(); }

void TFr_kv_MemoEdit::SetReadOnly(bool value) {
  FMemo->setReadOnly(value);
  TFr_kv_CustomEditor::SetReadOnly(value);
}

bool TFr_kv_MemoEdit::IsEmpty() const { return FMemo->document()->isEmpty(); }

QSize TFr_kv_MemoEdit::sizeHint() const {
  return QSize(KvScaled(367, this), std::max(KvScaled(55, this), minimumSizeHint().height()));
}

QSize TFr_kv_MemoEdit::minimumSizeHint() const {
  // Uses the present width, since the height of a wrapped title depends on it.
  return QSize(GetTitleWidth(), kv_fr_fill::FrameHeightFor(this, width(), MinMemoHeight));
}

bool TFr_kv_MemoEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FMemo) {
    if (event->type() == QEvent::KeyPress) {
      // Returning true keeps the key from the memo, so a commit adds no line break.
      if (MemoKeyDown(static_cast<QKeyEvent*>(event))) return true;
    } else if (event->type() == QEvent::FocusOut) {
      // the window losing the focus or a popup (the memo's own menu) is no leaving
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) MemoExit();
    }
  }
  return TFr_kv_CustomEditor::eventFilter(watched, event);
}

void TFr_kv_MemoEdit::MemoExit() {
  if (DynamicEdit()) WriteValue();
}

bool TFr_kv_MemoEdit::MemoKeyDown(QKeyEvent* event) {
  if (!BoundProperty() || !DynamicEdit()) return false;
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // Enter on the number pad carries the keypad modifier; with it masked out, Ctrl works with both
  // Enter keys. Ctrl+Shift+Enter still does not match and goes on to the memo.
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  if (!enter || mods != Qt::ControlModifier) return false;
  WriteValue();
  return true;
}
