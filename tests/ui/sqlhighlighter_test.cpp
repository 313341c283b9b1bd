// The SQL highlighter's scanner and word table: the built-in words, the tokens of the
// tricky texts, the user lists with their order of precedence, the function templates
// that mark a variable-name argument, and a frame painted with every attribute.

#include "support/kv_test_env.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_fr_sqledit.h"
#include "ui/kv_sqlhighlighter.h"

#include "platform/sysutils.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QSet>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace sqlhighlighter_test {

using H = T_kv_SQLHighlighter;

// Gives the short name that the expected token strings and the trace messages use. The table is
// indexed by the enum value, so a kind inserted in the middle of the enum needs its name at the
// same place. Too many names fail to compile, while a missing one leaves a null pointer at the
// end.
const char* KindName(H::TtkTokenKind kind) {
  static const char* const names[H::tkTokenKindCount] = {
      "comment", "datatype", "package", "exception", "function", "identifier", "key", "null",
      "number", "space", "plsql", "sqlplus", "string", "symbol", "tablename", "unknown",
      "unknident", "variable", "condcomment", "delimited", "htmltag", "varex"};
  // The count itself and values outside the enum give "?" instead of reading past the table.
  return kind >= 0 && kind < H::tkTokenKindCount ? names[kind] : "?";
}

// "[text]kind [text]kind ..." of a line.
QString Tokens(H& h, const QString& line, H::TRangeState& range) {
  // The range goes in as the state the line starts in and comes back as the state it ends in, so a
  // caller can check both the tokens and what would carry over to the next line.
  QStringList parts;
  for (const H::TToken& t : h.ScanLine(line, range))
    parts << QStringLiteral("[%1]%2").arg(line.mid(t.Start, t.Length), QLatin1String(KindName(t.Kind)));
  return parts.join(u' ');
}

// Cuts a word list by the scanner's own notion of an identifier character, so a listed word
// holding any other character would come out as several words and upset the counts.
QStringList SplitWords(const QString& text) {
  QStringList words;
  QString word;
  // The added comma ends the last word, which would otherwise stay in the buffer and be lost. Runs
  // of separators add nothing, because an empty word is skipped.
  for (const QChar c : text + QLatin1Char(',')) {
    if (H::IsIdentChar(c)) {
      word += c;
    } else if (!word.isEmpty()) {
      words << word;
      word.clear();
    }
  }
  return words;
}

// --- the word table ---

TEST(SqlWordTable, HoldsTheBuiltInWordsOnceEachFiledByKeyAndLength) {
  H h;
  // Words expected in each built-in list; together 58 + 23 + 172 + 178 + 468 = 899, the total used
  // below. Adding a built-in word means changing its count here and each 899 in these tests.
  const std::map<H::TtkTokenKind, int> counts = {
      {H::tkDatatype, 58}, {H::tkHTMLTag, 23}, {H::tkFunction, 172}, {H::tkException, 178}, {H::tkKey, 468}};
  QSet<QString> all;
  int total = 0;
  // Goes through all kinds, not only the five above, so a list that turns up under another kind is
  // noticed: a kind missing from the map must have no words.
  for (int kind = 0; kind < H::tkTokenKindCount; ++kind) {
    const QStringList words = SplitWords(H::GetKeyWords(kind));
    const auto it = counts.find(H::TtkTokenKind(kind));
    SCOPED_TRACE(KindName(H::TtkTokenKind(kind)));
    EXPECT_EQ(words.size(), it == counts.end() ? 0 : it->second);
    for (const QString& w : words) {
      // Lower-cased before it goes into the set, so two spellings that differ only in case fall
      // together and leave the set smaller than the total.
      all.insert(w.toLower());
      ++total;
      // found in any case, with the list's kind
      EXPECT_EQ(h.WordKind(w.toUpper()), kind) << w.toStdString();
      EXPECT_EQ(h.WordKind(w.toLower()), kind) << w.toStdString();
    }
  }
  // The three sums check different things: the lists hold 899 words, no two of them are equal, and
  // the table took in exactly that many.
  EXPECT_EQ(total, 899);
  EXPECT_EQ(all.size(), 899);  // no word twice
  EXPECT_EQ(h.WordCount(), 899);
  // words the lists split apart
  EXPECT_EQ(h.WordKind(u"body"), H::tkException);
  EXPECT_EQ(h.WordKind(u"local"), H::tkKey);
  EXPECT_EQ(h.WordKind(u"location"), H::tkKey);
  EXPECT_EQ(h.WordKind(u"rename"), H::tkKey);
  EXPECT_EQ(h.WordKind(u"command_function_code"), H::tkKey);
  // A text with a space in it is looked up as a whole and matches nothing, although each half is a
  // key word. What the table does not know is reported as an identifier.
  EXPECT_EQ(h.WordKind(u"local location"), H::tkIdentifier);

  // every entry lies in the bucket of its own key, each chain in ascending length
  int filed = 0;
  // Walks the table itself rather than asking for words, which shows entries that a lookup could
  // not reach, such as one filed under a wrong key.
  for (int key = 0; key < H::kBucketCount; ++key) {
    const auto& bucket = h.Bucket(key);
    filed += static_cast<int>(bucket.size());
    for (size_t i = 0; i < bucket.size(); ++i) {
      // A lookup goes by the key of the word sought, so an entry in another bucket could not be
      // found. The stored words must be lower case, since user words given in mixed case have to
      // match as well.
      EXPECT_EQ(H::HashKey(bucket[i].Keyword), key) << bucket[i].Keyword.toStdString();
      EXPECT_EQ(bucket[i].Keyword, bucket[i].Keyword.toLower());
      if (i > 0) {
        // Equal lengths may stand side by side; only a shorter word after a longer one breaks the
        // order.
        EXPECT_LE(bucket[i - 1].Keyword.size(), bucket[i].Keyword.size()) << "bucket " << key;
      }
    }
  }
  // With the checks above this shows that the buckets together hold all the words, not just that
  // those found are well placed.
  EXPECT_EQ(filed, 899);
}

