/*
 * Builds a PDF document in memory and writes it out as a single file. A document holds a
 * collection of indirect objects, a font list and a plain list of pages; each page draws through
 * its own canvas and keeps the document's page list in step when it joins or leaves. A save first
 * settles layers, page contents and fonts, which may still add objects, then writes the objects
 * while noting their offsets, and ends with the cross-reference table and trailer built from those
 * offsets. Recorded pages are drawn twice in a save, once to measure and once to write.
 */
#include "docs/pdf/kv_pdfdocument.h"

#include <QSaveFile>

#include <algorithm>
#include <cstdio>

#include "docs/pdf/kv_pdfcanvas.h"
#include "docs/pdf/kv_pdffontlist.h"
#include "docs/pdf/kv_pdfstreams.h"
#include "docs/pdf/kv_pdfwriter.h"
#include "platform/sysutils.h"

namespace kv_pdfdocument_impl {

const QString kWriteError = QStringLiteral("Ошибка записи данных PDF документа.");

// One cross-reference entry, which the PDF format fixes at 20 bytes so that readers can seek by
// object number: 10 digits, a space, 5 digits, a space, the type letter and CR LF. Offset 1234 in
// use gives "0000001234 00000 n".
QByteArray XRefLine(qint64 offset, int32_t generation, char type) {
  char line[40];
  std::snprintf(line, sizeof line, "%.10lld %.5d %c\r\n", static_cast<long long>(offset), generation, type);
  return QByteArray(line);
}

}  // namespace kv_pdfdocument_impl

using namespace kv_pdfdocument_impl;

// Rounding to float after each step decides the last digits of the page size, so folding the steps
// into one expression could change the written /MediaBox. 210 mm becomes about 8.268 inches, then
// about 595.28 points.
float PDFMillimetresToPoints(float millimetres) {
  const float inches = static_cast<float>(static_cast<double>(millimetres) / 25.4);
  const float point = static_cast<float>(1.0 / 72.0);
  return static_cast<float>(static_cast<double>(inches) / static_cast<double>(point));
}

// The base starts with no collection; SetDocument supplies it, along with the place in the page
// list and the canvas's links. A null document leaves the page detached.
TPDFPage::TPDFPage(TkvPDFDocument* document) : TPDFObject(nullptr), FCanvas(std::make_unique<TPDFCanvas>()) {
  SetType(PDFText::Page);
  SetPaperFormat(PDFPaperFormats[PDFPaperA4]);
  SetDocument(document);
  Dictionary().SubDictionary(PDFText::Resources).SetText("/ProcSet", "[/PDF/Text/ImageC]");
  // The canvas keeps a pointer to the resources inside this page's dictionary, which is why the
  // destructor drops the canvas first.
  FCanvas->SetResources(&Resources());
}

TPDFPage::~TPDFPage() {
  if (FDocument) {
    auto& pages = FDocument->FPages;
    pages.erase(std::remove(pages.begin(), pages.end(), this), pages.end());
  }
  // the canvas goes first: it refers to the resources of this page's dictionary
  FCanvas.reset();
}

PDFDictionary& TPDFPage::Resources() { return Dictionary().SubDictionary(PDFText::Resources); }

// Moves the page between documents, or detaches it on null. The canvas loses its old font list and
// objects before anything else changes, so it never points into the document being left. The page
// goes to the end of the new document's list.
void TPDFPage::SetDocument(TkvPDFDocument* document) {
  if (document == FDocument) return;
  FCanvas->SetFontList(nullptr);
  FCanvas->SetObjects(nullptr);
  if (FDocument) {
    auto& pages = FDocument->FPages;
    pages.erase(std::remove(pages.begin(), pages.end(), this), pages.end());
    SetCollection(nullptr);
  }
  FDocument = document;
  if (!document) return;
  SetCollection(document->Objects());
  document->FPages.push_back(this);
  FCanvas->SetFontList(document->Fonts());
  FCanvas->SetObjects(document->Objects());
}

