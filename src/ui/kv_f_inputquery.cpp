/*
 * Modal dialog that asks for one line of text or one number, with two helper functions that each
 * wrap a temporary instance. The Set methods fill the editor and choose the kind of value, an
 * Execute variant runs the modal loop, and the Get methods read the editor afterwards. Enter and
 * the Yes button share one confirm path: read-only test, OnValidate, number check, copy to
 * ResultText, then done(1). Number keys are filtered while typing, but the whole text is judged
 * only on confirm.
 */
#include "ui/kv_f_inputquery.h"

#include "core/gui/kv_appgui.h"
#include "core/kv_convert.h"
#include "core/kv_nullable.h"
#include "platform/sysutils.h"
#include "ui/kv_fr_buttonsyesno.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_uiscale.h"

#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include <memory>

namespace kv_f_inputquery_impl {

const QString ReadOnlySuffix = QStringLiteral(" (только просмотр)");

// Qt reports the main Enter key as Key_Return and the keypad one as Key_Enter, so both are tested.
bool IsEnter(const QKeyEvent* key) { return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter; }

}  // namespace kv_f_inputquery_impl

Tf_input_query::Tf_input_query(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("f_input_query"));
  setWindowTitle(QStringLiteral("Введите значение"));
  // CustomizeWindowHint drops the default title bar decorations, so each one that is wanted has to
  // be listed.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setMinimumWidth(KvScaled(460, this));
  resize(KvScaled(460, this), KvScaled(128, this));
  setFixedHeight(KvScaled(128, this));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  p_main = new QWidget(this);
  p_main->setObjectName(QStringLiteral("p_main"));
  auto* mainLayout = new QVBoxLayout(p_main);
  mainLayout->setContentsMargins(KvScaledMargins(4, 4, 4, 4, this));
  e_value = new QGroupBox(QStringLiteral("Значение"), p_main);
  e_value->setObjectName(QStringLiteral("e_value"));
  auto* valueLayout = new QVBoxLayout(e_value);
  valueLayout->setContentsMargins(KvScaledMargins(6, 2, 6, 4, this));
  e_text = new QLineEdit(e_value);
  e_text->setObjectName(QStringLiteral("e_text"));
  // Key presses reach eventFilter before the editor sees them, which lets it swallow Enter and
  // refused characters.
  e_text->installEventFilter(this);
  valueLayout->addWidget(e_text);
  mainLayout->addWidget(e_value);
  layout->addWidget(p_main, 1);

  auto* buttons = new TFr_kv_ButtonsYesNo(this);
  buttons->setObjectName(QStringLiteral("Buttons"));
  BtnYes = buttons->BtnYes;
  BtnNo = buttons->BtnNo;
  BtnYes->setText(QStringLiteral("Ок"));
  connect(BtnYes, &QPushButton::clicked, this, [this] { fr_YesNobb_yesClick(); });
  connect(BtnNo, &QPushButton::clicked, this, [this] { done(2); });
  layout->addWidget(buttons);

  HelpBar = new QStatusBar(this);
  HelpBar->setObjectName(QStringLiteral("HelpBar"));
  HelpBar->setSizeGripEnabled(false);
  HelpBar->showMessage(QStringLiteral("Для вызова справки нажмите F1"));
  layout->addWidget(HelpBar);
}

Tf_input_query::~Tf_input_query() = default;

// Leaves CheckKind, ReadOnly and ResultText as they stand, so the text and any options must be set
// before the call.
bool Tf_input_query::Execute(const QString& caption, const QString& prompt) {
  setWindowTitle(caption);
  e_value->setTitle(prompt);
  return ShowWithPlacement();
}

// Returns the raw dialog result, 1 or 2, and skips the placement handling. The text pointer is
// input and output at once: it stays in ResultText until the confirm, so it must remain valid for
// the whole modal run. Null opens an empty editor and nothing is written back. checkKind counts
// only while TypedValue is false.
int Tf_input_query::ExecuteEx(const QString& caption, const QString& prompt, int checkKind, bool readOnly,
                              QString* text) {
  setWindowTitle(caption);
  e_value->setTitle(prompt);
  CheckKind = checkKind;
  e_text->setText(text ? *text : QString());
  ResultText = text;
  ReadOnly = readOnly;
  return exec();
}

bool Tf_input_query::ShowWithPlacement() {
  TkvApplication* app = KvApplicationIfExists();
  if (app && !SettingsKey.isEmpty()) RestoreFormPlacement(*app, SettingsKey, this);
  const int result = exec();
  if (result == 1 && app && !SettingsKey.isEmpty()) SaveFormPlacement(*app, SettingsKey, this);
  return result == 1;
}

QString Tf_input_query::GetText() const { return e_text->text(); }

void Tf_input_query::SetText(const QString& text) { e_text->setText(text); }

