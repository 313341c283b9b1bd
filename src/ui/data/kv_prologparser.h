#pragma once
// Tokenizer of the braced list notation: {a, "b c", {d}} or a bare value. It walks
// the text once and hands every token to OnToken; subclasses build what they need.

#include <QString>

class TkvPrologParser {
public:
  // Token kinds, decided by the token's first character.
  enum {
    tkEnd = 0,     // a NUL character inside the text
    tkValue = 1,   // unquoted value
    tkOpen = 2,    // "{"
    tkClose = 3,   // "}"
    tkComma = 4,   // ","
    tkQuoted = 5,  // double-quoted value, handed over dequoted
  };

  TkvPrologParser() = default;
  virtual ~TkvPrologParser() = default;

  TkvPrologParser(const TkvPrologParser&) = delete;
  TkvPrologParser& operator=(const TkvPrologParser&) = delete;

  // Calls OnToken once per token in text order. An empty text leaves every field as it
  // was. An unmatched "}" raises Exception; lists left open are not reported.
  void Parse(const QString& text);

  // Number of "{" minus number of "}" read so far, already counting the current token.
  int Depth() const { return FDepth; }

  // The run-time library's dequoting: 'a''b' gives a'b; a text that does not start with
  // the quote, or whose quote is never closed (and that does not end with one), is kept.
  static QString DequotedStr(const QString& text, QChar quote);

protected:
  virtual void OnToken(int kind, const QString& token) {}

  // Moves to the next token; false when the text is exhausted.
  bool NextToken();

  bool IsSpace() const;
  static int CharKind(QChar c);
  void MeasureToken(int pos, int& kind, int& length) const;
  int QuotedLength(int pos) const;
  void TrackDepth();

  int CurrentKind() const { return FKind; }
  const QString& CurrentToken() const { return FToken; }

private:
  QString FText;        // the text being read; positions below index into it
  int FStart = 0;
  int FPos = -1;        // -1: before the first token
  int FEnd = 0;         // one past the last character
  int FKind = tkEnd;
  QString FToken;
  bool FEof = false;
  int FLength = 0;
  int FDepth = 0;
};
