#pragma once
// Streams that count their frees, one-page PDF documents, and the picture
// creators registered as the program registers them.

#include "core/kv_mainthread.h"
#include "docs/kv_pdfpicture.h"
#include "platform/sysutils.h"
#include "graphics/objects/opengl/kv_bitmappicture.h"
#include "support/kv_test_pdf.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace kvpicturetest {

// A memory stream that counts how often streams of its kind were freed.
class CountedBuffer : public QBuffer {
public:
  explicit CountedBuffer(const QByteArray& bytes) {
    // a copy of its own: a loader frees it, and Qt's shared counts are not seen by ThreadSanitizer
    setData(bytes.constData(), bytes.size());
    open(QIODevice::ReadOnly);
  }
  ~CountedBuffer() override { ++Freed; }
  static inline std::atomic<int> Freed = 0;
};

// A picture whose load the test steers: its data is "w x h" text, "bad" gives nothing to
// load; the loader waits at the gate while it is closed.
class GatedPicture : public TkvPicture {
public:
  explicit GatedPicture(TkvGraphicObject* owner = nullptr) : TkvPicture(owner) {}
  ~GatedPicture() override {
    EnsureDestroyed();
    DestroyedOnMain = IsMainThread();
  }

  void Open() {
    {
      std::lock_guard<std::mutex> lock(FGateLock);
      FOpen = true;
    }
    FGate.notify_all();
  }
  bool WaitInLoad(int ms) {
    std::unique_lock<std::mutex> lock(FGateLock);
    return FGate.wait_for(lock, std::chrono::milliseconds(ms), [this] { return FInLoad; });
  }

  bool Closed = false;
  bool FailImage = false;
  int Decoded = 0;
  std::atomic<int> Marked = 0;
  std::atomic<bool> MarkedOnMain = false;
  static inline std::atomic<bool> DestroyedOnMain = false;

protected:
  bool LoadData(QIODevice* stream, bool& /*async*/) override {
    const QByteArray bytes = stream->readAll();
    if (bytes.startsWith("bad")) return false;
    SetImageSize(10, 10);
    return true;
  }
  bool LoadImage() override {
    ++Decoded;
    std::unique_lock<std::mutex> lock(FGateLock);
    FInLoad = true;
    FGate.notify_all();
    FGate.wait(lock, [this] { return FOpen || !Closed || GetCancelRequested(); });
    if (FailImage) throw Exception(QStringLiteral("broken"));
    return true;
  }
  void MarkLoaded() override {
    ++Marked;
    MarkedOnMain = IsMainThread();
    TkvPicture::MarkLoaded();
  }
  void DoCancelLoading() override { FGate.notify_all(); }

private:
  std::mutex FGateLock;
  std::condition_variable FGate;
  bool FOpen = false;
  bool FInLoad = false;
};

inline void RegisterPictures() {
  KvRegisterBitmapPicture();
  KvRegisterPDFPicture();
}

// One page of width x height points: its left half filled with the colour, the rest white.
inline QByteArray MakePdf(int width, int height, const QColor& colour) {
  return kvtest::HalfFilledPdf({{QSize(width, height), colour}});
}

// The signature and nothing a reader finds a page in.
inline QByteArray PagelessPdf() {
  return QByteArray("%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                    "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
                    "trailer << /Root 1 0 R >>\n%%EOF\n");
}

}  // namespace kvpicturetest
