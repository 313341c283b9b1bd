/*
 * Edits one typical projection: the constructor stacks the field editors, LoadFromItem copies the
 * row into them and SaveToItem writes them back inside one update. Nothing reaches the row between
 * those two calls. The mobility group goes through a combo box whose table must be set before an
 * entry can be selected, and whose hint follows the selection.
 */
#include "models/evacuation/eteit/gui/kv_fr_eteitprojectionsitemedit.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

#include "calc/gui/kv_fr_mobilitygrouptableview.h"
#include "calc/kv_cat_mobilitygroups.h"
#include "models/evacuation/eteit/kv_eteitprojections.h"
#include "platform/sysutils.h"
#include "ui/kv_dblinkcombobox.h"
#include "ui/kv_fr_dbcombobox.h"
#include "ui/kv_fr_memo.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_uiscale.h"

namespace kv_fr_eteitprojectionsitemedit_impl {
const QString NotAProjection = QStringLiteral("Элемент не является площадью проекции группы мобильности.");
}  // namespace kv_fr_eteitprojectionsitemedit_impl

TFr_kv_TypicalPeopleProjectionsItemEdit::TFr_kv_TypicalPeopleProjectionsItemEdit(QWidget* parent)
    : TFr_kv_DataBaseItemEdit(parent) {
  Container()->setObjectName(QStringLiteral("Container"));
  QWidget* content = ContainerWidget();
  auto* rows = static_cast<QVBoxLayout*>(content->layout());
  rows->setAlignment(Qt::Alignment());
  rows->setContentsMargins(KvScaledMargins(2, 2, 2, 2, this));
  rows->setSpacing(0);

  QList<TFr_kv_CustomEditor*> titled;
  // Adds an editor below the earlier ones and returns it in its own type, so the result can go
  // straight into a field. It also collects the editor for the common title width; Description is
  // added by hand and takes no part in that.
  const auto place = [&](auto* editor, const QString& name, const QString& title) {
    editor->setObjectName(name);
    editor->SetTitle(title);
    rows->addWidget(editor);
    titled << editor;
    return editor;
  };
  const auto number = [&](const QString& name, const QString& title) {
    TFr_kv_Edit* edit = place(new TFr_kv_Edit(content), name, title);
    edit->SetValueKind(2);
    return edit;
  };
  NameEdit = place(new TFr_kv_Edit(content), QStringLiteral("NameEdit"), QStringLiteral("Наименование:"));
  NameEdit->SetRequired(true);
  NameEdit->Edit()->setMaxLength(255);
  MobilityGroup =
      place(new TFr_kv_DBComboBox(content), QStringLiteral("MobilityGroup"), QStringLiteral("Группа мобильности:"));
  MobilityGroup->TableViewClass = &TFr_kv_MobilityGroupTableView::staticMetaObject;
  MobilityGroup->SetButtonsVisible(true, true, false);
  // after the frame's own change handling, which moves the link first
  MobilityGroup->Link()->OnChange = [this](QComboBox*) { MobilityGroupComboBoxChange(); };
  C = number(QStringLiteral("C"), QStringLiteral("Максимальная толщина c, м:"));
  A = number(QStringLiteral("A"), QStringLiteral("Максимальная ширина a, м:"));
  PeopleProjection =
      number(QStringLiteral("PeopleProjection"), QStringLiteral("Площадь горизонтальной проекции f, м²/м²:"));
  Description = new TFr_kv_MemoEdit(content);
  Description->setObjectName(QStringLiteral("Description"));
  Description->SetTitle(QStringLiteral("Описание:"));
  rows->addWidget(Description, 1);

  // The title column starts at the scaled TitleWidth and grows to the widest title plus a scaled
  // gap of 8. At scale 1 a title 320 wide gives 328, while one of 280 leaves 300. The second loop
  // is separate because the final width is known only after every title has been measured.
  int titleWidth = KvScaled(TitleWidth, this);
  for (TFr_kv_CustomEditor* editor : titled)
    titleWidth = std::max(titleWidth, editor->Title()->fontMetrics().horizontalAdvance(editor->GetTitle()) +
                                          KvScaled(8, this));
  for (TFr_kv_CustomEditor* editor : titled)
    editor->SetTitleWidth(titleWidth);
  resize(KvScaled(FrameWidth, this), KvScaled(FrameHeight, this));
}

T_kv_TypicalPeopleProjection* TFr_kv_TypicalPeopleProjectionsItemEdit::GetProjection() const {
  return Object().As<T_kv_TypicalPeopleProjection>();
}

void TFr_kv_TypicalPeopleProjectionsItemEdit::LoadFromItem() {
  T_kv_TypicalPeopleProjection* row = GetProjection();
  if (!row)
    throw Exception(kv_fr_eteitprojectionsitemedit_impl::NotAProjection);
  // The groups must be in place before SelectById below can find one.
  MobilityGroup->SetTable(GetMobilityGroups(true));
  NameEdit->SetText(row->name);
  Description->SetText(row->description);
  C->SetDoubleValue(row->c);
  A->SetDoubleValue(row->a);
  PeopleProjection->SetDoubleValue(row->people_projection);
  MobilityGroup->SelectById(row->id_mobility_group.IsNull() ? QString() : row->id_mobility_group.ToText());
  // An item with no group also comes here, so saving it untouched stores the first group. With an
  // empty catalogue nothing is selected and the group stays null.
  if (!MobilityGroup->GetSelectedItem() && MobilityGroup->GetTable() && MobilityGroup->GetTable()->GetCount() > 0)
    MobilityGroup->SelectItem(MobilityGroup->GetTable()->GetItem(0));
  // Called directly so that the hint fits the loaded group without relying on a change event from
  // the selection above.
  MobilityGroupComboBoxChange();
}

bool TFr_kv_TypicalPeopleProjectionsItemEdit::SaveToItem() {
  T_kv_TypicalPeopleProjection* row = Object().Checked<T_kv_TypicalPeopleProjection>();
  row->BeginUpdate();
  try {
    row->name = NameEdit->GetText();
    row->description = Description->GetText();
    row->c = C->GetValue();
    row->a = A->GetValue();
    row->people_projection = PeopleProjection->GetValue();
    const QString group = MobilityGroup->GetSelectedId();
    // An empty id means no group and becomes a null value instead of being parsed as a number;
    // LoadFromItem maps null back to an empty id.
    row->id_mobility_group = group.isEmpty() ? kvInt() : kvInt(group);
    // Reported while the update is still open, after all the fields are set.
    row->DoChanged();
  } catch (...) {
    // The update must be closed on failure too, or the row would stay inside it. Fields assigned
    // before the error keep their new values.
    row->EndUpdate();
    throw;
  }
  row->EndUpdate();
  return true;
}

void TFr_kv_TypicalPeopleProjectionsItemEdit::ReadOnlyChanged() { SetDynamicControlsReadOnly(this, ReadOnly(), true); }

void TFr_kv_TypicalPeopleProjectionsItemEdit::MobilityGroupComboBoxChange() {
  // With no group selected the hint is cleared, so no earlier name lingers.
  const TkvDBItem* group = MobilityGroup->GetSelectedItem();
  MobilityGroup->ComboBox()->setToolTip(group ? group->GetDisplayName() : QString());
}
