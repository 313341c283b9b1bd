#include "docs/kv_pdfpicture.h"

#include "core/kv_application.h"
#include "docs/kv_pdfpagecollector.h"
#include "graphics/objects/opengl/kv_bitmappicture.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryFile>
#include <QThread>

#include <cmath>
#include <utility>

TkvPDFPicture::TkvPDFPicture(TkvGraphicObject* owner) : TkvPicture(owner) {
  SetOption(goSnapToPoints, true);
  SetOption(goSnapToChildren, true);
  SetCullByView(true);
}

TkvPDFPicture::~TkvPDFPicture() {
  // Free has waited for the loader already; a direct delete waits here
  CancelLoading(true);
  FreePending();
  FreeDocument();
}

void TkvPDFPicture::FreeDocument() { kvpdf::Free(std::exchange(FDocument, nullptr)); }

void TkvPDFPicture::FreePending() {
  if (TkvGraphicObject* content = std::exchange(FPendingContent, nullptr)) TkvGraphicObject::Free(content);
  delete std::exchange(FRendered, nullptr);
}

void TkvPDFPicture::Clear() {
  TkvPicture::Clear();  // the load has ended; bitmap and content went with the children
  FBitmap = nullptr;
  FContent = nullptr;
  FreePending();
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
  const float width = GetImageWidth(), height = GetImageHeight();
  bool ok = false;
  {
    // what is collected but never built goes with the collector
    TkvPDFPageCollector root(width, height);
    ok = kvpdf::EnumPageNodes(FDocument, 0, &root, &TkvPDFPageCollector::NodeCallback);
    if (ok && !GetCancelRequested()) {
      // no owner, no parent: the picture takes it on the main thread
      auto* content = KvNewGraphic<TkvGraphicObject>();
      FPendingContent = content;
      root.BuildObjects(content);
    }
  }
  if (!ok || GetCancelRequested()) return false;
  // a page that cannot be rendered keeps its vector content, without a blank bitmap
  if (FRenderBitmap) RenderBitmap();
  return true;
}

bool TkvPDFPicture::RenderBitmap() {
  const double w = std::ceil(double(GetImageWidth()) * 10), h = std::ceil(double(GetImageHeight()) * 10);
  if (!(w >= 1 && h >= 1 && w < 1e6 && h < 1e6)) return false;
  qint32 width = qint32(w), height = qint32(h);
  TkvBitmapPicture::TextureSizeFor(width, height);
  if (width < 1 || height < 1) return false;
  QImage page(width, height, QImage::Format_RGB32);
  page.fill(Qt::white);
  {
    // the renderer and the painter under the application's lock, as every render
    TkvApplication* app = KvApplicationIfExists();
    if (app) app->Lock();
    bool drawn = false;
    {
      QPainter painter(&page);
      drawn = kvpdf::DrawPage(FDocument, 0, &painter, 0, 0, width, height);
    }
    if (app) app->Unlock();
    if (!drawn) return false;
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
  if (TkvGraphicObject* content = std::exchange(FPendingContent, nullptr)) {
    if (FContent) TkvGraphicObject::Free(FContent);
    FContent = content;
    FContent->SetOwner(this);
    FContent->SetParent(this);
  }
  if (FRendered) {
    if (!FBitmap) {
      FBitmap = KvNewGraphic<TkvBitmapPicture>(this);
      FBitmap->SetParent(this);
    }
    FBitmap->SetSource(std::exchange(FRendered, nullptr), psoOwned, true);
  }
  DoSizeChanged();
  TkvPicture::MarkLoaded();
  Invalidate();
}

void TkvPDFPicture::ReleaseSourceNow() {
  FreePending();
  TkvPicture::ReleaseSourceNow();
}

void TkvPDFPicture::ReleaseOwnedSource() {
  TkvPicture::ReleaseOwnedSource();
  // a cancelled load leaves what it made here; nothing else uses the document now
  if (TkvGraphicObject* content = std::exchange(FPendingContent, nullptr)) TkvGraphicObject::Free(content);
  FreeDocument();
}

void TkvPDFPicture::DoCancelLoading() { kvpdf::Abort(FDocument); }

void TkvPDFPicture::DoSizeChanged() {
  if (FBitmap) FBitmap->SetSize(GetWidth(), GetHeight());
  // the content is in page points: scaled to the picture's size
  const float w = GetImageWidth(), h = GetImageHeight();
  if (FContent && w > 0 && h > 0 && GetWidth() > 0 && GetHeight() > 0)
    FContent->NeedScale()->SetXYZ(GetWidth() / w, GetHeight() / h, 1);
}

void KvRegisterPDFPicture() {
  KvSetPictureCreator(KV_PICTURE_PDF, [] { return KvNewGraphic<TkvPDFPicture>(); });
}
