#pragma once
// HTML colouring of the template editor: tags and their names, attribute names and
// values, entities, and comments, which may run over several lines like a tag's
// attribute list may. Text between tags is left as it is.

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

class QTextDocument;

class T_kv_HTMLHighlighter : public QSyntaxHighlighter {
  Q_OBJECT
public:
  enum TTokenKind { tkText, tkTag, tkAttribute, tkValue, tkEntity, tkComment, tkTokenKindCount };
  // What a line leaves open for the next one (QTextBlock::userState).
  enum TBlockState { bsNone = 0, bsComment = 1, bsTag = 2, bsValue1 = 3, bsValue2 = 4 };

  explicit T_kv_HTMLHighlighter(QObject* owner = nullptr);
  void Attach(QTextDocument* document) { setDocument(document); }
  QTextCharFormat GetFormat(TTokenKind kind) const { return FFormats[kind]; }

protected:
  void highlightBlock(const QString& text) override;

private:
  QTextCharFormat FFormats[tkTokenKindCount];
};
