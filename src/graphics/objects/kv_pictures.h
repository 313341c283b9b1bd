#pragma once
// Raster and PDF pictures placed on drawings. TkvImage is the placed rectangle that owns
// one picture as its child and draws a frame around it; TkvPicture holds the picture data
// and loads it at once, at its first drawing, or on a loader thread of its own, and can
// write its source bytes back out. The concrete pictures live with what draws them (the
// raster one with the OpenGL textures, the PDF page with the document output): the image
// makes them through creators registered at start-up.
//
// Threads: a loader hands its result to the main thread by RunInMainThread without
// holding the load lock, and the main thread serves such hand-offs while it waits for a
// loader, so destroying a picture in mid-load neither deadlocks nor frees it under the
// loader's feet.

#include "graphics/engine/kv_graphicobject.h"

#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

class QImage;
class QIODevice;
class TkvText;

// Picture kinds as the image keeps them.
constexpr qint32 KV_PICTURE_NONE = 0;
constexpr qint32 KV_PICTURE_RASTER = 1;
constexpr qint32 KV_PICTURE_PDF = 2;

// The open dialogs' filter of picture files.
extern const char* const KV_PICTURE_FILE_FILTER;

// Leading blanks (spaces, tabs, CR, LF), then "%PDF-" in any letter case. The position
// is left where the reading ended.
bool IsPDFStream(QIODevice* stream);
// KV_PICTURE_PDF, or KV_PICTURE_RASTER with rasterFormat 1 BMP, 2 JPEG, 3 PNG; the
// position is kept. Anything else raises "Программе не удалось распознать формат
// графического файла.".
qint32 DetectPictureFormat(QIODevice* stream, qint32& rasterFormat);
qint32 DetectPictureFormat(const QString& fileName, qint32& rasterFormat);

class TkvPicture;
class TkvPoints;

// The corners of pictures and images, in their order: (0, 0), (0, h), (w, h), (w, 0).
void KvSetPictureCorners(TkvPoints* points, double width, double height);

// Makes an unowned picture of a kind; registered once at start-up.
using TkvPictureCreator = std::function<TkvPicture*()>;
// A null creator removes the kind.
void KvSetPictureCreator(qint32 kind, TkvPictureCreator creator);
// Null when no creator is registered for the kind.
TkvPicture* KvCreatePicture(qint32 kind);

// --- TkvPicture

class TkvPicture : public TkvGraphicObject {
public:
  // Source ownership: 0 the stream is not kept, 1 kept by reference, 2 owned (freed).
  enum : qint32 { psoNone = 0, psoReference = 1, psoOwned = 2 };

  explicit TkvPicture(TkvGraphicObject* owner = nullptr);
  ~TkvPicture() override;

  QString ClassName() const override { return QStringLiteral("TkvPicture"); }
  // Waits for a running load while the whole object still stands.
  void BeforeDestruction() override;

  bool GetAsyncRequested() const { return FAsyncRequested; }
  void SetAsyncRequested(bool on) { FAsyncRequested = on; }
  bool GetAsyncSupported() const { return FAsyncSupported; }
  // The picture destroys itself (on the main thread) once a load has finished.
  bool GetFreeWhenLoaded() const { return FFreeWhenLoaded; }
  void SetFreeWhenLoaded(bool on) { FFreeWhenLoaded = on; }

  float GetWidth() const { return FWidth; }
  float GetHeight() const { return FHeight; }
  void SetSize(float width, float height);
  float GetImageWidth() const { return FImageWidth; }
  float GetImageHeight() const { return FImageHeight; }

  bool GetLoading() const { return FLoading; }
  bool GetLoadPending() const { return FLoadPending; }
  bool GetLoaded() const { return FLoaded; }
  bool GetCancelRequested() const { return FCancelRequested; }
  const QString& GetFileName() const { return FFileName; }
  QIODevice* GetSource() const { return FSource; }
  qint32 GetSourceOwnership() const { return FSourceOwnership; }

  void Lock() { FLoadLock.lock(); }
  void Unlock() { FLoadLock.unlock(); }

  // Takes a stream of the ownership: loads it now, or with deferred at the first drawing
  // (which needs ownership 1 or 2). An owned stream is the picture's on every path,
  // an error's included.
  void SetSource(QIODevice* stream, qint32 ownership, bool deferred);
  // Asks a running load to stop; with wait, returns once its loader has ended (serving
  // the loader's hand-offs meanwhile).
  void CancelLoading(bool wait);
  // Detaches the source when owned, forced or not kept; an owned one is freed.
  void ReleaseSource(bool force);
  // The deferred load, started once.
  void StartDeferredLoad();

