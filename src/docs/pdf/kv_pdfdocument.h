#pragma once
// The document of the program's own PDF writer: it owns every indirect object of one
// file (catalog, page tree, pages, fonts) and writes the whole file in one pass.

#include <QByteArray>
#include <QIODevice>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

#include "docs/pdf/kv_pdfobjects.h"

class TkvPDFDocument;
class TPDFCanvas;
class TPDFFontList;

struct TPDFPaperFormat {
  const char* Name;  // 8-bit
  float Width;       // millimetres
  float Height;
};

// A0..A5, portrait.
inline constexpr TPDFPaperFormat PDFPaperFormats[6] = {
    {"A0", 841, 1189}, {"A1", 594, 841}, {"A2", 420, 594},
    {"A3", 297, 420},  {"A4", 210, 297}, {"A5", 148, 210},
};
inline constexpr int PDFPaperA4 = 4;

// Millimetres to points the way the file has always computed them (32-bit steps).
float PDFMillimetresToPoints(float millimetres);

class TPDFPicture;

class TPDFPage : public TPDFObject {
public:
  explicit TPDFPage(TkvPDFDocument* document);
  ~TPDFPage() override;

  TPDFCanvas* Canvas() const { return FCanvas.get(); }
  TPDFObject* ContentObject() const { return FContentObject; }
  void SetContentObject(TPDFObject* object) { FContentObject = object; }
  float Width() const { return FWidth; }
  float Height() const { return FHeight; }
  TkvPDFDocument* Document() const { return FDocument; }

  void SetDocument(TkvPDFDocument* document);
  void SetPaperFormat(const TPDFPaperFormat& format);
  // In points; 0 for either removes /MediaBox.
  void SetSize(float width, float height);
  // Registers the object under its resource name in a category ("/Font", "/XObject"...).
  void AddResourceObject(const QByteArray& category, TPDFObject* object);
  PDFDictionary& Resources();
  // Readies the content object for the save (redone at every save): a direct canvas's
  // file becomes its data; a recorded canvas is measured, its side effects (fonts,
  // transparency states) made, and WriteRecordedContent writes it at its place.
  void WriteContent();
  // The recorded canvas once more, onto the file; raises when it comes out at another
  // length than measured.
  void WriteRecordedContent(QIODevice* stream);
  // Raises "Страница не связана с PDF документом".
  void CheckDocument() const;
  // A JPEG picture (its bytes) as "/Img<number>" among the page's XObjects; none for no
  // bytes. A picture that cannot be made is freed and its message raised.
  TPDFPicture* AddPicture(const QByteArray& jpeg);

private:
  friend class TkvPDFDocument;
  std::unique_ptr<TPDFCanvas> FCanvas;
  TPDFObject* FContentObject = nullptr;
  float FWidth = 0;
  float FHeight = 0;
  TkvPDFDocument* FDocument = nullptr;
};

class TkvPDFDocument : public QObject {
public:
  explicit TkvPDFDocument(QObject* owner = nullptr);
  ~TkvPDFDocument() override;

  TPDFObjects* Objects() const { return FObjects.get(); }
  TPDFObject* Catalog() const { return FCatalog; }
  TPDFObject* PageTree() const { return FPageTree; }
  TPDFFontList* Fonts() const { return FFonts.get(); }
  const QByteArray& Version() const { return FVersion; }

  void Clear();
  void Reset();
  TPDFPage* AddPage();
  int PageCount() const { return static_cast<int>(FPages.size()); }
  TPDFPage* Pages(int index) const;

  // Writes the whole file from the stream's position; offsets count from the header.
  void SaveToStream(QIODevice* stream);
  // Writes beside the file and renames it into place; on failure the old file stays.
  void SaveToFile(const QString& fileName);

private:
  friend class TPDFPage;
  void PrepareLayers();

  std::unique_ptr<TPDFObjects> FObjects;
  std::vector<TPDFPage*> FPages;
  TPDFObject* FCatalog = nullptr;
  TPDFObject* FPageTree = nullptr;
  QByteArray FVersion;
  std::unique_ptr<TPDFFontList> FFonts;
};
