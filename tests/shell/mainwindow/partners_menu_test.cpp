// The partner programme's two menu rows open their real frames, each activated once: the
// partner's view (a user without a contract is offered only "create") and the
// administrator's panel with the list of all contracts.

#include <QCoreApplication>
#include <QTabWidget>

#include <gtest/gtest.h>

#include "admin/kv_fr_partnersadmin.h"
#include "admin/kv_fr_partnerview.h"
#include "admin/kv_partners.h"
#include "core/kv_application.h"
#include "db/kv_connection.h"
#include "db/kv_table.h"
#include "shell/mainwindow/kv_f_main.h"
#include "shell/plugin/kv_framefactory.h"
#include "shell/mainwindow/kv_mainmenu.h"
#include "ui/kv_fr_dbtableview.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"

namespace partners_menu_test {

Raraduru_menu MenuRow(int32_t id, const QString& title, const QString& key) {
  Raraduru_menu row;
  row.id = id;
  row.id_parent = -1;
  row.title = title;
  row.class_name = key;
  return row;
}

class PartnerMenuServer : public kvtest::DbTest {
protected:
  void TearDown() override {
    if (FConn && !FUser.empty()) Scalar("DELETE FROM sh_admin.tbl_users WHERE id = '" + FUser + "'");
    kvtest::DbTest::TearDown();
  }
  std::string FUser;
};

TEST_F(PartnerMenuServer, BothRowsOpenTheirFramesOnce) {
  const std::string login = "prt_menu_" + std::to_string(QCoreApplication::applicationPid());
  FUser = Scalar("INSERT INTO sh_admin.tbl_users (login, email, is_active) VALUES ('" + login + "', '" + login +
                 "@example.org', true) RETURNING id");
  Scalar("INSERT INTO sh_admin.tbl_af_user_ff_access (id_user, name) VALUES ('" + FUser +
         "', 'FF_ADMIN_PROMOCONTRACT')");
  const auto connection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-partner-menu"));
  connection->SetVariable(QStringLiteral("$CLIENT_IP$"), QStringLiteral("127.0.0.1"));
  connection->SetSessionUser(QString::fromStdString(FUser));  // as his login bound it
  // a fresh application object acting for the test's user, and none holding the connection after
  struct FreshApplication {
    FreshApplication() { FreeKvApplication(); }
    ~FreshApplication() { FreeKvApplication(); }
  } fresh;
  TkvApplication* app = KvApplication();
  app->SetConnectionService(connection.get());
  app->SetUserId(QString::fromStdString(FUser));
  app->SetConnected(true);
  {
    Tf_kv_MainForm form;
    form.Menus().SetRows({MenuRow(1, QStringLiteral("Партнёрская программа"), QStringLiteral("FF_PROMOCONTRACT")),
                          MenuRow(2, QStringLiteral("Партнёры"), QStringLiteral("FF_ADMIN_PROMOCONTRACT"))});
    form.BuildRowItems();
    form.Menus()[0].item->trigger();
    QWidget* tab = form.FixedTab(KvFrameKey::PartnerView);
    ASSERT_NE(tab, nullptr);
    auto* view = tab->findChild<TFr_kv_PartnerView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->Loaded());
    EXPECT_EQ(view->Contract()->Status, pcsNone);
    view->ContractView->ActAdd->Update();
    view->ContractView->ActView->Update();
    EXPECT_TRUE(view->ContractView->ActAdd->isEnabled());
    EXPECT_FALSE(view->ContractView->ActView->isEnabled());
    EXPECT_EQ(form.MainTabs->tabText(form.MainTabs->indexOf(tab)), QStringLiteral("Партнёрская программа"));

    form.Menus()[1].item->trigger();
    QWidget* adminTab = form.FixedTab(KvFrameKey::PartnersAdmin);
    ASSERT_NE(adminTab, nullptr);
    auto* panel = adminTab->findChild<TFr_kv_PartnersAdminPanel*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->Loaded());
    EXPECT_TRUE(panel->ContractTable()->GetActive());
    // filled before its tab showed: the list is sized to its tool bar once it does
    form.resize(1400, 900);
    form.show();
    form.MainTabs->setCurrentWidget(adminTab);
    QCoreApplication::processEvents();
    for (const TkvToolButton* b : panel->Contracts->ToolButtons()) {
      if (b->isHidden()) continue;
      EXPECT_LE(b->mapTo(panel->Contracts->ToolBarPanel, QPoint(b->width(), 0)).x(),
                panel->Contracts->ToolBarPanel->width())
          << b->text().toStdString();
    }
    // a second use only shows the same tab
    const int tabs = form.MainTabs->count();
    form.Menus()[0].item->trigger();
    form.Menus()[1].item->trigger();
    EXPECT_EQ(form.MainTabs->count(), tabs);
    EXPECT_EQ(form.FixedTab(KvFrameKey::PartnersAdmin)->findChildren<TFr_kv_PartnersAdminPanel*>().size(), 1);
  }
  app->SetConnectionService(nullptr);
  Scalar("DELETE FROM sh_admin.tbl_af_user_ff_access WHERE id_user = '" + FUser + "'");
}

}  // namespace partners_menu_test
