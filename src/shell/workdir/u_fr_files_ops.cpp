// The working directory's file operations: delete, copy, cut, paste, drag and drop, rename
// in place, share and copy the file's information.

#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QPointer>
#include <QTreeView>

#include <algorithm>

#include "calc/kv_calcclipboard.h"
#include "calc/kv_calccollection.h"
#include "calc/kv_calculation.h"
#include "calc/kv_calcthread.h"
#include "core/kv_application.h"
#include "core/kv_exception.h"
#include "core/kv_filetypetitles.h"
#include "core/kv_sharedtexts.h"
#include "db/kv_clusterlist.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"
#include "models/legacy/u_j_functions.h"
#include "shell/plugin/kv_calckinds.h"
#include "shell/workdir/kv_serverrefusal.h"
#include "shell/workdir/u_fr_files.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_msgbox.h"

// ---- file operations -----------------------------------------------------------------------

namespace u_fr_files_ops_impl {

// Goes after the error text of a failed move or server copy in PasteReference; delete, drop and
// rename end with kvsContactSupport instead.
const QString DoNotClose = QStringLiteral("Не закрывайте программу. Обратитесь в службу технической поддержки Vizedavа.");
// PasteReference fills the placeholders by name. $FILE_TYPE$ stands without quotes because it
// receives a number. The alias id is the column that PasteReference reads from the answer, so both
// must change together.
const QString sqlCopy = QStringLiteral(
    "SELECT sh_computing.fnw_files_copy('$USER_ID$','$CLIENT_IP$','$ITEM_ID$',$FILE_TYPE$,'$ID_PARENT$','$NAME$') AS id;");

// The copy of a field, FDS or individual-flow calculation waits for its load, then becomes new.
class TkvCreateCalcCopyAction : public TkvCalcAction {
public:
  // The name and the parent id are kept as strings, not as a TkvDBFile pointer, because a reload
  // during the load may free the folder.
  TkvCreateCalcCopyAction(Tfr_files_* frame, const QString& name, const QString& parentId)
      : FFrame(frame), FName(name), FParentId(parentId) {
    // CopyOnClient creates the action with new and keeps no pointer to it, so the action has to be
    // released once it has run.
    SetFreeAfterRun(true);
  }
  void Execute(TkvCalculation* calculation) override {
    if (FFrame) RunShowingErrors([this, calculation] { FFrame->CopyLoaded(calculation, FName, FParentId); });
  }

private:
  // Becomes null when the frame is destroyed while the calculation still loads; Execute then does
  // nothing.
  QPointer<Tfr_files_> FFrame;
  QString FName, FParentId;
};

// Null on either side counts as not inside.
bool IsInside(const TkvDBFile* file, const TkvDBFile* folder) { return file && folder && file->IsDescendantOf(folder); }

}  // namespace u_fr_files_ops_impl

// The pointers are borrowed from the file list and a reload frees them, so callers copy the ids
// they need before ReloadAndSelect. Nodes without a file are skipped.
std::vector<TkvDBFile*> Tfr_files_::SelectedFiles() const {
  std::vector<TkvDBFile*> files;
  for (const QModelIndex& index : DBFiles->selectionModel()->selectedIndexes())
    if (TkvDBFile* file = GetFile(index)) files.push_back(file);
  return files;
}

