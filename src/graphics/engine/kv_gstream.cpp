#include "graphics/engine/kv_gstream.h"

#include "core/kv_sharedtexts.h"
#include "core/kv_xmlpool.h"
#include "graphics/engine/kv_gconsts.h"

#include <QBuffer>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

[[noreturn]] void RaiseStream(const char* text) { throw Exception(QString::fromUtf8(text)); }

// Reserved x 3, four style bytes, an empty face name's count, the end mark.
constexpr qint64 kMinFontRecordBytes = 4 + 4 + 4 + 4 + 4 + 4;

// The first and the last N of n bytes (N <= n <= 2 N), read before either is written.
template <size_t N>
inline void CopyEnds(char* to, const char* from, size_t n) {
  char head[N];
  char tail[N];
  std::memcpy(head, from, N);
  std::memcpy(tail, from + n - N, N);
  std::memcpy(to, head, N);
  std::memcpy(to + n - N, tail, N);
}

// The first and the last N of n bytes alike (N <= n <= 2 N).
template <size_t N>
inline bool SameEnds(const char* a, const char* b, size_t n) {
  return std::memcmp(a, b, N) == 0 && std::memcmp(a + n - N, b + n - N, N) == 0;
}

// n bytes alike; a key is a few words long.
inline bool SameBytes(const char* a, const char* b, size_t n) {
  if (n > 32) return std::memcmp(a, b, n) == 0;
  if (n >= 16) return SameEnds<16>(a, b, n);
  if (n >= 8) return SameEnds<8>(a, b, n);
  if (n >= 4) return SameEnds<4>(a, b, n);
  return n < 2 || std::memcmp(a, b, 2) == 0;
}

// UTF-16 units from one little-endian place to another. Keys and names are a few words
// long: copies of fixed size, overlapping when they must, instead of a call per text.
inline void CopyUnits(void* to, const void* from, qsizetype units) {
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
  const size_t n = size_t(units) * 2;
  auto* d = static_cast<char*>(to);
  const auto* s = static_cast<const char*>(from);
  if (n > 32) std::memcpy(d, s, n);
  else if (n >= 16) CopyEnds<16>(d, s, n);
  else if (n >= 8) CopyEnds<8>(d, s, n);
  else if (n >= 4) CopyEnds<4>(d, s, n);
  else if (n == 2) std::memcpy(d, s, 2);
#else
  qToLittleEndian<quint16>(from, units, to);
#endif
}

}  // namespace

TkvgObjectEntry::~TkvgObjectEntry() = default;

// --- TkvObjectTable

TkvObjectTable::TkvObjectTable(TkvgStream* stream) : FStream(stream) { Name = QString::fromUtf8(KVG_TABLE_OBJECTS); }

TkvObjectTable::~TkvObjectTable() {
  for (TPlace* block : FPlaceBlocks) KvXMLPool::Free(block, kPlaceBlock * sizeof(TPlace));
}

// Once per record: made inline where records are written and read.
inline TkvgObjectEntry* TkvObjectTable::Fresh(std::unique_ptr<TkvgObjectEntry>& slot) {
  if (FEntryCount == std::numeric_limits<qint32>::max()) RaiseStream(KVG_ERR_WRITE);
  if (!slot) {
    slot = std::make_unique<TkvgObjectEntry>();
    slot->Table = this;
    slot->Stream = FStream;
  }
  TkvgObjectEntry* entry = slot.get();
  entry->Object = nullptr;
  entry->ParentObject = nullptr;
  entry->Index = FEntryCount++;
  entry->ChildCount = 0;
  entry->ParentIndex = -1;
  entry->Reserved = 0;
  entry->ObjectId = -1;
  entry->DataSize = 0;
  entry->Depth = 0;
  entry->ClassVersion = 1;
  return entry;
}

