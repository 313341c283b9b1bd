/*
 * Turns what the user types into a checked text or number and passes it to a bound property. A key
 * press first goes through the event filter, where it is passed, dropped or rewritten; the
 * resulting textChanged signal then runs the limits check that shows the hint. Enter or a lasting
 * loss of focus commits the value when DynamicEdit is on. The value setters store kind and limits
 * before they show the text, and hold the update counter up meanwhile so the change handler stays
 * quiet. Validate repeats the checks on the whole text, since pasted or loaded text does not pass
 * the key filter.
 */
#include "ui/kv_fr_textedit.h"

#include "core/kv_convert.h"
#include "core/kv_errorlist.h"
#include "ui/kv_layout.h"
#include "ui/kv_uiscale.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <cmath>

namespace kv_fr_textedit_impl {

constexpr int kEditHeight = 21;

// Accepts ASCII 0 to 9 only, so digits of other scripts fail. An empty text gives true, because
// the loop finds nothing to reject.
bool IsDigits(const QString& text) {
  for (QChar c : text)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  return true;
}

// Backspace (0x08), Tab (0x09) and Delete (0x7F) arrive as key text too; the number filter has to
// let them through or editing keys would stop working.
bool IsControlChar(QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; }

const QString& LimitsHintTitle() {
  static const QString title = QStringLiteral("Ограничение значения");
  return title;
}

}  // namespace kv_fr_textedit_impl

TFr_kv_Edit::TFr_kv_Edit(QWidget* parent) : TFr_kv_CustomEditor(parent) {
  FEdit = new QLineEdit(this);
  FEdit->setObjectName(QStringLiteral("Edit"));
  FEdit->setFixedHeight(KvScaled(kv_fr_textedit_impl::kEditHeight, this));
  SetKvAlign(FEdit, TkvAlign::alClient);
  SetKvAlignWithMargins(FEdit, true, QMargins(2, 1, 2, 1));
  DetachAlign(FEdit);
  FEdit->installEventFilter(this);
  // EditChange is virtual and is looked up when the signal fires, so a descendant's override runs
  // for each change of the text.
  connect(FEdit, &QLineEdit::textChanged, this, [this] { EditChange(); });
  setFocusProxy(FEdit);
  Realign();
}

// The child edit outlives this body: the QWidget base destroys it later, when the members of this
// class are already gone. Cutting both links first keeps its last events from calling back in
// here.
TFr_kv_Edit::~TFr_kv_Edit() {
  // the edit may still lose the focus or change while the frame goes away
  FEdit->removeEventFilter(this);
  disconnect(FEdit, nullptr, this, nullptr);
}

QString TFr_kv_Edit::DoubleLimitsText() const { return FDoubleLimits.ErrorText(); }

QString TFr_kv_Edit::IntLimitsText() const { return FIntLimits.ErrorText(); }

QString TFr_kv_Edit::GetText() const { return FEdit->text(); }

void TFr_kv_Edit::SetText(const QString& text) {
  // setText emits textChanged before it returns, so EditChange runs while the counter is still up
  // and leaves at once.
  Updating([&] { FEdit->setText(text); });
}

void TFr_kv_Edit::SetTextIfEmpty(const QString& text) {
  if (FEdit->text().isEmpty()) SetText(text);
}

// Kind and limits are replaced before the text, so nothing that reacts to the new text sees the
// old value's rules. The text goes through the virtual SetValueText, which lets a descendant show
// it differently.
void TFr_kv_Edit::SetDoubleValue(const kvDouble& value) {
  SetValueKind(value.TypeInfo().Kind);
  FDoubleLimits = value.Limits() ? *value.Limits() : TDoubleLimits();
  SetRequired(value.RangeCheck());
  SetValueText(value);
}

void TFr_kv_Edit::SetIntValue(const kvInt& value) {
  SetValueKind(value.TypeInfo().Kind);
  FIntLimits = value.Limits() ? *value.Limits() : TIntLimits();
  SetRequired(value.RangeCheck());
  SetText(value.ToText());
}

void TFr_kv_Edit::SetValueText(const kvDouble& value) { SetText(value.ToText()); }

