#pragma once
// The integral and zone models on the stand-in server: the older units' database object
// acts for the test's user, event names need no server, a cache folder of the test, the
// application object made when there is none.

#include <QString>
#include <QTemporaryDir>

#include <array>
#include <string>

#include "calc/kv_calcstatus.h"
#include "core/kv_application.h"
#include "db/kv_dbfiletable.h"
#include "models/kv_test_model_errors.h"
#include "models/legacy/kv_test_pg_db.h"

namespace kvtest {

class FireServerTest : public LegacyDbTest {
protected:
  void SetUp() override {
    LegacyDbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    BindLegacyDb(FDb.get(), id_user);
    FMadeApp = KvApplicationIfExists() == nullptr;
    GetCalcEventTypes()->Open(true);  // event names need no server here
    ASSERT_TRUE(Cache.isValid());
  }
  void TearDown() override {
    if (FMadeApp) FreeKvApplication();
    LegacyDbTest::TearDown();
  }

  // The change stamps of the calculation's file row, as the file list gives them.
  TFileChanges Stamps(const QString& id) {
    const std::string where = " FROM sh_computing.tbl_kv_files WHERE id = '" + id.toStdString() + "'";
    const auto stamp = [&](const char* column) {
      return QString::fromStdString(Scalar(std::string("SELECT coalesce(") + column + "::text, '')" + where));
    };
    const QString res = stamp("time_change_res");
    return {stamp("time_change_calc"), res, res, stamp("time_change_report"), QString()};
  }
  // The same in the zone model's order.
  std::array<QString, 5> ZonStamps(const QString& id) {
    const TFileChanges s = Stamps(id);
    return {s.Calc, s.Res, s.Data, s.Report, s.VideoRes};
  }
  std::string Status(const QString& id) {
    return Scalar("SELECT id_last_status FROM sh_computing.tbl_kv_files WHERE id = '" + id.toStdString() + "'");
  }

  QTemporaryDir Cache;

private:
  bool FMadeApp = false;
};

}  // namespace kvtest
