/*
 * Common base of the editor rows: a title on the left, controls beside it, an optional button and
 * a bottom line, all tied to one bound property. Realign runs LayoutAt, which gives the free area
 * to ArrangeControls and gets back the needed height, cached in FNeededHeight for the size hints.
 * Values come in from PropertyNotify through ReloadValue to LoadFromProperty and go out from
 * CommitValue through WriteValue to SaveToProperty; FSaving and FReloadPending put off a reload
 * that arrives during a write. The functions at the end apply read-only state and validation to
 * the rows of a container.
 */
#include "ui/kv_fr_customeditor.h"

#include "core/kv_errorlist.h"
#include "ui/kv_layout.h"
#include "ui/kv_uiscale.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>

namespace kv_fr_customeditor_impl {

// Posted to itself: a reload that arrived while the value was being written.
QEvent::Type ReloadEventType() {
  // registerEventType hands out a new number per call; the static keeps one, so that the posted
  // event and the test in event() agree.
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

constexpr int kTitleSpacing = 4;    // added to the title's text height and width
constexpr int kButtonHeight = 22;
constexpr int kButtonMinWidth = 23;
constexpr int kLeastEditWidth = 60;
constexpr int kErrorHintTime = 3000;

QList<QWidget*> ChildWidgets(const QWidget* parent) {
  QList<QWidget*> result;
  for (QObject* o : parent->children())
    if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow()) result.append(w);
  return result;
}

}  // namespace kv_fr_customeditor_impl

// --- TInternalPadding ---

void TInternalPadding::SetAll(int left, int top, int right, int bottom) {
  // Sets all four sides before the one OnChange call, so the row is laid out once and not with
  // half of the new padding.
  if (FLeft == left && FTop == top && FRight == right && FBottom == bottom) return;
  FLeft = left;
  FTop = top;
  FRight = right;
  FBottom = bottom;
  if (OnChange) OnChange();
}

void TInternalPadding::Set(int& field, int v) {
  if (field == v) return;
  field = v;
  if (OnChange) OnChange();
}

// --- TkvEditorLayoutRequestEvent ---

TkvEditorLayoutRequestEvent::TkvEditorLayoutRequestEvent(TFr_kv_CustomEditor* editor)
    : QEvent(EventType()), FEditor(editor) {
  // Events start out accepted. Clearing that lets PropertyNotify tell whether a parent has really
  // taken the request; otherwise its climb would stop at the first parent.
  ignore();
}

QEvent::Type TkvEditorLayoutRequestEvent::EventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

// --- TFr_kv_CustomEditor ---

TFr_kv_CustomEditor::TFr_kv_CustomEditor(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::NoFrame);
  setContentsMargins(0, 0, 0, 0);
  resize(KvScaled(367, this), KvScaled(27, this));
  // Only this starting width is scaled; SetTitleWidth takes its argument as it is.
  FTitleWidth = KvScaled(FTitleWidth, this);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // The title wraps, so the row's height depends on its width and layouts must ask heightForWidth.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);

  FTitle = new QLabel(QStringLiteral("Наименование параметра:"), this);
  FTitle->setObjectName(QStringLiteral("Title"));
  FTitle->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  FTitle->setWordWrap(true);
  FTitle->setAutoFillBackground(false);
  SetKvAlign(FTitle, TkvAlign::alLeft);

  FSeparator = new QFrame(this);
  FSeparator->setObjectName(QStringLiteral("Separator"));
  FSeparator->setFrameShape(QFrame::VLine);
  FSeparator->setFrameShadow(QFrame::Sunken);
  FSeparator->resize(KvScaled(4, this), height());
  FSeparator->hide();
  SetKvAlign(FSeparator, TkvAlign::alLeft);

  FBottomLine = new QFrame(this);
  FBottomLine->setObjectName(QStringLiteral("BottomLine"));
  FBottomLine->setFrameShape(QFrame::HLine);
  FBottomLine->setFrameShadow(QFrame::Sunken);
  FBottomLine->resize(width(), KvScaled(2, this));
  SetKvAlign(FBottomLine, TkvAlign::alBottom);

  FInternalPadding.OnChange = [this] { Realign(); };
  // The signal covers the whole application, so FocusChanged must sort out whether the focus is
  // inside this row.
  FFocusConnection = connect(qApp, &QApplication::focusChanged, this,
                             [this](QWidget* old, QWidget* now) { FocusChanged(old, now); });
  Realign();
}

