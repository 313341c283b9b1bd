#pragma once
// The literature a calculation's report cites: one catalogue shared by all users (some
// entries required by every calculation) and the list of one calculation, built from the
// catalogue and stored with the calculation.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "core/kv_nullable.h"
#include "db/kv_dbitem.h"
#include "db/kv_table.h"

class TkvDataSet;
class TkvDBFields;
class TkvQuery;

inline const QString iasLiteratureSaveFailed = QStringLiteral("Ошибка сохранения литературы.");
inline const QString iasNoLiteratureCatalogue = QStringLiteral("Не установлен справочник литературы");

class T_kv_Literature : public TkvDBItem {
public:
  // Makes its own id (a new GUID) when first asked for one without having one.
  explicit T_kv_Literature(TCollection* collection = nullptr);

  QString Reference;  // as printed in reports
  kvBool Required;    // belongs to every calculation
  QString IDLiterature;  // in a calculation's list: the catalogue entry it stands for

  QString GetName() const override { return Reference; }
  QString GetDisplayName() const override { return Reference; }
  void SetName(const QString& name) override;
  // Reference and required of another entry; another class raises the class-test error.
  void DoAssign(TkvDBItem* source) override;
  // oper_id_user, oper_ip, the id only for a stored entry, reference, required.
  void WriteFields(TkvDBFields* fields) override;
  // id, reference, required (null reads false).
  void ReadFields(TkvDataSet* dataSet) override;
};

// The tables of literature entries.
class T_kv_CustomLiteratureTable : public TkvTable {
  Q_OBJECT
public:
  T_kv_Literature* GetItem(int index) const { return static_cast<T_kv_Literature*>(TkvTable::GetItem(index)); }

protected:
  T_kv_CustomLiteratureTable(QObject* owner, uint32_t options);
};

// The catalogue; reloads after every write and delete.
class T_kv_LiteratureTable : public T_kv_CustomLiteratureTable {
  Q_OBJECT
public:
  static inline const QString ViewName = QStringLiteral("sh_computing_industrial_accident.vw_literature_c");

  Q_INVOKABLE explicit T_kv_LiteratureTable(QObject* owner = nullptr);

protected:
  // The select names the user logged in at this load; rows by reference.
  void LoadFromQuery(TkvQuery* query) override;
  // Takes the returned id (also after an update); none raises iasLiteratureSaveFailed.
  void WriteItemToDB(TkvQuery* query, TkvDBItem* item, TkvDBFields* fields) override;
  void DeleteFromDB(TkvQuery* query, TkvDBItem* item) override;
};

// The list of one calculation: in memory only, written by SaveToServer. It holds its
// catalogue weakly: the application may free and remake the catalogue at any time, and
// every operation that needs it raises iasNoLiteratureCatalogue once it is gone.
class T_kv_CalcLiteratureTable : public T_kv_CustomLiteratureTable {
  Q_OBJECT
public:
  Q_INVOKABLE explicit T_kv_CalcLiteratureTable(QObject* owner = nullptr);

  T_kv_LiteratureTable* Catalogue() const { return FCatalogue.data(); }
  void SetCatalogue(T_kv_LiteratureTable* catalogue) { FCatalogue = catalogue; }
  // The catalogue, or iasNoLiteratureCatalogue.
  T_kv_LiteratureTable* CheckCatalogue() const;

  // The first row standing for the catalogue id (exact comparison); none when absent.
  T_kv_Literature* FindByLiterature(const QString& id) const;
  // The row of the catalogue entry, added when missing, made current; none for none.
  T_kv_Literature* AddFromCatalogue(T_kv_Literature* entry);
  // Every required catalogue entry; the number of catalogue entries.
  int AddRequired();
  // Exactly the catalogue entries of the ids (others ignored); the number of rows.
  int SyncWithList(const QStringList& ids);
  // The select of the calculation's stored rows, then the rows; a row whose entry has
  // left the catalogue is dropped.
  void LoadForCalculation(TkvQuery* query, const QString& calcID);
  // One statement per row in one text, run once; nothing at all without rows.
  bool SaveToServer(TkvQuery* query, const QString& calcID);

protected:
  void LoadFromQuery(TkvQuery* query) override;

private:
  QPointer<T_kv_LiteratureTable> FCatalogue;
};

// The application-wide catalogue, made on first use on the main connection; not opened.
T_kv_LiteratureTable* GetLiteratureTable();
