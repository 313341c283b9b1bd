#pragma once
// The program's one calculation clipboard: what the user copied or cut, either an open
// calculation or only its identity on the server (optionally one saved version of it).

#include <QObject>
#include <QString>

class TkvCalculation;

class TkvCalcClipBoard : public QObject {
  Q_OBJECT
public:
  explicit TkvCalcClipBoard(QObject* owner = nullptr);
  // Clears the global reference when this is the program's clipboard.
  ~TkvCalcClipBoard() override;

  TkvCalculation* Calculation() const { return FCalculation; }  // not owned
  const QString& CalcId() const { return FCalcId; }
  const QString& CalcName() const { return FCalcName; }
  const QString& SnapshotId() const { return FSnapshotId; }
  int FileType() const { return FFileType; }  // -1 when empty
  bool IsCut() const { return FIsCut; }

  void Clear();
  // Clear, then hold the open calculation (null: only Clear).
  void Copy(TkvCalculation* calculation);
  // Clear, then hold the identity when the id is not empty.
  void CopyFile(const QString& id, const QString& name, const QString& snapshotId, int fileType);
  // Copy marked as cut; null changes nothing.
  void Cut(TkvCalculation* calculation);
  bool IsEmpty() const { return !FCalculation && FCalcId.isEmpty(); }
  bool Holds(const TkvCalculation* calculation) const { return calculation && FCalculation == calculation; }

private:
  TkvCalculation* FCalculation = nullptr;
  // Empties the clipboard when the held calculation is freed, whoever frees it.
  QMetaObject::Connection FWatch;
  QString FCalcId;
  QString FCalcName;
  QString FSnapshotId;
  int FFileType = -1;
  bool FIsCut = false;
};

// The program's clipboard, made on first use with the application object as owner (without
// one, the caller must free it; it is then freed by whoever owns it).
TkvCalcClipBoard* KvCalcClipBoard();
// The program's clipboard when it exists, never making one.
TkvCalcClipBoard* KvCalcClipBoardIfAny();
