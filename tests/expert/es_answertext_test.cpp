// The text forms of answer options and answers: the options list read from braces or
// lines, an option answer shown as the chosen texts, and the HTML form of an answer, in
// which the user's and the knowledge base's plain texts must not turn into markup.

#include <gtest/gtest.h>

#include <QStringList>

#include "expert/kv_esanswertext.h"
#include "platform/sysutils.h"
#include "support/kv_test_errors.h"

namespace es_answertext_test {

// An item runs to a blank, comma or line break unless it is quoted. In the case with a quote
// inside a quoted item, the inner quotes are followed by a letter and by another quote, so they
// stay in the text, and the one before the comma ends the item. Repeated braces and separators
// leave no empty items.
TEST(EsAnswerText, OptionsAreReadFromBracesOrLines) {
  struct Case {
    const char* Name;
    QString Text;
    QStringList Options;
  } cases[] = {
      {"quoted item with comma and blank, then plain", QStringLiteral("{\"Да, всегда\" нет}"),
       {QStringLiteral("Да, всегда"), QStringLiteral("нет")}},
      {"two lines without braces", QStringLiteral("первый\r\nвторой\r\n"), {"первый", "второй"}},
      {"bare LF lines, no trailing break", QStringLiteral("a\nb"), {"a", "b"}},
      {"apostrophes and blanks before the brace", QStringLiteral("' \t{a,b}'"), {"a", "b"}},
      {"doubled braces and separators", QStringLiteral("{{ a ,,\r\n b }"), {"a", "b"}},
      {"quote inside a quoted item", QStringLiteral("{\"он сказал \"да\"\", x}"), {"он сказал \"да\"", "x"}},
      {"quoted item right before the brace", QStringLiteral("{\"a b\"}"), {"a b"}},
      {"empty list", QStringLiteral("{}"), {}},
      {"empty text", QString(), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ParseAnswerOptionsList(c.Text), c.Options);
  }
  // Each option ends with its own line break, the last one too, which is the line form that the
  // second case above reads back.
  EXPECT_EQ(AnswerOptionsToText(QStringLiteral("{a \"b c\"}")), QStringLiteral("a\r\nb c\r\n"));
}

// The list is unclosed in three ways: no brace at the end, a brace swallowed by a quoted item that
// never ends, and nothing after the opening brace.
TEST(EsAnswerText, UnclosedListRaisesWithTheWholeText) {
  for (const QString& text : {QStringLiteral("{a, b"), QStringLiteral("{\"a}"), QStringLiteral("{")}) {
    SCOPED_TRACE(text.toStdString());
    EXPECT_EQ(kvtest::ErrorOf([&] { ParseAnswerOptionsList(text); }), QStringLiteral("Ошибка в исходных данных:\r\n") + text);
    // The options are well formed here and the answer is broken, so the message has to carry the
    // answer's text.
    EXPECT_EQ(kvtest::ErrorOf([&] { FormatAnswerText("CHECK_GROUP", QStringLiteral("{a}"), text, "; "); }),
              QStringLiteral("Ошибка в исходных данных:\r\n") + text);
  }
}

// Numbers in an answer count the options from 1, so 3,1 gives the third and then the first. A
// number past the end, such as 7 of three options, and an entry that is no number are dropped
// without an error. A type that is not an option type returns the answer unchanged.
TEST(EsAnswerText, OptionAnswersNameTheirOptionsInAnswerOrder) {
  const QString options = QStringLiteral("{альфа бета гамма}");
  struct Case {
    const char* Type;
    QString Answer;
    QString Text;
  } cases[] = {
      {"CHECK_GROUP", "{3,1}", QStringLiteral("гамма; альфа")},
      {"check_group", "{2,7}", QStringLiteral("бета")},
      {"CHECK_GROUP", "{x}", QString()},
      {"CHECK_GROUP", "", QString()},
      {"RADIO_GROUP", "2", QStringLiteral("бета")},
      {"RADIO_GROUP", "0", QString()},
      {"EDIT", "{3,1}", QStringLiteral("{3,1}")},
      {"CHECK_GROUP:x", "{1}", QStringLiteral("{1}")},  // the whole type text decides
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Type) + " " + c.Answer.toStdString());
    EXPECT_EQ(FormatAnswerText(c.Type, options, c.Answer, "; "), c.Text);
  }
}

TEST(EsAnswerText, HtmlFormKeepsPlainTextsPlain) {
  // an option text and a typed answer that look like markup
  const QString options = QStringLiteral("{\"<b>A & B</b>\" \"x<y\"}");
  const QString radio = FormatAnswerHtml("RADIO_GROUP", options, "2");
  EXPECT_EQ(radio, QStringLiteral("<form>\r\n"
                                  "<input type=\"radio\" disabled=\"disabled\">&lt;b&gt;A&nbsp;&amp;&nbsp;B&lt;/b&gt;</br>\r\n"
                                  "<input type=\"radio\" disabled=\"disabled\"checked=\"checked\"><b>x&lt;y</b></br>\r\n"
                                  "</form>\r\n"));
  const QString check = FormatAnswerHtml("check_group", options, "{1,2}");
  EXPECT_EQ(check.count(QStringLiteral("type=\"checkbox\" disabled=\"disabled\"checked=\"checked\"><b>")), 2);
  // A chosen option is wrapped in the page's own bold tag, but an escaped entity follows it there.
  // A bold tag directly before the A could come just from an unescaped option text.
  EXPECT_FALSE(check.contains(QStringLiteral("<b>A")));

  EXPECT_EQ(FormatAnswerHtml("EDIT", QString(), QStringLiteral("<script>x</script>")),
            QStringLiteral("<b>&lt;script&gt;x&lt;/script&gt;</b>"));
  EXPECT_EQ(FormatAnswerHtml("EDIT_DATE", QString(), QStringLiteral("'01.02.2024'")),
            QStringLiteral("<b>&#039;01.02.2024&#039;</b>"));
}

}  // namespace es_answertext_test