// The key doubles at each character and adds its value: underscore 1, a to z 2 to 27, digits and a
// single hyphen 0. For "abc" that is 2, then 2 * 2 + 3 = 7, then 2 * 7 + 4 = 18. The cases spell
// the sums out so that each step can be read off.
TEST(SqlWordTable, KeyFoldsCaseAndStopsBeforeTwoHyphens) {
  const struct {
    const char* text;
    int key;
  } cases[] = {
      {"a", 2},
      {"abc", 2 * (2 * 2 + 3) + 4},
      {"ABC", 2 * (2 * 2 + 3) + 4},
      {"_z", 2 * 1 + 27},
      {"a1", 2 * 2 + 0},  // digits count 0
      {"a--b", 2},        // stops before "--"
      {"a-b", 2 * (2 * 2 + 0) + 3},
      {"zzzzzzzzz", (((((((27 * 2 + 27) * 2 + 27) * 2 + 27) * 2 + 27) * 2 + 27) * 2 + 27) * 2 + 27) * 2 + 27},
  };
  // Only the low eight bits count. The nine letters z add up to 27 * 511 = 13797, which leaves
  // 229.
  for (const auto& c : cases) EXPECT_EQ(H::HashKey(QString::fromLatin1(c.text)), c.key & 0xFF) << c.text;
}

// Unlike WordKind, this lookup does not fold case, so "Select" fails where "select" passes. Key
// words, data types, functions and exceptions count; HTML tags and the user's tables do not.
TEST(SqlWordTable, IsKeywordTakesTheWordAsWritten) {
  H h;
  h.SetTableNames({QStringLiteral("rooms")});
  EXPECT_TRUE(h.IsKeyword(QStringLiteral("select")));
  EXPECT_TRUE(h.IsKeyword(QStringLiteral("int4")));
  EXPECT_TRUE(h.IsKeyword(QStringLiteral("coalesce")));
  EXPECT_TRUE(h.IsKeyword(QStringLiteral("unique_violation")));
  EXPECT_FALSE(h.IsKeyword(QStringLiteral("Select")));
  EXPECT_FALSE(h.IsKeyword(QStringLiteral("td")));     // an HTML tag
  EXPECT_FALSE(h.IsKeyword(QStringLiteral("rooms")));  // a table
  EXPECT_FALSE(h.IsKeyword(QStringLiteral("nothing_here")));
}

// --- the scanner ---

