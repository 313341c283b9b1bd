/*
 * Owns an XML tree together with the arena its nodes may lie in, and moves it to and from streams,
 * files and strings. A load clears the old tree, lets TkvXMLDocumentReader build a new one and
 * takes it over only if the input was read to the end; output walks the tree from the root with a
 * TkvXMLWriter. Loading, CreateRoot and Clear end the life of the old nodes, so pointers to them
 * must not be kept across these calls.
 */
#include "core/kv_xmldocument.h"

#include <QBuffer>
#include <QFile>
#include <QSaveFile>

#include <utility>

#include "core/kv_xmldocumentreader.h"
#include "core/kv_xmlwriter.h"
#include "platform/sysutils.h"

namespace kv_xmldocument_impl {
const QString kNoNodeName = QStringLiteral("Не указано имя узла");
const QString kCannotOpen = QStringLiteral("Невозможно открыть файл \"%s\". %s");
const QString kCannotCreate = QStringLiteral("Невозможно создать файл \"%s\". %s");
const QString kCannotSave = QStringLiteral("Ошибка записи файла \"%s\". %s");
}  // namespace kv_xmldocument_impl

TkvXMLDocument::TkvXMLDocument(QObject* owner) : QObject(owner) {}

// FArena is a plain pointer and has to be released after the nodes that may lie in it, which
// member destructors would not do.
TkvXMLDocument::~TkvXMLDocument() { Clear(); }

TkvXMLNode* TkvXMLDocument::CreateNode() { return nullptr; }

TkvXMLNode* TkvXMLDocument::NewNode() {
  TkvXMLNode* node = CreateNode();
  return node ? node : new TkvXMLNode;
}

void TkvXMLDocument::Clear() {
  FActive = false;
  TkvXMLArena* const arena = std::exchange(FArena, nullptr);
  // a tree that is still as it was read goes wholesale, with no call per node
  const bool wholesale = arena && !arena->Touched() && FRoot && FRoot->InArena() && TkvXMLArena::Of(FRoot.get()) == arena;
  // The root is let go without being deleted, because Release(true) below disposes of the whole
  // tree. In the other case the nodes' destructors must run first, while the arena's memory still
  // exists.
  if (wholesale) (void)FRoot.release();
  else FRoot.reset();
  if (arena) arena->Release(wholesale);
}

TkvXMLNode* TkvXMLDocument::CreateRoot(const QString& name) {
  // Comes before the check of the name, so an empty name costs the old tree as well.
  Clear();
  if (name.isEmpty()) throw Exception(kv_xmldocument_impl::kNoNodeName);
  FRoot.reset(NewNode());
  FRoot->SetName(name);
  FActive = true;
  return FRoot.get();
}

bool TkvXMLDocument::LoadFromFile(const QString& fileName) {
  Clear();
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw Exception(Format(kv_xmldocument_impl::kCannotOpen, {fileName, file.errorString()}));
  return LoadFromStream(&file);
}

bool TkvXMLDocument::LoadFromStream(QIODevice* stream) {
  Clear();
  if (!stream) return false;
  return LoadFromReader(stream, nullptr);
}

bool TkvXMLDocument::LoadFromString(const QString& text) {
  Clear();
  if (text.isEmpty()) return false;
  return LoadFromReader(nullptr, &text);
}

bool TkvXMLDocument::LoadFromReader(QIODevice* stream, const QString* text) {
  try {
    TkvXMLDocumentReader reader(this);
    // With no stream, text must not be null; the callers pass exactly one of the two.
    const bool complete = stream ? reader.LoadFromStream(stream) : reader.LoadFromString(*text);
    if (complete) {
      // Root and arena change hands together, since the nodes may lie in the arena. After an
      // incomplete read both stay with the reader, whose destructor frees them.
      FRoot = reader.TakeRoot();
      FArena = reader.TakeArena();
    }
    FActive = complete && FRoot;
  } catch (const Exception& e) {
    Clear();
    // Raised anew from the message alone, so a class derived from Exception arrives at the caller
    // as a plain Exception.
    throw Exception(e.Message());
  }
  return FActive;
}

void TkvXMLDocument::SaveToStream(QIODevice* stream) const {
  if (!stream || !FActive || !FRoot) return;
  TkvXMLWriter writer;
  writer.SetEncoding(TkvXMLEncoding::UTF8);
  writer.SetWritePreamble(false);
  writer.SetFormatting(FFormatted);
  writer.BeginDocument(stream);
  FRoot->Write(&writer);
  writer.EndDocument();
}

void TkvXMLDocument::SaveToFile(const QString& fileName) const {
  // Tested before the file is opened, so an inactive document does not replace an existing file
  // with an empty one.
  if (!FActive || !FRoot) return;
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly))
    throw Exception(Format(kv_xmldocument_impl::kCannotCreate, {fileName, file.errorString()}));
  SaveToStream(&file);  // on an exception the temporary file is dropped, the target untouched
  if (!file.commit()) throw Exception(Format(kv_xmldocument_impl::kCannotSave, {fileName, file.errorString()}));
}

QString TkvXMLDocument::GetXML() const {
  if (!FActive || !FRoot) return QString();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  TkvXMLWriter writer;
  // Written as UTF-16LE, the unit size of QString, and decoded straight back below; leaving out
  // the preamble keeps it from turning up in the text.
  writer.SetEncoding(TkvXMLEncoding::UTF16LE);
  writer.SetWritePreamble(false);
  writer.SetFormatting(FFormatted);
  writer.BeginDocument(&buffer);
  FRoot->Write(&writer);
  writer.EndDocument();
  return KvXMLDecode(TkvXMLEncoding::UTF16LE, bytes.constData(), bytes.size());
}
