/*
 * Reads records out of an XML tree and writes them through a streaming writer. For reading,
 * OpenRead fixes the table node, the mode and the record count; FetchRecord points FRecordNode at
 * the current record, and the getters find the field's child element there and convert its text on
 * each call. For writing, OpenForWrite starts the document, BeginRecord and PostRecord frame a
 * record, and EndWrite and CloseResult finish. A nested set writes into a memory buffer of its
 * own, which the parent's WriteField copies into the field element, so it has to be filled before
 * the parent's record is posted.
 */
#include "db/kv_xmldataset.h"

#include <QBuffer>

#include <array>
#include <cstdint>

#include "core/kv_castmemo.h"
#include "core/kv_convert.h"
#include "core/kv_sharedtexts.h"
#include "core/kv_xmldocument.h"
#include "core/kv_xmlnode.h"
#include "core/kv_xmlwriter.h"
#include "db/kv_dbfieldtext.h"
#include "db/kv_xmlfields.h"

namespace kv_xmldataset_impl {
const QString NoRootName = QStringLiteral("Не определено имя корневого узла");
const QString NoItemName = QStringLiteral("Не определено имя узла элемента");
const QString NoRoot = QStringLiteral("Отсутствует корневой элемент");
const QString NoClassAttribute = QStringLiteral("Не указано имя атрибута класса данных");
const QString NoStream = QStringLiteral("Не установлен поток данных");
const QString NotBinary = QStringLiteral("Поле '%s' не является полем бинарных даных.");
const QString NestedStream = QStringLiteral("Устанавливается поток данных в режиме дочерней таблицы");
}  // namespace kv_xmldataset_impl

TkvXMLDataSet::TkvXMLDataSet(QObject* owner) : TkvDataSet(owner) {}

TkvXMLDataSet::~TkvXMLDataSet() {
  // Closed here while the overrides of this class can still be reached; in the base destructor
  // virtual calls no longer come to them. CloseResult clears FOwnsStream, so the delete below is
  // left for a Close that stopped before it.
  try {
    Close();
  } catch (...) {
    // a destructor must not raise; what is owned is freed below in any case
  }
  if (FOwnsStream)
    delete FStream;
}

TkvDBFields* TkvXMLDataSet::CreateFields() { return new TkvXMLFields(this); }

TkvXMLDataSet* TkvXMLDataSet::CreateChild() {
  auto* child = new TkvXMLDataSet(this);
  child->FState |= dsNested;
  child->CaseSensitive = CaseSensitive;
  child->TableElement = TableElement;
  child->ItemElement = ItemElement;
  child->FParentSet = this;
  return child;
}

// ---------------------------------------------------------------- reading

void TkvXMLDataSet::OpenNode(TkvXMLNode* node) {
  if (FActive)
    throw Exception(dbsAlreadyActive);
  OpenRead(nullptr, node, dmAutomatic);
}

void TkvXMLDataSet::OpenNodeAsObject(TkvXMLNode* node) {
  if (FActive)
    throw Exception(dbsAlreadyActive);
  OpenRead(nullptr, node, dmObject);
}

void TkvXMLDataSet::OpenRead(TkvXMLDocument* document, TkvXMLNode* node, int mode) {
  std::unique_ptr<TkvXMLDocument> owned(document);
  if (TableElement.isEmpty())
    throw Exception(kv_xmldataset_impl::NoRootName);
  try {
    FActive = true;
    FDocument = std::move(owned);
    FTableNode = node;
    // Without a node the table is the document's root, and its name has to equal TableElement to
    // the letter, whatever CaseSensitive says. A node given by the caller is not checked by name.
    if (!FTableNode) {
      TkvXMLNode* root = FDocument ? FDocument->Root() : nullptr;
      if (!root || root->Name() != TableElement)
        throw Exception(kv_xmldataset_impl::NoRoot);
      FTableNode = root;
    }
    if (ItemElement.isEmpty())
      ItemElement = QStringLiteral("Item");
    if (mode == dmTable || mode == dmObject) {
      FMode = static_cast<uint8_t>(mode);
    } else {
      // Automatic mode looks at the first child only: with the default names an element starting
      // with Item is a table, one starting with Name is an object. An element without children
      // stays a table of no records.
      FMode = dmTable;
      if (FTableNode->HasChildren() && !FTableNode->GetChild(0)->SameName(ItemElement, CaseSensitive))
        FMode = dmObject;
    }
    // In a table each child counts as a record, whatever its name. An object is one record, or
    // none when its element has no children.
    if (FMode == dmTable)
      FRecordCount = FTableNode->GetChildCount();
    else
      FRecordCount = FTableNode->HasChildren() ? 1 : 0;
    FRecNo = -1;
    if (FRecordCount > 0)
      Next();
  } catch (const std::exception& e) {
    const auto* own = dynamic_cast<const Exception*>(&e);
    const QString message = own ? own->Message() : QString::fromUtf8(e.what());
    Close();
    throw Exception(message);
  }
}

