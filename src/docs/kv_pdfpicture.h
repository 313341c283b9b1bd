#pragma once
// The picture of a PDF file's first page on drawings. On the picture's loader thread the
// page's strokes and fills become drawing objects (the vector content, in page points)
// and the page is rendered into a raster picture of ten times its natural size (within
// the texture limits), which loads at its first drawing from a temporary file it owns.
// Both join the picture only on the main thread, when the load is marked done.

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

  // The rendered page, once loaded; null before or when the render failed.
  TkvBitmapPicture* GetBitmap() const { return FBitmap; }
  // The container of the page's vector objects, once loaded; null before.
  TkvGraphicObject* GetContent() const { return FContent; }
  // Off: only the vector content is built.
  bool GetRenderBitmap() const { return FRenderBitmap; }
  void SetRenderBitmap(bool on) { FRenderBitmap = on; }
  // The pixel size the page was rendered at.
  qint32 GetRenderWidth() const { return FRenderWidth; }
  qint32 GetRenderHeight() const { return FRenderHeight; }

  void Clear() override;

protected:
  // Reads the whole stream and opens page 0; its natural size becomes the image size.
  // False for no document or one without pages.
  bool LoadData(QIODevice* stream, bool& async) override;
  // The vector content, then the bitmap; false when the page could not be read.
  bool LoadImage() override;
  // Attaches the content and hands the rendered page to the raster picture.
  void MarkLoaded() override;
  // A load that gave nothing: what it made goes.
  void ReleaseSourceNow() override;
  // After every load: the document closes, what no one took goes.
  void ReleaseOwnedSource() override;
  // Ends a running read or render of the page.
  void DoCancelLoading() override;
  void DoSizeChanged() override;

private:
  void FreeDocument();
  void FreePending();
  bool RenderBitmap();

  kvpdf::THandle FDocument = nullptr;
  TkvBitmapPicture* FBitmap = nullptr;
  TkvGraphicObject* FContent = nullptr;
  // made on the loader thread, the picture's in MarkLoaded
  TkvGraphicObject* FPendingContent = nullptr;
  QTemporaryFile* FRendered = nullptr;
  bool FRenderBitmap = true;
  qint32 FRenderWidth = 0;
  qint32 FRenderHeight = 0;
};

// Registers the PDF picture as the image's picture of PDF sources.
void KvRegisterPDFPicture();
