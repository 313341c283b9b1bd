#pragma once
// Saves of the older models without a server: the user and address a save writes in its
// statements, and the error boxes it shows, taken for the test and given back afterwards.

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <utility>

#include "models/legacy/u_j_functions.h"

namespace kvtest {

class LegacySaveTest : public ::testing::Test {
protected:
  explicit LegacySaveTest(QString user = QStringLiteral("11111111-1111-1111-1111-111111111111"))
      : FTestUser(std::move(user)) {}

  void SetUp() override {
    FUser = std::exchange(id_user, FTestUser);
    FIp = std::exchange(ip, QStringLiteral("10.0.0.5"));
    FBox = set_legacy_error_box([this](const QString& text) { Boxes << text; });
  }
  void TearDown() override {
    id_user = FUser;
    ip = FIp;
    set_legacy_error_box(FBox);
  }

  QStringList Boxes;

private:
  QString FTestUser, FUser, FIp;
  TLegacyErrorBox FBox;
};

}  // namespace kvtest
