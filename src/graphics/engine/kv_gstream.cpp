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

TkvgObjectEntry& TkvObjectTable::Slot(qint32 index) const {
  return FBlocks[size_t(index / kBlock)][index % kBlock];
}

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
  if (FEntryCount == std::numeric_limits<qint32>::max()) RaiseStream(KVG_ERR_WRITE);
  if (FEntryCount == qint32(FBlocks.size()) * kBlock) FBlocks.push_back(std::make_unique<TkvgObjectEntry[]>(kBlock));
  TkvgObjectEntry* entry = &Slot(FEntryCount);
  entry->Table = this;
  entry->Stream = FStream;
  entry->Index = FEntryCount++;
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
  return &Slot(index);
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
    const qint64 size = entry->Data ? entry->Data->size() : 0;
    const qint64 key = entry->ClassKey.size();
    const qint64 name = entry->Name.size();
    const qint64 total = RecordHeaderSize + 2 * (key + name) + size;
    if (size > std::numeric_limits<qint32>::max() || total > std::numeric_limits<qint32>::max()) {
      RaiseStream(KVG_ERR_WRITE);
    }
    entry->DataSize = qint32(size);
    QByteArray& bytes = Data()->buffer();
    const qint64 need = bytes.size() + total;
    if (need > bytes.capacity() && FExpected > Count + 1) {
      const qint64 average = need / (Count + 1);
      const qint64 room = need + average * (FExpected - Count - 1) + average;
      bytes.reserve(qsizetype(std::min<qint64>(room, std::numeric_limits<qint32>::max())));
    }
    // Straight onto the end of the table's data: no record is assembled apart.
    Data()->seek(bytes.size());
    char* p = TkvgStreamHelper(Data()).WriteInPlace(total);
    if (!p) RaiseStream(KVG_ERR_WRITE);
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
  const char* header = h.ReadInPlace(RecordHeaderSize);
  if (!header) RaiseStream(KVG_ERR_READ);
  const auto classVersion = qFromLittleEndian<quint16>(header);
  const auto reserved = qFromLittleEndian<qint32>(header + 2);
  const auto objectId = qFromLittleEndian<qint32>(header + 6);
  const auto parentIndex = qFromLittleEndian<qint32>(header + 10);
  const auto keyLength = qFromLittleEndian<qint32>(header + 14);
  const auto nameLength = qFromLittleEndian<qint32>(header + 18);
  const auto dataSize = qFromLittleEndian<qint32>(header + 22);
  // Lengths are held against what is left before anything is made.
  if (keyLength < 0 || nameLength < 0 || dataSize < 0 || parentIndex < -1) RaiseStream(KVG_ERR_READ);
  const qint64 keyBytes = qint64(keyLength) * 2;
  const qint64 nameBytes = qint64(nameLength) * 2;
  h.CheckCount(keyBytes + nameBytes + dataSize, 1);
  // A parent must be an earlier record: anything else would make a ring or dangle.
  TkvgObjectEntry* parent = parentIndex >= 0 ? Entries(parentIndex) : nullptr;
  TkvgObjectEntry* entry = NewEntry(parent, false);
  entry->ClassVersion = classVersion;
  entry->Reserved = reserved;
  entry->ObjectId = objectId;
  const char* p = h.ReadInPlace(keyBytes + nameBytes + dataSize);
  if (keyLength > 0) {
    // Records of one class follow one another: their key is shared, not made again.
    if (FLastKeyBytes.size() != keyBytes || std::memcmp(FLastKeyBytes.constData(), p, size_t(keyBytes)) != 0) {
      FLastKeyBytes = QByteArray(p, qsizetype(keyBytes));
      FLastKey = QString(qsizetype(keyLength), Qt::Uninitialized);
      qFromLittleEndian<quint16>(p, keyLength, FLastKey.data());
    }
    entry->ClassKey = FLastKey;
    p += keyBytes;
  }
  if (nameLength > 0) {
    entry->Name = QString(qsizetype(nameLength), Qt::Uninitialized);
    qFromLittleEndian<quint16>(p, nameLength, entry->Name.data());
    p += nameBytes;
  }
  entry->DataSize = dataSize;
  // Every record reads through its reader: one without data raises at its first read.
  NeedData(entry);
  if (dataSize > 0) {
    // A view of the table's bytes, which outlive the record's use; a write would copy.
    entry->Data->buffer() = QByteArray::fromRawData(p, dataSize);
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
