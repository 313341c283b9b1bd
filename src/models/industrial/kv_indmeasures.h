#pragma once
// Fire-safety measures: a tree of measures shared by all users (some required by every
// calculation) and the measures chosen for one calculation.

#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

#include "core/kv_nullable.h"
#include "db/kv_dbitem.h"
#include "db/kv_table.h"
#include "platform/collection.h"

class TkvDataSet;
class TkvDBFields;
class TkvQuery;

inline const QString iasActivitySaveFailed = QStringLiteral("Ошибка сохранения мероприятия.");
inline const QString iasActivityForeignTable = QStringLiteral("Попытка добавить мероприятие из не связанной таблицы");
inline const QString iasNoActivityCatalogue = QStringLiteral("Не установлен справочник мероприятий.");

// A measure of the catalogue, or in a calculation's choice the row that chooses one.
class T_kv_Activity : public TkvDBItem {
public:
  // Makes its own id (a new GUID) when first asked for one without having one.
  explicit T_kv_Activity(TCollection* collection = nullptr);

  QString IDParent;    // empty for a top-level measure
  QString Label;
  kvBool Required;     // chosen for every calculation
  QString IDActivity;  // in a choice: the chosen catalogue measure

  QString GetName() const override { return Label; }
  QString GetDisplayName() const override { return Label; }
  void SetName(const QString& name) override;
  bool UsesSource() const override { return true; }
  // The parent measure of the own table (found by IDParent); none outside a table or
  // for a top-level measure. Looked up each time: a reload frees every row.
  TkvDBItem* GetReference() const override;
  // The parent id becomes the item's id (empty for none).
  void DoSetReference(TkvDBItem* item) override;
  // oper_id_user, oper_ip, the id only for a stored measure, id_parent, label, required.
  void WriteFields(TkvDBFields* fields) override;
  // id, id_parent, label, required (null reads false).
  void ReadFields(TkvDataSet* dataSet) override;
};

// The catalogue: a new measure is edited at once; reloads after every write and delete.
class T_kv_ActivitysTable : public TkvTable {
  Q_OBJECT
public:
  static inline const QString ViewName = QStringLiteral("sh_computing_industrial_accident.vw_activity");

  Q_INVOKABLE explicit T_kv_ActivitysTable(QObject* owner = nullptr);

  T_kv_Activity* GetItem(int index) const { return static_cast<T_kv_Activity*>(TkvTable::GetItem(index)); }

protected:
  // The select names the user logged in at this load; rows by label.
  void LoadFromQuery(TkvQuery* query) override;
  // Takes the returned id; none raises iasActivitySaveFailed and the measure keeps its id.
  void WriteItemToDB(TkvQuery* query, TkvDBItem* item, TkvDBFields* fields) override;
  // Nothing for a measure never stored.
  void DeleteFromDB(TkvQuery* query, TkvDBItem* item) override;
};

// The measures chosen for one calculation. It holds its catalogue weakly: the
// application may free and remake the catalogue at any time, and what needs it then
// raises instead of reading a freed table.
class T_kv_CalculationActivitys : public TTypedCollection<T_kv_Activity> {
public:
  T_kv_ActivitysTable* Catalogue() const { return FCatalogue.data(); }
  void SetCatalogue(T_kv_ActivitysTable* catalogue) { FCatalogue = catalogue; }

  // The first item choosing the measure id (exact comparison); none when absent.
  T_kv_Activity* FindByActivityID(const QString& id) const;
  // The item choosing the measure, added when missing; none for none. A measure of
  // another table (or with no catalogue) raises iasActivityForeignTable.
  T_kv_Activity* AddActivity(T_kv_Activity* measure);
  // Exactly the measures of the list; items that stay keep their ids. Without a
  // catalogue raises iasNoActivityCatalogue.
  void SetSelection(const std::vector<T_kv_Activity*>& measures);
  // The rows of the calculation's stored choice (id, id_activity); a row whose measure
  // has left the catalogue is dropped. Without a catalogue raises iasNoActivityCatalogue.
  void LoadFromDataSet(TkvDataSet* dataSet);
  // One statement per item in one text, run once; nothing at all without items.
  void SaveToDB(TkvQuery* query, const QString& calcID);

private:
  T_kv_ActivitysTable* CheckCatalogue() const;

  QPointer<T_kv_ActivitysTable> FCatalogue;
};

// The application-wide catalogue, made on first use on the main connection; not opened.
T_kv_ActivitysTable* GetActivitysTable();
