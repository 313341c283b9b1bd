#pragma once
// Indirect objects of a PDF file and the collection that numbers and owns them; the
// owning item list used for path commands.

#include <QByteArray>
#include <QIODevice>

#include <cstdint>
#include <memory>
#include <vector>

#include "docs/pdf/kv_pdfvalues.h"

class TPDFList;
class TPDFObjects;

// An item of at most one TPDFList.
class TPDFItem {
public:
  explicit TPDFItem(TPDFList* list = nullptr);
  TPDFItem(const TPDFItem&) = delete;
  TPDFItem& operator=(const TPDFItem&) = delete;
  virtual ~TPDFItem();

  TPDFList* List() const { return FList; }
  void SetList(TPDFList* list);

private:
  friend class TPDFList;
  TPDFList* FList = nullptr;
};

// Owns its items, in order.
class TPDFList {
public:
  TPDFList() = default;
  TPDFList(const TPDFList&) = delete;
  TPDFList& operator=(const TPDFList&) = delete;
  virtual ~TPDFList();

  void Clear();
  // Moves the item here from its old list.
  void Add(TPDFItem* item);
  // Detaches one of its own items without freeing it.
  void Remove(TPDFItem* item);
  int Count() const { return static_cast<int>(FItems.size()); }
  TPDFItem* Items(int index) const;

private:
  std::vector<TPDFItem*> FItems;
};

// Where an object's data lives.
enum : int32_t { pdfDataMemory = 0, pdfDataTempFile = 1 };

// One indirect object: number, dictionary and optional data stream. An object in a
// collection is owned by it; `new TPDFObject(&objects)` hands it over.
class TPDFObject {
public:
  // A copy of dictionary (when given); joins the collection (when given) and is numbered.
  explicit TPDFObject(TPDFObjects* collection = nullptr, const PDFDictionary* dictionary = nullptr);
  TPDFObject(const TPDFObject&) = delete;
  TPDFObject& operator=(const TPDFObject&) = delete;
  // Leaves its collection.
  virtual ~TPDFObject();

  TPDFObjects* GetObjects() const { return FCollection; }
  // Raises "Объект (<class>) не принадлежит списку объектов." outside a collection.
  void CheckObjects() const;
  // Leaves the old collection (keeping the number) and joins the new one.
  void SetCollection(TPDFObjects* collection);
  int Index() const;

  int32_t Number() const { return FNumber; }
  void SetNumber(int32_t number) { FNumber = number; }
  int32_t Generation() const { return FGeneration; }
  const QByteArray& Name() const { return FName; }
  void SetName(const QByteArray& name) { FName = name; }
  PDFDictionary& Dictionary() { return FDictionary; }
  const PDFDictionary& Dictionary() const { return FDictionary; }
  QIODevice* Data() const { return FData.get(); }
  int32_t Disposition() const { return FDisposition; }

  PDFReference GetReference() const { return PDFReference(FNumber, FGeneration); }
  void SetType(const QByteArray& text);
  void SetSubtype(const QByteArray& text);

  // The data stream, made when missing (memory for 0, temporary file for 1).
  QIODevice* CreateData(int32_t disposition);
  void FreeData(bool removeLength);
  // Memory data with a copy of the whole source and its /Length; none frees the data.
  void SetData(QIODevice* source);
  // Writes from the given stream itself (from position 0 to its end, read at save), which
  // its maker may go on appending to.
  void ShareData(std::shared_ptr<QIODevice> data, int32_t disposition);
  // Appends to the data (memory data made when missing).
  void WriteData(const QByteArray& text);
  // Data its owner writes itself at the save, length bytes (a recorded page's content,
  // measured by a first pass rather than held); -1: none. FreeData forgets it.
  void SetWrittenLength(qint64 length) { FWrittenLength = length; }
  qint64 WrittenLength() const { return FWrittenLength; }
  // PrepareToWrite, then sets /Length to the data size (or removes it).
  bool UpdateLength();

  // Runs on every object just before each save; it must rebuild what it writes (not
  // append), since a document may be saved more than once.
  virtual bool PrepareToWrite() { return true; }

private:
  friend class TPDFObjects;

  TPDFObjects* FCollection = nullptr;
  int32_t FNumber = 0;
  int32_t FGeneration = 0;
  QByteArray FName;
  std::shared_ptr<QIODevice> FData;
  int32_t FDisposition = pdfDataMemory;
  qint64 FWrittenLength = -1;
  PDFDictionary FDictionary;
};

// Numbers objects in creation order and owns them.
class TPDFObjects {
public:
  TPDFObjects() = default;
  TPDFObjects(const TPDFObjects&) = delete;
  TPDFObjects& operator=(const TPDFObjects&) = delete;
  virtual ~TPDFObjects();

  int Count() const { return static_cast<int>(FItems.size()); }
  TPDFObject* Items(int index) const;
  int IndexOf(const TPDFObject* object) const;
  TPDFObject* Add();
  TPDFObject* AddWithDictionary(const PDFDictionary& dictionary);
  int32_t NextNumber();
  // Frees every object, the last first.
  void Clear();

private:
  friend class TPDFObject;
  void Insert(TPDFObject* object);
  void Extract(TPDFObject* object);

  std::vector<TPDFObject*> FItems;
  int32_t FNextNumber = 1;
};

// A PDFArray of the references of objects, in list order.
template <class List>
PDFArray MakeReferenceArray(const List& objects) {
  PDFArray result;
  for (const auto& object : objects)
    if (object) result.Add(std::make_unique<PDFReference>(object->GetReference()));
  return result;
}
