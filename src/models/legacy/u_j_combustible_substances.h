#pragma once
// The older models' copy of the combustible-load catalogue
// (sh_computing.vw_combustible_substance_c), read and written through the older
// database object. Missing numbers hold the marker −1e300; a negative spread speed
// marks a liquid load and reads as −1.

#include <QPointer>
#include <QString>

#include <cstdint>
#include <vector>

#include "models/legacy/u_j_pg_db.h"

struct _RARADURU_COMBUSTIBLE_SUBSTANCE_ {
  QString id;
  QString name;
  double q = -1e300;
  double lin_speed = -1e300;
  double psi_ud = -1e300;
  double dm = -1e300;
  double l_o2 = -1e300;
  double l_co = -1e300;
  double l_co2 = -1e300;
  double l_hcl = -1e300;
  QString description;
  bool write = false;
  int32_t number = 0;  // position in the order of the last load
};

class Raraduru_combustible_substances {
public:
  // Clears the list and reads it again. False without a database object and when the
  // query failed (the list is then empty); a load made, failed or not, moves load_time on.
  bool load();
  void clear();

  int index_of_id(const QString& id) const;
  int index_of_number(int32_t number) const;
  // A record with that name (exact case) at another index than `excluded`.
  int index_of_name(const QString& name, int excluded) const;

  // Write the record and reload; the written record becomes current. False when the
  // server gave no id (the list is then as it was). update clears the list and fails
  // without a database object.
  bool insert(const _RARADURU_COMBUSTIBLE_SUBSTANCE_& record);
  bool update(const _RARADURU_COMBUSTIBLE_SUBSTANCE_& record);
  // Deletes the load, reloads, no current record.
  void remove(const QString& id);

  int32_t next_number = 0;
  int32_t item_count = 0;
  int32_t current = -1;
  std::vector<_RARADURU_COMBUSTIBLE_SUBSTANCE_> items;
  QPointer<Tj_pg_db> db;   // not owned
  // Counts the loads (never 0 once loaded). Frames compare it with the value they showed;
  // a clock would miss two reloads within one tick.
  uint32_t load_time = 0;

  // The statements the writes send, for the record as given.
  static QString insert_sql(const _RARADURU_COMBUSTIBLE_SUBSTANCE_& record);
  static QString update_sql(const _RARADURU_COMBUSTIBLE_SUBSTANCE_& record);
  static QString remove_sql(const QString& id);
  static QString load_sql();

private:
  // Runs an insert or update text; see insert.
  bool write_record(const QString& sql);
};

// The program's one catalogue; the main window makes it and frees it when it goes.
extern Raraduru_combustible_substances* combustible_substances;
