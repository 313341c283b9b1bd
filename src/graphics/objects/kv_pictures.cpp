/*
 * Recognises picture data, loads it on the calling thread or on a loader thread, and shows it
 * inside a frame in the drawing. The image object detects the format, has a registered creator
 * make the matching picture object, and hands it the stream together with its ownership. The
 * picture loads at once or keeps the stream until the first draw; LoadData runs under the load
 * lock, then DoLoad does the long part and passes its result to the main thread if needed.
 * Whatever resets or destroys a picture must first cancel the load and wait for the loader,
 * outside the lock.
 */
#include "graphics/objects/kv_pictures.h"

#include "core/kv_mainthread.h"
#include "graphics/engine/kv_gconsts.h"
#include "graphics/engine/kv_gupdate.h"
#include "graphics/engine/kv_images.h"
#include "graphics/engine/kv_primitives.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/engine/kv_scenesettings.h"
#include "graphics/engine/kv_weakref.h"
#include "graphics/objects/kv_textobjects.h"
#include "platform/sysutils.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QSaveFile>

#include <array>
#include <memory>

const char* const KV_PICTURE_FILE_FILTER = "*.pdf;*.bmp;*.jpg;*.jpeg;*.png";

namespace {

const char* const KErrUnknownPictureFormat = "Программе не удалось распознать формат графического файла.";
const char* const KErrNoSourceData = "Изображение не содержит исходных данных.";
const char* const KErrAsyncNeedsStream = "Для ассинхронного режима не установлено связывание с потоком.";
const char* const KErrDeferredNeedsOwnership =
    "Для отложенной загрузки изображение требуется режим влядения ссылкой либо полным владением потока.";
const char* const KErrPictureCopy = "Копирование изображений не поддерживается";
const char* const KErrOpenFile = "Не удалось открыть файл \"%s\": %s";
const char* const KErrWriteFile = "Не удалось записать файл \"%s\": %s";
const char* const KLoadingText = "Изображение загружается";

// Guards GCreators, whose index is the picture kind.
std::mutex GCreatorsLock;
std::array<TkvPictureCreator, 3> GCreators;

// The caller owns the returned file; a file that can't be opened raises an error and is freed
// here.
QFile* OpenForReading(const QString& fileName) {
  auto file = std::make_unique<QFile>(fileName);
  if (!file->open(QIODevice::ReadOnly))
    throw Exception(Format(QString::fromUtf8(KErrOpenFile), {fileName, file->errorString()}));
  return file.release();
}

// Frees an owned stream on leaving unless it was handed on.
class TOwnedStreamGuard {
public:
  // Only an owned stream is remembered; for the other modes the guard does nothing.
  TOwnedStreamGuard(QIODevice* stream, qint32 ownership)
      : FStream(ownership == TkvPicture::psoOwned ? stream : nullptr) {}
  ~TOwnedStreamGuard() { delete FStream; }
  TOwnedStreamGuard(const TOwnedStreamGuard&) = delete;
  TOwnedStreamGuard& operator=(const TOwnedStreamGuard&) = delete;
  void HandedOn() { FStream = nullptr; }

private:
  QIODevice* FStream;
};

}  // namespace

// --- Detection

bool IsPDFStream(QIODevice* stream) {
  // Skips leading blanks in blocks of 255 bytes, then compares five bytes without regard to case.
  // The stream is left wherever reading ended, so callers restore the position.
  if (!stream) return false;
  const qint64 start = stream->pos();
  qint64 blanks = 0;
  for (;;) {
    char block[255];
    const qint64 n = stream->read(block, sizeof block);
    if (n <= 0) return false;
    qint64 i = 0;
    while (i < n && (block[i] == ' ' || block[i] == '\t' || block[i] == '\r' || block[i] == '\n')) ++i;
    // With two line feeds before the signature, the first block gives blanks = 2 and the signature
    // is read from start + 2.
    blanks += i;
    if (i < n) break;
  }
  if (!stream->seek(start + blanks)) return false;
  char head[5];
  if (stream->read(head, 5) < 5) return false;
  return QByteArray(head, 5).compare("%PDF-", Qt::CaseInsensitive) == 0;
}