TEST(SqlScanner, TokensOfTrickyTexts) {
  H h;
  // The marker name is set before the templates because it is read when the word table is rebuilt.
  // In the first template the marker is argument 0, in the second argument 2, so only the third
  // argument of fn_get_doc_part is checked against the variable names.
  h.SetVarNamesExArgName(QStringLiteral("$VAR_NAME$"));
  h.SetFunctionNames({QStringLiteral("fn_get_int('$VAR_NAME$')"),
                      QStringLiteral("fn_get_doc_part('<документ>', '<часть>', '$VAR_NAME$')")});
  // "value" is a built-in key word too. As a bare word it stays a key, yet as a quoted template
  // argument it is found among the variables, so both lookups are covered below. "Count_X" is
  // written in mixed case to show that the match ignores case.
  h.SetVariableNamesEx({QStringLiteral("Count_X"), QStringLiteral("value")});
  // Each case gives a line, its tokens and the range state before and after; both states default
  // to rsUnknown, so only lines that start or end inside a string or comment name them. The
  // expected text is exact: a change in how a line is cut shows even where the kinds stay the
  // same, as with "3-4", which is one number, while "x-1" is three tokens.
  const struct {
    const char* line;
    const char* tokens;
    H::TRangeState in = H::rsUnknown;
    H::TRangeState out = H::rsUnknown;
  } cases[] = {
      {"select SELECT Select", "[select]key [ ]space [SELECT]key [ ]space [Select]key"},
      {"int4 coalesce UNIQUE_VIOLATION BODY",
       "[int4]datatype [ ]space [coalesce]function [ ]space [UNIQUE_VIOLATION]exception [ ]space [BODY]exception"},
      {"$BODY$", "[$]unknown [BODY]exception [$]unknown"},
      {"x::int", "[x]identifier [:]variable [:int]variable"},
      {"x.y", "[x]identifier [.]symbol [y]identifier"},
      // single letters of the lists keep their kinds
      {"a.b c", "[a]htmltag [.]symbol [b]htmltag [ ]space [c]key"},
      {"1..10", "[1]number [.]symbol [.]symbol [10]number"},
      {"3-4 x-1", "[3-4]number [ ]space [x]identifier [-]symbol [1]number"},
      {"12.5e-3", "[12.5]number [e]identifier [-]symbol [3]number"},
      {"FROM t a", "[FROM]key [ ]space [t]identifier [ ]space [a]htmltag"},
      {"Имя", "[И]unknown [м]unknown [я]unknown"},
      {"x -- y 'z' /* w", "[x]identifier [ ]space [-- y 'z' /* w]comment"},
      {"'a -- b'--c", "['a -- b']string [--c]comment"},
      {"'it''s'", "['it']string ['s']string"},
      {"'open", "['open]string", H::rsUnknown, H::rsString},
      {"/* open", "[/* open]comment", H::rsUnknown, H::rsComment},
      {"/*! open", "[/*! open]condcomment", H::rsUnknown, H::rsConditionalComment},
      {"/*! c */x", "[/*! c */]condcomment [x]identifier"},
      {"/*/ x", "[/*/ x]comment", H::rsUnknown, H::rsComment},
      {"/**/x", "[/**/]comment [x]identifier"},
      {"\"open", "[\"open]delimited"},
      {"\"a\"\"b\" c", "[\"a\"\"b\"]delimited [ ]space [c]key"},
      // carried over from the line above
      {"abc' x", "[abc']string [ ]space [x]identifier", H::rsString},
      {"' x", "[']string [ ]space [x]identifier", H::rsString},
      {"still", "[still]string", H::rsString, H::rsString},
      {"", "", H::rsString, H::rsString},
      {"a */ b", "[a */]comment [ ]space [b]htmltag", H::rsComment},
      {"a */ b", "[a */]condcomment [ ]space [b]htmltag", H::rsConditionalComment},
      {"no end", "[no end]comment", H::rsComment, H::rsComment},
      // symbols
      {"<<= <= << <> != %= ** && &= ++ += == => >= >> || |= /= / ~",
       "[<<=]symbol [ ]space [<=]symbol [ ]space [<<]symbol [ ]space [<]symbol [>]symbol [ ]space [!=]symbol "
       "[ ]space [%=]symbol [ ]space [*]symbol [*]symbol [ ]space [&&]symbol [ ]space [&=]symbol [ ]space "
       "[++]symbol [ ]space [+=]symbol [ ]space [==]symbol [ ]space [=>]symbol [ ]space [>=]symbol [ ]space "
       "[>>]symbol [ ]space [||]symbol [ ]space [|=]symbol [ ]space [/=]symbol [ ]space [/]symbol [ ]space "
       "[~]symbol"},
      {"#\\`;?[]{}", "[#]unknown [\\]unknown [`]unknown [;]symbol [?]symbol [[]symbol []]symbol [{]symbol [}]symbol"},
      {"@x :y", "[@x]variable [ ]space [:y]variable"},
      {"\t  x", "[\t  ]space [x]identifier"},
      {"x\u00a0y", "[x]identifier [\u00a0]unknown [y]identifier"},
      // the variable argument of a template
      {"fn_get_int('count_x')", "[fn_get_int]function [(]symbol ['count_x']varex [)]symbol"},
      {"FN_GET_INT('COUNT_X')", "[FN_GET_INT]function [(]symbol ['COUNT_X']varex [)]symbol"},
      {"fn_get_int('nope')", "[fn_get_int]function [(]symbol ['nope']unknident [)]symbol"},
      {"fn_get_int('')", "[fn_get_int]function [(]symbol ['']unknident [)]symbol"},
      {"fn_get_int(1, 'count_x')",
       "[fn_get_int]function [(]symbol [1]number [,]symbol [ ]space ['count_x']string [)]symbol"},
      {"fn_get_int ( 'value' )", "[fn_get_int]function [ ]space [(]symbol [ ]space ['value']varex [ ]space [)]symbol"},
      {"fn_get_doc_part('count_x', 'x', 'count_x')",
       "[fn_get_doc_part]function [(]symbol ['count_x']string [,]symbol [ ]space ['x']string [,]symbol [ ]space "
       "['count_x']varex [)]symbol"},
      {"upper(fn_get_int('count_x'))",
       "[upper]function [(]symbol [fn_get_int]function [(]symbol ['count_x']varex [)]symbol [)]symbol"},
      {"fn_get_int(upper('count_x'))",
       "[fn_get_int]function [(]symbol [upper]function [(]symbol ['count_x']string [)]symbol [)]symbol"},
      {"fn_get_int('count_x", "[fn_get_int]function [(]symbol ['count_x]string", H::rsUnknown, H::rsString},
      {"fn_get_int x ('count_x')",
       "[fn_get_int]function [ ]space [x]identifier [ ]space [(]symbol ['count_x']string [)]symbol"},
      // a call does not cross the line start
      {"('count_x')", "[(]symbol ['count_x']string [)]symbol"},
      {"count_x value", "[count_x]tablename [ ]space [value]key"},
  };
  // All cases share one highlighter, so this also shows that nothing from one line, such as a call
  // still open, leaks into the next. The only state handed over is the range passed in.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // A copy, because the scan overwrites it with the state at the end of the line.
    H::TRangeState range = c.in;
    EXPECT_EQ(Tokens(h, QString::fromUtf8(c.line), range).toStdString(), c.tokens);
    EXPECT_EQ(range, c.out);
  }
}