void TPDFPage::SetPaperFormat(const TPDFPaperFormat& format) {
  SetSize(PDFMillimetresToPoints(format.Width), PDFMillimetresToPoints(format.Height));
}

// Width and height start at 0, so the A4 set in the constructor does reach /MediaBox. An unchanged
// size returns early and leaves the dictionary alone.
void TPDFPage::SetSize(float width, float height) {
  if (width == FWidth && height == FHeight) return;
  FWidth = width;
  FHeight = height;
  if (width == 0 || height == 0)
    Dictionary().Remove(PDFText::MediaBox);
  else
    Dictionary().SetValue(PDFText::MediaBox, PDFRect(0, 0, width, height));
}

void TPDFPage::AddResourceObject(const QByteArray& category, TPDFObject* object) {
  if (!object) return;
  // The object's own name is the key, so two objects of one name in a category share a single
  // entry.
  Resources().SubDictionary(category).SetReference(object->Name(), object->GetReference());
}

void TPDFPage::CheckDocument() const {
  if (!FDocument) throw Exception(QStringLiteral("Страница не связана с PDF документом"));
}

void TPDFPage::WriteContent() {
  // Pages made by AddPage already have a content object; one constructed directly gets it here, at
  // its first save, and must belong to a document by then.
  if (!FContentObject) {
    CheckDocument();
    FContentObject = new TPDFObject(FDocument->Objects());
    Dictionary().SetReference(PDFText::Contents, FContentObject->GetReference());
  }
  // rebuilt at every save, so saving twice writes the same bytes
  FContentObject->FreeData(false);
  // a direct canvas's file is the content already: written out from there, not copied
  if (std::shared_ptr<QIODevice> direct = FCanvas->DirectContent()) {
    FContentObject->ShareData(std::move(direct), pdfDataTempFile);
    return;
  }
  // measured now and written straight into the file: held, a large page went through
  // memory (or a temporary file) twice more
  TPDFCountingStream counter;
  // This pass draws for its side effects as well as its length: the fonts and characters it uses
  // have to be known before SaveToStream prepares the fonts.
  FCanvas->Write(&counter);
  FContentObject->SetWrittenLength(counter.Count());
}

void TPDFPage::WriteRecordedContent(QIODevice* stream) {
  // A sequential stream has no usable position, so -1 switches the length check off for it.
  const qint64 start = stream->isSequential() ? -1 : stream->pos();
  {
    TPDFBufferedStream buffer(stream, false);
    FCanvas->Write(&buffer);
    buffer.Flush();
  }
  // The length measured by WriteContent is already in the file ahead of this stream. A different
  // count would make it wrong and shift the stream's end, so the save fails instead.
  if (start >= 0 && stream->pos() - start != FContentObject->WrittenLength()) throw Exception(kWriteError);
}

TkvPDFDocument::TkvPDFDocument(QObject* owner)
    : QObject(owner),
      FObjects(std::make_unique<TPDFObjects>()),
      FVersion(PDFText::Version),
      FFonts(std::make_unique<TPDFFontList>()) {
  // The font list needs the collection before any font can be created in it; Reset then adds the
  // catalog and page tree.
  FFonts->SetObjects(FObjects.get());
  Reset();
}

TkvPDFDocument::~TkvPDFDocument() {
  Clear();
  FObjects.reset();
  FFonts.reset();
}

// Leaves the document without a catalog or page tree, so Reset must follow before pages are added
// or the file is saved. Each page's FDocument is nulled before the objects are freed, which keeps
// the page destructors from erasing entries of FPages during the teardown.
void TkvPDFDocument::Clear() {
  FCatalog = nullptr;
  FPageTree = nullptr;
  FFonts->Clear();
  // pages leave the list as they are freed with the objects
  for (TPDFPage* page : FPages) page->FDocument = nullptr;
  FPages.clear();
  FObjects->Clear();
}

