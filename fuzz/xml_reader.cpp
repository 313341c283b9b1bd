// Reads arbitrary bytes as an XML document: as a tree and with the streaming reader.
// A tree that loads is written back twice (as text and as UTF-8 bytes) and read again;
// it must load and give the same tree. A share of the inputs is also read from a pipe
// in pieces of a few bytes, which must give the same events.

#include <QBuffer>
#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <utility>
#include <vector>

#include "core/kv_xmlattr.h"
#include "core/kv_xmldocument.h"
#include "core/kv_xmlnode.h"
#include "core/kv_xmlreader.h"
#include "platform/sysutils.h"

#include "kv_fuzz_share.h"

namespace fuzz_xml_reader {

// Counts element starts and ends (a complete read must have closed every element) and logs
// every event.
class CountingReader : public TkvCustomXMLReader {
public:
  ~CountingReader() override { Close(); }
  long Starts = 0;
  long Ends = 0;
  QString Log;

protected:
  void DoStartElement(TkvXMLReaderNode* node) override {
    if (node->Depth < 0 || node->Depth >= MaxDepth || node->LocalName.isEmpty()) abort();
    ++Starts;
    Log += QLatin1Char('<') + node->Prefix + QLatin1Char('|') + node->LocalName;
  }
  void DoEndElement(TkvXMLReaderNode* node) override {
    ++Ends;
    Log += QLatin1Char('>') + node->LocalName;
  }
  void DoAttribute(TkvXMLReaderNode*, const TData& data) override {
    if (data.AttrName.isEmpty()) abort();
    Log += QLatin1Char('@') + data.AttrName + QLatin1Char('=') + data.AttrValue;
  }
  void DoText(TkvXMLReaderNode*, const QString& text) override {
    if (text.isEmpty()) abort();
    Log += QLatin1Char('#') + text;
  }
};

// A pipe that hands out a few bytes per read, so that the reader's window ends anywhere.
class PipeDevice : public QIODevice {
public:
  PipeDevice(const QByteArray& data, qint64 step) : FData(data), FStep(step) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }
  bool isSequential() const override { return true; }

protected:
  qint64 readData(char* out, qint64 maxSize) override {
    const qint64 n = std::min<qint64>({maxSize, FStep, FData.size() - FPos});
    std::memcpy(out, FData.constData() + FPos, size_t(n));
    FPos += n;
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

private:
  QByteArray FData;
  qint64 FStep;
  qint64 FPos = 0;
};

// Events and outcome of one read.
QString Outcome(QIODevice* device, TkvXMLEncoding defaultEncoding) {
  CountingReader reader;
  reader.SetDefaultEncoding(defaultEncoding);
  try {
    const bool complete = reader.LoadFromStream(device);
    if (complete && reader.Starts != reader.Ends) abort();
    return reader.Log + (complete ? QStringLiteral(" [complete]") : QStringLiteral(" [stopped]"));
  } catch (const Exception& e) {
    return reader.Log + QStringLiteral(" !") + e.Message();
  }
}

// What UTF-8 makes of a text: unpaired surrogates become U+FFFD.
QString AfterUtf8(const QString& text) {
  QString out = text;
  for (qsizetype i = 0; i < out.size(); ++i) {
    if (out[i].isHighSurrogate() && i + 1 < out.size() && out[i + 1].isLowSurrogate()) ++i;
    else if (out[i].isSurrogate()) out[i] = QChar::ReplacementCharacter;
  }
  return out;
}

bool SameTree(const TkvXMLNode* a, const TkvXMLNode* b, bool viaUtf8) {
  auto same = [viaUtf8](const QString& x, const QString& y) { return (viaUtf8 ? AfterUtf8(x) : x) == y; };
  std::vector<std::pair<const TkvXMLNode*, const TkvXMLNode*>> pending{{a, b}};
  while (!pending.empty()) {
    auto [x, y] = pending.back();
    pending.pop_back();
    // the prefix is not written, so it is not compared
    if (!same(x->Name(), y->Name()) || !same(x->Text(), y->Text()) || x->HoldsText() != y->HoldsText() ||
        x->GetAttributeCount() != y->GetAttributeCount() || x->GetChildCount() != y->GetChildCount())
      return false;
    for (int i = 0; i < x->GetAttributeCount(); ++i)
      if (!same(x->GetAttribute(i)->Name(), y->GetAttribute(i)->Name()) ||
          !same(x->GetAttribute(i)->Value(), y->GetAttribute(i)->Value()))
        return false;
    for (int i = 0; i < x->GetChildCount(); ++i) pending.emplace_back(x->GetChild(i), y->GetChild(i));
  }
  return true;
}

// Text after child elements loads as a text node, which the writer refuses.
bool HasTextAfterChildren(const TkvXMLNode* root) {
  std::vector<const TkvXMLNode*> pending{root};
  while (!pending.empty()) {
    const TkvXMLNode* node = pending.back();
    pending.pop_back();
    if (node->IsTextNode()) return true;
    for (int i = 0; i < node->GetChildCount(); ++i) pending.push_back(node->GetChild(i));
  }
  return false;
}

// Read whole and, when `step` is set, read from a pipe in pieces of up to `step` bytes: the
// same bytes give the same events and the same outcome.
void Stream(const QByteArray& bytes, TkvXMLEncoding defaultEncoding, qint64 step) {
  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  const QString whole = Outcome(&buffer, defaultEncoding);
  if (!step) return;
  PipeDevice pipe(bytes, step);
  if (Outcome(&pipe, defaultEncoding) != whole) abort();
}

void Tree(const QByteArray& bytes) {
  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  TkvXMLDocument doc;
  try {
    if (!doc.LoadFromStream(&buffer)) return;
  } catch (const Exception&) {
    if (doc.Active() || doc.Root()) abort();
    return;
  }
  if (!doc.Root()) abort();

  QString text;
  QByteArray saved;
  QBuffer out(&saved);
  out.open(QIODevice::WriteOnly);
  try {
    text = doc.GetXML();
    doc.SaveToStream(&out);
  } catch (const Exception& e) {
    if (HasTextAfterChildren(doc.Root()) && e.Message() == QStringLiteral("Элемент содержит дочерние узлы")) return;
    abort();
  }
  if (HasTextAfterChildren(doc.Root())) abort();

  TkvXMLDocument fromText;
  TkvXMLDocument fromBytes;
  QBuffer in(&saved);
  in.open(QIODevice::ReadOnly);
  try {
    if (!fromText.LoadFromString(text) || !fromBytes.LoadFromStream(&in)) abort();
  } catch (const Exception&) {
    abort();
  }
  if (!SameTree(doc.Root(), fromText.Root(), false)) abort();
  if (!SameTree(doc.Root(), fromBytes.Root(), true)) abort();
}

}  // namespace fuzz_xml_reader

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  fuzz_xml_reader::Tree(bytes);
  // a pipe of pieces that small refills the reader's window over and over: slow
  const bool piped = kvfuzz::InShare(data, size, 8);
  const qint64 step = bytes.isEmpty() ? 1 : 1 + static_cast<unsigned char>(bytes.back()) % 13;
  fuzz_xml_reader::Stream(bytes, TkvXMLEncoding::UTF8, piped ? step : 0);
  fuzz_xml_reader::Stream(bytes, TkvXMLEncoding::ANSI, piped ? step : 0);
  return 0;
}