// Drives the scanner step by step, where the other tests use ScanLine: SetLine loads the text,
// each Next moves to one token, and GetEol turns true only on the Next after the last token.
TEST(SqlScanner, EveryCharacterEndsInOneTokenAndTheLineEndsOnce) {
  H h;
  // Four characters in three tokens: "a", the space, and the open string "'b".
  h.SetLine(u"a 'b", H::rsUnknown);
  int covered = 0;
  int tokens = 0;
  for (h.Next(); !h.GetEol(); h.Next()) {
    // Each token must start where the one before it ended, so there are neither gaps nor overlaps.
    EXPECT_EQ(h.GetTokenPos(), covered);
    // An empty token would not move the position on, and a caller looping until the end of the
    // line might never get there.
    EXPECT_GT(h.GetTokenLen(), 0);
    covered += h.GetTokenLen();
    ++tokens;
  }
  EXPECT_EQ(covered, 4);
  EXPECT_EQ(tokens, 3);
  // Past the end there is no token: the kind is tkNull, and its attribute is the count, which
  // stands for no attribute. The range still tells that the string was left open, until ResetRange
  // drops it.
  EXPECT_EQ(h.GetTokenID(), H::tkNull);
  EXPECT_EQ(h.GetTokenAttribute(), H::atAttributeCount);
  EXPECT_EQ(h.GetRange(), H::rsString);
  h.ResetRange();
  EXPECT_EQ(h.GetRange(), H::rsUnknown);
  // line breaks handed to the scanner
  H::TRangeState range = H::rsUnknown;
  // "\r\n" makes a single token, while a lone "\r" or "\n" makes one of its own; all are space.
  EXPECT_EQ(Tokens(h, QStringLiteral("x\r\ny\rz\n"), range).toStdString(),
            "[x]identifier [\r\n]space [y]identifier [\r]space [z]identifier [\n]space");
  // A line break inside a comment is still space, but it does not close the comment: "ab" after it
  // is comment again.
  range = H::rsComment;
  EXPECT_EQ(Tokens(h, QStringLiteral("\r\nab"), range).toStdString(), "[\r\n]space [ab]comment");
}

