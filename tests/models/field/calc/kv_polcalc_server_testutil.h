#pragma once
// A field-model calculation of its own on the stand-in: an owner with a session, the
// calculation's file entry, a handle acting for the owner, models on that handle and the
// drawing's objects made by kind key. The rows of the tables named go when the test ends.

#include <gtest/gtest.h>

#include <QStringList>
#include <QUuid>

#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/kv_application.h"
#include "db/kv_connection.h"
#include "db/kv_query.h"
#include "graphics/engine/kv_gclassfactory.h"
#include "graphics/objects/kv_dbgraphicintf.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/drawing/kv_polmap.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"
#include "../drawing/kv_politems_testutil.h"

namespace kvpoltest {

inline std::string NewId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }

// The positions in the log of the first statements holding each mark, -1 for none.
inline std::vector<int> FirstPositions(const QStringList& log, const std::vector<QString>& marks) {
  std::vector<int> at;
  for (const QString& mark : marks) {
    int found = -1;
    for (int i = 0; i < log.size() && found < 0; ++i)
      if (log[i].contains(mark)) found = i;
    at.push_back(found);
  }
  return at;
}

class PolCalcServer : public kvtest::DbTest {
protected:
  // tables: of sh_computing_field, emptied of the calculation's rows at the end.
  explicit PolCalcServer(std::vector<const char*> tables) : FTables(std::move(tables)) {}

  void SetUp() override {
    kvtest::DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    EnsureFontManager();
    KvgRegisterEngineClasses();
    FOwner = NewId();
    FConnection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-polcalc-%1").arg(getpid()));
    FConnection->SetSessionUser(QString::fromStdString(FOwner),
                                QString::fromStdString(kvtest::RecordSessionKey(FOwner)));
    KvApplication()->SetUserId(QString::fromStdString(FOwner));
    FCalc = NewId();
    TkvQuery q(nullptr, FConnection.get());
    ASSERT_TRUE(q.ExecSQL(QString::fromStdString("SELECT sh_computing.fn_kv_calc_file_save('" + FOwner +
                                                 "', '127.0.0.1', '" + FCalc + "', NULL, 'Поле', 3);")));
  }
  void TearDown() override {
    FConnection.reset();
    if (FConn && !FOwner.empty()) {
      for (const char* table : FTables)
        Scalar(std::string("DELETE FROM sh_computing_field.") + table + " WHERE id_calc = '" + FCalc + "'");
      Scalar("DELETE FROM sh_computing.tbl_kv_files WHERE id_user = '" + FOwner + "'");
    }
    if (KvApplicationIfExists()) KvApplication()->SetUserId(QString());
    kvtest::DbTest::TearDown();
  }

  // The parameters row is not stored yet: what it would give is set by hand.
  std::unique_ptr<TkvPolModel> NewModel() {
    auto model = std::make_unique<TkvPolModel>();
    model->SetConnection(FConnection.get());
    model->SetID(QString::fromStdString(FCalc));
    model->SetVersion(1);
    model->SetDrawingScale(1.0);
    return model;
  }
  static TkvPolDBGItem* Add(TkvPolMap* map, const char* key, const std::vector<TPoint3>& outline) {
    TkvCreateDesc desc;
    desc.ClassKey = QString::fromLatin1(key);
    IkvDBGraphic* bound = KvDBGraphicOf(map->CreateObject(desc));
    auto* row = bound ? dynamic_cast<TkvPolDBGItem*>(bound->GetDBItem()) : nullptr;
    EXPECT_NE(row, nullptr) << key;
    if (row) row->SetOutline(outline, 1);
    return row;
  }
  // The calculation's rows in a table of sh_computing_field.
  std::string Count(const char* table) {
    return Scalar(std::string("SELECT count(*) FROM sh_computing_field.") + table + " WHERE id_calc = '" + FCalc + "'");
  }

  std::string FOwner, FCalc;
  std::unique_ptr<TkvConnection> FConnection;

private:
  std::vector<const char*> FTables;
};

}  // namespace kvpoltest
