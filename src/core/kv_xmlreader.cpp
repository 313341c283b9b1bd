#include "core/kv_xmlreader.h"

#include <QStringView>

#include "core/kv_xmlname.h"
#include "core/kv_xmlsourcestring.h"
#include "core/kv_xmlstream.h"
#include "platform/sysutils.h"

namespace kv_xmlreader_impl {
const QString kActive = QStringLiteral("Документ активен");
const QString kNoSource = QStringLiteral("Не указан источник XML");
const QString kParseError = QStringLiteral("Ошибка разбора XML");
const QString kParseErrorAt = QStringLiteral(" Строка: ");
const QString kTooDeep = QStringLiteral("Ошибка разбора XML: вложенность элементов больше %d");
const QString kBadName = QStringLiteral(": недопустимое имя \"%s\"");
constexpr qsizetype kErrorPieceLength = 255;
constexpr qsizetype kErrorNameLength = 64;

inline bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }
// end of an element name
inline bool IsNameEnd(char16_t c) { return IsBlank(c) || c == u'/' || c == u'>'; }
// end of an attribute name; in the declaration "?" ends it too
inline bool IsAttrNameEnd(char16_t c, bool declaration) {
  return IsNameEnd(c) || c == u'=' || (declaration && c == u'?');
}
inline bool IsValueEnd(char16_t c, bool declaration) { return IsNameEnd(c) || (declaration && c == u'?'); }

// The five predefined entities; any other "&" stays as it stands.
QString DecodeAttribute(const char16_t* first, const char16_t* last) {
  const QStringView whole(first, last);
  qsizetype amp = whole.indexOf(QLatin1Char('&'));
  if (amp < 0) return whole.toString();
  QString out;
  out.reserve(whole.size());
  const char16_t* p = first;
  while (amp >= 0) {
    const char16_t* at = first + amp;
    out.append(QStringView(p, at));
    const QStringView rest(at + 1, last);
    struct Entity {
      const char16_t* Name;
      char16_t Char;
    };
    static const Entity kEntities[] = {
        {u"amp;", u'&'}, {u"lt;", u'<'}, {u"gt;", u'>'}, {u"quot;", u'"'}, {u"apos;", u'\''}};
    p = at + 1;
    out.append(QLatin1Char('&'));
    for (const Entity& e : kEntities) {
      const QStringView name(e.Name);
      if (rest.startsWith(name)) {
        out.back() = QChar(e.Char);
        p = at + 1 + name.size();
        break;
      }
    }
    amp = whole.indexOf(QLatin1Char('&'), p - first);
  }
  out.append(QStringView(p, last));
  return out;
}
}  // namespace kv_xmlreader_impl

TkvCustomXMLReader::TkvCustomXMLReader() = default;

TkvCustomXMLReader::~TkvCustomXMLReader() {
  Close();
  FreeNodes();
  DetachSource();
}

void TkvCustomXMLReader::DoStartElement(TkvXMLReaderNode*) {}
void TkvCustomXMLReader::DoEndElement(TkvXMLReaderNode*) {}
void TkvCustomXMLReader::DoAttribute(TkvXMLReaderNode*, const TData&) {}
void TkvCustomXMLReader::DoText(TkvXMLReaderNode*, const QString&) {}
void TkvCustomXMLReader::DoReset() {}

bool TkvCustomXMLReader::LoadFromStream(QIODevice* stream) {
  if (!stream) return false;
  return Open(new TkvXMLStream(this, stream), true);
}

bool TkvCustomXMLReader::LoadFromString(const QString& text) {
  return Open(new TkvXMLSourceString(this, text), true);
}

void TkvCustomXMLReader::DetachSource() {
  if (FOwnsSource) delete FSource;
  FSource = nullptr;
  FOwnsSource = false;
}

void TkvCustomXMLReader::FreeNodes() {
  TkvXMLReaderNode* node = FFirst;
  while (node) {
    TkvXMLReaderNode* next = node->Next;
    delete node;
    node = next;
  }
  FFirst = nullptr;
  FCurrent = nullptr;
}

void TkvCustomXMLReader::Close() {
  if (!FActive) return;
  FActive = false;
  FEof = false;
  FData = TData();
  FInput = QString();
  FBegin = FPos = FEnd = nullptr;
  FDataBuf.reset();
  FNames.reset();
  DoReset();
  FEncoding = TkvXMLEncoding::UTF8;
  FreeNodes();
  DetachSource();
}

