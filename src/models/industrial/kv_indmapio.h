#pragma once
// Reading and writing a site plan on the server. The reader runs its statements on the
// calculation's load thread, building objects no plan sees yet; only when every read
// succeeded does it hand them to the plan on the main thread. Any failure raises and
// leaves the plan as it was: an emptied or half-read plan must never pass for loaded, or
// the next save would write it over the stored one. The writer runs on the save thread,
// inside the caller's transaction, and stops at the first failure.

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "models/industrial/kv_inddprob.h"

class TkvQuery;
class T_kv_DataBasePoint;
class T_kv_IndastrialMap;
class T_kv_IndastrialObject;
class T_kv_MapImage;
class T_kv_Situation;

// "Объекту чтения не передана карта."
extern const char* const kvIndErrReaderNoPlan;
// "Не удалось прочитать данные карты: %s"
extern const char* const kvIndErrReadStep;

class TpqBinaryReader;

// Column list of the damage-probability COPY, joined without blanks.
QString IndDamageProbabilityNames();

// Per situation id, its damage-probability rows in row order.
using TIndDamageGroups = QHash<QString, std::vector<TkvDamageProbability>>;
// The rows of the damage-probability COPY started on the reader, each bound to the object
// find gives for its object id (asked once per run of equal ids); rows without a GUID or
// of an unknown object are passed over. A row of another width or a cut stream raises
// kvIndErrReadStep.
TIndDamageGroups IndReadDamageProbabilities(TpqBinaryReader& reader,
                                            const std::function<T_kv_IndastrialObject*(const QString&)>& find);

class TIndastrialMapReader {
public:
  // Raises kvIndErrReaderNoPlan without a plan.
  explicit TIndastrialMapReader(T_kv_IndastrialMap* plan);
  ~TIndastrialMapReader();
  TIndastrialMapReader(const TIndastrialMapReader&) = delete;
  TIndastrialMapReader& operator=(const TIndastrialMapReader&) = delete;

  // Reads everything on the query's connection, then applies it on the main thread.
  void Run(TkvQuery* query);
  // The two halves of Run: every read step (any thread), then, on the main thread only
  // and only after Read succeeded, the plan replaced by what was read.
  void Read(TkvQuery* query);
  void Apply();

private:
  struct TObjectFree {
    void operator()(T_kv_IndastrialObject* object) const;
  };
  struct TImageFree {
    void operator()(T_kv_MapImage* image) const;
  };

  void Open(TkvQuery* query, const QString& sql, const char* step);
  void ReadObjects(TkvQuery* query);
  void ReadVertices(TkvQuery* query);
  void ReadSubstances(TkvQuery* query);
  void ReadSubstanceLinks(TkvQuery* query);
  void ReadEquipment(TkvQuery* query);
  void ReadSituations(TkvQuery* query);
  void ReadDamageProbabilities(TkvQuery* query);
  void ReadPictures(TkvQuery* query);
  void ReadFireRisks(TkvQuery* query);
  void ReadInclusions(TkvQuery* query);
  void ReadLegend(TkvQuery* query);
  T_kv_IndastrialObject* FindObject(const QString& id) const;

  T_kv_IndastrialMap* FPlan;
  std::vector<std::unique_ptr<T_kv_IndastrialObject, TObjectFree>> FObjects;
  std::vector<std::unique_ptr<T_kv_MapImage, TImageFree>> FPictures;
  std::vector<T_kv_Situation*> FSituations;  // rows of the objects' tables
  QString FCalcID;
  QString FLegendText;
  struct TIndex;
  std::unique_ptr<TIndex> FIndex;
};

class TIndastrialMapWriter {
public:
  explicit TIndastrialMapWriter(T_kv_IndastrialMap* plan);

  // Objects layer by layer, pictures, legend, the distance request, changed inclusions;
  // settles first (nothing left to settle after Settle on the main thread).
  void Run(TkvQuery* query);
  // The objects' lazy ids and stored values, the pictures' ids and calculation.
  void Settle();

  // "Во время сохранения объекта '<label>' произошла ошибка:\r\n<message>\r\n"; the label
  // is the name, the code, or "name (code)" when both exist.
  static QString ObjectSaveError(const T_kv_IndastrialObject* object, const QString& message);

private:
  void SaveObjects(TkvQuery* query);
  void SavePictures(TkvQuery* query);
  void SaveLegend(TkvQuery* query);
  void RequestDistances(TkvQuery* query);
  void SaveInclusions(TkvQuery* query);

  T_kv_IndastrialMap* FPlan;
};
