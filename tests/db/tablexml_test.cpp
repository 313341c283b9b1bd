// The XML data set: reading records and fields from a tree (table and object modes,
// nested tables, typed getters) and writing a table through the streaming writer.

#include <gtest/gtest.h>

#include <QBuffer>

#include <cmath>
#include <vector>

#include "core/kv_xmldocument.h"
#include "core/kv_xmlnode.h"
#include "db/kv_dbfields.h"
#include "db/kv_xmldataset.h"
#include "db/kv_xmldbwriter.h"
#include "db/kv_xmlfields.h"
#include "support/kv_test_errors.h"

namespace tablexml_test {

// Hands back a new document built from the text. The check is an EXPECT because gtest's ASSERT
// macros return without a value and so need a void function. A text that fails to load is
// therefore reported and the document still returned, and the test goes on with it.
TkvXMLDocument* Parse(const QString& text) {
  auto* document = new TkvXMLDocument();
  EXPECT_TRUE(document->LoadFromString(text)) << text.toStdString();
  return document;
}

// The two records give the getters opposite cases. The first has a true word, a decimal comma, the
// word NULL and an empty element; the second has a false digit, an empty number and a negative
// one. An empty text and NULL both come back as a null value and not as an error.
TEST(XMLDataSetRead, TableModeWalksItemsAndTypedGettersReadTexts) {
  TkvXMLDataSet data;
  data.OpenRead(Parse(QStringLiteral("<RudodedTable><Item><id>1</id><b>Да</b><n>2,5</n><i>NULL</i><e/></Item>"
                                     "<Item><id>2</id><b>0</b><n></n><i>-7</i><e/></Item></RudodedTable>")),
                nullptr, TkvXMLDataSet::dmAutomatic);
  // Automatic mode settles on a table here because the root's children are Item elements; each of
  // them is one record.
  EXPECT_EQ(data.Mode(), TkvDataSet::dmTable);
  EXPECT_EQ(data.RecordCount(), 2);
  ASSERT_FALSE(data.Eof());
  EXPECT_EQ(data.GetString(QStringLiteral("id")), QStringLiteral("1"));
  EXPECT_TRUE(data.GetBool(QStringLiteral("b")));
  EXPECT_DOUBLE_EQ(data.GetDouble(QStringLiteral("n")).Value(), 2.5);
  EXPECT_TRUE(data.GetInt(QStringLiteral("i")).IsNull());
  EXPECT_TRUE(data.IsNull(QStringLiteral("e")));
  // A missing field is an error for the plain getter, while the Def getter answers with the
  // caller's default. A field that exists but is empty is a third case, null, as e shows above.
  EXPECT_EQ(kvtest::ErrorOf([&] { data.GetString(QStringLiteral("missing")); }),
            QStringLiteral("Неизвестное имя поля 'missing'."));
  EXPECT_EQ(data.GetStringDef(QStringLiteral("missing"), QStringLiteral("d")), QStringLiteral("d"));
  EXPECT_FALSE(data.FieldExists(QStringLiteral("ID")));  // exact names by default
  EXPECT_TRUE(data.Next());
  EXPECT_FALSE(data.GetBool(QStringLiteral("b")));
  EXPECT_TRUE(data.GetDouble(QStringLiteral("n")).IsNull());
  EXPECT_EQ(data.GetInt(QStringLiteral("i")).Value(), -7);
  // Next answers false on the step past the last record, and only that step sets Eof; standing on
  // the last record is not yet the end.
  EXPECT_FALSE(data.Next());
  EXPECT_TRUE(data.Eof());
}

// A text that is no known true word reads as false and raises nothing, the empty text included.
// Letter case does not matter, but spaces count: "true " with its trailing blank is false.
TEST(XMLDataSetRead, BoolWordsAndCaseInsensitiveNames) {
  const struct {
    const char16_t* Text;
    bool Value;
  } cases[] = {{u"Да", true}, {u"TRUE", true}, {u"1", true}, {u"yes", true},
               {u"0", false}, {u"нет", false}, {u"", false}, {u"true ", false}};
  for (const auto& c : cases) {
    TkvXMLDataSet data;
    // Set before any field is asked for: the element is Name and the getter asks for name, which
    // finds nothing while names are matched exactly.
    data.CaseSensitive = false;
    data.OpenRead(Parse(QStringLiteral("<RudodedTable><Item><Name>%1</Name></Item></RudodedTable>")
                            .arg(QString::fromUtf16(c.Text))),
                  nullptr, TkvXMLDataSet::dmAutomatic);
    EXPECT_EQ(data.GetBool(QStringLiteral("name")), c.Value) << QString::fromUtf16(c.Text).toStdString();
  }
}

// Numbers and true-false words are read from a short text without a string of their own:
// texts around that length, non-ASCII ones and refused ones read and fail as any other.
TEST(XMLDataSetRead, NumbersOfAnyLengthAndScriptReadAlike) {
  // Leading zeros lengthen a number without changing its value, so the cases can sit on both sides
  // of 64 characters: 61 zeros and "7,5" make 64, 62 make 65, and all 64 make 67. The refused
  // texts ending in x are 64 and 65 long.
  const QString zeros64(64, u'0');
  const struct {
    QString Text;
    double Double;  // NaN: refused
    bool Bool;
  } cases[] = {
      {QStringLiteral("12"), 12, false},
      {zeros64.left(61) + QStringLiteral("7,5"), 7.5, false},
      {zeros64.left(62) + QStringLiteral("7,5"), 7.5, false},
      {zeros64 + QStringLiteral("7,5"), 7.5, false},
      {QStringLiteral("1"), 1, true},
      {QStringLiteral("ДА"), std::nan(""), true},
      {zeros64.left(63) + QStringLiteral("x"), std::nan(""), false},
      {zeros64 + QStringLiteral("x"), std::nan(""), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text.toStdString());
    TkvXMLDataSet data;
    data.OpenRead(Parse(QStringLiteral("<RudodedTable><Item><v>%1</v></Item></RudodedTable>").arg(c.Text)), nullptr,
                  TkvXMLDataSet::dmAutomatic);
    // Asked for every case, also those that are no numbers: GetBool does not fail on a text it
    // cannot read. "ДА" is true though no number, and 12 is false, since among the digits here
    // only 1 counts as true.
    EXPECT_EQ(data.GetBool(QStringLiteral("v")), c.Bool);
    // NaN compares unequal even to itself, so the refused cases have to be told apart with isnan
    // and not with ==.
    if (std::isnan(c.Double)) {
      // The message quotes the whole text, so a long text that was cut or a Cyrillic one that was
      // mangled on the way would show here.
      EXPECT_EQ(kvtest::ErrorOf([&] { data.GetDouble(QStringLiteral("v")); }),
                QStringLiteral("'%1' не является числом с плавающей точкой.").arg(c.Text));
      EXPECT_EQ(kvtest::ErrorOf([&] { data.GetInt(QStringLiteral("v")); }),
                QStringLiteral("'%1' не является целым числом.").arg(c.Text));
    } else {
      // Exact comparison is sound here because 12, 7.5 and 1 all have exact binary forms.
      EXPECT_EQ(data.GetDouble(QStringLiteral("v")).Value(), c.Double);
      EXPECT_EQ(data.GetDoubleDef(QStringLiteral("v"), kvDouble()).Value(), c.Double);
      EXPECT_EQ(data.GetString(QStringLiteral("v")), c.Text);
    }
  }
}

// Ids to look up are lent from the caller's buffer when short and ASCII; every text reads
// as GetString reads it, also past the buffer's length or outside ASCII, and a missing
// field fails alike.
TEST(XMLDataSetRead, LookupStringsReadAsStringsAndOnlyShortASCIIIsLent) {
  const QString uuid = QStringLiteral("0738a3b1-69db-447c-a295-86298a8dac10");
  const struct {
    QString Text;
    // Whether the returned string must point into the caller's buffer. The limit lies between 64
    // and 65 characters; one letter outside ASCII, as in "id-ё", is enough to rule lending out,
    // and an empty text is not lent either.
    bool Lent;
  } cases[] = {
      {uuid, true},
      {QString(64, u'a'), true},
      {QString(65, u'a'), false},
      {QStringLiteral("Проём"), false},
      {QStringLiteral("id-ё"), false},
      {QString(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text.toStdString());
    TkvXMLDataSet data;
    data.OpenRead(Parse(QStringLiteral("<RudodedTable><Item><v>%1</v><w>x</w></Item></RudodedTable>").arg(c.Text)),
                  nullptr, TkvXMLDataSet::dmAutomatic);
    TkvXMLDataSet::TLookupBuffer buffer;
    // A known filler: if the lookup lent the buffer without writing the text into it, the
    // comparisons below would meet # characters.
    buffer.fill(u'#');
    const QString lent = KvLookupString(&data, QStringLiteral("v"), buffer);
    EXPECT_EQ(lent, data.GetString(QStringLiteral("v")));
    EXPECT_EQ(lent, c.Text);
    // The buffer's 16-bit units are viewed as QChar so that its address can be compared with the
    // string's own data pointer. Equal text alone could not tell a lent string from a copied one.
    const auto* inBuffer = reinterpret_cast<const QChar*>(buffer.data());
    EXPECT_EQ(lent.constData() == inBuffer, c.Lent);
    // a second value into another buffer leaves the first as it was
    TkvXMLDataSet::TLookupBuffer other;
    EXPECT_EQ(data.GetLookupString(QStringLiteral("w"), other), QStringLiteral("x"));
    EXPECT_EQ(lent, c.Text);
    // Comes last because it is given the buffer that the lent string may still point into; nothing
    // reads that string afterwards.
    EXPECT_EQ(kvtest::ErrorOf([&] { KvLookupString(&data, QStringLiteral("missing"), buffer); }),
              QStringLiteral("Неизвестное имя поля 'missing'."));
  }
}

// Another kind of data set gives its GetString, whichever kind was asked before.
TEST(XMLDataSetRead, LookupStringsOfOtherDataSetsAreTheirStrings) {
  // Its GetString builds the answer from the field name, so "other v" can only come from this
  // override and not from any XML lookup.
  class TOther : public TkvDataSet {
  public:
    void FetchRecord() override {}
    QString GetString(const QString& name) override { return QStringLiteral("other ") + name; }
  };
  TOther other;
  TkvXMLDataSet data;
  data.OpenRead(Parse(QStringLiteral("<RudodedTable><Item><v>1</v></Item></RudodedTable>")), nullptr,
                TkvXMLDataSet::dmAutomatic);
  TkvXMLDataSet::TLookupBuffer buffer;
  // Two rounds make each kind follow the other: the first goes from other to data, the second
  // comes back to other after data. A choice remembered from the previous call would give a wrong
  // answer in one of them.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(KvLookupString(&other, QStringLiteral("v"), buffer), QStringLiteral("other v"));
    EXPECT_EQ(KvLookupString(&data, QStringLiteral("v"), buffer), QStringLiteral("1"));
  }
}

// A field is looked for first where the previous record had it: records whose fields come
// in another order, lack one, hold more or differ only in case still read their own.
TEST(XMLDataSetRead, FieldsFoundWhateverTheirPlaceInEachRecord) {
  // The fourth record holds both A with 10 and a with 13, in that order, so it is the one whose
  // expected value depends on this setting.
  for (const bool caseSensitive : {true, false}) {
    SCOPED_TRACE(caseSensitive);
    TkvXMLDataSet data;
    data.CaseSensitive = caseSensitive;
    data.OpenRead(Parse(QStringLiteral("<RudodedTable>"
                                       "<Item><a>1</a><bb>2</bb><c>3</c></Item>"
                                       "<Item><c>6</c><a>4</a><bb>5</bb></Item>"
                                       "<Item><bb>8</bb><c>9</c></Item>"
                                       "<Item><x>0</x><A>10</A><bb>11</bb><c>12</c><a>13</a></Item>"
                                       "<Item><a>14</a><bb>15</bb><c>16</c></Item>"
                                       "</RudodedTable>")),
                  nullptr, TkvXMLDataSet::dmAutomatic);
    // Built at run time, so its characters lie elsewhere than those of a literal with the same
    // text. The field has to be found by what the name says, not by where it is stored.
    const QString dynamicName = QString::fromUtf8("c");
    // One row per record, in the order a, bb, c; a null pointer marks the third record, which has
    // no a.
    const char* const expected[][3] = {
        {"1", "2", "3"}, {"4", "5", "6"}, {nullptr, "8", "9"}, {"13", "11", "12"}, {"14", "15", "16"}};
    for (const auto& row : expected) {
      ASSERT_FALSE(data.Eof());
      // The fourth record is recognised below by its c, which is 12 in no other record.
      const char* a = row[0];
      // the case-insensitive set finds the first of A and a
      if (!caseSensitive && QString::fromUtf8(row[2]) == QStringLiteral("12")) a = "10";
      if (a)
        EXPECT_EQ(data.GetString(QStringLiteral("a")), QString::fromUtf8(a));
      else
        EXPECT_FALSE(data.FieldExists(QStringLiteral("a")));
      EXPECT_EQ(data.GetInt(QStringLiteral("bb")).Value(), QString::fromUtf8(row[1]).toInt());
      EXPECT_EQ(data.GetString(dynamicName), QString::fromUtf8(row[2]));
      // The same field a second time within one record, now under a name held in other storage; it
      // must still give this record's value.
      EXPECT_EQ(data.GetString(QString::fromUtf8("bb")), QString::fromUtf8(row[1]));
      data.Next();
    }
    EXPECT_TRUE(data.Eof());
  }
}

// Fields asked in another order from record to record, asked twice, or more of them than
// the places kept: each read gives its own record's value.
TEST(XMLDataSetRead, FieldsAskedInAnyOrderAndNumberReadTheirOwnRecord) {
  // Field numbers stay below 100, so record * 100 + f is different for every cell: field 5 of
  // record 2 holds 205. A value read from the wrong record or the wrong field is then visible from
  // the number alone.
  const int fields = 40;
  QString xml = QStringLiteral("<RudodedTable>");
  for (int record = 0; record < 4; ++record) {
    xml += QStringLiteral("<Item>");
    // every other record lists its fields backwards
    for (int k = 0; k < fields; ++k) {
      // With 40 fields, record 1 starts with f39 and ends with f0, while record 2 runs from f0
      // again.
      const int f = record % 2 ? fields - 1 - k : k;
      xml += QStringLiteral("<f%1>%2</f%1>").arg(f).arg(record * 100 + f);
    }
    xml += QStringLiteral("</Item>");
  }
  xml += QStringLiteral("</RudodedTable>");
  TkvXMLDataSet data;
  data.OpenRead(Parse(xml), nullptr, TkvXMLDataSet::dmAutomatic);
  // The name strings are made once and used for all four records, so the same string object meets
  // its field at a different place from record to record.
  std::vector<QString> names;
  for (int f = 0; f < fields; ++f) names.push_back(QStringLiteral("f%1").arg(f));
  for (int record = 0; record < 4; ++record) {
    SCOPED_TRACE(record);
    ASSERT_FALSE(data.Eof());
    // asked forwards, backwards, or each twice, by record
    std::vector<int> order;
    // Record 0 is asked forwards, as it is written. Record 1 is asked backwards, which is again
    // its own order. Record 2 asks each field twice in a row, 80 reads in all. Record 3 is asked
    // forwards although it is written backwards.
    for (int k = 0; k < fields; ++k) {
      if (record == 1) order.push_back(fields - 1 - k);
      else order.push_back(k);
      if (record == 2) order.push_back(k);
    }
    // Also breaks the steady run in the last record: f30 is asked fourth and f3 thirty-first.
    if (record == 3) std::swap(order[3], order[30]);
    for (const int f : order) EXPECT_EQ(data.GetInt(names[size_t(f)]).Value(), record * 100 + f) << f;
    // f40 is one past the last field. It must be reported missing even after every real field has
    // been found in this record.
    EXPECT_FALSE(data.FieldExists(QStringLiteral("f%1").arg(fields)));
    data.Next();
  }
}

// Shows how the root decides the mode: without children it is a table of no records, at its end at
// once; with children that are not Item elements it is one object whose children are the fields;
// under another name it is refused.
TEST(XMLDataSetRead, EmptyRootObjectModeAndWrongRoot) {
  TkvXMLDataSet empty;
  empty.OpenRead(Parse(QStringLiteral("<RudodedTable/>")), nullptr, TkvXMLDataSet::dmAutomatic);
  EXPECT_TRUE(empty.Eof());
  EXPECT_EQ(empty.Mode(), TkvDataSet::dmTable);

  TkvXMLDataSet object;
  object.OpenRead(Parse(QStringLiteral("<RudodedTable><Record>r</Record><x>5</x></RudodedTable>")), nullptr,
                  TkvXMLDataSet::dmAutomatic);
  EXPECT_EQ(object.Mode(), TkvDataSet::dmObject);
  EXPECT_EQ(object.RecordCount(), 1);
  EXPECT_EQ(object.GetInt(QStringLiteral("x")).Value(), 5);

  TkvXMLDataSet wrong;
  EXPECT_EQ(kvtest::ErrorOf([&] { wrong.OpenRead(Parse(QStringLiteral("<Other/>")), nullptr, -1); }),
            QStringLiteral("Отсутствует корневой элемент"));
  // The refused open must leave the data set closed, not half open on the wrong document.
  EXPECT_FALSE(wrong.Active());
}

TEST(XMLDataSetRead, NestedTablesAndTextFieldsAskedAsTables) {
  TkvXMLDataSet data;
  data.OpenRead(Parse(QStringLiteral("<RudodedTable><Item><rows><Item><v>1</v></Item><Item><v>2</v></Item></rows>"
                                     "<obj><a>x</a></obj><t>text</t></Item></RudodedTable>")),
                nullptr, -1);
  // The nested set is a data set with its own position, standing on its first record after this
  // call; moving it does not move the outer one.
  TkvDataSet* rows = data.GetTable(QStringLiteral("rows"), true, true);
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(rows->RecordCount(), 2);
  // The same pointer comes back, so code that asks again for the table gets the set it already
  // had, with whatever position it has reached.
  EXPECT_EQ(data.GetTable(QStringLiteral("rows"), true, true), rows);  // kept in its field
  EXPECT_TRUE(rows->Next());
  EXPECT_EQ(rows->GetInt(QStringLiteral("v")).Value(), 2);
  TkvDataSet* obj = data.GetObject(QStringLiteral("obj"), true, true);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->GetString(QStringLiteral("a")), QStringLiteral("x"));
  // The last argument decides what a plain text field does when asked for as a table: false gives
  // a null pointer, true raises the error below. A missing field gives a null pointer when the
  // second argument is false, even with the last one true.
  EXPECT_EQ(data.GetTable(QStringLiteral("t"), true, false), nullptr);
  EXPECT_EQ(kvtest::ErrorOf([&] { data.GetTable(QStringLiteral("t"), true, true); }),
            QStringLiteral("Поле не является таблицей"));
  EXPECT_EQ(data.GetTable(QStringLiteral("none"), false, true), nullptr);
}

