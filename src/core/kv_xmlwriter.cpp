#include "core/kv_xmlwriter.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

#include "core/kv_xmlname.h"
#include "platform/sysutils.h"

namespace kv_xmlwriter_impl {
const QString kActive = QStringLiteral("Документ активен");
const QString kNotActive = QStringLiteral("Документ не активен");
const QString kNoStream = QStringLiteral("Не установлен поток данных");
const QString kNoNodeName = QStringLiteral("Не указано имя узла");
const QString kNoAttrName = QStringLiteral("Не указано имя атрибута");
const QString kBadNodeName = QStringLiteral("Недопустимое имя узла \"%s\"");
const QString kBadAttrName = QStringLiteral("Недопустимое имя атрибута \"%s\"");
const QString kCannotAddAttr = QStringLiteral("Нельзя добавить атрибут");
const QString kCannotAddData = QStringLiteral("Нельзя добавить данные");
const QString kCannotAddXML = QStringLiteral("Нельзя добавить XML в текущую позицию");
const QString kSingleTopLevel = QStringLiteral("Документ может содержать только один элемент верхнего уровня");
const QString kHasData = QStringLiteral("Элемент содержит данные");
const QString kHasChildren = QStringLiteral("Элемент содержит дочерние узлы");
const QString kNoOpenNodes = QStringLiteral("Отсутствуют открытые узлы");
const QString kWriteError = QStringLiteral("Ошибка записи XML");

constexpr qint64 kCopyChunk = 64 * 1024;
}  // namespace kv_xmlwriter_impl

TkvXMLWriter::TkvXMLWriter(QObject* owner) : QObject(owner) {}

TkvXMLWriter::~TkvXMLWriter() {
  if (FActive) {
    try {
      EndDocument();
    } catch (const Exception&) {
      // a destructor cannot report it; the caller saw the stream fail already
    }
  }
  ResetState();
}

void TkvXMLWriter::CheckIdle() const {
  if (FActive) throw Exception(kv_xmlwriter_impl::kActive);
}

void TkvXMLWriter::CheckActive() const {
  if (!FActive) throw Exception(kv_xmlwriter_impl::kNotActive);
}

void TkvXMLWriter::SetEncoding(TkvXMLEncoding encoding) {
  CheckIdle();
  FEncoding = encoding;
}

void TkvXMLWriter::SetFormatting(bool value) {
  CheckIdle();
  FFormatting = value;
}

void TkvXMLWriter::SetIndentUnit(const QString& value) {
  CheckIdle();
  FIndentUnit = value;
}

void TkvXMLWriter::SetInitialIndent(const QString& value) {
  CheckIdle();
  FInitialIndent = value;
}

void TkvXMLWriter::SetShortEmptyElements(bool value) {
  CheckIdle();
  FShortEmptyElements = value;
}

void TkvXMLWriter::SetSingleTopLevel(bool value) {
  CheckIdle();
  FSingleTopLevel = value;
}

void TkvXMLWriter::BeginDocument(QIODevice* stream) {
  CheckIdle();
  if (!stream) throw Exception(kv_xmlwriter_impl::kNoStream);
  FStream = stream;
  FActive = true;
  FDepth = -1;
  FTagState = 0;
  FBuffer = std::make_unique<char16_t[]>(BufferUnits);
  FBufferCount = 0;
  FPreamblePending = true;
  FTopLevelClosed = false;
  FTopLevelCount = 0;
  FNodes.clear();
  FNodes.emplace_back();
  FNodes[0].Prefix = FDefaultPrefix;
  if (FFormatting) FNodes[0].Indent = FInitialIndent;
  switch (FEncoding) {
    case TkvXMLEncoding::UTF8: FEncoder = std::make_unique<QStringEncoder>(QStringConverter::Utf8); break;
    case TkvXMLEncoding::UTF16LE: FEncoder = std::make_unique<QStringEncoder>(QStringConverter::Utf16LE); break;
    case TkvXMLEncoding::UTF16BE: FEncoder = std::make_unique<QStringEncoder>(QStringConverter::Utf16BE); break;
    default: FEncoder.reset(); break;
  }
}

void TkvXMLWriter::ResetState() {
  FActive = false;
  FStream = nullptr;
  FNodes.clear();
  FDepth = -1;
  FTagState = 0;
  FBuffer.reset();
  FBufferCount = 0;
  FBytes.clear();
  FBytes.shrink_to_fit();
  FEncoder.reset();
}

void TkvXMLWriter::CloseStartTag() {
  if (FTagState == 1) {
    Put(QLatin1Char('>'));
    FTagState = 2;
  }
}

