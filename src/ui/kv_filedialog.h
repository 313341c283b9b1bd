#pragma once
// The program's file dialogs: Qt's own dialog on every desktop, started where the user keeps
// files (the folder asked for, else the last one a dialog was accepted in, else the
// documents folder; never the program's own folder, the current folder of a running
// program), with the columns of the list and the places beside it wide enough for their texts.

#include <QString>
#include <QStringList>

class QFileDialog;
class QWidget;

// Prepares a made dialog before it runs; `asked` is a folder or a file (whose name stays
// proposed). The folder it is accepted in becomes the last folder. The list tells a file's
// kind and icon by its name, never by reading it.
void KvPrepareFileDialog(QFileDialog* dialog, const QString& asked);
// The folder a dialog asked for `asked` starts in.
QString KvFileDialogStartFolder(const QString& asked);
// Empty until a dialog was accepted.
QString KvFileDialogLastFolder();
void SetKvFileDialogLastFolder(const QString& folder);
// Fits the list's columns and the places to their texts (the dialog does it itself on show
// and whenever a folder is read).
void KvFitFileDialogColumns(QFileDialog* dialog);

// Modal questions; empty when cancelled.
QString KvAskOpenFileName(QWidget* owner, const QString& caption, const QString& asked, const QString& filter);
QString KvAskFolder(QWidget* owner, const QString& caption, const QString& asked);
// A save question over kinds of file, each "Caption (*.ext)": a name typed without an
// extension takes the chosen kind's, the first kind's at the start.
QString KvAskSaveFileName(QWidget* owner, const QStringList& kinds, const QString& objectName = QString());
