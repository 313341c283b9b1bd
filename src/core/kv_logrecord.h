#pragma once
// One error-log record: the content of one ".kvl" file in the log folder, and the
// state the sender keeps for it while uploading.
//
// File layout (little-endian): uint32 tag 0xFAFC0199, int32 version 1, then six texts
// (int32 mark 3, int32 count of UTF-16 units, the units): id_user, id_calc, par,
// subpar, message, sql_text.

#include <QIODevice>
#include <QString>
#include <cstdint>

struct TkvLogRecord {
  static constexpr uint32_t BlockTag = 0xFAFC0199;
  static constexpr int32_t Version = 1;

  QString FileName;  // without folder
  QString FullPath;
  QString IdUser;
  QString IdCalc;
  QString Par;
  QString Subpar;
  QString Message;
  QString SqlText;
  bool Sent = false;     // the file is to be deleted
  bool Deleted = false;  // its deletion succeeded

  // Raises Exception on a write error.
  void WriteTo(QIODevice* stream) const;
  // Reads the six texts; raises Exception on a foreign or damaged record, before
  // allocating for a text longer than what remains of the stream.
  void ReadFrom(QIODevice* stream);

  // Reads FullPath; false when the file cannot be opened or is not a whole record.
  bool LoadFile();
  // Deletes FullPath and stores the outcome in Deleted.
  bool DeleteFile();
};
