// The administrator's pages opened as a user does, through the main window's menu read
// from the server as an administrator of the test's own: the mail page, the user page and
// the two developers' viewers each come in a tab of their own, loaded, not as placeholders.
// The menu rows, users, template and viewer rows are the test's, made by the schema owner.

#include "shell/mainwindow/kv_f_main.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "admin/kv_devviewers_fixture.h"
#include "admin/kv_fr_adminemail.h"
#include "admin/kv_fr_adminemailtempls.h"
#include "admin/kv_fr_adminuser.h"
#include "admin/kv_fr_eteitmodeltest.h"
#include "admin/kv_fr_polmodeltest.h"
#include "admin/kv_fr_usertableview.h"
#include "admin/kv_users.h"
#include "core/kv_application.h"
#include "db/kv_connection.h"
#include "db/kv_useraccess.h"
#include "models/legacy/kv_test_pg_db.h"
#include "shell/plugin/kv_framefactory.h"
#include "support/kv_db_connection.h"
#include "support/kv_test_messages.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_dbgrid.h"
#include "kv_admin_session.h"

namespace adminpages_menu_test {

// The plot viewer opens on this calculation; a demo server has it already.
const std::string DefaultEteCalc = "09f48195-836a-45c2-91c3-7165e63378bb";

class AdminPagesMenuTest : public kvtest::LegacyDbTest {
protected:
  void SetUp() override {
    LegacyDbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    MakeServerRows();
    if (HasFatalFailure()) return;
    FConnection = kvtest::MakeTestConnection(FParams, QStringLiteral("admin pages"));
    FConnection->SetVariable(QStringLiteral("$USER_ID$"), FAdmin);
    FConnection->SetVariable(QStringLiteral("$CLIENT_IP$"), QStringLiteral("127.0.0.1"));
    for (const auto& [code, text] : KvServerErrorTexts()) FConnection->AddErrorText(code, text);
    Session = std::make_unique<kvtest::TLoginSession>(FAdmin, QStringLiteral("adm_pages_") + FTag, FConnection.get(),
                                                      true, Errors, Infos, Questions, AnswerYes);
    Form = std::make_unique<Tf_kv_MainForm>();
    // what the login does: the older units on the same server, for the same user
    Form->ConnectLegacyUnits(FConnection.get(), FAdmin, login);
    Form->resize(1280, 800);
    Form->BuildMenu();
  }
  void TearDown() override {
    Form.reset();
    if (Session) {
      delete KvUserTable(false);
      Session.reset();
    }
    FConnection.reset();
    if (FConn) DropServerRows();
    LegacyDbTest::TearDown();
  }
  // An administrator and another user, the administration rows of the menu under a key only
  // the administrator holds, a mail template, and the viewers' calculations.
  void MakeServerRows() {
    const qint64 pid = QCoreApplication::applicationPid();
    FTag = QString::number(pid) + QLatin1Char('_') + QUuid::createUuid().toString(QUuid::Id128).left(6);
    const std::string tag = FTag.toStdString(), key = "FF_ADMIN_PAGES_" + tag;
    FAdmin = MakeUser("adm_pages_" + tag);
    MakeUser("usr_pages_" + tag);
    Scalar("INSERT INTO sh_admin.tbl_af_user_ff_access (id_user, name) VALUES ('" + FAdmin.toStdString() +
           "', 'FF_ADMIN'), ('" + FAdmin.toStdString() + "', '" + key + "')");
    FBase = 2000000 + static_cast<int>(pid % 90000) * 10;
    const std::string base = std::to_string(FBase);
    Scalar("DELETE FROM sh_systems.tbl_kv_sys_menu WHERE id BETWEEN " + base + " AND " + std::to_string(FBase + 9));
    Scalar("INSERT INTO sh_systems.tbl_kv_sys_menu (id, id_parent, title, class_rudoded_client, sort, name_ff) VALUES (" +
           base + ", NULL, 'Администрирование', '', 5, '" + key + "'), (" + std::to_string(FBase + 1) + ", " + base +
           ", 'Рассылка', 'FF_ADMIN_EMAIL', 1, '" + key + "'), (" + std::to_string(FBase + 2) + ", " + base +
           ", 'Пользователи', 'FF_ADMIN_USER', 2, '" + key + "')");
    Scalar("INSERT INTO sh_systems.tbl_kv_email_template (id, name, template_text, importance) VALUES "
           "(gen_random_uuid(), 'Обновление программы " + tag + "', '<p>Вышла новая версия.</p>', 5)");
    // the plot viewer's own calculation, the administrator's unless the server has it; the
    // viewers show only what he may read, so one of another's is shared with him
    FMadeEteCalc = Scalar("SELECT count(*) FROM sh_computing_ete_it.tbl_calcs_c WHERE id = '" + DefaultEteCalc + "'") == "0";
    if (FMadeEteCalc)
      for (const std::string& sql : kvtest::EteCalcRows(DefaultEteCalc, FAdmin.toStdString())) Scalar(sql);
    else
      Scalar("INSERT INTO sh_computing.tbl_kv_files_shared (id_file, id_user) VALUES ('" + DefaultEteCalc + "', '" +
             FAdmin.toStdString() + "')");
    FFieldCalc = QUuid::createUuid().toString(QUuid::WithoutBraces);
    FFieldName = QStringLiteral("Отладка ") + FTag;
    for (const std::string& sql :
         kvtest::FieldCalcRows(FFieldCalc.toStdString(), FFieldName.toStdString(), FAdmin.toStdString()))
      Scalar(sql);
  }
  void DropServerRows() {
    if (FTag.isEmpty()) return;
    const std::string tag = FTag.toStdString();
    if (FMadeEteCalc)
      for (const std::string& sql : kvtest::DropEteCalc(DefaultEteCalc)) Scalar(sql);
    if (!FAdmin.isEmpty())
      Scalar("DELETE FROM sh_computing.tbl_kv_files_shared WHERE id_user = '" + FAdmin.toStdString() + "'");
    if (!FFieldCalc.isEmpty())
      for (const std::string& sql : kvtest::DropFieldCalc(FFieldCalc.toStdString())) Scalar(sql);
    Scalar("DELETE FROM sh_systems.tbl_kv_email_template WHERE name LIKE '%" + tag + "'");
    Scalar("DELETE FROM sh_systems.tbl_kv_sys_menu WHERE id BETWEEN " + std::to_string(FBase) + " AND " +
           std::to_string(FBase + 9));
    Scalar("DELETE FROM sh_admin.tbl_af_user_ff_access WHERE id_user IN (SELECT id FROM sh_admin.tbl_users WHERE login "
           "LIKE '%_pages_" + tag + "')");
    Scalar("DELETE FROM sh_admin.tbl_users WHERE login LIKE '%_pages_" + tag + "'");
  }
  QString MakeUser(const std::string& login) {
    return QString::fromStdString(Scalar("INSERT INTO sh_admin.tbl_users (login, email, is_active) VALUES ('" + login +
                                         "', '" + login + "@example.org', true) RETURNING id"));
  }
  // The item under the top menu's item, triggered; the frame of the tab it made current.
  template <class T>
  T* Open(const QString& top, const QString& caption) {
    QAction* parent = Form->FindMenuItem(top);
    EXPECT_NE(parent, nullptr) << top.toStdString();
    QMenu* menu = parent ? parent->menu<QMenu*>() : nullptr;
    if (!menu) return nullptr;
    Q_EMIT menu->aboutToShow();
    for (QAction* item : menu->actions())
      if (item->text() == caption) {
        item->trigger();
        QWidget* tab = Form->MainTabs->currentWidget();
        T* frame = tab ? tab->findChild<T*>() : nullptr;
        EXPECT_NE(frame, nullptr) << caption.toStdString();
        return frame;
      }
    ADD_FAILURE() << "no item " << caption.toStdString();
    return nullptr;
  }
  // A picture of the window with the page shown, kept for the record.
  void Keep(const QString& name) {
    Form->show();
    const QImage picture = kvtest::Snapshot(Form.get());
    const QString dir = kvtest::ScreenshotDir();
    EXPECT_TRUE(picture.save(QDir(dir).filePath(name + QStringLiteral(".png"))));
  }