// --- the user lists ---

TEST(SqlWordTable, UserListsLowerCasedFirstWinsTablesBeatTemplatesBeatVariables) {
  H h;
  h.SetVarNamesExArgName(QStringLiteral("$VAR_NAME$"));
  // "Rooms" and "ROOMS" are one word once lower-cased, so this list adds two words, not three.
  h.SetTableNames({QStringLiteral("Dup"), QStringLiteral("Rooms"), QStringLiteral("ROOMS")});
  // These templates cover a name already taken by a table, two templates for one name with the
  // marker at different places, a template with no arguments, one with no name, one with the
  // marker outside the parentheses, and one named like a built-in word.
  h.SetFunctionNames({QStringLiteral("dup('$VAR_NAME$')"), QStringLiteral("fn_g(a, '$VAR_NAME$')"),
                      QStringLiteral("FN_G('$VAR_NAME$')"), QStringLiteral("fn_plain"), QStringLiteral("  (x)"),
                      QStringLiteral("fn_after(x) '$VAR_NAME$'"), QStringLiteral("Select('$VAR_NAME$')")});
  h.SetVariableNamesEx({QStringLiteral("Fn_G"), QStringLiteral("Var1"), QStringLiteral("VAR1"), QStringLiteral("value"),
                        QStringLiteral("rooms"), QString()});
  EXPECT_EQ(h.WordKind(u"dup"), H::tkTableName);  // a table beats a template
  EXPECT_EQ(h.VarNameExIndex(u"dup"), -1);
  EXPECT_EQ(h.WordKind(u"fn_g"), H::tkFunction);  // a template beats a variable
  // The first template has the marker as its second argument, index 1. Had the later FN_G replaced
  // it, the index would be 0.
  EXPECT_EQ(h.VarNameExIndex(u"FN_G"), 1);       // the first of equal templates
  EXPECT_EQ(h.WordKind(u"fn_plain"), H::tkFunction);
  EXPECT_EQ(h.VarNameExIndex(u"fn_plain"), -1);
  EXPECT_EQ(h.VarNameExIndex(u"fn_after"), -1);  // the marker lies after ")"
  EXPECT_EQ(h.WordKind(u"select"), H::tkKey);    // a built-in word keeps its kind
  // The template for Select does hold the marker at index 0, but the word is already filed as
  // built in and takes nothing over from the template.
  EXPECT_EQ(h.VarNameExIndex(u"select"), -1);
  EXPECT_EQ(h.WordKind(u"VALUE"), H::tkKey);
  EXPECT_EQ(h.WordKind(u"var1"), H::tkTableName);
  EXPECT_EQ(h.WordKind(u"rooms"), H::tkTableName);
  // dup, rooms, fn_g, fn_plain, fn_after, var1 (the empty template name and names left out)
  EXPECT_EQ(h.WordCount(), 899 + 6);
  // the lists keep what they were given
  EXPECT_EQ(h.VariableNamesEx().size(), 6);
  EXPECT_EQ(h.VarNamesExArgName(), QStringLiteral("$VAR_NAME$"));

  // the argument name is plain data: it counts from the next rebuild on
  h.SetVarNamesExArgName(QStringLiteral("a"));
  // Still 1, the place of the old marker, since setting the name alone rebuilds nothing.
  EXPECT_EQ(h.VarNameExIndex(u"fn_g"), 1);
  // Any change of a list rebuilds the whole table, so the templates are read again with the marker
  // "a". In "fn_g(a, '$VAR_NAME$')" that is argument 0.
  h.AddVariableNamesEx({QStringLiteral("w")});
  EXPECT_EQ(h.VarNameExIndex(u"fn_g"), 0);
  EXPECT_EQ(h.WordKind(u"w"), H::tkTableName);
  // An empty marker matches no argument, so after the next rebuild no index is left; the empty
  // list given there also takes var1 out of the table.
  h.SetVarNamesExArgName(QString());
  h.SetVariableNamesEx({});
  EXPECT_EQ(h.VarNameExIndex(u"fn_g"), -1);
  EXPECT_EQ(h.WordKind(u"var1"), H::tkIdentifier);
}