kvDouble TFr_kv_Edit::GetValue() const {
  kvDouble result;
  result = FEdit->text();
  return result;
}

// Tests the conversion before calling GetValue, so a half-typed number gives null where GetValue
// would raise. The result still comes from the virtual GetValue, so an override decides what is
// returned.
kvDouble TFr_kv_Edit::GetDouble() {
  const QString text = FEdit->text();
  if (text.isEmpty()) return kvDouble();
  double v = 0;
  if (!TryTextToFloat(text, v)) return kvDouble();
  CheckLimits(text, isVisible() && !GetReadOnly());
  return GetValue();
}

kvDouble TFr_kv_Edit::GetDoubleIfShown() const { return IsShown() ? GetValue() : kvDouble(); }

kvInt TFr_kv_Edit::GetInt() const {
  kvInt result;
  result = FEdit->text();
  return result;
}

kvInt TFr_kv_Edit::GetIntSafe() const {
  int v = 0;
  if (!TryTextToInt(FEdit->text(), v)) return kvInt();
  return kvInt(v);
}

// Kind 2 is checked as floating point and kind 1 as integer; other kinds always fit. A text that
// does not convert leaves the message empty and counts as fitting, because reporting it is the
// task of Validate.
bool TFr_kv_Edit::CheckLimits(const QString& text, bool showHint) {
  QString message;
  if (ValueKind() == 2) {
    double v = 0;
    if (TryTextToFloat(text, v) && !FDoubleLimits.Contains(v)) message = DoubleLimitsText();
  } else if (ValueKind() == 1) {
    int v = 0;
    if (TryTextToInt(text, v) && !FIntLimits.Contains(v)) message = IntLimitsText();
  }
  if (message.isEmpty()) return true;
  if (showHint) ShowErrorHint(kv_fr_textedit_impl::LimitsHintTitle(), message);
  return false;
}

void TFr_kv_Edit::EditChange() {
  if (IsUpdating()) return;
  try {
    CheckLimits(FEdit->text(), true);
  } catch (const Exception&) {
    // a text that does not convert is reported by validation
  }
}

// --- layout and read-only ---

void TFr_kv_Edit::ArrangeControls(TkvEditorArea& area) {
  DetachAlign(FEdit);
  int w = FEdit->width();
  // An edit anchored to the right takes the whole area; otherwise it keeps its width unless the
  // area is narrower. With an area 100 wide, an unanchored edit of 60 stays 60 and one of 150
  // shrinks to 100.
  if ((KvAnchors(FEdit) & akRight) || area.Width < w) w = area.Width;
  FEdit->setGeometry(area.Left, area.Top, std::max(0, w), FEdit->height());
  // Reports the height back to the caller: the edit's height is fixed and the area adapts to it,
  // not the other way round.
  area.Height = FEdit->height();
}

bool TFr_kv_Edit::GetReadOnly() const { return FEdit->isReadOnly(); }

bool TFr_kv_Edit::IsEmpty() const { return FEdit->text().isEmpty(); }

void TFr_kv_Edit::SetReadOnly(bool value) {
  // A read-only property wins: SetReadOnly(false) leaves the edit locked while such a property is
  // bound.
  FEdit->setReadOnly(value || (BoundProperty() && BoundProperty()->IsReadOnly()));
}

// --- property ---

void TFr_kv_Edit::LoadFromProperty() {
  TkvProperty* property = BoundProperty();
  FEdit->setText(property->GetValueText());
  // Loading can lock the edit but not unlock it, so a read-only state set earlier by the owner
  // survives. A property must be bound before this call.
  FEdit->setReadOnly(FEdit->isReadOnly() || property->IsReadOnly());
}

void TFr_kv_Edit::SaveToProperty() { BoundProperty()->SetValueText(FEdit->text()); }

// --- validation ---

