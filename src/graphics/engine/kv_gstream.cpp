#include "graphics/engine/kv_gstream.h"

#include "core/kv_sharedtexts.h"
#include "graphics/engine/kv_gconsts.h"

#include <QBuffer>
#include <QtEndian>

#include <cstring>
#include <limits>

namespace {

[[noreturn]] void RaiseStream(const char* text) { throw Exception(QString::fromUtf8(text)); }

// Reserved x 3, four style bytes, an empty face name's count, the end mark.
constexpr qint64 kMinFontRecordBytes = 4 + 4 + 4 + 4 + 4 + 4;

}  // namespace

TkvgObjectEntry::~TkvgObjectEntry() = default;

// --- TkvObjectTable

TkvObjectTable::TkvObjectTable(TkvgStream* stream) : FStream(stream) { Name = QString::fromUtf8(KVG_TABLE_OBJECTS); }

TkvObjectTable::~TkvObjectTable() = default;

void TkvObjectTable::NeedData(TkvgObjectEntry* entry) {
  if (!entry->Data) entry->Data = FSpareData ? std::move(FSpareData) : std::make_unique<QBuffer>();
  // Emptied, with the capacity kept for the next record; opening anew would allocate.
  entry->Data->buffer().resize(0);
  if (entry->Data->isOpen()) entry->Data->seek(0);
  else entry->Data->open(QIODevice::ReadWrite);
  if (!entry->Writer) {
    entry->Writer = FSpareWriter ? std::move(FSpareWriter) : std::make_unique<TkvgStreamHelper>(entry->Data.get());
  }
  entry->Writer->SetStream(entry->Data.get());
}

TkvgObjectEntry* TkvObjectTable::NewEntry(TkvgObjectEntry* parent, bool withData) {
  TkvgObjectEntry* entry = &FEntries.emplace_back();
  entry->Table = this;
  entry->Stream = FStream;
  entry->Index = qint32(FEntries.size()) - 1;
  if (parent) {
    entry->Parent = parent;
    entry->ParentIndex = parent->Index;
    entry->Depth = parent->Depth + 1;
    ++parent->ChildCount;
  }
  if (withData) NeedData(entry);
  return entry;
}

TkvgObjectEntry* TkvObjectTable::Entries(int index) const {
  if (index < 0 || index >= EntryCount()) {
    throw Exception(Format(kvsIndexOutOfBoundsDot, {index}));
  }
  return const_cast<TkvgObjectEntry*>(&FEntries[size_t(index)]);
}

void TkvObjectTable::ReleaseEntry(TkvgObjectEntry* entry) {
  if (!entry) return;
  if (!FSpareData && entry->Data) FSpareData = std::move(entry->Data);
  if (!FSpareWriter && entry->Writer) FSpareWriter = std::move(entry->Writer);
  entry->Writer.reset();
  entry->Data.reset();
}

void TkvObjectTable::WriteEntry(TkvgObjectEntry* entry) {
  try {
    if (!Data()) ResetData();
    qint64 size = entry->Data ? entry->Data->size() : 0;
    if (entry->Data) entry->Data->seek(0);
    const qint64 key = entry->ClassKey.size();
    const qint64 name = entry->Name.size();
    if (size > std::numeric_limits<qint32>::max() ||
        RecordHeaderSize + 2 * (key + name) + size > std::numeric_limits<qint32>::max()) {
      RaiseStream(KVG_ERR_WRITE);
    }
    entry->DataSize = qint32(size);
    // The record goes out in one transfer, assembled in a buffer the table keeps.
    FRecord.resize(qsizetype(RecordHeaderSize + 2 * (key + name) + size));
    char* p = FRecord.data();
    qToLittleEndian(entry->ClassVersion, p);
    qToLittleEndian(entry->Reserved, p + 2);
    qToLittleEndian(entry->ObjectId, p + 6);
    qToLittleEndian(entry->ParentIndex, p + 10);
    qToLittleEndian(qint32(key), p + 14);
    qToLittleEndian(qint32(name), p + 18);
    qToLittleEndian(entry->DataSize, p + 22);
    p += RecordHeaderSize;
    qToLittleEndian<quint16>(entry->ClassKey.utf16(), key, p);
    p += 2 * key;
    qToLittleEndian<quint16>(entry->Name.utf16(), name, p);
    p += 2 * name;
    if (size > 0) std::memcpy(p, entry->Data->data().constData(), size_t(size));
    TkvgStreamHelper h(Data());
    h.Stream()->seek(h.Stream()->size());
    h.WriteBuffer(FRecord.constData(), FRecord.size());
    ++Count;
  } catch (...) {
    ReleaseEntry(entry);
    throw;
  }
  ReleaseEntry(entry);
  // Only the record's place in the tree is needed from here on; its texts go while
  // they are still at hand.
  entry->ClassKey = QString();
  entry->Name = QString();
}

