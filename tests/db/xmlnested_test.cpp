// The XML data set writing nested tables and objects: a Table or Object field holds a
// nested data set made by CreateTableDataSet / CreateObjectDataSet, whose output becomes
// the content of the field's element; the reader gives the same values back.

#include <gtest/gtest.h>

#include <QBuffer>

#include <functional>
#include <memory>

#include "core/kv_xmldocument.h"
#include "core/kv_xmlnode.h"
#include "core/kv_xmlwriter.h"
#include "db/kv_dbfields.h"
#include "db/kv_xmldataset.h"
#include "support/kv_test_errors.h"

namespace kv_xmlnested_test {

// A top-level data set whose writer settings a test chooses.
class ConfiguredSet : public TkvXMLDataSet {
public:
  // Runs from SetupWriter with the writer to configure. Left empty, it keeps the writer's
  // defaults. Write assigns it before OpenForWrite, so that it is in place whenever the data set
  // asks for its writer.
  std::function<void(TkvXMLWriter*)> Setup;

protected:
  void SetupWriter(TkvXMLWriter* writer) override {
    // Calling an empty std::function throws std::bad_function_call, and Write passes one whenever
    // a test gives no setup.
    if (Setup)
      Setup(writer);
  }
};

// The owner itself has to create the nested set, which ties the two together as parent and child.
// The returned pointer is only for filling: callers don't delete it once the field holds it. In
// table mode, call it after Append, so that the field lands in a record.
TkvDataSet* PutTable(TkvDataSet* owner, const QString& name) {
  TkvDataSet* nested = owner->CreateTableDataSet();
  owner->Fields()->AddTyped(name, kvftTable)->SetDataSet(nested);
  return nested;
}

// Object counterpart of PutTable. Its result takes fields directly, with no Append, because an
// object has no Item elements.
TkvDataSet* PutObject(TkvDataSet* owner, const QString& name) {
  TkvDataSet* nested = owner->CreateObjectDataSet();
  owner->Fields()->AddTyped(name, kvftObject)->SetDataSet(nested);
  return nested;
}

// Runs one complete write and returns the raw bytes, byte-order mark included. The fill function
// gets a set that is already open, and may leave its last record and nested sets unfinished, since
// Close completes them.
QByteArray Write(int mode, const std::function<void(TkvXMLDataSet&)>& fill,
                 const std::function<void(TkvXMLWriter*)>& setup = {}) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  ConfiguredSet data;
  data.Setup = setup;
  // The buffer lives on the stack, so false keeps the data set from taking ownership of the
  // stream.
  data.OpenForWrite(&buffer, false, mode);
  fill(data);
  // Must come before the bytes are read: the fills never end their last record, and its content
  // and the closing root tag are there only after Close.
  data.Close();
  return buffer.data();
}

const QByteArray Bom = QByteArray::fromHex("EFBBBF");

