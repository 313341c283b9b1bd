/*
 * Cuts a text into braces, commas and values and hands them to the virtual OnToken while Parse
 * runs. NextToken steps over the previous token by its measured length, skips white space,
 * measures and dequotes the next token and updates the depth. It depends on the position and
 * length its last call left behind, which is why Parse resets them before the loop.
 */
#include "ui/data/kv_prologparser.h"

#include "platform/sysutils.h"

namespace kv_prologparser_impl {

// Dequotes `text`; false when it is to be used unchanged.
static bool Dequote(QStringView text, QChar quote, QString& result) {
  const qsizetype n = text.size();
  if (n == 0 || text[0] != quote) return false;
  result.clear();
  result.reserve(n);
  // Text is copied in runs that each end with one quote. For "a""b" the runs are a" and b", and
  // chopping the closing quote leaves a"b.
  qsizetype runStart = 1;
  qsizetype i = 1;
  bool closed = false;
  while (i < n) {
    if (text[i] != quote) {
      ++i;
      continue;
    }
    result += text.mid(runStart, i + 1 - runStart);  // the run with one quote
    if (i + 1 < n && text[i + 1] == quote) {
      i += 2;
      runStart = i;
      continue;
    }
    result.chop(1);  // the closing quote
    closed = true;
    ++i;
    break;
  }
  if (!closed) result += text.mid(runStart, n - runStart);
  // Text behind the closing quote is dropped: "ab"c gives ab. An unclosed "abc is refused, and so
  // is ""c, whose result would be empty.
  const bool atEnd = i >= n;
  const bool quotedBothEnds = text[n - 1] == quote;  // text[0] is the quote already
  return !((result.isEmpty() || atEnd) && !quotedBothEnds);
}

}  // namespace kv_prologparser_impl

QString TkvPrologParser::DequotedStr(const QString& text, QChar quote) {
  QString result;
  return kv_prologparser_impl::Dequote(text, quote, result) ? result : text;
}

void TkvPrologParser::Parse(const QString& text) {
  if (text.isEmpty()) return;
  FText = text;
  FEof = false;
  FStart = 0;
  FEnd = FStart + static_cast<int>(FText.size());
  FPos = -1;
  FKind = tkEnd;
  FToken.clear();
  FLength = 0;
  FDepth = 0;
  while (NextToken()) OnToken(FKind, FToken);
}

bool TkvPrologParser::IsSpace() const {
  const char16_t c = FText[FPos].unicode();
  return c == u' ' || c == u'\r' || c == u'\n' || c == u'\t';
}

int TkvPrologParser::CharKind(QChar c) {
  switch (c.unicode()) {
    case 0: return tkEnd;
    case u'{': return tkOpen;
    case u'}': return tkClose;
    case u',': return tkComma;
    case u'"': return tkQuoted;
    default: return tkValue;
  }
}

// The length counts both quotes and steps over doubled ones as a pair; an unclosed value runs to
// the end of the text.
int TkvPrologParser::QuotedLength(int pos) const {
  int i = pos + 1;
  while (i < FEnd) {
    if (FText[i] == u'"') {
      if (i + 1 < FEnd && FText[i + 1] == u'"') {
        i += 2;
        continue;
      }
      return i + 1 - pos;
    }
    ++i;
  }
  return FEnd - pos;
}

void TkvPrologParser::MeasureToken(int pos, int& kind, int& length) const {
  kind = CharKind(FText[pos]);
  switch (kind) {
    case tkOpen:
    case tkClose:
    case tkComma:
      length = 1;
      break;
    case tkQuoted:
      length = QuotedLength(pos);
      break;
    case tkValue: {
      // White space inside and after the value belongs to it.
      int i = pos + 1;
      while (i < FEnd) {
        const int k = CharKind(FText[i]);
        // A NUL inside a value does not end it, but a quote does: ab"c" is read as two tokens.
        if (k != tkValue && k != tkEnd) break;
        ++i;
      }
      length = i - pos;
      break;
    }
    default:
      length = 0;
      break;
  }
}

void TkvPrologParser::TrackDepth() {
  if (FKind == tkOpen) {
    ++FDepth;
  } else if (FKind == tkClose) {
    // Checked before the decrement, so the depth never goes below zero, and thrown before OnToken
    // sees the brace.
    if (FDepth == 0) throw Exception(QStringLiteral("Обнаружен лишний символ закрытия массива."));
    --FDepth;
  }
}

bool TkvPrologParser::NextToken() {
  if (FEof) return false;
  // A NUL token has length 0; stepping by at least 1 keeps the loop moving.
  if (FPos >= 0) FPos += FLength < 1 ? 1 : FLength;
  else FPos = FStart;
  while (FPos < FEnd && IsSpace()) ++FPos;
  if (FPos >= FEnd) {
    FEof = true;
    return false;
  }
  MeasureToken(FPos, FKind, FLength);
  const QStringView token = QStringView(FText).mid(FPos, FLength);
  if (FKind != tkQuoted || !kv_prologparser_impl::Dequote(token, QLatin1Char('"'), FToken))
    FToken = token.toString();
  TrackDepth();
  return true;
}
