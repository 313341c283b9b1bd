#pragma once
// What the PDF page viewer needs of the document-output layer's PDF view: an open
// document with a current page that can be drawn, fitted and saved on its own. The
// document-output layer derives its view from this and installs its factory.

#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class QPainter;

class TkvPDFViewBase : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;

  virtual QString FileName() const = 0;
  virtual int PageCount() const = 0;
  virtual int CurrentPage() const = 0;  // -1 without a document
  virtual bool IsLoaded() const = 0;
  // Raises for a missing file or a document without pages; the current page becomes 0.
  virtual void Open(const QString& fileName) = 0;
  // Raises without a document or for an index outside the pages.
  virtual void SetCurrentPage(int index) = 0;
  // The current page's size scaled into width x height (whole pixels).
  virtual QSize FitPage(int width, int height) const = 0;
  // False when nothing is loaded.
  virtual bool DrawPage(QPainter* painter, const QRect& rect) = 0;
  // The current page alone into a new PDF file; true on success.
  virtual bool SavePage(const QString& fileName) = 0;
};

using TkvPDFViewFactory = std::function<std::unique_ptr<TkvPDFViewBase>()>;
// Installed at start-up by the document-output layer.
void SetPDFViewFactory(const TkvPDFViewFactory& factory);
// A new view; raises when no factory is installed.
std::unique_ptr<TkvPDFViewBase> CreatePDFView();
