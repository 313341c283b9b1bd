#pragma once
// The edit log of a local calculation: where it came from and its finished editing periods.

#include <QString>

#include <memory>
#include <vector>

#include "platform/sysutils.h"

class QIODevice;
class TkvCalculation;

// One editing period.
struct TkvFileEditLogItem {
  QString Workstation;
  int FileType = 0;
  QString User;
  TDateTime Start = 0;
  TDateTime End = 0;
};

class TkvFileEditLog {
public:
  TkvFileEditLog();
  ~TkvFileEditLog();

  TkvFileEditLog(const TkvFileEditLog&) = delete;
  TkvFileEditLog& operator=(const TkvFileEditLog&) = delete;

  QString SourceWorkstation;
  QString SourceCalcId;
  QString SourceUser;
  int SourceFileType = -1;

  // Empties the origin and the entries.
  void Clear();
  // Frees the entries; the origin stays.
  void ClearEntries();
  // No origin texts and no entries (SourceFileType is not looked at).
  bool IsEmpty() const;
  // Appends and takes ownership; null is ignored.
  void AddEntry(TkvFileEditLogItem* entry);
  void AddEntry(std::unique_ptr<TkvFileEditLogItem> entry);

  int Count() const { return static_cast<int>(FEntries.size()); }
  const TkvFileEditLogItem& Entry(int index) const { return *FEntries.at(static_cast<size_t>(index)); }

  // The entries in the form of the calculation file's "Calculation.fel".
  void SaveToStream(QIODevice* stream) const;
  // Replaces the entries. Another tag or version reads as no entries; damaged data raise
  // "Ошибка чтения данных" and leave no entries.
  void LoadFromStream(QIODevice* stream);

  // Records origin and history on the server, in one statement text. Nothing for a null
  // calculation, one without an id, or an empty log.
  void SendToServer(TkvCalculation* calculation) const;
  // The statement text SendToServer runs (empty when it would send nothing).
  QString MakeServerSQL(TkvCalculation* calculation) const;

private:
  std::vector<std::unique_ptr<TkvFileEditLogItem>> FEntries;
};
