// The template editor's HTML colouring: what each part of a line gets, and comments,
// tags and quoted values left open at a line's end carried into the next lines.

#include "admin/kv_htmlhighlighter.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace htmlhighlighter_test {

using TKind = T_kv_HTMLHighlighter::TTokenKind;

// The kind painted at each character of each line ('.' for none), e.g. "TTT.AAAA.VVV".
QStringList Kinds(const QString& html) {
  QTextDocument document;
  T_kv_HTMLHighlighter highlighter;
  document.setPlainText(html);
  highlighter.Attach(&document);
  highlighter.rehighlight();
  const QString letters = QStringLiteral(".TAVEC");
  QStringList lines;
  for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
    QString line(b.length() - 1, QLatin1Char('.'));
    for (const QTextLayout::FormatRange& r : b.layout()->formats())
      for (int k = 1; k < T_kv_HTMLHighlighter::tkTokenKindCount; ++k)
        if (r.format == highlighter.GetFormat(TKind(k)))
          for (int i = r.start; i < r.start + r.length && i < line.size(); ++i) line[i] = letters[k];
    lines << line;
  }
  return lines;
}

TEST(HTMLHighlighter, PaintsTagsAttributesValuesEntitiesAndComments) {
  const struct {
    QString html;
    QStringList kinds;
  } cases[] = {
      {QStringLiteral("<p class=\"a\">x &amp; y</p>"), {QStringLiteral("TT.AAAAA.VVVT..EEEEE..TTTT")}},
      {QStringLiteral("<br/> a < b"), {QStringLiteral("TTTTT......")}},
      {QStringLiteral("<!-- %LOGIN% --> <b>"), {QStringLiteral("CCCCCCCCCCCCCCCC.TTT")}},
      // open at the line's end: a comment, a tag's attributes, a quoted value
      {QStringLiteral("x <!-- one\ntwo --> <i\nid=\"v\nw\">t"),
       {QStringLiteral("..CCCCCCCC"), QStringLiteral("CCCCCCC.TT"), QStringLiteral("AA.VV"), QStringLiteral("VVT.")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.html.toStdString());
    EXPECT_EQ(Kinds(c.html), c.kinds);
  }
}

}  // namespace htmlhighlighter_test