void TkvObjectTable::NeedData(TkvgObjectEntry* entry) {
  if (!entry->Data) entry->Data = FSpareData ? std::move(FSpareData) : std::make_unique<QBuffer>();
  // Emptied, with the capacity kept for the next record; opening anew would allocate.
  entry->Data->buffer().resize(0);
  if (!entry->Data->isOpen()) entry->Data->open(QIODevice::ReadWrite);
  else if (entry->Data->pos() != 0) entry->Data->seek(0);
  if (!entry->Writer) {
    entry->Writer = FSpareWriter ? std::move(FSpareWriter) : std::make_unique<TkvgStreamHelper>(entry->Data.get());
  }
  entry->Writer->WriteInto(entry->Data.get());
}

TkvgObjectEntry* TkvObjectTable::NextWriting(TkvgObjectEntry* parent) {
  const size_t depth = parent ? size_t(parent->Depth) + 1 : 0;
  if (FWriting.size() <= depth) FWriting.resize(depth + 1);
  TkvgObjectEntry* entry = Fresh(FWriting[depth]);
  if (!entry->Name.isNull()) entry->Name = QString();
  if (parent) {
    entry->ParentIndex = parent->Index;
    entry->Depth = parent->Depth + 1;
    ++parent->ChildCount;
  }
  return entry;
}

TkvgObjectEntry* TkvObjectTable::AddEntry(TkvgObjectEntry* parent) {
  TkvgObjectEntry* entry = NextWriting(parent);
  entry->ClassKey = QString();
  NeedData(entry);
  return entry;
}

QBuffer* TkvObjectTable::Target() {
  if (!Data()) ResetData();
  QBuffer* streamed = FStream ? FStream->StreamedBuffer(this) : nullptr;
  return streamed ? streamed : Data();
}

void TkvObjectTable::PutHeader(char* p, const TkvgObjectEntry* entry, QStringView name) {
  const qsizetype key = entry->ClassKey.size();
  qToLittleEndian(entry->ClassVersion, p);
  qToLittleEndian(entry->Reserved, p + 2);
  qToLittleEndian(entry->ObjectId, p + 6);
  qToLittleEndian(entry->ParentIndex, p + 10);
  qToLittleEndian(qint32(key), p + 14);
  qToLittleEndian(qint32(name.size()), p + 18);
  qToLittleEndian(entry->DataSize, p + 22);
  p += RecordHeaderSize;
  // constData, not utf16: a literal key would be copied to be terminated.
  CopyUnits(p, entry->ClassKey.constData(), key);
  p += 2 * key;
  CopyUnits(p, name.data(), name.size());
}

TkvgObjectEntry* TkvObjectTable::BeginEntry(TkvgObjectEntry* parent, const QString& key, QStringView name,
                                            quint16 version, qint32 objectId) {
  TkvgObjectEntry* entry = NextWriting(parent);
  // Records of one class follow one another: the key they share is not counted again.
  if (entry->ClassKey.constData() != key.constData() || entry->ClassKey.size() != key.size()) entry->ClassKey = key;
  entry->ClassVersion = version;
  entry->ObjectId = objectId;
  // The array records go to stays for the whole save unless the stream takes the table's
  // data back meanwhile.
  if (!FTarget || FTargetStreamed != TargetStreamed()) {
    FTarget = Target();
    FTargetArray = &FTarget->buffer();
    FTargetStreamed = TargetStreamed();
    FTargetPos = FTarget->pos();
    FTargetEnd = FTargetArray->size();
  }
  const qint64 head = RecordHeaderSize + 2 * (qint64(key.size()) + name.size());
  if (head > std::numeric_limits<qint32>::max()) RaiseStream(KVG_ERR_WRITE);
  entry->Offset = FTargetEnd;
  // Room for the data too, and the array lengthened by much more at a time: it is cut to
  // what the records hold only when they are done (SettleData), not record by record.
  const qint64 room = head + TkvgStreamHelper::kSpareRoom;
  if (FTargetEnd + room > FTargetArray->size()) {
    KvgExtend(*FTargetArray, FTargetEnd, std::max(room, TkvgStreamHelper::kSpareGrowth));
  }
  PutHeader(FTargetArray->data() + FTargetEnd, entry, name);
  FDataAt = FTargetEnd + head;
  if (!entry->Writer) entry->Writer = FSpareWriter ? std::move(FSpareWriter) : std::make_unique<TkvgStreamHelper>(FTarget);
  entry->Writer->WriteInto(FTarget, FDataAt);
  return entry;
}