TkvgObjectEntry* TkvObjectTable::ReadEntry() {
  if (!Data()) return nullptr;
  TkvgStreamHelper h(Data());
  char header[RecordHeaderSize];
  h.ReadBuffer(header, sizeof header);
  const auto classVersion = qFromLittleEndian<quint16>(header);
  const auto reserved = qFromLittleEndian<qint32>(header + 2);
  const auto objectId = qFromLittleEndian<qint32>(header + 6);
  const auto parentIndex = qFromLittleEndian<qint32>(header + 10);
  const auto keyLength = qFromLittleEndian<qint32>(header + 14);
  const auto nameLength = qFromLittleEndian<qint32>(header + 18);
  const auto dataSize = qFromLittleEndian<qint32>(header + 22);
  // Lengths are held against what is left before anything is made.
  if (keyLength < 0 || nameLength < 0 || dataSize < 0) RaiseStream(KVG_ERR_READ);
  h.CheckCount(qint64(keyLength) * 2 + qint64(nameLength) * 2 + dataSize, 1);
  // A parent must be an earlier record: anything else would make a ring or dangle.
  TkvgObjectEntry* parent = parentIndex >= 0 ? Entries(parentIndex) : nullptr;
  TkvgObjectEntry* entry = NewEntry(parent, false);
  entry->ClassVersion = classVersion;
  entry->Reserved = reserved;
  entry->ObjectId = objectId;
  if (keyLength > 0) {
    // Records of one class follow one another: their key is shared, not made again.
    const qint64 keyBytes = qint64(keyLength) * 2;
    FKeyScratch.resize(qsizetype(keyBytes));
    h.ReadBuffer(FKeyScratch.data(), keyBytes);
    if (FLastKeyBytes != FKeyScratch) {
      FLastKeyBytes = FKeyScratch;
      FLastKey = QString(qsizetype(keyLength), Qt::Uninitialized);
      qFromLittleEndian<quint16>(FKeyScratch.constData(), keyLength, FLastKey.data());
    }
    entry->ClassKey = FLastKey;
  }
  if (nameLength > 0) entry->Name = h.ReadString(nameLength);
  entry->DataSize = dataSize;
  if (dataSize > 0) {
    NeedData(entry);
    QByteArray& bytes = entry->Data->buffer();
    bytes.resize(dataSize);
    h.ReadBuffer(bytes.data(), dataSize);
    entry->Data->seek(0);
  }
  if (parent) entry->ParentObject = parent->Object;
  return entry;
}

// --- TkvFontTable

TkvFontTable::TkvFontTable() { Name = QString::fromUtf8(KVG_TABLE_FONTS); }

TkvFontRecord* TkvFontTable::FindFont(const TkvFont* font, qint32& index) const {
  index = -1;
  if (!font) return nullptr;
  const QString face = font->GetName();
  const TkvFontStyles style = font->GetStyle();
  for (int i = 0; i < FFonts.Count(); ++i) {
    TkvFontRecord* record = FFonts.GetItem(i);
    if (record->FaceName == face && record->Style == style) {
      index = i;
      return record;
    }
  }
  return nullptr;
}

qint32 TkvFontTable::IndexOfFont(const TkvFont* font) {
  qint32 index = -1;
  if (!font || FindFont(font, index)) return index;
  TkvFontRecord* record = FFonts.Add();
  record->FaceName = font->GetName();
  record->Style = font->GetStyle();
  if (!Data()) ResetData();
  TkvgStreamHelper h(Data());
  h.Stream()->seek(h.Stream()->size());
  h.WriteInt32(record->Reserved1);
  h.WriteInt32(record->Reserved2);
  for (quint8 bit : {fsBold, fsItalic, fsUnderline, fsStrikeOut}) h.WriteBool(record->Style & bit);
  h.WriteInt32(record->Reserved3);
  h.WriteString(record->FaceName, true);
  h.WriteInt32(-1);
  ++Count;
  return FFonts.Count() - 1;
}

void TkvFontTable::ApplyFont(qint32 index, TkvFont* font) const {
  if (!font || index < 0 || index >= FFonts.Count()) return;
  const TkvFontRecord* record = FFonts.GetItem(index);
  font->SetName(record->FaceName);
  font->SetStyle(record->Style);
}

void TkvFontTable::DataLoaded() {
  FFonts.Clear();
  if (!Data()) return;
  TkvgStreamHelper h(Data());
  h.CheckCount(Count, kMinFontRecordBytes);
  for (qint32 i = 0; i < Count; ++i) {
    TkvFontRecord* record = FFonts.Add();
    record->Reserved1 = h.ReadInt32();
    record->Reserved2 = h.ReadInt32();
    TkvFontStyles style = 0;
    for (quint8 bit : {fsBold, fsItalic, fsUnderline, fsStrikeOut}) {
      if (h.ReadBool()) style |= bit;
    }
    record->Style = style;
    record->Reserved3 = h.ReadInt32();
    record->FaceName = h.ReadString();
    h.ExpectInt32(-1);
  }
}

// --- TkvgStream

TkvgStream::~TkvgStream() {
  try {
    Close();
  } catch (...) {
    // A destructor cannot report; the caller's own Close would have.
  }
}

bool TkvgStream::DoBeginWrite() {
  TkvgCustomStream::DoBeginWrite();
  FObjectTable = std::make_unique<TkvObjectTable>(this);
  FObjectTable->ResetData();
  FFontTable = std::make_unique<TkvFontTable>();
  FFontTable->ResetData();
  return true;
}

bool TkvgStream::DoBeginRead() {
  TkvgCustomStream::DoBeginRead();
  FObjectTable = std::make_unique<TkvObjectTable>(this);
  TableList()->ReadTable(FObjectTable.get());
  FFontTable = std::make_unique<TkvFontTable>();
  TableList()->ReadTable(FFontTable.get());
  return true;
}

void TkvgStream::DoEndWrite() {
  if (FObjectTable && FObjectTable->Count > 0) TableList()->AddCopy(FObjectTable.get());
  if (FFontTable && FFontTable->FontCount() > 0) TableList()->AddCopy(FFontTable.get());
  TkvgCustomStream::DoEndWrite();
}

void TkvgStream::DoClose() {
  FObjectTable.reset();
  FFontTable.reset();
  TkvgCustomStream::DoClose();
}

void KvgWriteContainer(QIODevice* stream, const std::function<void(TkvgStream& container)>& body) {
  TkvgStream container;
  container.SetStream(stream);
  if (!container.BeginWrite()) RaiseStream(KVG_ERR_WRITE);
  try {
    body(container);
  } catch (...) {
    container.Abandon();
    throw;
  }
  container.Close();
}