// In object mode the table node is itself the record. The asked count starts over so that the n-th
// question in this record meets the place stored by the n-th in the last one. The fields are
// cleared because Nested hands back a data set it finds there, which would still show the previous
// record.
void TkvXMLDataSet::FetchRecord() {
  FRecordNode = FMode == dmObject ? FTableNode : FTableNode->GetChild(FRecNo);
  FAskedCount = 0;
  if (TkvDBFields* fields = Fields())
    fields->Clear();
}

// Tries two remembered child indexes before scanning the children. With 32 slots, the 33rd
// question in a record comes round to slot 0. The child at a remembered index is compared by name
// again, so a place that does not fit this record only costs the scan. Though const, it writes the
// mutable places, so two threads must not read one data set at the same time.
TkvXMLNode* TkvXMLDataSet::FindFieldNode(const QString& name, bool raiseIfMissing) const {
  TkvXMLNode* node = nullptr;
  if (FRecordNode) {
    const QChar* key = name.constData();
    // a reader asks a record's fields in the same order record after record; the place by
    // name serves one that does not
    TFieldPlace& asked = FAskedPlaces[size_t(FAskedCount++) % FAskedPlaces.size()];
    // The address of the characters is the key, not the text. The low four bits differ little
    // between aligned blocks and are dropped: 0x1000 gives slot 0, 0x1050 gives 0x105 % 32 = 5.
    TFieldPlace& keyed = FFieldPlaces[(reinterpret_cast<uintptr_t>(key) >> 4) % FFieldPlaces.size()];
    const int count = FRecordNode->GetChildCount();
    for (const TFieldPlace* place : {&asked, &keyed}) {
      if (place->Name != key || place->Index >= count) continue;
      TkvXMLNode* guess = FRecordNode->GetChild(place->Index);
      if (guess->SameName(name, CaseSensitive)) {
        asked = keyed = *place;
        return guess;
      }
    }
    for (int i = 0; i < count; ++i) {
      TkvXMLNode* child = FRecordNode->GetChild(i);
      if (child->SameName(name, CaseSensitive)) {
        asked = keyed = {key, i};
        node = child;
        break;
      }
    }
  }
  if (!node && raiseIfMissing)
    throw Exception(Format(kvsUnknownFieldName, {name}));
  return node;
}

QString TkvXMLDataSet::FieldText(const TkvXMLNode* node) { return node ? node->Text() : QString(); }

namespace {

// The text of a value read on the spot (a number, a true-false word): short ASCII bytes of a
// read tree are widened into the caller's buffer and lent, so that a record's fields
// allocate nothing each; any other text as Text() makes it.
using TSpotBuffer = TkvXMLDataSet::TLookupBuffer;

QString SpotText(const TkvXMLNode* node, TSpotBuffer& buffer) {
  const TkvXMLText& text = node->TextData();
  if (!text.IsUtf8() || text.Size() > qsizetype(buffer.size())) return node->Text();
  const char* bytes = text.Utf8();
  for (qsizetype i = 0; i < text.Size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x80) return node->Text();
    buffer[size_t(i)] = char16_t(c);
  }
  // fromRawData does not copy, so the string must not be kept past the buffer.
  return QString::fromRawData(reinterpret_cast<const QChar*>(buffer.data()), text.Size());
}

}  // namespace

QString TkvXMLDataSet::SpotFieldText(const QString& name, TSpotBuffer& buffer) const {
  return SpotText(FindFieldNode(name, true), buffer);
}

QString TkvXMLDataSet::GetString(const QString& name) { return GetFieldText(name); }

