// A line edit with a longest length: what goes past it is not taken, and the user is told.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QIntValidator>
#include <QLineEdit>
#include <QTest>
#include <QToolTip>

#include "ui/kv_textlimit.h"

namespace textlimit_test {

struct LimitedEdit {
  LimitedEdit() {
    edit.resize(300, 24);
    KvLimitTextLength(&edit, 10);
    edit.show();
    edit.activateWindow();
    edit.setFocus();
    // the window's own activation would hide a hint shown before it
    (void)QTest::qWaitForWindowExposed(&edit);
    QCoreApplication::processEvents();
    QToolTip::hideText();
  }
  // the hint is shown once the edit took the text
  bool Hinted() {
    QCoreApplication::processEvents();
    return QToolTip::isVisible() && QToolTip::text().contains(KvTextLimitHint(10));
  }
  void Paste(const QString& text) {
    QApplication::clipboard()->setText(text);
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
  }
  QLineEdit edit;
};

TEST(TextLimit, TypedAndPastedTextPastTheLimitIsCutAndSaidSo) {
  const struct {
    const char* label;
    const char* before;
    int cursor;
    const char* pasted;
    const char* after;
    bool hinted;
  } cases[] = {
      {"paste that fits", "abc", 3, "defg", "abcdefg", false},
      {"paste to the limit", "abc", 3, "defghij", "abcdefghij", false},
      {"paste past the limit keeps its head", "abc", 3, "0123456789", "abc0123456", true},
      {"paste in the middle keeps the tail already there", "abcdef", 2, "0123456789", "ab0123cdef", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    LimitedEdit e;
    e.edit.setText(QString::fromLatin1(c.before));
    e.edit.setCursorPosition(c.cursor);
    e.Paste(QString::fromLatin1(c.pasted));
    EXPECT_EQ(e.edit.text(), QString::fromLatin1(c.after));
    EXPECT_EQ(e.Hinted(), c.hinted);
  }

  // a letter typed at the limit is refused, with the hint
  LimitedEdit e;
  QTest::keyClicks(&e.edit, QStringLiteral("0123456789"));
  EXPECT_EQ(e.edit.text(), QStringLiteral("0123456789"));
  EXPECT_FALSE(e.Hinted());
  QTest::keyClicks(&e.edit, QStringLiteral("x"));
  EXPECT_EQ(e.edit.text(), QStringLiteral("0123456789"));
  EXPECT_TRUE(e.Hinted());
}

TEST(TextLimit, TheEditsOwnValidatorIsAskedFirst) {
  QLineEdit digits;
  digits.setValidator(new QIntValidator(0, 1000000000, &digits));
  KvLimitTextLength(&digits, 4);
  digits.show();
  QTest::keyClicks(&digits, QStringLiteral("12a345"));
  EXPECT_EQ(digits.text(), QStringLiteral("1234"));
}

}  // namespace textlimit_test
