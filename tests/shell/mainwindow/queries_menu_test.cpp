// The administrator's "Запросы" opened as a user does, through the main window's fixed
// item: the tab holds the stored queries loaded from the server (rows marked deleted left
// out), a query runs from it, and a second click shows the same tab. Somebody who is no
// administrator has no such item. The rows are the test's, made by the schema owner.

#include "shell/mainwindow/kv_f_main.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QTabWidget>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "admin/kv_fr_queries.h"
#include "admin/kv_fr_sqlresulttable.h"
#include "admin/kv_queries.h"
#include "core/kv_application.h"
#include "db/kv_connection.h"
#include "db/kv_useraccess.h"
#include "models/legacy/kv_test_pg_db.h"
#include "shell/plugin/kv_framefactory.h"
#include "support/kv_db_connection.h"
#include "support/kv_test_messages.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgriditem.h"
#include "ui/kv_fr_titledsqledit.h"
#include "ui/kv_gridview.h"
#include "kv_admin_session.h"

namespace queries_menu_test {

// Opens the queries tab through the real main window against the test database and checks what it
// lists and runs. SetUp makes a user with the FF_ADMIN access row, a connection of its own and a
// login session; MakeForm then builds the window on these, and MakeQuery stores queries owned by
// that user. FTag goes into the login and the query names so that runs sharing a database do not
// collide. TearDown takes things down in reverse: window, session, connection, and last the rows.
class QueriesMenuTest : public kvtest::LegacyDbTest {
protected:
  void SetUp() override {
    LegacyDbTest::SetUp();
    // GoogleTest does not stop a derived SetUp when the base one skips or fails, so without this
    // return the inserts below would run without a working database.
    if (IsSkipped() || HasFatalFailure()) return;
    // Process id plus the first six hex digits of a fresh UUID.
    FTag = QString::number(QCoreApplication::applicationPid()) + QLatin1Char('_') +
           QUuid::createUuid().toString(QUuid::Id128).left(6);
    FAdmin = QString::fromStdString(Scalar("INSERT INTO sh_admin.tbl_users (login, email, is_active) VALUES ('adm_q_" +
                                           FTag.toStdString() + "', 'adm_q_" + FTag.toStdString() +
                                           "@example.org', true) RETURNING id"));
    Scalar("INSERT INTO sh_admin.tbl_af_user_ff_access (id_user, name) VALUES ('" + FAdmin.toStdString() +
           "', 'FF_ADMIN')");
    FConnection = kvtest::MakeTestConnection(FParams, QStringLiteral("queries menu"));
    FConnection->SetVariable(QStringLiteral("$USER_ID$"), FAdmin);
    // The session gets a bare pointer to the connection, so FConnection is made before it and
    // released after it.
    Session = std::make_unique<kvtest::TLoginSession>(FAdmin, QStringLiteral("adm_q_") + FTag, FConnection.get(),
                                                      false, Errors, Infos, Questions, AnswerYes);
  }
  void TearDown() override {
    Form.reset();
    if (Session) {
      // The table goes while the session and its connection still exist; a null result makes the
      // delete a no-op.
      delete GetQueriesTable(false);
      Session.reset();
    }
    FConnection.reset();
    // FConnection is gone by now, so the clean-up runs through the base class's FConn. An empty
    // FAdmin means SetUp stopped before the user was made. The rows that name the user go before
    // the user row.
    if (FConn && !FAdmin.isEmpty()) {
      Scalar("DELETE FROM sh_local_reports.tbl_queries WHERE oper_id_user = '" + FAdmin.toStdString() + "'");
      Scalar("DELETE FROM sh_admin.tbl_af_user_ff_access WHERE id_user = '" + FAdmin.toStdString() + "'");
      Scalar("DELETE FROM sh_admin.tbl_users WHERE id = '" + FAdmin.toStdString() + "'");
    }
    LegacyDbTest::TearDown();
  }
  // The main window as the login leaves it for this user.
  void MakeForm(bool admin) {
    // The user has the FF_ADMIN row in both tests, so this flag is what differs between them. It
    // has to be set before BuildMenu.
    KvApplication()->SetIsAdmin(admin);
    Form = std::make_unique<Tf_kv_MainForm>();
    Form->ConnectLegacyUnits(FConnection.get(), FAdmin, login);
    Form->resize(1280, 800);
    Form->BuildMenu();
  }
  // The texts go into quoted SQL literals as they are, so a caller doubles its quotes: ''x'' is
  // stored as 'x'.
  QString MakeQuery(const std::string& name, const std::string& sql, int operType) {
    return QString::fromStdString(
        Scalar("INSERT INTO sh_local_reports.tbl_queries (oper_id_user, name, sql_query, oper_type) VALUES ('" +
               FAdmin.toStdString() + "', '" + name + " " + FTag.toStdString() + "', '" + sql + "', " +
               std::to_string(operType) + ") RETURNING id"));
  }
  // Starts at row 1 and passes over rows that are no TDBGridItem or have no record behind them.
  static bool Listed(TkvGridView* grid, const QString& id) {
    for (int row = 1; row < grid->RowCount(); ++row)
      if (auto* item = dynamic_cast<TDBGridItem*>(grid->ItemAtRow(row)))
        if (item->DBItem() && item->DBItem()->GetID() == id) return true;
    return false;
  }

