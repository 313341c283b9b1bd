#pragma once
// Where "Сохранить как..." puts a copy of a calculation, and which file a local save or a
// source-data export writes. The shell installs its file explorers (server folders and
// the local tree) at start-up; until then, and in tests, the plain choosers below answer.

#include <QString>

#include <functional>

#include "ui/kv_f_httpdownloadfile.h"

class QWidget;

// Sources of the explorer, as its pages count them.
enum : int { kvSourceLocal = 1, kvSourceServer = 2 };

// What the explorer shows when it opens.
struct TkvSaveAsRequest {
  bool FoldersOnly = true;
  bool LocalTabVisible = true;
  bool ServerTabVisible = true;
  int ActiveSource = kvSourceServer;
  QString SelectedId;  // server page: the entry to select
  QString LocalPath;   // local page: the file or folder to select
};

// What the user chose.
struct TkvSaveAsDestination {
  int Source = kvSourceServer;
  QString FolderId;     // server page: the selected folder (or the nearest folder above the entry); empty for none
  QString LocalFolder;  // local page: the selected folder
};

// True when the user confirmed; `destination` is then filled.
using TkvSaveAsChooser =
    std::function<bool(QWidget* parent, const TkvSaveAsRequest& request, TkvSaveAsDestination& destination)>;
// Returns the chooser it replaces; an empty one restores the plain chooser.
TkvSaveAsChooser SetKvSaveAsChooser(TkvSaveAsChooser chooser);
bool ChooseSaveAsDestination(QWidget* parent, const TkvSaveAsRequest& request, TkvSaveAsDestination& destination);

// The save-file question of local saves (TkvSaveFileAsker: owner, folder, file name,
// suffix, filter -> the chosen path, empty when cancelled). Returns the asker it
// replaces; an empty one restores the desktop's save dialog.
TkvSaveFileAsker SetKvCalcSaveFileAsker(TkvSaveFileAsker asker);
// Starts in the folder (when not empty) with the file name and offers the files of the
// extension (".krrtef"); true when confirmed, with fileName the chosen path.
bool AskCalcSaveFile(QWidget* parent, const QString& folder, const QString& extension, QString& fileName);
