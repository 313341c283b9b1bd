#pragma once
// The calculation-file types the program opens, their association with the program,
// and the display names of the calculation types.

#include <QString>

#include "core/kv_filetypeinfo.h"
#include "platform/collection.h"

class TkvFileTypeList : public TTypedCollection<TkvFileTypeInfo> {
 public:
  TkvFileTypeList();

  TkvFileTypeInfo* AddFileType(const QString& extension, const QString& description, int iconIndex = -1);

  // Empty: QCoreApplication::applicationFilePath().
  const QString& ExecutablePath() const { return FExecutablePath; }
  void SetExecutablePath(const QString& value) { FExecutablePath = value; }
  // Empty: $XDG_DATA_HOME, or ~/.local/share.
  const QString& DataHome() const { return FDataHome; }
  void SetDataHome(const QString& value) { FDataHome = value; }
  // Empty: $XDG_CONFIG_HOME, or ~/.config.
  const QString& ConfigHome() const { return FConfigHome; }
  void SetConfigHome(const QString& value) { FConfigHome = value; }
  const QString& IconNamePrefix() const { return FIconNamePrefix; }
  void SetIconNamePrefix(const QString& value) { FIconNamePrefix = value; }
  // Whether the desktop's caches are rebuilt after a change (update-mime-database,
  // update-desktop-database, where installed).
  bool RunUpdateCommands() const { return FRunUpdateCommands; }
  void SetRunUpdateCommands(bool value) { FRunUpdateCommands = value; }

  // The settings with the defaults filled in; the executable path without its first
  // single-dot segment.
  TkvFileAssociationPlaces Places() const;

  // Registers every type in list order, then, when anything changed, tells the desktop.
  // Any error ends the registration quietly: later types are not registered and the
  // desktop is not told. Returns false in that case.
  bool RegisterAll();

  static QString DefaultDataHome();
  static QString DefaultConfigHome();

 private:
  void NotifyAssociationsChanged(const TkvFileAssociationPlaces& places) const;

  QString FExecutablePath;
  QString FDataHome;
  QString FConfigHome;
  QString FIconNamePrefix = QStringLiteral("rudodedclient-icon");
  bool FRunUpdateCommands = true;
};

// The path without its first "./" segment ("../" stays): "/opt/./kv/a/./b" gives
// "/opt/kv/a/./b", "./kv" gives "kv". The program folder is cleaned the same way.
QString RemoveFirstDotSegment(const QString& path);

// Display name of a calculation type code; "Неизвестный тип" for codes without one.
QString GetModuleName(int code);