  std::unique_ptr<Tf_kv_MainForm> Form;
  QStringList Errors, Infos, Questions;
  bool AnswerYes = true;
  QString FTag, FAdmin, FFieldCalc, FFieldName;
  int FBase = 0;
  bool FMadeEteCalc = false;

private:
  std::unique_ptr<TkvConnection> FConnection;
  std::unique_ptr<kvtest::TLoginSession> Session;
};

TEST_F(AdminPagesMenuTest, EachPageOpensLoadedInItsTab) {
  auto* mail = Open<TFr_kv_AdminEmailPage>(QStringLiteral("Администрирование"), QStringLiteral("Рассылка"));
  ASSERT_NE(mail, nullptr);
  EXPECT_GT(mail->TemplsTable->GetGrid()->Items()->Count(), 0);  // the test's template at least
  Keep(QStringLiteral("admin_mail_page"));
  mail->PagePages->setCurrentWidget(mail->Journal);
  Keep(QStringLiteral("admin_mail_journal"));

  auto* users = Open<TFr_kv_AdminUser>(QStringLiteral("Администрирование"), QStringLiteral("Пользователи"));
  ASSERT_NE(users, nullptr);
  EXPECT_GT(users->User->GetGrid()->Items()->Count(), 1);
  Keep(QStringLiteral("admin_users_page"));

  auto* ete = Open<Tfr_ete_it_model_test_>(QStringLiteral("Разработчику"), QStringLiteral("Индивидуально-поточная"));
  ASSERT_NE(ete, nullptr);
  EXPECT_EQ(ete->Plots().size(), 4);
  EXPECT_EQ(Form->MainTabs->tabText(Form->MainTabs->currentIndex()), QStringLiteral("ИП"));
  Form->show();
  ete->b_load->click();
  ete->b_draw->click();
  Keep(QStringLiteral("admin_ete_viewer"));

  auto* pol = Open<Tfr_pol_model_test_>(QStringLiteral("Разработчику"), QStringLiteral("Полевая"));
  ASSERT_NE(pol, nullptr);
  EXPECT_EQ(pol->cb_ofp->count(), 5);
  EXPECT_GE(pol->cb_calc->count(), 1);
  pol->cb_ofp->setCurrentIndex(pol->cb_ofp->findText(QStringLiteral("T")));
  const int calc = pol->cb_calc->findText(FFieldName);
  ASSERT_GE(calc, 0);
  pol->cb_calc->setCurrentIndex(calc);
  pol->cb_calc->activated(calc);
  pol->cb_time_select_button->click();
  Keep(QStringLiteral("admin_pol_viewer"));
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

}  // namespace adminpages_menu_test
