/*
 * Holds a decoded raster image in one OpenGL texture and draws it at the picture's display size.
 * LoadData fills the texture from the stream and takes the image size from its pixels. DoDraw
 * paints only once loading is over, the corners are in place and the texture has a handle. Saving
 * converts the source stream again instead of reading the texture back.
 */
#include "graphics/objects/opengl/kv_bitmappicture.h"

#include "graphics/engine/kv_images.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/objects/opengl/kv_ogltexture.h"
#include "platform/sysutils.h"

#include <QIODevice>

namespace {
const char* const KErrBitmapCopy = "Копирование не доступно";
}

TkvBitmapPicture::TkvBitmapPicture(TkvGraphicObject* owner)
    : TkvPicture(owner), FTexture(std::make_unique<TkvOGLTexture>()) {
  SetAsyncSupported(false);
  // The conversion must begin at the start of the source, hence the seek. Without a source handled
  // stays as the caller set it.
  FTexture->SetOnSaveRequest([this](TkvTexture*, QIODevice* stream, bool& handled, qint32 format) {
    QIODevice* source = GetSource();
    if (!source) return;
    source->seek(0);
    ConvertImage(source, stream, format, 0, 0);
    handled = true;
  });
}

TkvBitmapPicture::~TkvBitmapPicture() { FTexture->Release(); }

void TkvBitmapPicture::TextureSizeFor(qint32& width, qint32& height) {
  qint32 w = width, h = height;
  // The flag needs both sides within 2048: 2048 x 100 passes true, 2049 x 100 false.
  FitTextureSize(w, h, width <= 2048 && height <= 2048);
  if (w < width || h < height) ShrinkToFit(width, height, w, h);
}

void TkvBitmapPicture::AssignGraphic(const TkvGraphicObject* /*source*/) {
  throw Exception(QString::fromUtf8(KErrBitmapCopy));
}

void TkvBitmapPicture::Clear() {
  TkvPicture::Clear();
  FTexture->Release();
  // the corners belong to the display size, which a reset keeps
  DoSizeChanged();
}

void TkvBitmapPicture::DoDraw(TkvScene* scene) {
  if (GetLoading() || GetPointCount() <= 3 || FTexture->GetHandle() == 0) return;
  scene->DrawImage(TSegment3(GetWidth(), GetHeight(), 1, 1), FTexture.get());
}

void TkvBitmapPicture::DoSizeChanged() { KvSetPictureCorners(GetPoints(), GetWidth(), GetHeight()); }

bool TkvBitmapPicture::LoadData(QIODevice* stream, bool& async) {
  async = false;
  FTexture->LoadFromStream(stream, false);
  if (FTexture->IsEmpty()) return false;
  SetImageSize(float(FTexture->GetWidth()), float(FTexture->GetHeight()));
  return true;
}

void KvRegisterBitmapPicture() {
  KvSetPictureCreator(KV_PICTURE_RASTER, [] { return KvNewGraphic<TkvBitmapPicture>(); });
}
