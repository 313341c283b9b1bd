/*
 * Checks the editors on a panel and reports the problems either as messages or in a dialog.
 * CheckErrors and ShowErrors each fill a fresh list through the virtual Validate, so overriding
 * that one method changes both.
 */
#include "ui/kv_fr_dyncontrol.h"

#include "core/kv_errorlist.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_fr_customeditor.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_uiscale.h"

#include <QFont>

Tfr_kv_DynamicControlFrame::Tfr_kv_DynamicControlFrame(QWidget* parent) : QFrame(parent) {
  resize(KvScaled(360, this), KvScaled(305, this));
  QFont f(QStringLiteral("Tahoma"));
  f.setPixelSize(11);
  setFont(f);
}

Tfr_kv_DynamicControlFrame::~Tfr_kv_DynamicControlFrame() = default;

void Tfr_kv_DynamicControlFrame::SetParent(QWidget* parent) {
  if (parent == parentWidget()) return;
  // Read before setParent, which hides the widget itself and would make the two cases look alike.
  const bool hiddenOnPurpose = testAttribute(Qt::WA_WState_ExplicitShowHide) && testAttribute(Qt::WA_WState_Hidden);
  setParent(parent);
  // Qt hides a widget whose parent changes; a panel in a description is meant to show.
  if (parent && !hiddenOnPurpose) show();
}

bool Tfr_kv_DynamicControlFrame::Validate(TkvErrorList* errorList) {
  return CheckDynamicControls(this, errorList, true, true);
}

bool Tfr_kv_DynamicControlFrame::CheckErrors(QStringList& messages) {
  TkvErrorList list;
  Validate(&list);
  const int level = list.MaxLevel();
  if (level > elWarning) list.ToStrings(messages);
  return level < elError;
}

bool Tfr_kv_DynamicControlFrame::ShowErrors() {
  TkvErrorList list;
  Validate(&list);
  if (list.Count() == 0) return true;
  // An entry at elError still lets the user go on here, although CheckErrors returns false for it.
  // A higher level takes that choice away.
  const bool canContinue = list.MaxLevel() <= elError;
  TkvError* chosen = nullptr;
  const int result = ShowErrorListDialog(KvApplicationTitle(), QString(), &list, chosen, canContinue);
  if (result == TKv_ErrorDialog::mrGoTo) {
    if (chosen) chosen->GoToControl();
    return false;
  }
  return result == TKv_ErrorDialog::mrContinue && canContinue;
}
