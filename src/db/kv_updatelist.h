#pragma once
// The update list handed from the program to the installer step, and the rules both
// sides share: which relative names stay inside the program folder, and how a file of
// the program folder is replaced.
//
// The list file is plain text in the ANSI code page (CP1251), one relative name per line
// ("Data/Sub/file.dat"), every line ended by CR LF. Server rows name their folders with
// "\": those are turned into "/" before anything else is checked.

#include <QByteArray>
#include <QString>
#include <QStringList>

inline const QString kvUpdateListFileName = QStringLiteral("kvupdate.list");
inline const QString kvUpdateInstallerName = QStringLiteral("kvupdinst");
inline const QString kvUpdateFolderName = QStringLiteral("UpdFiles/");
inline const QString kvUpdateInstallerLogName = QStringLiteral("kvupdinst.log");
// Suffix of the new copy written next to a file before it is renamed over it.
inline const QString kvUpdateNewSuffix = QStringLiteral(".new");

inline const QString kvsUpdateNoFileName = QStringLiteral("Не указано имя файла обновления.");
inline const QString kvsUpdatePathOutside =
    QStringLiteral("Файл обновления '%s' указывает за пределы папки программы. Файл не записан.");
inline const QString kvsUpdateNameNotAnsi =
    QStringLiteral("Имя файла обновления '%s' не может быть записано в список обновлений.");
inline const QString kvsUpdateListTooLarge = QStringLiteral("Список обновлений '%s' слишком велик.");
inline const QString kvsUpdateListRead = QStringLiteral("Не удалось прочитать список обновлений '%s':\r\n%s");
inline const QString kvsUpdateListWrite = QStringLiteral("Не удалось записать список обновлений '%s':\r\n%s");

// Largest list file the reader accepts.
inline constexpr qint64 kvUpdateListMaxSize = 4 * 1024 * 1024;

// Joins a row's folder and file name into a relative name below the program folder:
// "\" becomes "/", empty and "." parts are dropped. False (and the Russian message in
// `error`) for an empty name, an absolute path, a drive letter, a ".." part or a
// control character; `result` is then empty.
bool KvUpdateRelativeName(const QString& path, const QString& fileName, QString& result, QString* error = nullptr);
// The same for a whole relative name (a list line).
bool KvUpdateRelativeName(const QString& name, QString& result, QString* error = nullptr);
// The checked relative name; raises Exception with the message.
QString KvCheckedUpdateName(const QString& path, const QString& fileName);

// The list's bytes: every name checked and CP1251-encoded, each line ended by CR LF.
// Raises Exception for a name that leaves the folder or that CP1251 cannot hold.
QByteArray KvUpdateListToBytes(const QStringList& names);
// Reads the list's bytes: lines split at LF with one CR before it dropped, empty lines
// skipped, every line checked. Raises Exception for the first line that leaves the
// folder; never fails otherwise.
QStringList KvUpdateListFromBytes(const QByteArray& bytes);
// The file forms; the file is written through a temporary file renamed into place.
void KvWriteUpdateList(const QString& fileName, const QStringList& names);
QStringList KvReadUpdateList(const QString& fileName);

// Replaces `target` by a copy of `source` without ever writing into the old file: the
// copy goes to target + ".new" in the target's folder (made when missing), is flushed
// to disk, takes the old file's mode (a new file: executable when the copy starts like
// a program, "#!" or ELF) and is renamed over the target. On failure the target is as
// before, the ".new" file is gone and `error` holds the reason.
bool KvReplaceFileByCopy(const QString& source, const QString& target, QString& error);
// Moves `source` over `target` by one rename, giving it the old target's mode first
// (0755 when there was none). Both must lie on one file system.
bool KvReplaceFileByRename(const QString& source, const QString& target, QString& error);

// The installer's work on the program folder: reads the list UpdateFolder + listName,
// checks that every listed copy exists below the update folder, then replaces the files
// one by one (KvReplaceFileByCopy). Lines go to `log`. False on any failure: nothing is
// replaced when a check fails; a failure while replacing stops there and the files
// already replaced are named in the log. On success the list file is deleted.
bool KvInstallUpdateList(const QString& programFolder, const QString& updateFolder, const QString& listName,
                         QStringList& log);

// The system's message for an errno value.
QString KvSystemErrorText(int error);
