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

using TK = T_kv_SQLHighlighter::TTokenKind;

// The format the highlighter gave the character at `column` of line `line` (after a
// colouring of the whole text that a new document waits for).
QTextCharFormat FormatAt(const QTextDocument& doc, int line, int column) {
  QCoreApplication::processEvents();
  const QTextBlock block = doc.findBlockByNumber(line);
  for (const QTextLayout::FormatRange& r : block.layout()->formats())
    if (column >= r.start && column < r.start + r.length) return r.format;
  return {};
}

// Which kind of token the format stands for, by the highlighter's own formats.
TK KindAt(const T_kv_SQLHighlighter& h, const QTextDocument& doc, int line, int column) {
  const QTextCharFormat f = FormatAt(doc, line, column);
  for (TK kind : {TK::tkKeyword, TK::tkString, TK::tkComment, TK::tkNumber, TK::tkQuotedName})
    if (!h.GetFormat(kind).properties().isEmpty() && f == h.GetFormat(kind)) return kind;
  return f.properties().isEmpty() ? TK::tkText : TK::tkTokenKindCount;
}

const char* KindName(TK kind) {
  switch (kind) {
    case TK::tkText: return "text";
    case TK::tkKeyword: return "keyword";
    case TK::tkString: return "string";
    case TK::tkComment: return "comment";
    case TK::tkNumber: return "number";
    case TK::tkQuotedName: return "quoted name";
    default: return "other";
  }
}

struct TSpan {
  int line;
  const char* token;  // found on the line (the first occurrence from `from`)
  TK kind;
  int from = 0;
};

// Every character of each span must have the kind.
void ExpectSpans(const T_kv_SQLHighlighter& h, const QTextDocument& doc, std::initializer_list<TSpan> spans) {
  for (const TSpan& s : spans) {
    const QString line = doc.findBlockByNumber(s.line).text();
    const QString token = QString::fromUtf8(s.token);
    const int at = static_cast<int>(line.indexOf(token, s.from));
    SCOPED_TRACE(testing::Message() << "line " << s.line << ": '" << s.token << "'");
    ASSERT_GE(at, 0);
    for (int k = 0; k < token.size(); ++k)
      EXPECT_STREQ(KindName(KindAt(h, doc, s.line, at + k)), KindName(s.kind)) << "at column " << at + k;
  }
}

// A document laid out as the plain text editor lays it out (a document without a
// layout reports no changes to its highlighter).
struct TPlainDocument : QTextDocument {
  TPlainDocument() { setDocumentLayout(new QPlainTextDocumentLayout(this)); }
};

class SqlHighlighter : public testing::Test {
protected:
  void SetUp() override { Highlighter.Attach(&Doc); }
  TPlainDocument Doc;
  T_kv_SQLHighlighter Highlighter;
};

TEST_F(SqlHighlighter, KeywordsStringsCommentsAndNumbersOfALine) {
  Doc.setPlainText(QStringLiteral("select name, 'it''s -- no' AS t1 from rooms where area > 12.5e-3 -- 'not' select"));
  ExpectSpans(Highlighter, Doc,
              {{0, "select", TK::tkKeyword},
               {0, "name", TK::tkText},
               {0, "'it''s -- no'", TK::tkString},
               {0, "AS", TK::tkKeyword},
               {0, "t1", TK::tkText},
               {0, "from", TK::tkKeyword},
               {0, "rooms", TK::tkText},
               {0, "where", TK::tkKeyword},
               {0, " > ", TK::tkText},
               {0, "12.5e-3", TK::tkNumber},
               {0, "-- 'not' select", TK::tkComment}});
  // the keyword format is the one the lookup gives
  EXPECT_EQ(FormatAt(Doc, 0, 0).fontWeight(), QFont::Bold);
}

TEST_F(SqlHighlighter, WordsOnlyMatchWhole) {
  Doc.setPlainText(QStringLiteral("selected fromage _select x$and \"select\" $1 select2 .5"));
  ExpectSpans(Highlighter, Doc,
              {{0, "selected", TK::tkText},
               {0, "fromage", TK::tkText},
               {0, "_select", TK::tkText},
               {0, "x$and", TK::tkText},
               {0, "\"select\"", TK::tkText},  // a quoted name is no key word
               {0, "$1", TK::tkText},
               {0, "select2", TK::tkText},
               {0, ".5", TK::tkNumber}});
}

