/*
 * Checks the tokens that TkvPrologParser hands to its OnToken handler, and the dequoting helper
 * beside it. Recorder overrides the handler and stores each token together with the depth at that
 * moment, so a test compares a whole parse with one expected list. The parameterized cases cover
 * accepted texts, while the separate tests cover errors, reuse of a parser and exceptions from the
 * handler.
 */
#include "ui/data/kv_prologparser.h"

#include "platform/sysutils.h"

#include <gtest/gtest.h>

#include <vector>

namespace prologparser_test {

// In the cases below kind 1 is an unquoted value, 2 an opening brace, 3 a closing one, 4 a comma,
// 5 a quoted value, and 0 comes from a NUL character where a token would start.
struct Token {
  int kind;
  QString text;
  // The depth as seen inside the handler: an opening brace already counts itself and a closing one
  // is already taken off, so {a} gives 1, 1, 0.
  int depth;
  bool operator==(const Token& o) const { return kind == o.kind && text == o.text && depth == o.depth; }
};

// GoogleTest finds this through the namespace of Token and uses it in failure messages instead of
// a byte dump.
inline void PrintTo(const Token& t, std::ostream* os) {
  *os << "{" << t.kind << ", \"" << t.text.toStdString() << "\", " << t.depth << "}";
}

class Recorder : public TkvPrologParser {
public:
  std::vector<Token> tokens;
  // Zero-based index of the token to fail on. The default -1 never equals the number of stored
  // tokens, so nothing is raised.
  int throwAt = -1;  // raise from the handler on this token

protected:
  void OnToken(int kind, const QString& token) override {
    // Raises before storing, so the list holds only the tokens delivered earlier. The cast keeps
    // the comparison signed, as -1 would otherwise turn into a huge unsigned number.
    if (static_cast<int>(tokens.size()) == throwAt) throw Exception(QStringLiteral("handler"));
    tokens.push_back({kind, token, Depth()});
  }
};

// The name becomes part of the test name, so it must be unique and made of letters and digits.
struct Case {
  const char* name;
  QString text;
  std::vector<Token> expected;
};

class PrologParserTokens : public ::testing::TestWithParam<Case> {};

TEST_P(PrologParserTokens, YieldsTokensInOrder) {
  Recorder r;
  r.Parse(GetParam().text);
  EXPECT_EQ(r.tokens, GetParam().expected);
}


// Blanks are skipped before a token but kept after an unquoted value: {a b , c} yields "a b " and
// then "c". An unclosed quote takes the rest of the text, braces included, and keeps its opening
// quote. Texts with a NUL pass their length, because fromUtf16 would otherwise stop at it.
INSTANTIATE_TEST_SUITE_P(
    Texts, PrologParserTokens,
    ::testing::Values(
        Case{"BlankInsideAndAfterValue", QStringLiteral("{a b , c}"),
             {{2, "{", 1}, {1, "a b ", 1}, {4, ",", 1}, {1, "c", 1}, {3, "}", 0}}},
        Case{"LeadingBlanksSkipped", QStringLiteral("  x"), {{1, "x", 0}}},
        Case{"TrailingBlanksKept", QStringLiteral("x  "), {{1, "x  ", 0}}},
        Case{"WhiteSpaceKinds", QStringLiteral(" \r\n\t{\r\n\tx\t}"),
             {{2, "{", 1}, {1, "x\t", 1}, {3, "}", 0}}},
        // Only space, CR, LF and TAB separate tokens.
        Case{"OtherControlIsValue", QStringLiteral("\v\fx"), {{1, "\v\fx", 0}}},
        Case{"DoubledQuotes", QStringLiteral("\"say \"\"hi\"\"\""), {{5, "say \"hi\"", 0}}},
        Case{"EmptyQuoted", QStringLiteral("\"\""), {{5, "", 0}}},
        Case{"QuotedHoldsSeparators", QStringLiteral("{\"a,{b}\"}"),
             {{2, "{", 1}, {5, "a,{b}", 1}, {3, "}", 0}}},
        Case{"UnclosedQuoteTakesRest", QStringLiteral("{\"abc, d}"),
             {{2, "{", 1}, {5, "\"abc, d}", 1}}},
        // The last quote closes nothing: it belongs to a doubled pair.
        Case{"UnclosedAfterPair", QStringLiteral("\"a\"\""), {{5, "a\"", 0}}},
        Case{"QuoteEndsUnquotedValue", QStringLiteral("a\"b\"c"),
             {{1, "a", 0}, {5, "b", 0}, {1, "c", 0}}},
        Case{"AdjacentWithoutComma", QStringLiteral("\"a\"{b}"),
             {{5, "a", 0}, {2, "{", 1}, {1, "b", 1}, {3, "}", 0}}},
        Case{"OpenListsAccepted", QStringLiteral("{{}"), {{2, "{", 1}, {2, "{", 2}, {3, "}", 1}}},
        Case{"CommasOnly", QStringLiteral(",,"), {{4, ",", 0}, {4, ",", 0}}},
        Case{"NulStartsEndMark", QString::fromUtf16(u"{\0}", 3),
             {{2, "{", 1}, {0, "", 1}, {3, "}", 0}}},
        Case{"NulInsideValue", QString::fromUtf16(u"a\0b,", 4),
             {{1, QString::fromUtf16(u"a\0b", 3), 0}, {4, ",", 0}}},
        Case{"Empty", QString(), {}},
        Case{"OnlyWhiteSpace", QStringLiteral(" \r\n\t "), {}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Tokens are delivered while the text is read, so those before the surplus brace have already
// reached the handler when the exception comes. The c behind it is never read.
TEST(PrologParser, UnmatchedCloseRaisesAfterEarlierTokens) {
  Recorder r;
  try {
    r.Parse(QStringLiteral("{a},b}c"));
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Обнаружен лишний символ закрытия массива."));
  }
  const std::vector<Token> expected{
      {2, "{", 1}, {1, "a", 1}, {3, "}", 0}, {4, ",", 0}, {1, "b", 0}};
  EXPECT_EQ(r.tokens, expected);

  Recorder lone;
  EXPECT_THROW(lone.Parse(QStringLiteral("}")), Exception);
  EXPECT_TRUE(lone.tokens.empty());
}

// An exception from the handler passes through Parse to the caller, and the remaining values are
// not delivered.
TEST(PrologParser, HandlerExceptionEndsParse) {
  Recorder r;
  r.throwAt = 1;
  EXPECT_THROW(r.Parse(QStringLiteral("a,b,c")), Exception);
  ASSERT_EQ(r.tokens.size(), 1u);
  EXPECT_EQ(r.tokens[0].text, QStringLiteral("a"));
}

TEST(PrologParser, ParserIsReusableAndEmptyTextKeepsState) {
  Recorder r;
  r.Parse(QStringLiteral("{{"));
  EXPECT_EQ(r.Depth(), 2);
  r.Parse(QString());  // no reset, no call
  EXPECT_EQ(r.Depth(), 2);
  EXPECT_EQ(r.tokens.size(), 2u);
  // If the depth of 2 carried over from the first text, this brace would be accepted; raising
  // proves the reset.
  EXPECT_THROW(r.Parse(QStringLiteral("}")), Exception);  // a new text starts at depth 0
  EXPECT_EQ(r.tokens.size(), 2u);
  r.tokens.clear();
  r.Parse(QStringLiteral("x"));
  const std::vector<Token> expected{{1, "x", 0}};
  EXPECT_EQ(r.tokens, expected);
}

// A text that does not start with the quote comes back unchanged, and so does 'ab, which never
// closes. Doubled quotes become one, and a single quote inside ends the value: 'a'b gives a.
TEST(PrologParser, DequotedStr) {
  struct {
    const char16_t* in;
    const char16_t* out;
  } const cases[] = {
      {u"'ab'", u"ab"},   {u"'a''b'", u"a'b"}, {u"'ab", u"'ab"}, {u"'a'b", u"a"},
      {u"''", u""},       {u"'", u""},         {u"'''", u"'"},   {u"''x", u"''x"},
      {u"ab", u"ab"},     {u"", u""},          {u"x'y'", u"x'y'"}, {u"'a''", u"a'"},
  };
  for (const auto& c : cases) {
    const QString in = QString::fromUtf16(c.in);
    EXPECT_EQ(TkvPrologParser::DequotedStr(in, QLatin1Char('\'')), QString::fromUtf16(c.out)) << in.toStdString();
  }
}

}  // namespace prologparser_test
