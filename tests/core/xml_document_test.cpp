#include <gtest/gtest.h>

#include "support/kv_test_errors.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include "core/kv_xmlattr.h"
#include "core/kv_xmldocument.h"
#include "core/kv_xmlnode.h"
#include "core/kv_xmlpool.h"
#include "core/kv_xmlwriter.h"
#include "platform/sysutils.h"

namespace xml_document_test {

using kvtest::ErrorOf;

QByteArray Saved(const TkvXMLDocument& doc) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  doc.SaveToStream(&buffer);
  return bytes;
}

bool LoadBytes(TkvXMLDocument& doc, const QByteArray& bytes) {
  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  return doc.LoadFromStream(&buffer);
}

TEST(XmlDocument, LoadAndSaveAgain) {
  TkvXMLDocument doc;
  ASSERT_TRUE(doc.LoadFromString("<a><b>x</b><c>y</c></a>"));
  ASSERT_TRUE(doc.Active());
  TkvXMLNode* root = doc.Root();
  EXPECT_EQ(root->Name(), "a");
  ASSERT_EQ(root->GetChildCount(), 2);
  EXPECT_EQ(root->GetChild(0)->Text(), "x");
  EXPECT_EQ(root->GetChild(1)->Text(), "y");
  EXPECT_EQ(root->GetChild(1)->Parent(), root);
  EXPECT_EQ(Saved(doc), QByteArray("<a><b>x</b><c>y</c></a>"));  // UTF-8, no mark
  EXPECT_EQ(doc.GetXML(), "<a><b>x</b><c>y</c></a>");
  doc.SetFormatted(true);
  EXPECT_EQ(doc.GetXML(), "<a>\r\n  <b>x</b>\r\n  <c>y</c>\r\n</a>");
}

// Attribute values with every special character come back unchanged; before, a value
// with a double quote was written raw and the document could not be read again.
TEST(XmlDocument, AttributeValuesSurviveSavingAndLoading) {
  const QString values[] = {"a\"b", "R&D", "<tag>", "&amp;", "'single'", QString::fromUtf8("Ёлка & \"ель\"\r\n"), ""};
  TkvXMLDocument doc;
  TkvXMLNode* root = doc.CreateRoot("r");
  for (int i = 0; i < int(std::size(values)); ++i) root->AddAttribute("v" + QString::number(i), values[i]);
  root->AddTextChild("t", "1 < 2 & \"3\" > 0");
  const QByteArray bytes = Saved(doc);
  TkvXMLDocument back;
  ASSERT_TRUE(LoadBytes(back, bytes)) << bytes.constData();
  ASSERT_EQ(back.Root()->GetAttributeCount(), int(std::size(values)));
  for (int i = 0; i < int(std::size(values)); ++i) EXPECT_EQ(back.Root()->GetAttribute(i)->Value(), values[i]);
  EXPECT_EQ(back.Root()->GetChildText("t"), "1 < 2 & \"3\" > 0");
}

// Files of older versions carry a raw "&" in attribute values.
TEST(XmlDocument, RawAmpersandInAttributesStillLoads) {
  TkvXMLDocument doc;
  ASSERT_TRUE(doc.LoadFromString("<r name=\"R&D; Smith & Sons\" q=\"&quot;x&quot;\"/>"));
  EXPECT_EQ(doc.Root()->GetAttributeValue("name"), "R&D; Smith & Sons");
  EXPECT_EQ(doc.Root()->GetAttributeValue("q"), "\"x\"");
}

TEST(XmlDocument, MixedContent) {
  TkvXMLDocument doc;
  EXPECT_EQ(ErrorOf([&] { doc.LoadFromString("<a>x<b/></a>"); }), "Нельзя добавить дочерний элемент в текстовый узел");
  EXPECT_FALSE(doc.Active());
  EXPECT_EQ(doc.Root(), nullptr);

  ASSERT_TRUE(doc.LoadFromString("<a><b/>tail</a>"));
  TkvXMLNode* root = doc.Root();
  ASSERT_EQ(root->GetChildCount(), 2);
  EXPECT_TRUE(root->GetChild(1)->IsTextNode());
  EXPECT_EQ(root->GetChild(1)->Text(), "tail");
  EXPECT_EQ(ErrorOf([&] { Saved(doc); }), "Элемент содержит дочерние узлы");
}

