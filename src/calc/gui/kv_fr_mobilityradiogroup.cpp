/*
 * Fills a radio list from a table of mobility groups and translates between list rows and groups.
 * SetTable stores each group's id as the item's data, and every later lookup goes from row to id
 * to the table's FindByID, so a reloaded table still resolves. The list's two callbacks are passed
 * on to OnGroupClick and OnCanChangeGroup, which may stay unset. The table is only borrowed and
 * has to outlive its use here.
 */
#include "calc/gui/kv_fr_mobilityradiogroup.h"

#include <QVBoxLayout>

#include "calc/kv_cat_mobilitygroups.h"
#include "platform/sysutils.h"
#include "ui/kv_checklistbox.h"
#include "ui/kv_uiscale.h"

namespace kv_fr_mobilityradiogroup_impl {
const QString NoGroups = QStringLiteral("Таблица групп мобильности не содержит данных. ") +
                         QStringLiteral("Обратитесь в службу технической поддержки Vizedav.");
}  // namespace kv_fr_mobilityradiogroup_impl

TFr_kv_MobilityRadioGroup::TFr_kv_MobilityRadioGroup(QWidget* parent) : QFrame(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  CheckList = new TkvCheckListBox(this);
  CheckList->setObjectName(QStringLiteral("CheckList"));
  CheckList->SetCheckMode(kvmRadioButton);
  layout->addWidget(CheckList);
  CheckList->OnCheckClick = [this](TkvCheckListBox*, int index, bool) {
    if (OnGroupClick)
      OnGroupClick(this, index);
  };
  // The answer travels by reference: the handler writes straight into the list's own canCheck, and
  // without a handler the list's value stands.
  CheckList->OnCanCheck = [this](TkvCheckListBox*, int index, bool& canCheck) {
    if (OnCanChangeGroup)
      OnCanChangeGroup(this, GetSelectedGroup(true), GroupOfItem(index), canCheck);
  };
  resize(KvScaled(FrameWidth, this), KvScaled(FrameHeight, this));
}

TFr_kv_MobilityRadioGroup::~TFr_kv_MobilityRadioGroup() {
  // the list's items go with it: no handler may reach this part any more
  CheckList->OnCheckClick = nullptr;
  CheckList->OnCanCheck = nullptr;
}

void TFr_kv_MobilityRadioGroup::SetTable(TkvMobilityGroupTable* table) {
  // Handing over the same table again does not relist it; groups added since then show up only
  // after a call with null and then the table.
  if (table == FGroups)
    return;
  CheckList->clear();
  FGroups = table;
  if (!table)
    return;
  CheckList->setUpdatesEnabled(false);
  // the item keeps the group's number, not the row: a reload of the table frees its rows
  for (int i = 0; i < table->GetCount(); ++i) {
    TkvMobilityGroup* group = table->GetItem(i);
    CheckList->addItem(group->GetDisplayName());
    CheckList->SetItemData(CheckList->count() - 1, group->GroupID);
  }
  CheckList->setUpdatesEnabled(true);
  // By now FGroups is the new table and all rows exist, so an OnGroupClick handler run by this
  // check can already ask for the selected group.
  if (CheckList->count() > 0)
    CheckList->SetChecked(0, true);
}

TkvMobilityGroup* TFr_kv_MobilityRadioGroup::GroupOfItem(int index) const {
  if (!FGroups || index < 0 || index >= CheckList->count())
    return nullptr;
  return FGroups->FindByID(static_cast<int32_t>(CheckList->GetItemData(index)));
}

int32_t TFr_kv_MobilityRadioGroup::GetSelectedGroupID() const {
  const TkvMobilityGroup* group = GroupOfItem(CheckList->GetRadioIndex());
  return group ? group->GroupID : 0;
}

bool TFr_kv_MobilityRadioGroup::HasGroups() const {
  return FGroups && FGroups->GetCount() > 0 && CheckList->count() > 0;
}

void TFr_kv_MobilityRadioGroup::RaiseNoGroups() { throw Exception(kv_fr_mobilityradiogroup_impl::NoGroups); }

void TFr_kv_MobilityRadioGroup::SetSelectedGroupID(int32_t id) {
  if (!HasGroups())
    RaiseNoGroups();
  // Index 0 is the fallback for an unknown id. With ids 4, 7 and 9 listed, id 7 checks row 1 and
  // id 5 checks row 0.
  int index = 0;
  for (int i = 0; i < CheckList->count(); ++i)
    if (static_cast<int32_t>(CheckList->GetItemData(i)) == id) {
      index = i;
      break;
    }
  CheckList->SetChecked(index, true);
}

TkvMobilityGroup* TFr_kv_MobilityRadioGroup::GetSelectedGroup(bool autoSelect) {
  if (CheckList->GetRadioIndex() < 0 && autoSelect) {
    if (!HasGroups())
      RaiseNoGroups();
    CheckList->SetChecked(0, true);
  }
  // The index is read again because the check above may have changed it; a row of -1 gives null
  // through GroupOfItem.
  return GroupOfItem(CheckList->GetRadioIndex());
}