  std::unique_ptr<Tf_kv_MainForm> Form;
  QStringList Errors, Infos, Questions;
  bool AnswerYes = true;
  QString FTag, FAdmin;

private:
  std::unique_ptr<TkvConnection> FConnection;
  std::unique_ptr<kvtest::TLoginSession> Session;
};

TEST_F(QueriesMenuTest, AdministratorsItemOpensTheLoadedQueriesTabOnce) {
  const QString shown = MakeQuery("Список", "SELECT 1 AS a, ''x'' AS b", 1);
  // The two rows differ in oper_type: 1 must be listed, 3 must not.
  const QString gone = MakeQuery("Удалённый", "SELECT 3", 3);
  MakeForm(true);
  QAction* item = Form->FindMenuItem(QStringLiteral("Запросы"));
  ASSERT_NE(item, nullptr);
  item->trigger();
  QWidget* tab = Form->MainTabs->currentWidget();
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(Form->MainTabs->tabText(Form->MainTabs->currentIndex()), QStringLiteral("Запросы"));
  auto* frame = tab->findChild<TFr_kv_queries*>();
  ASSERT_NE(frame, nullptr);
  EXPECT_FALSE(TkvFrameFactory::IsPlaceholder(tab->findChild<QWidget*>()));
  TkvGridView* list = frame->QueriesTable->GetGrid();
  EXPECT_TRUE(Listed(list, shown));
  EXPECT_FALSE(Listed(list, gone));

  // the selected query runs from the tab
  for (int row = 1; row < list->RowCount(); ++row)
    if (auto* gridItem = dynamic_cast<TDBGridItem*>(list->ItemAtRow(row)))
      if (gridItem->DBItem() && gridItem->DBItem()->GetID() == shown) list->SetSelected(gridItem);
  // Selecting the row alone must put its SQL in the editor, with the doubled quotes stored as
  // single ones.
  EXPECT_EQ(frame->SQLEdit->GetSQL(), QStringLiteral("SELECT 1 AS a, 'x' AS b"));
  Form->show();
  QTest::mouseClick(frame->ResultTable->BtnRefresh, Qt::LeftButton);
  // SELECT 1 AS a, 'x' AS b gives two columns and one row.
  EXPECT_EQ(frame->ResultTable->TableControl()->Columns()->Count(), 2);
  EXPECT_EQ(frame->ResultTable->TableControl()->Items()->Count(), 1);
  const QImage picture = kvtest::Snapshot(Form.get());
  EXPECT_TRUE(picture.save(QDir(kvtest::ScreenshotDir()).filePath(QStringLiteral("queries_menu_tab.png"))));

  const int count = Form->MainTabs->count();
  item->trigger();
  EXPECT_EQ(Form->MainTabs->count(), count);
  EXPECT_EQ(Form->MainTabs->currentWidget(), tab);
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

TEST_F(QueriesMenuTest, NobodyElseHasTheItem) {
  MakeForm(false);
  EXPECT_EQ(Form->FindMenuItem(QStringLiteral("Запросы")), nullptr);
}

}  // namespace queries_menu_test