TFr_kv_CustomEditor::~TFr_kv_CustomEditor() {
  // Makes BindProperty below skip its commit: the derived part is already gone, so its
  // SaveToProperty can no longer be called.
  FDestroying = true;
  // children are deleted after this body and move the focus: nothing may call back
  disconnect(FFocusConnection);
  FInternalPadding.OnChange = nullptr;
  BindProperty(nullptr);
  HideErrorHint();
}

void TFr_kv_CustomEditor::SetDrawStatus(bool value) {
  if (FDrawStatus == value) return;
  FDrawStatus = value;
  update();
}

void TFr_kv_CustomEditor::SetControlsSpacing(int value) {
  if (FControlsSpacing == value) return;
  FControlsSpacing = value;
  Realign();
}

void TFr_kv_CustomEditor::SetStatusColor(const QColor& color) {
  if (FStatusColor == color) return;
  FStatusColor = color;
  if (FDrawStatus) update();
}

void TFr_kv_CustomEditor::SetFocusColor(const QColor& color) {
  if (FFocusColor == color) return;
  FFocusColor = color;
  if (FFocused) update();
}

// --- title ---

int TFr_kv_CustomEditor::GetTitleWidth() const { return FTitleWidth; }

void TFr_kv_CustomEditor::SetTitleWidth(int width) {
  if (width == FTitleWidth) return;
  FTitleWidth = width;
  Realign();
}

void TFr_kv_CustomEditor::SetCaptionWidth(int width) {
  if (width < 0)
    FitCaptionWidth(-1);
  else
    SetTitleWidth(width);
}

// Fits the title to its text on one line, with max as the limit when it is positive. A text 150
// wide gives 154; with max 120 the title gets 120 and wraps.
int TFr_kv_CustomEditor::FitCaptionWidth(int max) {
  int w = QFontMetrics(FTitle->font()).horizontalAdvance(FTitle->text()) + kv_fr_customeditor_impl::kTitleSpacing;
  if (max > 0 && w > max) w = max;
  SetTitleWidth(w);
  return w;
}

int TFr_kv_CustomEditor::GetTitleHeight() const {
  const QFontMetrics fm(FTitle->font());
  // An empty title still counts as one line of text, measured on a sample with a capital and a
  // descender. LayoutAt uses the result as the row's least height.
  if (FTitle->text().isEmpty()) return fm.size(Qt::TextSingleLine, QStringLiteral(u"A\u0443")).height();
  int h = FTitle->heightForWidth(FTitleWidth);
  if (h < 0) h = FTitle->sizeHint().height();
  return h + kv_fr_customeditor_impl::kTitleSpacing;
}

QString TFr_kv_CustomEditor::GetTitle() const { return FTitle->text(); }

void TFr_kv_CustomEditor::SetTitle(const QString& title) {
  if (FTitle->text() == title) return;
  FTitle->setText(title);
  Realign();
}

QString TFr_kv_CustomEditor::GetValidationName() const {
  QString name = FTitle->text().trimmed();
  if (name.endsWith(QLatin1Char(':'))) name.chop(1);
  return name;
}

// --- layout ---

void TFr_kv_CustomEditor::DetachAlign(QWidget* control) {
  if (!control) return;
  // A control that ArrangeControls places itself must not stay side-aligned, or LayoutAt would
  // take its size off the area first. One that filled the client area also gets the right anchor.
  const TkvAlign align = KvAlign(control);
  if (align == TkvAlign::alNone) return;
  SetKvAlign(control, TkvAlign::alNone);
  if (align == TkvAlign::alClient) SetKvAnchors(control, KvAnchors(control) | akRight);
}

