/*
 * Reads and writes named table blocks in a container over a QIODevice, built on a helper that
 * turns values into little-endian bytes. The helper is in one of three states: through the device,
 * over a borrowed view, or straight into a memory buffer's array. Settle carries its position back
 * to the device before the device is used again. A write session runs from BeginWrite through Add
 * and CloseTable, or a streamed block, to Close, which appends the list and then completes the
 * header. A read session loads the list in BeginRead, and Open or ReadTable then fetch single
 * blocks by their recorded offset and size.
 */
#include "graphics/engine/kv_gfile.h"

#include "core/kv_convert.h"
#include "graphics/engine/kv_gconsts.h"

#include <QBuffer>
#include <QDateTime>
#include <QIODevice>
#include <QtEndian>

#include <cstring>
#include <limits>

namespace {

[[noreturn]] void RaiseFile(const char* text) { throw Exception(QString::fromUtf8(text)); }

// In the stream each marker is followed by one NUL, so this one takes 10 + 1 = 11 bytes. Code that
// works out where a block's data starts adds that 1 itself.
const QByteArray kTableData = QByteArrayLiteral("TABLE_DATA");
const QByteArray kEndTableData = QByteArrayLiteral("END_TABLE_DATA");
const QByteArray kTableList = QByteArrayLiteral("TABLE_LIST");
const QByteArray kEndTableList = QByteArrayLiteral("END_TABLE_LIST");
// Version, flags, name count, offset, size, reserved, count, created, comment count, end.
constexpr qint64 kMinEntryBytes = 4 + 4 + 4 + 8 + 8 + 8 + 4 + 8 + 4 + 4;
// WriteHeader must produce exactly this many bytes, 12 reserved + 8 for the list position + 4 for
// the completion value, because the header is later overwritten in place and must not touch the
// data after it.
constexpr int kHeaderBytes = 24;

template <class T>
T ReadLE(TkvgStreamHelper& h) {
  T value;
  h.ReadBuffer(&value, sizeof value);
  return qFromLittleEndian(value);
}

template <class T>
void WriteLE(TkvgStreamHelper& h, T value) {
  value = qToLittleEndian(value);
  h.WriteBuffer(&value, sizeof value);
}

// A memory buffer open for the access, outside a transaction; null otherwise.
QBuffer* MemoryBuffer(QIODevice* device, QIODevice::OpenModeFlag access) {
  auto* memory = qobject_cast<QBuffer*>(device);
  return memory && (memory->openMode() & access) && !memory->isTransactionStarted() ? memory : nullptr;
}

// One clock for the whole process, built at first use. While it is empty, Now falls back to the
// local time, so SetClock with an empty function restores that.
TkvFileTable::TClock& ClockSource() {
  static TkvFileTable::TClock clock;
  return clock;
}

}  // namespace

// With a capacity of 100 and an end of 101, 200 bytes are reserved but the size becomes just 101.
// Bytes added by the resize are not initialised, so the caller has to fill them. The pointer is
// good only until the array next grows or is reassigned.
char* KvgExtend(QByteArray& bytes, qint64 at, qint64 n) {
  const qint64 end = at + n;
  if (at < 0 || n < 0 || end > std::numeric_limits<qsizetype>::max()) RaiseFile(KVG_ERR_WRITE);
  if (bytes.size() < end) {
    // Doubling: a buffer written record by record is copied a bounded number of times.
    if (bytes.capacity() < end) bytes.reserve(qsizetype(std::max<qint64>(end, 2 * bytes.capacity())));
    bytes.resize(qsizetype(end));
  }
  return bytes.data() + at;
}

// --- TkvgStreamHelper

TkvgStreamHelper::TkvgStreamHelper(QIODevice* stream) : FStream(stream) {
  if (!stream) RaiseFile(KVG_ERR_UNKNOWN_STREAM);
}

// The old position is dropped without Settle, so a caller who still needs the previous device at
// the helper's position asks for Stream first.
void TkvgStreamHelper::SetStream(QIODevice* stream) {
  if (!stream) RaiseFile(KVG_ERR_UNKNOWN_STREAM);
  FStream = stream;
  FMemory = nullptr;
  FMode = kDevice;
}

void TkvgStreamHelper::ReadViewAnew(QBuffer* device, const char* data, qint64 size) {
  SetStream(device);
  FMemory = device;
  FMode = kView;
  FView = FAt = data;
  FEnd = data + std::max<qint64>(size, 0);
}

