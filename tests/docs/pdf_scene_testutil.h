#pragma once
// Test doubles of the PDF scene's inputs: a texture that keeps a JPEG source and a
// picture drawn from one.

#include "graphics/engine/kv_scene.h"
#include "graphics/engine/kv_texture.h"
#include "graphics/objects/kv_pictures.h"

#include <QBuffer>
#include <QImage>

#include <memory>

namespace kvpdfscenetest {

// A texture whose kept source is a JPEG of the given pixels (grey or colour).
class TJpegTexture : public TkvTexture {
public:
  explicit TJpegTexture(const QImage& image) {
    QBuffer buffer(&FBytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    buffer.close();
    FStream.setBuffer(&FBytes);
    FStream.open(QIODevice::ReadOnly);
    FSource = &FStream;
    FWidth = image.width();
    FHeight = image.height();
  }
  ~TJpegTexture() override { FSource = nullptr; }
  void Upload() override {}
  bool LoadImage(QIODevice*) override { return true; }
  void SaveImage(QIODevice*, qint32) override { ++ReadBacks; }
  bool IsEmpty() override { return false; }
  const QByteArray& Bytes() const { return FBytes; }
  int ReadBacks = 0;

private:
  QByteArray FBytes;
  QBuffer FStream;
};

// A raster picture whose texture is a JPEG of what it loads: drawn without OpenGL.
class TJpegPicture : public TkvPicture {
public:
  using TkvPicture::TkvPicture;

protected:
  bool LoadData(QIODevice* stream, bool& async) override {
    async = false;
    QImage image;
    if (!image.load(stream, nullptr)) return false;
    FTexture = std::make_unique<TJpegTexture>(image);
    SetImageSize(float(image.width()), float(image.height()));
    return true;
  }
  bool LoadImage() override { return true; }
  void DoDraw(TkvScene* scene) override {
    if (FTexture) scene->DrawImage(TSegment3(GetWidth(), GetHeight(), 1, 1), FTexture.get());
  }

private:
  std::unique_ptr<TJpegTexture> FTexture;
};

}  // namespace kvpdfscenetest