bool TkvCustomXMLReader::Open(TkvXMLSource* source, bool owns) {
  if (FActive) {
    if (owns) delete source;
    throw Exception(kv_xmlreader_impl::kActive);
  }
  if (!source) throw Exception(kv_xmlreader_impl::kNoSource);
  DetachSource();
  FSource = source;
  FOwnsSource = owns;
  FErrorRaised = false;
  FLastErrorText.clear();
  try {
    FActive = FSource->Open();
    if (!FActive) {
      DetachSource();
      return false;
    }
    FInput = QString();
    QString chunk;
    while (FSource->ReadChunk(chunk)) {
      if (FInput.isEmpty()) FInput = chunk;
      else FInput += chunk;
    }
    FBegin = reinterpret_cast<const char16_t*>(FInput.constData());
    FPos = FBegin;
    FEnd = FBegin + FInput.size();
    FEof = FPos == FEnd;
    FDataBuf = std::make_unique<TkvXMLDataBuf>();
    FNames = std::make_unique<QString[]>(NameCacheSize);
    ReadDeclaration();
    ReadBody();
  } catch (const Exception& e) {
    const QString message = e.Message();
    FActive = true;  // so that Close clears everything
    Close();
    throw Exception(message);
  } catch (...) {
    FActive = true;
    Close();
    throw;
  }
  return FActive;
}

void TkvCustomXMLReader::AssignName(QString& target, const char16_t* first, const char16_t* last) {
  const QStringView name(first, last);
  if (name == target) return;
  uint32_t hash = 2166136261u;
  for (const char16_t* p = first; p < last; ++p) hash = (hash ^ *p) * 16777619u;
  QString& cached = FNames[hash % NameCacheSize];
  if (name != cached) cached = name.toString();
  target = cached;
}

void TkvCustomXMLReader::SkipBlanks() {
  while (FPos < FEnd && kv_xmlreader_impl::IsBlank(*FPos)) ++FPos;
}

void TkvCustomXMLReader::ParseError(qsizetype position, const QString& detail) {
  FErrorRaised = true;
  QString message = kv_xmlreader_impl::kParseError + detail;
  if (position >= 0 && position < FEnd - FBegin) {
    FLastErrorText = FInput.mid(position, kv_xmlreader_impl::kErrorPieceLength);
    message += kv_xmlreader_impl::kParseErrorAt + FLastErrorText;
  } else {
    FLastErrorText.clear();
  }
  throw Exception(message);
}

void TkvCustomXMLReader::NameError(const char16_t* first, const char16_t* last) {
  const QString name = QStringView(first, last).left(kv_xmlreader_impl::kErrorNameLength).toString();
  ParseError(first - FBegin, Format(kv_xmlreader_impl::kBadName, {name}));
}

void TkvCustomXMLReader::ReadDeclaration() {
  const char16_t* p = FPos;
  if (FEnd - p < 6 || p[0] != u'<' || p[1] != u'?') return;
  if (QStringView(p + 2, 3).compare(QLatin1String("xml"), Qt::CaseInsensitive) != 0) return;
  if (!kv_xmlreader_impl::IsBlank(p[5])) return;
  FPos = p + 6;
  for (;;) {
    SkipBlanks();
    if (FPos == FEnd) ParseError(p - FBegin);
    if (*FPos == u'?') {
      ++FPos;
      if (FPos == FEnd || *FPos != u'>') ParseError(FPos - 1 - FBegin);
      ++FPos;
      return;
    }
    ReadAttribute(true);
  }
}

void TkvCustomXMLReader::ReadBody() {
  SkipBlanks();
  if (FPos == FEnd) ParseError(FPos - FBegin);
  while (FPos < FEnd) {
    if (!ReadTag()) {
      // stopped without a message: the reading is not complete
      Close();
      return;
    }
    if (FPos < FEnd) ReadText();
  }
  FEof = true;
  // a document cut off before its elements close is damaged, not complete
  if (FCurrent) ParseError(FCurrent->Position);
}

TkvXMLReaderNode* TkvCustomXMLReader::NextNode() {
  TkvXMLReaderNode* node;
  if (!FCurrent) {
    if (!FFirst) FFirst = new TkvXMLReaderNode;
    node = FFirst;
    node->Parent = nullptr;
    node->Depth = 0;
  } else {
    if (!FCurrent->Next) FCurrent->Next = new TkvXMLReaderNode;
    node = FCurrent->Next;
    node->Parent = FCurrent;
    node->Depth = FCurrent->Depth + 1;
  }
  node->UserData = nullptr;
  return node;
}

