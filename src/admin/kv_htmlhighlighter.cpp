/*
 * Colours HTML one text block at a time with a small state machine. highlightBlock starts in the
 * state the previous block ended in, consumes the text from left to right, and stores its final
 * state for the next block. That is how a comment, tag or quoted value continues over a line
 * break. Every branch moves the position forward, which is what ends the loop.
 */
#include "admin/kv_htmlhighlighter.h"

#include <QColor>
#include <QFont>

T_kv_HTMLHighlighter::T_kv_HTMLHighlighter(QObject* owner) : QSyntaxHighlighter(owner) {
  FFormats[tkTag].setForeground(QColor(0, 0, 128));
  FFormats[tkTag].setFontWeight(QFont::Bold);
  FFormats[tkAttribute].setForeground(QColor(128, 0, 0));
  FFormats[tkValue].setForeground(QColor(0, 0, 255));
  FFormats[tkEntity].setForeground(QColor(128, 0, 128));
  FFormats[tkComment].setForeground(QColor(0, 128, 0));
  FFormats[tkComment].setFontItalic(true);
}

void T_kv_HTMLHighlighter::highlightBlock(const QString& text) {
  const qsizetype n = text.size();
  qsizetype i = 0;
  // Qt reports -1 when there is no previous block or it has no state yet; that counts as plain
  // text.
  int state = qMax(previousBlockState(), 0);
  const auto paint = [this](qsizetype from, qsizetype to, TTokenKind kind) {
    if (to > from) setFormat(int(from), int(to - from), FFormats[kind]);
  };
  while (i < n) {
    switch (state) {
      case bsComment: {
        const qsizetype end = text.indexOf(QStringLiteral("-->"), i);
        // Without an end marker the rest of the line is painted and the state stays open;
        // otherwise the three marker characters are included.
        const qsizetype stop = end < 0 ? n : end + 3;
        paint(i, stop, tkComment);
        i = stop;
        if (end >= 0) state = bsNone;
        break;
      }
      case bsValue1:
      case bsValue2: {
        const QChar quote = state == bsValue1 ? QLatin1Char('\'') : QLatin1Char('"');
        const qsizetype end = text.indexOf(quote, i);
        const qsizetype stop = end < 0 ? n : end + 1;
        paint(i, stop, tkValue);
        i = stop;
        if (end >= 0) state = bsTag;
        break;
      }
      case bsTag: {
        const QChar c = text[i];
        if (c == QLatin1Char('>') || (c == QLatin1Char('/') && i + 1 < n && text[i + 1] == QLatin1Char('>'))) {
          const qsizetype stop = c == QLatin1Char('>') ? i + 1 : i + 2;
          paint(i, stop, tkTag);
          i = stop;
          state = bsNone;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
          // Only the opening quote is painted here. The state remembers which quote began the
          // value, so in "it's" the apostrophe does not end it.
          state = c == QLatin1Char('"') ? bsValue2 : bsValue1;
          paint(i, i + 1, tkValue);
          ++i;
        } else if (c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char(':')) {
          qsizetype j = i;
          while (j < n && (text[j].isLetterOrNumber() || text[j] == QLatin1Char('-') || text[j] == QLatin1Char('_') ||
                           text[j] == QLatin1Char(':')))
            ++j;
          paint(i, j, tkAttribute);
          i = j;
        } else if (!c.isSpace() && c != QLatin1Char('=')) {
          // an unquoted value
          qsizetype j = i;
          while (j < n && !text[j].isSpace() && text[j] != QLatin1Char('>')) ++j;
          // In width=50% the digit leads here and 50% is painted whole, up to a space or the
          // closing bracket.
          paint(i, j, tkValue);
          i = j;
        } else {
          ++i;
        }
        break;
      }
      default: {
        const QChar c = text[i];
        // Tested before the tag branch, which would also accept the "<!" of a comment.
        if (text.mid(i, 4) == QStringLiteral("<!--")) {
          paint(i, i + 4, tkComment);
          i += 4;
          state = bsComment;
        } else if (c == QLatin1Char('<') && i + 1 < n &&
                   (text[i + 1].isLetter() || text[i + 1] == QLatin1Char('/') || text[i + 1] == QLatin1Char('!'))) {
          qsizetype j = i + 1;
          // In </div the slash is stepped over and the name read, so </div is one token. In "a <
          // b" a space follows the bracket and it stays text.
          if (text[j] == QLatin1Char('/') || text[j] == QLatin1Char('!')) ++j;
          while (j < n && (text[j].isLetterOrNumber() || text[j] == QLatin1Char('-'))) ++j;
          paint(i, j, tkTag);
          i = j;
          state = bsTag;
        } else if (c == QLatin1Char('&')) {
          qsizetype j = i + 1;
          while (j < n && j - i < 12 && (text[j].isLetterOrNumber() || text[j] == QLatin1Char('#'))) ++j;
          // For &amp; at 0, j stops at 4 and five characters are painted. The name may have at
          // most 11 characters and must not be empty; otherwise just the ampersand is passed over.
          if (j < n && text[j] == QLatin1Char(';') && j > i + 1) {
            paint(i, j + 1, tkEntity);
            i = j + 1;
          } else {
            ++i;
          }
        } else {
          ++i;
        }
        break;
      }
    }
  }
  setCurrentBlockState(state);
}