TEST_F(SqlHighlighter, CommentsAndStringsRunOverLines) {
  Doc.setPlainText(QStringLiteral("select /* first\n"
                                  "  'still' select 1\n"
                                  "end */ 42 'open\n"
                                  "-- in string'' yet\n"
                                  "done' from x"));
  ExpectSpans(Highlighter, Doc,
              {{0, "select", TK::tkKeyword},
               {0, "/* first", TK::tkComment},
               {1, "  'still' select 1", TK::tkComment},
               {2, "end */", TK::tkComment},
               {2, "42", TK::tkNumber},
               {2, "'open", TK::tkString},
               {3, "-- in string'' yet", TK::tkString},
               {4, "done'", TK::tkString},
               {4, "from", TK::tkKeyword},
               {4, "x", TK::tkText}});
  EXPECT_EQ(Doc.findBlockByNumber(0).userState(), T_kv_SQLHighlighter::bsComment);
  EXPECT_EQ(Doc.findBlockByNumber(2).userState(), T_kv_SQLHighlighter::bsString);
  EXPECT_EQ(Doc.findBlockByNumber(4).userState(), T_kv_SQLHighlighter::bsNone);
}

TEST_F(SqlHighlighter, OpeningAndClosingACommentRecoloursTheLinesBelow) {
  Doc.setPlainText(QStringLiteral("select 1\nfrom t\nwhere 2"));
  QTextCursor c(&Doc);
  c.insertText(QStringLiteral("/*"));
  ExpectSpans(Highlighter, Doc, {{1, "from t", TK::tkComment}, {2, "where 2", TK::tkComment}});
  c.movePosition(QTextCursor::EndOfBlock);
  c.insertText(QStringLiteral("*/"));
  ExpectSpans(Highlighter, Doc, {{1, "from", TK::tkKeyword}, {2, "2", TK::tkNumber}});
  c.setPosition(0);
  c.deleteChar();
  c.deleteChar();
  ExpectSpans(Highlighter, Doc, {{0, "select", TK::tkKeyword}, {0, "*/", TK::tkText}});
}

TEST_F(SqlHighlighter, KeywordListCanBeReplacedAndExtended) {
  Doc.setPlainText(QStringLiteral("select РЕЗУЛЬТАТ if_exists"));
  EXPECT_TRUE(Highlighter.IsKeyword(QStringLiteral("Select")));
  Highlighter.SetKeywords({QStringLiteral("результат")});
  ExpectSpans(Highlighter, Doc, {{0, "select", TK::tkText}, {0, "РЕЗУЛЬТАТ", TK::tkKeyword}});
  Highlighter.AddKeywords({QStringLiteral(" IF_EXISTS "), QString()});
  EXPECT_EQ(Highlighter.Keywords(), (QStringList{QStringLiteral("IF_EXISTS"), QStringLiteral("РЕЗУЛЬТАТ")}));
  ExpectSpans(Highlighter, Doc, {{0, "if_exists", TK::tkKeyword}});
}

// An editor of another language supplies its own formats and word kinds.
class TRuleHighlighter : public T_kv_SQLHighlighter {
public:
  using T_kv_SQLHighlighter::T_kv_SQLHighlighter;
  QTextCharFormat GetFormat(TTokenKind kind) const override {
    QTextCharFormat f = T_kv_SQLHighlighter::GetFormat(kind);
    if (kind == tkQuotedName) f.setForeground(Qt::magenta);
    return f;
  }

protected:
  TTokenKind WordKind(const QString& word) const override {
    return word.startsWith(QStringLiteral("ПРАВИЛО")) ? tkKeyword : T_kv_SQLHighlighter::WordKind(word);
  }
};

