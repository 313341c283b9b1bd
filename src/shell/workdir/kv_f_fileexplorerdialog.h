#pragma once
// The modal "Файловый проводник": the file explorer with a "Выбрать" button, and the
// save-as chooser of the calculation editors that runs it.

#include "ui/kv_f_standarddialog.h"

class TFr_kv_FileExplorer;

class TF_kv_FileExplorerDialog : public TkvStandartDialog {
  Q_OBJECT
public:
  // The explorer shows the application's server file table.
  explicit TF_kv_FileExplorerDialog(QWidget* parent = nullptr);
  ~TF_kv_FileExplorerDialog() override;

  TFr_kv_FileExplorer* Explorer = nullptr;
};

// Makes this dialog the chooser of ChooseSaveAsDestination (call once at start-up).
void InstallKvFileExplorerChooser();