void TFr_kv_CustomEditor::PlaceFixedParts(int width, int height) {
  const QRect client = QRect(0, 0, width, height).marginsRemoved(contentsMargins());
  int bottom = client.bottom() + 1;
  // isHidden, unlike isVisible, tells only whether the line itself was hidden, so the layout is
  // also right before the window is shown.
  if (!FBottomLine->isHidden()) {
    const int h = FBottomLine->height();
    bottom -= h;
    FBottomLine->setGeometry(client.left(), bottom, client.width(), h);
  }
  int left = client.left();
  FTitle->setGeometry(left, client.top(), FTitleWidth, std::max(0, bottom - client.top()));
  left += FTitleWidth;
  if (!FSeparator->isHidden()) {
    FSeparator->setGeometry(left, client.top(), FSeparator->width(), std::max(0, bottom - client.top()));
  }
}

// Lays the row out for the given width and returns the height it needs. It really moves the
// controls, so a trial at another width must be followed by a call with the real one.
int TFr_kv_CustomEditor::LayoutAt(int width) {
  PlaceFixedParts(width, height());
  // the free client area: what the side-aligned parts leave
  const QRect client = QRect(0, 0, width, height()).marginsRemoved(contentsMargins());
  int left = client.left();
  int top = client.top();
  int right = client.right() + 1;
  int bottom = client.bottom() + 1;
  for (QWidget* child : kv_fr_customeditor_impl::ChildWidgets(this)) {
    if (child->isHidden()) continue;
    switch (KvAlign(child)) {
      case TkvAlign::alTop: top += child->height(); break;
      case TkvAlign::alBottom: bottom -= child->height(); break;
      case TkvAlign::alLeft: left += child->width(); break;
      case TkvAlign::alRight: right -= child->width(); break;
      default: break;
    }
  }
  const TInternalPadding& pad = FInternalPadding;
  left += pad.Left();
  top += pad.Top();
  right -= pad.Right();
  bottom -= pad.Bottom();

  // The button takes its width and one more right padding. With the right edge at 367, padding 2
  // and a button 23 wide, the button goes to 342 and the controls end at 340.
  if (FExtraButton) {
    const int bw = FExtraButton->width();
    FExtraButton->move(right - bw, pad.Top());
    right -= bw + pad.Right();
  }

  // Height goes in as the free height and comes back as the needed one. If ArrangeControls leaves
  // it alone, the bottom line and padding added below restore the present height, so the row stays
  // as it is.
  TkvEditorArea area{left, top, right - left, bottom - top};
  ArrangeControls(area);

  int h = area.Height;
  for (QWidget* child : kv_fr_customeditor_impl::ChildWidgets(this)) {
    // Rows nested in this one can be taller than what ArrangeControls reported, so the tallest
    // shown one counts too.
    if (qobject_cast<TFr_kv_CustomEditor*>(child) && !child->isHidden()) h = std::max(h, child->height());
  }
  if (FExtraButton && !FExtraButton->isHidden()) h = std::max(h, FExtraButton->height());
  if (!FBottomLine->isHidden()) h += FBottomLine->height();
  h += pad.Top() + pad.Bottom();
  return std::max(h, GetTitleHeight());
}

void TFr_kv_CustomEditor::Realign() {
  // The resize below leads through resizeEvent back here; the flag stops that second run.
  if (FRealigning) return;
  FRealigning = true;
  try {
    int h = LayoutAt(width());
    if (h != height()) {
      resize(width(), h);
      // the controls see the new row height; their needs do not depend on it
      h = LayoutAt(width());
      FNeededHeight = h;
      FLeastWidth = minimumSizeHint().width();
      // Cleared before the parent is told: it may resize this row in answer, and that resize must
      // be able to lay the row out again.
      FRealigning = false;
      updateGeometry();
      RequestParentRealign();
      return;
    }
    FNeededHeight = h;
  } catch (...) {
    FRealigning = false;
    throw;
  }
  FRealigning = false;
  // a wider caption beside the edit: the layout holding the row hears of it
  if (const int least = minimumSizeHint().width(); least != FLeastWidth) {
    FLeastWidth = least;
    updateGeometry();
    RequestParentRealign();
  }
}

