#pragma once
// The SQL text editor of the knowledge-base, query and report editors: a code editor
// with the program's SQL colouring, taking the whole row below the title. Texts dropped
// on it (names of fields, tables) go in where the mouse is.

#include "ui/kv_fr_customeditor.h"

class QObject;
class QPlainTextEdit;
class QPoint;
class T_kv_SQLHighlighter;

class TFr_kv_EditSQL : public TFr_kv_CustomEditor {
  Q_OBJECT

public:
  explicit TFr_kv_EditSQL(QWidget* parent = nullptr);

  QPlainTextEdit* SqlEditor() const { return FSqlEditor; }
  T_kv_SQLHighlighter* Highlighter() const { return FHighlighter; }

  QString GetSQL() const;
  void SetSQL(const QString& text);

  // Drop handler: a non-empty text goes in at the text position under the mouse, as a
  // block (line k of the text at the same column on the k-th line from there), and the
  // caret goes to that position. Nothing when the mouse is not over the text.
  void InsertTextAtMouse(QObject* sender, const QString& text);
  // The same at a point of the editor's viewport.
  void InsertTextAt(const QPoint& viewportPos, const QString& text);
  // Inserts a block at a character position of the text (see InsertTextAtMouse).
  void InsertBlock(int position, const QString& text);

  void ArrangeControls(TkvEditorArea& area) override;
  void SetReadOnly(bool value) override;
  bool GetReadOnly() const override;
  bool IsEmpty() const override;

  // The height is the owner's.
  bool hasHeightForWidth() const override { return false; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

private:
  T_kv_SQLHighlighter* FHighlighter = nullptr;
  QPlainTextEdit* FSqlEditor = nullptr;
};
