#pragma once
// The engine's container: the signature "KVGF", a 24-byte header rewritten at close,
// table data blocks and, last, the table list that locates them. Positions are
// absolute in the underlying device, so a container written after a prefix reads back
// only at the same place. Every count and length read is held against the bytes left
// before anything is allocated: a damaged container fails with an error, never a huge
// allocation or a long loop.

#include "graphics/engine/kv_geometry.h"
#include "platform/collection.h"
#include "platform/sysutils.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

class QBuffer;
class QIODevice;
class TkvFileTableList;

// --- Primitive reading and writing

// Little-endian values over a device it does not own. The object table's records are read
// and written in place: a record read is a view of the table's bytes, taken without the
// device, and a record written goes straight into its memory buffer's array. Whoever asks
// for the device (Stream) finds it where the helper is, and the helper goes through the
// device from then on.
class TkvgStreamHelper {
public:
  // A null device raises.
  explicit TkvgStreamHelper(QIODevice* stream);
  virtual ~TkvgStreamHelper() = default;

  QIODevice* Stream() {
    if (FMode != kDevice) Settle();
    return FStream;
  }
  // Another device of the same life rules; null raises. Where the helper was in a view or
  // a buffer it wrote into is forgotten.
  void SetStream(QIODevice* stream);
  // Reads take the size bytes at data, which outlive the reading; the device, a memory
  // buffer open for reading and writing, shows them once it is asked for.
  void ReadView(QBuffer* device, const char* data, qint64 size) {
    // The next record's view over the device of the last one, which nobody asked for.
    if (FMode == kView && FMemory == device) {
      FView = FAt = data;
      FEnd = data + std::max<qint64>(size, 0);
      return;
    }
    ReadViewAnew(device, data, size);
  }
  // Writes go into the memory buffer's array from the device's position at the first
  // write on, the array kept as long as what is written; the device itself is not moved
  // until it is asked for.
  void WriteInto(QBuffer* device);
  // As WriteInto, from position at of the array on (the device's position left alone),
  // the array grown with room to spare that the helper never cuts: whoever hands the
  // array out cuts it to what was written.
  void WriteInto(QBuffer* device, qint64 at) {
    if (FMode == kInto && FMemory == device) {
      FInto = at;
      FSpare = true;
      return;
    }
    WriteIntoAt(device, at);
  }
  // Where the next byte goes: in the array written into (cut to it unless it has room to
  // spare), else the device's position.
  qint64 EndInto() {
    if (FMode == kInto && FSpare && FInto >= 0) return FInto;
    return EndIntoSlow();
  }
  // Still writing into the array, not through the device.
  bool IsWritingInto() const { return FMode == kInto; }
  // Bytes an array written into from a given position has at least after a record's
  // header, and grows by at least when that is not enough.
  static constexpr qint64 kSpareRoom = 256;
  static constexpr qint64 kSpareGrowth = 64 * 1024;
  // Bytes between the position and the end.
  qint64 BytesLeft() const;
  // Refuses (KVG_ERR_READ) a count of items of at least itemSize bytes each that the
  // bytes left cannot hold; damaged counts fail here, before any allocation.
  void CheckCount(qint64 count, qint64 itemSize) const {
    if (FMode == kView && count >= 0 && itemSize > 0 && count <= (FEnd - FAt) / itemSize) return;
    CheckCountSlow(count, itemSize);
  }

  // Exactly n bytes, or KVG_ERR_READ / KVG_ERR_WRITE; n <= 0 or no buffer does nothing.
  void ReadBuffer(void* buffer, qint64 n) {
    if (FMode == kView && n > 0 && buffer && n <= FEnd - FAt) {
      std::memcpy(buffer, FAt, size_t(n));
      FAt += n;
      return;
    }
    ReadBufferSlow(buffer, n);
  }
  void WriteBuffer(const void* buffer, qint64 n) {
    if (FMode == kInto && n > 0 && buffer) {
      std::memcpy(FastRoom(n), buffer, size_t(n));
      return;
    }
    WriteBufferSlow(buffer, n);
  }
  // A memory buffer's n bytes at the position, where they lie, with the position moved
  // past them (KVG_ERR_READ when fewer are left); null for any other device.
  const char* ReadInPlace(qint64 n) {
    if (FMode == kView && n >= 0 && n <= FEnd - FAt) {
      const char* p = FAt;
      FAt += n;
      return p;
    }
    return ReadInPlaceSlow(n);
  }
  // Room for n bytes at a memory buffer's position, the buffer grown as needed and the
  // position moved past them; null for any other device. The buffer's signals stay
  // silent: meant for the engine's own record buffers.
  char* WriteInPlace(qint64 n) {
    if (FMode == kInto && n >= 0) return FastRoom(n);
    return WriteInPlaceSlow(n);
  }