  // Through a temporary file renamed over the name on success: a failure keeps what
  // was there.
  virtual void SaveToFile(const QString& fileName);
  virtual void LoadFromFile(const QString& fileName);
  virtual void LoadFromStreamEx(QIODevice* stream, qint32 ownership);

  // Cancels and waits for a load, then back to empty; the source is released.
  void Clear() override;
  // The whole source from its start; raises "Изображение не содержит исходных данных."
  // without one.
  void SaveToStream(QIODevice* stream) override;
  void LoadFromStream(QIODevice* stream) override;

protected:
  virtual void DoSizeChanged() {}
  // Under the load lock on the calling thread: reads what the load needs and sets the
  // image size; a class may switch async off. False: nothing to load.
  virtual bool LoadData(QIODevice* stream, bool& async) = 0;
  // On the loader thread with async, else on the caller's.
  virtual bool LoadImage() = 0;
  virtual void ReleaseSourceNow() { ReleaseSource(true); }
  // On the main thread.
  virtual void MarkLoaded() { FLoaded = true; }
  virtual void ReleaseOwnedSource();
  // Under the load lock on the thread asking; the loader is still running.
  virtual void DoCancelLoading() {}
  void DoCanDraw(TkvScene* scene, bool& allow) override;

  void SetAsyncSupported(bool on) { FAsyncSupported = on; }
  void SetImageSize(float width, float height) {
    FImageWidth = width;
    FImageHeight = height;
  }

private:
  void BeginLoad(QIODevice* stream, bool async);
  void DoLoad();
  // The picture's own reset, without the base behaviour.
  void ResetPicture();
  // Joins an ended or ending loader; nothing on the loader itself.
  void WaitForLoader();

  bool FAsyncRequested = false;
  bool FFreeWhenLoaded = false;
  float FWidth = 0;
  float FHeight = 0;
  std::atomic<bool> FCancelRequested = false;
  std::atomic<bool> FLoading = false;
  std::atomic<bool> FLoadPending = false;
  std::thread::id FOwnerThreadId;
  QString FFileName;
  QIODevice* FSource = nullptr;
  qint32 FSourceOwnership = psoNone;
  std::recursive_mutex FLoadLock;
  float FImageWidth = 0;
  float FImageHeight = 0;
  std::atomic<bool> FLoaded = false;
  bool FAsyncSupported = true;
  // The loader (TkvLoadPictureThread): runs DoLoad, swallowing every error.
  std::thread FLoader;
};

// --- TkvImage

class TkvImage : public TkvGraphicObject {
public:
  explicit TkvImage(TkvGraphicObject* owner = nullptr);

  QString ClassName() const override { return QStringLiteral("TkvImage"); }
  // Frees the picture while the image is whole.
  void BeforeDestruction() override;

  bool GetStateFlag() const { return FStateFlag; }
  void SetStateFlag(bool on);
  TkvPicture* GetPicture() const { return FPicture; }
  // KV_PICTURE_NONE, _RASTER or _PDF.
  qint32 GetFormat() const { return FFormat; }
  // 1 BMP, 2 JPEG, 3 PNG.
  qint32 GetRasterFormat() const { return FRasterFormat; }
  double GetWidth() const { return FWidth; }
  double GetHeight() const { return FHeight; }
  void SetWidth(double width);
  void SetHeight(double height);
  // Copied into every picture the image makes.
  bool GetAsyncPictures() const { return FAsyncPictures; }
  void SetAsyncPictures(bool on) { FAsyncPictures = on; }
  TkvText* GetLoadingText() const { return FLoadingText; }

  // Not used by the image itself.
  QString Note;

  virtual void LoadFromFile(const QString& fileName);
  // A picture of the stream's kind. An owned stream (2) is freed exactly once on every
  // path: by the picture once it took it, else here.
  void LoadPicture(QIODevice* stream, qint32 ownership, bool deferred = false);
  // The image as BMP, loaded at once.
  void SetBitmap(const QImage& bitmap);
  void ReleasePicture();

  void AssignGraphic(const TkvGraphicObject* source) override;
  void Clear() override;
  void SaveToStream(QIODevice* stream) override;

protected:
  void DoGeometryChanged() override;
  void DoDraw(TkvScene* scene) override;
  void DoRotate(const TPoint3& centre, const TPoint3& axis, double angle) override;
  void DoScale(const TPoint3& factors) override;

private:
  void BuildCorners();
  void FreeLoadingText();

  bool FStateFlag = true;
  TkvPicture* FPicture = nullptr;
  qint32 FFormat = KV_PICTURE_NONE;
  qint32 FRasterFormat = 0;
  double FWidth = 1.0;
  double FHeight = 1.0;
  bool FAsyncPictures = false;
  TkvText* FLoadingText = nullptr;
};