// Runs fill on an open writer and returns the finished XML. The attributes are set before
// OpenWrite because they belong to the root element, and the buffer is read only after Close, when
// the closing tags are in it. The buffer is declared before the data set, so it is destroyed after
// it.
QString Written(const std::function<void(TkvXMLDataSet&)>& fill, const QStringList& attributes = {}) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  TkvXMLDataSet data;
  data.Attributes = attributes;
  data.OpenWrite(&buffer);
  fill(data);
  data.Close();
  return QString::fromUtf8(buffer.data());
}

// Goes out through the writer and back through the reader, so markup characters in a value must be
// escaped on the way: a<b & "c" comes back unchanged.
TEST(XMLDataSetWrite, RecordsRoundTripThroughTheReader) {
  const QString text = Written(
      [](TkvXMLDataSet& data) {
        data.Append();
        data.Fields()->SetText(QStringLiteral("name"), QStringLiteral("a<b & \"c\""));
        data.Fields()->SetInteger(QStringLiteral("n"), 42);
        // A null text is still written as an empty element, which is why the reader finds the
        // field and calls it null.
        data.Fields()->SetText(QStringLiteral("empty"), QString());
        data.Append();
        data.Fields()->SetDouble(QStringLiteral("d"), 1.5);
      },
      {QStringLiteral("Modified=2024"), QStringLiteral("=skipped")});
  TkvXMLDataSet data;
  data.OpenRead(Parse(text), nullptr, -1);
  // Two attributes were given and one arrives: "=skipped" has no name before its equals sign and
  // is left out.
  EXPECT_EQ(data.TableNode()->GetAttributeCount(), 1);
  EXPECT_EQ(data.TableNode()->GetAttributeValue(QStringLiteral("Modified")), QStringLiteral("2024"));
  ASSERT_EQ(data.RecordCount(), 2);
  EXPECT_EQ(data.GetString(QStringLiteral("name")), QStringLiteral("a<b & \"c\""));
  EXPECT_EQ(data.GetInt(QStringLiteral("n")).Value(), 42);
  EXPECT_TRUE(data.FieldExists(QStringLiteral("empty")));
  EXPECT_TRUE(data.IsNull(QStringLiteral("empty")));
  data.Next();
  EXPECT_FALSE(data.FieldExists(QStringLiteral("name")));  // values do not leak into the next record
  EXPECT_DOUBLE_EQ(data.GetDouble(QStringLiteral("d")).Value(), 1.5);
}

