#pragma once
// The container every drawing and object tree is saved in: the object table (one
// record per stored object, depth-first, a parent before its children) and the font
// table (each face and style once, referred to by index) over the engine container.

#include "graphics/engine/kv_gfile.h"
#include "graphics/engine/kv_fonts.h"

#include <deque>
#include <functional>
#include <memory>

class QBuffer;
class TkvGraphicObject;
class TkvObjectTable;
class TkvgStream;

// One object record.
struct TkvgObjectEntry {
  TkvObjectTable* Table = nullptr;
  TkvgStream* Stream = nullptr;
  TkvGraphicObject* Object = nullptr;
  TkvGraphicObject* ParentObject = nullptr;
  qint32 Index = 0;
  std::unique_ptr<QBuffer> Data;  // only while the record is written or read
  qint32 ChildCount = 0;
  QString ClassKey;
  QString Name;
  TkvgObjectEntry* Parent = nullptr;
  quint16 ClassVersion = 1;
  qint32 ParentIndex = -1;
  qint32 Reserved = 0;
  qint32 ObjectId = -1;
  std::unique_ptr<TkvgStreamHelper> Writer;  // over Data
  qint32 DataSize = 0;
  qint32 Depth = 0;

  ~TkvgObjectEntry();
};

class TkvObjectTable : public TkvFileTable {
public:
  static constexpr int RecordHeaderSize = 26;

  explicit TkvObjectTable(TkvgStream* stream);
  ~TkvObjectTable() override;

  TkvgObjectEntry* AddEntry(TkvgObjectEntry* parent) { return NewEntry(parent, true); }
  TkvgObjectEntry* NewEntry(TkvgObjectEntry* parent, bool withData);
  int EntryCount() const { return int(FEntries.size()); }
  TkvgObjectEntry* Entries(int index) const;
  // Appends the record to the table's data; its data goes also when this fails.
  void WriteEntry(TkvgObjectEntry* entry);
  // The next record of the table's data; null without data.
  TkvgObjectEntry* ReadEntry();
  void ReleaseEntry(TkvgObjectEntry* entry);

private:
  void NeedData(TkvgObjectEntry* entry);

  TkvgStream* FStream;
  // A deque keeps records in place as it grows: records point at their parents.
  std::deque<TkvgObjectEntry> FEntries;
  // One record's data at a time is the rule: its buffer serves the next record.
  std::unique_ptr<QBuffer> FSpareData;
  std::unique_ptr<TkvgStreamHelper> FSpareWriter;
  QByteArray FRecord;
  QByteArray FKeyScratch;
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
