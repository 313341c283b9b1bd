#include "graphics/engine/gui/kv_floateditor.h"

#include "graphics/engine/gui/kv_scenewindow.h"
#include "graphics/engine/kv_gformat.h"
#include "ui/kv_uiscale.h"

#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QWidget>

namespace {

// The Windows silver the window is painted in.
const QColor KvFloatFormColor(0xC0, 0xC0, 0xC0);

constexpr quint16 KvFloatKeyEnter = 13;
constexpr quint16 KvFloatKeyEscape = 27;

// Qt's active window follows at once, as a focus change inside the application does on
// Windows; the platform's activation comes later through the event loop.
void KvActivateWindowNow(QWidget* window) {
  window->activateWindow();
  QApplication::setActiveWindow(window);
}

}  // namespace

void KvReturnFocusTo(QWidget* widget) {
  if (!widget) return;
  KvActivateWindowNow(widget->window());
  widget->setFocus(Qt::OtherFocusReason);
}

// --- TkvFloatControlHandler

// The window keeps no activation it did not ask for: shown, it leaves the keyboard with
// the scene window also where the platform activates every shown window (the offscreen
// platform, window managers that ignore the hint). Typing (ActivateForm) or a click into
// the window wants it, until the window loses the activation again.
class TkvFloatControlHandler::TActivationGuard : public QObject {
public:
  explicit TActivationGuard(QWidget* form) : QObject(form), Form(form) {}

  QWidget* Form;
  QPointer<QWidget> Previous;  // active when the window was shown
  bool Wanted = false;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        if (!Wanted) {
          Wanted = true;
          KvActivateWindowNow(Form);
        }
        break;
      case QEvent::WindowActivate:
        if (watched == Form && !Wanted && Previous && Previous->isVisible()) Previous->activateWindow();
        break;
      case QEvent::WindowDeactivate:
        if (watched == Form) Wanted = false;
        break;
      default:
        break;
    }
    return false;
  }
};

TkvFloatControlHandler::TkvFloatControlHandler(TkvHandlerOwner* owner) : TkvInputHandler(owner) {}

TkvFloatControlHandler::~TkvFloatControlHandler() {
  // Mend: the owner may end its command from the Enter of a field; the field's key event
  // is still running then, so the window goes when the event loop comes back.
  if (FForm && FFieldEvents > 0) {
    FForm->hide();
    FForm.release()->deleteLater();
  }
  FForm.reset();
}

QWidget* TkvFloatControlHandler::CreateForm() {
  auto* form = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  form->setAttribute(Qt::WA_ShowWithoutActivating);
  form->setFocusPolicy(Qt::NoFocus);
  form->setAutoFillBackground(true);
  QPalette palette = form->palette();
  palette.setColor(QPalette::Window, KvFloatFormColor);
  form->setPalette(palette);
  form->resize(KvScaled(100, form), KvScaled(100, form));
  auto* row = new QHBoxLayout(form);
  row->setContentsMargins(KvScaledMargins(2, 2, 2, 2, form));
  row->setSpacing(0);
  // auto size: the window is as large as its content asks, never less
  row->setSizeConstraint(QLayout::SetFixedSize);
  return form;
}

void TkvFloatControlHandler::EnsureForm() {
  if (FForm) return;
  FForm.reset(CreateForm());
  if (!FForm) return;
  BuildControls();
  FGuard = new TActivationGuard(FForm.get());
  FForm->installEventFilter(FGuard);
  for (QWidget* child : FForm->findChildren<QWidget*>()) child->installEventFilter(FGuard);
}

void TkvFloatControlHandler::ShowForm() {
  if (FShown) return;
  EnsureForm();
  if (!FForm) return;
  PlaceForm();
  QWidget* active = QApplication::activeWindow();
  if (active != FForm.get()) FGuard->Previous = active;
  FForm->show();
  FShown = true;
}

bool TkvFloatControlHandler::ActivateForm() {
  if (!FForm) return false;
  FGuard->Wanted = true;
  KvActivateWindowNow(FForm.get());
  return true;
}

bool TkvFloatControlHandler::GetActivationPending() const {
  return FForm && FGuard->Wanted && QGuiApplication::focusWindow() != FForm->windowHandle();
}

void TkvFloatControlHandler::HideForm() {
  if (!FForm || !FShown) return;
  FShown = false;
  FForm->hide();
}

void TkvFloatControlHandler::PlaceForm() {
  if (!FForm) return;
  FForm->move(GetScreenCursorPos() + QPoint(CursorOffset, CursorOffset));
  if (FForm->isVisible()) FForm->raise();
}

QPoint TkvFloatControlHandler::GetScreenCursorPos() const { return QCursor::pos(); }

void TkvFloatControlHandler::DoMouseMove() {
  if (FShown) {
    PlaceForm();
  } else {
    ShowForm();
  }
  TkvInputHandler::DoMouseMove();
}

void TkvFloatControlHandler::DoMouseEnter() {
  ShowForm();
  TkvInputHandler::DoMouseEnter();
}

void TkvFloatControlHandler::DoMouseLeave() {
  HideForm();
  TkvInputHandler::DoMouseLeave();
}

// --- TkvFloatEdit

// Hands the fields' key downs to the editor as virtual-key codes.
class TkvFloatEdit::TKeyFilter : public QObject {
public:
  TKeyFilter(TkvFloatEdit* editor, QObject* parent) : QObject(parent), Editor(editor) {}

