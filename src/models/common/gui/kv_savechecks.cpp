/*
 * Collects an editor's checks as closures and runs them later in one pass. The adding methods all
 * come down to step() and return the object, so calls chain in the order the checks will run.
 * Conditions and field values are read when run() reaches them, while the control kept for a
 * refusal is resolved as the step is added.
 */
#include "models/common/gui/kv_savechecks.h"

#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_gb_edit_cb.h"
#include "models/legacy/gui/u_j_edit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>

TkvSaveChecks& TkvSaveChecks::page(QTabWidget* pages, QWidget* page) {
  return step([pages, page] {
    if (pages && page) pages->setCurrentWidget(page);
    return false;
  });
}

// e_text is read here and not in run(), so the edit must be fully built before its check is added.
TkvSaveChecks& TkvSaveChecks::check(Tj_fr_gb_edit* edit) {
  return step([edit] { return edit->check_value(); }, edit->e_text);
}

TkvSaveChecks& TkvSaveChecks::check(Tfr_gb_edit_cb_* edit) {
  return step([edit] { return edit->check_value(); }, edit->e_text);
}

// when() is asked first: on false, check_value() isn't called, so a field that doesn't apply can't
// refuse.
TkvSaveChecks& TkvSaveChecks::check_if(std::function<bool()> when, Tj_fr_gb_edit* edit) {
  return step([when = std::move(when), edit] { return when() && edit->check_value(); }, edit->e_text);
}

TkvSaveChecks& TkvSaveChecks::check_if(std::function<bool()> when, Tfr_gb_edit_cb_* edit) {
  return step([when = std::move(when), edit] { return when() && edit->check_value(); }, edit->e_text);
}

TkvSaveChecks& TkvSaveChecks::refuse_if(std::function<bool()> wrong, const QString& message, QWidget* control) {
  return refuse_if(std::move(wrong), [message] { return message; }, control);
}

TkvSaveChecks& TkvSaveChecks::refuse_if(std::function<bool()> wrong, std::function<QString()> message,
                                        QWidget* control) {
  return step(
      [wrong = std::move(wrong), message = std::move(message), control] {
        if (!wrong()) return false;
        refuse(message(), control);
        return true;
      },
      focus_target(control));
}

TkvSaveChecks& TkvSaveChecks::step(std::function<bool()> refused, QWidget* control) {
  FSteps.push_back({std::move(refused), control});
  return *this;
}

bool TkvSaveChecks::run() {
  FRefusedStep = -1;
  FRefusedControl = nullptr;
  for (size_t i = 0; i < FSteps.size(); ++i) {
    // Page steps answer false and still take an index: after page, check and refuse_if, a refusal
    // by the last gives 2.
    if (!FSteps[i].refused()) continue;
    FRefusedStep = static_cast<int>(i);
    FRefusedControl = FSteps[i].control;
    return false;
  }
  return true;
}

QWidget* TkvSaveChecks::focus_target(QWidget* control) {
  if (!control) return nullptr;
  if (qobject_cast<QLineEdit*>(control)) return control;
  if (auto* edit = qobject_cast<Tj_fr_gb_edit*>(control)) return edit->e_text;
  if (auto* edit = qobject_cast<Tfr_gb_edit_cb_*>(control)) return edit->e_text;
  // A combo box that isn't editable has no line edit, so it falls through and is returned itself.
  if (auto* combo = qobject_cast<QComboBox*>(control); combo && combo->lineEdit()) return combo->lineEdit();
  return control;
}

void TkvSaveChecks::refuse(const QString& message, QWidget* control) {
  legacy_error_box(message);
  QWidget* target = focus_target(control);
  if (!target) return;
  target->setFocus(Qt::OtherFocusReason);
  if (auto* edit = qobject_cast<QLineEdit*>(target)) edit->selectAll();
}