// Compares whole documents byte for byte, so field order, empty-element form, indentation and line
// ends are all pinned. The fills add fields in the order in which the expected text lists them.
TEST(XMLNestedWrite, FieldElementsHoldTheNestedItemsAndFields) {
  const struct {
    const char* Name;
    int Mode;
    bool Formatting;
    std::function<void(TkvXMLDataSet&)> Fill;
    QString Expected;
  } cases[] = {
      {"table holding a table and an object", TkvDataSet::dmTable, false,
       [](TkvXMLDataSet& data) {
         data.Append();
         data.Fields()->SetText(QStringLiteral("name"), QStringLiteral("x"));
         TkvDataSet* rows = PutTable(&data, QStringLiteral("rows"));
         rows->Append();
         rows->Fields()->SetInteger(QStringLiteral("v"), 1);
         rows->Append();
         rows->Fields()->SetInteger(QStringLiteral("v"), 2);
         PutObject(&data, QStringLiteral("obj"))->Fields()->SetText(QStringLiteral("a"), QStringLiteral("b"));
         data.Append();  // the nested sets of the first record are written by now
         data.Fields()->SetText(QStringLiteral("name"), QStringLiteral("y"));
       },
       QStringLiteral("<RudodedTable><Item><name>x</name><rows><Item><v>1</v></Item><Item><v>2</v></Item></rows>"
                      "<obj><a>b</a></obj></Item><Item><name>y</name></Item></RudodedTable>")},
      {"empty nested table, table field without a data set, class attribute", TkvDataSet::dmTable, false,
       [](TkvXMLDataSet& data) {
         data.Append();
         // No Append follows, so the table has no records and its element collapses to <rows/>.
         PutTable(&data, QStringLiteral("rows"));
         data.Fields()->AddTyped(QStringLiteral("none"), kvftTable);
         TkvDataSet* typed = PutObject(&data, QStringLiteral("typed"));
         // The class name belongs to the field, not to the nested set, and it can be set after the
         // set is attached because the element is written later, with the record.
         data.Fields()->FieldByName(QStringLiteral("typed"))->ClassName = QStringLiteral("TRoom");
         typed->Fields()->SetDouble(QStringLiteral("h"), 2.5);
       },
       QStringLiteral("<RudodedTable><Item><rows/><none/><typed class=\"TRoom\"><h>2.5</h></typed></Item>"
                      "</RudodedTable>")},
      {"object holding an object holding a table", TkvDataSet::dmObject, false,
       [](TkvXMLDataSet& data) {
         // In object mode the top-level set takes fields without Append, and the output has no
         // Item between the root and obj.
         TkvDataSet* obj = PutObject(&data, QStringLiteral("obj"));
         obj->Fields()->SetText(QStringLiteral("a"), QStringLiteral("1"));
         TkvDataSet* list = PutTable(obj, QStringLiteral("list"));
         list->Append();
         list->Fields()->SetText(QStringLiteral("v"), QStringLiteral("2"));
         // A field added after the nested object must come out behind </obj>, which shows that the
         // parent carries on at its own level.
         data.Fields()->SetText(QStringLiteral("after"), QStringLiteral("3"));
       },
       QStringLiteral("<RudodedTable><obj><a>1</a><list><Item><v>2</v></Item></list></obj><after>3</after>"
                      "</RudodedTable>")},
      {"indented: table, table, object", TkvDataSet::dmTable, true,
       [](TkvXMLDataSet& data) {
         data.Append();
         data.Fields()->SetText(QStringLiteral("name"), QStringLiteral("x"));
         // Nested lines continue the parent's depth at two spaces a level: rows stands at 4, its
         // Item at 6, v and info at 8, and note at 10. A nested writer that started from zero
         // would fail here.
         TkvDataSet* rows = PutTable(&data, QStringLiteral("rows"));
         rows->Append();
         rows->Fields()->SetInteger(QStringLiteral("v"), 1);
         PutObject(rows, QStringLiteral("info"))->Fields()->SetText(QStringLiteral("note"), QStringLiteral("n"));
         // A record with no fields is still written, as <Item/> at the depth of its sibling.
         rows->Append();
       },
       QStringLiteral("<RudodedTable>\r\n"
                      "  <Item>\r\n"
                      "    <name>x</name>\r\n"
                      "    <rows>\r\n"
                      "      <Item>\r\n"
                      "        <v>1</v>\r\n"
                      "        <info>\r\n"
                      "          <note>n</note>\r\n"
                      "        </info>\r\n"
                      "      </Item>\r\n"
                      "      <Item/>\r\n"
                      "    </rows>\r\n"
                      "  </Item>\r\n"
                      "</RudodedTable>")},
      {"indented: object, object, table", TkvDataSet::dmObject, true,
       [](TkvXMLDataSet& data) {
         TkvDataSet* obj = PutObject(&data, QStringLiteral("obj"));
         obj->Fields()->SetText(QStringLiteral("a"), QStringLiteral("1"));
         TkvDataSet* list = PutTable(obj, QStringLiteral("list"));
         list->Append();
         list->Fields()->SetText(QStringLiteral("v"), QStringLiteral("2"));
       },
       QStringLiteral("<RudodedTable>\r\n"
                      "  <obj>\r\n"
                      "    <a>1</a>\r\n"
                      "    <list>\r\n"
                      "      <Item>\r\n"
                      "        <v>2</v>\r\n"
                      "      </Item>\r\n"
                      "    </list>\r\n"
                      "  </obj>\r\n"
                      "</RudodedTable>")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const QByteArray bytes =
        Write(c.Mode, c.Fill, [&c](TkvXMLWriter* writer) { writer->SetFormatting(c.Formatting); });
    // one byte-order mark, at the start: the nested documents bring none
    EXPECT_EQ(bytes, Bom + c.Expected.toUtf8());
  }
}

// Texts a record carries at each level; they need escaping and are not Latin.
QString Text(int record, int row = -1, int item = -1) {
  // The numbers make each text unique to its place: Text(1, 2, 0) starts with "Отсек 1.2.0", and
  // levels left out show as -1. The literal &amp; catches a wrong number of escaping or unescaping
  // passes, as it must read back as those five characters and not as a single ampersand.
  return QStringLiteral("Отсек %1.%2.%3 <a & b> \"кв\" 'x' &amp; >").arg(record).arg(row).arg(item);
}

// Builds the tree that CheckTree reads back, so names, counts and texts must be changed in both
// together.
void WriteTree(TkvXMLDataSet& data) {
  for (int r = 0; r < 2; ++r) {
    data.Append();
    data.Fields()->SetText(QStringLiteral("title"), Text(r));
    TkvDataSet* rows = PutTable(&data, QStringLiteral("rows"));
    for (int j = 0; j < 3; ++j) {
      rows->Append();
      rows->Fields()->SetText(QStringLiteral("text"), Text(r, j));
      rows->Fields()->SetInteger(QStringLiteral("n"), j);
      PutObject(rows, QStringLiteral("info"))->Fields()->SetText(QStringLiteral("note"), Text(r, j, 0));
      TkvDataSet* sub = PutTable(rows, QStringLiteral("sub"));
      // The row index is also the record count of sub: row 0 gets an empty table, row 1 one record
      // and row 2 two.
      for (int k = 0; k < j; ++k) {
        sub->Append();
        sub->Fields()->SetText(QStringLiteral("v"), Text(r, j, k));
      }
    }
    TkvDataSet* meta = PutObject(&data, QStringLiteral("meta"));
    meta->Fields()->SetText(QStringLiteral("author"), QStringLiteral("Иванов & сын"));
    TkvDataSet* tags = PutTable(meta, QStringLiteral("tags"));
    tags->Append();
    // 9 lies outside the row indexes 0 to 2, so this text can't be mistaken for that of a row.
    tags->Fields()->SetText(QStringLiteral("tag"), Text(r, 9));
    data.Fields()->SetInteger(QStringLiteral("tail"), r);  // a plain field after the nested ones
  }
}

// A failed ASSERT leaves only this function, and the calling test goes on with its next case.
void CheckTree(TkvXMLDataSet& data) {
  ASSERT_EQ(data.RecordCount(), 2);
  for (int r = 0; r < 2; ++r) {
    SCOPED_TRACE(r);
    // A set opened for reading already stands on its first record, so Next is called only from the
    // second one on. The nested loops below follow the same rule.
    if (r > 0) {
      ASSERT_TRUE(data.Next());
    }
    EXPECT_EQ(data.GetString(QStringLiteral("title")), Text(r));
    EXPECT_EQ(data.GetInt(QStringLiteral("tail")).Value(), r);
    TkvDataSet* rows = data.GetTable(QStringLiteral("rows"), true, true);
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->RecordCount(), 3);
    for (int j = 0; j < 3; ++j) {
      if (j > 0) {
        ASSERT_TRUE(rows->Next());
      }
      EXPECT_EQ(rows->GetString(QStringLiteral("text")), Text(r, j));
      EXPECT_EQ(rows->GetInt(QStringLiteral("n")).Value(), j);
      TkvDataSet* info = rows->GetObject(QStringLiteral("info"), true, true);
      ASSERT_NE(info, nullptr);
      EXPECT_EQ(info->GetString(QStringLiteral("note")), Text(r, j, 0));
      TkvDataSet* sub = rows->GetTable(QStringLiteral("sub"), true, true);
      ASSERT_NE(sub, nullptr);
      // For row 0 this expects a set that exists and has zero records: an empty element reads back
      // as an empty table, not as a null pointer.
      ASSERT_EQ(sub->RecordCount(), j);
      for (int k = 0; k < j; ++k) {
        if (k > 0) {
          ASSERT_TRUE(sub->Next());
        }
        EXPECT_EQ(sub->GetString(QStringLiteral("v")), Text(r, j, k));
      }
    }
    TkvDataSet* meta = data.GetObject(QStringLiteral("meta"), true, true);
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(meta->GetString(QStringLiteral("author")), QStringLiteral("Иванов & сын"));
    TkvDataSet* tags = meta->GetTable(QStringLiteral("tags"), true, true);
    ASSERT_NE(tags, nullptr);
    ASSERT_EQ(tags->RecordCount(), 1);
    EXPECT_EQ(tags->GetString(QStringLiteral("tag")), Text(r, 9));
  }
}

