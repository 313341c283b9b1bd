#pragma once
// The catalogue of typical people projections: per kind of person the horizontal
// projection area, the largest width and thickness of the body and the mobility group.
// Calculations, plots and persons point to a row by id and copy its values when the
// user picks one. One table serves the whole application; it is read from the server
// and kept in a local cache file for offline work.

#include <QString>

#include "core/kv_nullable.h"
#include "db/kv_dbitem.h"
#include "db/kv_tabletyped.h"

class TkvDataSet;
class TkvDBFields;
class TkvQuery;

class T_kv_TypicalPeopleProjection : public TkvDBItem {
public:
  // Values null; a new row makes its GUID id when first asked for one.
  explicit T_kv_TypicalPeopleProjection(TCollection* collection = nullptr);

  QString name_mobility_group;  // from the view, never edited
  QString name;
  QString description;
  kvDouble c;                  // m, above 0
  kvDouble people_projection;  // m²/m², 0.022 to 1.58
  kvDouble a;                  // m, above 0
  kvInt id_mobility_group;

  bool IsReadOnly() const { return HasState(isReadOnly); }

  QString GetName() const override { return name; }
  QString GetDisplayName() const override { return name; }
  void SetName(const QString& value) override { name = value; }
  // Read-only in no table and when read from a file; else by the "write" column.
  void ReadFields(TkvDataSet* dataSet) override;
  // The operator fields lead, except in a file, where the group's name trails instead.
  void WriteFields(TkvDBFields* fields) override;
  // Everything but the id and the name.
  void DoAssign(TkvDBItem* source) override;
};

class T_kv_TypicalPeopleProjectionsTable : public TkvTableTyped<T_kv_TypicalPeopleProjection> {
  Q_OBJECT
public:
  static inline const QString DBTableName = QStringLiteral("sh_computing_ete_it.tbl_typical_people_projections_c");
  static inline const QString SelectSQL =
      QStringLiteral("SELECT * FROM sh_computing_ete_it.vw_typical_people_projections_c;");
  static inline const QString DefaultsSQL =
      QStringLiteral("SELECT * FROM sh_computing_ete_it.vw_typical_people_projections_sd;");
  static inline const QString WriteSQL =
      QStringLiteral("SELECT sh_computing_ete_it.fn_kv_typical_people_projections_iu($VALUES$) AS id;");
  static inline const QString DeleteSQL =
      QStringLiteral("SELECT sh_computing_ete_it.fn_kv_typical_people_projections_d($VALUES$);");
  static inline const QString CacheName = QStringLiteral("TypicalPP.kvc");
  static inline const QString SaveError =
      QStringLiteral("Ошибка сохранения справочника площади проекции групп мобильности.");

  // Cache file in the application's work root when an application object exists.
  Q_INVOKABLE explicit T_kv_TypicalPeopleProjectionsTable(QObject* owner = nullptr);

  T_kv_TypicalPeopleProjection* GetProjection(int index) const;
  // None for an empty or unknown id.
  T_kv_TypicalPeopleProjection* FindProjection(const QString& id) const;

  // Replaces the rows by the server's standard set (rewriting the cache file); the select
  // template and the options are restored also when it fails.
  void ReloadDefaults();

protected:
  void LoadFromQuery(TkvQuery* query) override;
  // Raises SaveError when the server gives no id back.
  void WriteItemToDB(TkvQuery* query, TkvDBItem* item, TkvDBFields* fields) override;
  void DeleteFromDB(TkvQuery* query, TkvDBItem* item) override;
};

// The application-wide catalogue, made on first use on the main connection and owned by
// the application object. With open, an inactive table is read from its cache file and,
// when that left it closed and the application is online, from the server.
T_kv_TypicalPeopleProjectionsTable* GetTypicalPeopleProjections(bool open);
