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

// One object record. Pointers first, then the texts and the numbers: a table keeps a
// record per stored object.
struct TkvgObjectEntry {
  TkvObjectTable* Table = nullptr;
  TkvgStream* Stream = nullptr;
  TkvGraphicObject* Object = nullptr;
  TkvGraphicObject* ParentObject = nullptr;
  TkvgObjectEntry* Parent = nullptr;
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

  ~TkvgObjectEntry();
};

class TkvObjectTable : public TkvFileTable {
public:
  static constexpr int RecordHeaderSize = 26;

  explicit TkvObjectTable(TkvgStream* stream);
  ~TkvObjectTable() override;

  TkvgObjectEntry* AddEntry(TkvgObjectEntry* parent) { return NewEntry(parent, true); }
  TkvgObjectEntry* NewEntry(TkvgObjectEntry* parent, bool withData);
  int EntryCount() const { return FEntryCount; }
  TkvgObjectEntry* Entries(int index) const;
  // Appends the record to the table's data; its data goes also when this fails.
  void WriteEntry(TkvgObjectEntry* entry);
  // More records are about to be written: the table's data then grows once, by the size
  // of the records so far, instead of doubling its way up copy after copy.
  void ExpectRecords(qint64 more) { FExpected = std::max<qint64>(FExpected, Count) + std::max<qint64>(more, 0); }
  // The next record of the table's data; null without data. The record's data is read
  // where it lies in the table's, not copied.
  TkvgObjectEntry* ReadEntry();
  void ReleaseEntry(TkvgObjectEntry* entry);

private:
  // Small enough to come from the heap's free lists, never from fresh pages of their own.
  static constexpr qint32 kBlock = 256;

  TkvgObjectEntry& Slot(qint32 index) const;
  // The record's data buffer, open and empty, and its writer.
  void NeedData(TkvgObjectEntry* entry);

  TkvgStream* FStream;
  // Records never move (records point at their parents): blocks of kBlock records.
  std::vector<std::unique_ptr<TkvgObjectEntry[]>> FBlocks;
  qint32 FEntryCount = 0;
  qint64 FExpected = 0;
  // One record's data at a time is the rule: its buffer serves the next record.
  std::unique_ptr<QBuffer> FSpareData;
  std::unique_ptr<TkvgStreamHelper> FSpareWriter;
  // The raw bytes of the last class key read: records of one class share its text.
  QByteArray FLastKeyBytes;
  QString FLastKey;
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

// Writes a container over the stream: an opening that fails raises KVG_ERR_WRITE, and a
// body that fails leaves the container unreadable (abandoned) instead of completing it
// with part of what was meant, so a failed save never passes for a good one.
void KvgWriteContainer(QIODevice* stream, const std::function<void(TkvgStream& container)>& body);
