/*
 * Drives TkvHTMLView through loading, edits by element id, scrolling, link clicks and saving, and
 * compares what it shows with the source it reports. The fixture gives each test a new 300 by 200
 * view that is already on the screen, since scroll ranges and click points need a real layout.
 * Three texts are kept apart: the one given to LoadHTML, the source with later edits applied, and
 * the plain text shown. An edit changes the last two and leaves the first alone. Where it matters
 * whether a page was parsed again, a user state set on its first block serves as the marker, as a
 * new parse loses it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QWheelEvent>

#include <memory>

#include "platform/sysutils.h"
#include "ui/kv_htmlview.h"

namespace htmlview_test {

// "target" has sixty paragraphs on either side, so it can be brought to the top without running
// into the end of the scroll range. "log" is the last element of the body, which makes it the one
// that AppendHTML can extend in place.
QString LongPage() {
  QString html = QStringLiteral("<html><body><div id=\"top\">Сообщения</div>");
  for (int i = 0; i < 60; ++i) html += QStringLiteral("<p>строка %1</p>").arg(i);
  html += QStringLiteral("<div id=\"target\">цель</div>");
  for (int i = 0; i < 60; ++i) html += QStringLiteral("<p>ещё %1</p>").arg(i);
  html += QStringLiteral("<div id=\"log\"></div></body></html>");
  return html;
}

QByteArray ReadFile(const QString& path) {
  QFile f(path);
  // An ASSERT can't be used in a function that returns a value. After a failed open the test goes
  // on with empty data.
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
  return f.readAll();
}

class HtmlViewTest : public ::testing::Test {
protected:
  void SetUp() override {
    view = std::make_unique<TkvHTMLView>();
    view->resize(300, 200);
    view->show();
    // A failed ASSERT in SetUp keeps the test body from running, so no test measures a window that
    // has not appeared.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  }
  QScrollBar* Bar() const { return view->verticalScrollBar(); }
  std::unique_ptr<TkvHTMLView> view;
};

TEST_F(HtmlViewTest, InsertedValuesAreEscapedAndSymbolsShown) {
  view->LoadHTML(QStringLiteral("<html><body><div id=\"log\">Начало</div><p>конец</p></body></html>"));
  view->InsertText(QStringLiteral("log"), QStringLiteral("<b>x</b> & \"q\" 'a' 20\u00B0C \u2264 5"));
  // shown literally: no bold, no new element (the plain text gives the kept spaces as spaces)
  const QString shown = view->toPlainText();
  EXPECT_TRUE(shown.contains(QStringLiteral("Начало<b>x</b> & \"q\" 'a' 20\u00B0C \u2264 5")))
      << shown.toStdString();
  // In the source the spaces of the inserted text are non-breaking ones and both kinds of quotes
  // are entities, which keeps the value from forming tags or closing an attribute.
  EXPECT_TRUE(view->GetDocumentSource().contains(
      QStringLiteral("&lt;b&gt;x&lt;/b&gt;&nbsp;&amp;&nbsp;&quot;q&quot;&nbsp;&#039;a&#039;")));
  // the insertion went to the end of the element, before what follows it
  EXPECT_LT(shown.indexOf(QStringLiteral("20\u00B0C")), shown.indexOf(QStringLiteral("конец")));
  // find() returns the match as a selection, and its format is that of the "x" itself. Had the
  // tags been parsed, the letter would be bold.
  QTextCursor bold = view->document()->find(QStringLiteral("x"));
  ASSERT_FALSE(bold.isNull());
  EXPECT_NE(bold.charFormat().fontWeight(), QFont::Bold);
  // the text it was given stays as it was
  EXPECT_EQ(view->HTMLText(), QStringLiteral("<html><body><div id=\"log\">Начало</div><p>конец</p></body></html>"));
}

TEST_F(HtmlViewTest, EntitiesWithoutSemicolonAreShownAsSymbols) {
  // A round trip: the symbols are turned into entities by SymbolsToHTML, and the page must show
  // the very same characters again.
  view->LoadHTML(QStringLiteral("<p>") + SymbolsToHTML(QStringLiteral("20\u00B0C, a \u2264 b, \u03B1")) +
                 QStringLiteral("</p>"));
  EXPECT_EQ(view->toPlainText(), QStringLiteral("20\u00B0C, a \u2264 b, \u03B1"));
}

TEST_F(HtmlViewTest, EditsByIdAndTheirRefusals) {
  view->LoadHTML(QStringLiteral("<body><div id=\"a\"><i>old</i></div><img id=\"pic\" src=\"x.png\"><p id=\"b\">b</p></body>"));
  const QString before = view->GetDocumentSource();
  // An unknown id is passed over quietly and the source stays as it was, whereas an element that
  // can't have content, such as the image below, raises an exception.
  view->InsertHTML(QStringLiteral("missing"), QStringLiteral("<p>x</p>"));
  EXPECT_EQ(view->GetDocumentSource(), before);
  try {
    view->InsertHTML(QStringLiteral("pic"), QStringLiteral("x"));
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Add HTML error"));
  }
  // SetInnerHTML keeps the element and swaps what is inside, so id "a" survives. ReplaceElement
  // swaps the element itself, so "b" gives way to "c".
  view->SetInnerHTML(QStringLiteral("a"), QStringLiteral("<b>new</b>"));
  view->ReplaceElement(QStringLiteral("b"), QStringLiteral("<p id=\"c\">c</p>"));
  EXPECT_EQ(view->GetDocumentSource(),
            QStringLiteral("<body><div id=\"a\"><b>new</b></div><img id=\"pic\" src=\"x.png\"><p id=\"c\">c</p></body>"));
  EXPECT_TRUE(view->toPlainText().contains(QStringLiteral("new")));
  EXPECT_FALSE(view->toPlainText().contains(QStringLiteral("old")));
}

TEST_F(HtmlViewTest, ScrollingElementsBottomAndEditsKeepThePosition) {
  EXPECT_FALSE(view->IsScrolledToBottom());  // no document
  view->LoadHTML(QStringLiteral("<p>коротко</p>"));
  EXPECT_TRUE(view->IsScrolledToBottom());  // shorter than the view

  view->LoadHTML(LongPage());
  // Guards the cases below, which step back up to 40 from the end: on a shorter range they would
  // prove little.
  ASSERT_GT(Bar()->maximum(), 100);
  EXPECT_FALSE(view->IsScrolledToBottom());
  view->ScrollToElement(QStringLiteral("target"));
  const int atTarget = Bar()->value();
  // Lying strictly between the two ends shows that the position comes from the element and was not
  // cut off at either limit.
  EXPECT_GT(atTarget, 0);
  EXPECT_LT(atTarget, Bar()->maximum());
  view->ScrollToElement(QStringLiteral("nothing"));
  EXPECT_EQ(Bar()->value(), atTarget);

  // an insertion shows the page again where it was
  view->InsertText(QStringLiteral("log"), QStringLiteral("новое сообщение"));
  EXPECT_EQ(Bar()->value(), atTarget);

  // The bottom has a tolerance of four: with a maximum of 2000, a value of 1996 still counts as
  // the bottom and 1995 does not.
  struct Case {
    int fromEnd;
    bool bottom;
  } cases[] = {{0, true}, {4, true}, {5, false}, {40, false}};
  for (const auto& c : cases) {
    Bar()->setValue(Bar()->maximum() - c.fromEnd);
    EXPECT_EQ(view->IsScrolledToBottom(), c.bottom) << c.fromEnd;
  }
}

TEST_F(HtmlViewTest, WheelDoesNotScroll) {
  view->LoadHTML(LongPage());
  ASSERT_GT(Bar()->maximum(), 0);
  // Starts away from the top, so a jump back to zero would be noticed as well as a scroll
  // downwards.
  Bar()->setValue(50);
  const QPointF pos = view->viewport()->rect().center();
  // A negative vertical angle means turning the wheel towards the user, which would normally move
  // the page down. The event goes to the viewport, where a scroll area receives its wheel events.
  QWheelEvent wheel(pos, view->viewport()->mapToGlobal(pos), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(view->viewport(), &wheel);
  EXPECT_EQ(Bar()->value(), 50);
}

TEST_F(HtmlViewTest, LinksCallSinksOrTheOwnerAndNeverNavigate) {
  auto sink = std::make_shared<TkvHTMLEvent>();
  // The spaces and quotes in the id are deliberate: it has to survive being placed in an href
  // attribute and read back from the clicked link.
  sink->ElementId = QStringLiteral("row \"1\"");
  int invoked = 0;
  sink->OnInvoke = [&](TkvHTMLEvent* sender) {
    EXPECT_EQ(sender->ElementId, QStringLiteral("row \"1\""));
    ++invoked;
  };
  view->AddEvent(sink);
  // The weak pointer watches the lifetime without extending it. It can still be locked after the
  // reset because the view shares ownership, and it expires once RemoveEvent drops that share.
  std::weak_ptr<TkvHTMLEvent> weak = sink;
  sink.reset();  // the view keeps it alive
  QList<QUrl> others;
  // Receives the links that belong to no registered sink. After both clicks it holds one address,
  // so the sink's own link was not reported here as well.
  view->OnLinkClick = [&](TkvHTMLView*, const QUrl& url) { others << url; };
  const QString page = QStringLiteral("<p><a href=\"%1\">Открыть</a></p><p><a href=\"http://127.0.0.1:9/x\">Сайт</a></p>")
                           .arg(weak.lock()->Href());
  view->LoadHTML(page);

  auto clickOn = [&](const QString& text) {
    const QTextCursor c = view->document()->find(text);
    ASSERT_FALSE(c.isNull()) << text.toStdString();
    QTextCursor mid(view->document());
    // Two characters into the text the point lies within the link. At its very start the click
    // could miss it.
    mid.setPosition(c.selectionStart() + 2);
    const QPoint at = view->cursorRect(mid).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
  };
  clickOn(QStringLiteral("Открыть"));
  EXPECT_EQ(invoked, 1);
  clickOn(QStringLiteral("Сайт"));
  EXPECT_EQ(invoked, 1);
  ASSERT_EQ(others.size(), 1);
  EXPECT_EQ(others[0], QUrl(QStringLiteral("http://127.0.0.1:9/x")));
  EXPECT_EQ(view->GetDocumentSource(), page);  // still the same page
  // QTextBrowser sets its source when it navigates, so an empty one confirms that neither click
  // led anywhere.
  EXPECT_TRUE(view->source().isEmpty());

  view->RemoveEvent(QStringLiteral("row \"1\""));
  EXPECT_TRUE(weak.expired());
}

TEST_F(HtmlViewTest, OnlyLocalResourcesAreLoaded) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString png = dir.filePath(QStringLiteral("p.png"));
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(png));
  // The local file is the positive case: it shows that the refusals below depend on the address
  // and not on image loading failing altogether.
  EXPECT_TRUE(view->loadResource(QTextDocument::ImageResource, QUrl::fromLocalFile(png)).isValid());
  for (const char* url : {"http://127.0.0.1:9/p.png", "https://example.invalid/p.png", "ftp://127.0.0.1/p.png"})
    EXPECT_FALSE(view->loadResource(QTextDocument::ImageResource, QUrl(QString::fromLatin1(url))).isValid()) << url;
}

TEST_F(HtmlViewTest, ClearAndBlankPages) {
  for (const QString& blank : {QString(), QStringLiteral("about:blank")}) {
    view->LoadHTML(QStringLiteral("<p>текст</p>"));
    // Each blank value has to remove a page that is really there, so the load before it is checked
    // first.
    ASSERT_TRUE(view->HasDocument());
    view->LoadHTML(blank);
    EXPECT_FALSE(view->HasDocument());
    EXPECT_TRUE(view->toPlainText().isEmpty());
    // HTMLText gives back what was passed in, "about:blank" included, even though no document is
    // held. Clear(), in contrast, leaves it empty.
    EXPECT_EQ(view->HTMLText(), blank);
  }
  view->LoadHTML(QStringLiteral("<p>текст</p>"));
  view->Clear();
  EXPECT_TRUE(view->toPlainText().isEmpty());
  EXPECT_TRUE(view->HTMLText().isEmpty());
  EXPECT_TRUE(view->GetDocumentSource().isEmpty());
}

TEST_F(HtmlViewTest, SavingTheDocument) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  view->LoadHTML(QStringLiteral("<html><head><title>\u03B1</title></head>\n<BODY class=\"m\"><div id=\"m\">x</div></body>\n</html>"));
  view->InsertHTML(QStringLiteral("m"), QStringLiteral("\u03B2 20\u00B0"));

  const QString withBody = dir.filePath(QStringLiteral("doc.html"));
  view->SaveDocumentToFile(withBody);
  // the body as it is now, its symbols as entities; the rest as loaded
  EXPECT_EQ(ReadFile(withBody),
            QStringLiteral("<html><head><title>\u03B1</title></head>\n<BODY class=\"m\"><div id=\"m\">x&beta; 20&deg</div>"
                           "</body>\n</html>\n")
                .toUtf8());

  const QString plain = dir.filePath(QStringLiteral("plain.html"));
  view->SaveToFile(plain);
  // SaveToFile writes the current source as it is, with no symbols turned into entities and no
  // line break added.
  EXPECT_EQ(ReadFile(plain), view->GetDocumentSource().toUtf8());

  // what was saved reads back as the same text
  view->NavigateToFile(withBody);
  EXPECT_TRUE(view->toPlainText().contains(QStringLiteral("x\u03B2 20\u00B0")));
  EXPECT_THROW(view->NavigateToFile(dir.filePath(QStringLiteral("missing.html"))), Exception);

  view->SaveDocumentToFile(QString());  // nothing, no exception
  // The folders of the path are not created, so the write fails and the caller gets an exception.
  // An empty name or a view without a document is simply skipped.
  EXPECT_THROW(view->SaveToFile(dir.filePath(QStringLiteral("no/such/folder/x.html"))), Exception);
  view->Clear();
  view->SaveToFile(dir.filePath(QStringLiteral("none.html")));  // no document: nothing written
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("none.html"))));
}

// What a page shows, block by block: text, background and boldness (empty blocks left out).
QStringList ShownBlocks(const QTextDocument* doc) {
  QStringList shown;
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
    if (b.text().isEmpty()) continue;
    const QTextCharFormat first = QTextCursor(b).charFormat();
    QTextCursor in(b);
    // A cursor reports the format of the character before it, so it moves one step to describe the
    // first character of the block.
    in.movePosition(QTextCursor::NextCharacter);
    // A block without a background has a default brush, whose colour name is "#000000". That value
    // in the expected lists means "none set", not black.
    shown << b.text() + QStringLiteral(" | ") + b.blockFormat().background().color().name() +
                 (in.charFormat().fontWeight() >= QFont::Bold ? QStringLiteral(" bold") : QString());
  }
  return shown;
}

// Appending to the element that closes the page adds to the shown document without parsing
// the page again, and shows what a full load of the same source shows: order, escaped text,
// the page's class styles; with and without id anchors (the source keeps its ids).
TEST_F(HtmlViewTest, AppendingToTheClosingElementShowsWhatAFullLoadShows) {
  const QString page = QStringLiteral(
      "<html><head><style>.in { background-color: #eef3f8; } .isNew { font-weight: bold; }</style></head>"
      "<body><p>шапка</p><div id=\"log\"></div></body></html>");
  // The three pieces cover different risks: two classes at once, escaped markup with no class, and
  // nested blocks that take their background from the outer element.
  const QString appended[] = {
      QStringLiteral("<div class=\"in isNew\" id=\"m1\">первое</div>"),
      QStringLiteral("<div id=\"m2\">второе &lt;b id=&quot;x&quot;&gt;x&lt;/b&gt; &amp; 5&deg;</div>"),
      QStringLiteral("<div class=\"in\" id=\"m3\"><div>третье</div><div>строка</div></div>"),
  };
  const QStringList firstTexts = {QStringLiteral("первое"), QStringLiteral("второе <b id=\"x\">x</b> & 5\u00B0"),
                                  QStringLiteral("третье")};
  for (const bool anchors : {true, false}) {
    SCOPED_TRACE(anchors);
    // Set before the load, as the pages being compared have to be built with the same anchor
    // setting from the start.
    view->SetIdAnchors(anchors);
    view->LoadHTML(page);
    view->document()->firstBlock().setUserState(7);  // gone when the page is parsed again
    QString expected = page;
    for (int i = 0; i < 3; ++i) {
      const int at = view->AppendHTML(QStringLiteral("log"), appended[i]);
      // AppendHTML returns a position in the first block it added. For the third piece that is
      // "третье", the first of its two inner blocks.
      EXPECT_EQ(view->document()->findBlock(at).text(), firstTexts[i]);
      // Builds the expected source by hand. The nested pieces also end in closing tags, but only
      // that of "log" stands right before the end of the body, so each piece lands after the
      // earlier ones.
      expected.insert(expected.indexOf(QStringLiteral("</div></body>")), appended[i]);
    }
    // The state is still there after three appends, so the first block was never rebuilt.
    EXPECT_EQ(view->document()->firstBlock().userState(), 7);
    EXPECT_EQ(view->GetDocumentSource(), expected);

    TkvHTMLView full;
    full.resize(300, 200);
    full.SetIdAnchors(anchors);
    full.LoadHTML(expected);
    const QStringList shown = ShownBlocks(view->document());
    EXPECT_EQ(shown, ShownBlocks(full.document()));
    EXPECT_EQ(shown, (QStringList{QStringLiteral("шапка | #000000"), QStringLiteral("первое | #eef3f8 bold"),
                                  firstTexts[1] + QStringLiteral(" | #000000"), QStringLiteral("третье | #eef3f8"),
                                  QStringLiteral("строка | #eef3f8")}));
    // The page's class styles apply to the appended pieces but must not stay behind as the
    // document's default style sheet.
    EXPECT_TRUE(view->document()->defaultStyleSheet().isEmpty());
    // The setting affects only the shown document: the name anchor for "m2" is there or not, while
    // the source compared above has the id in both rounds.
    EXPECT_EQ(view->toHtml().contains(QStringLiteral("name=\"m2\"")), anchors);
  }
}

// Elsewhere than at the end it is InsertHTML: the page is shown again. The scroll position
// stays either way; a missing element is skipped, one without content refused.
TEST_F(HtmlViewTest, AppendingElsewhereReloadsAndThePositionStays) {
  view->LoadHTML(QStringLiteral("<body><div id=\"a\">a</div><img id=\"pic\" src=\"x.png\"><p>конец</p></body>"));
  view->document()->firstBlock().setUserState(7);
  view->AppendHTML(QStringLiteral("a"), QStringLiteral("<p>b</p>"));
  // A new block has the user state -1, so the 7 is gone and the page was parsed again. The element
  // is followed by others, which rules out adding at the end.
  EXPECT_EQ(view->document()->firstBlock().userState(), -1);
  EXPECT_LT(view->toPlainText().indexOf(QStringLiteral("b")), view->toPlainText().indexOf(QStringLiteral("конец")));
  const QString before = view->GetDocumentSource();
  view->AppendHTML(QStringLiteral("missing"), QStringLiteral("<p>x</p>"));
  EXPECT_EQ(view->GetDocumentSource(), before);
  EXPECT_THROW(view->AppendHTML(QStringLiteral("pic"), QStringLiteral("x")), Exception);

  view->LoadHTML(LongPage());  // "log" closes it
  int at = -1;
  // Tries the top and the middle, since a view that merely jumped to the top or to the new text
  // would pass at one position at most.
  for (const int from : {0, Bar()->maximum() / 2}) {
    Bar()->setValue(from);
    const int max = Bar()->maximum();
    at = view->AppendHTML(QStringLiteral("log"), QStringLiteral("<p>новое</p><p>ещё</p>"));
    EXPECT_EQ(Bar()->value(), from);
    EXPECT_GT(Bar()->maximum(), max);
  }
  // Two appended paragraphs become two blocks, and the plain text separates them with a line
  // break.
  EXPECT_TRUE(view->toPlainText().endsWith(QStringLiteral("новое\nещё")));
  // a position's line at the top, as far as the page goes
  view->ScrollToElement(QStringLiteral("target"));
  const int atTarget = Bar()->value();
  // Block 3 is near the top of the page, so its line can be brought to the top edge: below zero
  // scroll, yet well above "target".
  view->ScrollToPosition(view->document()->findBlockByNumber(3).position());
  EXPECT_GT(Bar()->value(), 0);
  EXPECT_LT(Bar()->value(), atTarget);
  // The position comes from the last append, close to the end of the page. Too little follows it
  // to fill the view, so scrolling stops at the maximum.
  view->ScrollToPosition(at);
  EXPECT_EQ(Bar()->value(), Bar()->maximum());
}

}  // namespace htmlview_test
