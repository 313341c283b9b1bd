/*
 * Shows the users a file is shared with in a grid and turns clicks into calls on the bound
 * T_kv_FileSharedTable. The constructor sets up three columns, and LoadGridItem fills a row's
 * cells from the record behind it. Changes go the other way: a click in the copy column and the
 * add action reach the table through SharedTable, and do nothing when another kind of table is
 * bound. An exception thrown by the table ends in an error list on screen, not in the event loop.
 */
#include "shell/plugin/kv_fr_fileshared.h"

#include <QPushButton>
#include <QTimer>

#include "calc/kv_filesharedtable.h"
#include "core/gui/kv_data.h"
#include "core/kv_convert.h"
#include "platform/sysutils.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgriditem.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_f_inputquery.h"

namespace kv_fr_fileshared_impl {

const QString Title = QStringLiteral("Пользователи, имеющие доступ к файлу");
const QString ColLogin = QStringLiteral("Имя пользователя");
const QString ColCount = QStringLiteral("Общее количество\nдоступных файлов");
const QString ColCanCopy = QStringLiteral("Разрешить\nкопирование файла");
const QString AskCaption = QStringLiteral("Доступ к файлу для пользователя");
const QString AskPrompt = QStringLiteral("Имя пользователя(login): ");
const QString AskYes = QStringLiteral("Добавить");
const QString AddFailedCaption = QStringLiteral("Ошибка предоставления доступа");
const QString ChangeFailedCaption = QStringLiteral("Ошибка изменения доступа");

// Gives null for a null row, for a row that is not a TDBGridItem and for one whose record has
// another type, so callers test the result before use.
T_kv_FileSharedInfo* ShareOf(TGridItem* row) {
  auto* dbRow = dynamic_cast<TDBGridItem*>(row);
  return dbRow ? dynamic_cast<T_kv_FileSharedInfo*>(dbRow->DBItem()) : nullptr;
}

}  // namespace kv_fr_fileshared_impl

TFr_kv_FileShared::TFr_kv_FileShared(QWidget* parent) : TFr_kv_DataBaseTableView(parent) {
  using namespace kv_fr_fileshared_impl;
  setObjectName(QStringLiteral("Fr_kv_FileShared"));
  SetTitle(Title);
  for (TkvToolButton* button : {BtnEdit, BtnView, BtnCopy, BtnPaste})
    button->setVisible(false);
  ActAdd->OnExecute = [this](TkvAction* a) { ActAddItemExecute(a); };

  T_kv_DataBaseGrid* grid = GetGrid();
  if (TKvData* data = KvData())
    grid->SetStateImages(&data->TreeViewStateImages);
  TGridColumns* columns = grid->Columns();
  columns->AddCaption(ColLogin)->SetAutoSize(casBoth);
  columns->AddCaptionDataType(ColCount, cdtInteger);
  TGridColumn* canCopy = columns->AddCaptionDataType(ColCanCopy, cdtItemState);
  // The switch reloads the rows, and the grid still looks at the clicked row after its
  // click handlers: the switch waits for the next turn of the event loop.
  canCopy->OnItemClick = [this](TkvGridView*, TGridColumn*, TGridItem* row, int, int) {
    T_kv_FileSharedInfo* share = ShareOf(row);
    if (!share)
      return;
    // Only the ID is kept, because the row and its record may be gone by the time the timer fires.
    // With this as the context object, Qt drops the call if the frame is destroyed first.
    QTimer::singleShot(0, this, [this, id = share->GetID()] {
      T_kv_DataBaseGrid* grid = GetGrid();
      for (int i = 0; i < grid->Items()->Count(); ++i) {
        TGridItem* each = grid->Items()->GetItem(i);
        T_kv_FileSharedInfo* eachShare = ShareOf(each);
        // The row is found again by ID. If that user is no longer listed, nothing matches and the
        // click has no effect.
        if (eachShare && eachShare->GetID() == id)
          return CanCopyClick(each);
      }
    });
  };
  UpdateActionState();
}

T_kv_FileSharedTable* TFr_kv_FileShared::SharedTable() const {
  return qobject_cast<T_kv_FileSharedTable*>(GetTable());
}

void TFr_kv_FileShared::LoadGridItem(QObject*, TDBGridItem* row) {
  T_kv_FileSharedInfo* share = kv_fr_fileshared_impl::ShareOf(row);
  if (!share)
    return;
  TGridItemStrings* cells = row->SubItems();
  cells->BeginUpdate();
  // The cells are added in the order in which the constructor adds the columns; a change to one
  // order needs the same change to the other.
  cells->Add(share->Login);
  cells->Add(QString::number(share->SharedFileCount));
  cells->Add(BoolToText(share->CanCopy));
  cells->EndUpdate();
  row->SetState(share->CanCopy ? kvsiChecked : kvsiUnchecked);
}

void TFr_kv_FileShared::CanCopyClick(TGridItem* row) {
  T_kv_FileSharedTable* table = SharedTable();
  T_kv_FileSharedInfo* share = kv_fr_fileshared_impl::ShareOf(row);
  if (!table || !share)
    return;
  // a click arrives from the event loop: the refusal is shown here
  try {
    // The opposite value is taken when the call runs. The record is not changed here, so a refusal
    // leaves nothing to roll back.
    table->SetCanCopy(share, !share->CanCopy);
  } catch (const std::exception& e) {
    ShowErrorListCaption(kv_fr_fileshared_impl::ChangeFailedCaption, ExceptionMessage(e));
  }
}

bool TFr_kv_FileShared::AskUserLogin(QString& text) {
  using namespace kv_fr_fileshared_impl;
  Tf_input_query form;
  form.BtnYes->setText(AskYes);
  const bool confirmed = form.ExecuteEx(AskCaption, AskPrompt, Tf_input_query::ckNone, false, &text) == 1;
  text = text.trimmed();
  return confirmed;
}

void TFr_kv_FileShared::ActAddItemExecute(TkvAction*) {
  T_kv_FileSharedTable* table = SharedTable();
  if (!table)
    return;
  QString login;
  // The loop ends on a cancel or on a successful AddUser. An answer of blanks is trimmed to an
  // empty string and leads straight back to the question without a call to the table.
  while (AskUserLogin(login)) {
    if (login.isEmpty())
      continue;
    try {
      table->AddUser(login);
      return;
    } catch (const std::exception& e) {
      ShowErrorListCaption(kv_fr_fileshared_impl::AddFailedCaption, ExceptionMessage(e));
      // The refused login is not carried over into the next question.
      login.clear();
    }
  }
}
