/*
 * Works out where and with what the program's file types are to be associated, registers each type
 * of the list and then has the desktop's caches rebuilt. RegisterAll drives this: Places turns the
 * stored settings into one struct, each item's Register receives that same struct, and
 * NotifyAssociationsChanged runs two update tools if something changed. Settings therefore have to
 * be made before RegisterAll is called. The lookup of display names by code at the end is
 * independent of the list.
 */
#include "core/kv_filetypes.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>

namespace kv_filetypes_impl {

// An XDG base folder: the variable when it holds an absolute
// path, else the fallback below the home folder.
QString XdgHome(const char* variable, const QString& fallbackBelowHome) {
  // A relative value counts as unset, since it would make the folder depend on the current
  // directory. With HOME=/home/u and no XDG_DATA_HOME, the fallback ".local/share" gives
  // "/home/u/.local/share".
  const QString value = qEnvironmentVariable(variable);
  if (!value.isEmpty() && QDir::isAbsolutePath(value)) return QDir::cleanPath(value);
  QString home = qEnvironmentVariable("HOME");
  if (home.isEmpty()) home = QDir::homePath();
  return QDir::cleanPath(home + QLatin1Char('/') + fallbackBelowHome);
}

// Runs one of the desktop's cache builders when it is installed; every failure is
// ignored, the association then takes effect at the desktop's next rescan.
void RunIfInstalled(const QString& program, const QString& folder) {
  const QString path = QStandardPaths::findExecutable(program);
  if (path.isEmpty()) return;
  QProcess process;
  // With the null device on all three channels the tool cannot wait for input or write into the
  // program's own output.
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  process.start(path, {folder});
  // The waits block the caller but are bounded: 10 s to start, 30 s to run and 5 s after a kill,
  // so one tool holds it up for about 45 s at worst.
  if (!process.waitForStarted(10000)) return;
  if (!process.waitForFinished(30000)) {
    process.kill();
    process.waitForFinished(5000);
  }
}

}  // namespace kv_filetypes_impl

TkvFileTypeList::TkvFileTypeList() = default;

// The values are stored unchecked; an unusable extension shows up later, when Register raises and
// RegisterAll returns false.
TkvFileTypeInfo* TkvFileTypeList::AddFileType(const QString& extension, const QString& description, int iconIndex) {
  TkvFileTypeInfo* item = Add();
  item->SetExtension(extension);
  item->SetDescription(description);
  item->SetIconIndex(iconIndex);
  return item;
}

QString TkvFileTypeList::DefaultDataHome() {
  return kv_filetypes_impl::XdgHome("XDG_DATA_HOME", QStringLiteral(".local/share"));
}

QString TkvFileTypeList::DefaultConfigHome() {
  return kv_filetypes_impl::XdgHome("XDG_CONFIG_HOME", QStringLiteral(".config"));
}

TkvFileAssociationPlaces TkvFileTypeList::Places() const {
  TkvFileAssociationPlaces places;
  // applicationFilePath needs an existing QCoreApplication, so without an explicit executable path
  // the application object has to be made first.
  places.ExecutablePath =
      RemoveFirstDotSegment(FExecutablePath.isEmpty() ? QCoreApplication::applicationFilePath() : FExecutablePath);
  places.DataHome = FDataHome.isEmpty() ? DefaultDataHome() : FDataHome;
  places.ConfigHome = FConfigHome.isEmpty() ? DefaultConfigHome() : FConfigHome;
  places.IconNamePrefix = FIconNamePrefix;
  return places;
}

bool TkvFileTypeList::RegisterAll() {
  bool changed = false;
  // Declared outside the try block because the notification after it uses the same folders.
  TkvFileAssociationPlaces places;
  try {
    places = Places();
    // The |= does not short-circuit, so Register still runs for the later types once one has
    // reported a change.
    for (int i = 0; i < Count(); ++i) changed |= GetItem(i)->Register(places);
  } catch (...) {
    return false;
  }
  if (changed) NotifyAssociationsChanged(places);
  return true;
}

void TkvFileTypeList::NotifyAssociationsChanged(const TkvFileAssociationPlaces& places) const {
  if (!FRunUpdateCommands) return;
  try {
    kv_filetypes_impl::RunIfInstalled(QStringLiteral("update-mime-database"),
                                      places.DataHome + QStringLiteral("/mime"));
    kv_filetypes_impl::RunIfInstalled(QStringLiteral("update-desktop-database"),
                                      places.DataHome + QStringLiteral("/applications"));
  } catch (...) {
  }
}

QString RemoveFirstDotSegment(const QString& path) {
  for (qsizetype i = 0; i + 1 < path.size(); ++i) {
    // The dot has to begin a segment, at index 0 or right after a slash. In "../x" the second dot
    // follows a dot and in "a./b" it follows a letter, so neither matches.
    if (path[i] == QLatin1Char('.') && path[i + 1] == QLatin1Char('/') && (i == 0 || path[i - 1] == QLatin1Char('/'))) {
      QString result = path;
      // Dropping the dot and its slash leaves the slash before them as the separator: in
      // "/opt/./kv" the match is at index 5 and the result is "/opt/kv".
      result.remove(i, 2);
      return result;
    }
  }
  return path;
}

// Codes 12 and 13 have no case and get the default text. The table in kv_filetypetitles.cpp holds
// the same titles, so a title has to be changed in both places to stay the same.
QString GetModuleName(int code) {
  switch (code) {
    case 0: return QStringLiteral("Папка");
    case 1: return QStringLiteral("Vizedav-ОП (интегральная модель)");
    case 2: return QStringLiteral("Vizedav-ОП (зонная модель)");
    case 3: return QStringLiteral("Vizedav-ОП (полевая модель)");
    case 4: return QStringLiteral("Vizedav-ОП (для помещения высотой до 6м)");
    case 5: return QStringLiteral("Vizedav-ЭВ");
    case 6: return QStringLiteral("Vizedav-ЭВ+");
    case 7: return QStringLiteral("Vizedav-РП");
    case 8: return QStringLiteral("Vizedav-ЭВ (индивидуально-поточная модель)");
    case 9: return QStringLiteral("Vizedav-ЭК (требования)");
    case 10: return QStringLiteral("Vizedav-ЭК (декларация)");
    case 11: return QStringLiteral("Vizedav-ЭК (мероприятия)");
    case 14: return QStringLiteral("Vizedav-ЭК (расчеты)");
    case 15: return QStringLiteral("Vizedav-ОП (полевая модель FDS)");
    case 16: return QStringLiteral("Vizedav-Здание");
    default: return QStringLiteral("Неизвестный тип");
  }
}