TEST(XmlDocument, OnlyTheFirstTopLevelElementIsLoaded) {
  TkvXMLDocument doc;
  ASSERT_TRUE(doc.LoadFromString("<a><x/></a><b><y>t</y></b>"));
  EXPECT_EQ(doc.Root()->Name(), "a");
  EXPECT_EQ(doc.Root()->GetChildCount(), 1);
  EXPECT_EQ(doc.GetXML(), "<a><x/></a>");
}

TEST(XmlDocument, FailedOrIncompleteLoadsLeaveTheDocumentCleared) {
  TkvXMLDocument doc;
  const char* inputs[] = {"<a><b>x</b>", "<a b></a>", "<a>&quot;</a>", "<a></a><>", "   "};
  for (const char* input : inputs) {
    doc.CreateRoot("old");
    try {
      EXPECT_FALSE(doc.LoadFromString(input)) << input;
    } catch (const Exception&) {
    }
    EXPECT_FALSE(doc.Active()) << input;
    EXPECT_EQ(doc.Root(), nullptr) << input;
  }
  doc.CreateRoot("old");
  EXPECT_FALSE(doc.LoadFromString(""));
  EXPECT_FALSE(doc.Active());
  EXPECT_FALSE(doc.LoadFromStream(nullptr));
  EXPECT_EQ(doc.GetXML(), "");
  EXPECT_EQ(Saved(doc), QByteArray());
}

// Mended: a name the format does not allow is refused on loading and on saving, so a
// saved document always loads again. The inputs were found by fuzzing: they loaded, and
// the element "?xml" was saved as a declaration.
TEST(XmlDocument, WhatIsSavedLoadsAgain) {
  TkvXMLDocument doc;
  for (const char* input : {"<:?xml 1=/>", "\n<?xml R=/>"}) {
    EXPECT_EQ(ErrorOf([&] { doc.LoadFromString(input); }).left(36), QString("Ошибка разбора XML: недопустимое имя")) << input;
    EXPECT_FALSE(doc.Active());
  }

  doc.CreateRoot("?xml");
  EXPECT_EQ(ErrorOf([&] { doc.GetXML(); }), "Недопустимое имя узла \"?xml\"");
  EXPECT_EQ(ErrorOf([&] { Saved(doc); }), "Недопустимое имя узла \"?xml\"");
  doc.CreateRoot("a")->AddChild("b")->AddAttribute("1", "x");
  EXPECT_EQ(ErrorOf([&] { doc.GetXML(); }), "Недопустимое имя атрибута \"1\"");

  ASSERT_TRUE(doc.LoadFromString(QString::fromUtf8("<:Здание Этаж.1=\"2\"><_x-y:z/></:Здание>")));
  const QString text = doc.GetXML();
  EXPECT_EQ(text, QString::fromUtf8("<Здание Этаж.1=\"2\"><z/></Здание>"));
  TkvXMLDocument back;
  EXPECT_TRUE(back.LoadFromString(text));
}

