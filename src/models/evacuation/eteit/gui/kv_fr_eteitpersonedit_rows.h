#pragma once
// What the plot and person editors share: the rows of people parameters that may come from
// the level above (a combo box or an edit with a check box), their ranges, and the values a
// typical projection brings.

#include <QString>

#include <initializer_list>

#include "core/kv_nullable.h"

class QVBoxLayout;
class QWidget;
class TFr_kv_CheckBoxedEdit;
class TFr_kv_CustomEditor;
class TFr_kv_DBComboBoxCheckBox;
class TkvDBItem;
class TkvTable;

namespace kv_eteit_rows {

// Named, titled, title width given, added to the rows.
void Place(TFr_kv_CustomEditor* editor, QVBoxLayout* rows, const QString& name, const QString& title, int titleWidth);
TFr_kv_DBComboBoxCheckBox* AddCombo(QWidget* parent, QVBoxLayout* rows, const QString& name, const QString& title,
                                    int titleWidth);
TFr_kv_CheckBoxedEdit* AddNumber(QWidget* parent, QVBoxLayout* rows, const QString& name, const QString& title,
                                 int titleWidth);

// a and c above 0.01, the projection from 0.022 to 1.58; empty messages.
void SetBodyRanges(TFr_kv_CheckBoxedEdit* a, TFr_kv_CheckBoxedEdit* c, TFr_kv_CheckBoxedEdit* projection);
// The value's text, the box set as the frame's own change (no reaction of the row).
void ShowValue(TFr_kv_CheckBoxedEdit* edit, const kvDouble& value, bool checked);

// The typical-projections catalogue as it stands (not loaded here).
TkvTable* TypicalProjections();
// The catalogue's name of a projection; empty when none or unknown.
QString TypicalProjectionName(const QString& id);

struct TProjectionValues {
  kvInt Group;
  kvDouble A;
  kvDouble C;
  kvDouble Projection;
};
// The values of a catalogue row; false for no row.
bool ReadProjection(TkvDBItem* row, TProjectionValues& values);
// A chosen projection's values shown as own values (boxes cleared); the group selected with
// `selecting` set, so that the group's change handler knows the frame chose it.
void ShowProjection(const TProjectionValues& values, TFr_kv_DBComboBoxCheckBox* group,
                    TFr_kv_CheckBoxedEdit* projection, TFr_kv_CheckBoxedEdit* a, TFr_kv_CheckBoxedEdit* c,
                    bool& selecting);

// Every row's check box as wide as the widest caption, the rows laid out again.
void FitCheckBoxes(std::initializer_list<TFr_kv_CustomEditor*> rows);

// The mobility group's short name; empty when unknown (the catalogue is not loaded here).
QString GroupName(const kvInt& group);

}  // namespace kv_eteit_rows

namespace kv_eteit_rows {
// The combo box selects the catalogue's group (nothing for an unknown one).
void SelectGroup(TFr_kv_DBComboBoxCheckBox* combo, const kvInt& group);
// The id of the selected group; null when none.
kvInt SelectedGroup(const TFr_kv_DBComboBoxCheckBox* combo);
}  // namespace kv_eteit_rows