// PDF is tried first, then the raster formats. The position is put back after each probe, so the
// load that follows starts where detection did. Data that is neither raises an error, as does a
// null stream.
qint32 DetectPictureFormat(QIODevice* stream, qint32& rasterFormat) {
  rasterFormat = 0;
  if (!stream) throw Exception(QString::fromUtf8(KErrUnknownPictureFormat));
  const qint64 position = stream->pos();
  const bool pdf = IsPDFStream(stream);
  stream->seek(position);
  if (pdf) return KV_PICTURE_PDF;
  qint32 format = KV_IMAGE_NONE, width = 0, height = 0;
  try {
    ProbeImage(stream, format, width, height, false);
  } catch (const std::exception&) {
    // A probe that fails counts as an unknown format, so the caller gets the one message below.
    format = KV_IMAGE_NONE;
  }
  stream->seek(position);
  if (format < KV_IMAGE_BMP || format > KV_IMAGE_PNG) throw Exception(QString::fromUtf8(KErrUnknownPictureFormat));
  rasterFormat = format;
  return KV_PICTURE_RASTER;
}

qint32 DetectPictureFormat(const QString& fileName, qint32& rasterFormat) {
  rasterFormat = 0;
  std::unique_ptr<QFile> file(OpenForReading(fileName));
  return DetectPictureFormat(file.get(), rasterFormat);
}

// Points 0 and 2 are opposite corners, which the frame drawing relies on. Width 3 and height 2
// give (0,0), (0,2), (3,2), (3,0). The update block groups the five steps.
void KvSetPictureCorners(TkvPoints* points, double width, double height) {
  KvInUpdate(*points, [&] {
    points->SetCount(4);
    points->GetItem(0)->SetPoint(TPoint3(0, 0, 0));
    points->GetItem(1)->SetPoint(TPoint3(0, height, 0));
    points->GetItem(2)->SetPoint(TPoint3(width, height, 0));
    points->GetItem(3)->SetPoint(TPoint3(width, 0, 0));
  });
}

void KvSetPictureCreator(qint32 kind, TkvPictureCreator creator) {
  // A kind outside the table is ignored without an error.
  if (kind < 0 || kind >= qint32(GCreators.size())) return;
  std::lock_guard<std::mutex> lock(GCreatorsLock);
  GCreators[size_t(kind)] = std::move(creator);
}

TkvPicture* KvCreatePicture(qint32 kind) {
  TkvPictureCreator creator;
  {
    std::lock_guard<std::mutex> lock(GCreatorsLock);
    if (kind < 0 || kind >= qint32(GCreators.size())) return nullptr;
    // The creator is copied under the lock and called after it is released, so a creator that
    // registers another one does not block on this non-recursive mutex.
    creator = GCreators[size_t(kind)];
  }
  // Null for a kind without a creator; callers must check.
  return creator ? creator() : nullptr;
}

// --- TkvPicture

TkvPicture::TkvPicture(TkvGraphicObject* owner)
    : TkvGraphicObject(owner), FOwnerThreadId(std::this_thread::get_id()) {
  SetOption(goScalable, false);
}

TkvPicture::~TkvPicture() {
  // deleted directly: nothing of the derived class remains to load into
  CancelLoading(true);
  ResetPicture();
}

// Stops the load while the derived class is still whole, since the loader may be inside its
// LoadImage.
void TkvPicture::BeforeDestruction() {
  CancelLoading(true);
  TkvGraphicObject::BeforeDestruction();
}

// Equal sizes return early, so repeated calls with the same values do not reach DoSizeChanged.
void TkvPicture::SetSize(float width, float height) {
  if (width == FWidth && height == FHeight) return;
  FWidth = width;
  FHeight = height;
  DoSizeChanged();
}

void TkvPicture::WaitForLoader() {
  if (!FLoader.joinable()) return;
  const std::thread::id loader = FLoader.get_id();
  // A thread can't join itself.
  if (loader == std::this_thread::get_id()) return;
  if (ServingHandOffOf(loader)) {
    // Called from inside the loader's own hand-off: the loader cannot end before it
    // returns. It touches nothing but its flags afterwards.
    FLoader.detach();
    return;
  }
  // The loader may be waiting for this thread to run its hand-off, so a plain join could leave
  // both waiting for each other.
  JoinServing(FLoader);
}

