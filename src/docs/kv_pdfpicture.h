#pragma once
// The picture of a PDF file's first page on drawings. The page is rendered on the
// picture's loader thread into a raster picture of ten times the page's natural size
// (within the texture limits), which then loads at its first drawing from a temporary
// file it owns.

#include "docs/kv_pdfrenderer.h"
#include "graphics/objects/kv_pictures.h"

#include <QByteArray>

class QTemporaryFile;
class TkvBitmapPicture;

class TkvPDFPicture : public TkvPicture {
public:
  explicit TkvPDFPicture(TkvGraphicObject* owner = nullptr);
  ~TkvPDFPicture() override;

  QString ClassName() const override { return QStringLiteral("TkvPDFPicture"); }

  // The rendered page, once loaded; null before.
  TkvBitmapPicture* GetBitmap() const { return FBitmap; }
  // The pixel size the page was rendered at.
  qint32 GetRenderWidth() const { return FRenderWidth; }
  qint32 GetRenderHeight() const { return FRenderHeight; }

  void Clear() override;

protected:
  // Reads the whole stream and opens page 0; its natural size becomes the image size.
  // False for no document or one without pages.
  bool LoadData(QIODevice* stream, bool& async) override;
  bool LoadImage() override;
  // Hands the rendered page to the raster picture.
  void MarkLoaded() override;
  void DoCancelLoading() override;
  void DoSizeChanged() override;

private:
  void FreeDocument();

  kvpdf::THandle FDocument = nullptr;
  TkvBitmapPicture* FBitmap = nullptr;
  QTemporaryFile* FRendered = nullptr;
  qint32 FRenderWidth = 0;
  qint32 FRenderHeight = 0;
};

// Registers the PDF picture as the image's picture of PDF sources.
void KvRegisterPDFPicture();
