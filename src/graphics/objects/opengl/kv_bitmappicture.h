#pragma once
// The raster picture (BMP, JPEG, PNG) of images on drawings, drawn as an OpenGL texture.
// It decodes while it takes its data, so it never loads on a thread.

#include "graphics/objects/kv_pictures.h"

#include <memory>

class TkvOGLTexture;

class TkvBitmapPicture : public TkvPicture {
public:
  explicit TkvBitmapPicture(TkvGraphicObject* owner = nullptr);
  ~TkvBitmapPicture() override;

  QString ClassName() const override { return QStringLiteral("TkvBitmapPicture"); }

  // The pixel size a picture of this size is best rendered at for a texture: powers of
  // two up to 2048 a side (down above that) where the driver needs them, within the
  // texture limit, shrunk keeping the aspect when that is smaller.
  static void TextureSizeFor(qint32& width, qint32& height);

  TkvOGLTexture* GetTexture() const { return FTexture.get(); }

  // Raises "Копирование не доступно".
  void AssignGraphic(const TkvGraphicObject* source) override;
  // The picture's reset as well: a pending load is dropped and an owned source freed,
  // so no file stays open; then the texture is released.
  void Clear() override;

protected:
  void DoDraw(TkvScene* scene) override;
  // The four corners of the display size.
  void DoSizeChanged() override;
  bool LoadData(QIODevice* stream, bool& async) override;
  bool LoadImage() override { return true; }

private:
  std::unique_ptr<TkvOGLTexture> FTexture;
};

// Registers the raster picture as the image's picture of BMP, JPEG and PNG sources.
void KvRegisterBitmapPicture();