// Fills the list from the selection, drops what another listed folder already holds, then asks.
// With folder A and its file b both selected, b is a descendant of A and is erased, so only A is
// named and deleted. The list stays filled when the user says no, so callers must go by the
// result.
bool Tfr_files_::ConfirmDelete(std::vector<TkvDBFile*>& list) {
  list.clear();
  for (TkvDBFile* file : SelectedFiles())
    if (file->CanDelete) list.push_back(file);
  // Runs from the end so that an erase does not shift the entries still to be checked. Erasing a
  // nested folder does not uncover its own items: they are descendants of the outer folder as
  // well.
  for (int i = int(list.size()) - 1; i >= 0; --i) {
    const TkvDBFile* entry = list[size_t(i)];
    const bool held = std::any_of(list.begin(), list.end(), [entry](const TkvDBFile* other) {
      return other != entry && other->GetChildCount() > 0 && entry->IsDescendantOf(other);
    });
    if (held) list.erase(list.begin() + i);
  }
  // Counted after the nested entries are gone, so the wording of the question and the data warning
  // concern only the entries named in it.
  int folders = 0, files = 0;
  bool withData = false;
  for (const TkvDBFile* entry : list) {
    if (entry->IsFolder()) {
      ++folders;
      withData = withData || entry->GetChildCount() > 0;
    } else {
      ++files;
    }
  }
  if (list.empty()) return false;
  QString names;
  for (size_t i = 0; i < list.size(); ++i) {
    // Keeps the question short: of 15 entries it names the first ten, then dots, then the
    // fifteenth. Up to ten entries are all named.
    if (list.size() > 10 && i == 10) {
      names += QStringLiteral("\r\n...") + QStringLiteral("\r\n") + list.back()->Name;
      break;
    }
    names += QStringLiteral("\r\n") + list[i]->Name;
  }
  QString head;
  if (folders && files)
    head = QStringLiteral("Вы действительно хотите удалить выбранные папки и файлы:\r\n");
  else if (files)
    head = files == 1 ? QStringLiteral("Вы действительно хотите удалить выбранный файл:\r\n")
                      : QStringLiteral("Вы действительно хотите удалить выбранные файлы:\r\n");
  else
    head = folders == 1 ? QStringLiteral("Вы действительно хотите удалить выбранную папку:\r\n")
                        : QStringLiteral("Вы действительно хотите удалить выбранные папки:\r\n");
  if (withData)
    head += folders == 1 ? QStringLiteral("Внимание! Папка содержит данные!\r\n")
                         : QStringLiteral("Внимание! Некоторые папки содержат данные!\r\n");
  return QuestionYesNo(head + names + QStringLiteral("\r\n?"));
}

void Tfr_files_::ActDBDeleteFileExecute() {
  if (!SelectedFile() || !FileTable) return;
  std::vector<TkvDBFile*> list;
  if (!ConfirmDelete(list)) return;
  // An id rather than a pointer, because the reload frees the file objects. It stays empty when
  // the loop finds no folder to go to.
  QString reselect;
  for (const TkvDBFile* up = SelectedFile()->Parent; up; up = up->Parent)
    if (std::find(list.begin(), list.end(), up) == list.end()) {
      reselect = up->ID;
      break;
    }
  // The statements for the whole list are collected in one query and run by a single Open. If that
  // step throws, the reload below is not reached.
  TkvQuery query(nullptr, KvApplication()->Connection());
  for (TkvDBFile* file : list) FileTable->AddDeleteStatement(file, &query);
  {
    TkvCursorScope hourGlass;
    KvRunServerStep(QStringLiteral("Во время удаления произошла ошибка:\r\n"), QStringLiteral("\r\n") + kvsContactSupport,
                    [&query] { query.Open(); });
  }
  ReloadAndSelect(reselect);
}

void Tfr_files_::ActDBFileCopyExecute() {
  const TkvDBFile* file = SelectedFile();
  TkvCalcClipBoard* clipboard = KvCalcClipBoard();
  if (!file || !clipboard) return;
  // Paste looks at the pending reference before the clipboard, so an earlier cut must be dropped
  // here or it would win over this copy.
  PendingId.clear();
  // A calculation that is already open goes to the clipboard as an object; otherwise only its id,
  // name and type are stored.
  if (TkvCalculation* open = Calculations ? Calculations->FindByID(file->ID) : nullptr)
    clipboard->Copy(open);
  else
    clipboard->CopyFile(file->ID, file->Name, QString(), file->FileType);
  UpdateActions();
}

void Tfr_files_::ActDBFileCutExecute() {
  const TkvDBFile* file = SelectedFile();
  if (!file) return;
  // A cut is remembered in the frame and does not touch the clipboard. Paste prefers it as long as
  // PendingId is not empty.
  PendingId = file->ID;
  PendingName = file->Name;
  PendingType = file->FileType;
  // Kept as text, with empty meaning no cluster; CopyOnClient turns it back into a number for the
  // lookup.
  PendingCluster = file->Cluster ? QString::number(file->Cluster->ID) : QString();
  PendingCut = true;
  DBFileTreeViewChange();
}