void TkvObjectTable::EndEntry(TkvgObjectEntry* entry) {
  try {
    // The stream took the table's data back meanwhile: the record is gone with it.
    if (!FTarget || FTargetStreamed != TargetStreamed() || entry->Offset != FTargetEnd) RaiseStream(KVG_ERR_WRITE);
    TkvgStreamHelper& w = *entry->Writer;
    qint64 end;
    if (w.IsWritingInto()) {
      end = w.EndInto();
    } else {
      // The class wrote through the device, which moved.
      end = w.Stream()->pos();
      FTarget->seek(FTargetPos);
    }
    if (end > FTargetArray->size() || end < FDataAt || end - entry->Offset > std::numeric_limits<qint32>::max()) {
      RaiseStream(KVG_ERR_WRITE);
    }
    entry->DataSize = qint32(end - FDataAt);
    qToLittleEndian(entry->DataSize, FTargetArray->data() + entry->Offset + 22);
    FTargetEnd = end;
  } catch (...) {
    DropEntry(entry);
    throw;
  }
  ++Count;
  entry->Offset = -1;
}

void TkvObjectTable::DropEntry(TkvgObjectEntry* entry) {
  if (!entry) return;
  if (entry->Offset >= 0 && FTarget) {
    if (FTarget->pos() != FTargetPos) FTarget->seek(FTargetPos);
    if (FTargetArray->size() > entry->Offset) FTargetArray->truncate(qsizetype(entry->Offset));
    FTargetEnd = std::min(FTargetEnd, entry->Offset);
  }
  entry->Offset = -1;
  ReleaseEntry(entry);
}

void TkvObjectTable::SettleData() {
  if (FTarget && FTargetArray->size() > FTargetEnd) FTargetArray->resize(qsizetype(FTargetEnd));
  // Whatever comes next finds the array anew.
  FTarget = nullptr;
  FTargetArray = nullptr;
  FTargetEnd = -1;
}

void TkvObjectTable::ReleaseEntry(TkvgObjectEntry* entry) {
  if (!entry) return;
  if (entry == FReading.get()) {
    // The record read keeps its data buffer and reader for the next one.
    if (entry->Index < FPlaceCount) Place(entry->Index).Object = entry->Object;
    return;
  }
  if (!FSpareData && entry->Data) FSpareData = std::move(entry->Data);
  if (!FSpareWriter && entry->Writer) FSpareWriter = std::move(entry->Writer);
  entry->Writer.reset();
  entry->Data.reset();
}