// The value's own type info picks the check, not the method used: a kvDouble of kind kindInt is
// edited as an integer. TypedValue switches both the key filter and the confirm check from
// CheckKind to ValueKind.
void Tf_input_query::SetDouble(const kvDouble& value) {
  TypedValue = true;
  ValueKind = value.TypeInfo().Kind == kvTypeInfo::kindInt ? vkInteger : vkFloat;
  SetText(value.ToText());
}

void Tf_input_query::SetInt(const kvInt& value) {
  TypedValue = true;
  ValueKind = value.TypeInfo().Kind == kvTypeInfo::kindDouble ? vkFloat : vkInteger;
  SetText(value.ToText());
}

kvDouble Tf_input_query::GetDouble() const {
  kvDouble value;
  value = GetText();
  return value;
}

kvInt Tf_input_query::GetInt() const {
  kvInt value;
  value = GetText();
  return value;
}

// Blank text passes under ckNone but is refused for a number. Only the emptiness test uses the
// trimmed copy; the parse sees the text as typed.
bool Tf_input_query::CheckUntypedValue() {
  const QString text = GetText().trimmed();
  if (CheckKind == ckNone) return true;
  if (text.isEmpty()) {
    ErrorMessageBox(windowTitle(), QStringLiteral("Значение не задано"));
    return false;
  }
  try {
    if (CheckKind == ckInteger)
      GetInt();
    else
      GetDouble();
  } catch (const std::exception& e) {
    ErrorMessageBox(windowTitle(), ExceptionMessage(e));
    return false;
  }
  return true;
}

// A return before done(1) keeps the dialog open. OnValidate runs ahead of the number check, so a
// handler may meet text that is not a number.
void Tf_input_query::fr_YesNobb_yesClick() {
  // The disabled Yes button does not stop Enter, which arrives here through eventFilter.
  if (ReadOnly) return;
  if (OnValidate) {
    bool accept = true;
    OnValidate(this, accept);
    if (!accept) return;
  }
  if (TypedValue) {
    // A bad number is shown here: an exception must not cross the event loop.
    try {
      // The parsed value is dropped; the call is made for the exception it raises. Empty text
      // passes as null here, while CheckUntypedValue refuses it.
      if (ValueKind == vkInteger)
        GetInt();
      else if (ValueKind == vkFloat)
        GetDouble();
    } catch (const std::exception& e) {
      ErrorMessageBox(windowTitle(), ExceptionMessage(e));
      e_text->setFocus();
      return;
    }
  } else if (!CheckUntypedValue()) {
    e_text->setFocus();
    return;
  }
  if (ResultText) *ResultText = GetText();
  done(1);
}

void Tf_input_query::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // ReadOnly is a plain field, so a change to it reaches the widgets only here, at the next show.
  BtnYes->setEnabled(!ReadOnly);
  e_text->setReadOnly(ReadOnly);
  e_text->setFocus();
  QString caption = windowTitle();
  // The same instance can be shown again with its title kept, and the test stops a second suffix.
  if (ReadOnly && !caption.endsWith(kv_f_inputquery_impl::ReadOnlySuffix))
    setWindowTitle(caption + kv_f_inputquery_impl::ReadOnlySuffix);
}

bool Tf_input_query::eventFilter(QObject* watched, QEvent* event) {
  if (watched == e_text && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (kv_f_inputquery_impl::IsEnter(key)) {
      fr_YesNobb_yesClick();
      // Consumed, so that QDialog does not act on the same Enter through its default button.
      return true;
    }
    const QString text = key->text();
    // Backspace and Ctrl+V carry no printable character and pass unfiltered, so pasted text is
    // first checked on confirm.
    if (text.size() == 1 && text.at(0).isPrint()) {
      int kind = 0;
      if (TypedValue)
        kind = ValueKind == vkInteger ? nkfInteger : ValueKind == vkFloat ? nkfFloat : 0;
      else
        kind = CheckKind == ckInteger ? nkfInteger : CheckKind == ckFloat ? nkfFloat : 0;
      if (kind != 0) {
        QChar ch = text.at(0);
        const bool modifier = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
        if (!NumberKeyFilter(ch, kind, modifier)) return true;
        // The filter may replace the character as well as refuse it. A replacement is inserted by
        // hand and the original key is dropped.
        if (ch != text.at(0)) {
          e_text->insert(QString(ch));
          return true;
        }
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}

bool InputQueryString(const QString& caption, const QString& prompt, QString& text) {
  auto form = std::make_unique<Tf_input_query>(nullptr);
  form->SetText(text);
  // On a cancel the caller's text is left untouched.
  if (!form->Execute(caption, prompt)) return false;
  text = form->GetText();
  return true;
}

bool InputQueryDouble(const QString& caption, const QString& prompt, double& value) {
  auto form = std::make_unique<Tf_input_query>(nullptr);
  form->SetDouble(kvDouble(value));
  if (!form->Execute(caption, prompt)) return false;
  const kvDouble result = form->GetDouble();
  value = result.IsNull() ? 0.0 : result.Value();
  return true;
}