TEST(SqlWordTable, AFunctionTemplateWithoutClosingParenthesisIsRefused) {
  const struct {
    const char* bad;
  } cases[] = {{"fn_x("}, {"fn_x)('$VAR_NAME$'"}, {"fn_x(a, b"}};
  // Having a closing parenthesis is not enough: the second case has one, but ahead of the opening
  // one. Each case gets a fresh highlighter, so a refused template cannot affect the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bad);
    H h;
    h.SetVarNamesExArgName(QStringLiteral("$VAR_NAME$"));
    h.SetVariableNamesEx({QStringLiteral("v1")});
    const QString bad = QString::fromUtf8(c.bad);
    try {
      // The faulty template stands between two good ones, which shows where the work stops: fn_a
      // is filed, and fn_b is not reached.
      h.AddFunctionNames({QStringLiteral("fn_a(1, '$VAR_NAME$')"), bad, QStringLiteral("fn_b('$VAR_NAME$')")});
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("Ошибочный шаблон функции %1.").arg(bad));
    }
    // what came before stays
    EXPECT_EQ(h.WordKind(u"fn_a"), H::tkFunction);
    // The 1 in the template is argument 0, so the marker is argument 1.
    EXPECT_EQ(h.VarNameExIndex(u"fn_a"), 1);
    EXPECT_EQ(h.WordKind(u"fn_b"), H::tkIdentifier);
    // The list is cut back to what was accepted, so it agrees with the table after the exception.
    EXPECT_EQ(h.FunctionNames(), QStringList{QStringLiteral("fn_a(1, '$VAR_NAME$')")});
    // the faulty template does not come back with the next change of another list
    EXPECT_NO_THROW(h.SetVariableNamesEx({QStringLiteral("v2")}));
    // This change files all lists again and would throw once more if the faulty template had
    // stayed in its list. That fn_a is still a function shows that the good part survives the
    // rebuild.
    EXPECT_EQ(h.WordKind(u"v2"), H::tkTableName);
    EXPECT_EQ(h.WordKind(u"fn_a"), H::tkFunction);
  }
}

// --- in a document ---

struct TPlainDocument : QTextDocument {
  // The layout of a plain text editor, so that the highlighter can be tested on a document without
  // a widget. The document takes ownership of it.
  TPlainDocument() { setDocumentLayout(new QPlainTextDocumentLayout(this)); }
};

// Pending events are run first, so that recolouring put off to the event loop is done before the
// formats are read. A range covers its start but not start + length.
QTextCharFormat FormatAt(const QTextDocument& doc, int line, int column) {
  QCoreApplication::processEvents();
  const QTextBlock block = doc.findBlockByNumber(line);
  for (const QTextLayout::FormatRange& r : block.layout()->formats())
    if (column >= r.start && column < r.start + r.length) return r.format;
  // No range covers the column: the result is an empty format, which differs from that of any
  // attribute with a style or colour.
  return {};
}

TEST(SqlHighlighterDocument, ACallStartsAfreshOnEachLineWhicheverLineIsRecoloured) {
  TPlainDocument doc;
  H h;
  h.SetVarNamesExArgName(QStringLiteral("$VAR_NAME$"));
  h.SetFunctionNames({QStringLiteral("fn_get_int('$VAR_NAME$')")});
  h.SetVariableNamesEx({QStringLiteral("count_x")});
  h.Attach(&doc);
  doc.setPlainText(QStringLiteral("fn_get_int(\n'count_x')\nfn_get_int('count_x')\nfn_get_int('other')"));
  EXPECT_EQ(FormatAt(doc, 1, 1), h.StringAttri());
  EXPECT_EQ(FormatAt(doc, 2, 12), h.VariableNamesExAttri());
  EXPECT_EQ(FormatAt(doc, 3, 12), h.UnknownIdentifierAttri());
  EXPECT_TRUE(FormatAt(doc, 3, 12).fontUnderline());
  // an edit of one line recolours it alone, with the same result
  QTextCursor c(doc.findBlockByNumber(1));
  // The cursor stands at the start of the line, so the space moves the text right by one, and the
  // letter checked at column 1 before is now at column 2.
  c.insertText(QStringLiteral(" "));
  EXPECT_EQ(FormatAt(doc, 1, 2), h.StringAttri());
  QTextCursor d(doc.findBlockByNumber(2));
  // Inserting at the end leaves the columns alone, so column 12 is still inside the argument.
  d.movePosition(QTextCursor::EndOfBlock);
  d.insertText(QStringLiteral(" "));
  EXPECT_EQ(FormatAt(doc, 2, 12), h.VariableNamesExAttri());
  // a new variable name recolours at once
  h.AddVariableNamesEx({QStringLiteral("OTHER")});
  // The name was added in capitals and the text has it in lower case. The text itself was not
  // edited, so the new colour can only come from the change of the list.
  EXPECT_EQ(FormatAt(doc, 3, 12), h.VariableNamesExAttri());
}