TEST(XmlDocument, NodeOperations) {
  TkvXMLDocument doc;
  EXPECT_EQ(ErrorOf([&] { doc.CreateRoot(""); }), "Не указано имя узла");
  TkvXMLNode* root = doc.CreateRoot("Root");
  EXPECT_TRUE(root->SameName("ROOT", false));
  EXPECT_FALSE(root->SameName("ROOT", true));
  for (const bool caseSensitive : {true, false}) {
    EXPECT_TRUE(root->SameName("Root", caseSensitive));
    EXPECT_FALSE(root->SameName("Roos", caseSensitive));
    EXPECT_FALSE(root->SameName("Roo", caseSensitive));
    EXPECT_FALSE(root->SameName("Rooty", caseSensitive));
  }
  EXPECT_FALSE(TkvXMLNode::SameName(nullptr, "Root", true));

  EXPECT_EQ(ErrorOf([&] { root->GetChild(0); }), "Ошибочный индекс 0");
  EXPECT_EQ(ErrorOf([&] { root->GetAttribute(3); }), "Ошибочный индекс 3");
  root->AddTextChild("Count", "12");
  root->AddBoolChild("Flag", true);
  root->AddTextChild("Word", "abc");
  EXPECT_EQ(ErrorOf([&] { root->GetChild(3); }), "Индекс 3 выходит за пределы границ.");
  EXPECT_EQ(root->GetChildText("Flag"), "True");
  EXPECT_EQ(root->GetChildText("count"), "");  // exact name
  EXPECT_EQ(root->GetChildTextCI("count"), "12");
  EXPECT_EQ(root->GetChildInt("COUNT"), 12);
  EXPECT_EQ(root->GetChildInt("Missing"), 0);
  EXPECT_EQ(ErrorOf([&] { root->GetChildInt("Word"); }), "'abc' не является целым числом.");
  EXPECT_EQ(root->FindChild("flag", false), root->GetChild(1));
  EXPECT_EQ(root->FindChild("flag", true), nullptr);

  TkvXMLNode* text = root->GetChild(0);
  EXPECT_EQ(ErrorOf([&] { text->AddChild("x"); }), "Нельзя добавить дочерний элемент в текстовый узел");
  EXPECT_EQ(text->GetChildCount(), 0);
  EXPECT_EQ(ErrorOf([&] { root->SetText("t"); }), "Узел XML содержит дочерние элементы");

  EXPECT_EQ(ErrorOf([&] { root->AddAttribute("", "v"); }), "Не указано имя атрибута");
  root->AddAttribute("k", "1");
  root->AddAttribute("k", "2");
  EXPECT_EQ(root->GetAttributeCount(), 2);
  EXPECT_EQ(root->GetAttributeValue("k"), "1");
  root->SetAttributeValue("k", "3");
  EXPECT_EQ(root->GetAttribute(0)->Value(), "3");
  root->SetAttributeValue("k", "");
  EXPECT_EQ(root->GetAttributeCount(), 1);
  EXPECT_EQ(root->GetAttributeValue("k"), "2");
  root->SetAttributeValue("new", "");
  EXPECT_EQ(root->FindAttribute("new"), nullptr);
  root->SetAttributeValue("", "x");
  EXPECT_EQ(root->GetAttributeCount(), 1);

  // moving nodes and attributes between parents
  TkvXMLNode* other = root->AddChild("Other");
  TkvXMLNode* word = root->GetChild(2);
  other->AttachChild(word);
  EXPECT_EQ(word->Parent(), other);
  EXPECT_EQ(root->GetChildCount(), 3);  // Count, Flag, Other
  other->DetachChild(word);
  EXPECT_EQ(word->Parent(), nullptr);
  delete word;
  TkvXMLAttr* attribute = root->GetAttribute(0);
  other->AttachAttribute(attribute);
  EXPECT_EQ(root->GetAttributeCount(), 0);
  EXPECT_EQ(other->GetAttributeValue("k"), "2");
  delete attribute;
  EXPECT_EQ(other->GetAttributeCount(), 0);
  delete root->GetChild(0);
  EXPECT_EQ(root->GetChildCount(), 2);
  root->ClearChildren();
  EXPECT_FALSE(root->HasChildren());
}

TEST(XmlDocument, ChildBool) {
  TkvXMLDocument doc;
  TkvXMLNode* root = doc.CreateRoot("r");
  struct Case {
    const char* Text;
    bool Value;
  } cases[] = {{"True", true}, {"tRUE", true}, {"false", false}, {"1", true}, {"0", false}, {"-5", true}, {"", false}};
  for (const Case& c : cases) {
    root->ClearChildren();
    root->AddTextChild("b", c.Text);
    EXPECT_EQ(root->GetChildBool("b"), c.Value) << c.Text;
  }
  EXPECT_FALSE(root->GetChildBool("missing"));
  root->ClearChildren();
  root->AddTextChild("b", "yes");
  try {
    root->GetChildBool("b");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'yes' не является логическим значением.");
  }
}

TEST(XmlDocument, DescendantSuppliesTheNodes) {
  struct CountingNode : TkvXMLNode {
    using TkvXMLNode::TkvXMLNode;
  };
  class Doc : public TkvXMLDocument {
  public:
    int Made = 0;

  protected:
    TkvXMLNode* CreateNode() override {
      ++Made;
      return new CountingNode;
    }
  } doc;
  ASSERT_TRUE(doc.LoadFromString("<a><b/><c>t</c></a>"));
  EXPECT_EQ(doc.Made, 3);
  EXPECT_NE(dynamic_cast<CountingNode*>(doc.Root()->GetChild(1)), nullptr);
  doc.CreateRoot("x");
  EXPECT_EQ(doc.Made, 4);
}

