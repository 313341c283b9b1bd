#pragma once
// SQL colouring of the program's code editors (PostgreSQL dialect): key words, string
// literals ('' inside is a quote, a literal may run over several lines), "--" and
// "/* */" comments (a block comment may run over several lines), numbers. Quoted names
// ("...") are plain text. The formats come from one virtual lookup and the key word list
// can be replaced, so that editors of other languages can build on it.

#include <QSet>
#include <QStringList>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

class QTextDocument;

class T_kv_SQLHighlighter : public QSyntaxHighlighter {
  Q_OBJECT
public:
  enum TTokenKind { tkText, tkKeyword, tkString, tkComment, tkNumber, tkQuotedName, tkTokenKindCount };
  // What a line leaves open for the next one (QTextBlock::userState).
  enum TBlockState { bsNone = 0, bsComment = 1, bsString = 2 };

  explicit T_kv_SQLHighlighter(QObject* owner = nullptr);
  // Colours `document` (nullptr detaches).
  void Attach(QTextDocument* document) { setDocument(document); }

  // Key words are matched whole and case-insensitively.
  static const QStringList& DefaultKeywords();
  QStringList Keywords() const;
  void SetKeywords(const QStringList& words);
  void AddKeywords(const QStringList& words);
  bool IsKeyword(const QString& word) const { return FKeywords.contains(word.toUpper()); }

  // The format a token of the kind gets; tkText gives an empty format (left as it is).
  virtual QTextCharFormat GetFormat(TTokenKind kind) const;
  void SetFormat(TTokenKind kind, const QTextCharFormat& format);

protected:
  void highlightBlock(const QString& text) override;
  // The kind of a word (letters, digits, "_", "$"; not starting with a digit).
  virtual TTokenKind WordKind(const QString& word) const;

private:
  void Paint(int start, int length, TTokenKind kind);

  QSet<QString> FKeywords;
  QTextCharFormat FFormats[tkTokenKindCount];
};
