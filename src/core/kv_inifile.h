#pragma once
// Ini file with the semantics of the Windows profile functions the program was built
// on: section and key names compared without regard to case, the value is the text
// after "=" with the blanks around it trimmed (no escaping, no quotes removed),
// ";" lines are comments, keys before the first section are not seen, integers may be
// written "$hex" or "0x hex", booleans are "1" / "0".
//
// A write keeps every other line as it was (order, comments, unknown lines); the file
// is written as UTF-8 into a temporary file in the same folder and renamed into place.
// A file that is not valid UTF-8 is read as CP1251; a UTF-8 or UTF-16LE byte-order mark
// is honoured (and marks repeated after it dropped). Whatever is read is saved so that it
// reads back the same.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

class TkvIniFile {
 public:
  // Reads the file; a missing or unreadable file reads as empty.
  explicit TkvIniFile(const QString& fileName);
  // No file: content only from LoadFromBytes; writes stay in memory.
  TkvIniFile();

  const QString& FileName() const { return FFileName; }

  // Re-reads the file. False (and empty content) when it exists but cannot be read.
  bool Reload();
  void LoadFromBytes(const QByteArray& bytes);
  // The content as it would be written.
  QByteArray SaveToBytes() const;

  bool SectionExists(const QString& section) const;
  // Section names, in file order, each once.
  QStringList ReadSections() const;
  bool ValueExists(const QString& section, const QString& key) const;
  // Key names of a section, in file order, each once.
  QStringList ReadSection(const QString& section) const;

  QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
  int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
  bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;

  // Each write re-reads the file, changes the one value and saves at once (nothing is
  // saved when the value is already there). Raises Exception when a name or value
  // cannot be stored in the format (line breaks, "=" in a key, "]" in a section) or
  // the file cannot be read or written; the file and this object then stay unchanged.
  void WriteString(const QString& section, const QString& key, const QString& value);
  void WriteInteger(const QString& section, const QString& key, int value);
  void WriteBool(const QString& section, const QString& key, bool value);

 private:
  struct TLine {
    QString Text;   // as read, without the line break
    int Kind = 0;   // 0 other (blank, comment, unknown), 1 section header, 2 key
    QString Name;   // trimmed section or key name
    QString Value;  // trimmed value of a key line
  };

  static TLine ParseLine(const QString& text);
  static bool SameName(const QString& a, const QString& b);
  void Parse(const QString& text);
  // Index of the key line that holds the value, or -1.
  int FindKey(const QString& section, const QString& key) const;
  void Save() const;

  QString FFileName;
  std::vector<TLine> FLines;
  bool FCrLf = false;     // the file used CR LF line breaks: keep them
  bool FUtf8Bom = false;  // the file started with a UTF-8 byte-order mark: keep it
};