void TkvPicture::CancelLoading(bool wait) {
  {
    std::lock_guard<std::recursive_mutex> lock(FLoadLock);
    // DoCancelLoading is called once per load, however often cancelling is asked for.
    if (FLoading && !FCancelRequested) {
      FCancelRequested = true;
      DoCancelLoading();
    }
  }
  // Waits outside the lock, because the loader takes it at the end of DoLoad.
  if (wait) WaitForLoader();
}

// An owned stream is deleted in either case. A referenced one is let go only with force and is not
// deleted; its owner keeps it.
void TkvPicture::ReleaseSource(bool force) {
  if (!FSource) return;
  const bool owned = FSourceOwnership == psoOwned;
  if (!owned && !force && FSourceOwnership != psoNone) return;
  // The member is cleared before the delete, so nothing reached from there finds the old pointer.
  QIODevice* source = std::exchange(FSource, nullptr);
  if (!owned) return;
  try {
    delete source;
  } catch (const std::exception& e) {
    if (FOwnerThreadId == std::this_thread::get_id() && IsMainThread()) throw Exception(ExceptionMessage(e));
  }
}

// Called at the end of a load: a referenced stream stays, so that SaveToStream can still copy from
// it.
void TkvPicture::ReleaseOwnedSource() {
  if (FSource && FSourceOwnership == psoOwned) ReleaseSource(false);
}

void TkvPicture::ResetPicture() {
  // after the loader was waited for: a load that never got its loader ends here too
  FLoading = false;
  FImageWidth = FImageHeight = 0;
  FLoaded = false;
  FLoadPending = false;
  FCancelRequested = false;
  // Force drops a referenced stream too, leaving the picture without any source.
  if (FSource) ReleaseSource(true);
}

void TkvPicture::Clear() {
  // The load first: a hand-off served while waiting may still reach the children.
  CancelLoading(true);
  TkvGraphicObject::Clear();
  ResetPicture();
}

// Starts a deferred load at the first draw that is allowed and not monochrome.
void TkvPicture::DoCanDraw(TkvScene* scene, bool& allow) {
  TkvGraphicObject::DoCanDraw(scene, allow);
  if (allow && !scene->GetMonochrome() && FLoadPending) StartDeferredLoad();
}

void TkvPicture::SaveToStream(QIODevice* stream) {
  if (!FSource || FSource->size() <= 0) throw Exception(QString::fromUtf8(KErrNoSourceData));
  // Copies the whole source from its beginning whatever its position, then puts the position back.
  const qint64 position = FSource->pos();
  FSource->seek(0);
  const QByteArray bytes = FSource->readAll();
  FSource->seek(position);
  if (stream->write(bytes) != bytes.size()) throw Exception(stream->errorString());
}

void TkvPicture::SaveToFile(const QString& fileName) {
  // Into a temporary file beside it: a picture without data must not cost the old file.
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly))
    throw Exception(Format(QString::fromUtf8(KErrOpenFile), {fileName, file.errorString()}));
  // If this raises, commit is never reached and the existing file stays as it was.
  SaveToStream(&file);
  if (!file.commit()) throw Exception(Format(QString::fromUtf8(KErrWriteFile), {fileName, file.errorString()}));
}

void TkvPicture::LoadFromFile(const QString& fileName) {
  Clear();
  LoadFromStreamEx(OpenForReading(fileName), psoOwned);
  // Set last, because LoadFromStreamEx clears the name.
  FFileName = fileName;
}

// No source is kept, so SaveToStream has nothing to copy afterwards.
void TkvPicture::LoadFromStream(QIODevice* stream) { LoadFromStreamEx(stream, psoNone); }

