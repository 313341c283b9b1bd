#pragma once
// The tabs file: the work-area tabs that were open when the program last closed, so the next
// start reopens them through their menu rows. One file per program version in the Data folder.
// Little-endian, texts as TkvStreamIO writes them:
//   int32 magic 0xFAFBFCFE, int32 version 1, int32 count N,
//   N entries: the menu row's class name (empty for a tab no row owns), then, for the three
//     classes TextSlot knows, the id of the item selected in that tab,
//   int32 index of the active page among all pages (hidden ones included).

#include <QList>
#include <QString>

#include <cstdint>

class QIODevice;

struct TkvTabsFileEntry {
  QString ClassName;
  QString SelectedId;  // written only for the classes TextSlot knows

  bool operator==(const TkvTabsFileEntry&) const = default;
};

class TkvTabsFile {
public:
  static constexpr uint32_t Magic = 0xFAFBFCFE;
  static constexpr int32_t Version = 1;
  // A tabs file holds a few dozen short texts; anything longer is not one.
  static constexpr qint64 MaxFileSize = 1024 * 1024;

  enum class TReadResult {
    Missing,    // no file
    Ok,         // read whole
    BadHeader,  // magic or version short or different: nothing read
    Damaged,    // short, a bad text, a bogus count: Entries hold the entries read whole before it
  };

  QList<TkvTabsFileEntry> Entries;
  int32_t ActivePage = 0;

  // The slot of the main form's RestoreTexts for a class's selected id ("Tfr_files_" 0,
  // "Tfr_files_shared_" 1, "Tfr_combustible_substances_" 2); -1 for a class without one.
  static int TextSlot(const QString& className);

  // Replaces Entries and ActivePage with what the device holds. Never raises.
  TReadResult Read(QIODevice* device);
  // Raises Exception on a short write.
  void Write(QIODevice* device) const;
  QByteArray ToBytes() const;

  // Reads the file at path; a file not read whole (BadHeader, Damaged) is deleted.
  TReadResult Load(const QString& path);
  // Writes a temporary file beside path and renames it over path, so a failed write leaves the
  // previous file as it was. False on any failure.
  bool Save(const QString& path) const;
};
