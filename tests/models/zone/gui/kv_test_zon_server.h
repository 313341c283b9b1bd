#pragma once
// The zone editor's server tests: the two-room calculation of kv_test_zon_saved.h filled
// for the test server (the test's SetUp changes and saves it; it is deleted afterwards),
// the cache folder and catalogue its frames use, and the answerer the test installs.

#include "core/kv_application.h"
#include "models/legacy/kv_test_pg_db.h"
#include "models/legacy/u_j_combustible_substances.h"
#include "models/legacy/u_j_functions.h"
#include "models/zone/gui/u_fr_zon_model.h"
#include "models/zone/kv_test_zon_saved.h"
#include "models/zone/u_rudoded_zon_model.h"
#include "ui/kv_msgbox.h"

#include <QTemporaryDir>

namespace kvtest {

class ZonServerTest : public LegacyDbTest {
protected:
  void SetUp() override {
    LegacyDbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    set_decimal_separator(QChar('.'));
    kvtest::BindLegacyDb(FDb.get(), id_user);
    ASSERT_TRUE(Cache.isValid());
    Saved.db = FDb.get();
    FillZonTwoRooms(Saved, Catalogue, QStringLiteral("Зал"));
  }
  void TearDown() override {
    if (FOldAnswerer) SetKvMessageAnswerer(FOldAnswerer);
    set_decimal_separator(QChar(0));
    if (FConn && !Saved.param.id.isEmpty())
      Scalar(("DELETE FROM sh_computing.tbl_kv_files WHERE id = '" + Saved.param.id + "'").toStdString());
    if (FMadeApp) FreeKvApplication();
    LegacyDbTest::TearDown();
  }
  // The frame reads and writes through the test's connection, catalogue and cache.
  void point(Tfr_zon_model_& frame) {
    frame.calc->db = FDb.get();
    frame.calc->substances = &Catalogue;
    frame.calc->cache_folder = Cache.path();
    frame.calc->calc_flags = [] { return TkvModelCalcFlags{}; };
  }

  QTemporaryDir Cache;
  Raraduru_combustible_substances Catalogue;
  Raraduru_zon_model_calc Saved;
  QStringList Questions;
  bool FMadeApp = false;  // the test made the application object: freed after it
  TkvMessageAnswerer FOldAnswerer;
};

}  // namespace kvtest
