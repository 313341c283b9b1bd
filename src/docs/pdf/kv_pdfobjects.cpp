/*
 * Keeps two owning collections in step with the back pointers of their members: joining sets the
 * pointer, leaving clears it, and a member's destructor takes it out of its collection. Objects
 * also carry a dictionary and optional stream data, and get a number on joining if they have none.
 * UpdateLength runs an object's own preparation first and then makes /Length agree with the data.
 */
#include "docs/pdf/kv_pdfobjects.h"

#include <QBuffer>

#include <algorithm>

#include "docs/pdf/kv_pdfstreams.h"
#include "docs/pdf/kv_pdfwriter.h"
#include "platform/sysutils.h"

TPDFItem::TPDFItem(TPDFList* list) {
  if (list) list->Add(this);
}

TPDFItem::~TPDFItem() {
  if (FList) FList->Remove(this);
}

void TPDFItem::SetList(TPDFList* list) {
  if (list == FList) return;
  if (FList) FList->Remove(this);
  if (list) list->Add(this);
}

TPDFList::~TPDFList() { Clear(); }

void TPDFList::Clear() {
  // The vector is emptied and each FList cleared before the delete, so the item's destructor does
  // not call Remove on a list that is being walked.
  std::vector<TPDFItem*> items;
  items.swap(FItems);
  for (TPDFItem* item : items) {
    item->FList = nullptr;
    delete item;
  }
}

void TPDFList::Add(TPDFItem* item) {
  if (!item || item->FList == this) return;
  if (item->FList) item->FList->Remove(item);
  FItems.push_back(item);
  item->FList = this;
}

void TPDFList::Remove(TPDFItem* item) {
  // FList equal to this means the item is in FItems, so the find below cannot give end(), which
  // erase does not accept.
  if (!item || item->FList != this) return;
  FItems.erase(std::find(FItems.begin(), FItems.end(), item));
  item->FList = nullptr;
}

TPDFItem* TPDFList::Items(int index) const {
  if (index < 0 || index >= Count()) throw PDFExceptionInvalidIndex(index);
  return FItems[static_cast<size_t>(index)];
}

TPDFObject::TPDFObject(TPDFObjects* collection, const PDFDictionary* dictionary) {
  if (dictionary) FDictionary.Assign(*dictionary);
  SetCollection(collection);
}

TPDFObject::~TPDFObject() {
  if (FCollection) FCollection->Extract(this);
}

void TPDFObject::CheckObjects() const {
  if (!FCollection)
    throw Exception(QStringLiteral("Объект (%1) не принадлежит списку объектов.").arg(ClassNameOf(this)));
}

void TPDFObject::SetCollection(TPDFObjects* collection) {
  if (collection == FCollection) return;
  if (FCollection) FCollection->Extract(this);
  if (collection) collection->Insert(this);
}

int TPDFObject::Index() const { return FCollection ? FCollection->IndexOf(this) : -1; }

void TPDFObject::SetType(const QByteArray& text) { FDictionary.SetText(PDFText::Type, text); }

void TPDFObject::SetSubtype(const QByteArray& text) { FDictionary.SetText(PDFText::Subtype, text); }

QIODevice* TPDFObject::CreateData(int32_t disposition) {
  // Existing data wins: the requested disposition is then ignored, and FDisposition goes on
  // telling how the stream was made.
  if (FData) return FData.get();
  if (disposition == pdfDataMemory) {
    auto buffer = std::make_unique<QBuffer>();
    buffer->open(QIODevice::ReadWrite);
    FData = std::move(buffer);
  } else if (disposition == pdfDataTempFile) {
    FData = std::make_unique<TkvPDFTempFileStream>();
  } else {
    throw Exception(QStringLiteral("Unknown PDF data disposition."));
  }
  FDisposition = disposition;
  return FData.get();
}

void TPDFObject::FreeData(bool removeLength) {
  FData.reset();
  FWrittenLength = -1;
  if (removeLength) FDictionary.Remove(PDFText::Length);
}

void TPDFObject::SetData(QIODevice* source) {
  // The old stream has to go first, or CreateData would hand it back and the copy would land in
  // it.
  FreeData(true);
  if (!source) return;
  QIODevice* data = CreateData(pdfDataMemory);
  PDFCopyStream(source, data);
  FDictionary.SetInt(PDFText::Length, static_cast<int32_t>(source->size()));
}

void TPDFObject::ShareData(std::shared_ptr<QIODevice> data, int32_t disposition) {
  FData = std::move(data);
  FDisposition = disposition;
}

void TPDFObject::WriteData(const QByteArray& text) {
  if (text.isEmpty()) return;
  QIODevice* data = CreateData(pdfDataMemory);
  // The stream's position may be anywhere after a read or seek, so appending starts by moving to
  // the end.
  data->seek(data->size());
  PDFWriteBytes(data, text);
}

bool TPDFObject::UpdateLength() {
  // Preparation comes before measuring because it may rebuild the data. Held data takes precedence
  // over FWrittenLength, and a false result drops /Length even when data exists.
  const bool result = PrepareToWrite();
  if (result && FData)
    FDictionary.SetInt(PDFText::Length, static_cast<int32_t>(FData->size()));
  else if (result && FWrittenLength >= 0)
    FDictionary.SetInt(PDFText::Length, static_cast<int32_t>(FWrittenLength));
  else
    FDictionary.Remove(PDFText::Length);
  return result;
}

TPDFObjects::~TPDFObjects() { Clear(); }

TPDFObject* TPDFObjects::Items(int index) const {
  if (index < 0 || index >= Count()) throw PDFExceptionInvalidIndex(index);
  return FItems[static_cast<size_t>(index)];
}

int TPDFObjects::IndexOf(const TPDFObject* object) const {
  const auto it = std::find(FItems.begin(), FItems.end(), object);
  return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

TPDFObject* TPDFObjects::Add() { return new TPDFObject(this); }

TPDFObject* TPDFObjects::AddWithDictionary(const PDFDictionary& dictionary) {
  return new TPDFObject(this, &dictionary);
}

int32_t TPDFObjects::NextNumber() {
  // A counter of 0 or less is stale and is rebuilt from the highest number held: with objects 1, 2
  // and 9 the next number is 10.
  if (FNextNumber <= 0) {
    int32_t highest = 0;
    for (const TPDFObject* object : FItems) highest = std::max(highest, object->FNumber);
    FNextNumber = highest + 1;
  }
  return FNextNumber++;
}

// Each deleted object extracts itself from FItems through its destructor, which is what shrinks
// the vector and ends the loop.
void TPDFObjects::Clear() {
  while (!FItems.empty()) delete FItems.back();
  FNextNumber = 1;
}

void TPDFObjects::Insert(TPDFObject* object) {
  FItems.push_back(object);
  object->FCollection = this;
  // An object that brings its own number keeps it, and the counter is marked stale rather than
  // compared.
  if (object->FNumber > 0)
    FNextNumber = -1;
  else
    object->FNumber = NextNumber();
}

void TPDFObjects::Extract(TPDFObject* object) {
  const auto it = std::find(FItems.begin(), FItems.end(), object);
  if (it != FItems.end()) FItems.erase(it);
  // The number stays with the object, and the counter does not step back to reuse it.
  object->FCollection = nullptr;
}