// A table closed without a single Append still has its root element and attributes, so it loads
// again as a table of no records.
TEST(XMLDataSetWrite, EmptyTableAndRefusals) {
  const QString empty = Written([](TkvXMLDataSet&) {}, {QStringLiteral("a=1")});
  TkvXMLDataSet read;
  read.OpenRead(Parse(empty), nullptr, -1);
  EXPECT_EQ(read.RecordCount(), 0);
  EXPECT_EQ(read.TableNode()->GetAttributeValue(QStringLiteral("a")), QStringLiteral("1"));

  TkvXMLDataSet data;
  EXPECT_EQ(kvtest::ErrorOf([&] { data.OpenWrite(nullptr); }), QStringLiteral("Не установлен поток данных"));
  // The stream is given this time, so the error is about the element name; without a name there is
  // no root to write.
  data.TableElement.clear();
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  EXPECT_EQ(kvtest::ErrorOf([&] { data.OpenWrite(&buffer); }), QStringLiteral("Не определено имя корневого узла"));
  EXPECT_FALSE(data.Active());
}

// The values go in as children of the given node, a number as its text. A required field without a
// value stops the write with an error naming the field.
TEST(XMLFields, WriteToNodeAddsOneChildPerFieldAndChecksRequired) {
  TkvXMLFields fields;
  fields.SetText(QStringLiteral("a"), QStringLiteral("1"));
  fields.SetInteger(QStringLiteral("b"), 2);
  TkvXMLDocument document;
  TkvXMLNode* root = document.CreateRoot(QStringLiteral("r"));
  fields.WriteToNode(root);
  ASSERT_EQ(root->GetChildCount(), 2);
  EXPECT_EQ(root->GetChildText(QStringLiteral("b")), QStringLiteral("2"));
  // The last argument makes the field required, and no value is set for it. It is added only after
  // the first write has been checked, since it makes every later write fail.
  fields.AddField(QStringLiteral("req"), kvftText, true);
  EXPECT_EQ(kvtest::ErrorOf([&] { fields.WriteToNode(root); }),
            QStringLiteral("Обязательное поле 'req' не содержит значения."));
}