void Tfr_files_::ActDBFilePasteExecute() {
  TkvDBFile* folder = SelectedFolder();
  if (!folder) return;
  TkvFileCopyData data;
  bool cut = false;
  if (!PendingId.isEmpty()) {
    // Filled by position: type, id, name, cluster, version. The last four are all strings, so a
    // changed field order in TkvFileCopyData would still compile and mix them up.
    data = {PendingType, PendingId, PendingName, PendingCluster, QString()};
    cut = PendingCut;
  } else {
    const TkvCalcClipBoard* clipboard = KvCalcClipBoard();
    if (!clipboard || clipboard->IsEmpty()) return;
    // A local calculation is pasted by creating a server calculation from its file, not through a
    // file reference.
    if (TkvCalculation* open = clipboard->Calculation(); open && open->IsLocal()) {
      CreateFromFile(open->FileName());
      return;
    }
    // The clipboard gives no cluster, but its snapshot id travels as VersionId and reaches the
    // calculation through SetTID in CopyOnClient.
    data = {clipboard->FileType(), clipboard->CalcId(), clipboard->CalcName(), QString(), clipboard->SnapshotId()};
    cut = clipboard->IsCut();
  }
  PasteReference(folder, data, cut);
}

// Takes the data by value because the copy branch changes the name. A move needs the source in the
// present file list, while a copy can work from the reference alone.
void Tfr_files_::PasteReference(TkvDBFile* folder, TkvFileCopyData data, bool cut) {
  using namespace u_fr_files_ops_impl;
  if (data.ID.isEmpty() || !folder || !FileTable) return;
  if (cut) {
    TkvDBFile* source = FileTable->FindByID(data.ID);
    if (!source) return;
    if (!QuestionYesNo(QStringLiteral("Вы уверены, что хотите переместить '") + source->Name + QStringLiteral("' в '") +
                       folder->Name + QStringLiteral("'?")))
      return;
    // Copied before the move, since the reload frees the source object.
    const QString id = source->ID;
    bool moved = false;
    {
      TkvCursorScope hourGlass;
      KvRunServerStep(QStringLiteral("Во время перемещения файла произошла ошибка:\r\n\r\n"),
                      QStringLiteral("\r\n\r\n") + DoNotClose,
                      [&] { moved = FileTable->MoveFile(source, folder->ID); });
    }
    // A move that returns false without an exception ends quietly, with no message and no reload.
    if (moved) {
      KvMessageBox(TkvMessageKind::Information, QStringLiteral("Файл успешно перемещён."), QString(), QMessageBox::Ok);
      ReloadAndSelect(id);
    }
    return;
  }
  // Added before the ways part, so a client copy and a server copy are named alike: 'Test' becomes
  // 'Test (копия)'.
  data.Name += QStringLiteral(" (копия)");
  TkvDBFile* source = FileTable->FindByID(data.ID);
  // True means the client has taken the copy over and its load has been started, so neither the
  // server call nor the success message may follow.
  if (CopyOnClient(source, folder, data)) return;
  const QString sql = FillSQLLiterals(sqlCopy, {{QStringLiteral("$USER_ID$"), id_user},
                                                {QStringLiteral("$CLIENT_IP$"), ip},
                                                {QStringLiteral("$ITEM_ID$"), data.ID},
                                                {QStringLiteral("$FILE_TYPE$"), QString::number(data.FileType)},
                                                {QStringLiteral("$ID_PARENT$"), folder->ID},
                                                {QStringLiteral("$NAME$"), data.Name}});
  QString id;
  {
    TkvCursorScope hourGlass;
    KvRunServerStep(
        QStringLiteral("Во время копирования файла произошла ошибка:\r\n\r\n"), QStringLiteral("\r\n\r\n") + DoNotClose,
        [&] {
          // Read inside the step so that an empty answer is reported with the same error texts as
          // a failed query.
          id = KvLegacyScalar(sql, QStringLiteral("id"));
          // an answer without an id copied nothing
          if (id.isEmpty()) throw Exception(QStringLiteral("Сервер не вернул идентификатор копии."));
        },
        sql);
  }
  KvMessageBox(TkvMessageKind::Information, QStringLiteral("Файл успешно скопирован."), QString(), QMessageBox::Ok);
  ReloadAndSelect(id);
}

