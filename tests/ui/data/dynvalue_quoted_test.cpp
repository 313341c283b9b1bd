#include <gtest/gtest.h>

#include <QString>

#include "ui/data/kv_dynvalue.h"

namespace dynvalue_quoted_test {

static QString Shape(const TkvDynValue& item) {
  if (!item.IsArray()) return u'<' + item.Value() + u'>';
  QString s = QStringLiteral("[");
  for (int i = 0; i < item.SubCount(); ++i) {
    if (i) s += u' ';
    s += Shape(*item.SubItems()->GetItem(i));
  }
  return s + u']';
}

// Plain values written by GetText come back whole, whatever list punctuation they hold.
TEST(DynValueQuotedText, PlainValuesSurviveGetTextSetText) {
  const char* const values[] = {
      "a,b", "x{y}", "x}y", "}", "p\"q\"", "\"quoted\"", "it's, ok", "'", "a b", " lead and trail ",
      "Ответ, да", "1,5", "a,,b,",
  };
  for (const char* value : values) {
    TkvDynValue item;
    item.SetValue(QString::fromUtf8(value));
    TkvDynValue back;
    back.SetText(item.GetText());
    EXPECT_FALSE(back.IsArray()) << value;
    EXPECT_EQ(back.Value(), QString::fromUtf8(value)) << value;
  }
}

// Texts that are not one whole single-quoted value read exactly as before: list texts,
// quoted list texts, bare values, broken quoting and the empty quoted value.
TEST(DynValueQuotedText, OtherTextsReadAsBefore) {
  const struct {
    const char* text;
    const char* shape;
  } cases[] = {
      {"{\"a\",\"b\"}", "[<a> <b>]"},
      {"'{\"a\",{\"b\"}}'", "[<a> [<b>]]"},  // a list text in apostrophes stays a list
      {" '{a}' ", "[<a>]"},
      {"'x'", "<x>"},
      {"'it''s'", "<it's>"},
      {"a,b", "<b>"},   // bare values at depth 0: the later one wins
      {"\"a,b\"", "<a,b>"},
      {"'a'b", "<a>"},  // a lone quote inside: the old dequoting applies
      {"'ab", "<'ab>"},
      {"''", "<keep>"},  // nothing read: the item keeps its value
  };
  for (const auto& c : cases) {
    TkvDynValue item;
    item.SetValue(QStringLiteral("keep"));
    item.SetText(QString::fromUtf8(c.text));
    EXPECT_EQ(Shape(item), QString::fromUtf8(c.shape)) << c.text;
  }
}

// A stored answer of a plain value keeps the item's name and nested list, as list reading did.
TEST(DynValueQuotedText, QuotedValueDoesNotClearTheItem) {
  TkvDynValue item;
  item.SetName(QStringLiteral("n"));
  item.SetText(QStringLiteral("'a,b'"));
  EXPECT_EQ(item.Name(), QStringLiteral("n"));
  EXPECT_EQ(item.Value(), QStringLiteral("a,b"));
  EXPECT_EQ(item.GetText(), QStringLiteral("'a,b'"));  // written back byte for byte
}

}  // namespace dynvalue_quoted_test
