/*
 * Builds and fills the parameter rows that the person and plot editors share, each row pairing a
 * value with a check box for taking it from the level above. The functions keep no state of their
 * own: they work on the controls passed in and look names and groups up in the catalogues. A
 * chosen projection goes through ReadProjection into a TProjectionValues and from there through
 * ShowProjection into the rows. The mobility group catalogue must have been loaded by the editor
 * beforehand.
 */
#include "models/evacuation/eteit/gui/kv_fr_eteitpersonedit_rows.h"

#include <QCheckBox>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

#include "calc/kv_cat_mobilitygroups.h"
#include "models/evacuation/eteit/kv_eteitprojections.h"
#include "ui/kv_fr_checkboxededit.h"
#include "ui/kv_fr_dbcomboboxcheckbox.h"

namespace kv_eteit_rows {

void Place(TFr_kv_CustomEditor* editor, QVBoxLayout* rows, const QString& name, const QString& title, int titleWidth) {
  editor->setObjectName(name);
  editor->SetTitle(title);
  editor->SetTitleWidth(titleWidth);
  rows->addWidget(editor);
}

TFr_kv_DBComboBoxCheckBox* AddCombo(QWidget* parent, QVBoxLayout* rows, const QString& name, const QString& title,
                                    int titleWidth) {
  auto* combo = new TFr_kv_DBComboBoxCheckBox(parent);
  Place(combo, rows, name, title, titleWidth);
  return combo;
}

TFr_kv_CheckBoxedEdit* AddNumber(QWidget* parent, QVBoxLayout* rows, const QString& name, const QString& title,
                                 int titleWidth) {
  auto* edit = new TFr_kv_CheckBoxedEdit(parent);
  Place(edit, rows, name, title, titleWidth);
  edit->SetValueKind(2);
  return edit;
}

// Each limits object is reset before it is set, so the call can be repeated on the same editors.
// The bound for a and c is exclusive: 0.01 is refused and 0.02 accepted. Both ends of the
// projection's range are allowed.
void SetBodyRanges(TFr_kv_CheckBoxedEdit* a, TFr_kv_CheckBoxedEdit* c, TFr_kv_CheckBoxedEdit* projection) {
  for (TFr_kv_CheckBoxedEdit* body : {a, c}) {
    TDoubleLimits& limits = body->DoubleLimits();
    limits = TDoubleLimits();
    limits.Check = true;
    limits.SetLower(0.01);
    limits.LowerInclusive = false;
    body->SetRequired(true);
  }
  TDoubleLimits& limits = projection->DoubleLimits();
  limits = TDoubleLimits();
  limits.Check = true;
  limits.SetRange(0.022, true, 1.58, true);
  projection->SetRequired(true);
}

void ShowValue(TFr_kv_CheckBoxedEdit* edit, const kvDouble& value, bool checked) {
  edit->SetText(value.ToText());
  // If toggled got through, the editor's handler would answer a tick by overwriting the text just
  // set with the value of the level above. The blocker lasts until the function returns.
  const QSignalBlocker quiet(edit->CheckBox());
  edit->CheckBox()->setChecked(checked);
}

TkvTable* TypicalProjections() { return GetTypicalPeopleProjections(false); }

QString TypicalProjectionName(const QString& id) {
  T_kv_TypicalPeopleProjectionsTable* table = GetTypicalPeopleProjections(false);
  // The table may be missing and the id may be unknown; both end in an empty name.
  T_kv_TypicalPeopleProjection* row = table ? table->FindProjection(id) : nullptr;
  return row ? row->GetName() : QString();
}

bool ReadProjection(TkvDBItem* row, TProjectionValues& values) {
  // dynamic_cast yields null for a null row as well as for a row of another kind, so both return
  // false and leave the values untouched.
  auto* projection = dynamic_cast<T_kv_TypicalPeopleProjection*>(row);
  if (!projection) return false;
  values.Group = projection->id_mobility_group;
  values.A = projection->a;
  values.C = projection->c;
  values.Projection = projection->people_projection;
  return true;
}

// Two passes are needed, since the widest box is known only after all have been measured. Size
// hints of 120, 180 and 150 make every box 180 wide, and a row whose box already has that width is
// not laid out again.
void FitCheckBoxes(std::initializer_list<TFr_kv_CustomEditor*> rows) {
  const auto box = [](TFr_kv_CustomEditor* row) -> QCheckBox* {
    if (auto* edit = dynamic_cast<TFr_kv_CheckBoxedEdit*>(row)) return edit->CheckBox();
    if (auto* combo = dynamic_cast<TFr_kv_DBComboBoxCheckBox*>(row)) return combo->CheckBox();
    return nullptr;
  };
  int width = 0;
  for (TFr_kv_CustomEditor* row : rows)
    if (QCheckBox* b = box(row)) width = std::max(width, b->sizeHint().width());
  for (TFr_kv_CustomEditor* row : rows) {
    QCheckBox* b = box(row);
    if (!b || b->width() == width) continue;
    b->resize(width, b->height());
    row->Realign();
  }
}

void ShowProjection(const TProjectionValues& values, TFr_kv_DBComboBoxCheckBox* group,
                    TFr_kv_CheckBoxedEdit* projection, TFr_kv_CheckBoxedEdit* a, TFr_kv_CheckBoxedEdit* c,
                    bool& selecting) {
  {
    // The rollback restores the previous value instead of plain false, so a caller that already
    // had the flag set keeps it until it clears it itself.
    const QScopedValueRollback programmatic(selecting, true);
    SelectGroup(group, values.Group);
  }
  group->SetChecked(false);
  ShowValue(projection, values.Projection, false);
  ShowValue(a, values.A, false);
  ShowValue(c, values.C, false);
}

QString GroupName(const kvInt& group) {
  // The null test comes first because the lookup needs a real number from Value().
  if (group.IsNull()) return QString();
  // the editors load the catalogue; a table row only looks its group up
  TkvMobilityGroupTable* groups = GetMobilityGroups(false);
  return groups ? groups->GetShortName(group.Value()) : QString();
}

}  // namespace kv_eteit_rows

namespace kv_eteit_rows {

void SelectGroup(TFr_kv_DBComboBoxCheckBox* combo, const kvInt& group) {
  TkvMobilityGroupTable* groups = GetMobilityGroups(false);
  if (group.IsNull() || !groups) return;
  // An id without a row leaves the current selection as it is; nothing is deselected.
  if (TkvMobilityGroup* row = groups->FindByID(group.Value())) combo->SelectItem(row);
}

kvInt SelectedGroup(const TFr_kv_DBComboBoxCheckBox* combo) {
  kvInt id;
  // An empty selection and an item that is no mobility group both fail the cast, and the id stays
  // null.
  if (auto* row = dynamic_cast<TkvMobilityGroup*>(combo->GetSelectedItem())) id = row->GroupID;
  return id;
}

}  // namespace kv_eteit_rows