// False leaves the copy to the server. True says only that loading was started; the rest happens
// in CopyLoaded, when the pending action runs.
bool Tfr_files_::CopyOnClient(TkvDBFile* source, TkvDBFile* folder, const TkvFileCopyData& data) {
  int kind = -1;
  // The type in the file list wins over the one in the reference. Without a source, a type of 0 or
  // less leaves kind at -1, which goes to the server.
  if (source)
    kind = source->FileType;
  else if (!data.ID.isEmpty() && data.FileType > 0)
    kind = data.FileType;
  if (kind != 3 && kind != 15 && kind != 8) return false;
  const TkvCalcKind* registered = FindKvCalcKind(kind);
  if (!registered || !registered->MakeCalculation || !Calculations) return false;
  // The calculation exists from here on, so no path below may return false, or the server would
  // make a second copy.
  TkvCalculation* calc = registered->MakeCalculation(Calculations);
  AttachKvCalcEditor(*registered, calc);
  calc->SetConnection(KvApplication()->Connection());
  calc->SetLoadResults(false);
  calc->SetTID(data.VersionId);
  if (source) {
    calc->SetID(source->ID);
    calc->SetCluster(source->Cluster);
  } else {
    calc->SetID(data.ID);
    if (!data.Cluster.isEmpty() && KvApplication()->Clusters())
      calc->SetCluster(KvApplication()->Clusters()->Find(data.Cluster.toInt(), true));
  }
  if (calc->Control()) ShowControl(qobject_cast<QWidget*>(calc->Control()->GetControl()), true);
  // Set before Load so that the action is in place even if loading ends at once.
  calc->SetPendingAction(new u_fr_files_ops_impl::TkvCreateCalcCopyAction(this, data.Name, folder->ID));
  calc->Load(true);
  return true;
}

void Tfr_files_::CopyLoaded(TkvCalculation* calculation, const QString& name, const QString& parentId) {
  if (!calculation) return;
  // Only a loaded calculation becomes the copy: it gets the new name and folder, is made new,
  // loses the source's cluster and opens for editing.
  if (calculation->State() == csReady) {
    if (!name.isEmpty()) calculation->SetName(name);
    if (!parentId.isEmpty()) calculation->SetParentID(parentId);
    calculation->MakeNew(false);
    calculation->SetCluster(nullptr);
    SetCurrentCalc(calculation);
    calculation->BeginEdit();
    // a calculation already current keeps its place: show it in the write panel now
    ShowCalculation(nullptr);
    ShowCalculation(calculation);
    return;
  }
  // Loading did not reach the ready state, so no copy is made. The calculation still has its
  // earlier id, and the selection goes to that file or, if it is not listed, to its parent.
  TkvDBFile* file = FileTable ? FileTable->FindByID(calculation->ID()) : nullptr;
  if (!file && FileTable) file = FileTable->FindByID(calculation->ParentID());
  // Selecting the file that is already selected would not change the selection, so the handler is
  // called directly to refresh the right side.
  if (file && file != SelectedFile())
    SelectFile(file);
  else
    DBFileTreeViewChange();
}

void Tfr_files_::ActDBFileShareExecute() {
  const TkvDBFile* file = SelectedFile();
  if (!file || !OnShareFile) return;
  int chosen = -1;
  bool changed = false;
  OnShareFile(this, file->ID, chosen, changed);
  // The index refers to the present file list, so it is resolved before the reload below can
  // replace that list.
  if (chosen >= 0 && FileTable && chosen < FileTable->GetCount()) SelectFile(FileTable->GetFile(chosen));
  if (changed) ActDBFileReload->trigger();
}

void Tfr_files_::ActCopyFileInfoExecute() {
  const TkvDBFile* file = SelectedFile();
  if (!ServerTabActive() || !file) return;
  const QString end = QStringLiteral("\r\n");
  QString text = QStringLiteral("Информация о файле: ") + GetFileTypeTitle(file->FileType) + end;
  text += QStringLiteral("Имя файла: ") + file->Name + end;
  QString path;
  // The path may fail to build; the plain name then stands in, so the other details still reach
  // the clipboard.
  try {
    path = file->GetPath();
  } catch (const std::exception&) {
    path = file->Name;
  }
  text += QStringLiteral("Полный путь: ") + path + end;
  text += QStringLiteral("ID файла: ") + file->ID + end;
  if (!file->Version.IsNull()) text += QStringLiteral("Версия файла: ") + QString::number(file->Version.Value()) + end;
  const QString status = file->GetStatusText();
  if (!status.isEmpty()) text += QStringLiteral("Статус расчёта: ") + status + end;
  QApplication::clipboard()->setText(text);
}

