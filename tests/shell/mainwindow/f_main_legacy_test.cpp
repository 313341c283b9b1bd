// The main window and the older units: it makes their database object (one attempt per
// statement, failures shown through the message answerer) and their catalogue, copies
// the main connection into the object on connect, and frees both when it goes.

#include "shell/mainwindow/kv_f_main.h"

#include <QTcpServer>

#include <gtest/gtest.h>

#include <memory>

#include "db/kv_connection.h"
#include "models/legacy/u_j_combustible_substances.h"
#include "models/legacy/u_j_functions.h"
#include "models/legacy/u_j_pg_db.h"
#include "ui/kv_msgbox.h"

namespace f_main_legacy_test {

TEST(MainFormLegacyUnitsTest, MakesCopiesIntoAndFreesTheOlderUnitsObjects) {
  const QString savedUser = id_user, savedLogin = login;
  // the program's start-up fills the address and the version; the window leaves them
  init_legacy_globals();
  ip = QStringLiteral("10.9.8.7");
  exe_version = QStringLiteral("1.2.3.4");
  auto form = std::make_unique<Tf_kv_MainForm>();
  ASSERT_NE(pg_db, nullptr);
  EXPECT_EQ(pg_db->parent(), form.get());
  EXPECT_FALSE(pg_db->retry());
  EXPECT_TRUE(pg_db->show_errors());
  ASSERT_NE(combustible_substances, nullptr);
  EXPECT_EQ(combustible_substances->item_count, 0);
  EXPECT_EQ(combustible_substances->current, -1);
  EXPECT_EQ(combustible_substances->db, nullptr);
  EXPECT_EQ(ip, QStringLiteral("10.9.8.7"));
  EXPECT_EQ(exe_version, QStringLiteral("1.2.3.4"));

  TkvConnection main;
  main.SetHost(QStringLiteral("10.1.2.3"));
  main.SetDataBase(QStringLiteral("база"));
  main.SetUserName(QStringLiteral("иванов"));
  main.SetPassword(QStringLiteral("p w'д"));
  main.SetPort(5433);
  main.SetSessionUser(QStringLiteral("de000000-0000-4000-8000-000000000001"), QStringLiteral("k3y"));
  form->ConnectLegacyUnits(&main, QStringLiteral("de000000-0000-4000-8000-000000000001"), QStringLiteral("ivanov"));
  EXPECT_EQ(pg_db->host(), QStringLiteral("10.1.2.3"));
  EXPECT_EQ(pg_db->dbname(), QStringLiteral("база"));
  EXPECT_EQ(pg_db->user(), QStringLiteral("иванов"));
  EXPECT_EQ(pg_db->password(), QStringLiteral("p w'д"));
  EXPECT_EQ(pg_db->port(), QStringLiteral("5433"));
  EXPECT_EQ(id_user, QStringLiteral("de000000-0000-4000-8000-000000000001"));
  EXPECT_EQ(login, QStringLiteral("ivanov"));
  // every handle the older units open acts for the user with his login's key; after a logout for nobody
  // (the key beside the statement, never in its text)
  EXPECT_EQ(pg_db->startup_sql(), TkvConnection::SessionUserSQL());
  EXPECT_EQ(pg_db->startup_params(),
            (QList<QByteArray>{"de000000-0000-4000-8000-000000000001", "k3y"}));
  EXPECT_FALSE(pg_db->startup_sql().contains(QStringLiteral("k3y")));
  form->ConnectLegacyUnits(&main, QString(), QString());
  EXPECT_EQ(pg_db->startup_sql(), QString());
  EXPECT_TRUE(pg_db->startup_params().isEmpty());
  form->ConnectLegacyUnits(&main, QStringLiteral("de000000-0000-4000-8000-000000000001"), QStringLiteral("ivanov"));

  // a failed statement is shown as an error box through the program's answerer
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  pg_db->set_host(QStringLiteral("127.0.0.1"));
  pg_db->set_port(QString::number(probe.serverPort()));
  probe.close();
  QStringList boxes;
  TkvMessageAnswerer previous =
      SetKvMessageAnswerer([&](TkvMessageKind kind, const QString& text, const QString&, QMessageBox::StandardButtons) {
        if (kind == TkvMessageKind::Error) boxes << text;
        return int(QMessageBox::Ok);
      });
  EXPECT_EQ(pg_db->execute_query(QStringLiteral("SELECT 1")), nullptr);
  SetKvMessageAnswerer(previous);
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("execute_query:\n")));

  form.reset();
  EXPECT_EQ(pg_db, nullptr);
  EXPECT_EQ(combustible_substances, nullptr);
  id_user = savedUser;
  login = savedLogin;
}

}  // namespace f_main_legacy_test
