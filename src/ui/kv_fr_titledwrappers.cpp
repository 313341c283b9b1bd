/*
 * Fills the titled frame with a check list or a read-only text view, and paints a dimmed picture
 * of a parent widget behind a status box. The wrappers add their control to the container's layout
 * and forward calls to it. The status panel depends on its resize event: that allocates the
 * picture, renders the parent into it while the panel is hidden, and centres the box; painting
 * then only copies the finished picture.
 */
#include "ui/kv_fr_titledwrappers.h"

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/kv_checklistbox.h"
#include "ui/kv_search.h"
#include "ui/kv_uiscale.h"

namespace kv_fr_titledwrappers_impl {

static const QColor Navy(0, 0, 128);

static QFont NavyBoldFont(QFont f) {
  f.setFamily(QStringLiteral("Tahoma"));
  f.setBold(true);
  return f;
}

// Sets two roles because a label draws with WindowText and a text edit with Text; one helper thus
// serves both.
static void SetNavy(QWidget* w) {
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, Navy);
  p.setColor(QPalette::Text, Navy);
  w->setPalette(p);
}

}  // namespace kv_fr_titledwrappers_impl

// ---------------------------------------------------------------------------------------

TFr_kv_TitledCheckListBox::TFr_kv_TitledCheckListBox(QWidget* parent) : TFr_kv_TitledControl(parent) {
  ListBoxContainer = new TFr_kv_ChekListBox(Container);
  ListBoxContainer->setObjectName(QStringLiteral("ListBoxContainer"));
  Container->layout()->addWidget(ListBoxContainer);
}

TFr_kv_TitledCheckListBox::~TFr_kv_TitledCheckListBox() = default;

TkvCheckListBox* TFr_kv_TitledCheckListBox::GetCheckListBox() const { return ListBoxContainer->ListBox; }

void TFr_kv_TitledCheckListBox::SetReadOnly(bool value) {
  // Stored before the virtual call, since ApplyReadOnly takes the new state from this field.
  FReadOnly = value;
  ApplyReadOnly();
}

void TFr_kv_TitledCheckListBox::ApplyReadOnly() { ListBoxContainer->SetReadOnly(FReadOnly); }

Tfr_kv_Search* TFr_kv_TitledCheckListBox::GetSearch(bool showCancel) {
  if (!FSearch) {
    FSearch = new Tfr_kv_Search(this);
    FSearch->setObjectName(QStringLiteral("SearchFrame"));
    // Added after the centre panel and without stretch, so the bar sits below it and keeps its own
    // height.
    FrameLayout()->addWidget(FSearch);
    // Owned by the bar, so neither outlives the other.
    auto* handler = new TkvSeachHandlerCustomListBox(FSearch);
    handler->SetListBox(GetCheckListBox());
    FSearch->SetHandler(handler);
    FSearch->BtnCancel->setVisible(showCancel);
  }
  return FSearch;
}

// ---------------------------------------------------------------------------------------

TFr_kv_TitledRichEdit::TFr_kv_TitledRichEdit(QWidget* parent) : TFr_kv_TitledControl(parent) {
  Edit = new QTextEdit(Container);
  Edit->setObjectName(QStringLiteral("Edit"));
  Edit->setAcceptRichText(false);
  Edit->setReadOnly(true);
  // A bar that is always shown keeps the line width, and so the wrapping, the same when the text
  // grows past the view.
  Edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Edit->setFont(kv_fr_titledwrappers_impl::NavyBoldFont(Edit->font()));
  kv_fr_titledwrappers_impl::SetNavy(Edit);
  Container->layout()->addWidget(Edit);
}

TFr_kv_TitledRichEdit::~TFr_kv_TitledRichEdit() = default;

QString TFr_kv_TitledRichEdit::GetText() const { return Edit->toPlainText(); }

void TFr_kv_TitledRichEdit::SetText(const QString& value) { Edit->setPlainText(value); }

// ---------------------------------------------------------------------------------------