bool TFr_kv_Edit::Validate(TkvErrorList* errorList, bool skipReadOnly) {
  // The base checks come first, and their failure ends the validation, so one pass adds no number
  // error on top of theirs.
  if (!TFr_kv_CustomEditor::Validate(errorList, skipReadOnly)) return false;
  const QString text = FEdit->text();
  if (text.isEmpty()) return true;
  const QString source = GetValidationName();
  // The list may be null; the caller then gets only the true or false result.
  const auto add = [&](const QString& message, int level) {
    if (errorList) errorList->AddSectionError(source, message, this, level);
  };
  // Runs before the checks by kind, so "12a" is reported once, as a digits error, whatever the
  // kind.
  if (FNumbersOnly && !kv_fr_textedit_impl::IsDigits(text)) {
    add(QStringLiteral("Значение должно содержать только цифры"), elFatal);
    return false;
  }
  if (ValueKind() == 2) {
    double v = 0;
    // "INF" converts, but breaks no lower bound and nothing can be computed with it
    if (!TryTextToFloat(text, v) || std::isinf(v)) {
      add(QStringLiteral("'%1' не является числом с плавающей точкой.").arg(text), elFatal);
      return false;
    }
    if (!FDoubleLimits.Contains(v)) {
      // A well-formed number outside the limits is reported at the frame's own ErrorLevel(), while
      // a text that cannot be read as a number is elFatal.
      add(DoubleLimitsText(), ErrorLevel());
      return false;
    }
  } else if (ValueKind() == 1) {
    int v = 0;
    if (!TryTextToInt(text, v)) {
      add(QStringLiteral("'%1' не является целым числом.").arg(text), elFatal);
      return false;
    }
    if (!FIntLimits.Contains(v)) {
      add(IntLimitsText(), ErrorLevel());
      return false;
    }
  }
  return true;
}

// --- typing ---

bool TFr_kv_Edit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FEdit) {
    // A key resent by EditKey comes through this filter again; FResending lets it pass to the edit
    // instead of being filtered a second time without end.
    if (event->type() == QEvent::KeyPress && !FResending) return EditKey(static_cast<QKeyEvent*>(event));
    if (event->type() == QEvent::FocusOut) {
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      // another window or a popup menu takes the focus for a while: the user is not done
      if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) EditExit();
    }
  }
  return TFr_kv_CustomEditor::eventFilter(watched, event);
}

// Answers true when the key is taken here and must not reach the edit.
bool TFr_kv_Edit::EditKey(QKeyEvent* event) {
  HideErrorHint();
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    if (!DynamicEdit()) return false;
    // one write per Enter; a bound edit keeps the key from the dialog's default button
    CommitValue(true);
    return BoundProperty() != nullptr;
  }
  const QString text = event->text();
  if (text.isEmpty()) return false;
  if (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) return false;
  QString filtered;
  for (QChar c : text) {
    if (kv_fr_textedit_impl::IsControlChar(c)) {
      filtered += c;
      continue;
    }
    if (FNumbersOnly && (c < QLatin1Char('0') || c > QLatin1Char('9'))) continue;
    // NumberKeyFilter may change c as well as refuse it. For a floating-point value "," becomes
    // ".", so filtered differs from text and the key is resent below. With FNumbersOnly, "a"
    // leaves filtered empty and the key is swallowed, while "5" comes out unchanged and the
    // original event goes on.
    if (NumberKeyFilter(c, ValueKind())) filtered += c;
  }
  if (filtered == text) return false;
  if (filtered.isEmpty()) return true;
  // the edit gets the key as it was turned, with its own undo and selection handling
  const int key = filtered.size() == 1 && filtered[0] == QLatin1Char('.') ? int(Qt::Key_Period) : event->key();
  QKeyEvent turned(QEvent::KeyPress, key, event->modifiers(), filtered, event->isAutoRepeat());
  FResending = true;
  try {
    // sendEvent delivers before it returns, so the event may live on the stack and the flag covers
    // exactly this one key.
    QCoreApplication::sendEvent(FEdit, &turned);
  } catch (...) {
    // Left set after an exception, the flag would let all later keys skip the filter.
    FResending = false;
    throw;
  }
  FResending = false;
  return true;
}

// Leaving the edit removes the hint in any case, but writes the value only with DynamicEdit on.
void TFr_kv_Edit::EditExit() {
  HideErrorHint();
  if (DynamicEdit()) CommitValue(true);
}
