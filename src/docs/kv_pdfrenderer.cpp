/*
 * Wraps Poppler for reading and drawing pages and qpdf for copying them into a new file. Both open
 * functions pass through Wrap, which builds the TDocument behind the opaque handle. Page access
 * then checks the handle and index with ValidPage first. The abort flag in TDocument is the state
 * shared between threads: Abort sets it, and a running render polls it through ShouldAbort.
 * SavePagesFromFile takes no handle and works from file names alone.
 */
#include "docs/kv_pdfrenderer.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QVariant>

#include <poppler-qt6.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <atomic>
#include <exception>
#include <limits>
#include <memory>
#include <vector>

namespace kvpdf {

struct TDocument {
  std::unique_ptr<Poppler::Document> Doc;
  // Starts false and is never reset, so an aborted document has to be opened anew before it can be
  // drawn again.
  std::atomic<bool> AbortRequested{false};
  // OpenFromMemory fills Bytes and leaves Path empty; OpenFile does the reverse. SourceOf relies
  // on this to tell a reader where the content is.
  QByteArray Bytes;  // shared with the renderer's own copy
  QByteArray Path;
};

namespace kv_pdfrenderer_impl {

// The renderer's parse complaints are not the user's concern: a document it cannot
// read is reported by the caller.
void QuietDiagnostics(const QString&, const QVariant&) {}

void InstallQuietDiagnostics() {
  // The static initialiser runs its lambda once, even when several threads open documents
  // together; the error function it sets is global to the process.
  static const bool installed = [] {
    Poppler::setDebugErrorFunction(&QuietDiagnostics, QVariant());
    return true;
  }();
  (void)installed;
}

THandle Wrap(std::unique_ptr<Poppler::Document> doc, const QByteArray& bytes, const QByteArray& path) {
  // A document still waiting for its password counts as unreadable. It is destroyed here with the
  // unique_ptr, and the caller sees only nullptr.
  if (!doc || doc->isLocked()) return nullptr;
  doc->setRenderHint(Poppler::Document::Antialiasing, true);
  doc->setRenderHint(Poppler::Document::TextAntialiasing, true);
  doc->setPaperColor(Qt::white);
  auto* result = new TDocument;
  result->Doc = std::move(doc);
  result->Bytes = bytes;
  result->Path = path;
  return result;
}

bool ShouldAbort(const QVariant& payload) {
  // The handle travels through the QVariant as an integer, so the document must stay alive until
  // the render returns.
  const auto* doc = reinterpret_cast<const TDocument*>(payload.value<quintptr>());
  return doc && doc->AbortRequested.load(std::memory_order_relaxed);
}

bool ValidPage(THandle doc, int32_t index) {
  return doc && doc->Doc && index >= 0 && index < doc->Doc->numPages();
}

}  // namespace kv_pdfrenderer_impl

THandle OpenFile(const QByteArray& utf8Path) {
  if (utf8Path.isEmpty()) return nullptr;
  kv_pdfrenderer_impl::InstallQuietDiagnostics();
  return kv_pdfrenderer_impl::Wrap(Poppler::Document::load(QString::fromUtf8(utf8Path)), QByteArray(), utf8Path);
}

THandle OpenFromMemory(const void* data, int64_t count) {
  // The upper bound matters where qsizetype is narrower than int64_t: the cast below would
  // otherwise change the length.
  if (!data || count <= 0 || count > std::numeric_limits<qsizetype>::max()) return nullptr;
  kv_pdfrenderer_impl::InstallQuietDiagnostics();
  const QByteArray bytes(static_cast<const char*>(data), static_cast<qsizetype>(count));
  return kv_pdfrenderer_impl::Wrap(Poppler::Document::loadFromData(bytes), bytes, QByteArray());
}

void Free(THandle doc) { delete doc; }

bool GetPageCount(THandle doc, int32_t* count) {
  if (!doc || !doc->Doc || !count) return false;
  const int pages = doc->Doc->numPages();
  if (pages <= 0) return false;
  *count = pages;
  return true;
}

bool GetPageSize(THandle doc, int32_t index, float* width, float* height) {
  if (!kv_pdfrenderer_impl::ValidPage(doc, index) || !width || !height) return false;
  const std::unique_ptr<Poppler::Page> page = doc->Doc->page(index);
  if (!page) return false;
  const QSizeF size = page->pageSizeF();
  *width = static_cast<float>(size.width());
  *height = static_cast<float>(size.height());
  return true;
}

bool DrawPage(THandle doc, int32_t index, QPainter* painter, int x, int y, int width, int height) {
  if (!kv_pdfrenderer_impl::ValidPage(doc, index) || !painter || !painter->isActive() || width <= 0 || height <= 0)
    return false;
  const std::unique_ptr<Poppler::Page> page = doc->Doc->page(index);
  if (!page) return false;
  const QSizeF size = page->pageSizeF();
  // Written as negated comparisons so that a NaN size is refused as well as zero; both sizes are
  // divisors below. The resolution is set per axis: a page 600 points wide drawn 1200 pixels wide
  // renders at 144 dpi.
  if (!(size.width() > 0) || !(size.height() > 0)) return false;
  // an abort is never taken back: one sent before the draw started ends it too
  const QImage image =
      page->renderToImage(width * 72.0 / size.width(), height * 72.0 / size.height(), -1, -1, -1, -1, Poppler::Page::Rotate0,
                          nullptr, nullptr, &kv_pdfrenderer_impl::ShouldAbort,
                          QVariant::fromValue(reinterpret_cast<quintptr>(doc)));
  // Checked again after the render, so that an abort arriving late in it does not put a partial
  // image on the painter.
  if (image.isNull() || doc->AbortRequested.load()) return false;
  painter->drawImage(QRect(x, y, width, height), image);
  return true;
}

int SavePagesFromFile(const QByteArray& utf8Source, const QByteArray& utf8Dest, const int32_t* pages, int count) {
  if (utf8Source.isEmpty() || utf8Dest.isEmpty() || !pages || count <= 0) return 0;
  try {
    // Must outlive writer.write(): qpdf may fetch the stream data of copied pages from their
    // source only while writing.
    QPDF source;
    source.setSuppressWarnings(true);
    source.processFile(utf8Source.constData());
    const std::vector<QPDFPageObjectHelper> all = QPDFPageDocumentHelper(source).getAllPages();
    QPDF target;
    target.setSuppressWarnings(true);
    target.emptyPDF();
    QPDFPageDocumentHelper targetPages(target);
    for (int i = 0; i < count; ++i) {
      // Indexes count from zero, and pages land in the order listed. One bad index gives up the
      // whole copy before the destination is touched.
      if (pages[i] < 0 || static_cast<size_t>(pages[i]) >= all.size()) return 0;
      targetPages.addPage(all[static_cast<size_t>(pages[i])], false);
    }
    // Written to memory first: the destination may be the source itself, and a failed
    // write must not leave a truncated file behind.
    QPDFWriter writer(target);
    writer.setOutputMemory();
    writer.write();
    const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    QSaveFile out(QString::fromUtf8(utf8Dest));
    if (!out.open(QIODevice::WriteOnly)) return 0;
    const auto size = static_cast<qint64>(buffer->getSize());
    if (out.write(reinterpret_cast<const char*>(buffer->getBuffer()), size) != size) return 0;
    // Until the commit the data sits in a temporary file; an earlier return discards it and leaves
    // an existing destination as it was.
    return out.commit() ? 1 : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

void Abort(THandle doc) {
  if (doc) doc->AbortRequested.store(true);
}

bool AbortRequested(THandle doc) { return doc && doc->AbortRequested.load(); }

TDocumentSource SourceOf(THandle doc) {
  if (!doc) return {};
  return {doc->Bytes, doc->Path};
}

}  // namespace kvpdf
