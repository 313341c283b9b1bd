#include "docs/kv_pdfpicture.h"

#include "graphics/objects/opengl/kv_bitmappicture.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryFile>
#include <QThread>

#include <cmath>
#include <utility>

TkvPDFPicture::TkvPDFPicture(TkvGraphicObject* owner) : TkvPicture(owner) {}

TkvPDFPicture::~TkvPDFPicture() {
  // Free has waited for the loader already; a direct delete waits here
  CancelLoading(true);
  delete std::exchange(FRendered, nullptr);
  FreeDocument();
}

void TkvPDFPicture::FreeDocument() { kvpdf::Free(std::exchange(FDocument, nullptr)); }

void TkvPDFPicture::Clear() {
  TkvPicture::Clear();  // the load has ended; the raster picture went with the children
  FBitmap = nullptr;
  delete std::exchange(FRendered, nullptr);
  FreeDocument();
  FRenderWidth = FRenderHeight = 0;
}

bool TkvPDFPicture::LoadData(QIODevice* stream, bool& /*async*/) {
  FreeDocument();
  if (!stream) return false;
  const QByteArray bytes = stream->readAll();
  FDocument = kvpdf::OpenFromMemory(bytes.constData(), bytes.size());
  int32_t pages = 0;
  float width = 0, height = 0;
  if (!FDocument || !kvpdf::GetPageCount(FDocument, &pages) || pages < 1 ||
      !kvpdf::GetPageSize(FDocument, 0, &width, &height)) {
    FreeDocument();
    return false;
  }
  SetImageSize(width, height);
  return true;
}

bool TkvPDFPicture::LoadImage() {
  const double w = std::ceil(double(GetImageWidth()) * 10), h = std::ceil(double(GetImageHeight()) * 10);
  if (!(w >= 1 && h >= 1 && w < 1e6 && h < 1e6)) return false;
  qint32 width = qint32(w), height = qint32(h);
  TkvBitmapPicture::TextureSizeFor(width, height);
  if (width < 1 || height < 1) return false;
  QImage page(width, height, QImage::Format_RGB32);
  page.fill(Qt::white);
  {
    QPainter painter(&page);
    if (!kvpdf::DrawPage(FDocument, 0, &painter, 0, 0, width, height)) return false;
  }
  if (GetCancelRequested()) return false;
  auto file = std::make_unique<QTemporaryFile>();
  if (!file->open() || !page.save(file.get(), "BMP") || !file->flush() || !file->seek(0)) return false;
  // it is freed on the main thread
  if (QCoreApplication* app = QCoreApplication::instance(); app && file->thread() != app->thread())
    file->moveToThread(app->thread());
  delete std::exchange(FRendered, file.release());
  FRenderWidth = width;
  FRenderHeight = height;
  return true;
}

void TkvPDFPicture::MarkLoaded() {
  if (!FBitmap) {
    FBitmap = KvNewGraphic<TkvBitmapPicture>(this);
    FBitmap->SetParent(this);
  }
  FBitmap->SetSize(GetWidth(), GetHeight());
  FBitmap->SetSource(std::exchange(FRendered, nullptr), psoOwned, true);
  TkvPicture::MarkLoaded();
  Invalidate();
}

void TkvPDFPicture::DoCancelLoading() { kvpdf::Abort(FDocument); }

void TkvPDFPicture::DoSizeChanged() {
  if (FBitmap) FBitmap->SetSize(GetWidth(), GetHeight());
}

void KvRegisterPDFPicture() {
  KvSetPictureCreator(KV_PICTURE_PDF, [] { return KvNewGraphic<TkvPDFPicture>(); });
}