int TFr_kv_CustomEditor::heightForWidth(int width) const {
  // The real width is answered from the cache. During a running layout the cache serves too, since
  // a trial would move the controls under it.
  if (width == this->width() || FRealigning) return FNeededHeight > 0 ? FNeededHeight : height();
  // a trial layout at that width, then back to the real one
  auto* self = const_cast<TFr_kv_CustomEditor*>(this);
  // Keeps resizes caused by the trial from starting a Realign. FNeededHeight is left alone, as it
  // belongs to the real width.
  self->FRealigning = true;
  int h = 0;
  try {
    h = self->LayoutAt(width);
    self->LayoutAt(this->width());
  } catch (...) {
    self->FRealigning = false;
    throw;
  }
  self->FRealigning = false;
  return h;
}

QSize TFr_kv_CustomEditor::sizeHint() const {
  return QSize(std::max(367, minimumSizeHint().width()), FNeededHeight > 0 ? FNeededHeight : height());
}

QSize TFr_kv_CustomEditor::minimumSizeHint() const {
  const int h = FNeededHeight > 0 ? FNeededHeight : height();
  const int controls = ControlsMinWidth();
  // Zero means that the controls state no least width, and then only the title's width is asked
  // for.
  if (controls <= 0) return QSize(FTitleWidth, h);
  const auto [left, right] = AreaInsets();
  return QSize(left + controls + right, h);
}

std::pair<int, int> TFr_kv_CustomEditor::AreaInsets() const {
  // as LayoutAt takes them
  const QMargins margins = contentsMargins();
  int left = margins.left() + FInternalPadding.Left();
  int right = margins.right() + FInternalPadding.Right();
  for (QWidget* child : kv_fr_customeditor_impl::ChildWidgets(this)) {
    if (!child->isVisibleTo(this)) continue;
    const TkvAlign align = KvAlign(child);
    // The title counts with FTitleWidth, because the label itself takes a new width only at the
    // next layout.
    if (align == TkvAlign::alLeft) left += child == FTitle ? FTitleWidth : child->width();
    if (align == TkvAlign::alRight) right += child->width();
  }
  if (FExtraButton && FExtraButton->isVisibleTo(this)) right += FExtraButton->width() + FInternalPadding.Right();
  return {left, right};
}

int TFr_kv_CustomEditor::ControlsMinWidth() const {
  // a row nested in a composite one asks for its least width where it is placed, with as
  // much room on its right as it has on its left
  const int left = AreaInsets().first;
  int w = 0;
  // The search goes through all levels, so rows inside nested containers count as well. A row 10
  // to the right of the area's start with a least width of 200 asks for 220.
  for (TFr_kv_CustomEditor* row : findChildren<TFr_kv_CustomEditor*>()) {
    if (!row->isVisibleTo(this) || row->ControlsMinWidth() <= 0) continue;
    const int offset = std::max(0, row->mapTo(this, QPoint()).x() - left);
    w = std::max(w, row->minimumSizeHint().width() + 2 * offset);
  }
  return w;
}

void TFr_kv_CustomEditor::FitBoxToCaption(QWidget* box) {
  static const char* const given = "kvGivenWidth";
  // Both widths are kept on the box as dynamic properties. A box given as 81 whose caption needs
  // 120 becomes 120; when the caption shrinks to 60, the width still equals the fitted 120, so 81
  // remains the given width and the box returns to it. Without the fitted width, 120 would pass
  // for given and the box could only grow. On the first call the missing property reads as 0.
  static const char* const fitted = "kvFittedWidth";
  // a width other than the one fitted last was given by the form
  if (box->width() != box->property(fitted).toInt()) box->setProperty(given, box->width());
  const int w = std::max(box->property(given).toInt(), box->sizeHint().width());
  box->setProperty(fitted, w);
  if (w != box->width()) box->resize(w, box->height());
}

