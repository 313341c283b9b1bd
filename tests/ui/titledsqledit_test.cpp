// The titled SQL editor: its text coloured by its own highlighter, typed text read back,
// and a lock that keeps typing out.

#include "ui/kv_fr_titledsqledit.h"

#include <QGroupBox>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

#include "ui/kv_sqlhighlighter.h"

namespace titledsqledit_test {

// Drives the titled SQL frame through its own edit and checks colours, text and lock from outside.
// FormatAt first lets pending events run, so that queued highlighting is in place, then returns
// the format of the range in the first block that covers the column, or an empty format when none
// does. The steps share one frame, so each builds on the text the one before it left.
QTextCharFormat FormatAt(QPlainTextEdit* edit, int column) {
  QCoreApplication::processEvents();
  const QTextBlock block = edit->document()->firstBlock();
  for (const QTextLayout::FormatRange& r : block.layout()->formats())
    if (column >= r.start && column < r.start + r.length) return r.format;
  return {};
}

TEST(TitledSQLEditTest, TextIsColouredTypedAndLocked) {
  TFr_kv_TitledSQLEdit frame;
  frame.SetTitle(QStringLiteral("SQL"));
  frame.resize(400, 200);
  frame.show();
  EXPECT_EQ(frame.TitleControl->title(), QStringLiteral("SQL"));
  ASSERT_NE(frame.Highlighter(), nullptr);
  EXPECT_EQ(frame.Highlighter()->document(), frame.SynEdit()->document());
  EXPECT_TRUE(frame.SynEdit()->isVisibleTo(&frame));

  frame.SetSQL(QStringLiteral("SELECT 'x' -- note"));
  // Column 0 is the S of SELECT, 8 the x between the quotes at 7 and 9, and 13 the blank after the
  // two dashes.
  EXPECT_EQ(FormatAt(frame.SynEdit(), 0), frame.Highlighter()->KeyAttri());
  EXPECT_EQ(FormatAt(frame.SynEdit(), 8), frame.Highlighter()->StringAttri());
  EXPECT_EQ(FormatAt(frame.SynEdit(), 13), frame.Highlighter()->CommentAttri());

  frame.SynEdit()->moveCursor(QTextCursor::End);
  QTest::keyClick(frame.SynEdit(), Qt::Key_Return);
  QTest::keyClicks(frame.SynEdit(), QStringLiteral("FROM t"));
  EXPECT_EQ(frame.GetSQL(), QStringLiteral("SELECT 'x' -- note\nFROM t"));

  frame.SetReadOnly(true);
  EXPECT_TRUE(frame.ReadOnly());
  QTest::keyClicks(frame.SynEdit(), QStringLiteral(" WHERE"));
  EXPECT_EQ(frame.GetSQL(), QStringLiteral("SELECT 'x' -- note\nFROM t"));
  frame.SetSQL(QString());
  EXPECT_TRUE(frame.GetSQL().isEmpty());
}

}  // namespace titledsqledit_test
