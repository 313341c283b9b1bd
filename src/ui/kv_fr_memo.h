#pragma once
// An editor of a text of several lines. The title sits above the memo and the memo
// takes the rest of the frame: the owner sets the frame's height, the frame only keeps
// the memo at least 24 pixels high. With DynamicEdit on, leaving the memo or Ctrl+Enter
// writes the value; a plain Enter stays a line break.

#include "ui/kv_fr_customeditor.h"

#include <QStringList>

class QKeyEvent;
class QPlainTextEdit;

// Frames that fill their row put the title above the inner control. Places the title
// across the top of `area` (hidden without a text), then moves the area's top below
// it; the area's height shrinks by the same amount. Answers the title row's height.
int KvPlaceTitleAtTop(TFr_kv_CustomEditor* frame, TkvEditorArea& area);
// Makes the title of such a frame stop taking the left part of the row.
void KvSetTitleAtTop(TFr_kv_CustomEditor* frame);

class TFr_kv_MemoEdit : public TFr_kv_CustomEditor {
  Q_OBJECT

public:
  enum { MinMemoHeight = 24 };

  explicit TFr_kv_MemoEdit(QWidget* parent = nullptr);

  QPlainTextEdit* Memo() const { return FMemo; }

  QString GetText() const;
  // Set by program, yet outside the update counter: the memo has no change handler.
  void SetText(const QString& text);
  void SetLines(const QStringList& lines);

  void ArrangeControls(TkvEditorArea& area) override;
  bool GetReadOnly() const override;
  void SetReadOnly(bool value) override;
  bool IsEmpty() const override;

  // The height is the owner's; the frame only asks for room for the title and the memo.
  bool hasHeightForWidth() const override { return false; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void MemoExit();
  // True when the key was taken (Ctrl+Enter committing the value).
  bool MemoKeyDown(QKeyEvent* event);

private:
  QPlainTextEdit* FMemo = nullptr;
};

// Sizes shared by the frames that fill their row.
namespace kv_fr_fill {
// The frame height that leaves `contentHeight` to the inner control at `width`.
int FrameHeightFor(const TFr_kv_CustomEditor* frame, int width, int contentHeight);
// Size policy: any width, height from the owner.
void SetFillPolicy(TFr_kv_CustomEditor* frame);
}  // namespace kv_fr_fill