// The prefix is declared on the table element and used by the elements inside it. A field's class
// goes into an attribute, whose name must be known by the time a field with a class is written.
TEST(XMLDataSetWrite, NamespacePrefixOnTableElementAndClassAttribute) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  TkvXMLDataSet data;
  data.NamespacePrefix = QStringLiteral("kv");
  data.NamespaceURI = QStringLiteral("urn:t");
  data.OpenWrite(&buffer);
  data.Append();
  // SetText returns the field it has set, so the class name can be put on that same field.
  data.Fields()->SetText(QStringLiteral("f"), QStringLiteral("v"))->ClassName = QStringLiteral("TFoo");
  data.Close();
  const QString text = QString::fromUtf8(buffer.data());
  // The expected text stops before the closing bracket, so other attributes may follow the
  // namespace declaration.
  EXPECT_TRUE(text.contains(QStringLiteral("<kv:RudodedTable xmlns:kv=\"urn:t\"")));
  // inner elements take the writer's default prefix
  EXPECT_TRUE(text.contains(QStringLiteral("<kv:f class=\"TFoo\">v</kv:f>"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("</kv:RudodedTable>")));

  QBuffer other;  // outlives the data set that writes into it
  other.open(QIODevice::WriteOnly);
  TkvXMLDataSet noClass;
  noClass.ClassAttribute.clear();
  noClass.OpenWrite(&other);
  noClass.Append();
  noClass.Fields()->SetText(QStringLiteral("f"), QStringLiteral("v"))->ClassName = QStringLiteral("TFoo");
  // Neither Append nor SetText objects to the class without an attribute name; the error comes
  // when the record is ended.
  EXPECT_EQ(kvtest::ErrorOf([&] { noClass.EndRecord(); }), QStringLiteral("Не указано имя атрибута класса данных"));
}

// One set of fields is written twice under two names: with the last argument true the null b is
// left out, with false it becomes a child too, giving one child against two.
TEST(XMLDBWriter, WriteRecordSkipsNullFieldsWhenOnlySetIsAsked) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  TkvXMLDBWriter writer;
  writer.BeginDocument(&buffer);
  writer.StartElement(QStringLiteral("root"));
  writer.Fields()->SetText(QStringLiteral("a"), QStringLiteral("1"));
  writer.Fields()->SetText(QStringLiteral("b"), QString());
  writer.WriteRecord(QStringLiteral("rec"), true, true);
  writer.WriteRecord(QStringLiteral("all"), true, false);
  // Closes root, and EndDocument then finishes the document; both come before the buffer is
  // parsed, as an unclosed root would not load.
  writer.EndElement();
  writer.EndDocument();
  TkvXMLDocument document;
  ASSERT_TRUE(document.LoadFromString(QString::fromUtf8(buffer.data())));
  ASSERT_EQ(document.Root()->GetChildCount(), 2);
  EXPECT_EQ(document.Root()->GetChild(0)->GetChildCount(), 1);
  EXPECT_EQ(document.Root()->GetChild(1)->GetChildCount(), 2);
}

}  // namespace tablexml_test