  // Cleared by the editor's destructor; the filter may outlive it by one event.
  TkvFloatEdit* Editor;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || !Editor) return false;
    const auto* keyEvent = static_cast<QKeyEvent*>(event);
    quint16 key = KvVirtualKeyOf(keyEvent->key(), keyEvent->modifiers());
    if (key == 0) return false;
    struct TScope {
      TKeyFilter* Filter;
      explicit TScope(TKeyFilter* filter) : Filter(filter) { Filter->Editor->EnterFieldEvent(); }
      ~TScope() {
        if (Filter->Editor) Filter->Editor->LeaveFieldEvent();
      }
      TScope(const TScope&) = delete;
      TScope& operator=(const TScope&) = delete;
    } scope(this);
    Editor->EditKeyDown(watched, key, KvShiftStateOf(keyEvent->modifiers(), Qt::NoButton));
    return key == 0;
  }
};

TkvFloatEdit::TkvFloatEdit(TkvHandlerOwner* owner) : TkvFloatControlHandler(owner) {}

TkvFloatEdit::~TkvFloatEdit() {
  if (FKeyFilter) FKeyFilter->Editor = nullptr;
}

void TkvFloatEdit::SetCaption(const QString& caption) { ShowCaption(FCaption, FLabel, caption); }

void TkvFloatEdit::ShowCaption(QString& stored, QLabel* label, const QString& caption) {
  if (caption == stored) return;
  stored = caption;
  if (label) label->setText(caption);
}

double TkvFloatEdit::ValueOf(const QLineEdit* field) { return field ? KvgStrToFloat(field->text()) : 0.0; }

void TkvFloatEdit::ShowValue(QLineEdit* field, double value) const {
  if (!field) return;
  QString text;
  FormatValue(text, value);
  field->setText(text);
}

double TkvFloatEdit::GetValue() const { return ValueOf(FEdit); }

void TkvFloatEdit::SetValue(double value) { ShowValue(FEdit, value); }

void TkvFloatEdit::FormatValue(QString& text, double value) const {
  text = FRoundDigits != 0 ? KvgFloatToStrRounded(value, FRoundDigits) : KvgFloatToStr(value);
}

void TkvFloatEdit::EditKeyDown(QObject* /*sender*/, quint16& key, TShiftState /*shift*/) {
  if (key == KvFloatKeyEnter) {
    key = 0;
    DoSetValue();
  } else if (key == KvFloatKeyEscape) {
    key = 0;
    DoCancelEdit();
  }
}

void TkvFloatEdit::DoSetValue() {
  if (OnSetValue) OnSetValue(this);
}

void TkvFloatEdit::DoCancelEdit() {
  if (OnCancelEdit) OnCancelEdit(this);
}

QLabel* TkvFloatEdit::AddLabel(const QString& caption, int leftMargin, int rightMargin) {
  QWidget* form = GetForm();
  auto* label = new QLabel(caption, form);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label->setContentsMargins(KvScaledMargins(leftMargin, 0, rightMargin, 0, form));
  form->layout()->addWidget(label);
  return label;
}

QLineEdit* TkvFloatEdit::AddField(int width) {
  QWidget* form = GetForm();
  if (!FKeyFilter) FKeyFilter = new TKeyFilter(this, form);
  auto* field = new QLineEdit(form);
  field->setMinimumWidth(KvScaled(width, form));
  field->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  field->installEventFilter(FKeyFilter);
  form->layout()->addWidget(field);
  return field;
}

void TkvFloatEdit::BuildControls() {
  TkvFloatControlHandler::BuildControls();
  FLabel = AddLabel(FCaption, 0, 2);
  FEdit = AddField(70);
}

void TkvFloatEdit::DoKeyPress() {
  TkvFloatControlHandler::DoKeyPress();
  if (!FEdit || KeyChar < 32) return;
  // Mend: a hidden window cannot take the keyboard; the character stays the scene's.
  if (!GetShown()) return;
  const QString typed = QString(QChar(KeyChar));
  if (GetActivationPending()) {
    // Mend: the activation comes through the event loop; keys typed before it are not lost.
    FEdit->insert(typed);
    return;
  }
  ActivateForm();
  FEdit->setFocus(Qt::OtherFocusReason);
  FEdit->setText(typed);
  FEdit->deselect();
  FEdit->setCursorPosition(int(typed.size()));
}

// --- TkvFloatEdit2

TkvFloatEdit2::TkvFloatEdit2(TkvHandlerOwner* owner) : TkvFloatEdit(owner) {}

void TkvFloatEdit2::SetCaption2(const QString& caption) { ShowCaption(FCaption2, FLabel2, caption); }

double TkvFloatEdit2::GetValue2() const { return ValueOf(FEdit2); }

void TkvFloatEdit2::SetValue2(double value) { ShowValue(FEdit2, value); }

void TkvFloatEdit2::SetSecondVisible(bool visible) {
  if (visible == FSecondVisible) return;
  FSecondVisible = visible;
  if (FLabel2) FLabel2->setVisible(visible);
  if (FEdit2) FEdit2->setVisible(visible);
}

void TkvFloatEdit2::BuildControls() {
  TkvFloatEdit::BuildControls();
  FLabel2 = AddLabel(FCaption2, 5, 2);
  FEdit2 = AddField(70);
  // a child left alone is shown with its window; a hidden one stays hidden
  if (!FSecondVisible) {
    FLabel2->setVisible(false);
    FEdit2->setVisible(false);
  }
}
