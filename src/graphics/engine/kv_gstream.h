#pragma once
// The container every drawing and object tree is saved in: the object table (one
// record per stored object, depth-first, a parent before its children) and the font
// table (each face and style once, referred to by index) over the engine container.

#include "graphics/engine/kv_gfile.h"
#include "graphics/engine/kv_fonts.h"

#include <functional>
#include <memory>
#include <vector>

class QBuffer;
class TkvGraphicObject;
class TkvObjectTable;
class TkvgStream;

// One object record. The table hands out one record per depth while writing (a record's
// ancestors stay as they were while it is written) and one while reading: a record is
// used until the next one of its depth is asked for.
struct TkvgObjectEntry {
  TkvObjectTable* Table = nullptr;
  TkvgStream* Stream = nullptr;
  TkvGraphicObject* Object = nullptr;
  TkvGraphicObject* ParentObject = nullptr;
  std::unique_ptr<QBuffer> Data;             // only while the record is written or read
  std::unique_ptr<TkvgStreamHelper> Writer;  // over Data
  QString ClassKey;
  QString Name;
  qint32 Index = 0;
  qint32 ChildCount = 0;
  qint32 ParentIndex = -1;
  qint32 Reserved = 0;
  qint32 ObjectId = -1;
  qint32 DataSize = 0;
  qint32 Depth = 0;
  quint16 ClassVersion = 1;
  qint64 Offset = -1;  // a record written in place: where it starts in the table's array

  ~TkvgObjectEntry();
};

class TkvObjectTable : public TkvFileTable {
public:
  static constexpr int RecordHeaderSize = 26;

  explicit TkvObjectTable(TkvgStream* stream);
  ~TkvObjectTable() override;

  // A record below parent (null: a top record) with an empty data buffer of its own, for a
  // class's data written or read apart from the table.
  TkvgObjectEntry* AddEntry(TkvgObjectEntry* parent);
  int EntryCount() const { return FEntryCount; }
  // The next record of the table's data; null without data. The record's data is read
  // where it lies in the table's, not copied.
  TkvgObjectEntry* ReadEntry();
  // The record to write next, below parent, with nothing gathered apart: its header and
  // texts go onto the end of the table's data (or of the stream it goes to) at once, its
  // data after them through its writer, and EndEntry settles its size. A record that
  // fails is taken back with DropEntry.
  TkvgObjectEntry* BeginEntry(TkvgObjectEntry* parent, const QString& key, QStringView name, quint16 version,
                              qint32 objectId);
  void EndEntry(TkvgObjectEntry* entry);
  void DropEntry(TkvgObjectEntry* entry);
  // The record's data goes back to the table (a record read keeps it for the next one);
  // a record read is known from here on by its Object, the parent of the records that
  // name it.
  void ReleaseEntry(TkvgObjectEntry* entry);
  // The array records are written into runs past the last of them by room to spare
  // until this cuts it.
  void SettleData() override;

private:
  // What a later record needs of an earlier one it names as parent.
  struct TPlace {
    TkvGraphicObject* Object;
    qint32 Depth;
  };

  // Places in blocks small enough for the thread's pool of small objects: a table of many
  // records asks the heap for no large array.
  static constexpr qint32 kPlaceBlock = 128;
  TPlace& Place(qint32 index) { return FPlaceBlocks[size_t(index / kPlaceBlock)][index % kPlaceBlock]; }
  TkvgObjectEntry* Fresh(std::unique_ptr<TkvgObjectEntry>& slot);
  // The record to write next below parent, placed in the tree.
  TkvgObjectEntry* NextWriting(TkvgObjectEntry* parent);
  // The record's data buffer, open and empty, and its writer.
  void NeedData(TkvgObjectEntry* entry);
  // The record's header and texts at p; its data's size as the entry has it.
  static void PutHeader(char* p, const TkvgObjectEntry* entry, QStringView name);
  // The device whose array records are appended to.
  QBuffer* Target();
  inline bool TargetStreamed() const;

  TkvgStream* FStream;
  qint32 FEntryCount = 0;
  // The records being written, by depth; the record being read.
  std::vector<std::unique_ptr<TkvgObjectEntry>> FWriting;
  std::unique_ptr<TkvgObjectEntry> FReading;
  std::vector<TPlace*> FPlaceBlocks;
  qint32 FPlaceCount = 0;
  qint64 FReadAt = 0;
  // One record's data at a time is the rule: its buffer serves the next record.
  std::unique_ptr<QBuffer> FSpareData;
  std::unique_ptr<TkvgStreamHelper> FSpareWriter;
  // Where records written in place go: the device, its array, whether that is the
  // stream's, and the position the device had (a writer that went through it moved it).
  QBuffer* FTarget = nullptr;
  QByteArray* FTargetArray = nullptr;
  bool FTargetStreamed = false;
  qint64 FTargetPos = -1;
  qint64 FTargetEnd = -1;  // where the next record goes in the array, which may run on past it
  qint64 FDataAt = -1;     // where the data of the record written in place starts
  // The raw bytes of the last class key read: records of one class share its text.
  QByteArray FLastKeyBytes;
  QString FLastKey;
  // Names read are cut one after another from shared blocks, each a text of its own that
  // counts a reference to its block: a load asks the heap for a block, not for a name.
  QString ReadName(const char* p, qint32 length);
  QString FNameBlock;
  qsizetype FNameBlockUsed = 0;
};

class TkvFontRecord : public TCollectionItem {
public:
  explicit TkvFontRecord(TCollection* collection = nullptr) : TCollectionItem(collection) {}
  qint32 Reserved1 = 0;
  qint32 Reserved2 = 0;
  QString FaceName;
  TkvFontStyles Style = 0;
  qint32 Reserved3 = 0;
};

class TkvFontTable : public TkvFileTable {
public:
  TkvFontTable();

  int FontCount() const { return FFonts.Count(); }
  TkvFontRecord* Fonts(int index) const { return FFonts.GetItem(index); }
  // -1 for no font; a face and style not met before is added and written at once.
  qint32 IndexOfFont(const TkvFont* font);
  TkvFontRecord* FindFont(const TkvFont* font, qint32& index) const;
  // An index outside the records changes nothing.
  void ApplyFont(qint32 index, TkvFont* font) const;
  void DataLoaded() override;

private:
  TTypedCollection<TkvFontRecord> FFonts;
};

class TkvgStream : public TkvgCustomStream {
public:
  TkvgStream() = default;
  ~TkvgStream() override;

  // Present while the container is open.
  TkvObjectTable* ObjectTable() const { return FObjectTable.get(); }
  TkvFontTable* FontTable() const { return FFontTable.get(); }

protected:
  bool DoBeginWrite() override;
  bool DoBeginRead() override;
  void DoClose() override;
  void DoEndWrite() override;

private:
  std::unique_ptr<TkvObjectTable> FObjectTable;
  std::unique_ptr<TkvFontTable> FFontTable;
};

inline bool TkvObjectTable::TargetStreamed() const { return FStream && FStream->IsStreamed(this); }

// Writes a container over the stream: an opening that fails raises KVG_ERR_WRITE, and a
// body that fails leaves the container unreadable (abandoned) instead of completing it
// with part of what was meant, so a failed save never passes for a good one.
void KvgWriteContainer(QIODevice* stream, const std::function<void(TkvgStream& container)>& body);
