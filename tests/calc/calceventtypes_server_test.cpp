// Event type names come from the server's table, read once.

#include <gtest/gtest.h>

#include <unistd.h>

#include "calc/kv_calcstatus.h"
#include "db/kv_connection.h"
#include "kv_test_calcmodel.h"

namespace calceventtypes_server_test {

class CalcEventTypesServer : public kvtest::CalcServerTest {
protected:
  void SetUp() override {
    CalcServerTest::SetUp();
    // The base SetUp may have skipped or failed, and then there may be no connection for the
    // statements below.
    if (IsSkipped() || HasFatalFailure()) return;
    // Ten ids per process, so that parallel runs do not meet: process 12345 gets 100000 + 123450 =
    // 223450 to 223459.
    FBase = 100000 + static_cast<int>(getpid() % 100000) * 10;
    // Rows left by an earlier run with the same ids would make the INSERT fail.
    Cleanup();
    Sql(QStringLiteral("INSERT INTO sh_computing.tbl_sys_calc_event_types (id, name, description) VALUES "
                       "(%1, 'crit', 'Достигнуто критическое значение'), (%2, 'door', NULL)")
            .arg(FBase)
            .arg(FBase + 1));
  }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp, when FConn is empty.
    if (FConn) Cleanup();
    CalcServerTest::TearDown();
  }
  void Cleanup() {
    Sql(QStringLiteral("DELETE FROM sh_computing.tbl_sys_calc_event_types WHERE id BETWEEN %1 AND %2")
            .arg(FBase)
            .arg(FBase + 9));
  }
  int FBase = 0;
};

TEST_F(CalcEventTypesServer, FirstLookupReadsTheTableLaterOnesDoNot) {
  TkvCalcEventTypes types;
  types.SetConnection(FConnection.get());
  int statements = 0;
  FConnection->OnLogQuery = [&](TkvCustomQuery*, const QString&) { ++statements; };
  EXPECT_EQ(types.GetName(FBase), QStringLiteral("Достигнуто критическое значение"));
  const int afterFirst = statements;
  EXPECT_GE(afterFirst, 1);
  ASSERT_NE(types.FindByID(FBase + 1), nullptr);
  EXPECT_EQ(types.FindByID(FBase + 1)->Name(), QStringLiteral("door"));
  EXPECT_EQ(types.GetName(FBase + 1), QString()) << "a type without a description has an empty text";
  // This id lies in the reserved range but was not inserted. The unknown id must not cause a
  // second read of the table either, as the statement count below shows.
  EXPECT_EQ(types.GetName(FBase + 5),
            QStringLiteral("Неизвестное событие (%1). Сообщите в службу технической поддержки Vizedav.").arg(FBase + 5));
  EXPECT_EQ(statements, afterFirst);
  // The handler refers to a local counter, so it is removed before the counter goes.
  FConnection->OnLogQuery = nullptr;
}

}  // namespace calceventtypes_server_test
