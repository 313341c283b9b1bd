/*
 * Keeps one open document with its page count and current page, and passes the work on to the
 * kvpdf functions. A null FHandle means closed. Opening closes the previous document first, then
 * reads the page count, and only then selects page 0. Page methods go through CheckPage, which
 * throws for a missing document or a bad index, while failures inside the renderer come back as
 * false.
 */
#include "docs/kv_pdfview.h"

#include "docs/kv_pdfpagecollector.h"

#include "platform/sysutils.h"

#include <QFileInfo>

#include <cmath>
#include <limits>
#include <memory>

namespace kv_pdfview_impl {
// Truncation toward zero that stays defined for results outside int.
int TruncToInt(double value) {
  // NaN and both infinities give 0, while finite values are clamped: 2.9 becomes 2 and 1e10 the
  // largest int.
  if (!std::isfinite(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (value <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}
}  // namespace kv_pdfview_impl

TkvPDFView::TkvPDFView(QObject* owner) : TkvPDFViewBase(owner) {}

TkvPDFView::~TkvPDFView() { Close(); }

bool TkvPDFView::OpenFile(const QString& fileName) {
  // Closing comes before the file is checked, so a failed open leaves the view closed rather than
  // on the old document.
  Close();
  const QFileInfo info(fileName);
  if (fileName.isEmpty() || !info.exists() || info.isDir())
    throw Exception(Format(QStringLiteral("Файл '%s' не существует."), {fileName}));
  FFileName = fileName;
  // A file the renderer cannot read gives no handle; the page count then fails and closes.
  FHandle = kvpdf::OpenFile(fileName.toUtf8());
  ReadPageCount();
  FCurrentPage = 0;
  return true;
}

bool TkvPDFView::OpenFromMemory(const void* data, int64_t count) {
  Close();
  FHandle = kvpdf::OpenFromMemory(data, count);
  if (!FHandle) throw Exception(QStringLiteral("Не удалось открыть документ."));
  ReadPageCount();
  FCurrentPage = 0;
  return true;
}

void TkvPDFView::ReadPageCount() {
  if (!kvpdf::GetPageCount(FHandle, &FPageCount)) {
    Close();
    FFileName.clear();  // also when no handle was obtained
    throw Exception(QStringLiteral("Документ не содержит страниц."));
  }
}

void TkvPDFView::Close() {
  // With no handle nothing is reset, which is why ReadPageCount clears the file name itself.
  if (!FHandle) return;
  kvpdf::Free(FHandle);
  FHandle = nullptr;
  FFileName.clear();
  FPageCount = 0;
  FCurrentPage = -1;
}

void TkvPDFView::CheckPage(int index) const {
  if (!FHandle) throw Exception(QStringLiteral("Документ не загружен."));
  if (index < 0 || index >= FPageCount)
    throw Exception(Format(QStringLiteral("Индекс страницы %d выходит за допустимые пределы."), {index}));
}

void TkvPDFView::SetPage(int index) {
  // A closed view has page -1, so asking for page 0 still reaches the check and throws.
  if (index == FCurrentPage) return;
  CheckPage(index);
  FCurrentPage = index;
}

void TkvPDFView::GetPageSize(int index, float& width, float& height) const {
  CheckPage(index);
  kvpdf::GetPageSize(FHandle, index, &width, &height);
}

// On entry width and height are the box to fit into; on return they hold the largest size of the
// page's proportions inside it, truncated to whole pixels.
void TkvPDFView::FitPageSize(int index, int& width, int& height) const {
  float pw = 0, ph = 0;
  GetPageSize(index, pw, ph);
  if (!(pw > 0) || !(ph > 0)) {  // a degenerate page fits nowhere
    width = 0;
    height = 0;
    return;
  }
  double w = pw, h = ph;
  const double toWidth = width / w;
  w *= toWidth;
  h *= toWidth;
  // Fitting to the width comes first, and the height corrects it only when the result is too tall.
  // A 600 x 800 page in a 300 x 300 box becomes 300 x 400, then 225 x 300.
  if (height < h) {
    const double toHeight = height / h;
    w *= toHeight;
    h *= toHeight;
  }
  width = kv_pdfview_impl::TruncToInt(w);
  height = kv_pdfview_impl::TruncToInt(h);
}

QSize TkvPDFView::FitPage(int width, int height) const {
  FitPageSize(FCurrentPage, width, height);
  return QSize(width, height);
}

bool TkvPDFView::DrawPage(QPainter* painter, const QRect& rect, int index) {
  if (!FHandle || FPageCount <= 0) return false;
  CheckPage(index);
  return kvpdf::DrawPage(FHandle, index, painter, rect.left(), rect.top(), rect.width(), rect.height());
}

bool TkvPDFView::SavePage(const QString& destFileName, int index) {
  CheckPage(index);
  const int32_t pages[1] = {index};
  // The pages are copied from the file on disk, so a document opened from memory, which has no
  // file name, gives false.
  return kvpdf::SavePagesFromFile(FFileName.toUtf8(), destFileName.toUtf8(), pages, 1) == 1;
}

void TkvPDFView::Abort() {
  // The request stays with the handle: later draws of this document fail too, until opening one
  // makes a new handle.
  if (FHandle) kvpdf::Abort(FHandle);
}

bool TkvPDFView::EnumPageNodes(int index, void* user, kvpdf::TPageNodeCallback callback) {
  CheckPage(index);
  return kvpdf::EnumPageNodes(FHandle, index, user, callback);
}

bool TkvPDFView::CollectPage(int index, TkvPDFPageCollector* collector) {
  if (!collector) return false;
  // The collector travels as the callback's user pointer. On false it may already hold objects
  // from the paths read before the stop.
  return EnumPageNodes(index, collector, &TkvPDFPageCollector::NodeCallback);
}

void InstallKvPDFView() {
  SetPDFViewFactory([] { return std::make_unique<TkvPDFView>(); });
}