// The position stays -1 until the first write, when Room takes it from the device. The caller can
// therefore still move the device between this call and that write.
void TkvgStreamHelper::WriteInto(QBuffer* device) {
  SetStream(device);
  FMemory = device;
  FArray = &device->buffer();
  FMode = kInto;
  FInto = -1;
  FSpare = false;
}

// WriteInto resets the position and the spare flag, so both are set after it.
void TkvgStreamHelper::WriteIntoAt(QBuffer* device, qint64 at) {
  WriteInto(device);
  FInto = at;
  FSpare = true;
}

// Without room to spare the array ends where the writing ended: after rewriting 60 bytes of a
// 100-byte array, the old 40-byte tail is cut off. If nothing was written yet, the cut is made at
// the device's own position.
qint64 TkvgStreamHelper::EndIntoSlow() {
  if (FMode != kInto) return Stream()->pos();
  if (FInto < 0) FInto = FMemory->pos();
  if (!FSpare && FArray->size() > FInto) FArray->resize(qsizetype(FInto));
  return FInto;
}

// Leaves the direct modes for good by giving the device the helper's contents and position. A view
// of 40 bytes with 12 read becomes a device of 40 bytes at position 12. The device's array then
// only borrows the view's bytes, so they must outlive its use as well.
void TkvgStreamHelper::Settle() {
  if (FMode == kView) {
    // The device shows the view, as a record's data read from memory always has.
    FMemory->buffer() = QByteArray::fromRawData(FView, qsizetype(FEnd - FView));
    FMemory->seek(FAt - FView);
  } else if (FMode == kInto && FInto >= 0) {
    // This has to run while the mode is still kInto, since EndInto would otherwise just report the
    // device's position and cut nothing.
    EndInto();
    FMemory->seek(FInto);
  }
  FMode = kDevice;
  FMemory = nullptr;
  FArray = nullptr;
}

// With room to spare, 8 bytes at position 1000 of a 1000-byte array grow it to 66536 bytes, and
// the next small writes need no growth at all. Without it the array becomes 1008 bytes. In both
// cases the position moves to 1008.
char* TkvgStreamHelper::Room(qint64 n) {
  if (FInto < 0) FInto = FMemory->pos();
  const qint64 end = FInto + n;
  // Where the array is long enough already (its room to spare) nothing grows it.
  if (end > FArray->size()) KvgExtend(*FArray, FInto, FSpare ? std::max<qint64>(n, kSpareGrowth) : n);
  char* p = FArray->data() + FInto;
  FInto = end;
  return p;
}

// While writing into an array with room to spare, the result counts that room too, not just
// written bytes.
qint64 TkvgStreamHelper::BytesLeft() const {
  if (FMode == kView) return FEnd - FAt;
  if (FMode == kInto && FInto >= 0) return std::max<qint64>(0, FMemory->size() - FInto);
  return std::max<qint64>(0, FStream->size() - FStream->pos());
}

// Dividing the bytes left, rather than multiplying the count, keeps a huge count from overflowing.
// With 39 bytes left and items of 8, 39 / 8 gives 4, so a count of 5 is refused; with 40 bytes
// left it passes. An item size below 1 is taken as 1.
void TkvgStreamHelper::CheckCountSlow(qint64 count, qint64 itemSize) const {
  if (count < 0 || (count > 0 && count > BytesLeft() / std::max<qint64>(1, itemSize))) RaiseFile(KVG_ERR_READ);
}

void TkvgStreamHelper::ReadBufferSlow(void* buffer, qint64 n) {
  if (n <= 0 || !buffer) return;
  // A view too short fails as the device would.
  if (FMode == kView) RaiseFile(KVG_ERR_READ);
  if (FMode != kDevice) Settle();
  TkvgCustomStream::ReadBuffer(FStream, buffer, n);
}

void TkvgStreamHelper::WriteBufferSlow(const void* buffer, qint64 n) {
  if (n <= 0 || !buffer) return;
  if (FMode != kDevice) Settle();
  TkvgCustomStream::WriteBuffer(FStream, buffer, n);
}

// The result points into the buffer's own array, so it has to be used before that array is
// changed. On null nothing was consumed, and the caller can read the same bytes with ReadBuffer.
const char* TkvgStreamHelper::ReadInPlaceSlow(qint64 n) {
  if (FMode == kView) RaiseFile(KVG_ERR_READ);
  if (FMode != kDevice) Settle();
  QBuffer* memory = MemoryBuffer(FStream, QIODevice::ReadOnly);
  if (!memory) return nullptr;
  const qint64 at = memory->pos();
  if (n < 0 || n > memory->size() - at) RaiseFile(KVG_ERR_READ);
  memory->seek(at + n);
  return memory->data().constData() + at;
}

