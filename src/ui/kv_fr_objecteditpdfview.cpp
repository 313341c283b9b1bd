/*
 * Shows a PDF document one page at a time and lets the user pick a page. The current page is kept
 * in the view object, not in the frame: the buttons and slider change it there, then
 * UpdatePageControls brings the label, buttons and slider in line and has the page drawn.
 * ChoosePDFPage runs the whole operation, from opening the file to saving the chosen page
 * separately. SetPDFViewFactory must be called before a view can be created.
 */
#include "ui/kv_fr_objecteditpdfview.h"

#include "core/kv_sharedtexts.h"
#include "core/kv_tempfile.h"
#include "platform/sysutils.h"
#include "ui/kv_f_objectedit.h"
#include "ui/kv_pdfviewbase.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace kv_fr_objecteditpdfview_impl {
// A function-local static is built on first use, so a factory can be registered even while other
// static objects are still being initialised.
TkvPDFViewFactory& Factory() {
  static TkvPDFViewFactory factory;
  return factory;
}
}  // namespace kv_fr_objecteditpdfview_impl

void SetPDFViewFactory(const TkvPDFViewFactory& factory) { kv_fr_objecteditpdfview_impl::Factory() = factory; }

std::unique_ptr<TkvPDFViewBase> CreatePDFView() {
  auto& factory = kv_fr_objecteditpdfview_impl::Factory();
  if (!factory) throw Exception(QStringLiteral("Просмотр PDF недоступен."));
  return factory();
}

TFr_kv_PDFView::TFr_kv_PDFView(QWidget* parent) : TFr_kv_ObjectEdit(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  TopPanel = new QWidget(this);
  TopPanel->setObjectName(QStringLiteral("TopPanel"));
  auto* top = new QHBoxLayout(TopPanel);
  LabelPage = new QLabel(QStringLiteral("Страница"), TopPanel);
  LabelPage->setObjectName(QStringLiteral("LabelPage"));
  BtnPrevios = new QPushButton(QStringLiteral("Предыдущая"), TopPanel);
  BtnPrevios->setObjectName(QStringLiteral("BtnPrevios"));
  BtnNext = new QPushButton(QStringLiteral("Следующая"), TopPanel);
  BtnNext->setObjectName(QStringLiteral("BtnNext"));
  // In a dialog an auto-default button can react to Enter; paging should not take that key.
  for (QPushButton* b : {BtnPrevios, BtnNext}) b->setAutoDefault(false);
  top->addWidget(LabelPage, 1);
  top->addWidget(BtnPrevios);
  top->addWidget(BtnNext);
  layout->addWidget(TopPanel);
  TrackBar = new QSlider(Qt::Horizontal, this);
  TrackBar->setObjectName(QStringLiteral("TrackBar"));
  layout->addWidget(TrackBar);
  Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  auto* panel = new QVBoxLayout(Panel1);
  panel->setContentsMargins(0, 0, 0, 0);
  Image = new QLabel(Panel1);
  Image->setObjectName(QStringLiteral("Image"));
  Image->setAlignment(Qt::AlignCenter);
  // Without an explicit minimum the label would ask for at least the size of its pixmap, and the
  // window could not shrink after a page was drawn.
  Image->setMinimumSize(1, 1);
  panel->addWidget(Image);
  layout->addWidget(Panel1, 1);
  connect(BtnPrevios, &QPushButton::clicked, this, [this] { BtnPreviosClick(); });
  connect(BtnNext, &QPushButton::clicked, this, [this] { BtnNextClick(); });
  connect(TrackBar, &QSlider::valueChanged, this, [this] { TrackBarChange(); });
}

void TFr_kv_PDFView::LoadFromObject() {
  TkvPDFViewBase* view = Object().Checked<TkvPDFViewBase>();
  const bool many = view->IsLoaded() && view->PageCount() > 1;
  TrackBar->setVisible(many);
  if (many) TrackBar->setRange(0, view->PageCount() - 1);
  UpdatePageControls();
}

