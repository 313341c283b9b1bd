#pragma once
// Mobility groups for the catalogue tests: rows given in a table of values, written to a
// cache file the way an online load writes it, so that a table can be read without a
// server.

#include <QFile>
#include <QString>

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "calc/kv_cat_mobilitygroups.h"

namespace kvtest {

struct GroupRow {
  int Id = 0;
  QString ShortName{};
  QString Description{};
  std::optional<double> FDef{};
  int Sort = 0;
  // horizontal, doorway, stairs down, stairs up, ramp down, ramp up (null when absent)
  std::vector<std::optional<bool>> Flags = {true, true, true, true, true, true};
};

inline void FillGroup(TkvMobilityGroup* group, const GroupRow& row) {
  group->GroupID = row.Id;
  group->ShortName = row.ShortName;
  group->Description = row.Description;
  if (row.FDef)
    group->FDef = *row.FDef;
  group->Sort = row.Sort;
  kvBool* flags[] = {&group->PassHorizontal, &group->PassDoorway, &group->PassStairsDown,
                     &group->PassStairsUp,   &group->PassRampDown, &group->PassRampUp};
  for (size_t i = 0; i < 6; ++i) {
    if (i < row.Flags.size() && row.Flags[i])
      *flags[i] = *row.Flags[i];
    else
      flags[i]->SetNull();
  }
}

// The cache file of these groups (in this order).
inline void WriteGroupsCache(const QString& fileName, const std::vector<GroupRow>& groups) {
  TkvMobilityGroupTable table;
  table.Open(true);
  for (const GroupRow& row : groups)
    FillGroup(static_cast<TkvMobilityGroup*>(table.AddItem()), row);
  QFile file(fileName);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << fileName.toStdString();
  table.SaveToXMLStream(&file);
}

// A table read from such a file, as the offline start reads it.
inline void LoadGroupsFromCache(TkvMobilityGroupTable* table, const QString& fileName,
                                const std::vector<GroupRow>& groups) {
  WriteGroupsCache(fileName, groups);
  table->SetCacheFileName(fileName);
  table->LoadFromCache();
}

inline QList<int> GroupIds(const TkvMobilityGroupTable* table) {
  QList<int> ids;
  for (int i = 0; i < table->GetCount(); ++i)
    ids << table->GetItem(i)->GroupID;
  return ids;
}

}  // namespace kvtest