int TFr_kv_CustomEditor::LeastEditWidth() const { return KvScaled(kv_fr_customeditor_impl::kLeastEditWidth, this); }

// The least edit width plus a gap and a width for each shown part; null and hidden parts are
// skipped. Unscaled, an edit and a box of 81 with a gap of 4 need 60 + 4 + 81 = 145.
int TFr_kv_CustomEditor::RowMinWidth(std::initializer_list<const QWidget*> parts, int gap) const {
  int w = LeastEditWidth();
  for (const QWidget* part : parts)
    if (part && part->isVisibleTo(this)) w += gap + std::max(part->width(), part->sizeHint().width());
  return w;
}

void TFr_kv_CustomEditor::RequestParentRealign() {
  QWidget* parent = parentWidget();
  if (!parent) {
    // Without a parent the request is remembered, and event() sends it once the row gets one.
    FRealignParentPending = true;
    return;
  }
  FRealignParentPending = false;
  if (parent->layout()) {
    // a box layout asks heightForWidth again
    parent->layout()->invalidate();
    return;
  }
  // a parent that places its children itself does it when resized
  QResizeEvent resize(parent->size(), parent->size());
  QCoreApplication::sendEvent(parent, &resize);
}

void TFr_kv_CustomEditor::ArrangeControls(TkvEditorArea& area) {
  if (FOnArrangeControls) FOnArrangeControls(this, area);
}

void TFr_kv_CustomEditor::resizeEvent(QResizeEvent* e) {
  QFrame::resizeEvent(e);
  Realign();
}

// --- read-only, button, embedding ---

void TFr_kv_CustomEditor::SetReadOnly(bool value) {
  if (FReadOnly != value) FReadOnly = value;
  if (FExtraButton) FExtraButton->setEnabled(!value);
}

QToolButton* TFr_kv_CustomEditor::AddButton(const QString& caption, const std::function<void()>& onClick) {
  // A row has one button at most: a further call changes its caption, width and handler.
  if (!FExtraButton) {
    FExtraButton = new QToolButton(this);
    FExtraButton->setObjectName(QStringLiteral("ExtraButton"));
    FExtraButton->setEnabled(!GetReadOnly());
    // A click leaves the focus in the control being edited.
    FExtraButton->setFocusPolicy(Qt::NoFocus);
    // Connected once; the handler is looked up at the click, so a later onClick replaces the
    // earlier one and an empty one does nothing.
    connect(FExtraButton, &QToolButton::clicked, this, [this] {
      if (FExtraButtonClick) FExtraButtonClick();
    });
    FExtraButton->show();
  }
  FExtraButton->setText(caption);
  const int w = std::max(KvScaled(kv_fr_customeditor_impl::kButtonMinWidth, this), FExtraButton->sizeHint().width());
  FExtraButton->setGeometry(FExtraButton->x(), FInternalPadding.Top(), w, KvScaled(kv_fr_customeditor_impl::kButtonHeight, this));
  FExtraButtonClick = onClick;
  Realign();
  return FExtraButton;
}

void TFr_kv_CustomEditor::SetOwnerCheckBox(TFr_kv_CustomEditor* frame) {
  if (frame == FOwnerCheckBox) return;
  FOwnerCheckBox = frame;
  if (frame) {
    move(x(), frame->InternalPadding().Top());
    const auto onChange = std::move(FInternalPadding.OnChange);
    FInternalPadding.SetTop(0);
    FInternalPadding.SetBottom(0);
    FInternalPadding.OnChange = onChange;
  }
  SetParent(frame);
  FBottomLine->setVisible(!frame);
  Realign();
  // The owner comes last, because its LayoutAt counts this row's height, which the Realign before
  // has just settled.
  if (frame) frame->Realign();
}