void TkvPicture::LoadFromStreamEx(QIODevice* stream, qint32 ownership) {
  // Declared before anything that can raise, so an owned stream is freed if Clear or the check
  // below fails.
  TOwnedStreamGuard guard(stream, ownership);
  Clear();
  FFileName.clear();
  const bool async = FAsyncRequested && FAsyncSupported;
  // A loader thread would go on using the stream after this call returns, so the picture has to
  // hold it by reference or ownership.
  if (async && ownership == psoNone) throw Exception(QString::fromUtf8(KErrAsyncNeedsStream));
  FSourceOwnership = ownership;
  if (ownership == psoReference || ownership == psoOwned) {
    FSource = stream;
    guard.HandedOn();
  }
  BeginLoad(stream, async);
}

// A deferred source is only stored; StartDeferredLoad picks it up later. A null or empty stream
// leaves the picture cleared and raises nothing.
void TkvPicture::SetSource(QIODevice* stream, qint32 ownership, bool deferred) {
  TOwnedStreamGuard guard(stream, ownership);
  Clear();
  FFileName.clear();
  if (!stream || stream->bytesAvailable() <= 0) return;  // an owned one is freed by the guard
  if (deferred && ownership != psoReference && ownership != psoOwned)
    throw Exception(QString::fromUtf8(KErrDeferredNeedsOwnership));
  // LoadFromStreamEx sets up its own guard; keeping this one active would free the stream twice.
  guard.HandedOn();
  if (deferred) {
    std::lock_guard<std::recursive_mutex> lock(FLoadLock);
    FSource = stream;
    FSourceOwnership = ownership;
    // Marks the source as waiting; StartDeferredLoad clears the mark.
    FLoadPending = true;
    return;
  }
  LoadFromStreamEx(stream, ownership);
}

void TkvPicture::StartDeferredLoad() {
  bool go;
  {
    std::lock_guard<std::recursive_mutex> lock(FLoadLock);
    // Testing and clearing the mark under one lock lets a single caller start the load, though
    // both the picture's and the image's drawing ask for it.
    go = !FLoading && FLoadPending && FSource;
    if (go) FLoadPending = false;
  }
  if (go) BeginLoad(FSource, FAsyncRequested && FAsyncSupported);
}

// Prepares under the lock, then loads here or on the new thread. If LoadData fails or gives no
// positive size, the picture is cleared without an error; an exception also clears it and is
// raised again as Exception.
void TkvPicture::BeginLoad(QIODevice* stream, bool async) {
  try {
    // an ended loader is joined outside the lock: it takes the lock on its way out
    WaitForLoader();
    bool ok;
    {
      std::lock_guard<std::recursive_mutex> lock(FLoadLock);
      ok = LoadData(stream, async);
      ok = ok && FImageWidth > 0 && FImageHeight > 0;
      if (ok) {
        FCancelRequested = false;
        // Set before the thread starts. The loader needs this lock to reset the flag, so its reset
        // can't come before this line.
        FLoading = true;
        if (async) {
          // The earlier wait matters here: assigning to a std::thread that is still joinable ends
          // the program, and so does an exception leaving the thread function, hence the
          // catch-all.
          FLoader = std::thread([this] {
            try {
              DoLoad();
            } catch (...) {
            }
          });
        }
      }
    }
    // Outside the lock, since Clear waits for a loader and DoLoad may hand work to the main
    // thread.
    if (!ok)
      Clear();
    else if (!async)
      DoLoad();
  } catch (const std::exception& e) {
    const QString message = ExceptionMessage(e);
    Clear();
    throw Exception(message);
  }
}

