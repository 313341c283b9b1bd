/*
 * Lists the versions of a calculation and copies the selected one to the calculation clipboard.
 * The constructor narrows the base table to that single command and adds the columns that
 * LoadItemData fills. The copy action calls back into this object, so its handlers are removed
 * before the base class is torn down.
 */
#include "calc/gui/kv_fr_calcdatasnapshottableview.h"

#include "calc/kv_calcclipboard.h"
#include "calc/kv_calcsnapshot.h"
#include "calc/kv_calculation.h"
#include "platform/sysutils.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_gridview.h"

TFr_kv_CalcDataSnapShotTableView::TFr_kv_CalcDataSnapShotTableView(QWidget* parent)
    : TFr_kv_DataBaseTableView(parent) {
  setObjectName(QStringLiteral("Fr_kv_CalcDataSnapShotTableView"));
  SetTitle(QStringLiteral("Версии расчёта"));
  // only the copy button shows: the versions are read, not edited, exported or searched
  for (TkvToolButton* b : {BtnAdd, BtnEdit, BtnView, BtnDelete, BtnRefresh, BtnPaste, BtnExportToWord, BtnExportToExcel,
                           BtnStartSearch})
    if (b) b->hide();
  // The versions are only read here: the hidden commands stay off on their keys too.
  for (TkvAction* a : {ActPaste, ActMultiDelete}) a->OnUpdate = [](TkvAction* sender) { sender->setEnabled(false); };
  const QString copyText = QStringLiteral("Копировать версию расчёта");
  ActCopy->setText(copyText);
  ActCopy->setToolTip(copyText);
  ActCopy->setStatusTip(copyText);
  ActCopy->OnUpdate = [this](TkvAction* a) { ActCopyUpdate(a); };
  ActCopy->OnExecute = [this](TkvAction* a) { ActCopyExecute(a); };

  // LoadItemData adds its cells in this same order: date, name, description. A column added or
  // moved here needs the same change there.
  TGridColumns* columns = GetGrid()->Columns();
  columns->BeginUpdate();
  for (const char* caption : {"Дата создания", "Наименование", "Описание"})
    columns->AddCaption(QString::fromUtf8(caption))->SetAutoSize(casBoth);
  columns->EndUpdate();
  UpdateActionState();
}

TFr_kv_CalcDataSnapShotTableView::~TFr_kv_CalcDataSnapShotTableView() {
  // the base updates its actions once more while it unbinds the table
  ActCopy->OnUpdate = nullptr;
  // Both handlers capture this object; left in place, they would run on a part already destroyed
  // once the base destructor starts.
  ActCopy->OnExecute = nullptr;
}

void TFr_kv_CalcDataSnapShotTableView::LoadItemData(TkvDBItem* item, TGridItemStrings* cells) {
  auto* version = dynamic_cast<TkvCalcDataSnapShot*>(item);
  // An item of another type is left to the base class, so the version fields are read only from a
  // real version.
  if (!version) return TFr_kv_DataBaseTableView::LoadItemData(item, cells);
  cells->Add(version->Date);
  cells->Add(version->Name);
  cells->Add(version->Description);
}

void TFr_kv_CalcDataSnapShotTableView::ActCopyUpdate(TkvAction* sender) { sender->setEnabled(GetSelectedItem() != nullptr); }

void TFr_kv_CalcDataSnapShotTableView::ActCopyExecute(TkvAction*) {
  auto* version = dynamic_cast<TkvCalcDataSnapShot*>(GetSelectedItem());
  // The action is enabled for whatever item is selected, so the type is tested again and another
  // kind of item is passed over silently.
  if (!version) return;
  TkvCalculation* calculation = TkvCalcDataSnapShot::GetSnapshotCalculation(version);
  // Raised before the clipboard is touched, so a failed copy leaves its earlier content in place.
  if (!calculation) throw Exception(QStringLiteral("Не установлен расчёт."));
  const QString name = version->Name.isEmpty() ? calculation->Name() : version->Name;
  TkvCalcTypeInfo info;
  calculation->GetFileType(info);
  // The calculation's id goes together with the version's id, since the copy is of one version and
  // not of the calculation's current state.
  KvCalcClipBoard()->CopyFile(calculation->ID(), name, version->GetID(), info.Code);
}