// Building, writing and freeing a tree far deeper than any stack allows recursion for.
TEST(XmlDocument, VeryDeepTreesNeedNoRecursion) {
  constexpr int kDepth = 300000;
  TkvXMLDocument doc;
  TkvXMLNode* node = doc.CreateRoot("a");
  for (int i = 1; i < kDepth; ++i) node = node->AddChild("a");
  node->SetText("x");
  const QString xml = doc.GetXML();
  EXPECT_EQ(xml.size(), qsizetype(kDepth) * 7 + 1);
  EXPECT_TRUE(xml.startsWith("<a><a>"));
  doc.Clear();
  // reading is bounded instead
  EXPECT_EQ(ErrorOf([&] { doc.LoadFromString(xml); }), "Ошибка разбора XML: вложенность элементов больше 4096");
}

// A tree read from a source keeps the input's bytes and its texts point into them: they
// must outlive every buffer the input came in (ASan reports a text read after its bytes).
TEST(XmlDocumentMemory, TextsOutliveTheInputBuffers) {
  QString xml = "<r>";
  for (int i = 0; i < 30000; ++i)
    xml += QString::fromUtf8("<i n=\"%1\">Помещение %1 &amp; склад</i>\n").arg(i);
  xml += "</r>";
  const QByteArray bytes = xml.toUtf8();  // several pieces of a file (a megabyte each)
  auto check = [](const TkvXMLDocument& doc, const char* how) {
    ASSERT_EQ(doc.Root()->GetChildCount(), 30000) << how;
    for (int i : {0, 1, 17000, 29999}) {
      const TkvXMLNode* item = doc.Root()->GetChild(i);
      EXPECT_EQ(item->GetAttributeValue("n"), QString::number(i)) << how;
      EXPECT_EQ(item->Text(), QString::fromUtf8("Помещение %1 & склад").arg(i)) << how;
    }
  };
  TkvXMLDocument fromBuffer, fromString, fromFile;
  {
    QByteArray input(bytes.constData(), bytes.size());
    QBuffer buffer(&input);
    buffer.open(QIODevice::ReadOnly);
    ASSERT_TRUE(fromBuffer.LoadFromStream(&buffer));
    input.fill('x');  // the caller's bytes change and go
  }
  {
    QString text = xml;
    ASSERT_TRUE(fromString.LoadFromString(text));
  }
  QTemporaryDir dir;
  {
    QFile file(dir.filePath("big.xml"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  ASSERT_TRUE(fromFile.LoadFromFile(dir.filePath("big.xml")));
  check(fromBuffer, "buffer");
  check(fromString, "string");
  check(fromFile, "file");
  EXPECT_EQ(Saved(fromFile), Saved(fromBuffer));
}

// A node leaves the tree it was read into (moved to another document, or detached) and
// lives on after that document is gone; so does a node of a descendant's own class. Each
// way of leaving on its own, as any one of them must keep the first tree from going at once.
TEST(XmlDocumentMemory, NodesOutliveTheDocumentTheyWereReadInto) {
  const QString xml = QString::fromUtf8("<a k=\"v\"><b x=\"1\">текст</b><c><d>глубже</d></c><e>свой</e></a>");
  struct Case {
    const char* Name;
    std::function<void(TkvXMLNode* source, TkvXMLNode* target)> Leave;
    const char* Saved;  // the target afterwards
  } cases[] = {
      {"moved", [](TkvXMLNode* s, TkvXMLNode* t) { t->AttachChild(s->GetChild(0)); }, "<t><b x=\"1\">текст</b></t>"},
      {"attribute moved", [](TkvXMLNode* s, TkvXMLNode* t) { t->AttachAttribute(s->GetAttribute(0)); }, "<t k=\"v\"/>"},
      {"detached, then adopted",
       [](TkvXMLNode* s, TkvXMLNode* t) {
         TkvXMLNode* c = s->GetChild(1);
         s->DetachChild(c);
         t->AttachChild(c);
       },
       "<t><c><d>глубже</d></c></t>"},
  };
  for (const Case& c : cases) {
    TkvXMLDocument target;
    TkvXMLNode* root = target.CreateRoot("t");
    {
      TkvXMLDocument source;
      ASSERT_TRUE(source.LoadFromString(xml));
      c.Leave(source.Root(), root);
    }
    EXPECT_EQ(Saved(target), QString::fromUtf8(c.Saved).toUtf8()) << c.Name;
  }

  struct OwnNode : TkvXMLNode {};
  class Doc : public TkvXMLDocument {
  protected:
    TkvXMLNode* CreateNode() override { return new OwnNode; }
  };
  std::unique_ptr<TkvXMLNode> own;
  {
    Doc source;
    ASSERT_TRUE(source.LoadFromString(xml));
    TkvXMLNode* e = source.Root()->GetChild(2);  // no attribute and no child of its own
    source.Root()->DetachChild(e);
    own.reset(e);
  }
  EXPECT_EQ(own->Text(), QString::fromUtf8("свой"));
}

// A tree changed after it was read is freed node by node, with whatever the changes brought
// (LSan reports what would stay); one left as it was goes at once. Either way the blocks
// come back, so loading again and again does not grow the memory held.
TEST(XmlDocumentMemory, ChangedAndUnchangedTreesGiveTheirMemoryBack) {
  QString xml = "<r>";
  for (int i = 0; i < 5000; ++i) xml += QString("<i a=\"%1\"><n>text %1</n></i>").arg(i);
  xml += "</r>";
  const QString big(3000, QChar('z'));  // above the pool's largest object: from the heap
  const std::function<void(TkvXMLNode*)> changes[] = {
      [](TkvXMLNode*) {},
      [&](TkvXMLNode* r) { r->GetChild(7)->GetChild(0)->SetText(big); },
      [&](TkvXMLNode* r) { r->GetChild(7)->AddTextChild("m", big); },
      [&](TkvXMLNode* r) { r->GetChild(7)->GetAttribute(0)->SetValue(big); },
      [&](TkvXMLNode* r) { r->GetChild(7)->SetName(big.left(200) + QString::number(r->GetChildCount())); },
      [&](TkvXMLNode* r) { r->GetChild(7)->SetPrefix("p"); },
      [](TkvXMLNode* r) { delete r->GetChild(7); },
      [](TkvXMLNode* r) { r->GetChild(7)->ClearChildren(); },
      [](TkvXMLNode* r) {
        TkvXMLNode other;
        other.AttachChild(r->GetChild(7));
      },
  };
  size_t held = 0;
  for (int round = 0; round < 6; ++round) {
    for (const auto& change : changes) {
      TkvXMLDocument doc;
      ASSERT_TRUE(doc.LoadFromString(xml));
      change(doc.Root());
      const TkvXMLNode* root = doc.Root();
      EXPECT_EQ(root->GetChild(root->GetChildCount() - 1)->GetChildText("n"), "text 4999");
    }
    if (round == 0) held = KvXMLPool::BlockBytes();
  }
  // a tree of these is some 30 blocks; a few blocks' slack for partly used ones
  EXPECT_LE(KvXMLPool::BlockBytes(), held + 4 * 64 * 1024);
}

class XmlDocumentFile : public ::testing::Test {
protected:
  QTemporaryDir Dir;
  QString Path(const QString& name) const { return Dir.filePath(name); }
  QStringList Files() const { return QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden); }
};

TEST_F(XmlDocumentFile, SaveAndLoad) {
  TkvXMLDocument doc;
  doc.CreateRoot(QString::fromUtf8("Расчёт"))->AddTextChild("Name", QString::fromUtf8("Склад №2"));
  doc.SaveToFile(Path("calc.xml"));
  QFile file(Path("calc.xml"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QString::fromUtf8("<Расчёт><Name>Склад №2</Name></Расчёт>").toUtf8());
  TkvXMLDocument back;
  ASSERT_TRUE(back.LoadFromFile(Path("calc.xml")));
  EXPECT_EQ(back.Root()->GetChildText("Name"), QString::fromUtf8("Склад №2"));
  EXPECT_EQ(ErrorOf([&] { back.LoadFromFile(Path("missing.xml")); }).left(25), "Невозможно открыть файл \"");
  EXPECT_FALSE(back.Active());
}

// A save that fails half-way leaves the old file as it was and no temporary file behind.
TEST_F(XmlDocumentFile, FailedSaveKeepsTheOldFile) {
  TkvXMLDocument doc;
  doc.CreateRoot("old")->AddTextChild("v", "1");
  doc.SaveToFile(Path("data.xml"));
  ASSERT_TRUE(doc.LoadFromString("<new><big>" + QString(20000, QChar('z')) + "</big><x/>tail</new>"));
  EXPECT_EQ(ErrorOf([&] { doc.SaveToFile(Path("data.xml")); }), "Элемент содержит дочерние узлы");
  QFile file(Path("data.xml"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("<old><v>1</v></old>"));
  EXPECT_EQ(Files(), QStringList{"data.xml"});
  EXPECT_EQ(ErrorOf([&] { doc.SaveToFile(Path("no/such/folder/x.xml")); }).left(24), "Невозможно создать файл ");
}

}  // namespace xml_document_test
