#pragma once
// Typical people projections given in a table of values, written to a cache file the way
// an online load writes it, so that the catalogue can be read without a server.

#include <QFile>
#include <QString>

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "models/evacuation/eteit/kv_eteitprojections.h"

namespace eteit_testprojections {

struct ProjectionRow {
  QString Id;
  QString Name;
  QString GroupName;
  std::optional<int> Group;
  double A = 0.5, C = 0.3, F = 0.125;
  QString Description{};
};

inline void FillProjection(T_kv_TypicalPeopleProjection* row, const ProjectionRow& values) {
  row->SetID(values.Id);
  row->name = values.Name;
  row->name_mobility_group = values.GroupName;
  row->description = values.Description;
  if (values.Group)
    row->id_mobility_group = *values.Group;
  row->a = values.A;
  row->c = values.C;
  row->people_projection = values.F;
}

inline const std::vector<ProjectionRow>& StandardRows() {
  static const std::vector<ProjectionRow> rows = {
      {QStringLiteral("669525fb-69fa-4c98-a1b6-4f8f9ada6608"), QStringLiteral("Взрослый в летней одежде"),
       QStringLiteral("М1"), 1, 0.46, 0.28, 0.1},
      {QStringLiteral("669525fb-69fa-4c98-a1b6-4f8f9ada660c"), QStringLiteral("Пожилой человек"),
       QStringLiteral("М2"), 2, 0.48, 0.3, 0.2},
      {QStringLiteral("669525fb-69fa-4c98-a1b6-4f8f9ada660e"), QStringLiteral("На кресле-коляске"),
       QStringLiteral("М4"), 4, 0.7, 1.2, 0.96, QStringLiteral("Коляска")}};
  return rows;
}

// The cache file of these rows (in this order).
inline void WriteProjectionsCache(const QString& fileName, const std::vector<ProjectionRow>& rows) {
  T_kv_TypicalPeopleProjectionsTable table;
  table.Open(true);
  for (const ProjectionRow& row : rows)
    FillProjection(static_cast<T_kv_TypicalPeopleProjection*>(table.AddItem()), row);
  QFile file(fileName);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << fileName.toStdString();
  table.SaveToXMLStream(&file);
}

}  // namespace eteit_testprojections
