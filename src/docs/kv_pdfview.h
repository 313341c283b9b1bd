#pragma once
// The program's PDF view: at most one open document with a current page, index checks
// with the program's messages, fitting, drawing and single-page extraction.

#include "docs/kv_pdfrenderer.h"
#include "ui/kv_pdfviewbase.h"

#include <QString>

#include <cstdint>

class TkvPDFPageCollector;

class TkvPDFView : public TkvPDFViewBase {
  Q_OBJECT
public:
  explicit TkvPDFView(QObject* owner = nullptr);
  ~TkvPDFView() override;

  QString FileName() const override { return FFileName; }
  int PageCount() const override { return FPageCount; }
  int CurrentPage() const override { return FCurrentPage; }
  bool IsLoaded() const override { return FHandle != nullptr; }

  // Raises "Файл '%s' не существует." for a missing file and "Документ не содержит
  // страниц." (closed again) when the file gives no pages.
  bool OpenFile(const QString& fileName);
  // Raises "Не удалось открыть документ." when the bytes are no document.
  bool OpenFromMemory(const void* data, int64_t count);
  void Close();
  void CheckPage(int index) const;
  void SetPage(int index);
  void GetPageSize(int index, float& width, float& height) const;
  // Scales the page into width x height keeping its proportions; whole pixels, truncated.
  void FitPageSize(int index, int& width, int& height) const;
  using TkvPDFViewBase::DrawPage;
  bool DrawPage(QPainter* painter, const QRect& rect, int index);
  using TkvPDFViewBase::SavePage;
  bool SavePage(const QString& destFileName, int index);
  // Asks a draw or an enumeration running on another thread to stop; it holds until the
  // document is closed.
  void Abort();
  // Every stroked or filled path of the page to the callback; false when the renderer
  // failed or was aborted.
  bool EnumPageNodes(int index, void* user, kvpdf::TPageNodeCallback callback);
  // The page's paths into the collector; false for none.
  bool CollectPage(int index, TkvPDFPageCollector* collector);

  void Open(const QString& fileName) override { OpenFile(fileName); }
  void SetCurrentPage(int index) override { SetPage(index); }
  QSize FitPage(int width, int height) const override;
  bool DrawPage(QPainter* painter, const QRect& rect) override { return DrawPage(painter, rect, FCurrentPage); }
  bool SavePage(const QString& fileName) override { return SavePage(fileName, FCurrentPage); }

protected:
  void ReadPageCount();

private:
  QString FFileName;
  kvpdf::THandle FHandle = nullptr;
  int32_t FPageCount = 0;
  int32_t FCurrentPage = -1;
};

// Makes the program's PDF viewer and page chooser use TkvPDFView.
void InstallKvPDFView();