char* TkvgStreamHelper::WriteInPlaceSlow(qint64 n) {
  if (FMode != kDevice) Settle();
  QBuffer* memory = MemoryBuffer(FStream, QIODevice::WriteOnly);
  if (!memory) return nullptr;
  if (n < 0) RaiseFile(KVG_ERR_WRITE);
  const qint64 at = memory->pos();
  // The array is lengthened before the seek, so that the new position already lies within the
  // buffer.
  char* p = KvgExtend(memory->buffer(), at, n);
  memory->seek(at + n);
  return p;
}

quint8 TkvgStreamHelper::ReadByte() {
  quint8 value = 0;
  ReadBuffer(&value, 1);
  return value;
}

void TkvgStreamHelper::WriteByte(quint8 value) { WriteBuffer(&value, 1); }
qint32 TkvgStreamHelper::ReadInt32() { return ReadLE<qint32>(*this); }
void TkvgStreamHelper::WriteInt32(qint32 value) { WriteLE(*this, value); }
qint64 TkvgStreamHelper::ReadInt64() { return ReadLE<qint64>(*this); }
void TkvgStreamHelper::WriteInt64(qint64 value) { WriteLE(*this, value); }

// The value travels as an integer of the same width, so any byte swapping is done on the integer
// and the float is formed only from bits in host order.
float TkvgStreamHelper::ReadSingle() {
  const quint32 bits = ReadLE<quint32>(*this);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void TkvgStreamHelper::WriteSingle(float value) {
  quint32 bits;
  std::memcpy(&bits, &value, sizeof bits);
  WriteLE(*this, bits);
}

double TkvgStreamHelper::ReadDouble() {
  const quint64 bits = ReadLE<quint64>(*this);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void TkvgStreamHelper::WriteDouble(double value) {
  quint64 bits;
  std::memcpy(&bits, &value, sizeof bits);
  WriteLE(*this, bits);
}

TPoint3 TkvgStreamHelper::ReadPoint3() {
  TPoint3 p;
  p.X = ReadDouble();
  p.Y = ReadDouble();
  p.Z = ReadDouble();
  return p;
}

void TkvgStreamHelper::WritePoint3(const TPoint3& p) {
  WriteDouble(p.X);
  WriteDouble(p.Y);
  WriteDouble(p.Z);
}

qint32 TkvgStreamHelper::ReadColor() {
  const quint8 format = ReadByte();
  if (format != 1) throw Exception(Format(QString::fromUtf8(KVG_ERR_UNKNOWN_COLOR_FORMAT), {int(format)}));
  return ReadInt32();
}

void TkvgStreamHelper::WriteColor(qint32 color) {
  WriteByte(1);
  WriteInt32(color);
}

void TkvgStreamHelper::ReadStipple(quint16& pattern, qint32& factor) {
  const quint8 format = ReadByte();
  if (format != 1) throw Exception(Format(QString::fromUtf8(KVG_ERR_UNKNOWN_STIPPLE_FORMAT), {int(format)}));
  pattern = ReadLE<quint16>(*this);
  factor = ReadInt32();
}

void TkvgStreamHelper::WriteStipple(quint16 pattern, qint32 factor) {
  WriteByte(1);
  WriteLE(*this, pattern);
  WriteInt32(factor);
}

void TkvgStreamHelper::WriteString(const QString& text, bool withCount) {
  if (withCount) WriteInt32(qint32(text.size()));
  if (text.isEmpty()) return;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
  WriteBuffer(text.constData(), qint64(text.size()) * 2);
#else
  for (QChar c : text) WriteLE(*this, c.unicode());
#endif
}

// The count is in UTF-16 units, so 10 of them need 20 bytes. That is checked before the string is
// allocated, and the characters are then read straight into it. A count of zero reads no further
// bytes.
QString TkvgStreamHelper::ReadString(qint32 count) {
  if (count < 0) count = ReadInt32();
  if (count < 0) RaiseFile(KVG_ERR_READ);
  if (count == 0) return {};
  CheckCount(count, 2);
  QString text(count, Qt::Uninitialized);
  ReadBuffer(text.data(), qint64(count) * 2);
#if Q_BYTE_ORDER != Q_LITTLE_ENDIAN
  for (QChar& c : text) c = QChar(qFromLittleEndian(c.unicode()));
#endif
  return text;
}

void TkvgStreamHelper::WriteAnsi(const QByteArray& text, bool withNul) {
  if (text.isEmpty()) return;
  WriteBuffer(text.constData(), text.size());
  if (withNul) WriteByte(0);
}

// A length of zero reads nothing, not even the NUL, which mirrors WriteAnsi writing nothing for an
// empty text. A byte other than NUL after the text means the reading is out of step, and it
// raises.
QByteArray TkvgStreamHelper::ReadAnsi(qint32 n, bool withNul) {
  if (n <= 0) return {};
  CheckCount(n, 1);
  QByteArray text(n, Qt::Uninitialized);
  ReadBuffer(text.data(), n);
  if (withNul && ReadByte() != 0) RaiseFile(KVG_ERR_READ);
  return text;
}

void TkvgStreamHelper::ExpectInt32(qint32 value) {
  if (ReadInt32() != value) RaiseFile(KVG_ERR_INVALID_FORMAT);
}

void TkvgStreamHelper::ExpectAnsi(const QByteArray& text, bool withNul) {
  if (text.isEmpty()) return;
  if (ReadAnsi(qint32(text.size()), withNul) != text) RaiseFile(KVG_ERR_INVALID_FORMAT);
}

// --- TkvFileTable

TkvFileTable::TkvFileTable(TCollection* collection) : TCollectionItem(collection), Created(Now()) {}

TkvFileTable::~TkvFileTable() = default;

// Leaves an empty buffer, open for reading and writing, at position 0. An existing QBuffer object
// is reused, so a pointer from Data survives this call, though not FreeData.
void TkvFileTable::ResetData() {
  if (!FData) {
    FData = std::make_unique<QBuffer>();
  } else {
    // QBuffer does not accept setData while it is open, so it is closed first. The view is also
    // dropped before FShared, whose bytes it may be using.
    FData->close();
    FData->setData(QByteArray());
  }
  FShared = QByteArray();
  FData->open(QIODevice::ReadWrite);
}

// The buffer borrows its bytes from FShared, which holds a reference to the array and keeps them
// alive. Offset and size are not checked here: the caller must have shown that the range lies
// inside the array.
void TkvFileTable::ShareData(const QByteArray& whole, qint64 offset, qint64 size) {
  ResetData();
  FShared = whole;
  FData->buffer() = QByteArray::fromRawData(FShared.constData() + offset, qsizetype(size));
  FData->seek(0);
}

void TkvFileTable::FreeData() {
  FData.reset();
  FShared = QByteArray();
}

// Created, IsNew and the data itself stay as they were. An entry made by AddStored therefore keeps
// the creation time its constructor gave it.
void TkvFileTable::AssignEntry(const TkvFileTable* other) {
  if (!other || other == this) return;
  Name = other->Name;
  Version = other->Version;
  Count = other->Count;
  Flags = other->Flags;
  Comment = other->Comment;
  Size = other->Size;
  Reserved = other->Reserved;
  Offset = other->Offset;
}

void TkvFileTable::SetClock(TClock clock) { ClockSource() = std::move(clock); }

TDateTime TkvFileTable::Now() {
  if (const TClock& clock = ClockSource()) return clock();
  return NowAsDateTime();
}

// --- TkvFileTableList

TkvFileTable* TkvFileTableList::Find(const QString& name) const {
  if (name.isEmpty()) return nullptr;
  for (int i = 0; i < FItems.Count(); ++i) {
    TkvFileTable* table = FItems.GetItem(i);
    if (table->Name.compare(name, Qt::CaseInsensitive) == 0) return table;
  }
  return nullptr;
}

void TkvFileTableList::CheckNewName(const QString& name) const {
  if (name.isEmpty()) RaiseFile(KVG_ERR_UNKNOWN_TABLE_NAME);
  if (Find(name)) throw Exception(Format(QString::fromUtf8(KVG_ERR_TABLE_EXISTS), {name}));
}

TkvFileTable* TkvFileTableList::Add(const QString& name) {
  CheckNewName(name);
  TkvFileTable* table = FItems.Add();
  table->Name = name;
  table->IsNew = true;
  table->ResetData();
  return table;
}

TkvFileTable* TkvFileTableList::AddCopy(TkvFileTable* table) {
  if (!table) return nullptr;
  // The name is checked before anything is stored, so a duplicate raises without leaving a block
  // in the stream that no entry points to.
  CheckNewName(table->Name);
  if (!StoreTable(table)) return nullptr;
  return AddStored(table);
}

TkvFileTable* TkvFileTableList::AddStored(TkvFileTable* table) {
  if (!table) return nullptr;
  CheckNewName(table->Name);
  TkvFileTable* entry = FItems.Add();
  entry->AssignEntry(table);
  return entry;
}

void TkvFileTableList::LoadData(TkvFileTable* into, const TkvFileTable* from) {
  // Size and offset are passed by value, which lets Open use one table as both source and target.
  // The seek afterwards is needed because copying into the data leaves the position at its end.
  FOwner->ReadTableData(into, from->Size, from->Offset);
  into->Data()->seek(0);
}

TkvFileTable* TkvFileTableList::Open(const QString& name) {
  if (name.isEmpty()) RaiseFile(KVG_ERR_UNKNOWN_TABLE_NAME);
  TkvFileTable* table = Find(name);
  if (!table || table->Size == 0) return nullptr;
  LoadData(table, table);
  table->DataLoaded();
  return table;
}

bool TkvFileTableList::ReadTable(TkvFileTable* table) {
  if (!table) return false;
  if (table->Name.isEmpty()) RaiseFile(KVG_ERR_UNKNOWN_TABLE_NAME);
  TkvFileTable* entry = Find(table->Name);
  if (!entry || entry->Size == 0) return false;
  LoadData(table, entry);
  // The fields are taken over only once the data has been read, so a failed read leaves them
  // unchanged. DataLoaded comes last and can rely on both.
  table->AssignEntry(entry);
  table->DataLoaded();
  return true;
}

// Tables of another collection are ignored. A new table with data is stored and stays in the list
// with its data released. A new table without data is deleted, so the caller's pointer is dead
// after the call.
void TkvFileTableList::CloseTable(TkvFileTable* table) {
  if (!table || table->Collection() != &FItems) return;
  if (table->IsNew && table->Data() && table->Data()->size() > 0) {
    StoreTable(table);
    table->FreeData();
  } else if (table->IsNew) {
    delete table;
  } else {
    table->FreeData();
  }
}

// The data is settled first because its length becomes the table's Size. Empty data gives Size 0
// and Offset -1, and the answer is false.
bool TkvFileTableList::StoreTable(TkvFileTable* table) {
  table->SettleData();
  if (!table->Data()) return false;
  table->Data()->seek(0);
  table->Size = table->Data()->size();
  table->Offset = FOwner->WriteTableData(table->Data());
  return table->Offset >= 0;
}

// ReadList takes the fields in exactly this order, so a change here needs the same change there
// and in kMinEntryBytes. The -1 after each entry lets the reader notice at once that it has lost
// its place.
void TkvFileTableList::WriteList() {
  TkvgStreamHelper h(FOwner->Stream());
  h.WriteAnsi(kTableList, true);
  h.WriteInt32(Version);
  h.WriteInt32(Flags);
  h.WriteInt32(FItems.Count());
  for (int i = 0; i < FItems.Count(); ++i) {
    const TkvFileTable* t = FItems.GetItem(i);
    h.WriteInt32(t->Version);
    h.WriteInt32(t->Flags);
    h.WriteString(t->Name, true);
    h.WriteInt64(t->Offset);
    h.WriteInt64(t->Size);
    h.WriteInt64(t->Reserved);
    h.WriteInt32(t->Count);
    h.WriteDouble(t->Created);
    h.WriteString(t->Comment, true);
    h.WriteInt32(-1);
  }
  h.WriteAnsi(kEndTableList, true);
}

void TkvFileTableList::ReadList() {
  Clear();
  try {
    TkvgStreamHelper h(FOwner->Stream());
    h.ExpectAnsi(kTableList, true);
    Version = h.ReadInt32();
    Flags = h.ReadInt32();
    const qint32 count = h.ReadInt32();
    // An entry takes at least 56 bytes, its two strings being empty, so 5600 bytes left allow at
    // most 100 entries.
    h.CheckCount(count, kMinEntryBytes);
    for (qint32 i = 0; i < count; ++i) {
      TkvFileTable* t = FItems.Add();
      t->Version = h.ReadInt32();
      t->Flags = h.ReadInt32();
      t->Name = h.ReadString();
      t->Offset = h.ReadInt64();
      t->Size = h.ReadInt64();
      t->Reserved = h.ReadInt64();
      t->Count = h.ReadInt32();
      t->Created = h.ReadDouble();
      t->Comment = h.ReadString();
      h.ExpectInt32(-1);
    }
    h.ExpectAnsi(kEndTableList, true);
  } catch (const std::exception& e) {
    // A list read halfway is not kept: after a failure it is empty, and the message goes on as an
    // Exception.
    Clear();
    throw Exception(ExceptionMessage(e));
  }
}

// --- TkvgFile

bool TkvgFile::BeginWrite() {
  if (FActive) RaiseFile(KVG_ERR_FILE_IS_ACTIVE);
  FActive = true;
  bool ok = false;
  try {
    ok = DoBeginWrite();
  } catch (...) {
    ok = false;
  }
  if (!ok) {
    try {
      Close();
    } catch (...) {
    }
    return false;
  }
  // Set only after the opening succeeded, so the Close of a failed opening skips DoEndWrite and
  // does not mark the container complete.
  FWriting = true;
  return FActive;
}

bool TkvgFile::BeginRead() {
  if (FActive) RaiseFile(KVG_ERR_FILE_IS_ACTIVE);
  FActive = true;
  bool ok = false;
  try {
    ok = DoBeginRead();
  } catch (const std::exception& e) {
    const QString message = ExceptionMessage(e);
    try {
      Close();
    } catch (...) {
    }
    throw Exception(message);
  }
  if (!ok) Close();
  return FActive;
}

// The flags are reset by a destructor on leaving the function, also when a step throws, so the
// object can be opened again. If DoEndWrite fails, DoClose still runs before the error goes on to
// the caller.
void TkvgFile::Close() {
  if (!FActive) return;
  struct TReset {
    TkvgFile* File;
    ~TReset() {
      File->FActive = false;
      File->FWriting = false;
    }
  } reset{this};
  if (FWriting) {
    try {
      DoEndWrite();
    } catch (...) {
      DoClose();
      throw;
    }
  }
  DoClose();
}

// With FWriting cleared, Close skips DoEndWrite. The header then keeps the Completed value of 0
// from DoBeginWrite, which DoBeginRead refuses.
void TkvgFile::Abandon() {
  if (!FActive) return;
  FWriting = false;
  Close();
}

// --- TkvgCustomStream

TkvgCustomStream::~TkvgCustomStream() {
  try {
    // Closing has to happen here, because once the base destructor runs the overrides of
    // DoEndWrite and DoClose are no longer reached.
    Close();
  } catch (...) {
    // A destructor cannot report; the caller's own Close would have.
  }
}

void TkvgCustomStream::SetStream(QIODevice* stream) {
  if (stream == FStream) return;
  Close();
  FStream = stream;
}

TkvFileTableList* TkvgCustomStream::TableList() {
  if (!FTableList) FTableList = std::make_unique<TkvFileTableList>(this);
  return FTableList.get();
}

void TkvgCustomStream::FreeTableList() { FTableList.reset(); }

void TkvgCustomStream::ReadBuffer(QIODevice* stream, void* buffer, qint64 n) {
  if (!stream) RaiseFile(KVG_ERR_UNKNOWN_STREAM);
  if (n <= 0 || !buffer) return;
  if (stream->read(static_cast<char*>(buffer), n) != n) RaiseFile(KVG_ERR_READ);
}

void TkvgCustomStream::WriteBuffer(QIODevice* stream, const void* buffer, qint64 n) {
  if (!stream) RaiseFile(KVG_ERR_UNKNOWN_STREAM);
  if (n <= 0 || !buffer) return;
  if (stream->write(static_cast<const char*>(buffer), n) != n) RaiseFile(KVG_ERR_WRITE);
}

// A table streamed before is taken back first, even when the answer turns out false. No byte is
// written yet: the marker waits for the first request for the array, so a table that stays empty
// leaves no trace in the stream.
bool TkvgCustomStream::StreamTableData(TkvFileTable* table) {
  TakeBackStreamed();
  QBuffer* memory = FStream ? MemoryBuffer(FStream, QIODevice::WriteOnly) : nullptr;
  if (!table || !memory) return false;
  FStreamed = table;
  FStreamedInto = memory;
  FStreamedAt = -1;
  return true;
}

QByteArray* TkvgCustomStream::StreamedBytes(const TkvFileTable* table) {
  QBuffer* memory = StreamedBuffer(table);
  return memory ? &memory->buffer() : nullptr;
}

QBuffer* TkvgCustomStream::StreamedBuffer(const TkvFileTable* table) {
  if (!table || table != FStreamed) return nullptr;
  if (FStreamedAt < 0) {
    // Blocks go at the end of the stream, as WriteTableData puts them.
    QByteArray& bytes = FStreamedInto->buffer();
    FStreamedAt = bytes.size();
    bytes.append(kTableData).append('\0');
  }
  return FStreamedInto;
}

// For a block opened at 100 the data starts at 100 + 10 + 1 = 111. If the array is 161 bytes long,
// Offset becomes 100 and Size 50. Offset names the marker, not the data, because OpenTableData
// expects to find the marker there.
bool TkvgCustomStream::CloseStreamed(TkvFileTable* table) {
  if (!table || table != FStreamed) return false;
  table->SettleData();
  FStreamed = nullptr;
  if (FStreamedAt < 0) return false;
  QByteArray& bytes = FStreamedInto->buffer();
  const qint64 start = FStreamedAt + kTableData.size() + 1;
  // The block's byte count is 32-bit, as for any block.
  if (bytes.size() - start > std::numeric_limits<qint32>::max()) RaiseFile(KVG_ERR_WRITE);
  table->Offset = FStreamedAt;
  table->Size = bytes.size() - start;
  bytes.append(kEndTableData).append('\0');
  return true;
}

// The bytes after the marker are copied into the table's own buffer before the stream is cut back
// to where the marker began. The stream then ends as it did before the block was opened. If no
// block was opened, only the streaming ends.
void TkvgCustomStream::TakeBackStreamed() {
  if (FStreamed) FStreamed->SettleData();
  TkvFileTable* table = std::exchange(FStreamed, nullptr);
  if (!table || FStreamedAt < 0) return;
  QByteArray& bytes = FStreamedInto->buffer();
  const qint64 start = FStreamedAt + kTableData.size() + 1;
  table->ResetData();
  table->Data()->buffer() = bytes.mid(qsizetype(start));
  bytes.truncate(qsizetype(FStreamedAt));
}

qint64 TkvgCustomStream::WriteTableData(QIODevice* source) {
  // An open streamed block sits at the end of the stream, where this block is about to go. It must
  // be taken back before the end is measured, or the new block would land inside its data.
  TakeBackStreamed();
  const qint64 n = source->size() - source->pos();
  if (n < 1) return -1;
  // The block's byte count is 32-bit: a bigger table would be cut, so it is refused.
  if (n > std::numeric_limits<qint32>::max()) RaiseFile(KVG_ERR_WRITE);
  if (!FStream->seek(FStream->size())) RaiseFile(KVG_ERR_WRITE);
  const qint64 position = FStream->pos();
  TkvgStreamHelper h(FStream);
  h.WriteAnsi(kTableData, true);
  // Tables are gathered in memory buffers: copied straight from there, one copy less.
  if (auto* memory = qobject_cast<QBuffer*>(source)) {
    h.WriteBuffer(memory->data().constData() + source->pos(), n);
    source->seek(source->pos() + n);
    h.WriteAnsi(kEndTableData, true);
    return position;
  }
  char chunk[65536];
  // A source of 150000 bytes goes over in pieces of 65536, 65536 and 18928.
  for (qint64 left = n; left > 0;) {
    const qint64 got = source->read(chunk, std::min<qint64>(left, sizeof chunk));
    if (got <= 0) RaiseFile(KVG_ERR_WRITE);
    h.WriteBuffer(chunk, got);
    left -= got;
  }
  h.WriteAnsi(kEndTableData, true);
  return position;
}

// Leaves the stream at the first data byte. The limit on size still counts the closing marker's
// bytes, so a size running into that marker passes here and fails when the caller compares the
// marker.
void TkvgCustomStream::OpenTableData(qint64 size, qint64 offset) {
  if (!FStream) RaiseFile(KVG_ERR_UNKNOWN_STREAM);
  if (offset < 0 || offset > FStream->size() || !FStream->seek(offset)) RaiseFile(KVG_ERR_READ);
  TkvgStreamHelper h(FStream);
  h.ExpectAnsi(kTableData, true);
  // The markers follow the data: a size the rest cannot hold is damage.
  if (size < 0 || size > h.BytesLeft()) RaiseFile(KVG_ERR_READ);
}

void TkvgCustomStream::ReadTableData(TkvFileTable* table, qint64 size, qint64 offset) {
  QBuffer* memory = MemoryBuffer(FStream, QIODevice::ReadOnly);
  const QByteArray whole = memory ? memory->data() : QByteArray();
  // Only an array of its own is kept alive by sharing it; borrowed bytes are copied.
  if (!memory || whole.capacity() < whole.size()) {
    table->ResetData();
    ReadTableData(table->Data(), size, offset);
    return;
  }
  // The closing marker is checked before the bytes are shared, which proves the range that
  // ShareData takes unchecked.
  OpenTableData(size, offset);
  const qint64 at = FStream->pos();
  FStream->seek(at + size);
  TkvgStreamHelper(FStream).ExpectAnsi(kEndTableData, true);
  table->ShareData(whole, at, size);
}

void TkvgCustomStream::ReadTableData(QIODevice* destination, qint64 size, qint64 offset) {
  OpenTableData(size, offset);
  TkvgStreamHelper h(FStream);
  // Into a memory buffer in one piece, without regrowing it.
  if (auto* memory = qobject_cast<QBuffer*>(destination); memory && memory->pos() == memory->size()) {
    QByteArray& bytes = memory->buffer();
    const qint64 at = bytes.size();
    bytes.resize(qsizetype(at + size));
    h.ReadBuffer(bytes.data() + at, size);
    memory->seek(at + size);
    h.ExpectAnsi(kEndTableData, true);
    return;
  }
  char chunk[65536];
  for (qint64 left = size; left > 0;) {
    const qint64 n = std::min<qint64>(left, sizeof chunk);
    h.ReadBuffer(chunk, n);
    if (destination->write(chunk, n) != n) RaiseFile(KVG_ERR_WRITE);
    left -= n;
  }
  h.ExpectAnsi(kEndTableData, true);
}

void TkvgCustomStream::WriteHeader() {
  TkvgStreamHelper h(FStream);
  static const char reserved[12] = {};
  h.WriteBuffer(reserved, sizeof reserved);
  h.WriteInt64(TableListPosition);
  h.WriteInt32(Completed);
}

bool TkvgCustomStream::DoBeginWrite() {
  if (!FStream) RaiseFile(KVG_ERR_UNKNOWN_STREAM);
  TkvgStreamHelper h(FStream);
  WriteLE(h, Signature);
  WriteLE(h, Version);
  TableListPosition = 0;
  Completed = 0;
  // Remembered so that DoEndWrite can return to it. In a container started at 0, signature and
  // version take 8 bytes, the header follows at 8 and the first block can begin at 32.
  HeaderPosition = FStream->pos();
  WriteHeader();
  return true;
}

// The order matters: the list goes out first, and the header that points to it and says -1 is
// written last. If writing the list fails, the header on the device still says incomplete.
void TkvgCustomStream::DoEndWrite() {
  if (FTableList && FTableList->Count() > 0) {
    if (!FStream->seek(FStream->size())) RaiseFile(KVG_ERR_WRITE);
    TableListPosition = FStream->pos();
    FTableList->WriteList();
  }
  Completed = -1;
  if (!FStream->seek(HeaderPosition)) RaiseFile(KVG_ERR_WRITE);
  WriteHeader();
}

bool TkvgCustomStream::DoBeginRead() {
  if (!FStream) RaiseFile(KVG_ERR_UNKNOWN_STREAM);
  TkvgStreamHelper h(FStream);
  // 8 bytes of signature and version plus 24 of header make 32, the least a container can have.
  if (h.BytesLeft() < 8 + kHeaderBytes) RaiseFile(KVG_ERR_READ);
  if (ReadLE<quint32>(h) != KvgfSignature) RaiseFile(KVG_ERR_INVALID_FORMAT);
  const quint32 version = ReadLE<quint32>(h);
  if (!IsVersionSupported(version)) {
    throw Exception(Format(QString::fromUtf8(KVG_ERR_UNSUPPORT_VERSION), {qint64(version)}));
  }
  HeaderPosition = FStream->pos();
  char reserved[12];
  h.ReadBuffer(reserved, sizeof reserved);
  TableListPosition = h.ReadInt64();
  Completed = h.ReadInt32();
  // Only -1 marks a container whose writing reached its end; the 0 written at the start is
  // refused.
  if (Completed != -1) RaiseFile(KVG_ERR_INVALID_FORMAT);
  if (TableListPosition > 0) {
    const qint64 back = FStream->pos();
    if (TableListPosition > FStream->size() || !FStream->seek(TableListPosition)) RaiseFile(KVG_ERR_READ);
    TableList()->ReadList();
    // The list lies elsewhere in the stream, so the position goes back to just after the header,
    // where it also stands when there is no list.
    FStream->seek(back);
  }
  return true;
}

// Freeing the list ends the life of the entries, so pointers from Find, Add or Open must not be
// used afterwards. A table still being streamed is forgotten without its data being taken back.
// Signature returns to its default, so a different one has to be set before each BeginWrite.
void TkvgCustomStream::DoClose() {
  FStreamed = nullptr;
  FStreamedInto = nullptr;
  FStreamedAt = -1;
  FreeTableList();
  Signature = KvgfSignature;
}
