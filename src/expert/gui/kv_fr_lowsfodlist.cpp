/*
 * Shows the documents of one label as a read-only, single-column list whose editing buttons are
 * hidden in favour of a download action. ShowLabel swaps the table's select and loads it,
 * LoadItemData supplies the cell text of a row, and BtnReportClick passes the selected document's
 * address and id to the download dialog.
 */
#include "expert/gui/kv_fr_lowsfodlist.h"

#include "core/kv_application.h"
#include "db/kv_table.h"
#include "db/kv_tablesql.h"
#include "expert/gui/kv_fr_lowsfodlistedit.h"
#include "expert/kv_sfodcommons.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_f_httpdownloadfile.h"
#include "ui/kv_gridview.h"
#include "ui/kv_reporturl.h"

TFr_kv_LowSfodListView::TFr_kv_LowSfodListView(QWidget* parent) : TFr_kv_DataBaseTableView(parent) {
  SetTitle(QStringLiteral("Список"));
  SetReadOnly(true);
  FTable = new TFr_kv_LowSfodTable(this);
  FTable->AfterConstruction();
  SetTable(FTable);
  EditorClass = &TFr_kv_LowSfodListEdit::staticMetaObject;
  EditCaptions[3] = QStringLiteral("Просмотр документа");
  GetGrid()->Columns()->AddCaption(QStringLiteral("Наименование"))->SetAutoSize(casBoth);
  for (TkvToolButton* button : {BtnAdd, BtnEdit, BtnDelete, BtnCopy, BtnPaste})
    if (button)
      button->hide();
  const QString caption = QStringLiteral("Закачать документ");
  ActReport = new TkvAction(QStringLiteral("ActReport"), caption, caption, 9, QKeySequence(), this);
  ActReport->OnExecute = [this](TkvAction* a) { BtnReportClick(a); };
  BtnReport = AddToolButton(QStringLiteral("BtnReport"), ActReport);
  ArrangeToolBar();
}

void TFr_kv_LowSfodListView::ShowLabel(const QString& labelId) {
  // The new select has to be in place before the load, which would otherwise work from the
  // previous label's query.
  FTable->GetSQL()->SetSelect(MakeFodByLabelSQL(labelId));
  FTable->Load();
}

void TFr_kv_LowSfodListView::LoadItemData(TkvDBItem* item, TGridItemStrings* cells) {
  if (auto* document = dynamic_cast<TkvLowSfodListItem*>(item))
    cells->Add(document->Name);
}

void TFr_kv_LowSfodListView::BtnReportClick(QObject*) {
  // The cast gives null both without a selection and for an item of another type, so either way
  // the click does nothing.
  auto* document = dynamic_cast<TkvLowSfodListItem*>(GetSelectedItem());
  if (!document)
    return;
  TkvApplication* app = KvApplicationIfExists();
  ShowHttpDownloadDialog(kv_stored_document_url(app ? app->ServerURL() : QString(), document->filename_on_disc),
                         document->GetID());
}