TkvXMLWriter::TNode& TkvXMLWriter::BeginElement(const QString& name) {
  CheckActive();
  if (name.isEmpty()) throw Exception(kv_xmlwriter_impl::kNoNodeName);
  // a name the reader would refuse is never written
  if (!KvIsXMLElementName(name)) throw Exception(Format(kv_xmlwriter_impl::kBadNodeName, {name}));
  CloseStartTag();
  if (FSingleTopLevel && FTopLevelClosed) throw Exception(kv_xmlwriter_impl::kSingleTopLevel);
  if (FDepth >= 0 && FNodes[FDepth].HasText) throw Exception(kv_xmlwriter_impl::kHasData);
  FTagState = 1;
  ++FDepth;
  if (FDepth > 0) {
    // a level's indentation is fixed for the document, so it is made once with the node
    if (static_cast<int>(FNodes.size()) <= FDepth) {
      FNodes.emplace_back();
      if (FFormatting) FNodes[FDepth].Indent = FNodes[FDepth - 1].Indent + FIndentUnit;
    }
    FNodes[FDepth - 1].HasChildren = true;
  } else {
    ++FTopLevelCount;
  }
  TNode& node = FNodes[FDepth];
  if (!node.Name.isSharedWith(name)) node.Name = name;
  node.HasChildren = false;
  node.HasText = false;
  if (FFormatting && !node.Indent.isEmpty()) {
    if (FDepth > 0 || FTopLevelCount > 1) Put(u"\r\n");
    Put(node.Indent);
  }
  Put(QLatin1Char('<'));
  return node;
}

void TkvXMLWriter::StartElement(const QString& name) {
  TNode& node = BeginElement(name);
  const QString& prefix = FDepth == 0 ? FDefaultPrefix : FNodes[FDepth - 1].Prefix;
  if (!node.Prefix.isSharedWith(prefix)) node.Prefix = prefix;
  Put(node.Prefix);
  Put(name);
}

void TkvXMLWriter::StartElementNS(const QString& name, const QString& prefix, const QString& namespaceText) {
  if (!prefix.isEmpty() && !KvIsXMLName(prefix)) throw Exception(Format(kv_xmlwriter_impl::kBadNodeName, {prefix}));
  TNode& node = BeginElement(name);
  if (prefix.isEmpty()) {
    node.Prefix.clear();
    Put(name);
    return;
  }
  node.Prefix = prefix + QLatin1Char(':');
  Put(node.Prefix);
  Put(name);
  Put(u" xmlns:");
  Put(prefix);
  Put(u"=\"");
  PutEscaped(namespaceText, true);
  Put(QLatin1Char('"'));
}

void TkvXMLWriter::WriteAttribute(const QString& name, const QString& value) {
  CheckActive();
  if (name.isEmpty()) throw Exception(kv_xmlwriter_impl::kNoAttrName);
  if (!KvIsXMLName(name)) throw Exception(Format(kv_xmlwriter_impl::kBadAttrName, {name}));
  if (FDepth < 0 || FTagState != 1) throw Exception(kv_xmlwriter_impl::kCannotAddAttr);
  Put(QLatin1Char(' '));
  Put(name);
  Put(u"=\"");
  PutEscaped(value, true);
  Put(QLatin1Char('"'));
}

void TkvXMLWriter::WriteText(const QString& text) {
  CheckActive();
  if (text.isEmpty()) return;
  CloseStartTag();
  if (FDepth >= 0 && FNodes[FDepth].HasChildren) throw Exception(kv_xmlwriter_impl::kHasChildren);
  if (FDepth < 0 || (FTagState != 2 && FTagState != 3)) throw Exception(kv_xmlwriter_impl::kCannotAddData);
  FNodes[FDepth].HasText = true;
  PutEscaped(text, false);
  FTagState = 3;
}

void TkvXMLWriter::WriteXML(QIODevice* stream) {
  if (!stream) return;
  if (stream->isSequential() ? stream->bytesAvailable() <= 0 : stream->size() - stream->pos() <= 0) return;
  CheckActive();
  CloseStartTag();
  if (FDepth < 0) throw Exception(kv_xmlwriter_impl::kCannotAddXML);
  TNode& node = FNodes[FDepth];
  if (node.HasText) throw Exception(kv_xmlwriter_impl::kHasData);
  node.HasChildren = true;
  if (FFormatting) Put(u"\r\n");
  Flush();
  std::vector<char> chunk(kv_xmlwriter_impl::kCopyChunk);
  for (;;) {
    const qint64 n = stream->read(chunk.data(), kv_xmlwriter_impl::kCopyChunk);
    if (n <= 0) break;
    WriteBytes(chunk.data(), n);
  }
}