// On the emptied collection the catalog is added first and the page tree second, and the catalog
// refers to the tree. /Kids and /Count wait until the save.
void TkvPDFDocument::Reset() {
  Clear();
  FCatalog = FObjects->Add();
  FCatalog->SetType(PDFText::Catalog);
  FCatalog->Dictionary().SetText("/PageLayout", "/SinglePage");
  FPageTree = FObjects->Add();
  FPageTree->SetType(PDFText::Pages);
  FCatalog->Dictionary().SetReference(PDFText::Pages, FPageTree->GetReference());
}

TPDFPage* TkvPDFDocument::AddPage() {
  // pages are drawn one after another: the next one takes over the last one's buffer
  if (!FPages.empty()) FPages.back()->Canvas()->ReleaseDirectBuffer();
  auto* page = new TPDFPage(this);
  page->Dictionary().SetReference(PDFText::Parent, FPageTree->GetReference());
  // The content object is made along with the page, so WriteContent finds it in place and only
  // refills it.
  TPDFObject* content = FObjects->Add();
  page->SetContentObject(content);
  page->Dictionary().SetReference(PDFText::Contents, content->GetReference());
  return page;
}

TPDFPage* TkvPDFDocument::Pages(int index) const {
  if (index < 0 || index >= PageCount()) throw PDFExceptionInvalidIndex(index);
  return FPages[static_cast<size_t>(index)];
}

// Gives every layer a group object, lists a page's layers in its /Properties under their keys, and
// lists all groups in the catalog. Runs at the start of each save.
void TkvPDFDocument::PrepareLayers() {
  PDFDictionary properties;
  PDFArray groups;
  for (TPDFPage* page : FPages) {
    PDFDictionary& resources = page->Resources();
    properties.Clear();
    TPDFCanvas* canvas = page->Canvas();
    if (canvas->LayerCount() == 0) {
      resources.Remove(PDFText::Properties);
      continue;
    }
    for (int i = 0; i < canvas->LayerCount(); ++i) {
      TPDFLayer* layer = canvas->Layers(i);
      // A group is created once and kept by its layer, so later saves reuse the object; its name
      // is still refreshed each time.
      if (!layer->GroupObject()) {
        TPDFObject* group = FObjects->Add();
        group->SetType("/OCG");
        layer->SetGroupObject(group);
      }
      TPDFObject* group = layer->GroupObject();
      group->Dictionary().SetText(PDFText::Name, PDFTextString(layer->Name()));
      properties.SetReference(layer->Key(), group->GetReference());
      // Collected across all pages: two pages with two layers each give four references here,
      // while each page's /Properties holds just its own two.
      groups.Add(std::make_unique<PDFReference>(group->GetReference()));
    }
    resources.SetValue(PDFText::Properties, properties);
  }
  PDFDictionary& catalog = FCatalog->Dictionary();
  if (groups.Count() == 0) {
    catalog.Remove("/PageMode");
    return;
  }
  catalog.SetText("/PageMode", "/UseOC");
  PDFDictionary& ocProperties = catalog.SubDictionary("/OCProperties");
  ocProperties.SetArray("/OCGs", groups);
  PDFDictionary& defaults = ocProperties.SubDictionary("/D");
  defaults.SetArray("/Order", groups);
  // An empty /OFF array means that no layer starts hidden.
  defaults.SetArray("/OFF", PDFArray());
}

