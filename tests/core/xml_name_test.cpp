#include <gtest/gtest.h>

#include "support/kv_test_errors.h"

#include <QBuffer>
#include <QByteArray>

#include "core/kv_xmldocument.h"
#include "core/kv_xmlname.h"
#include "core/kv_xmlnode.h"
#include "core/kv_xmlwriter.h"
#include "platform/sysutils.h"

namespace xml_name_test {

struct Case {
  const char16_t* Name;
  bool Attribute;  // a valid attribute name
  bool Element;    // a valid element name
};

// Mended: names used to be taken and written whatever they held.
const Case kCases[] = {
    {u"a", true, true},
    {u"Помещение", true, true},
    {u"Этаж_1.2-б", true, true},
    {u"_x", true, true},
    {u":a", true, true},
    {u"a:b", true, true},
    {u"x:", true, true},
    {u"a\u00B7\u0301\u203F", true, true},   // middle dot, combining mark, tie
    {u"\xD800\xDC00", true, true},          // a pair: U+10000
    {u"p:-a", true, false},                  // what follows the prefix starts with "-"
    {u":1", true, false},
    {u"1a", false, false},
    {u"-a", false, false},
    {u".a", false, false},
    {u"?xml", false, false},
    {u":?xml", false, false},
    {u"a?xml", false, false},
    {u"a b", false, false},
    {u"a\u00A0", false, false},             // no-break space
    {u"a\xD800", false, false},             // unpaired surrogate
    {u"\u00D7", false, false},              // multiplication sign
    {u"", false, false},
};

QString Text(const char16_t* units) { return QStringView(units).toString(); }

TEST(XmlName, TheXmlNameRule) {
  for (const Case& c : kCases) {
    const QString name = Text(c.Name);
    EXPECT_EQ(KvIsXMLName(name), c.Attribute) << name.toStdString();
    EXPECT_EQ(KvIsXMLElementName(name), c.Element) << name.toStdString();
  }
  EXPECT_EQ(KvXMLNameError(u"ab?c"), 2);
  EXPECT_EQ(KvXMLNameError(u"abc"), -1);
}

// The writer writes a name exactly when the reader takes it back: a written document
// always loads again.
void ExpectWriterAndReaderAgree(const QString& name, bool attributeOk, bool elementOk) {
  SCOPED_TRACE(name.left(20).toStdString());
  for (bool attribute : {false, true}) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    TkvXMLWriter writer;
    bool written = true;
    try {
      writer.BeginDocument(&buffer);
      writer.StartElement(attribute ? QStringLiteral("a") : name);
      if (attribute) writer.WriteAttribute(name, QStringLiteral("v"));
      writer.EndDocument();
    } catch (const Exception&) {
      written = false;
    }
    EXPECT_EQ(written, attribute ? attributeOk : elementOk);
    // what the writer refused, written by hand
    const QString byHand = attribute ? "<a " + name + "=\"v\"/>" : "<" + name + "/>";
    TkvXMLDocument doc;
    bool loaded = false;
    try {
      QBuffer in(&bytes);
      in.open(QIODevice::ReadOnly);
      loaded = written ? doc.LoadFromStream(&in) : doc.LoadFromString(byHand);
    } catch (const Exception&) {
    }
    EXPECT_EQ(loaded, written);
  }
}

TEST(XmlName, WhatTheWriterWritesTheReaderTakes) {
  for (const Case& c : kCases) {
    const QString name = Text(c.Name);
    if (name.isEmpty()) continue;
    ExpectWriterAndReaderAgree(name, c.Attribute, c.Element);
  }
}

// Names are capped in UTF-8 bytes, so that the reader need not copy a damaged file's "name"
// of gigabytes; the writer keeps to the same cap.
TEST(XmlName, LongestNameInUtf8Bytes) {
  const qsizetype max = KvXMLMaxNameBytes;
  struct LongCase {
    QString Name;
    qsizetype Error;
  } const cases[] = {
      {QString(max, QChar(u'a')), -1},
      {QString(max + 1, QChar(u'a')), max},
      {QString(max / 2, QChar(u'ж')), -1},  // two bytes each
      {QString(max / 2, QChar(u'ж')) + "a", max / 2},
      {QString(max / 3, QChar(u'文')) + "a", -1},  // three bytes each, one short of the cap
      {QString(max / 3, QChar(u'文')) + "aa", max / 3 + 1},
  };
  for (const LongCase& c : cases) {
    EXPECT_EQ(KvXMLNameError(c.Name), c.Error) << c.Name.size();
    EXPECT_EQ(KvXMLNameTooLong(c.Name), c.Error >= 0) << c.Name.size();
    ExpectWriterAndReaderAgree(c.Name, c.Error < 0, c.Error < 0);
  }
}

}  // namespace xml_name_test