TFr_kv_BackgraundStatusPanel::TFr_kv_BackgraundStatusPanel(QWidget* parent) : QWidget(parent) {
  Panel = new QFrame(this);
  Panel->setObjectName(QStringLiteral("Panel"));
  Panel->setFrameShape(QFrame::NoFrame);
  Panel->setAutoFillBackground(true);
  Panel->resize(KvScaled(340, this), KvScaled(60, this));
  Bevel = new QFrame(Panel);
  Bevel->setObjectName(QStringLiteral("Bevel"));
  Bevel->setFrameShape(QFrame::Box);
  Bevel->setFrameShadow(QFrame::Sunken);
  TitleLabel = new QLabel(QStringLiteral("Статус"), Panel);
  TitleLabel->setObjectName(QStringLiteral("TitleLabel"));
  TitleLabel->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
  TitleLabel->setFont(kv_fr_titledwrappers_impl::NavyBoldFont(TitleLabel->font()));
  kv_fr_titledwrappers_impl::SetNavy(TitleLabel);
  TitleLabel->setGeometry(0, 0, Panel->width(), KvScaled(17, this));
  Text = new QLabel(Panel);
  Text->setObjectName(QStringLiteral("Text"));
  // Fixes the label's height, which LayoutPanel reads back to place the text at the bottom of the
  // box.
  Text->adjustSize();
  LayoutPanel();
}

TFr_kv_BackgraundStatusPanel::~TFr_kv_BackgraundStatusPanel() = default;

void TFr_kv_BackgraundStatusPanel::SetTitle(const QString& text) { TitleLabel->setText(text); }

// "Load" with "42" shows "Load: 42"; with either part empty the other stands alone, without the
// colon.
void TFr_kv_BackgraundStatusPanel::SetStatusText(const QString& prefix, const QString& text) {
  QString s = prefix;
  if (!prefix.isEmpty() && !text.isEmpty()) s += QStringLiteral(": ");
  s += text;
  Text->setText(s);
  // repaint draws at once, where update would wait for an event loop that a long operation does
  // not return to.
  Text->repaint();
  // Only paint and timer work: user input here would re-enter the operation that is running.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Needs the image that resizeEvent has allocated and does nothing without it or without a parent.
// The picture is taken from the parent's top-left corner at the panel's size, so it matches what
// lies beneath only if the panel sits at (0, 0).
void TFr_kv_BackgraundStatusPanel::TakeSnapshot() {
  QWidget* parent = parentWidget();
  if (!parent || FBitmap.isNull()) return;
  // A new QImage holds undefined pixels, so it gets the parent's background colour before anything
  // is drawn.
  FBitmap.fill(parent->palette().color(parent->backgroundRole()));
  {
    // The inner block ends the painter before Dim changes the image's bytes.
    QPainter painter(&FBitmap);
    // The panel itself is hidden meanwhile (see resizeEvent), so the picture is the parent's.
    parent->render(&painter, QPoint(0, 0), QRegion(QRect(QPoint(0, 0), FBitmap.size())),
                   QWidget::DrawWindowBackground | QWidget::DrawChildren);
  }
  Dim(FBitmap);
}

void TFr_kv_BackgraundStatusPanel::LayoutPanel() {
  // A panel 500 wide puts the 340 box at x = 80; one 300 wide would give -20, which is raised to 0
  // so the left edge stays visible.
  Panel->move(qMax(0, (width() - Panel->width()) / 2), qMax(0, (height() - Panel->height()) / 2));
  auto s = [this](int pixels) { return KvScaled(pixels, this); };
  Bevel->setGeometry(s(2), s(2), Panel->width() - s(4), Panel->height() - s(4));
  TitleLabel->setGeometry(0, 0, Panel->width(), s(17));
  Text->setGeometry(s(20), Panel->height() - Text->height() - s(4), Panel->width() - s(24), Text->height());
}

void TFr_kv_BackgraundStatusPanel::resizeEvent(QResizeEvent* e) {
  // Hiding, showing and rendering below can bring further resize events; the flag drops them so
  // that a snapshot does not start inside another.
  if (FInSnapshot) return;
  FInSnapshot = true;
  const bool wasHidden = isHidden();
  // The panel is a child of the widget being rendered, so left visible it would appear in its own
  // picture.
  if (!wasHidden) setVisible(false);
  // Restores the state on every way out, exceptions included. The panel is shown again before the
  // flag falls, so a resize event caused by showing it is still ignored.
  struct Restore {
    TFr_kv_BackgraundStatusPanel* self;
    bool wasHidden;
    ~Restore() {
      if (!wasHidden) self->setVisible(true);
      self->FInSnapshot = false;
    }
  } restore{this, wasHidden};
  // An empty size gives a null image, which both TakeSnapshot and paintEvent take as nothing to
  // draw. RGB888 has no alpha byte, so dimming byte by byte touches colour only.
  FBitmap = size().isEmpty() ? QImage() : QImage(size(), QImage::Format_RGB888);
  QWidget::resizeEvent(e);
  TakeSnapshot();
  LayoutPanel();
}

void TFr_kv_BackgraundStatusPanel::paintEvent(QPaintEvent*) {
  if (FBitmap.isNull()) return;
  QPainter painter(this);
  painter.drawImage(0, 0, FBitmap);
}