void TkvPDFDocument::SaveToStream(QIODevice* stream) {
  if (!stream) throw Exception(QStringLiteral("Объекту требуется поток данных"));
  // Layers come first because they add group objects and change page resources, and both must be
  // in place before the objects are gathered.
  PrepareLayers();
  PDFDictionary& tree = FPageTree->Dictionary();
  tree.SetInt(PDFText::Count, PageCount());
  tree.SetArray(PDFText::Kids, MakeReferenceArray(FPages));
  // the lengths measured for recorded pages hold for this save only: a page freed before
  // the next leaves an empty stream behind
  struct TForgetLengths {
    const std::vector<TPDFPage*>& Pages;
    // Runs when the function is left, by an exception as well. Contents that hold data, such as
    // those of direct canvases, are passed over.
    ~TForgetLengths() {
      for (TPDFPage* page : Pages)
        if (TPDFObject* content = page->ContentObject(); content && !content->Data()) content->SetWrittenLength(0);
    }
  } forget{FPages};
  for (TPDFPage* page : FPages) page->WriteContent();
  // Finds the page whose content is the given object; null means the object is no page's content,
  // and its stream is then written empty.
  const auto recordedPage = [this](const TPDFObject* object) -> TPDFPage* {
    for (TPDFPage* page : FPages)
      if (page->ContentObject() == object) return page;
    return nullptr;
  };

  // Lengths are settled for all objects before the first is written, because a dictionary with its
  // /Length precedes the stream it describes. Objects for which UpdateLength returns false are
  // left out of the file.
  std::vector<TPDFObject*> written;
  for (int i = 0; i < FObjects->Count(); ++i) {  // the count grows while fonts prepare
    TPDFObject* object = FObjects->Items(i);
    if (object->UpdateLength()) written.push_back(object);
  }

  // offsets count from the header, wherever the stream stands
  const qint64 start = stream->pos();
  TPDFWriter writer(stream, FVersion);
  std::vector<qint64> offsets;  // by object number; -1 for a number no object has
  for (TPDFObject* object : written) {
    const auto number = static_cast<size_t>(std::max(object->Number(), 0));
    // Grows the table to reach this number, filling the gap with -1. Writing objects 1, 2 and 4
    // leaves five slots, with -1 in slots 0 and 3.
    if (offsets.size() <= number) offsets.resize(number + 1, -1);
    offsets[number] = writer.GetPosition() - start;
    writer.BeginObject(object->Number(), object->Generation());
    writer.WriteValue(object->Dictionary());
    if (object->Data()) {
      writer.WriteStream(object->Data());
    } else if (object->WrittenLength() >= 0) {
      writer.BeginStream();
      if (TPDFPage* page = recordedPage(object)) page->WriteRecordedContent(stream);
      writer.EndStream();
    }
    writer.EndObject();
  }
  const qint64 xrefOffset = writer.GetPosition() - start;
  // One more than the highest object number, since entry 0 counts too: with objects 1, 2 and 4 the
  // size is 5. The same value heads the table and goes into /Size.
  const int32_t size = std::max<int32_t>(static_cast<int32_t>(offsets.size()), 1);
  writer.WriteLine("xref");
  writer.WriteLine("0 " + QByteArray::number(size));
  // objects are numbered 1, 2, 3 ... in the order they are written; a number left free
  // (an object made and freed again) keeps the table indexed by number
  QByteArray xref = XRefLine(0, 65535, 'f');
  for (size_t number = 1; number < offsets.size(); ++number)
    xref += offsets[number] < 0 ? XRefLine(0, 0, 'f') : XRefLine(offsets[number], 0, 'n');
  writer.WriteText(xref);
  writer.WriteLine("trailer");
  writer.BeginDictionary();
  writer.WriteKeyValue("/Size", QByteArray::number(size));
  writer.WriteKeyValue("/Root", FCatalog->GetReference().ToString());
  writer.EndDictionary();
  writer.WriteLine("startxref");
  writer.WriteLine(QByteArray::number(xrefOffset));
  writer.WriteLine("%%EOF");
}

// QSaveFile writes to a temporary file and replaces the target only at commit, so each failure
// path cancels first and an existing file keeps its contents.
void TkvPDFDocument::SaveToFile(const QString& fileName) {
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly))
    throw Exception(QStringLiteral("Невозможно создать файл \"%1\". %2").arg(fileName, file.errorString()));
  try {
    SaveToStream(&file);
  } catch (...) {
    file.cancelWriting();
    throw;
  }
  // the last block is written at the flush; QSaveFile's commit can miss its failure
  if (!file.flush() || file.error() != QFileDevice::NoError) {
    file.cancelWriting();
    file.commit();  // removes the temporary file
    throw Exception(kWriteError);
  }
  if (!file.commit()) throw Exception(kWriteError);
}