QString KvLookupString(TkvDataSet* dataSet, const QString& name, TkvXMLDataSet::TLookupBuffer& buffer) {
  // asked row after row of one data set
  thread_local TkvCastMemo<TkvXMLDataSet> xml;
  if (const TkvXMLDataSet* own = xml(dataSet)) return own->GetLookupString(name, buffer);
  return dataSet->GetString(name);
}

kvDouble TkvXMLDataSet::GetDouble(const QString& name) {
  TSpotBuffer buffer;
  const QString text = SpotFieldText(name, buffer);
  return text.isEmpty() ? kvDouble() : kvDouble(text);
}

TDateTime TkvXMLDataSet::GetDate(const QString& name) {
  const QString text = GetFieldText(name);
  return text.isEmpty() ? 0.0 : TextToDate(text);
}

kvInt TkvXMLDataSet::GetInt(const QString& name) {
  TSpotBuffer buffer;
  return kvInt(SpotFieldText(name, buffer));
}

kvInt64 TkvXMLDataSet::GetInt64(const QString& name) { return kvInt64(GetFieldText(name)); }

// True for the listed words in any letter case; anything else, an empty text included, is false. A
// missing element raises.
bool TkvXMLDataSet::GetBool(const QString& name) {
  TSpotBuffer buffer;
  const QString text = SpotFieldText(name, buffer);
  // words of other lengths are not measured and compared at all
  static constexpr QStringView Words[] = {u"true", u"1", u"yes", u"да"};
  for (const QStringView word : Words)
    if (text.size() == word.size() && text.compare(word, Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

// An element that is there but empty is null; a missing one raises instead of answering.
bool TkvXMLDataSet::IsNull(const QString& name) { return GetFieldText(name).isEmpty(); }

TkvTimeStamp TkvXMLDataSet::GetTimestamp(const QString& name) {
  const QString text = GetFieldText(name);
  return text.isEmpty() ? TkvTimeStamp{} : ParseTimeStamp(text);
}

bool TkvXMLDataSet::FieldExists(const QString& name) { return FindFieldNode(name, false) != nullptr; }

bool TkvXMLDataSet::GetBinary(const QString& name, QIODevice* stream) {
  if (!stream)
    return false;
  const QString text = GetFieldText(name);
  if (text.isEmpty())
    return false;
  if (!SQLToBytes(text, stream))
    throw Exception(Format(kv_xmldataset_impl::NotBinary, {name}));
  return true;
}

// Opens a field's element as a data set and keeps it in the field, so asking again within the
// record gives the same one, at the position it was left. The type has to match too: a field
// opened as a table and then asked for as an object is opened anew.
TkvDataSet* TkvXMLDataSet::Nested(const QString& name, uint8_t typeCode, bool raiseIfMissing, bool raiseIfWrong) {
  if (!FActive)
    throw Exception(dbsNotActive);
  TkvDBFields* fields = Fields();
  if (TkvDBField* field = fields->FindField(name, false))
    if (field->TypeCode() == typeCode)
      if (auto* nested = dynamic_cast<TkvDataSet*>(field->DataSet()))
        return nested;
  TkvXMLNode* node = FindFieldNode(name, raiseIfMissing);
  if (!node)
    return nullptr;
  // Text without child elements is a plain value, not a table. An element with neither opens with
  // no records.
  if (!node->HasChildren() && !node->Text().isEmpty()) {
    if (raiseIfWrong)
      throw Exception(dbsFieldNotTable);
    return nullptr;
  }
  TkvXMLDataSet* child = CreateChild();
  TkvDBField* field = fields->FindField(name, false);
  if (!field)
    field = fields->Add(name);
  field->SetType(typeCode);
  field->SetDataSet(child);  // the field owns it from here
  // CreateChild made this set the QObject parent; left so, the child would have two owners.
  child->setParent(nullptr);
  // A table is opened in automatic mode, so an element whose first child is not an ItemElement
  // becomes a single record instead of a list.
  if (typeCode == kvftObject)
    child->OpenRead(nullptr, node, dmObject);
  else
    child->OpenRead(nullptr, node, dmAutomatic);
  return child;
}

TkvDataSet* TkvXMLDataSet::GetTable(const QString& name, bool raiseIfMissing, bool raiseIfWrong) {
  return Nested(name, kvftTable, raiseIfMissing, raiseIfWrong);
}

TkvDataSet* TkvXMLDataSet::GetObject(const QString& name, bool raiseIfMissing, bool raiseIfWrong) {
  return Nested(name, kvftObject, raiseIfMissing, raiseIfWrong);
}

// The default stands for a missing element only; an empty element gives its empty text.
QString TkvXMLDataSet::GetStringDef(const QString& name, const QString& defaultValue) {
  const TkvXMLNode* node = FindFieldNode(name, false);
  return node ? node->Text() : defaultValue;
}

kvBool TkvXMLDataSet::GetBoolDef(const QString& name, const kvBool& defaultValue) {
  return FindFieldNode(name, false) ? kvBool(GetBool(name)) : defaultValue;
}

kvInt TkvXMLDataSet::GetIntDef(const QString& name, const kvInt& defaultValue) {
  return FindFieldNode(name, false) ? GetInt(name) : defaultValue;
}

kvDouble TkvXMLDataSet::GetDoubleDef(const QString& name, const kvDouble& defaultValue) {
  return FindFieldNode(name, false) ? GetDouble(name) : defaultValue;
}

// ---------------------------------------------------------------- writing

void TkvXMLDataSet::OpenWrite(QIODevice* stream) {
  if (!stream)
    throw Exception(kv_xmldataset_impl::NoStream);
  OpenForWrite(stream, false, dmTable);
}

void TkvXMLDataSet::OpenForWrite(QIODevice* stream, bool ownsStream, int mode) {
  // Holds a handed-over stream so that a throw below deletes it; the release comes only after
  // FStream and FOwnsStream have taken it over.
  std::unique_ptr<QIODevice> owned(ownsStream ? stream : nullptr);
  if (FActive)
    throw Exception(dbsAlreadyActive);
  if (TableElement.isEmpty())
    throw Exception(kv_xmldataset_impl::NoRootName);
  if (ItemElement.isEmpty())
    throw Exception(kv_xmldataset_impl::NoItemName);
  const bool nested = (FState & dsNested) != 0;
  if (nested) {
    if (stream)
      throw Exception(kv_xmldataset_impl::NestedStream);
    if (!FOwnStream)
      FOwnStream = std::make_unique<QBuffer>();
    // QBuffer takes new data only while closed. It is opened for reading too because WriteField
    // copies the content back out of it.
    FOwnStream->close();
    FOwnStream->setData(QByteArray());
    FOwnStream->open(QIODevice::ReadWrite);
    stream = FOwnStream.get();
    ownsStream = false;
  } else if (!stream) {
    throw Exception(kv_xmldataset_impl::NoStream);
  }
  auto writer = std::make_unique<TkvXMLWriter>();
  if (nested)
    InheritWriter(writer.get());
  else
    SetupWriter(writer.get());
  writer->BeginDocument(stream);
  // A nested set writes no table element: the field element the parent opens around its output
  // takes that place.
  if (!nested) {
    if (GetNamespacePrefix().isEmpty())
      writer->StartElement(GetTableElementName());
    else
      writer->StartElementNS(GetTableElementName(), GetNamespacePrefix(), GetNamespaceURI());
  }
  FWriter = std::move(writer);
  FActive = true;
  FState |= dsWriting;
  FMode = mode == dmObject ? dmObject : dmTable;
  FRecordCount = 0;
  FRecNo = -1;
  FStream = stream;
  FOwnsStream = ownsStream;
  owned.release();
  // Attributes have to follow the start of the table element before any content. The first =
  // splits the pair: a=b=c gives a with the value b=c, a alone gives an empty value, and =c is
  // skipped.
  if (!nested) {
    for (const QString& pair : Attributes) {
      const qsizetype eq = pair.indexOf(u'=');
      const QString attrName = eq < 0 ? pair : pair.left(eq);
      if (!attrName.isEmpty())
        FWriter->WriteAttribute(attrName, eq < 0 ? QString() : pair.mid(eq + 1));
    }
  }
  if (FMode == dmObject)
    Append();
}

// The nested output is copied as is into the parent's document, so it must continue it:
// same encoding and prefix, no byte-order mark, several top-level elements, and with
// formatting the indentation of the field element's content.
void TkvXMLDataSet::InheritWriter(TkvXMLWriter* writer) const {
  writer->SetSingleTopLevel(false);
  writer->SetWritePreamble(false);
  const TkvXMLWriter* parent = FParentSet ? FParentSet->FWriter.get() : nullptr;
  if (!parent)
    return;
  writer->InheritFrom(parent);
  if (!writer->Formatting())
    return;
  // Not taken from the parent's current element: the field element is not open yet and
  // a nested object has none between its fields. Levels below the parent's initial
  // indentation: its table element (top level only), its item (table mode), the field.
  int levels = 1;
  // Below a top-level table the levels are 3 (table, item, field), so with a two-space unit and no
  // initial indentation the content starts at six spaces; below a nested object only the field
  // counts, 1.
  if (!(FParentSet->FState & dsNested))
    ++levels;
  if (FParentSet->FMode == dmTable)
    ++levels;
  QString indent = parent->InitialIndent();
  for (int i = 0; i < levels; ++i)
    indent += parent->IndentUnit();
  writer->SetInitialIndent(indent);
}

TkvXMLDataSet* TkvXMLDataSet::CreateNestedForWrite(int mode) {
  std::unique_ptr<TkvXMLDataSet> child(CreateChild());
  child->OpenForWrite(nullptr, false, mode);
  return child.release();
}

TkvDataSet* TkvXMLDataSet::CreateTableDataSet() { return CreateNestedForWrite(dmTable); }

TkvDataSet* TkvXMLDataSet::CreateObjectDataSet() { return CreateNestedForWrite(dmObject); }

void TkvXMLDataSet::WriteRecordStart(TkvXMLWriter* writer) { writer->StartElement(ItemElement); }

void TkvXMLDataSet::BeginRecord() {
  // An object has no item element; its fields go straight into the element around it, and
  // PostRecord ends an element in table mode only.
  if (FMode == dmObject)
    return;
  if (ItemElement.isEmpty())
    throw Exception(kv_xmldataset_impl::NoItemName);
  WriteRecordStart(FWriter.get());
}

void TkvXMLDataSet::WriteFieldStart(TkvXMLWriter* writer, TkvDBField* field) {
  writer->StartElement(field->Name());
  if (!field->ClassName.isEmpty()) {
    if (ClassAttribute.isEmpty())
      throw Exception(kv_xmldataset_impl::NoClassAttribute);
    writer->WriteAttribute(ClassAttribute, field->ClassName);
  }
}

void TkvXMLDataSet::WriteField(TkvXMLWriter* writer, TkvDBField* field) {
  if (field->TypeCode() == kvftTable || field->TypeCode() == kvftObject) {
    TkvDataSetBase* held = field->DataSet();
    auto* nested = dynamic_cast<TkvXMLDataSet*>(held);
    // another kind of data set has no XML of its own to copy
    if (held && !nested)
      throw KvExceptionUsupportDataType(field->TypeCode());
    WriteFieldStart(writer, field);
    if (nested) {
      nested->Close();  // posts its open record and ends its document
      if (QBuffer* own = nested->FOwnStream.get()) {
        own->seek(0);
        writer->WriteXML(own);
      }
      nested->FOwnStream.reset();
    }
    writer->EndElement();
    return;
  }
  WriteFieldStart(writer, field);
  // A null field still gets its element, empty, which IsNull reads back as null.
  if (!field->IsNull())
    writer->WriteText(field->AsString());
  writer->EndElement();
}

void TkvXMLDataSet::PostRecord() {
  TkvDBFields* fields = Fields();
  for (int i = 0; i < fields->Count(); ++i) {
    TkvDBField* field = fields->Fields(i);
    field->CheckRequired();
    WriteField(FWriter.get(), field);
  }
  if (FMode == dmTable)
    FWriter->EndElement();
  fields->Clear();
  ++FRecordCount;
}

void TkvXMLDataSet::EndWrite() {
  if (!FWriter)
    return;
  if (!(FState & dsNested) && FWriter->Depth() >= 0)
    FWriter->EndElement();
  FWriter->EndDocument();
}

// FOwnStream is left alone, since the parent reads it after a nested set is closed. The node
// pointers may lead into FDocument and are cleared first. The writer is moved out so that FWriter
// is empty even if EndDocument throws, and it ends its document while the stream still exists.
void TkvXMLDataSet::CloseResult() {
  FTableNode = nullptr;
  FRecordNode = nullptr;
  FDocument.reset();
  std::unique_ptr<TkvXMLWriter> writer = std::move(FWriter);
  if (writer && writer->Active())
    writer->EndDocument();
  if (FOwnsStream)
    delete FStream;
  FStream = nullptr;
  FOwnsStream = false;
}