void TFr_kv_CustomEditor::SetParent(QWidget* parent) {
  if (parent == parentWidget()) return;
  // Must be read before setParent, which hides the widget itself.
  const bool explicitlyHidden = testAttribute(Qt::WA_WState_ExplicitShowHide) && testAttribute(Qt::WA_WState_Hidden);
  setParent(parent);
  // a control moved onto a shown parent shows with it unless it was hidden on purpose
  if (parent && !explicitlyHidden && parent->isVisible()) show();
}

// --- binding ---

void TFr_kv_CustomEditor::AcceptProperty(TkvProperty*, bool&) {}

void TFr_kv_CustomEditor::BindProperty(TkvProperty* property) {
  if (property == FBoundProperty) return;
  // A reload still waiting concerned the old property.
  FReloadPending = false;
  if (FBoundProperty) {
    // Input still in a focused row is committed to the old property before the row lets go of it,
    // but only under DynamicEdit.
    if (!FDestroying && FDynamicEdit) {
      QWidget* active = QApplication::focusWidget();
      if (active && (active == this || isAncestorOf(active))) CommitValue(false);
    }
    TkvProperty* old = FBoundProperty;
    // Cleared before RemoveListener, so a notice sent during the removal no longer matches and
    // cannot reload the row.
    FBoundProperty = nullptr;
    old->RemoveListener(this);
  }
  if (!property) return;
  // The property is taken unless AcceptProperty says otherwise. After a refusal the row stays
  // unbound, since the old property is already gone.
  bool accept = true;
  AcceptProperty(property, accept);
  if (!accept) {
    // a property that added us itself must not keep a listener that does not follow it
    property->RemoveListener(this);
    return;
  }
  FBoundProperty = property;
  property->AddListener(this);
  ReloadValue();
}

void TFr_kv_CustomEditor::UnbindProperty(TkvProperty* property) {
  // only the bound property may take itself away
  if (FBoundProperty && (!property || property == FBoundProperty)) BindProperty(nullptr);
}

void TFr_kv_CustomEditor::PropertyNotify(TkvProperty* property, int kind) {
  switch (kind) {
    case 3:
    case 4:
    case 5:
    case 8:
      // Notices from a property other than the bound one are ignored.
      if (property && property == FBoundProperty) ReloadValue();
      break;
    case 6:
      // Asks the parents from the inside out until one accepts, going no further than the window.
      // Each gets a fresh event, so the accepted state is its own answer.
      for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        TkvEditorLayoutRequestEvent request(this);
        QCoreApplication::sendEvent(w, &request);
        if (request.isAccepted()) break;
        if (w->isWindow()) break;
      }
      break;
    default: break;
  }
}

// Decides who does a postponed reload: with a native window ReloadValue posts an event to the row,
// without one WriteValue reloads right after the write.
bool TFr_kv_CustomEditor::HasWindow() const { return testAttribute(Qt::WA_WState_Created); }

