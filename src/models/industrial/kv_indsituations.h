#pragma once
// Accident situations of one piece of equipment on the site plan: a leak through an
// opening, a destruction, a fire at the valves, over the surface or in the ring gap, a
// vapour leak. The user sets the opening, outflow, frequency and multiplier; the server
// writes the accident mass and the safe radii back into the same row, and the site-plan
// reader attaches the damage probabilities.

#include <QObject>
#include <QString>

#include "core/kv_errorlist.h"
#include "core/kv_nullable.h"
#include "db/kv_dbitem.h"
#include "db/kv_table.h"
#include "models/industrial/kv_inddprob.h"

class TkvDataSet;
class TkvDBFields;
class T_kv_SituationsTable;
class T_kv_EquipmentSituation;

class T_kv_Situation : public TkvDBItem {
public:
  // The type keys, in the order of the type table.
  static inline const QString TypeOpening = QStringLiteral("Opening");
  static inline const QString TypeCompleteDestruction = QStringLiteral("CompleteDestruction");
  static inline const QString TypeVentValvesFire = QStringLiteral("VentValvesFire");
  static inline const QString TypeSurfaceFire = QStringLiteral("SurfaceFire");
  static inline const QString TypeCircularFire = QStringLiteral("CircularFire");
  static inline const QString TypeVapourLeak = QStringLiteral("VapourLeak");
  static constexpr int TypeCount = 6;
  static QString TypeKey(int index);
  // The caption of the first type whose key matches ignoring case; empty for none.
  static QString CaptionOfType(const QString& key);
  // Types with an opening need its diameter (compared ignoring case).
  static bool TypeHasOpening(const QString& key);

  // New GUID on first GetID; type "Opening" with the defaults of a new situation.
  explicit T_kv_Situation(TCollection* collection = nullptr);
  ~T_kv_Situation() override;

  const QString& Type() const { return FType; }
  // Caption and the opening diameter's required flag follow the key; an empty key is
  // "Opening". Signals no change by itself.
  void SetType(const QString& key);
  const QString& Code() const { return FCode; }
  // A different text is stored and signalled.
  void SetCode(const QString& code);
  // The caption, or the key when there is none.
  QString GetTypeCaption() const;
  QString GetDisplayName() const override { return GetTypeCaption(); }
  T_kv_SituationsTable* GetTable() const;

  QString ObjectID;  // the equipment object
  // Filled by the site-plan reader only; shared, not copied, by AssignFrom.
  TkvDProbCollection DamageProbabilities;

  kvDouble Multiplier;
  kvDouble SecondaryAccidentMass;
  kvDouble SafeRadiusHeatWaveNoWind;
  kvDouble SafeRadiusHorizontalJet;
  kvDouble SafeRadiusFlame;
  kvDouble SafeRadiusSplinters;
  kvDouble SafeRadiusFireball;
  kvDouble SafeRadiusPressure;
  kvDouble SafeRadiusHeatWave;
  kvDouble SafeRadiusVerticalJet;
  kvDouble SafeRadiusFlash;
  kvDouble SafeRadiusMaximum;
  kvDouble EquipmentRadiusShockwave;
  kvDouble EquipmentRadiusHeat;
  kvDouble Outflow;
  kvDouble OpeningDiameter;  // m; negative: the situation has no opening
  kvDouble AccidentMass;
  kvDouble VerticalJetWidth;
  kvDouble Frequency;  // per year
  kvDouble ConsumptionBeforeShutdown;
  kvBool IsOn;
  kvBool Standart;

  // The code of a new row: its table's default code for its index.
  void InitNew() override;
  // A row of vw_situations_c.
  void LoadFromDataSet(TkvDataSet* dataSet) override;
  // The 27 arguments of fnw_situations_iu, in the function's order.
  void WriteFields(TkvDBFields* fields) override;
  void DoAssign(TkvDBItem* source) override;

  // Everything incl. the ids and the caption; the probabilities are shared. Signals the change.
  void AssignFrom(const T_kv_Situation* other);
  // The fnw_situations_iu call for the object.
  QString GetSaveStatement(const QString& objectID);

private:
  QString FType;
  QString FCode;
  QString FTypeCaption;
};

// The situations of one equipment object; memory-only, never loaded or written itself.
class T_kv_SituationsTable : public TkvTable {
  Q_OBJECT
public:
  Q_INVOKABLE explicit T_kv_SituationsTable(QObject* owner = nullptr);
  ~T_kv_SituationsTable() override;

  T_kv_Situation* GetSituation(int index) const;

  const QString& CodePrefix() const { return FCodePrefix; }
  // renumber: rows whose code is empty or still the old default get the new default;
  // codes the user changed are kept.
  void SetCodePrefix(const QString& prefix, bool renumber);
  // Prefix "." index + 1; empty for an empty prefix.
  static QString MakeCode(const QString& prefix, int index);
  QString GetDefaultCode(int index) const { return MakeCode(FCodePrefix, index); }

  // Replaces the rows by copies of the source's (none: empties the table); forgetIDs
  // leaves the copies without ids, so that saving makes new ones.
  void CopyFrom(const T_kv_SituationsTable* source, bool forgetIDs);
  // A missing outflow coefficient per row, severity 4; with a go-to event as an entry
  // of the situation that the event opens.
  void Validate(TkvErrorList* errors, const TkvErrorGoToEvent& goTo = {}) const;

  // Counts the rows' changes, adds, removals and clears: what is kept from the rows
  // (the safe-radius zones) is made again once it differs.
  quint64 Revision() const { return FRevision; }

  void ItemChanged(TkvDBItem* item) override;

protected:
  void DoAdded(TkvDBItem* item) override;
  void RowRemoved(TkvDBItem* row) override;
  void BeforeClear() override;
  void DoListChanged() override;

private:
  QString FCodePrefix;
  quint64 FRevision = 0;
};

// A typical situation of the classifier put into an accident situation: its opening
// diameter, outflow, frequency and type; then the accident situation signals the change.
void ApplyTypicalSituation(const T_kv_EquipmentSituation* typical, T_kv_Situation* situation);
