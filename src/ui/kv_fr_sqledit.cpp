/*
 * Hosts a plain-text SQL editor with highlighting and inserts dropped text as a column block. A
 * drop passes from the mouse position to a viewport point and then to a character position, where
 * InsertBlock does the editing. The text and the read-only state are held by the inner editor,
 * which the frame's accessors consult directly.
 */
#include "ui/kv_fr_sqledit.h"

#include "ui/kv_fr_memo.h"
#include "ui/kv_sqlhighlighter.h"
#include "ui/kv_uiscale.h"

#include <QCursor>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>

namespace kv_fr_sqledit_impl {

constexpr int kMinEditorHeight = 24;

}  // namespace kv_fr_sqledit_impl

TFr_kv_EditSQL::TFr_kv_EditSQL(QWidget* parent) : TFr_kv_CustomEditor(parent) {
  kv_fr_fill::SetFillPolicy(this);
  KvSetTitleAtTop(this);
  FHighlighter = new T_kv_SQLHighlighter(this);
  FSqlEditor = new QPlainTextEdit(this);
  FSqlEditor->setObjectName(QStringLiteral("SqlEditor"));
  FSqlEditor->setLineWrapMode(QPlainTextEdit::NoWrap);
  FSqlEditor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  FHighlighter->Attach(FSqlEditor->document());
  resize(KvScaled(564, this), KvScaled(168, this));
  Realign();
}

QString TFr_kv_EditSQL::GetSQL() const { return FSqlEditor->toPlainText(); }

// Replacing the whole text this way also discards the undo history, and it works on a read-only
// editor.
void TFr_kv_EditSQL::SetSQL(const QString& text) { FSqlEditor->setPlainText(text); }

void TFr_kv_EditSQL::InsertTextAtMouse(QObject*, const QString& text) {
  if (text.isEmpty()) return;
  InsertTextAt(FSqlEditor->viewport()->mapFromGlobal(QCursor::pos()), text);
}

void TFr_kv_EditSQL::InsertTextAt(const QPoint& viewportPos, const QString& text) {
  if (text.isEmpty() || !FSqlEditor->viewport()->rect().contains(viewportPos)) return;
  InsertBlock(FSqlEditor->cursorForPosition(viewportPos).position(), text);
}

// Puts each line of the text at the same column on successive lines. Inserting "x" and "y" at
// position 7 of "SELECT a" over "FROM t" gives "SELECT xa" and, after one space of filling, "FROM
// t y".
void TFr_kv_EditSQL::InsertBlock(int position, const QString& text) {
  // the document takes any cursor's edits: a locked editor must refuse them itself
  if (text.isEmpty() || FSqlEditor->isReadOnly()) return;
  QTextDocument* doc = FSqlEditor->document();
  // characterCount includes the final paragraph separator, so the last usable position is one
  // less: 2 for the text "ab".
  position = std::clamp(position, 0, std::max(0, doc->characterCount() - 1));
  const QTextBlock first = doc->findBlock(position);
  const int column = position - first.position();
  const QStringList lines = text.split(QLatin1Char('\n'));

  QTextCursor edit(doc);
  // One edit block makes the whole insertion a single undo step.
  edit.beginEditBlock();
  QTextBlock block = first;
  for (int k = 0; k < lines.size(); ++k) {
    QString line = lines[k];
    // Text with Windows line ends keeps a carriage return after the split; it must not reach the
    // document.
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    if (!block.isValid()) {
      // past the last line: a new one
      edit.movePosition(QTextCursor::End);
      edit.insertBlock();
      block = doc->lastBlock();
    }
    const int length = block.length() - 1;  // without the paragraph separator
    if (length < column) {
      // a short line is filled up to the column
      edit.setPosition(block.position() + length);
      edit.insertText(QString(column - length, QLatin1Char(' ')));
    }
    edit.setPosition(block.position() + column);
    edit.insertText(line);
    block = block.next();
  }
  edit.endEditBlock();

  QTextCursor caret(doc);
  // Nothing was inserted before this column of the first line, so its start is unchanged and the
  // caret lands just before the inserted text.
  caret.setPosition(first.position() + column);
  FSqlEditor->setTextCursor(caret);
}

void TFr_kv_EditSQL::ArrangeControls(TkvEditorArea& area) {
  const int titleHeight = KvPlaceTitleAtTop(this, area);
  area.Height = std::max(area.Height, KvScaled(kv_fr_sqledit_impl::kMinEditorHeight, this));
  // The editor is still null if a layout pass comes before the constructor has created it.
  if (FSqlEditor) FSqlEditor->setGeometry(area.Left, area.Top, std::max(0, area.Width), area.Height);
  // The minimum applies to the editor alone; the title is added afterwards, so at a scale of 1 a
  // height of 10 and a title of 20 give 24 + 20 = 44.
  area.Height += titleHeight;
}

void TFr_kv_EditSQL::SetReadOnly(bool value) {
  // GetReadOnly and InsertBlock both read this flag from the editor, so it must be set here as
  // well as in the base class.
  FSqlEditor->setReadOnly(value);
  TFr_kv_CustomEditor::SetReadOnly(value);
}

bool TFr_kv_EditSQL::GetReadOnly() const { return FSqlEditor->isReadOnly(); }

bool TFr_kv_EditSQL::IsEmpty() const { return FSqlEditor->document()->isEmpty(); }

QSize TFr_kv_EditSQL::sizeHint() const {
  return QSize(KvScaled(564, this), std::max(KvScaled(168, this), minimumSizeHint().height()));
}

QSize TFr_kv_EditSQL::minimumSizeHint() const {
  return QSize(GetTitleWidth(), kv_fr_fill::FrameHeightFor(this, width(), KvScaled(kv_fr_sqledit_impl::kMinEditorHeight, this)));
}