TkvgObjectEntry* TkvObjectTable::ReadEntry() {
  QBuffer* data = Data();
  if (!data) return nullptr;
  const QByteArray& bytes = data->data();
  // Records are read with a cursor of the table's own, from where its data stood at the
  // first record; the data device is not moved record by record.
  if (FPlaceCount == 0) FReadAt = data->pos();
  const qint64 at = FReadAt;
  const qint64 left = bytes.size() - at;
  if (at < 0 || left < RecordHeaderSize) RaiseStream(KVG_ERR_READ);
  const char* header = bytes.constData() + at;
  // Records are read front to back while objects are made between them: the bytes a few
  // records on are asked for ahead, so that reading them does not wait on memory.
  __builtin_prefetch(header + 512);
  __builtin_prefetch(header + 576);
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
  const qint64 size = RecordHeaderSize + keyBytes + nameBytes + dataSize;
  if (size > left) RaiseStream(KVG_ERR_READ);
  // A parent must be an earlier record: anything else would make a ring or dangle.
  if (parentIndex >= FPlaceCount) throw Exception(Format(kvsIndexOutOfBoundsDot, {parentIndex}));
  if (FPlaceCount == qint32(FPlaceBlocks.size()) * kPlaceBlock) {
    FPlaceBlocks.push_back(static_cast<TPlace*>(KvXMLPool::Allocate(kPlaceBlock * sizeof(TPlace))));
  }
  TkvgObjectEntry* entry = Fresh(FReading);
  entry->ClassVersion = classVersion;
  entry->Reserved = reserved;
  entry->ObjectId = objectId;
  entry->ParentIndex = parentIndex;
  if (parentIndex >= 0) {
    const TPlace& parent = Place(parentIndex);
    entry->ParentObject = parent.Object;
    entry->Depth = parent.Depth + 1;
  }
  Place(FPlaceCount++) = {nullptr, entry->Depth};
  const char* p = header + RecordHeaderSize;
  if (keyLength > 0) {
    // Records of one class follow one another: their key is shared, not made again.
    if (FLastKeyBytes.size() != keyBytes || !SameBytes(FLastKeyBytes.constData(), p, size_t(keyBytes))) {
      FLastKeyBytes = QByteArray(p, qsizetype(keyBytes));
      FLastKey = QString(qsizetype(keyLength), Qt::Uninitialized);
      CopyUnits(FLastKey.data(), p, keyLength);
    }
    if (!entry->ClassKey.isSharedWith(FLastKey)) entry->ClassKey = FLastKey;
    p += keyBytes;
  } else {
    entry->ClassKey = QString();
  }
  if (nameLength > 0) {
    entry->Name = ReadName(p, nameLength);
    p += nameBytes;
  } else {
    entry->Name = QString();
  }
  entry->DataSize = dataSize;
  FReadAt = at + size;
  if (!entry->Data) entry->Data = FSpareData ? std::move(FSpareData) : std::make_unique<QBuffer>();
  if (!entry->Data->isOpen()) entry->Data->open(QIODevice::ReadWrite);
  if (!entry->Writer) {
    entry->Writer = FSpareWriter ? std::move(FSpareWriter) : std::make_unique<TkvgStreamHelper>(entry->Data.get());
  }
  // A view of the table's bytes, which outlive the record's use; a write would copy.
  // Every record reads through its reader: one without data raises at its first read.
  entry->Writer->ReadView(entry->Data.get(), p, dataSize);
  return entry;
}

QString TkvObjectTable::ReadName(const char* p, qint32 length) {
  // Blocks of 16 KiB: a name that outlives the rest of its load keeps no more than that.
  constexpr qsizetype kBlockChars = 8192;
  constexpr qsizetype kOwnBlockChars = kBlockChars / 16;
  // Each name ends in a zero in its block, as every text of its own does (utf16()).
  const qsizetype need = qsizetype(length) + 1;
  if (need > kOwnBlockChars) {
    QString text(qsizetype(length), Qt::Uninitialized);
    qFromLittleEndian<quint16>(p, length, text.data());
    return text;
  }
  if (FNameBlock.capacity() - FNameBlockUsed < need) {
    FNameBlock = QString();
    FNameBlock.reserve(kBlockChars);
    FNameBlockUsed = 0;
  }
  // The block itself stays empty: what it holds lies beyond its size, the names' own.
  QString::DataPointer name = FNameBlock.data_ptr();
  char16_t* at = name.data() + FNameBlockUsed;
  CopyUnits(at, p, length);
  at[length] = 0;
  FNameBlockUsed += need;
  name.setBegin(at);
  name.size = length;
  return QString(std::move(name));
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
  StreamTableData(FObjectTable.get());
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
  if (FObjectTable && FObjectTable->Count > 0) {
    if (CloseStreamed(FObjectTable.get())) TableList()->AddStored(FObjectTable.get());
    else TableList()->AddCopy(FObjectTable.get());
  }
  if (FFontTable && FFontTable->FontCount() > 0) TableList()->AddCopy(FFontTable.get());
  TkvgCustomStream::DoEndWrite();
}

void TkvgStream::DoClose() {
  // An abandoned save leaves no room to spare behind in the caller's buffer.
  if (FObjectTable) FObjectTable->SettleData();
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
