// SQL colouring (read back from the laid-out lines, as the editor paints them) and the
// SQL editor frame: its text, its lock and texts dropped on it.

#include "ui/kv_fr_sqledit.h"
#include "ui/kv_sqlhighlighter.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <memory>

namespace sqledit_test {

using TA = T_kv_SQLHighlighter::TAttribute;

// The format the highlighter gave the character at `column` of line `line` (after a
// colouring of the whole text that a new document waits for).
QTextCharFormat FormatAt(const QTextDocument& doc, int line, int column) {
  // Runs the colouring that is still waiting in the event queue; the formats read below would
  // otherwise be those from before it.
  QCoreApplication::processEvents();
  const QTextBlock block = doc.findBlockByNumber(line);
  for (const QTextLayout::FormatRange& r : block.layout()->formats())
    if (column >= r.start && column < r.start + r.length) return r.format;
  // A column no range covers gives an empty format. It carries no tag, so AttributeAt reports
  // "none".
  return {};
}

// Many attributes look alike (bold only): each gets its number as a user property, so
// that the painted text tells which one it was drawn with.
constexpr int kAttributeTag = QTextFormat::UserProperty + 7;

// The tag is the attribute number plus one, because reading a property that is not set gives 0.
// Attribute 0 would otherwise look the same as no attribute.
void TagAttributes(T_kv_SQLHighlighter& h) {
  for (int a = 0; a < TA::atAttributeCount; ++a) {
    QTextCharFormat f = h.Attribute(TA(a));
    f.setProperty(kAttributeTag, a + 1);
    h.SetAttribute(TA(a), f);
  }
}

// Turns the tag back into a name, undoing the plus one of TagAttributes. It works only on a
// highlighter whose attributes were tagged before.
QString AttributeAt(const QTextDocument& doc, int line, int column) {
  const int tag = FormatAt(doc, line, column).intProperty(kAttributeTag);
  return tag == 0 ? QStringLiteral("none") : T_kv_SQLHighlighter::AttributeName(TA(tag - 1));
}

// `from` is needed where the token occurs earlier on the line too, since the search stops at its
// first occurrence from there.
struct TSpan {
  int line;
  const char* token;  // found on the line (the first occurrence from `from`)
  const char* attribute;
  int from = 0;
};

// Every character of each span must be drawn with the attribute.
void ExpectSpans(const QTextDocument& doc, std::initializer_list<TSpan> spans) {
  for (const TSpan& s : spans) {
    const QString line = doc.findBlockByNumber(s.line).text();
    const QString token = QString::fromUtf8(s.token);
    const int at = static_cast<int>(line.indexOf(token, s.from));
    SCOPED_TRACE(testing::Message() << "line " << s.line << ": '" << s.token << "'");
    // A token missing from its line ends this function and skips the remaining spans, but the
    // calling test goes on.
    ASSERT_GE(at, 0);
    for (int k = 0; k < token.size(); ++k)
      EXPECT_EQ(AttributeAt(doc, s.line, at + k), QString::fromUtf8(s.attribute)) << "at column " << at + k;
  }
}

// A document laid out as the plain text editor lays it out (a document without a
// layout reports no changes to its highlighter).
struct TPlainDocument : QTextDocument {
  TPlainDocument() { setDocumentLayout(new QPlainTextDocumentLayout(this)); }
};

// The attributes are tagged before the document is attached, so its first colouring already
// carries the tags. Doc is declared first and thus outlives the highlighter attached to it.
class SqlHighlighter : public testing::Test {
protected:
  void SetUp() override {
    TagAttributes(Highlighter);
    Highlighter.Attach(&Doc);
  }
  TPlainDocument Doc;
  T_kv_SQLHighlighter Highlighter;
};

TEST_F(SqlHighlighter, KeywordsStringsCommentsAndNumbersOfALine) {
  // Each kind holds bait for another: the doubled quote must not end the string, the "--" inside
  // the string must not start a comment, and neither the quotes nor the key word inside the
  // comment count.
  Doc.setPlainText(QStringLiteral("select t1.id, 'it''s -- no' AS x from rooms where n > 12.5 -- 'not' select"));
  ExpectSpans(Doc, {{0, "select", "ReservedWord"},
                    {0, "t1", "Identifier"},
                    {0, ".", "Symbol"},
                    {0, "id", "Identifier"},
                    {0, "'it''s -- no'", "String"},
                    {0, "AS", "ReservedWord"},
                    {0, "x", "Identifier", 30},
                    {0, "from", "ReservedWord"},
                    {0, "rooms", "Identifier"},
                    {0, ">", "Symbol"},
                    {0, "12.5", "Number"},
                    {0, "-- 'not' select", "Comment"}});
  // the reserved word is drawn bold, the number red, the string green
  EXPECT_EQ(FormatAt(Doc, 0, 0).fontWeight(), QFont::Bold);
  // Column 54 is the 1 of 12.5, column 14 the opening quote of the string.
  EXPECT_EQ(FormatAt(Doc, 0, 54).foreground().color(), QColor(255, 0, 0));
  EXPECT_EQ(FormatAt(Doc, 0, 14).foreground().color(), QColor(0, 128, 0));
}

TEST_F(SqlHighlighter, WordsOnlyMatchWhole) {
  // "x$and" falls into three tokens: "$" belongs to no word, so "x" ends before it and "and" after
  // it is a key word. Digits and underscores do belong to words, which keeps "select2" and
  // "_select" whole. ".5" is a symbol and a number, not one number.
  Doc.setPlainText(QStringLiteral("selected fromage _select x$and \"select\" $1 select2 .5"));
  ExpectSpans(Doc, {{0, "selected", "Identifier"},
                    {0, "fromage", "Identifier"},
                    {0, "_select", "Identifier"},
                    {0, "x$", "Identifier"},  // "$" is an unknown character, drawn as an identifier
                    {0, "and", "ReservedWord", 26},
                    {0, "\"select\"", "DelimitedIdentifier"},  // a quoted name is no key word
                    {0, "$", "Identifier", 40},
                    {0, "1", "Number", 40},
                    {0, "select2", "Identifier"},
                    {0, ".", "Symbol", 50},
                    {0, "5", "Number", 50}});
}

TEST_F(SqlHighlighter, CommentsAndStringsRunOverLines) {
  Doc.setPlainText(QStringLiteral("select /* first\n"
                                  "  'still' select 1\n"
                                  "end */ 42 'open\n"
                                  "-- in string'' yet\n"
                                  "done' from x"));
  ExpectSpans(Doc, {{0, "select", "ReservedWord"},
                    {0, "/* first", "Comment"},
                    {1, "  'still' select 1", "Comment"},
                    {2, "end */", "Comment"},
                    {2, "42", "Number"},
                    {2, "'open", "String"},
                    {3, "-- in string'' yet", "String"},
                    {4, "done'", "String"},
                    {4, "from", "ReservedWord"},
                    {4, "x", "Identifier"}});
  EXPECT_EQ(Doc.findBlockByNumber(0).userState(), T_kv_SQLHighlighter::rsComment);
  EXPECT_EQ(Doc.findBlockByNumber(2).userState(), T_kv_SQLHighlighter::rsString);
  EXPECT_EQ(Doc.findBlockByNumber(4).userState(), T_kv_SQLHighlighter::rsUnknown);
}

TEST_F(SqlHighlighter, OpeningAndClosingACommentRecoloursTheLinesBelow) {
  Doc.setPlainText(QStringLiteral("select 1\nfrom t\nwhere 2"));
  QTextCursor c(&Doc);
  c.insertText(QStringLiteral("/*"));
  ExpectSpans(Doc, {{1, "from t", "Comment"}, {2, "where 2", "Comment"}});
  c.movePosition(QTextCursor::EndOfBlock);
  c.insertText(QStringLiteral("*/"));
  ExpectSpans(Doc, {{1, "from", "ReservedWord"}, {2, "2", "Number"}});
  // Removes the two characters of the opening mark. The closing mark left behind has nothing to
  // close and is drawn as symbols.
  c.setPosition(0);
  c.deleteChar();
  c.deleteChar();
  ExpectSpans(Doc, {{0, "select", "ReservedWord"}, {0, "*/", "Symbol"}});
}

TEST_F(SqlHighlighter, TableNamesCanBeReplacedAndExtended) {
  Doc.setPlainText(QStringLiteral("select rooms, Floors from x"));
  ExpectSpans(Doc, {{0, "rooms", "Identifier"}});
  // Names compare without regard to case, so "Rooms" marks "rooms". Changing the list has to
  // recolour the text by itself, since the document is not touched between the checks.
  Highlighter.SetTableNames({QStringLiteral("Rooms")});
  ExpectSpans(Doc, {{0, "rooms", "TableName"}, {0, "Floors", "Identifier"}});
  // Appends to the list instead of replacing it. The empty name is kept as given and marks no
  // word.
  Highlighter.AddTableNames({QStringLiteral("FLOORS"), QString()});
  EXPECT_EQ(Highlighter.TableNames(), (QStringList{QStringLiteral("Rooms"), QStringLiteral("FLOORS"), QString()}));
  ExpectSpans(Doc, {{0, "rooms", "TableName"}, {0, "Floors", "TableName"}});
  Highlighter.SetTableNames({});
  ExpectSpans(Doc, {{0, "rooms", "Identifier"}, {0, "Floors", "Identifier"}});
}

// An editor of another language supplies its own formats.
class TRuleHighlighter : public T_kv_SQLHighlighter {
public:
  using T_kv_SQLHighlighter::T_kv_SQLHighlighter;
  // Starts from the format of the base class and changes the colour of quoted names only, so the
  // other kinds keep their attributes.
  QTextCharFormat GetFormat(TtkTokenKind kind) const override {
    QTextCharFormat f = T_kv_SQLHighlighter::GetFormat(kind);
    if (kind == tkDelimitedIdentifier) f.setForeground(Qt::magenta);
    return f;
  }
};

TEST(SqlHighlighterExtension, FormatLookupIsVirtualAndAttributesRecolour) {
  TPlainDocument doc;
  TRuleHighlighter h;
  h.Attach(&doc);
  doc.setPlainText(QStringLiteral("select \"Имя\" x"));
  EXPECT_EQ(FormatAt(doc, 0, 0), h.KeyAttri());
  // Column 8 is the first letter inside the quotes, column 7 being the quote itself.
  EXPECT_EQ(FormatAt(doc, 0, 8).foreground().color(), QColor(Qt::magenta));
  // an attribute set later recolours the text
  QTextCharFormat comment;
  comment.setForeground(Qt::darkCyan);
  h.SetAttribute(T_kv_SQLHighlighter::atComment, comment);
  doc.setPlainText(QStringLiteral("-- x"));
  EXPECT_EQ(FormatAt(doc, 0, 1).foreground().color(), QColor(Qt::darkCyan));
}

// --- the frame ---

TEST(EditSQL, EditorWithTheHighlighterAttached) {
  TFr_kv_EditSQL frame;
  EXPECT_EQ(frame.size(), QSize(564, 168));
  ASSERT_NE(frame.Highlighter(), nullptr);
  EXPECT_EQ(frame.Highlighter()->parent(), &frame);
  // The highlighter works on the editor's own document, so text set through the frame is coloured
  // without a further call.
  EXPECT_EQ(frame.Highlighter()->document(), frame.SqlEditor()->document());
  EXPECT_EQ(frame.SqlEditor()->parentWidget(), &frame);
  EXPECT_TRUE(frame.IsEmpty());
  frame.SetSQL(QStringLiteral("select *\nfrom t"));
  EXPECT_EQ(frame.GetSQL(), QStringLiteral("select *\nfrom t"));
  EXPECT_FALSE(frame.IsEmpty());
  EXPECT_EQ(FormatAt(*frame.SqlEditor()->document(), 1, 0), frame.Highlighter()->KeyAttri());

  // the editor takes the row below the title at the owner's height
  frame.SetTitle(QStringLiteral("Запрос:"));
  frame.show();
  frame.resize(400, 220);
  const QRect editor = frame.SqlEditor()->geometry();
  EXPECT_GE(editor.top(), frame.Title()->geometry().bottom() + 1);
  // QRect::bottom() is the last row inside the rectangle, hence the + 1. The editor ends where the
  // bottom line and the padding begin, counted from the height of 220.
  EXPECT_EQ(editor.bottom() + 1, 220 - frame.BottomLine()->height() - frame.InternalPadding().Bottom());
  EXPECT_EQ(frame.height(), 220);
}

TEST(EditSQL, ReadOnlyLocksTheEditor) {
  TFr_kv_EditSQL frame;
  frame.SetSQL(QStringLiteral("select 1"));
  frame.SetReadOnly(true);
  EXPECT_TRUE(frame.GetReadOnly());
  EXPECT_TRUE(frame.ReadOnly());
  EXPECT_TRUE(frame.SqlEditor()->isReadOnly());
  // Two ways in, both refused. A read-only editor stops only what the user types; text inserted
  // through a cursor would still go in, so InsertBlock has to respect the lock itself.
  QTest::keyClicks(frame.SqlEditor(), QStringLiteral("x"));
  frame.InsertBlock(0, QStringLiteral("drop table t;"));
  EXPECT_EQ(frame.GetSQL(), QStringLiteral("select 1"));
  frame.SetReadOnly(false);
  EXPECT_FALSE(frame.SqlEditor()->isReadOnly());
  EXPECT_FALSE(frame.ReadOnly());
}

// The first dropped line goes in at the drop position, the others at the same column of the lines
// below, padded with blanks. With column 7, "  b" (3 characters) gets 4 blanks before "y,". Below
// the last line new lines are added: dropping three lines at column 2 of "select" gives "se1lect",
// "  2" and "  3". A "\r\n" counts as one line break.
TEST(EditSQL, DroppedTextGoesInAsABlock) {
  struct Case {
    const char* name;
    const char* before;
    int line, column;
    const char* dropped;
    const char* after;
  } cases[] = {
      {"one line", "select  from t", 0, 7, "name", "select name from t"},
      {"at the end", "select", 0, 6, " 1", "select 1"},
      {"block keeps its column", "select a,\n  b\nfrom t", 0, 7, "x,\ny,", "select x,a,\n  b    y,\nfrom t"},
      {"below the last line", "select", 0, 2, "1\n2\r\n3", "se1lect\n  2\n  3"},
      {"into an empty text", "", 0, 0, "t.id", "t.id"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFr_kv_EditSQL frame;
    frame.SetSQL(QString::fromUtf8(c.before));
    // InsertBlock takes a position in the whole document, so the start of the line is added to the
    // column.
    const int position = frame.SqlEditor()->document()->findBlockByNumber(c.line).position() + c.column;
    frame.InsertBlock(position, QString::fromUtf8(c.dropped));
    EXPECT_EQ(frame.GetSQL(), QString::fromUtf8(c.after));
    // the caret at the drop position
    EXPECT_EQ(frame.SqlEditor()->textCursor().position(), position);
    EXPECT_FALSE(frame.SqlEditor()->textCursor().hasSelection());
    // one undo step takes the whole drop back
    frame.SqlEditor()->undo();
    // The padding and the added lines must belong to the same undo step as the text, otherwise one
    // undo would leave part of the drop behind.
    EXPECT_EQ(frame.GetSQL(), QString::fromUtf8(c.before));
  }
}

TEST(EditSQL, DropAtTheMouse) {
  QWidget window;
  auto* frame = new TFr_kv_EditSQL(&window);
  window.resize(600, 200);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  frame->SetSQL(QStringLiteral("select\nfrom rooms"));
  QPlainTextEdit* editor = frame->SqlEditor();
  QTextCursor at(editor->document());
  at.setPosition(editor->document()->findBlockByNumber(1).position() + 4);  // "from| rooms"
  // In viewport coordinates, which cursorForPosition and InsertTextAt expect.
  const QPoint point = editor->cursorRect(at).center();
  // what the editor reports under the mouse
  const int position = editor->cursorForPosition(point).position();
  // The rest of the test relies on this point meaning the place after "from", so a mismatch ends
  // it here.
  ASSERT_EQ(position, at.position());

  // Three drops that must change nothing: an empty text, a point left of the viewport and a point
  // below it.
  frame->InsertTextAt(point, QString());
  frame->InsertTextAt(QPoint(-5, point.y()), QStringLiteral("x"));
  frame->InsertTextAt(QPoint(point.x(), editor->viewport()->height() + 3), QStringLiteral("x"));
  EXPECT_EQ(frame->GetSQL(), QStringLiteral("select\nfrom rooms"));

  QCursor::setPos(editor->viewport()->mapToGlobal(point));
  // Some platforms do not let a program move the pointer. The drop would then land elsewhere, so
  // the remaining checks are skipped.
  if (editor->viewport()->mapFromGlobal(QCursor::pos()) != point) GTEST_SKIP() << "the platform keeps no mouse position";
  frame->InsertTextAtMouse(nullptr, QStringLiteral(" public."));
  EXPECT_EQ(frame->GetSQL(), QStringLiteral("select\nfrom public. rooms"));
  // The caret stays before the inserted text, as after InsertBlock.
  EXPECT_EQ(editor->textCursor().position(), position);
}

}  // namespace sqledit_test