// Loads the image, hands over the result, then always resets the loading flag and frees an owned
// source, even after a failure. A cancelled load runs neither hand-off step.
void TkvPicture::DoLoad() {
  const bool onMain = IsMainThread();
  // Also true for a load without a loader thread that was called off the main thread while async
  // was requested.
  const bool viaMain = FAsyncRequested && !onMain;
  const auto handOff = [this, viaMain](void (TkvPicture::*step)()) {
    if (viaMain)
      RunInMainThread([this, step] { (this->*step)(); });
    else
      (this->*step)();
  };
  bool failed = false;
  try {
    const bool ok = LoadImage() && !FCancelRequested;
    // Handed over without the lock: the main thread takes it while it waits for us.
    if (ok)
      handOff(&TkvPicture::MarkLoaded);
    else if (!FCancelRequested)
      handOff(&TkvPicture::ReleaseSourceNow);
  } catch (const std::exception&) {
    failed = true;
  }
  {
    std::lock_guard<std::recursive_mutex> lock(FLoadLock);
    FLoading = false;
    try {
      ReleaseOwnedSource();
    } catch (const std::exception&) {
      failed = true;
    }
  }
  // After the flag is reset, so a woken waiter already sees the load as ended.
  WakeMainThreadWaiters();
  // The weak reference covers a picture destroyed before the queued call runs.
  if (FFreeWhenLoaded) {
    // on the main thread, after the loader has left the picture alone
    TkvWeakRef<TkvPicture> self(this);
    RunInMainThreadLater([self] {
      try {
        TkvGraphicObject::Free(self.Get());
      } catch (const std::exception&) {
      }
    });
    return;
  }
  // Only a load on the main thread reports its failure; BeginLoad catches it, clears the picture
  // and passes the message on.
  if (failed && onMain) throw Exception(QString::fromUtf8(KvgErrImageLoadError));
}

// --- TkvImage

TkvImage::TkvImage(TkvGraphicObject* owner) : TkvGraphicObject(owner) {
  SetOption(goSnapToPoints, true);
  SetOption(goClosed, true);
  BuildCorners();
  NeedPosition();
  NeedRotation();
}

void TkvImage::BeforeDestruction() {
  ReleasePicture();
  TkvGraphicObject::BeforeDestruction();
}

// The points are derived from width and height, so each change of either has to come through here.
void TkvImage::BuildCorners() { KvSetPictureCorners(GetPoints(), FWidth, FHeight); }

void TkvImage::SetStateFlag(bool on) {
  if (on == FStateFlag) return;
  FStateFlag = on;
  Invalidate();
}

void TkvImage::SetWidth(double width) {
  if (width == FWidth) return;
  FWidth = width;
  BuildCorners();
}

void TkvImage::SetHeight(double height) {
  if (height == FHeight) return;
  FHeight = height;
  BuildCorners();
}

void TkvImage::FreeLoadingText() {
  TkvGraphicObject::Free(std::exchange(FLoadingText, nullptr));
}

void TkvImage::ReleasePicture() {
  FFormat = KV_PICTURE_NONE;
  // The member is emptied first: freeing the picture waits for its loader, and code run meanwhile
  // must not find a picture half destroyed.
  TkvGraphicObject::Free(std::exchange(FPicture, nullptr));
  FreeLoadingText();
}

void TkvImage::LoadFromFile(const QString& fileName) {
  ReleasePicture();
  LoadPicture(OpenForReading(fileName), TkvPicture::psoOwned);
}

// Replaces the current picture. It is released before detection, so an unknown format raises an
// error and leaves the image empty.
void TkvImage::LoadPicture(QIODevice* stream, qint32 ownership, bool deferred) {
  TOwnedStreamGuard guard(stream, ownership);
  ReleasePicture();
  FFormat = DetectPictureFormat(stream, FRasterFormat);
  FPicture = KvCreatePicture(FFormat);
  // Without a creator for the format the image stays empty and no error is raised; the guard frees
  // an owned stream.
  if (!FPicture) return;
  // Size, async mode and parent are set before the source, because SetSource may load at once.
  FPicture->SetSize(float(FWidth), float(FHeight));
  FPicture->SetAsyncRequested(FAsyncPictures);
  FPicture->SetParent(this);
  // From here the picture frees an owned stream, whatever happens.
  guard.HandedOn();
  try {
    FPicture->SetSource(stream, ownership, deferred);
  } catch (const std::exception& e) {
    const QString message = ExceptionMessage(e);
    TkvGraphicObject::Free(std::exchange(FPicture, nullptr));
    throw Exception(message);
  }
}

