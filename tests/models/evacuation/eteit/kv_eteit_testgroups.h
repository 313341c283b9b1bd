#pragma once
// The mobility-group catalogue M1..M4 (M4 may not use stairs) read from a cache file for
// the length of one test, the application-wide table put back as it was afterwards.

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

#include "calc/kv_cat_mobilitygroups.h"
#include "calc/kv_test_mobilitygroups.h"

namespace eteit_testgroups {

inline const std::vector<kvtest::GroupRow>& Groups() {
  static const std::vector<kvtest::GroupRow> rows = {
      {1, QStringLiteral("М1"), QStringLiteral("Без ограничений"), 0.1, 1},
      {2, QStringLiteral("М2"), QStringLiteral("Пожилые"), 0.1, 2},
      {3, QStringLiteral("М3"), QStringLiteral("С опорой"), 0.2, 3},
      {4, QStringLiteral("М4"), QStringLiteral("Коляски"), 0.96, 4, {true, true, false, false, true, true}}};
  return rows;
}

class WithGroups : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FGroupsDir.isValid());
    TkvMobilityGroupTable* table = GetMobilityGroups(false);
    FOldCacheFile = table->CacheFileName();
    kvtest::LoadGroupsFromCache(table, FGroupsDir.filePath(QStringLiteral("groups.kvc")), Groups());
    ASSERT_EQ(GetMobilityGroups(true)->GetCount(), 4);
  }
  void TearDown() override {
    TkvMobilityGroupTable* table = GetMobilityGroups(false);
    table->Close();
    table->SetCacheFileName(FOldCacheFile);
  }

  QTemporaryDir FGroupsDir;
  QString FOldCacheFile;
};

}  // namespace eteit_testgroups