// Sends the same tree through each encoding and indentation setting. The decoded text is checked
// first, then the values are read back, so indentation must not leak into them either.
TEST(XMLNestedWrite, TwoLevelsRoundTripThroughTheReaderUnderEveryWriterSetting) {
  const struct {
    const char* Name;
    std::function<void(TkvXMLWriter*)> Setup;
    QByteArray Preamble;
    QStringConverter::Encoding Encoding;
  } cases[] = {
      {"plain UTF-8", {}, Bom, QStringConverter::Utf8},
      {"indented", [](TkvXMLWriter* w) { w->SetFormatting(true); w->SetInitialIndent(QStringLiteral("\t")); },
       Bom, QStringConverter::Utf8},
      {"UTF-16LE", [](TkvXMLWriter* w) { w->SetEncoding(TkvXMLEncoding::UTF16LE); }, QByteArray::fromHex("FFFE"),
       QStringConverter::Utf16LE},
      {"UTF-16BE indented", [](TkvXMLWriter* w) { w->SetEncoding(TkvXMLEncoding::UTF16BE); w->SetFormatting(true); },
       QByteArray::fromHex("FEFF"), QStringConverter::Utf16BE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    QByteArray bytes = Write(TkvDataSet::dmTable, WriteTree, c.Setup);
    // Has to hold before the next step, which cuts off this many bytes.
    ASSERT_TRUE(bytes.startsWith(c.Preamble));
    // the nested output must be in the same encoding and carry no mark of its own
    QStringDecoder decode(c.Encoding);
    // The decoder converts only when its result is assigned to a QString, so hasError means
    // something only after this line.
    const QString text = decode(bytes.mid(c.Preamble.size()));
    EXPECT_FALSE(decode.hasError());
    EXPECT_FALSE(text.contains(QChar(0xFEFF)));
    // A nested set that wrote a root element of its own would raise the count. The closing tag
    // begins with "</" and isn't counted.
    EXPECT_EQ(text.count(QStringLiteral("<RudodedTable")), 1);

    QBuffer input(&bytes);
    input.open(QIODevice::ReadOnly);
    auto* document = new TkvXMLDocument();
    ASSERT_TRUE(document->LoadFromStream(&input));
    TkvXMLDataSet data;
    data.OpenRead(document, nullptr, TkvXMLDataSet::dmAutomatic);
    CheckTree(data);
  }
}

// Prefix and URI are set on the top-level set alone, before it opens. Every nested element must
// carry the prefix, while the xmlns declaration appears once, on the root.
TEST(XMLNestedWrite, NamespacePrefixReachesTheNestedElements) {
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  TkvXMLDataSet data;
  data.NamespacePrefix = QStringLiteral("kv");
  data.NamespaceURI = QStringLiteral("urn:t");
  data.OpenWrite(&buffer);
  data.Append();
  TkvDataSet* rows = PutTable(&data, QStringLiteral("rows"));
  rows->Append();
  PutObject(rows, QStringLiteral("o"))->Fields()->SetText(QStringLiteral("v"), QStringLiteral("1"));
  data.Close();
  EXPECT_EQ(buffer.data(), Bom + QByteArray("<kv:RudodedTable xmlns:kv=\"urn:t\"><kv:Item><kv:rows><kv:Item><kv:o>"
                                            "<kv:v>1</kv:v></kv:o></kv:Item></kv:rows></kv:Item></kv:RudodedTable>"));
  // Writing left the position at the end of the buffer, which is open for both directions, so
  // loading has to start from the beginning again.
  buffer.seek(0);
  auto* document = new TkvXMLDocument();
  ASSERT_TRUE(document->LoadFromStream(&buffer));
  TkvXMLDataSet read;
  read.OpenRead(document, nullptr, TkvXMLDataSet::dmAutomatic);
  // Fields are looked up by their plain names, although the elements read kv:rows and kv:o.
  TkvDataSet* readRows = read.GetTable(QStringLiteral("rows"), true, true);
  ASSERT_NE(readRows, nullptr);
  EXPECT_EQ(readRows->GetObject(QStringLiteral("o"), true, true)->GetString(QStringLiteral("v")), QStringLiteral("1"));
}

TEST(XMLNestedWrite, NestedDataSetsAreOpenForWritingIntoTheirOwnStream) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  TkvXMLDataSet data;
  data.OpenWrite(&buffer);
  data.Append();
  for (bool object : {false, true}) {
    SCOPED_TRACE(object);
    // These sets are never attached to a field, so the test has to free them itself.
    std::unique_ptr<TkvDataSet> made(object ? data.CreateObjectDataSet() : data.CreateTableDataSet());
    auto* nested = dynamic_cast<TkvXMLDataSet*>(made.get());
    ASSERT_NE(nested, nullptr);
    EXPECT_TRUE(nested->Active());
    // The mask picks out the two flags of interest and ignores other state bits.
    EXPECT_EQ(nested->State() & (TkvDataSet::dsNested | TkvDataSet::dsWriting),
              TkvDataSet::dsNested | TkvDataSet::dsWriting);
    EXPECT_EQ(nested->Mode(), object ? TkvDataSet::dmObject : TkvDataSet::dmTable);
    EXPECT_EQ(nested->ParentSet(), &data);
    ASSERT_NE(nested->OwnStream(), nullptr);
    nested->Fields()->SetText(QStringLiteral("a"), QStringLiteral("1"));
    // The stream is inspected only after Close, when the nested output is complete. The object
    // gives <a>1</a>; the table had no Append, so its field belongs to no record and nothing is
    // written.
    nested->Close();
    // no table element and no byte-order mark: only what goes inside the field element
    EXPECT_EQ(nested->OwnStream()->data(), object ? QByteArray("<a>1</a>") : QByteArray());
  }

  // a nested data set writes into its own stream only; a stream it was to own is freed
  std::unique_ptr<TkvXMLDataSet> child(data.CreateChild());
  QBuffer given;
  EXPECT_EQ(kvtest::ErrorOf([&] { child->OpenForWrite(&given, false, TkvDataSet::dmTable); }),
            QStringLiteral("Устанавливается поток данных в режиме дочерней таблицы"));
  EXPECT_EQ(kvtest::ErrorOf([&] { child->OpenForWrite(new QBuffer(), true, TkvDataSet::dmTable); }),
            QStringLiteral("Устанавливается поток данных в режиме дочерней таблицы"));
  // A refused open must leave the set closed, not half open.
  EXPECT_FALSE(child->Active());
  data.Close();
}