// Goes through the ordinary loading path as BMP data. The buffer is local, so it is passed as
// psoNone and not deferred: loading must be over before this returns.
void TkvImage::SetBitmap(const QImage& bitmap) {
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  try {
    if (!bitmap.save(&buffer, "BMP")) throw Exception(QString::fromUtf8(KErrUnknownPictureFormat));
    // Saving leaves the position at the end, and detection reads from the current position.
    buffer.seek(0);
    LoadPicture(&buffer, TkvPicture::psoNone);
  } catch (const std::exception& e) {
    const QString message = ExceptionMessage(e);
    ReleasePicture();
    throw Exception(message);
  }
}

void TkvImage::AssignGraphic(const TkvGraphicObject* /*source*/) {
  throw Exception(QString::fromUtf8(KErrPictureCopy));
}

void TkvImage::Clear() {
  ReleasePicture();
  TkvGraphicObject::Clear();
  // the corners belong to the size, which a reset keeps
  BuildCorners();
}

void TkvImage::SaveToStream(QIODevice* stream) {
  // Without a picture nothing is written and no error is raised.
  if (FPicture) FPicture->SaveToStream(stream);
}

void TkvImage::DoGeometryChanged() {
  TkvGraphicObject::DoGeometryChanged();
  // SetSize ignores an unchanged size, so a geometry change that keeps the size costs the picture
  // nothing.
  if (FPicture) FPicture->SetSize(float(FWidth), float(FHeight));
}

void TkvImage::DoRotate(const TPoint3& centre, const TPoint3& axis, double angle) {
  // The rotation must exist before the base class turns the object.
  NeedRotation();
  TkvGraphicObject::DoRotate(centre, axis, angle);
}

void TkvImage::DoScale(const TPoint3& factors) {
  if (HasPosition()) {
    const TPoint3 p = GetPosition()->GetPoint();
    GetPosition()->SetPoint(TPoint3(p.X * factors.X, p.Y * factors.Y, p.Z * factors.Z));
  }
  // Written directly rather than through the setters, so the corners are rebuilt once for both.
  // Factors (2, 3) turn a 4 by 1 image at (1, 1) into an 8 by 3 one at (2, 3).
  FWidth *= factors.X;
  FHeight *= factors.Y;
  BuildCorners();
}

void TkvImage::DoDraw(TkvScene* scene) {
  // Started before the loading state is read, so a load on a loader thread shows its caption in
  // this same draw, and one done on the spot needs none.
  if (FPicture && !scene->GetMonochrome() && FPicture->GetLoadPending()) FPicture->StartDeferredLoad();
  const bool loading = FPicture && FPicture->GetLoading();
  // The caption is kept between draws while loading goes on and freed by the first draw
  // afterwards.
  if (!loading) FreeLoadingText();
  const TPoint3 p0 = GetPoint(0)->GetPoint();
  const TPoint3 p2 = GetPoint(2)->GetPoint();
  // through the scene's primitives, so that every output shows the frame
  scene->GetSettings()->SetLineWidth(2.0f);
  scene->SetPenColorOpaque(0);
  // A monochrome scene gets a filled rectangle, any other just the outline; the four vertices
  // serve both.
  scene->BeginPrimitive(scene->GetMonochrome() ? kvpQuads : kvpLineLoop);
  scene->Vertex2D(p0.X, p0.Y);
  scene->Vertex2D(p0.X, p2.Y);
  scene->Vertex2D(p2.X, p2.Y);
  scene->Vertex2D(p2.X, p0.Y);
  scene->EndPrimitive();
  if (!loading) return;
  if (!FLoadingText) {
    FLoadingText = KvNewGraphic<TkvText>();
    FLoadingText->SetColor(0xC0C0C0);
    FLoadingText->SetText(QString::fromUtf8(KLoadingText));
    FLoadingText->SetLayout(3);
  }
  // Position and anchor span the edge at p2's height, from corner to corner. The font is a tenth
  // of the image height, so 2 gives 0.2, and is set at each draw to follow a resize.
  FLoadingText->GetPosition()->SetPoint(TPoint3(p0.X, p2.Y, 0));
  FLoadingText->GetAnchor()->SetPoint(TPoint3(p2.X, p2.Y, 0));
  FLoadingText->SetFontHeight(float(FHeight * 0.1));
  FLoadingText->Draw(scene);
}