void TkvXMLWriter::EndElement() {
  CheckActive();
  if (FDepth < 0) throw Exception(kv_xmlwriter_impl::kNoOpenNodes);
  const TNode& node = FNodes[FDepth];
  bool closed = false;
  if (FTagState == 1) {
    if (FShortEmptyElements && !node.HasChildren && !node.HasText) {
      Put(u"/>");
      closed = true;
    } else {
      Put(QLatin1Char('>'));
    }
  }
  if (!closed) {
    if (FFormatting && node.HasChildren) {
      Put(u"\r\n");
      Put(node.Indent);
    }
    Put(u"</");
    Put(node.Prefix);
    Put(node.Name);
    Put(QLatin1Char('>'));
  }
  if (FDepth == 0) FTopLevelClosed = true;
  --FDepth;
  FTagState = 0;
}

void TkvXMLWriter::EndDocument() {
  CheckActive();
  CloseStartTag();
  while (FDepth >= 0) EndElement();
  Flush();
  ResetState();
}

void TkvXMLWriter::WriteBytes(const char* data, qint64 size) {
  if (size <= 0) return;
  if (FStream->write(data, size) != size) throw Exception(kv_xmlwriter_impl::kWriteError);
}

void TkvXMLWriter::Flush() {
  if (FBufferCount == 0 || !FActive) return;
  const QStringView text(FBuffer.get(), FBufferCount);
  FBufferCount = 0;
  if (FEncoding == TkvXMLEncoding::None) {
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
      WriteBytes(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    } else {
      FBytes.resize(std::max<size_t>(FBytes.size(), size_t(text.size()) * 2));
      qToLittleEndian<char16_t>(text.utf16(), text.size(), FBytes.data());
      WriteBytes(FBytes.data(), text.size() * 2);
    }
    return;
  }
  if (FPreamblePending) {
    FPreamblePending = false;
    if (FWritePreamble) {
      const QByteArray preamble = KvXMLPreamble(FEncoding);
      WriteBytes(preamble.constData(), preamble.size());
    }
  }
  char* end;
  if (FEncoding == TkvXMLEncoding::ANSI) {
    if (FBytes.size() < size_t(text.size())) FBytes.resize(text.size());
    end = KvAnsiEncode(text, FBytes.data());
  } else {
    const qsizetype need = FEncoder->requiredSpace(text.size());
    if (FBytes.size() < size_t(need)) FBytes.resize(need);
    end = FEncoder->appendToBuffer(FBytes.data(), text);
  }
  WriteBytes(FBytes.data(), end - FBytes.data());
}

void TkvXMLWriter::Put(QChar ch) {
  FBuffer[FBufferCount++] = ch.unicode();
  if (FBufferCount == BufferUnits) Flush();
}

void TkvXMLWriter::Put(QStringView text) {
  const char16_t* p = text.utf16();
  qsizetype left = text.size();
  while (left > 0) {
    const qsizetype n = std::min<qsizetype>(left, BufferUnits - FBufferCount);
    std::memcpy(FBuffer.get() + FBufferCount, p, size_t(n) * sizeof(char16_t));
    FBufferCount += int(n);
    p += n;
    left -= n;
    if (FBufferCount == BufferUnits) Flush();
  }
}

void TkvXMLWriter::PutEscaped(QStringView text, bool attribute) {
  const char16_t* p = text.utf16();
  const char16_t* const end = p + text.size();
  const char16_t* run = p;
  for (; p < end; ++p) {
    const char16_t c = *p;
    if (c > u'>') continue;
    const char16_t* entity;
    switch (c) {
      case u'&': entity = u"&amp;"; break;
      case u'<': entity = u"&lt;"; break;
      case u'>': entity = u"&gt;"; break;
      case u'"':
        if (!attribute) continue;
        entity = u"&quot;";
        break;
      default: continue;
    }
    Put(QStringView(run, p));
    Put(QStringView(entity));
    run = p + 1;
  }
  Put(QStringView(run, end));
}

void TkvXMLWriter::InheritFrom(const TkvXMLWriter* other) {
  if (!other || other == this) return;
  CheckIdle();
  FSingleTopLevel = false;
  FWritePreamble = false;
  FShortEmptyElements = other->FShortEmptyElements;
  FEncoding = other->FEncoding;
  FFormatting = other->FFormatting;
  if (FFormatting) FIndentUnit = other->FIndentUnit;
  if (other->FActive && other->FDepth >= 0) {
    const TNode& node = other->FNodes[other->FDepth];
    if (FFormatting) FInitialIndent = node.Indent + FIndentUnit;
    FDefaultPrefix = node.Prefix;
  } else {
    if (FFormatting) FInitialIndent = other->FInitialIndent + FIndentUnit;
    FDefaultPrefix = other->FDefaultPrefix;
  }
}
