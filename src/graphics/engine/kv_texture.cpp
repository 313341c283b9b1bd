/*
 * Loads an image from a stream, creates the texture handle on first request and saves the image
 * again. A load first releases the old state and can keep the stream as source. A save offers the
 * job to the save handler, then tries the source, and falls back to SaveImage.
 */
#include "graphics/engine/kv_texture.h"

#include "graphics/engine/kv_images.h"

#include <QIODevice>

TkvTexture::~TkvTexture() { TkvTexture::Release(); }

void TkvTexture::Release() {
  FHandle = 0;
  FHeight = 0;
  FWidth = 0;
  FUScale = 0;
  FVScale = 0;
  if (FSource && FOwnsSource) delete FSource;
  FOwnsSource = false;
  FSource = nullptr;
}

bool TkvTexture::IsEmpty() { return GetHandle() == 0; }

quint32 TkvTexture::GetHandle() {
  // A handle still 0 after Upload means the next call tries again.
  if (FHandle == 0) Upload();
  return FHandle;
}

bool TkvTexture::LoadFromStream(QIODevice* stream, bool keepSource) {
  // Done before the null check, so a null stream also empties the texture.
  Release();
  if (!stream) return false;
  // Into locals: a GIF raises after its size was read, and the texture stays empty.
  qint32 format = KV_IMAGE_NONE, width = 0, height = 0;
  ProbeImage(stream, format, width, height, true);
  FWidth = width;
  FHeight = height;
  FUScale = FVScale = 1.0;
  bool result = false;
  try {
    result = LoadImage(stream);
  } catch (...) {
    FUScale = FVScale = 0;
    FWidth = FHeight = 0;
    throw;
  }
  if (!result) {
    FUScale = FVScale = 0;
    FWidth = FHeight = 0;
  } else if (keepSource) {
    // Release cleared FOwnsSource, so the stream stays the caller's and must outlive its use here.
    FSource = stream;
  }
  return result;
}

void TkvTexture::SaveToStream(QIODevice* stream, qint32 format, bool useSource) {
  if (IsEmpty() || FWidth == 0 || FHeight == 0) return;
  if (format == KV_IMAGE_NONE) format = KV_IMAGE_JPEG;
  bool handled = false;
  if (FOnSaveRequest) {
    FOnSaveRequest(this, stream, handled, format);
    if (handled) return;
  }
  if (FSource && useSource) {
    // Put back on success and failure alike, so the next save finds the image's start.
    const qint64 pos = FSource->pos();
    try {
      qint32 sourceFormat = KV_IMAGE_NONE, w = 0, h = 0;
      ProbeImage(FSource, sourceFormat, w, h, false);
      if (sourceFormat == format) {
        // From where the image starts, which is where it was loaded from.
        WriteImageBytes(stream, FSource->readAll());
        handled = true;
      } else if (sourceFormat != KV_IMAGE_NONE) {
        ConvertImage(FSource, stream, format, 0, 0);
        handled = true;
      }
    } catch (...) {
      FSource->seek(pos);
      throw;
    }
    FSource->seek(pos);
  }
  if (!handled) SaveImage(stream, format);
}