TEST(SqlHighlighterDocument, AttributesInOrderWithTheirStylesAndColours) {
  const struct {
    H::TAttribute attribute;
    const char* name;
    const char* display;
    bool bold, italic, underline;
    QColor colour;
  } cases[] = {
      {H::atComment, "Comment", "Comment", false, true, false, {}},
      {H::atConditionalComment, "ConditionalComment", "Conditional Comment", false, true, false, {}},
      {H::atDataType, "DataType", "Data Type", true, false, false, {}},
      {H::atDefaultPackages, "DefaultPackages", "Default Packages", true, false, false, {}},
      {H::atDelimitedIdentifier, "DelimitedIdentifier", "Delimited Identifier", false, false, false, {}},
      {H::atException, "Exception", "Exception", false, true, false, {}},
      {H::atFunction, "Function", "Function", true, false, false, QColor(0, 0, 255)},
      {H::atIdentifier, "Identifier", "Identifier", false, false, false, {}},
      {H::atReservedWord, "ReservedWord", "Reserved Word", true, false, false, {}},
      {H::atNumber, "Number", "Number", false, false, false, QColor(255, 0, 0)},
      {H::atPLSQLReservedWord, "PLSQL-ReservedWord", "PL/SQL Reserved Word", true, false, false, {}},
      {H::atSpace, "Space", "Space", false, false, false, {}},
      {H::atSQLPlusCommand, "SQLPlus-Command", "SQL*Plus Command", true, false, false, {}},
      {H::atString, "String", "String", false, false, false, QColor(0, 128, 0)},
      {H::atSymbol, "Symbol", "Symbol", true, false, false, {}},
      {H::atTableName, "TableName", "Table Name", false, false, false, {}},
      {H::atVariable, "Variable", "Variable", false, false, false, {}},
      {H::atVariablesEx, "VariablesEx", "VariablesEx", true, false, false, QColor(0, 0, 128)},
      {H::atUnknIdent, "UnknIdent", "UnknIdent", false, false, true, QColor(255, 0, 0)},
      {H::atHTMLTag, "HTMLTag", "HTMLTag", true, false, false, {}},
  };
  // Stops the test if an attribute has been added or removed without its row here, as the loop
  // below relies on one row for each, in enum order.
  ASSERT_EQ(std::size(cases), size_t(H::atAttributeCount));
  H h;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(int(c.attribute), int(i));
    EXPECT_EQ(H::AttributeName(c.attribute), QLatin1String(c.name));
    EXPECT_EQ(H::AttributeDisplayName(c.attribute), QLatin1String(c.display));
    const QTextCharFormat& f = h.Attribute(c.attribute);
    EXPECT_EQ(f.fontWeight() == QFont::Bold, c.bold);
    EXPECT_EQ(f.fontItalic(), c.italic);
    EXPECT_EQ(f.fontUnderline(), c.underline);
    // An attribute without a colour of its own must leave the brush unset, not set it to black, so
    // that the text keeps the editor's own colour. An empty QColor in the table is invalid and
    // stands for this.
    EXPECT_EQ(f.hasProperty(QTextFormat::ForegroundBrush), c.colour.isValid());
    if (c.colour.isValid()) {
      EXPECT_EQ(f.foreground().color(), c.colour);
    }
  }
  // the kinds drawn with each attribute
  EXPECT_EQ(H::TokenAttribute(H::tkUnknown), H::atIdentifier);
  EXPECT_EQ(H::TokenAttribute(H::tkKey), H::atReservedWord);
  EXPECT_EQ(H::TokenAttribute(H::tkVariablesEx), H::atVariablesEx);
  EXPECT_EQ(H::TokenAttribute(H::tkUnknownIdentifier), H::atUnknIdent);
  EXPECT_EQ(H::TokenAttribute(H::tkNull), H::atAttributeCount);
  // tkNull is left out because it has no attribute and so no format to compare.
  for (int k = 0; k < H::tkTokenKindCount; ++k)
    if (k != H::tkNull) {
      EXPECT_EQ(h.GetFormat(H::TtkTokenKind(k)), h.Attribute(H::TokenAttribute(H::TtkTokenKind(k))));
    }
  const H::TAttribute defaults[] = {H::atComment, H::atIdentifier, H::atReservedWord, H::atString, H::atSpace,
                                    H::atSymbol, H::atAttributeCount};
  // Indexes 0 to 5 give an attribute; 6 and -1 lie outside and give the count, meaning none.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(H::GetDefaultAttribute(i), defaults[i]) << i;
  EXPECT_EQ(H::GetDefaultAttribute(-1), H::atAttributeCount);
}