TEST(XMLNestedWrite, ReopenedNestedSetStartsItsStreamAfresh) {
  const QByteArray bytes = Write(TkvDataSet::dmTable, [](TkvXMLDataSet& data) {
    data.Append();
    auto* rows = dynamic_cast<TkvXMLDataSet*>(PutTable(&data, QStringLiteral("rows")));
    rows->Append();
    rows->Fields()->SetText(QStringLiteral("v"), QStringLiteral("an older and longer value"));
    // Ends the first pass with content already in the set's own stream. The older value is longer
    // than the new one, so a stream that was merely rewound would show leftover bytes after the
    // second pass.
    rows->Close();
    // The null stream makes the nested set use its own, as a given one would be refused. The set
    // stays attached to its field, so the parent picks up the second content.
    rows->OpenForWrite(nullptr, false, TkvDataSet::dmTable);
    rows->Append();
    rows->Fields()->SetText(QStringLiteral("v"), QStringLiteral("new"));
  });
  EXPECT_EQ(bytes, Bom + QByteArray("<RudodedTable><Item><rows><Item><v>new</v></Item></rows></Item></RudodedTable>"));
}

// A data set of another kind has no XML to copy into the field element.
class OtherSet : public TkvDataSet {
public:
  void FetchRecord() override {}
};

// Attaching the foreign set raises no error here. The refusal comes when the record is ended and
// the field has to be written, which is why only EndRecord is wrapped in ErrorOf.
TEST(XMLNestedWrite, TableFieldHoldingAnotherKindOfDataSetIsRefused) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  TkvXMLDataSet data;
  data.OpenWrite(&buffer);
  data.Append();
  data.Fields()->AddTyped(QStringLiteral("rows"), kvftTable)->SetDataSet(new OtherSet());
  EXPECT_EQ(kvtest::ErrorOf([&] { data.EndRecord(); }), QStringLiteral("Тип данных 'Table' не поддерживается"));
}

}  // namespace kv_xmlnested_test
