/*
 * Checks the conversion of text to HTML, a position-based tag parser, the search for elements by
 * id, and events that travel through link addresses. The text functions are compared with literal
 * results. Parser and element tests work with character offsets into the source string, mostly
 * computed with indexOf or cut out with mid, so the markup can be edited without recounting. A
 * successful parser call moves the position, so cases that must start from the beginning build a
 * new parser.
 */
#include <gtest/gtest.h>

#include "ui/data/kv_htmlhelper.h"

namespace htmlhelper_test {

TEST(HtmlHelperText, TextToHtmlKeepsSpacesBreaksAndTakesMarkupTableFirst) {
  const QString text = QStringLiteral("a < b\r\n\u03B1 \u2264 \u03B2");
  EXPECT_EQ(TextToHTML(text), QStringLiteral("a&nbsp;&lt;&nbsp;b<br>&alpha;&nbsp;&le;&nbsp;&beta;"));
}

TEST(HtmlHelperText, EscapesEveryMarkupCharacter) {
  EXPECT_EQ(TextToHTML(QStringLiteral("<b>&\"'\u2265")), QStringLiteral("&lt;b&gt;&amp;&quot;&#039;&ge;"));
  // "&" itself is escaped before anything could read an entity out of the text
  EXPECT_EQ(TextToHTML(QStringLiteral("&lt;")), QStringLiteral("&amp;lt;"));
}

TEST(HtmlHelperText, SymbolsOnlyLeavesMarkupAlone) {
  EXPECT_EQ(SymbolsToHTML(QStringLiteral("20\u00B0C < 30")), QStringLiteral("20&degC < 30"));
  EXPECT_EQ(SymbolsToHTML(QStringLiteral("\u2264\u2211\u00B7x")), QStringLiteral("&le&sum;&middot;x"));
  // every symbol of the table is replaced, nothing else
  for (const HtmlSpecChar* e = HtmlSpecCharSymbols; e->Char; ++e)
    EXPECT_EQ(SymbolsToHTML(QString(QChar(e->Char))), QString::fromUtf16(e->Text));
  EXPECT_EQ(SymbolsToHTML(QStringLiteral("abc \u0416")), QStringLiteral("abc \u0416"));
}

// Adds the semicolon that SymbolsToHTML leaves out. Completed entities must not get a second one,
// and &leq; must not be split after &le.
TEST(HtmlHelperText, EntitiesWithoutSemicolonAreCompleted) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"20&degC", "20&deg;C"},
      {"a &le b", "a &le; b"},
      {"&deg;&le;", "&deg;&le;"},      // already complete
      {"&leq; &lt;", "&leq; &lt;"},    // other entities that begin alike
      {"x&le", "x&le;"},               // at the end
  };
  for (const auto& c : cases) EXPECT_EQ(NormalizeHTMLEntities(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// The mode selects where the position lands after a match. The markup puts tbody first and mixes
// upper and lower case, so a search by plain substring or by exact case would land elsewhere.
TEST(HtmlHelperParser, FindTagModes) {
  const QString html = QStringLiteral("<html><tbody></tbody><BODY class=\"x\">text</body ></html>");
  const qsizetype open = html.indexOf(QStringLiteral("<BODY"));
  const qsizetype close = html.indexOf(QStringLiteral("</body"));
  struct Case {
    int mode;
    qsizetype position;
  } cases[] = {
      {0, open},                                  // at "<"
      {1, html.indexOf(u'>', open) + 1},          // after ">"
      {2, close},                                 // "<" of the closing tag
      {3, html.indexOf(u'>', close) + 1},         // after the closing ">"
      {7, open + 1},                              // at the name
  };
  for (const auto& c : cases) {
    TkvHTMLParser p(html);
    ASSERT_TRUE(p.FindTag(QStringLiteral("body"), c.mode)) << c.mode;
    EXPECT_EQ(p.Position(), c.position) << c.mode;
  }
}

// The name must match as a whole, though blanks may stand between "<" and the name. A rejected
// occurrence must not end the search: in <tbody></body> the first one fails and the second still
// counts.
TEST(HtmlHelperParser, NamesThatOnlyContainTheWordAreSkipped) {
  struct Case {
    const char* html;
    bool found;
  } cases[] = {
      {"<bodyx>", false},
      {"<p>somebody</p>", false},
      {"<tbody>", false},
      {"<body>", true},
      {"< body>", true},
      {" bodyx <body>", true},  // a rejected occurrence right after a separator
      {"<tbody></body>", true},  // no separator between the rejected and the real one
      {"", false},
  };
  for (const auto& c : cases) {
    TkvHTMLParser p(QString::fromUtf8(c.html));
    EXPECT_EQ(p.FindTag(QStringLiteral("body"), 4), c.found) << c.html;
  }
}

// A failed search, including one for an empty name, leaves the position alone, so a caller can try
// another tag from the same place.
TEST(HtmlHelperParser, FailureKeepsThePosition) {
  TkvHTMLParser p(QStringLiteral("<p>abc</p>"));
  p.SetPosition(3);
  EXPECT_FALSE(p.FindTag(QStringLiteral("body"), 0));
  EXPECT_FALSE(p.FindTag(QString(), 0));
  EXPECT_EQ(p.Position(), 3);
  // an opening tag without closing: mode 3 must give up, not spin
  TkvHTMLParser q(QStringLiteral("<body class=x"));
  EXPECT_FALSE(q.FindTag(QStringLiteral("body"), 3));
  EXPECT_EQ(q.Position(), 0);
}

// In this text "<" is at 2, ">" at 7 and c at 8. From position 1 no tag start lies behind, so the
// step back fails; skipping the tag end lands on 8, and a second skip finds no further ">" and
// stays there.
TEST(HtmlHelperParser, TagStartEndAndClosing) {
  TkvHTMLParser p(QStringLiteral("ab< / p>cd"));
  p.SetPosition(1);
  EXPECT_FALSE(p.BackToTagStart());
  EXPECT_EQ(p.Position(), 1);
  EXPECT_TRUE(p.SkipTagEnd());
  EXPECT_EQ(p.Position(), 8);
  EXPECT_FALSE(p.SkipTagEnd());
  EXPECT_EQ(p.Position(), 8);
  EXPECT_TRUE(p.IsClosingTag(5));  // separators after "<" are skipped
  EXPECT_FALSE(p.IsClosingTag(1));
}

// The markup is full of traps for a plain text search: a commented-out element with the same id, a
// ">" inside an attribute, a nested div, and a "</div>" inside a script. None of these may start
// or end the range of a.
TEST(HtmlHelperElements, FindsElementByIdWithNestingAndQuotes) {
  const QString html = QStringLiteral(
      "<!-- <div id=\"a\"> --><div title='x > y' id=\"a\"><div>in</div><br><img id=b src=x>"
      "<script>if (a<b) '</div>'</script></div><p ID='c'/>tail");
  const TkvHTMLElementRange a = FindHTMLElementById(html, QStringLiteral("a"));
  ASSERT_TRUE(a.Found);
  EXPECT_EQ(a.TagName, QStringLiteral("div"));
  EXPECT_EQ(html.mid(a.OuterStart, a.InnerStart - a.OuterStart), QStringLiteral("<div title='x > y' id=\"a\">"));
  EXPECT_TRUE(html.mid(a.InnerEnd).startsWith(QStringLiteral("</div><p")));
  // Six is the length of "</div>", so the inner range stops before the closing tag and the outer
  // one after it.
  EXPECT_EQ(a.OuterEnd, a.InnerEnd + 6);

  const TkvHTMLElementRange b = FindHTMLElementById(html, QStringLiteral("b"));
  ASSERT_TRUE(b.Found);
  EXPECT_EQ(b.InnerStart, b.OuterEnd);  // void element
  const TkvHTMLElementRange c = FindHTMLElementById(html, QStringLiteral("c"));
  ASSERT_TRUE(c.Found);
  EXPECT_EQ(c.InnerEnd, c.OuterEnd);  // self-closing

  EXPECT_FALSE(FindHTMLElementById(html, QStringLiteral("A")).Found);  // ids are case-sensitive
  EXPECT_FALSE(FindHTMLElementById(html, QString()).Found);
}

// The word in the title must not count as the tag, and the opening and closing tags may differ in
// case.
TEST(HtmlHelperElements, Body) {
  const QString html = QStringLiteral("<html><head><title>body</title></head><Body a=1>x</BODY></html>");
  const TkvHTMLElementRange r = FindHTMLBody(html);
  ASSERT_TRUE(r.Found);
  EXPECT_EQ(html.mid(r.OuterStart, r.OuterEnd - r.OuterStart), QStringLiteral("<Body a=1>x</BODY>"));
  EXPECT_FALSE(FindHTMLBody(QStringLiteral("<p>no body</p>")).Found);
}

// Only the id 0 calls the handler, which receives the event itself; any other id tried here is
// answered with E_NOTIMPL_ and leaves the call count at zero.
TEST(HtmlHelperEvent, InvokeAndHref) {
  TkvHTMLEvent e;
  e.ElementId = QStringLiteral("row 1/\"x\"&\u0416");
  int calls = 0;
  TkvHTMLEvent* sender = nullptr;
  e.OnInvoke = [&](TkvHTMLEvent* s) {
    ++calls;
    sender = s;
  };
  EXPECT_EQ(e.Invoke(1), TkvHTMLEvent::E_NOTIMPL_);
  EXPECT_EQ(e.Invoke(-1), TkvHTMLEvent::E_NOTIMPL_);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(e.Invoke(0), TkvHTMLEvent::S_OK_);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(sender, &e);

  // The element id holds a blank, quotes, an ampersand and a Cyrillic letter. The address must
  // hide the characters that would break an attribute, yet give the exact id back. An address of
  // another form gives an empty id.
  const QString href = e.Href();
  for (QChar c : href) EXPECT_FALSE(c == u'"' || c == u' ' || c == u'&' || c == u'<') << href.toStdString();
  EXPECT_EQ(TkvHTMLEvent::ElementIdOfHref(href), e.ElementId);
  EXPECT_EQ(TkvHTMLEvent::ElementIdOfHref(QStringLiteral("http://x")), QString());

  TkvHTMLEvent empty;
  EXPECT_EQ(empty.Invoke(0), TkvHTMLEvent::S_OK_);  // no handler: still answered
}

}  // namespace htmlhelper_test