// The SQL frame with a text that shows every attribute the scanner gives.
TEST(SqlHighlighterScreenshot, EveryAttributeInAnSqlFrame) {
  // The size is fixed because the picture is compared with a stored one at the end; another size
  // or text needs a new reference picture.
  QWidget window;
  window.setFixedSize(720, 330);
  auto* frame = new TFr_kv_EditSQL(&window);
  frame->setGeometry(0, 0, 720, 330);
  frame->SetTitle(QStringLiteral("Алгоритм:"));
  // The highlighter comes from the frame and is only borrowed here, so it is not deleted.
  T_kv_SQLHighlighter* h = frame->Highlighter();
  h->SetVarNamesExArgName(QStringLiteral("$VAR_NAME$"));
  h->SetFunctionNames({QStringLiteral("fn_get_int('$VAR_NAME$')"), QStringLiteral("fn_set_int('$VAR_NAME$', 0)")});
  h->SetVariableNamesEx({QStringLiteral("floor_count")});
  h->SetTableNames({QStringLiteral("tbl_rooms")});
  // The text is chosen to give each kind checked below: 'floor_count' is a known variable and
  // 'no_such_var' an unknown one, "td" stands in a string, in a comment and bare, where only the
  // last is an HTML tag, and "#" and the Cyrillic letters outside quotes are unknown.
  frame->SetSQL(QStringLiteral(
      "-- число этажей (comment)\n"
      "/*! conditional comment */\n"
      "declare n integer; r record; -- datatype\n"
      "begin\n"
      "  n := fn_get_int('floor_count') + fn_get_int('no_such_var');\n"
      "  perform fn_set_int('floor_count', coalesce(n, 0) * 2);\n"
      "  select \"Name\" into r from tbl_rooms t where t.id = @id and t.area > 12.5;\n"
      "  raise exception 'Нет данных' using errcode = 'no_data'; -- division_by_zero:\n"
      "exception when division_by_zero then return '<td>' || 'td'; -- td\n"
      "  td: x::int # Имя\n"
      "end;"));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  // which attributes the text was painted with
  QSet<int> seen;
  const QTextDocument* doc = frame->SqlEditor()->document();
  // A painted range counts for each attribute whose format equals its own, so one bold range can
  // mark several. Attributes with no properties are skipped, since an empty format says nothing
  // about which of them was meant.
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
    for (const QTextLayout::FormatRange& r : b.layout()->formats())
      for (int a = 0; a < H::atAttributeCount; ++a)
        if (!h->Attribute(H::TAttribute(a)).properties().isEmpty() && r.format == h->Attribute(H::TAttribute(a)))
          seen.insert(a);
  // bold-only attributes paint alike: check the distinct looks
  for (H::TAttribute a : {H::atComment, H::atReservedWord, H::atFunction, H::atNumber, H::atString, H::atVariablesEx,
                          H::atUnknIdent})
    EXPECT_TRUE(seen.contains(a)) << H::AttributeName(a).toStdString();
  // A second pass scans the same text again, because the formats cannot tell apart kinds that look
  // alike. The range is carried from block to block, as a string or comment may run over several
  // lines.
  H::TRangeState range = H::rsUnknown;
  QSet<int> kinds;
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
    for (const H::TToken& t : h->ScanLine(b.text(), range)) kinds.insert(t.Kind);
  // All kinds but four: tkNull is no token, and the package, PL/SQL and SQL*Plus kinds have no
  // built-in words, as the word table test shows.
  for (H::TtkTokenKind k : {H::tkComment, H::tkConditionalComment, H::tkDatatype, H::tkDelimitedIdentifier,
                            H::tkException, H::tkFunction, H::tkIdentifier, H::tkKey, H::tkNumber, H::tkSpace,
                            H::tkString, H::tkSymbol, H::tkTableName, H::tkUnknown, H::tkUnknownIdentifier,
                            H::tkVariable, H::tkHTMLTag, H::tkVariablesEx})
    EXPECT_TRUE(kinds.contains(k)) << KindName(k);

  const QImage shot = kvtest::Snapshot(&window);
  EXPECT_TRUE(kvtest::CompareWithReference(shot, QStringLiteral("sql_highlighter_attributes")));
}

}  // namespace sqlhighlighter_test