  quint8 ReadByte();
  void WriteByte(quint8 value);
  bool ReadBool() { return ReadByte() != 0; }
  void WriteBool(bool value) { WriteByte(value ? 1 : 0); }
  qint32 ReadInt32();
  void WriteInt32(qint32 value);
  qint64 ReadInt64();
  void WriteInt64(qint64 value);
  float ReadSingle();
  void WriteSingle(float value);
  double ReadDouble();
  void WriteDouble(double value);
  TPoint3 ReadPoint3();
  void WritePoint3(const TPoint3& p);
  // Format byte 1, then the colour value.
  qint32 ReadColor();
  void WriteColor(qint32 color);
  // Format byte 1, the pattern, the repeat factor.
  void ReadStipple(quint16& pattern, qint32& factor);
  void WriteStipple(quint16 pattern, qint32 factor);
  // UTF-16 code units, after their int32 count when asked.
  void WriteString(const QString& text, bool withCount);
  // count < 0: the count is read first. A known length, never a maximum.
  QString ReadString(qint32 count = -1);
  // 8-bit characters, then one NUL when asked; an empty text writes nothing.
  void WriteAnsi(const QByteArray& text, bool withNul);
  QByteArray ReadAnsi(qint32 n, bool withNul);
  // A different value or text raises KVG_ERR_INVALID_FORMAT.
  void ExpectInt32(qint32 value);
  void ExpectAnsi(const QByteArray& text, bool withNul);

private:
  enum : quint8 { kDevice, kView, kInto };

  void ReadViewAnew(QBuffer* device, const char* data, qint64 size);
  void CheckCountSlow(qint64 count, qint64 itemSize) const;
  void ReadBufferSlow(void* buffer, qint64 n);
  void WriteBufferSlow(const void* buffer, qint64 n);
  const char* ReadInPlaceSlow(qint64 n);
  char* WriteInPlaceSlow(qint64 n);
  // n bytes more in the array written into; n >= 0.
  char* Room(qint64 n);
  char* FastRoom(qint64 n) {
    // Within the room to spare nothing grows the array.
    if (FInto >= 0 && FInto + n <= FArray->size()) {
      char* p = FArray->data() + FInto;
      FInto += n;
      return p;
    }
    return Room(n);
  }
  void WriteIntoAt(QBuffer* device, qint64 at);
  qint64 EndIntoSlow();
  // The device where the helper is; from here on the helper goes through it.
  void Settle();

  QIODevice* FStream;
  QBuffer* FMemory = nullptr;  // the device, while reading a view or writing into its array
  QByteArray* FArray = nullptr;  // its array, while writing into it
  bool FSpare = false;           // the array may run past what was written
  quint8 FMode = kDevice;
  const char* FView = nullptr;  // the view read: its start, the position, its end
  const char* FAt = nullptr;
  const char* FEnd = nullptr;
  qint64 FInto = -1;  // the position in the array written into; -1 before the first write
};

// Room for n bytes at position at of the array, grown (by doubling its capacity) and
// lengthened as needed; KVG_ERR_WRITE for what no array can hold.
char* KvgExtend(QByteArray& bytes, qint64 at, qint64 n);

// --- Tables

class TkvFileTable : public TCollectionItem {
public:
  explicit TkvFileTable(TCollection* collection = nullptr);
  ~TkvFileTable() override;

  QString Name;
  bool IsNew = false;
  qint64 Offset = -1;
  qint64 Size = 0;
  qint64 Reserved = 0;
  qint32 Flags = 0;
  qint32 Count = 0;
  QString Comment;
  qint32 Version = 1;
  TDateTime Created = 0;

  // Present only while the table is open.
  QBuffer* Data() const { return FData.get(); }
  void ResetData();
  // Data that views size bytes of an array at the offset; the array is kept (shared, so
  // a write on either side copies) while the data lives.
  void ShareData(const QByteArray& whole, qint64 offset, qint64 size);
  void FreeData();
  void AssignEntry(const TkvFileTable* other);
  virtual void DataLoaded() {}
  // Data written ahead of what it holds (room to spare) is cut to what it holds; called
  // before the data is stored or handed on.
  virtual void SettleData() {}

  // Where Created comes from: local time now, unless a test pins it.
  using TClock = std::function<TDateTime()>;
  static void SetClock(TClock clock);
  static TDateTime Now();

private:
  QByteArray FShared;
  std::unique_ptr<QBuffer> FData;
};

class TkvgCustomStream;

class TkvFileTableList {
public:
  explicit TkvFileTableList(TkvgCustomStream* owner) : FOwner(owner) {}