void TFr_kv_PDFView::UpdatePageControls() {
  TkvPDFViewBase* view = View();
  const bool loaded = view && view->IsLoaded();
  const int page = loaded ? view->CurrentPage() : -1;
  const int count = loaded ? view->PageCount() : 0;
  // Pages count from 0 inside and from 1 on screen: page 2 with a count of 5 reads as 3 of 5 and
  // both buttons work; at page 4 the test 4 < 4 fails and Next is disabled.
  LabelPage->setText(loaded ? Format(QStringLiteral("Страница %d из %d"), {page + 1, count}) : kvsNoData);
  BtnPrevios->setEnabled(loaded && page > 0);
  BtnNext->setEnabled(loaded && page < count - 1);
  // setValue calls TrackBarChange at once; the view already has this page, so that handler returns
  // and the two do not loop.
  if (loaded && TrackBar->value() != page) TrackBar->setValue(page);
  ShowPage();
}

void TFr_kv_PDFView::ShowPage() {
  TkvPDFViewBase* view = View();
  if (!view || !view->IsLoaded()) return;
  const QSize size = view->FitPage(Image->width(), Image->height());
  if (size.width() <= 0 || size.height() <= 0) return;
  QImage bitmap(size, QImage::Format_RGB32);
  bitmap.fill(Qt::white);
  {
    // The inner scope ends the painter before the bitmap is converted to a pixmap.
    QPainter painter(&bitmap);
    view->DrawPage(&painter, QRect(QPoint(0, 0), size));
  }
  Image->setPixmap(QPixmap::fromImage(bitmap));
}

void TFr_kv_PDFView::BtnPreviosClick() {
  if (TkvPDFViewBase* view = View()) {
    // No range check here: UpdatePageControls keeps the button disabled on the first page.
    view->SetCurrentPage(view->CurrentPage() - 1);
    UpdatePageControls();
  }
}

void TFr_kv_PDFView::BtnNextClick() {
  if (TkvPDFViewBase* view = View()) {
    view->SetCurrentPage(view->CurrentPage() + 1);
    UpdatePageControls();
  }
}

void TFr_kv_PDFView::TrackBarChange() {
  TkvPDFViewBase* view = View();
  if (!view || !view->IsLoaded() || TrackBar->value() == view->CurrentPage()) return;
  view->SetCurrentPage(TrackBar->value());
  UpdatePageControls();
}

void TFr_kv_PDFView::resizeEvent(QResizeEvent* event) {
  TFr_kv_ObjectEdit::resizeEvent(event);
  ShowPage();
}

bool ShowPDFPageChooser(TkvPDFViewBase* view) {
  QString caption = QStringLiteral("Веберите страницу");
  if (!view->FileName().isEmpty()) caption += QStringLiteral(" [") + QFileInfo(view->FileName()).fileName() + QStringLiteral("]");
  return ShowObjectEditForm(caption, &TFr_kv_PDFView::staticMetaObject, view, false);
}

bool ChoosePDFPage(const QString& fileName, TkvPDFPageChoice& options) {
  // Results are reset before anything can throw, so a failed call leaves no page or file name from
  // an earlier one.
  options.Page = -1;
  options.ExtractedFileName.clear();
  std::unique_ptr<TkvPDFViewBase> view = CreatePDFView();
  view->Open(fileName);
  bool chosen = (view->PageCount() == 1 && options.AcceptSinglePage) || ShowPDFPageChooser(view.get());
  // A one-page file is not extracted even when asked, and ExtractedFileName stays empty. A failed
  // save turns the choice into false, so Page stays -1.
  if (chosen && view->PageCount() > 1 && options.Extract) {
    const QString name = NewTempFileName();
    chosen = !name.isEmpty() && view->SavePage(name);
    if (chosen) options.ExtractedFileName = name;
  }
  if (chosen) options.Page = view->CurrentPage();
  return chosen;
}
