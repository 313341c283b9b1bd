#pragma once
// The knowledge-base store of the fire-risk calculators on the stand-in server: a fresh
// calculation id per test (the "test" system), its stored values read back, and its rows
// removed afterwards.

#include <QString>

#include "calc/kv_calcinfo.h"
#include "expert/kb_fixture.h"

namespace esfrtest {

class StoreTest : public kbtest::KbTest {
protected:
  void SetUp() override {
    kbtest::KbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Info.CalcID = kbtest::NewID();
    Info.SystemName = QStringLiteral("test");
  }
  void TearDown() override {
    if (FConn && !Info.CalcID.isEmpty()) {
      Scalar("DELETE FROM sh_knowledge_base.tbl_values_by_id WHERE id_calc = '" + Info.CalcID.toStdString() + "'");
      Scalar("DELETE FROM sh_knowledge_base.tbl_config WHERE id_calc = '" + Info.CalcID.toStdString() + "'");
    }
    kbtest::KbTest::TearDown();
  }
  // The stored value of a variable of the calculation; "<none>" without one.
  QString Stored(const char16_t* id) {
    return Q(QStringLiteral("SELECT coalesce((SELECT value FROM sh_knowledge_base.tbl_values_by_id WHERE id_calc = '%1' "
                            "AND id_value = '%2'), '<none>')")
                 .arg(Info.CalcID, QString::fromUtf16(id)));
  }
  TkvCalcInfo Info;
};

}  // namespace esfrtest
