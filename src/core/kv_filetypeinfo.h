#pragma once
// One calculation-file type and its association with the program, the freedesktop
// way, per user: a shared-mime-info package that maps "*<extension>" to the type's own
// MIME type with its description, a hidden .desktop entry that opens such files with
// the program, and the program as the type's default application in mimeapps.list.

#include <QString>

#include "platform/collection.h"

// The ProgID of a type is this prefix followed directly by the extension.
inline const QString kvsFileProgIDPrefix = QStringLiteral("RudodedClient.File");

// Where and with what an association is written.
struct TkvFileAssociationPlaces {
  QString ExecutablePath;  // the program the entries start
  QString DataHome;        // $XDG_DATA_HOME: applications/ and mime/ lie below
  QString ConfigHome;      // $XDG_CONFIG_HOME: mimeapps.list
  QString IconNamePrefix;  // icon theme name of icon index N: prefix + N
};

class TkvFileTypeInfo : public TCollectionItem {
 public:
  explicit TkvFileTypeInfo(TCollection* collection = nullptr);

  // With the leading dot, such as ".krrtef".
  const QString& Extension() const { return FExtension; }
  void SetExtension(const QString& value) { FExtension = value; }
  const QString& Description() const { return FDescription; }
  void SetDescription(const QString& value) { FDescription = value; }
  // Index of the program's icon for the type; -1 writes no icon.
  int IconIndex() const { return FIconIndex; }
  void SetIconIndex(int value) { FIconIndex = value; }

  // "RudodedClient.File.krrtef"
  QString ProgID() const;
  // "application/x-rudodedclient-file-krrtef"
  QString MimeType() const;
  // "RudodedClient.File.krrtef.desktop"
  QString DesktopFileName() const;

  // The entries' file contents, exactly as written.
  QByteArray DesktopEntry(const TkvFileAssociationPlaces& places) const;
  QByteArray MimePackage(const TkvFileAssociationPlaces& places) const;

  // Writes the type's entries; a file already holding the same text is left alone.
  // Returns whether anything changed. Raises Exception on an extension that cannot
  // name a file type (empty, no leading dot, characters beyond letters, digits, "_",
  // "-", "+"), on an empty executable path or on a file that cannot be written.
  bool Register(const TkvFileAssociationPlaces& places) const;

 private:
  void CheckExtension() const;

  QString FExtension;
  QString FDescription;
  int FIconIndex = -1;
};