void TFr_kv_CustomEditor::ReloadValue() {
  if (!FBoundProperty) return;
  if (FSaving) {
    // Several notices during one write lead to a single reload.
    if (!FReloadPending) {
      FReloadPending = true;
      if (HasWindow()) QCoreApplication::postEvent(this, new QEvent(kv_fr_customeditor_impl::ReloadEventType()));
    }
    return;
  }
  // An event still in the queue finds the flag cleared and does nothing.
  FReloadPending = false;
  // Lets handlers tell loading from user input through IsUpdating. EndUpdate must also run when
  // loading throws, or the row would stay in the updating state.
  BeginUpdate();
  try {
    LoadFromProperty();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TFr_kv_CustomEditor::WriteValue() {
  if (!FBoundProperty) return;
  FSaving = true;
  try {
    SaveToProperty();
  } catch (...) {
    FSaving = false;
    // the property changed before it refused: show what it holds now
    if (FReloadPending && !HasWindow()) {
      FReloadPending = false;
      try {
        ReloadValue();
      } catch (...) {
      }
    }
    // The caller gets the error of the write; one from the reload above is swallowed so that it
    // cannot take its place.
    throw;
  }
  // Has to come before the reload, which would otherwise only be put off again.
  FSaving = false;
  if (FReloadPending && !HasWindow()) {
    FReloadPending = false;
    ReloadValue();
  }
}

void TFr_kv_CustomEditor::CommitValue(bool) {
  if (FBoundProperty) WriteValue();
}

// --- validation ---

bool TFr_kv_CustomEditor::Validate(TkvErrorList* errorList, bool skipReadOnly) {
  // Fails only for a required row that is empty; with skipReadOnly a read-only row passes even
  // then. Without an error list only the result is given.
  const bool valid = !(FRequired && IsEmpty() && !(GetReadOnly() && skipReadOnly));
  if (!valid && errorList) {
    errorList->AddSectionError(GetValidationName(), QStringLiteral("Обязательное поле не содержит значения."), this,
                               FErrorLevelNull);
  }
  return valid;
}

bool TFr_kv_CustomEditor::IsShown() const {
  const QWidget* w = this;
  while (w) {
    QWidget* parent = w->parentWidget();
    // The pages of a tab widget sit in a stacked widget inside it, which hides all but the current
    // one. For a page, the visibility of its tab is tested and the climb goes on from the tab
    // widget, so a row on a page not in front still counts as shown.
    auto* tabs = parent && qobject_cast<QStackedWidget*>(parent) ? qobject_cast<QTabWidget*>(parent->parentWidget())
                                                                 : nullptr;
    if (tabs) {
      const int index = tabs->indexOf(const_cast<QWidget*>(w));
      if (index >= 0) {
        if (!tabs->isTabVisible(index)) return false;
        w = tabs;
        continue;
      }
    }
    if (w->isHidden()) return false;
    w = parent;
  }
  return true;
}

// --- focus, painting, hint ---

void TFr_kv_CustomEditor::FocusChanged(QWidget*, QWidget* now) {
  // now is null when the application loses the focus, which counts as leaving. Moves between
  // controls of the same row change nothing.
  const bool inside = now && (now == this || isAncestorOf(now));
  if (inside && !FFocused)
    DoEnter();
  else if (!inside && FFocused)
    DoExit();
}

void TFr_kv_CustomEditor::DoEnter() {
  FFocused = true;
  repaint();
}

void TFr_kv_CustomEditor::DoExit() {
  FFocused = false;
  update();
}

void TFr_kv_CustomEditor::paintEvent(QPaintEvent* e) {
  QFrame::paintEvent(e);
  // An embedded row paints no background of its own, so that of its owner stays visible, focus
  // colour included.
  if (IsEmbedded()) return;
  QPainter painter(this);
  const QColor color = palette().color(QPalette::Window);
  painter.setPen(color);
  painter.setBrush(color);
  painter.fillRect(rect(), color);
  const int bottomLine = FBottomLine->isHidden() ? 0 : FBottomLine->height();
  const int w = width();
  const int h = height();
  if (FFocused) {
    painter.setBrush(FFocusColor);
    painter.fillRect(QRect(0, 0, FTitleWidth, h - bottomLine), FFocusColor);
    painter.setPen(QPen(FFocusColor, 1, Qt::DotLine));
    painter.drawLine(FTitleWidth, 0, w - 1, 0);
    painter.drawLine(w - 1, 0, w - 1, h - 1);
    painter.drawLine(FTitleWidth, h - 1, w - 1, h - 1);
  }
  // Drawn last, so the status frame lies over the focus marks.
  if (FDrawStatus) PaintStatus(painter);
}

void TFr_kv_CustomEditor::PaintStatus(QPainter& painter) {
  const int bottomLine = FBottomLine->isHidden() ? 0 : FBottomLine->height();
  painter.setPen(QPen(FStatusColor, 1, Qt::SolidLine));
  // drawRect with a pen of 1 reaches one pixel past the given size. At 367 by 27 with a bottom
  // line of 2 it gets 366 by 24, so the lower edge is on row 24, just above the line.
  painter.drawRect(QRect(0, 0, width() - 1, height() - bottomLine - 1));
}

QString TFr_kv_CustomEditor::ErrorHintHtml() const {
  // Escaping shows a "<" in the text as it is, and filling both places in one call leaves a "%2"
  // inside the title alone.
  return QStringLiteral("<b>%1</b><br>%2").arg(FErrorHintTitle.toHtmlEscaped(), FErrorHintText.toHtmlEscaped());
}

void TFr_kv_CustomEditor::ShowErrorHint(const QString& title, const QString& text) {
  // Must run before the texts change, because the old tip is recognised by its text.
  HideErrorHint();
  FErrorHintTitle = title;
  FErrorHintText = text;
  FErrorHintShown = true;
  QToolTip::showText(mapToGlobal(QPoint(0, height())), ErrorHintHtml(), this, QRect(),
                     kv_fr_customeditor_impl::kErrorHintTime);
}

void TFr_kv_CustomEditor::HideErrorHint() {
  if (!FErrorHintShown) return;
  FErrorHintShown = false;
  // The tool tip is shared by the whole application, so it is hidden only while it still shows
  // this row's text.
  if (QToolTip::isVisible() && QToolTip::text() == ErrorHintHtml()) QToolTip::hideText();
}

bool TFr_kv_CustomEditor::ErrorHintVisible() const {
  // The flag outlives the tip, which closes by itself after 3000 ms, so the tip itself is checked
  // as well.
  return FErrorHintShown && QToolTip::isVisible() && QToolTip::text() == ErrorHintHtml();
}

bool TFr_kv_CustomEditor::event(QEvent* e) {
  if (e->type() == kv_fr_customeditor_impl::ReloadEventType()) {
    // The flag may have been cleared since the event was posted, by another reload or by a change
    // of property.
    if (FReloadPending) {
      FReloadPending = false;
      if (FBoundProperty) ReloadValue();
    }
    return true;
  }
  if (e->type() == QEvent::ParentChange && FRealignParentPending && parentWidget()) RequestParentRealign();
  // a control of the row changed its size hint (a new caption)
  if (e->type() == QEvent::LayoutRequest) Realign();
  return QFrame::event(e);
}

// --- containers ---

void SetDynamicControlsReadOnly(QWidget* container, bool readOnly, bool recursive) {
  if (!container) return;
  for (QWidget* child : kv_fr_customeditor_impl::ChildWidgets(container)) {
    if (auto* editor = qobject_cast<TFr_kv_CustomEditor*>(child)) editor->SetReadOnly(readOnly);
    // Goes into hidden children and into editors too, so rows nested in other rows follow.
    if (recursive) SetDynamicControlsReadOnly(child, readOnly, recursive);
  }
}

bool CheckDynamicControls(QWidget* container, TkvErrorList* errorList, bool recursive, bool skipReadOnly) {
  if (!container) return true;
  bool result = true;
  const QList<QWidget*> children = kv_fr_customeditor_impl::ChildWidgets(container);
  for (QWidget* child : children) {
    auto* editor = qobject_cast<TFr_kv_CustomEditor*>(child);
    if (!editor || editor->isHidden() || editor->SkipValidation()) continue;
    if (skipReadOnly && editor->GetReadOnly()) continue;
    // A failure does not end the loop, so the error list gets the errors of the remaining rows
    // too.
    if (!editor->Validate(errorList, skipReadOnly)) result = false;
  }
  if (!recursive) return result;
  if (auto* tabs = qobject_cast<QTabWidget*>(container)) {
    // pages count by their tabs: the pages not current are hidden by the tab widget
    for (int i = 0; i < tabs->count(); ++i)
      if (tabs->isTabVisible(i) && !CheckDynamicControls(tabs->widget(i), errorList, recursive, skipReadOnly))
        result = false;
    return result;
  }
  // Hidden children are left out with all they contain. A row with SkipValidation is still
  // entered: it leaves out its own check, not those of the rows inside it.
  for (QWidget* child : children)
    if (!child->isHidden() && !CheckDynamicControls(child, errorList, recursive, skipReadOnly)) result = false;
  return result;
}
