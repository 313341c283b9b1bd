/*
 * Exercises the text forms, copying, typed adding and name lookups of TkvDynArray and TkvDynValue.
 * Most cases build a list or an item, pass it through a text form or a copy, and compare a
 * structural dump with a literal. The dump never calls the writer under test, so a writing error
 * cannot cancel out a matching reading error. DumpItem and Dump call each other to walk nested
 * lists, and FromText joins parsing and dumping for one-line cases. Each test builds its own
 * objects, so the order of the tests does not matter.
 */
#include "ui/data/kv_dynvalue.h"

#include "core/kv_nullable.h"
#include "platform/sysutils.h"

#include <gtest/gtest.h>

#include <memory>

namespace dynvalue_test {

// Structure dump independent of ToText: values as <v>, lists as [..], names as n:.
static QString Dump(const TkvDynArray& list);

// A plain item prints its brackets even when empty, so an empty value shows as <> and an empty
// list as []. A list item named n that holds one value x gives n:[<x>].
static QString DumpItem(const TkvDynValue& item) {
  QString s;
  if (!item.Name().isEmpty()) s += item.Name() + u':';
  if (item.IsArray()) {
    // A value left behind on a list item would show before the bracket, as in <v>[<x>].
    // Expectations that start with "[" therefore also assert that the list item has no value.
    if (!item.Value().isEmpty()) s += u'<' + item.Value() + u'>';
    s += Dump(*item.SubItems());
  } else {
    s += u'<' + item.Value() + u'>';
  }
  return s;
}

// Recurses through DumpItem once per nesting level, so it suits shallow lists only; the deep
// nesting test compares ToText and GetText instead.
static QString Dump(const TkvDynArray& list) {
  QString s = QStringLiteral("[");
  for (int i = 0; i < list.Count(); ++i) {
    if (i) s += u' ';
    s += DumpItem(*list.GetItem(i));
  }
  return s + u']';
}

// Starts from a new list, because TkvDynArray::FromText adds to whatever the list already holds.
static QString FromText(const QString& text) {
  TkvDynArray a;
  a.FromText(text);
  return Dump(a);
}

// Values are written in double quotes with inner quotes doubled, so b"c becomes "b""c". Names are
// not part of this form: neither "ignored" nor "n" appears in the text.
TEST(DynArrayText, ToTextQuotesValuesAndNestsLists) {
  TkvDynArray a;
  EXPECT_EQ(a.ToText(), QStringLiteral("{}"));
  a.AddValue(QStringLiteral("a"), QStringLiteral("ignored"));
  a.AddValue(QStringLiteral("b\"c"));
  TkvDynValue* sub = a.AddArray(QStringLiteral("n"));
  sub->AddSubItem()->SetValue(QStringLiteral("x"));
  // An empty list must stay distinct from an empty value: this item is written as {}, the empty
  // value added below as "".
  sub->AddSubItem()->SetIsArray(true);
  a.AddValue(QString());
  EXPECT_EQ(a.ToText(), QStringLiteral("{\"a\",\"b\"\"c\",{\"x\",{}},\"\"}"));
  EXPECT_EQ(a.WriteText(), a.ToText());
}

// Covers how braces, commas and quoting shape the list. Commas are not required between items:
// {a}{b} and x{a} both give two items. Only braces inside the outer pair make a nested list.
TEST(DynArrayText, FromTextShapes) {
  struct {
    const char* text;
    const char* dump;
  } const cases[] = {
      // the outer braces stand for the list itself
      {"{\"a\",{\"b\",\"c\"}}", "[<a> [<b> <c>]]"},
      {"a, b", "[<a> <b>]"},
      {"{a}{b}", "[<a> <b>]"},
      {"x{a}", "[<x> <a>]"},
      {"  \t{a}\r\n ", "[<a>]"},
      {"'{a,''b''}'", "[<a> <'b'>]"},  // outer apostrophes removed, inner pair left as one
      {"{a,{b", "[<a> [<b>]]"},      // open lists accepted
      {"{{},{{}}}", "[[] [[]]]"},
      {"", "[]"},
      {"{}", "[]"},
      {"{\"\"}", "[<>]"},
  };
  for (const auto& c : cases) EXPECT_EQ(FromText(QString::fromUtf8(c.text)), QString::fromUtf8(c.dump)) << c.text;
}

// The second text adds two items, b and the list holding c, because its outer braces stand for the
// list itself and not for another item.
TEST(DynArrayText, FromTextAppends) {
  TkvDynArray a;
  a.FromText(QStringLiteral("{a}"));
  a.FromText(QStringLiteral("{b,{c}}"));
  EXPECT_EQ(Dump(a), QStringLiteral("[<a> <b> [<c>]]"));
}

// The first brace pair closes at depth 0, b is then added there, and the second closing brace has
// nothing to close. The exception leaves a and b in the list and c unread, so a caller that
// catches it holds a partly filled list.
TEST(DynArrayText, UnmatchedCloseKeepsItemsBuiltBefore) {
  TkvDynArray a;
  try {
    a.FromText(QStringLiteral("{a},b}c"));
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Обнаружен лишний символ закрытия массива."));
  }
  EXPECT_EQ(Dump(a), QStringLiteral("[<a> <b>]"));
}

// The same awkward values are written at the top level and one level down, so both the outer and
// the nested path are checked for separators, quotes, blanks, line breaks and the empty value.
TEST(DynArrayText, ToTextFromTextKeepsAwkwardValues) {
  TkvDynArray a;
  const QString values[] = {QStringLiteral("a,b"), QStringLiteral("{x}"),  QStringLiteral("}"),
                            QStringLiteral("q\"\"q"), QStringLiteral("'s'"), QStringLiteral("  pad "),
                            QString(),             QStringLiteral("ё, \"ъ\""), QStringLiteral("\r\n")};
  for (const QString& v : values) a.AddValue(v);
  TkvDynValue* nested = a.AddArray();
  for (const QString& v : values) nested->AddSubItem()->SetValue(v);
  nested->AddSubItem()->AddSubItem()->SetValue(QStringLiteral("deep,}"));

  TkvDynArray b;
  b.FromText(a.ToText());
  EXPECT_EQ(Dump(b), Dump(a));
  EXPECT_EQ(b.ToText(), a.ToText());
}

// Runs parsing, writing, copying and destruction over 200000 levels; code that spent a stack frame
// or more on each level could overflow the stack. The outermost pair stands for the list itself,
// which is why Count is 1.
TEST(DynArrayText, DeepNestingDoesNotExhaustTheStack) {
  const int depth = 200000;
  const QString text = QString(depth, u'{') + QString(depth, u'}');
  auto a = std::make_unique<TkvDynArray>();
  a->FromText(text);
  ASSERT_EQ(a->Count(), 1);
  EXPECT_EQ(a->ToText(), text);
  TkvDynValue copy;
  copy.Assign(a->GetItem(0));
  EXPECT_EQ(copy.GetText(), a->GetItem(0)->GetText());
  // Frees the deep list inside the test body, so that its destruction is plainly a step of this
  // test.
  a.reset();
}

// GetText puts a plain value in apostrophes and doubles the inner ones, while ItemText(false) does
// the same with double quotes. Once a sub-item is added the item is a list, and GetText writes the
// list without the earlier value.
TEST(DynValueText, GetTextQuotesWithApostrophes) {
  TkvDynValue v;
  v.SetValue(QStringLiteral("it's"));
  EXPECT_EQ(v.GetText(), QStringLiteral("'it''s'"));
  EXPECT_EQ(v.ItemText(false), QStringLiteral("\"it's\""));
  v.SetValue(QStringLiteral("say \"x\""));
  EXPECT_EQ(v.ItemText(false), QStringLiteral("\"say \"\"x\"\"\""));
  v.AddSubItem()->SetValue(QStringLiteral("a"));
  EXPECT_EQ(v.GetText(), QStringLiteral("{\"a\"}"));
}

// For a single item, braces turn it into a list, while a value at depth 0 is stored in the item
// itself. Reading "a,b" thus stores a and then overwrites it with b.
TEST(DynValueText, SetTextShapes) {
  struct {
    const char* text;
    const char* dump;
  } const cases[] = {
      {"{x,y}", "[<x> <y>]"},
      {"'x'", "<x>"},
      {"'it''s'", "<it's>"},
      {" \"a b\" ", "<a b>"},
      {"a,b", "<b>"},  // values at depth 0: the later one wins
      {"{a,{b,c}}", "[<a> [<b> <c>]]"},
  };
  for (const auto& c : cases) {
    TkvDynValue v;
    v.SetText(QString::fromUtf8(c.text));
    EXPECT_EQ(DumpItem(v), QString::fromUtf8(c.dump)) << c.text;
  }
}

// Takes each value along two routes: GetText and SetText with apostrophes, then ToText and
// FromText with double quotes inside braces. The value a,b travels as 'a,b' on the first and as
// {"a,b"} on the second.
TEST(DynValueText, GetTextSetTextAndListTextKeepSeparators) {
  // The apostrophe form of a plain value is read whole, not as list text.
  const struct {
    const char* value;
    const char* afterSetText;
  } cases[] = {{"a,b", "a,b"}, {"x{y}", "x{y}"}, {"p\"q\"", "p\"q\""}, {"plain", "plain"}};
  for (const auto& c : cases) {
    TkvDynValue v;
    v.SetValue(QString::fromUtf8(c.value));
    TkvDynValue back;
    back.SetText(v.GetText());
    EXPECT_EQ(back.Value(), QString::fromUtf8(c.afterSetText)) << c.value;

    TkvDynArray list;
    list.AddValue(v.Value());
    TkvDynArray again;
    again.FromText(list.ToText());
    ASSERT_EQ(again.Count(), 1);
    EXPECT_EQ(again.GetItem(0)->Value(), v.Value());
  }
  TkvDynValue v;
  v.SetValue(QStringLiteral("a,b"));
  EXPECT_EQ(v.GetText(), QStringLiteral("'a,b'"));
}

// The name survives and new items go behind the old ones. A caller who wants the text alone must
// call Clear first.
TEST(DynValueText, SetTextDoesNotClear) {
  TkvDynValue v;
  v.SetName(QStringLiteral("n"));
  v.AddSubItem()->SetValue(QStringLiteral("old"));
  v.SetText(QStringLiteral("{new}"));
  EXPECT_EQ(DumpItem(v), QStringLiteral("n:[<old> <new>]"));
}

TEST(DynValue, ArrayStateAndClear) {
  TkvDynValue v;
  EXPECT_FALSE(v.IsArray());
  EXPECT_EQ(v.SubCount(), 0);
  v.SetIsArray(true);
  TkvDynArray* list = v.SubItems();
  v.SetIsArray(true);  // no change
  // The same pointer shows that setting the state it already has neither rebuilds nor empties the
  // list.
  EXPECT_EQ(v.SubItems(), list);
  v.AddSubItem()->AddSubItem()->SetValue(QStringLiteral("z"));
  EXPECT_EQ(v.SubCount(), 1);
  v.SetIsArray(false);
  EXPECT_FALSE(v.IsArray());
  EXPECT_EQ(v.SubCount(), 0);

  v.SetName(QStringLiteral("n"));
  v.SetValue(QStringLiteral("v"));
  v.AddSubItem();
  // The name, the value and the list state must all go: a dump of <> has no name prefix, no value
  // and no square brackets.
  v.Clear();
  EXPECT_EQ(DumpItem(v), QStringLiteral("<>"));
}

// Unlike SetText, Assign replaces the name, value and list of the target, so no "stale" remains.
// Changing and clearing the source afterwards must not show in the copy, which would happen if
// sub-items were shared.
TEST(DynValue, AssignIsDeep) {
  TkvDynValue src;
  src.SetName(QStringLiteral("n"));
  src.SetText(QStringLiteral("{a,{b,c},{}}"));
  TkvDynValue dst;
  dst.SetValue(QStringLiteral("stale"));
  dst.AddSubItem()->SetValue(QStringLiteral("stale"));
  dst.Assign(&src);
  EXPECT_EQ(DumpItem(dst), QStringLiteral("n:[<a> [<b> <c>] []]"));
  src.SubItems()->GetItem(1)->SubItems()->GetItem(0)->SetValue(QStringLiteral("changed"));
  src.Clear();
  EXPECT_EQ(DumpItem(dst), QStringLiteral("n:[<a> [<b> <c>] []]"));

  // Assigning an item to itself must leave it intact, whereas assigning null empties it.
  dst.Assign(&dst);
  EXPECT_EQ(DumpItem(dst), QStringLiteral("n:[<a> [<b> <c>] []]"));
  dst.Assign(nullptr);
  EXPECT_EQ(DumpItem(dst), QStringLiteral("<>"));
}

// The source contains the target, so the copy must reflect the root as it was before the target
// changed. The inner list {b} becomes a copy of {a,{b}}, and nothing nests further.
TEST(DynValue, AssignFromOwnAncestor) {
  TkvDynValue root;
  root.SetText(QStringLiteral("{a,{b}}"));
  TkvDynValue* inner = root.SubItems()->GetItem(1);
  inner->Assign(&root);
  EXPECT_EQ(DumpItem(root), QStringLiteral("[<a> [<a> [<b>]]]"));
}

// Without SkipEmpty, null numbers still add an item. With it, empty values and null numbers return
// nullptr and add nothing, so callers must check the result before using it.
TEST(DynArray, AddFamily) {
  TkvDynArray a;
  EXPECT_FALSE(a.SkipEmpty());
  ASSERT_NE(a.AddValue(QString(), QStringLiteral("e")), nullptr);
  a.AddBool(true, QStringLiteral("t"));
  a.AddBool(false, QStringLiteral("f"));
  a.AddInt(kvInt(-12), QStringLiteral("i"));
  a.AddInt(kvInt(), QStringLiteral("ni"));
  a.AddDouble(kvDouble(2.5), QStringLiteral("d"));
  a.AddDouble(kvDouble(), QStringLiteral("nd"));
  // The text of a null double is asked from the type, so this test does not fix what that text is.
  const QString nullDouble = kvDouble().ValueToText();
  EXPECT_EQ(Dump(a), QStringLiteral("[e:<> t:<TRUE> f:<FALSE> i:<-12> ni:<> d:<2.5> nd:<") + nullDouble +
                         QStringLiteral(">]"));

  TkvDynArray s;
  s.SetSkipEmpty(true);
  EXPECT_EQ(s.AddValue(QString()), nullptr);
  EXPECT_EQ(s.AddInt(kvInt(), QStringLiteral("ni")), nullptr);
  EXPECT_EQ(s.AddDouble(kvDouble(), QStringLiteral("nd")), nullptr);
  EXPECT_EQ(s.Count(), 0);
  TkvDynValue* arr = s.AddArray(QStringLiteral("arr"));
  ASSERT_NE(arr, nullptr);
  EXPECT_TRUE(arr->IsArray());
  // Zero is a value and is kept under SkipEmpty; so is the empty list added just above.
  EXPECT_NE(s.AddInt(kvInt(0)), nullptr);
  EXPECT_EQ(Dump(s), QStringLiteral("[arr:[] <0>]"));
}

// Valid indexes run from 0 to Count - 1. With one item, both 1 and -1 raise, and the message
// carries the index asked for.
TEST(DynArray, GetItemOutOfRangeRaises) {
  TkvDynArray a;
  a.AddItem();
  EXPECT_THROW(a.GetItem(1), Exception);
  try {
    a.GetItem(-1);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Индекс -1 выходит за пределы границ."));
  }
}

// Each item gives one line ended by CR LF, and an unnamed item has no "=". Nested items are not
// written, so the list appears as "arr=". SkipEmpty set later also filters the writing, dropping
// the empty value and the list.
TEST(DynArrayNameValue, GetNameValueText) {
  TkvDynArray a;
  a.AddValue(QStringLiteral("1"), QStringLiteral("n"));
  a.AddValue(QStringLiteral("2"));
  a.AddValue(QString(), QStringLiteral("empty"));
  a.AddArray(QStringLiteral("arr"))->AddSubItem()->SetValue(QStringLiteral("hidden"));
  EXPECT_EQ(a.GetNameValueText(), QStringLiteral("n=1\r\n2\r\nempty=\r\narr=\r\n"));
  a.SetSkipEmpty(true);
  EXPECT_EQ(a.GetNameValueText(), QStringLiteral("n=1\r\n2\r\n"));
  EXPECT_EQ(TkvDynArray().GetNameValueText(), QString());
}

// Replaces the contents, unlike FromText. The first "=" splits a line, so a=b=c gives a with b=c.
// Empty lines vanish, but a line of two spaces stays as a value; CR, LF and CR LF all end a line.
TEST(DynArrayNameValue, SetNameValueTextSplitsLines) {
  TkvDynArray a;
  a.AddValue(QStringLiteral("old"));
  a.SetNameValueText(QStringLiteral("=x\r\nx=\n\na=b=c\r\rplain\r\n  \r\nlast"));
  EXPECT_EQ(Dump(a), QStringLiteral("[<x> x:<> a:<b=c> <plain> <  > <last>]"));
  a.SetNameValueText(QString());
  EXPECT_EQ(a.Count(), 0);

  TkvDynArray b;
  b.AddValue(QStringLiteral("1"), QStringLiteral("n"));
  b.AddValue(QStringLiteral("v=w"));
  TkvDynArray c;
  c.SetNameValueText(b.GetNameValueText());
  // The form is not fully reversible: the unnamed value v=w comes back as the name v with the
  // value w.
  EXPECT_EQ(Dump(c), QStringLiteral("[n:<1> v:<w>]"));
}

TEST(DynArrayNameValue, LookupsByName) {
  TkvDynArray a;
  a.SetNameValueText(
      QStringLiteral("Flag=yes\nOn=true\nOff=False\nEmpty=\nNum=42\nNeg=-2147483648\nBig=2147483648\n"
                     "Bad=12a\nLead= 7\nTrail=7 \nnum=99"));
  EXPECT_EQ(a.ValueByName(QStringLiteral("NUM")), QStringLiteral("42"));  // first match, any case
  EXPECT_EQ(a.ValueByName(QStringLiteral("missing"), QStringLiteral("d")), QStringLiteral("d"));
  EXPECT_EQ(a.ValueByName(QStringLiteral("empty"), QStringLiteral("d")), QString());
  EXPECT_EQ(a.ValueByName(QStringLiteral("missing")), QString());

  // Text that is neither empty nor a true word reads as false, so "yes" gives false even though
  // the default is true. The default serves only missing names and empty values.
  EXPECT_FALSE(a.BoolByName(QStringLiteral("flag"), true));
  EXPECT_TRUE(a.BoolByName(QStringLiteral("on"), false));
  EXPECT_FALSE(a.BoolByName(QStringLiteral("off"), true));
  EXPECT_TRUE(a.BoolByName(QStringLiteral("empty"), true));
  EXPECT_TRUE(a.BoolByName(QStringLiteral("missing"), true));

  // The default -1 answers missing, empty, malformed and out-of-range numbers: 2147483648 is one
  // above the largest 32-bit int. A leading blank is accepted, a trailing one is not.
  const struct {
    const char* name;
    int expected;
  } ints[] = {{"num", 42},     {"neg", INT_MIN}, {"big", -1}, {"bad", -1}, {"empty", -1},
              {"missing", -1}, {"lead", 7},      {"trail", -1}, {"flag", -1}};
  for (const auto& c : ints) EXPECT_EQ(a.IntByName(QString::fromUtf8(c.name), -1), c.expected) << c.name;
}

}  // namespace dynvalue_test
