#pragma once
// The engine's texture base: the image source of raster pictures. The concrete texture
// (OpenGL) decodes the image, uploads it and reads it back; the base keeps the image's
// size, its texture coordinates and, when asked, the stream it was loaded from.

#include <QtGlobal>

#include <functional>

class QIODevice;

class TkvTexture {
public:
  // Answers a save request itself by setting handled.
  using TSaveRequestEvent = std::function<void(TkvTexture* texture, QIODevice* stream, bool& handled, qint32 format)>;

  TkvTexture() = default;
  TkvTexture(const TkvTexture&) = delete;
  TkvTexture& operator=(const TkvTexture&) = delete;
  // Runs the base Release only: a concrete texture releases its own resources first.
  virtual ~TkvTexture();

  // Makes Handle from the loaded image.
  virtual void Upload() = 0;
  // Decodes the image at the stream's position; false when it could not.
  virtual bool LoadImage(QIODevice* stream) = 0;
  // Writes the image into the stream in a format (1 BMP, 2 JPEG, 3 PNG).
  virtual void SaveImage(QIODevice* stream, qint32 format) = 0;
  // Back to empty; an owned source is freed.
  virtual void Release();
  // No handle, even after asking for one (which may upload).
  virtual bool IsEmpty();

  // Uploads while there is no handle.
  quint32 GetHandle();
  // Probes and loads the image at the stream's position; keepSource keeps the stream
  // (not owned) for later saves in its own format. An unknown format raises.
  bool LoadFromStream(QIODevice* stream, bool keepSource);
  // Writes the image in a format (0 = JPEG): the save request first, then the kept
  // source (copied as it is in its own format, else converted), then SaveImage.
  void SaveToStream(QIODevice* stream, qint32 format, bool useSource);

  QIODevice* GetSource() const { return FSource; }
  // For owners that hand the kept stream over: Release then frees it.
  bool GetOwnsSource() const { return FOwnsSource; }
  void SetOwnsSource(bool owns) { FOwnsSource = owns; }
  void SetOnSaveRequest(const TSaveRequestEvent& event) { FOnSaveRequest = event; }
  qint32 GetHeight() const { return FHeight; }
  qint32 GetWidth() const { return FWidth; }
  // The image's right and top edge in texture coordinates.
  double GetUScale() const { return FUScale; }
  double GetVScale() const { return FVScale; }

protected:
  QIODevice* FSource = nullptr;
  bool FOwnsSource = false;
  TSaveRequestEvent FOnSaveRequest;
  qint32 FHeight = 0;
  qint32 FWidth = 0;
  // The rendering back end's texture name, 0 while there is none.
  quint32 FHandle = 0;
  double FUScale = 0;
  double FVScale = 0;
};
