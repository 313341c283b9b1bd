/*
 * Runs the file explorer as a modal dialog and offers it as the save-as chooser of the calculation
 * editors. Choose copies the request into the explorer, executes the dialog and, on a yes, reads
 * the source and both folders back into the destination.
 */
#include "shell/workdir/kv_f_fileexplorerdialog.h"

#include <QPushButton>

#include "calc/gui/kv_calcsavedestination.h"
#include "core/kv_application.h"
#include "shell/workdir/kv_fr_fileexplorer.h"
#include "shell/workdir/kv_fr_localfileexplorer.h"
#include "ui/kv_fr_buttonsyesno.h"
#include "ui/kv_uiscale.h"

namespace kv_f_fileexplorerdialog_impl {

const QString Caption = QStringLiteral("Файловый проводник");
const QString ChooseCaption = QStringLiteral("Выбрать");

bool Choose(QWidget* parent, const TkvSaveAsRequest& request, TkvSaveAsDestination& destination) {
  TF_kv_FileExplorerDialog dialog(parent);
  TFr_kv_FileExplorer* explorer = dialog.Explorer;
  // The filter goes first: changing it rebuilds the server tree, which would drop an entry
  // selected earlier. Tab visibility likewise comes before SetActiveSource, which ignores a hidden
  // tab.
  explorer->SetFoldersOnly(request.FoldersOnly);
  explorer->SetLocalTabVisible(request.LocalTabVisible);
  explorer->SetServerTabVisible(request.ServerTabVisible);
  explorer->SetActiveSource(request.ActiveSource);
  explorer->SelectById(request.SelectedId);
  if (!request.LocalPath.isEmpty()) explorer->LocalFiles->SetPath(request.LocalPath);
  // A cancelled dialog leaves destination as the caller passed it.
  if (!dialog.Execute()) return false;
  destination.Source = explorer->GetActiveSource();
  TkvDBFile* folder = explorer->GetSelectedFolder();
  // FolderId is empty when no server entry is current, or when a file outside any folder is.
  destination.FolderId = folder ? folder->ID : QString();
  destination.LocalFolder = explorer->LocalFiles->GetTargetFolder();
  return true;
}

}  // namespace kv_f_fileexplorerdialog_impl

TF_kv_FileExplorerDialog::TF_kv_FileExplorerDialog(QWidget* parent) : TkvStandartDialog(parent) {
  using namespace kv_f_fileexplorerdialog_impl;
  setObjectName(QStringLiteral("F_kv_FileExplorerDialog"));
  setWindowTitle(Caption);
  GetYesButton()->setText(ChooseCaption);
  Explorer = new TFr_kv_FileExplorer;
  Explorer->setObjectName(QStringLiteral("Explorer"));
  Explorer->ToolBarPanel->hide();
  Explorer->LocalFiles->ToolBarPanel->hide();
  // the client area is 510 x 530 with the button bar
  Explorer->resize(KvScaled(510, this), KvScaled(530, this) - Buttons->height());
  SetControl(Explorer);
  // Setting the table also makes the explorer its listener; without an application the server tree
  // stays empty.
  if (TkvApplication* app = KvApplicationIfExists()) Explorer->SetTable(app->GetFileTable());
}

TF_kv_FileExplorerDialog::~TF_kv_FileExplorerDialog() = default;

void InstallKvFileExplorerChooser() { SetKvSaveAsChooser(kv_f_fileexplorerdialog_impl::Choose); }