  void Clear() { FItems.Clear(); }
  int Count() const { return FItems.Count(); }
  TkvFileTable* Items(int index) const { return FItems.GetItem(index); }
  // Names ignore case; an empty name finds nothing.
  TkvFileTable* Find(const QString& name) const;
  void CheckNewName(const QString& name) const;
  // A new table to write into Data, then CloseTable.
  TkvFileTable* Add(const QString& name);
  // Stores a table object that is no list entry; null when it held no data.
  TkvFileTable* AddCopy(TkvFileTable* table);
  // The entry of a table object whose data block is written already.
  TkvFileTable* AddStored(TkvFileTable* table);
  // The entry with its data loaded, or null (unknown name, no data).
  TkvFileTable* Open(const QString& name);
  // Fills a table object that is no list entry from the entry of its name.
  bool ReadTable(TkvFileTable* table);
  void CloseTable(TkvFileTable* table);
  bool StoreTable(TkvFileTable* table);
  void WriteList();
  void ReadList();

  qint32 Flags = 0;
  qint32 Version = 1;

private:
  void LoadData(TkvFileTable* into, const TkvFileTable* from);

  TkvgCustomStream* FOwner;
  TTypedCollection<TkvFileTable> FItems;
};

// --- The container

class TkvgFile {
public:
  TkvgFile() = default;
  TkvgFile(const TkvgFile&) = delete;
  TkvgFile& operator=(const TkvgFile&) = delete;
  // Classes that override the Do* steps close in their own destructor.
  virtual ~TkvgFile() = default;

  bool IsActive() const { return FActive; }
  bool IsWriting() const { return FWriting; }
  quint32 Version = 1;

  // A failure of the opening closes the container and answers false.
  bool BeginWrite();
  // A failure of the opening closes the container and raises its message.
  bool BeginRead();
  void Close();
  // Closes without completing a container being written: what was written stays
  // unreadable, so a failed save never passes for a good one.
  void Abandon();
  virtual bool IsVersionSupported(quint32 version) const { return version <= Version; }

protected:
  virtual bool DoBeginWrite() { return true; }
  virtual bool DoBeginRead() { return true; }
  virtual void DoClose() {}
  virtual void DoEndWrite() {}

private:
  bool FActive = false;
  bool FWriting = false;
};

class TkvgCustomStream : public TkvgFile {
public:
  static constexpr quint32 KvgfSignature = 0x4647564B;  // "KVGF"

  TkvgCustomStream() = default;
  ~TkvgCustomStream() override;

  QIODevice* Stream() const { return FStream; }
  // Another device closes the container first. The device stays the caller's.
  void SetStream(QIODevice* stream);
  TkvFileTableList* TableList();
  bool HasTableList() const { return FTableList != nullptr; }

  void ReadBuffer(void* buffer, qint64 n) { ReadBuffer(FStream, buffer, n); }
  void WriteBuffer(const void* buffer, qint64 n) { WriteBuffer(FStream, buffer, n); }
  static void ReadBuffer(QIODevice* stream, void* buffer, qint64 n);
  static void WriteBuffer(QIODevice* stream, const void* buffer, qint64 n);
  // The source from its position to its end as a data block at the end of the
  // stream; its position, or -1 when there is nothing to write.
  qint64 WriteTableData(QIODevice* source);
  void ReadTableData(QIODevice* destination, qint64 size, qint64 offset);
  // The block into the table's data; from a memory buffer the data views its bytes.
  void ReadTableData(TkvFileTable* table, qint64 size, qint64 offset);
  // The table's data is to go straight onto the end of a memory stream, into a data block
  // opened for it with its first bytes, not gathered apart and copied there; false for
  // any other stream. Another table's data written while the block is open takes the
  // table's data back into the table first, so the blocks keep their order. The stream's
  // signals stay silent for the bytes written in place.
  bool StreamTableData(TkvFileTable* table);
  // The array the table's data is appended to, its block opened at the first call; null
  // unless the table's data is streamed.
  QByteArray* StreamedBytes(const TkvFileTable* table);
  // The memory stream whose array that is; null as for StreamedBytes.
  QBuffer* StreamedBuffer(const TkvFileTable* table);
  bool IsStreamed(const TkvFileTable* table) const { return table && table == FStreamed; }
  // Closes the streamed table's block, its Offset and Size those of the block; false
  // unless the table's data is streamed and some was written.
  bool CloseStreamed(TkvFileTable* table);

  quint32 Signature = KvgfSignature;
  qint64 HeaderPosition = 0;
  qint64 TableListPosition = 0;
  qint32 Completed = 0;

protected:
  bool DoBeginWrite() override;
  bool DoBeginRead() override;
  void DoClose() override;
  void DoEndWrite() override;
  void FreeTableList();

private:
  void WriteHeader();
  // Past the block's opening marker, with the size checked against the bytes left.
  void OpenTableData(qint64 size, qint64 offset);
  void TakeBackStreamed();

  QIODevice* FStream = nullptr;
  std::unique_ptr<TkvFileTableList> FTableList;
  TkvFileTable* FStreamed = nullptr;
  QBuffer* FStreamedInto = nullptr;
  qint64 FStreamedAt = -1;  // the streamed block's opening marker; -1 before its first bytes
};
