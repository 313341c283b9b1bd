/*
 * Wraps one hosted control and a Yes/No button bar in a dialog that remembers its placement.
 * SetControl puts the control above the bar, sizes the dialog to it and picks the settings key.
 * Execute and ShowNonModal both go through Prepare, which centres the dialog, restores a kept
 * placement and rearms saving. The buttons close with 1 or 2 through done, and both done and
 * closeEvent save the placement, at most once per showing.
 */
#include "ui/kv_f_standarddialog.h"

#include "core/gui/kv_appgui.h"
#include "ui/kv_fr_buttonsyesno.h"
#include "ui/kv_uiscale.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace kv_f_standarddialog_impl {

void CenterOnScreen(QWidget* form) {
  QScreen* screen = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->geometry();
  form->move(area.width() / 2 - form->width() / 2, area.height() / 2 - form->height() / 2);
}

const QString ClassKey = QStringLiteral("TkvStandartDialog");

}  // namespace kv_f_standarddialog_impl

TkvStandartDialog::TkvStandartDialog(QWidget* parent) : T_kv_Form(parent) {
  setObjectName(QStringLiteral("kvStandartDialog"));
  resize(KvScaled(923, this), KvScaled(503, this));
  SettingsKey = kv_f_standarddialog_impl::ClassKey;
  Buttons = AddDialogButtonBar(this, [this] { ButtonsBtnYesClick(); }, [this] { ButtonsBtnNoClick(); });
}

TkvStandartDialog::~TkvStandartDialog() = default;

QPushButton* TkvStandartDialog::GetYesButton() const { return Buttons->BtnYes; }
QPushButton* TkvStandartDialog::GetNoButton() const { return Buttons->BtnNo; }

void TkvStandartDialog::SetControl(QWidget* control) {
  if (control == FControl) return;
  auto* layout = static_cast<QVBoxLayout*>(this->layout());
  if (FControl) {
    // Index 0 belongs to the control or, while there is none, to a stretch; whichever is there
    // goes first so the bar stays last.
    layout->removeWidget(FControl);
  } else if (QLayoutItem* stretch = layout->itemAt(0); stretch && stretch->spacerItem()) {
    delete layout->takeAt(0);
  }
  FControl = control;
  if (control) {
    // Measured before the layout takes the control over and may resize it: a 600x400 control over
    // a 40 high bar asks for 600x440.
    const QSize size(control->width(), Buttons->height() + control->height());
    control->setParent(this);
    layout->insertWidget(0, control, 1);
    control->show();
    resize(size);
    kv_f_standarddialog_impl::CenterOnScreen(this);
    // a plain panel names no dialog: keyed by it, every such dialog would take the size
    // of the last one closed (a table squeezed to no rows)
    const QMetaObject* named = control->metaObject() == &QWidget::staticMetaObject ? metaObject() : control->metaObject();
    SettingsKey = QStringLiteral("KvDialog:") + QString::fromLatin1(named->className());
    if (RememberSize)
      if (TkvApplication* app = KvApplicationIfExists()) RestoreFormPlacement(*app, SettingsKey, this);
    control->setFocus();
  } else {
    layout->insertStretch(0, 1);
    SettingsKey = kv_f_standarddialog_impl::ClassKey;
  }
}

void TkvStandartDialog::Prepare() {
  kv_f_standarddialog_impl::CenterOnScreen(this);
  // Comes after the centring, so a restored placement replaces the centred one.
  if (RememberSize && !SettingsKey.isEmpty())
    if (TkvApplication* app = KvApplicationIfExists()) RestoreFormPlacement(*app, SettingsKey, this);
  FPlacementSaved = false;
}

bool TkvStandartDialog::Execute() {
  Prepare();
  ClosedByButton = false;
  // Only Yes gives 1; No gives 2 and Esc gives 0, so both count as not confirmed.
  return exec() == 1;
}

void TkvStandartDialog::ShowNonModal() {
  Prepare();
  ClosedByButton = false;
  show();
}

void TkvStandartDialog::ButtonsBtnYesClick() {
  ClosedByButton = true;
  done(1);
}

void TkvStandartDialog::ButtonsBtnNoClick() {
  ClosedByButton = true;
  done(2);
}

void TkvStandartDialog::SavePlacement() {
  // Closing by the window's close box can reach this twice, from closeEvent and then from done;
  // the flag makes the second call do nothing.
  if (FPlacementSaved || !RememberSize || SettingsKey.isEmpty()) return;
  if (TkvApplication* app = KvApplicationIfExists()) SaveFormPlacement(*app, SettingsKey, this);
  FPlacementSaved = true;
}

void TkvStandartDialog::done(int result) {
  // Saved before the base class hides the dialog, while its geometry is still that of the shown
  // window.
  SavePlacement();
  T_kv_Form::done(result);
}

void TkvStandartDialog::closeEvent(QCloseEvent* event) {
  SavePlacement();
  T_kv_Form::closeEvent(event);
}
