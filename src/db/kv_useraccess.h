#pragma once
// What the logged-in user may see and do: the feature keys ("FF_...") the server grants,
// the flags derived from them, and the calculation-file types the user may create.
// Also the table of server error codes whose Russian texts replace a server message.

#include <QObject>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

inline const QString kvSupportEMail = QStringLiteral("support@vizedav.ru");

// Server error codes and their texts, in registration order (the first code a message
// contains wins).
const std::vector<std::pair<QString, QString>>& KvServerErrorTexts();

class TkvConnection;

class TkvUserAccess : public QObject {
public:
  // Calculation-file types, in the order the login sets them.
  enum TFileType {
    ftFolder,
    ftCalcEteIt,
    ftCalcEteIs,
    ftCalcOfpZone,
    ftCalcNetIm,
    ftCritTime6M,
    ftCalcNet,
    ftCalcNetMs,
    ftCalcField,
    ftCalcFds,
    ftCalcRiskIndustrial,
    ftCalcEsFsr,
    ftCalcEsFsd,
    ftCalcEsFsap,
    ftCalcEsCalc,
    ftCalcObject,
    ftCount
  };
  // The server's name of a file type ("TF_FOLDER" ...).
  static QString FileTypeName(TFileType type);

  explicit TkvUserAccess(QObject* owner = nullptr);
  ~TkvUserAccess() override;

  QStringList FeatureKeys;

  bool RetIModelCalcStep = false;
  bool RetIModelCalcMaxTime = false;
  bool RetIModelCombSubstance = false;
  bool RetIModelCombSubstanceInsert = false;
  bool RetIModelCombSubstanceUpdate = false;
  bool RetIModelCombSubstanceDelete = false;
  bool QueueFiles = false;
  bool CgeEdit = false;

  bool FileTypes[ftCount] = {};

  bool IaCombSubstance = false;
  bool IaCombSubstanceInsert = false;
  bool IaCombSubstanceUpdate = false;
  bool IaCombSubstanceDelete = false;
  bool IaUnderlayer = false;
  // follow IaUnderlayer
  bool IaUnderlayerInsert = false;
  bool IaUnderlayerUpdate = false;
  bool IaUnderlayerDelete = false;

  // Empties FeatureKeys; the flags keep their values until UpdateFlags.
  void Clear();
  // Appends the key unless it is empty or present (any case).
  void AddKey(const QString& key);
  int IndexOfKey(const QString& key) const;
  bool HasKey(const QString& key) const { return IndexOfKey(key) >= 0; }
  void UpdateFlags();

  // Sets the flag of the file type with that server name; false for an unknown name.
  bool SetFileTypeByName(const QString& name, bool permitted = true);
  bool FileTypePermitted(TFileType type) const { return type >= 0 && type < ftCount && FileTypes[type]; }

  // No keys, no flags, no file types: nobody's rights.
  void Reset();
  // After a login: the user's feature keys and flags, and the file types the user may
  // write, read through the connection (its session variable "var.oper_id_user" is set to
  // the user). Type names this client does not know are passed over. A failed statement
  // raises, or gives false when the connection's error handler swallows it. No user
  // leaves no keys and no types.
  bool LoadFromServer(TkvConnection* connection, const QString& userId);
};