bool TkvCustomXMLReader::ReadTag() {
  const char16_t* const start = FPos;
  FData.Position = start - FBegin;
  if (*FPos != u'<') ParseError(start - FBegin);
  ++FPos;
  if (FPos < FEnd && *FPos == u'/') {
    ++FPos;
    const char16_t* name = FPos;
    while (FPos < FEnd && !kv_xmlreader_impl::IsNameEnd(*FPos)) ++FPos;
    if (FPos == name) return false;
    SkipBlanks();
    if (FPos == FEnd || *FPos != u'>') return false;
    if (!FCurrent) ParseError(start - FBegin);
    ++FPos;
    TkvXMLReaderNode* node = FCurrent;
    DoEndElement(node);
    FCurrent = node->Parent;
    return true;
  }

  const char16_t* name = FPos;
  while (FPos < FEnd && !kv_xmlreader_impl::IsNameEnd(*FPos)) ++FPos;
  if (FPos == name) return false;
  if (!KvIsXMLElementName(QStringView(name, FPos))) NameError(name, FPos);
  if ((FCurrent ? FCurrent->Depth + 1 : 0) >= MaxDepth)
    throw Exception(Format(kv_xmlreader_impl::kTooDeep, {MaxDepth}));
  TkvXMLReaderNode* node = NextNode();
  // the last ":" splits off the prefix, unless nothing would be left of the name
  const char16_t* colon = nullptr;
  for (const char16_t* p = FPos - 1; p > name; --p)
    if (*p == u':') {
      colon = p;
      break;
    }
  if (!colon && *name == u':' && FPos - name > 1) colon = name;
  if (colon && colon + 1 < FPos) {
    AssignName(node->Prefix, name, colon);
    AssignName(node->LocalName, colon + 1, FPos);
  } else {
    node->Prefix.clear();
    AssignName(node->LocalName, name, FPos);
  }
  node->Position = start - FBegin;
  if (!FData.LocalName.isSharedWith(node->LocalName)) FData.LocalName = node->LocalName;
  if (!FData.Prefix.isSharedWith(node->Prefix)) FData.Prefix = node->Prefix;
  FCurrent = node;
  DoStartElement(node);

  bool empty = false;
  for (;;) {
    SkipBlanks();
    if (FPos == FEnd) ParseError(start - FBegin);
    const char16_t c = *FPos;
    if (c == u'>') {
      ++FPos;
      break;
    }
    if (c == u'/') {
      ++FPos;
      if (FPos == FEnd || *FPos != u'>') ParseError(FPos - 1 - FBegin);
      ++FPos;
      empty = true;
      break;
    }
    ReadAttribute(false);
  }
  if (empty) {
    DoEndElement(node);
    FCurrent = node->Parent;
  }
  return true;
}

void TkvCustomXMLReader::ReadAttribute(bool declaration) {
  const char16_t* const start = FPos;
  FData.Position = start - FBegin;
  while (FPos < FEnd && !kv_xmlreader_impl::IsAttrNameEnd(*FPos, declaration)) ++FPos;
  if (FPos == start) ParseError(start - FBegin);
  const char16_t* const nameEnd = FPos;
  if (!KvIsXMLName(QStringView(start, nameEnd))) NameError(start, nameEnd);
  SkipBlanks();
  if (FPos == FEnd || *FPos != u'=') ParseError((FPos == FEnd ? start : FPos) - FBegin);
  ++FPos;
  SkipBlanks();
  if (FPos == FEnd) ParseError(start - FBegin);
  const char16_t* valueStart;
  const char16_t* valueEnd;
  if (*FPos == u'"') {
    valueStart = FPos + 1;
    const qsizetype quote = QStringView(valueStart, FEnd).indexOf(QLatin1Char('"'));
    if (quote < 0) ParseError(start - FBegin);
    valueEnd = valueStart + quote;
    FPos = valueEnd + 1;
  } else {
    valueStart = FPos;
    while (FPos < FEnd && !kv_xmlreader_impl::IsValueEnd(*FPos, declaration)) ++FPos;
    valueEnd = FPos;
  }
  if (declaration) return;
  AssignName(FData.AttrName, start, nameEnd);
  FData.AttrValue = kv_xmlreader_impl::DecodeAttribute(valueStart, valueEnd);
  DoAttribute(FCurrent, FData);
}

void TkvCustomXMLReader::ReadText() {
  const char16_t* const start = FPos;
  const qsizetype lt = QStringView(start, FEnd).indexOf(QLatin1Char('<'));
  FPos = lt < 0 ? FEnd : start + lt;
  const QStringView run(start, FPos);
  if (run.indexOf(QLatin1Char('&')) < 0) {
    // no entities: the text is taken straight from the input
    bool blank = true;
    for (const char16_t* p = start; p < FPos; ++p)
      if (!kv_xmlreader_impl::IsBlank(*p)) {
        blank = false;
        break;
      }
    if (blank) return;
    FData.Position = start - FBegin;
    if (!FCurrent || FPos == FEnd) ParseError(start - FBegin);
    FData.Text = run.toString();
    DoText(FCurrent, FData.Text);
    return;
  }
  FDataBuf->Append(start, FPos);
  if (FDataBuf->IsEmpty()) {
    FDataBuf->Clear();
    return;
  }
  FData.Position = start - FBegin;
  if (!FCurrent || FPos == FEnd) ParseError(start - FBegin);
  FData.Text = FDataBuf->TakeText();
  DoText(FCurrent, FData.Text);
}