TEST(SqlHighlighterExtension, FormatLookupAndWordKindsAreVirtual) {
  TPlainDocument doc;
  TRuleHighlighter h;
  h.Attach(&doc);
  doc.setPlainText(QStringLiteral("ПРАВИЛО1 \"Имя\" select"));
  EXPECT_EQ(FormatAt(doc, 0, 0), h.GetFormat(TRuleHighlighter::tkKeyword));
  EXPECT_EQ(FormatAt(doc, 0, 10).foreground().color(), QColor(Qt::magenta));
  EXPECT_EQ(FormatAt(doc, 0, 16), h.GetFormat(TRuleHighlighter::tkKeyword));
  // a format set later recolours the text
  QTextCharFormat number;
  number.setForeground(Qt::darkCyan);
  h.SetFormat(TRuleHighlighter::tkComment, number);
  doc.setPlainText(QStringLiteral("-- x"));
  EXPECT_EQ(FormatAt(doc, 0, 1).foreground().color(), QColor(Qt::darkCyan));
}

// --- the frame ---

TEST(EditSQL, EditorWithTheHighlighterAttached) {
  TFr_kv_EditSQL frame;
  EXPECT_EQ(frame.size(), QSize(564, 168));
  ASSERT_NE(frame.Highlighter(), nullptr);
  EXPECT_EQ(frame.Highlighter()->parent(), &frame);
  EXPECT_EQ(frame.Highlighter()->document(), frame.SqlEditor()->document());
  EXPECT_EQ(frame.SqlEditor()->parentWidget(), &frame);
  EXPECT_TRUE(frame.IsEmpty());
  frame.SetSQL(QStringLiteral("select *\nfrom t"));
  EXPECT_EQ(frame.GetSQL(), QStringLiteral("select *\nfrom t"));
  EXPECT_FALSE(frame.IsEmpty());
  EXPECT_EQ(FormatAt(*frame.SqlEditor()->document(), 1, 0), frame.Highlighter()->GetFormat(TK::tkKeyword));

  // the editor takes the row below the title at the owner's height
  frame.SetTitle(QStringLiteral("Запрос:"));
  frame.show();
  frame.resize(400, 220);
  const QRect editor = frame.SqlEditor()->geometry();
  EXPECT_GE(editor.top(), frame.Title()->geometry().bottom() + 1);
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
  QTest::keyClicks(frame.SqlEditor(), QStringLiteral("x"));
  frame.InsertBlock(0, QStringLiteral("drop table t;"));
  EXPECT_EQ(frame.GetSQL(), QStringLiteral("select 1"));
  frame.SetReadOnly(false);
  EXPECT_FALSE(frame.SqlEditor()->isReadOnly());
  EXPECT_FALSE(frame.ReadOnly());
}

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
    const int position = frame.SqlEditor()->document()->findBlockByNumber(c.line).position() + c.column;
    frame.InsertBlock(position, QString::fromUtf8(c.dropped));
    EXPECT_EQ(frame.GetSQL(), QString::fromUtf8(c.after));
    // the caret at the drop position
    EXPECT_EQ(frame.SqlEditor()->textCursor().position(), position);
    EXPECT_FALSE(frame.SqlEditor()->textCursor().hasSelection());
    // one undo step takes the whole drop back
    frame.SqlEditor()->undo();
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
  const QPoint point = editor->cursorRect(at).center();
  // what the editor reports under the mouse
  const int position = editor->cursorForPosition(point).position();
  ASSERT_EQ(position, at.position());

  frame->InsertTextAt(point, QString());
  frame->InsertTextAt(QPoint(-5, point.y()), QStringLiteral("x"));
  frame->InsertTextAt(QPoint(point.x(), editor->viewport()->height() + 3), QStringLiteral("x"));
  EXPECT_EQ(frame->GetSQL(), QStringLiteral("select\nfrom rooms"));

  QCursor::setPos(editor->viewport()->mapToGlobal(point));
  if (editor->viewport()->mapFromGlobal(QCursor::pos()) != point) GTEST_SKIP() << "the platform keeps no mouse position";
  frame->InsertTextAtMouse(nullptr, QStringLiteral(" public."));
  EXPECT_EQ(frame->GetSQL(), QStringLiteral("select\nfrom public. rooms"));
  EXPECT_EQ(editor->textCursor().position(), position);
}

}  // namespace sqledit_test