bool Tfr_files_::CanStartDrag() const {
  const TkvDBFile* file = SelectedFile();
  // An item without a parent is a top node and stays where it is.
  return file && !file->ReadOnly && file->Parent;
}

// One unsuitable item refuses the whole drop, while items already in the target are merely passed
// over. With x from folder A and y from folder B dropped on B, y is skipped and x counts, so the
// drop is allowed; y alone gives 0 and is refused.
bool Tfr_files_::CanDropOn(const QModelIndex& target) const {
  const std::vector<TkvDBFile*> selected = SelectedFiles();
  if (selected.empty()) return false;
  const TkvDBFile* folder = GetFile(target);
  if (!folder || !folder->Parent || DBFiles->selectionModel()->isSelected(target)) return false;
  if (folder->ReadOnly || !folder->IsFolder()) return false;
  int counted = 0;
  for (const TkvDBFile* item : selected) {
    if (item == folder || item->ReadOnly || !item->Parent) return false;
    if (item->Parent == folder) continue;
    // A folder cannot go into its own subtree, as that would cut the branch off from the tree.
    if (item->IsFolder() && u_fr_files_ops_impl::IsInside(folder, item)) return false;
    ++counted;
  }
  return counted > 0;
}

// Checks only the target again; the rules for the single items are in CanDropOn, which has to be
// asked first.
void Tfr_files_::DropOn(const QModelIndex& target) {
  TkvDBFile* folder = GetFile(target);
  if (!folder || !folder->IsFolder() || folder->ReadOnly || !FileTable) return;
  const std::vector<TkvDBFile*> selected = SelectedFiles();
  if (selected.empty()) return;
  const QString question =
      selected.size() == 1
          ? QStringLiteral("Вы уверены, что хотите переместить '") + selected.front()->Name + QStringLiteral("' в '") +
                folder->Name + QStringLiteral("'?")
          : QStringLiteral("Вы уверены, что хотите переместить выбранные файлы в '") + folder->Name + QStringLiteral("'?");
  if (!QuestionYesNo(question)) return;
  // Kept as a string for the moves and for the reload, which frees the folder object.
  const QString targetId = folder->ID;
  int moved = 0;
  {
    TkvCursorScope hourGlass;
    for (TkvDBFile* item : selected) {
      try {
        KvRunServerStep(QStringLiteral("Во время перемещения файла возникла ошибка:\r\n"),
                        QStringLiteral("\r\n") + kvsContactSupport, [&] {
                          if (FileTable->MoveFile(item, targetId)) ++moved;
                        });
      } catch (const std::exception& e) {
        ShowErrorList(ExceptionMessage(e));
        // The first failure stops the rest, but moves already made stay. If the third of five
        // items fails, moved is 2 and the tree is still reloaded to show them.
        break;
      }
    }
  }
  if (moved > 0) ReloadAndSelect(targetId);
}

void Tfr_files_::DBFileTreeViewEdited(const QModelIndex& node, const QString& text) {
  // the edited node, not the selection: a click on another item ends the edit and moves
  // the selection before the rename runs
  TkvDBFile* file = GetFile(node);
  // Unchanged text ends here without a question or a server call.
  if (!file || !FileTable || file->ReadOnly || text == file->Name) return;
  if (text.isEmpty())
    throw Exception(QStringLiteral("В действие отказано! Имя фала не может быть пустым. Исправьте ошибку и повторите попытку."));
  if (!QuestionYesNo(QStringLiteral("Вы уверены, что хотите переименовать '") + file->Name + QStringLiteral("' в '") +
                     text + QStringLiteral("'?")))
    return;
  // The file keeps its id under the new name, so the id finds it again after the reload.
  const QString id = file->ID;
  {
    TkvCursorScope hourGlass;
    KvRunServerStep(kvsFileRenameError, QStringLiteral("\r\n") + kvsContactSupport,
                    [&] { FileTable->RenameOrMove(file, text, QString()); });
  }
  ReloadAndSelect(id);
}
