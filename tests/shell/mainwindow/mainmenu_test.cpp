// The main menu: rows from the server, the fixed and developer items, the frames the items
// open in tabs (once), and the unread count in the messages item.

#include "shell/mainwindow/kv_f_main.h"

#include <QAction>
#include <QCoreApplication>
#include <QPointer>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <memory>

#include <unistd.h>

#include "admin/kv_fr_messenger.h"
#include "calc/gui/kv_fr_combustiblesubstancetableview.h"
#include "calc/gui/kv_fr_mobilitygrouptableview.h"
#include "calc/kv_cat_combustiblesubstances.h"
#include "calc/kv_cat_mobilitygroups.h"
#include "admin/kv_messenger.h"
#include "core/kv_application.h"
#include "core/kv_mainthread.h"
#include "support/kv_db_connection.h"
#include "kv_test_menurows.h"
#include "support/kv_db_fixture.h"
#include "support/kv_test_messenger.h"
#include "models/legacy/u_j_functions.h"
#include "models/legacy/u_j_pg_db.h"
#include "shell/plugin/kv_framefactory.h"
#include "shell/mainwindow/kv_mainmenu.h"
#include "shell/mainwindow/kv_msgvisualeffects.h"
#include "ui/data/kv_useroptiontable.h"
#include "ui/kv_fr_useroptions.h"

namespace mainmenu_test {

Raraduru_menu Row(int32_t id, int32_t parent, const QString& title, const QString& key) {
  Raraduru_menu row;
  row.id = id;
  row.id_parent = parent;
  row.title = title;
  row.class_name = key;
  return row;
}

QStringList Captions(const QList<QAction*>& items) {
  QStringList out;
  for (const QAction* item : items) out << item->text();
  return out;
}

QStringList SubCaptions(const QAction* item) {
  const auto* menu = item ? item->menu<QMenu*>() : nullptr;
  return menu ? Captions(menu->actions()) : QStringList();
}

// Restores the application's and the older units' state a test changes.
class MenuTest : public ::testing::Test {
protected:
  void SetUp() override {
    FSavedLogin = login;
    FSavedUser = id_user;
    FSavedOnline = KvApplication()->Online();
    FSavedOffline = KvApplication()->Offline();
    FSavedAdmin = KvApplication()->IsAdmin();
    Form = std::make_unique<Tf_kv_MainForm>();
    ASSERT_NE(Form->MainTabs, nullptr);
  }
  void TearDown() override {
    Form.reset();
    login = FSavedLogin;
    id_user = FSavedUser;
    KvApplication()->SetConnected(FSavedOnline);
    KvApplication()->SetOffline(FSavedOffline);
    KvApplication()->SetIsAdmin(FSavedAdmin);
  }
  // The rows as the server would give them, with their items built.
  void BuildRows(std::vector<Raraduru_menu> rows) {
    Form->ClearMenuItems();
    Form->Menus().SetRows(std::move(rows));
    Form->BuildRowItems();
  }
  QAction* ItemOf(const QString& key) {
    const int32_t index = Form->Menus().IndexOfClass(key);
    return index < 0 ? nullptr : Form->Menus()[index].item;
  }
  QWidget* TabOf(const QString& key) {
    const int32_t index = Form->Menus().IndexOfClass(key);
    return index < 0 ? nullptr : Form->Menus()[index].tab;
  }

  std::unique_ptr<Tf_kv_MainForm> Form;

private:
  QString FSavedLogin, FSavedUser;
  bool FSavedOnline = false, FSavedOffline = false, FSavedAdmin = false;
};

TEST(MenuRowsTest, LookupsCompareKeysExactlyExceptFindByClass) {
  Raraduru_menus rows;
  rows.SetRows({Row(5, -1, QStringLiteral("Сообщения"), QStringLiteral("FF_MESSENGER")),
                Row(7, 5, QStringLiteral("Газы"), QStringLiteral("Tfr_ia_cs_gass_")),
                Row(9, -1, QStringLiteral("Пусто"), QString())});
  EXPECT_EQ(rows.IndexOfId(7), 1);
  EXPECT_EQ(rows.IndexOfId(8), -1);
  EXPECT_EQ(rows.IndexOfClass(QStringLiteral("Tfr_ia_cs_gass_")), 1);
  EXPECT_EQ(rows.IndexOfClass(QStringLiteral("TFR_IA_CS_GASS_")), -1);
  EXPECT_EQ(rows.IndexOfClass(QString()), -1);  // the row without a key is no match
  ASSERT_NE(rows.FindByClass(QStringLiteral("ff_messenger")), nullptr);
  EXPECT_EQ(rows.FindByClass(QStringLiteral("ff_messenger"))->id, 5);
  EXPECT_EQ(rows.FindByClass(QString()), nullptr);
  EXPECT_EQ(rows.IndexOfItem(nullptr), -1);
  EXPECT_EQ(rows.IndexOfTab(nullptr), -1);
  EXPECT_EQ(rows.TitleOfClass(QStringLiteral("Ff_Messenger"), QStringLiteral("x")), QStringLiteral("Сообщения"));
  EXPECT_EQ(rows.TitleOfClass(QStringLiteral("FF_NONE"), QStringLiteral("x")), QStringLiteral("x"));
  // no item yet: the default image
  EXPECT_EQ(rows.ImageOfClass(QStringLiteral("FF_MESSENGER"), -7), -7);
}

TEST(MenuRowsTest, ARebuiltMenuKeepsTheTabOfTheSameRow) {
  Raraduru_menus rows;
  QWidget tab;
  rows.SetRows({Row(1, -1, QStringLiteral("a"), QStringLiteral("Tfr_ia_cs_gass_")),
                Row(2, -1, QStringLiteral("b"), QStringLiteral("Tfr_ia_cs_liquids_"))});
  rows[0].tab = &tab;
  rows[1].tab = &tab;
  rows.SetRows({Row(1, -1, QStringLiteral("a"), QStringLiteral("Tfr_ia_cs_gass_")),
                Row(2, -1, QStringLiteral("b"), QStringLiteral("Tfr_ia_underlayers_"))});
  EXPECT_EQ(rows[0].tab, &tab);
  EXPECT_EQ(rows[1].tab, nullptr);  // another frame now: a tab of its own
}

TEST(MenuRowsTest, SelectTextQuotesTheUserId) {
  const QString text = Raraduru_menus::SelectText(QStringLiteral("a'b"));
  // deliberate change: the E form, which no standard_conforming_strings setting reads otherwise
  EXPECT_TRUE(text.contains(QStringLiteral("fnw_sys_menu_s (  E'a''b')")));
  EXPECT_TRUE(text.endsWith(QStringLiteral("ORDER BY id_parent ASC nulls first,sort,title;")));
}

TEST_F(MenuTest, FixedItemsDependOnConnectionLoginAndAdminFlag) {
  struct Case {
    bool online;
    QString login;
    bool admin;
    QStringList top;
  };
  const QString about = QStringLiteral("О программе"), exit = QStringLiteral("Выход");
  const Case cases[] = {
      {false, QStringLiteral("demo"), false,
       {QStringLiteral("Подключиться к ") + Tf_kv_MainForm::SiteName, QStringLiteral("Расчёты"), about, exit}},
      {true, QStringLiteral("demo"), false, {about, exit}},
      {true, QStringLiteral("tttfpzt"), false, {about, exit, QStringLiteral("Vizedav РП")}},
      {true, QStringLiteral("TTTFPZT"), false, {about, exit}},
      {true, QStringLiteral("admin"), true,
       {about, exit, QStringLiteral("Запросы"), QStringLiteral("Разработчику"), QStringLiteral("Подготовить обновления")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.login.toStdString() + (c.online ? " online" : " offline"));
    KvApplication()->SetConnected(c.online);
    if (!c.online) KvApplication()->SetOffline(true);
    KvApplication()->SetIsAdmin(c.admin);
    login = c.login;
    id_user.clear();
    Form->Menus().Clear();
    pg_db->set_show_errors(false);
    pg_db->set_port(QStringLiteral("1"));  // no server: the rows stay empty
    Form->BuildMenu();
    EXPECT_EQ(Captions(Form->menuBar()->actions()), c.top);
    if (!c.online) {
      EXPECT_EQ(SubCaptions(Form->FindMenuItem(QStringLiteral("Расчёты"))), QStringList{QStringLiteral("Рабочий каталог")});
    }
    if (c.admin) {
      EXPECT_EQ(SubCaptions(Form->FindMenuItem(QStringLiteral("Разработчику"))),
                (QStringList{QStringLiteral("Полевая"), QStringLiteral("Индивидуально-поточная"), QStringLiteral("Vizedav РП"),
                             QStringLiteral("Группы мобильности")}));
    }
  }
}

TEST_F(MenuTest, RowsNestUnderTheirParentsWithTheirImages) {
  BuildRows({Row(1, -1, QStringLiteral("Расчёты"), QString()),
             Row(10, -1, QStringLiteral("Справочники"), QString()),
             Row(2, 1, QStringLiteral("Рабочий каталог"), QStringLiteral("Tfr_files_")),
             Row(11, 10, QStringLiteral("Горючая нагрузка"), QStringLiteral("Tfr_combustible_substances_")),
             Row(12, 10, QStringLiteral("Газы"), QStringLiteral("Tfr_ia_cs_gass_")),
             Row(41, 40, QStringLiteral("Сирота"), QStringLiteral("Tfr_ia_cs_liquids_")),
             Row(50, 51, QStringLiteral("Круг 1"), QString()),
             Row(51, 50, QStringLiteral("Круг 2"), QString()),
             Row(60, -1, QStringLiteral("Сообщения"), QStringLiteral("FF_MESSENGER"))});
  EXPECT_EQ(Captions(Form->menuBar()->actions()),
            (QStringList{QStringLiteral("Расчёты"), QStringLiteral("Справочники"), QStringLiteral("Сообщения")}));
  EXPECT_EQ(SubCaptions(ItemOf(QStringLiteral("Tfr_files_"))), QStringList());
  EXPECT_EQ(SubCaptions(Form->Menus()[0].item), QStringList{QStringLiteral("Рабочий каталог")});
  EXPECT_EQ(SubCaptions(Form->Menus()[1].item),
            (QStringList{QStringLiteral("Горючая нагрузка"), QStringLiteral("Газы")}));
  // a row of the catalogue table gives its parent an image; the last such row wins
  EXPECT_EQ(KvItemImage(Form->Menus()[0].item), 1);
  EXPECT_EQ(KvItemImage(Form->Menus()[1].item), 5);
  EXPECT_EQ(KvItemImage(ItemOf(QStringLiteral("Tfr_files_"))), 2);
  EXPECT_EQ(KvItemImage(ItemOf(QStringLiteral("FF_MESSENGER"))), 14);
  EXPECT_EQ(Form->MessagesItem, ItemOf(QStringLiteral("FF_MESSENGER")));
  EXPECT_EQ(Form->Menus().ImageOfClass(QStringLiteral("ff_messenger"), -1), 14);
  // an orphan and a loop of parents are shown nowhere
  EXPECT_EQ(Form->FindMenuItem(QStringLiteral("Сирота")), nullptr);
  EXPECT_EQ(Form->FindMenuItem(QStringLiteral("Круг 1")), nullptr);
  // rebuilding deletes the old items
  QPointer<QAction> old = ItemOf(QStringLiteral("Tfr_files_"));
  Form->ClearMenuItems();
  EXPECT_TRUE(old.isNull());
  EXPECT_TRUE(Form->menuBar()->actions().isEmpty());
  EXPECT_EQ(Form->MessagesItem, nullptr);
}

TEST_F(MenuTest, AnItemOpensItsFrameInOneTabAndAParentOnShowingItsSubmenu) {
  int made = 0;
  const QString liquids = QStringLiteral("Tfr_ia_cs_liquids_");
  TkvFrameFactory::Instance().Register(liquids, [&made](QWidget* tab) -> QWidget* {
    ++made;
    return new QLabel(QStringLiteral("жидкости"), tab);
  });
  BuildRows({Row(13, -1, QStringLiteral("Газы"), QStringLiteral("Tfr_ia_cs_gass_")),
             Row(14, 13, QStringLiteral("Жидкости"), liquids),
             Row(15, 13, QStringLiteral("Регистр"), QStringLiteral("TFR_IA_CS_GASS_")),
             Row(16, 13, QStringLiteral("Чужой"), QStringLiteral("Tfr_unknown_")),
             Row(17, 13, QStringLiteral("Вещества"), QStringLiteral("FF_INDUSTRIAL_ACCIDENT_COMB_SUBSTANCE"))});
  QTabWidget* tabs = Form->MainTabs;
  const int before = tabs->count();

  // Qt gives a parent item no click: showing its submenu opens its frame
  QAction* parent = ItemOf(QStringLiteral("Tfr_ia_cs_gass_"));
  ASSERT_NE(parent->menu<QMenu*>(), nullptr);
  Q_EMIT parent->menu<QMenu*>()->aboutToShow();
  QWidget* gasTab = TabOf(QStringLiteral("Tfr_ia_cs_gass_"));
  ASSERT_NE(gasTab, nullptr);
  EXPECT_EQ(tabs->currentWidget(), gasTab);
  EXPECT_EQ(tabs->tabText(tabs->indexOf(gasTab)), QStringLiteral("Газы"));
  // a key of the table without a registered frame: a placeholder page
  ASSERT_EQ(gasTab->findChildren<QLabel*>().size(), 1);
  EXPECT_TRUE(TkvFrameFactory::IsPlaceholder(gasTab->findChildren<QLabel*>().front()));

  QAction* item = ItemOf(liquids);
  item->trigger();
  QWidget* liquidTab = TabOf(liquids);
  ASSERT_NE(liquidTab, nullptr);
  item->trigger();
  EXPECT_EQ(made, 1);
  EXPECT_EQ(tabs->count(), before + 2);
  // a closed tab is hidden; choosing the item again shows the same tab and frame
  tabs->setTabVisible(tabs->indexOf(liquidTab), false);
  item->trigger();
  EXPECT_EQ(made, 1);
  EXPECT_EQ(TabOf(liquids), liquidTab);
  EXPECT_TRUE(tabs->isTabVisible(tabs->indexOf(liquidTab)));
  EXPECT_EQ(tabs->currentWidget(), liquidTab);

  // a key differing in letter case and a key outside the table open nothing
  for (const char* key : {"TFR_IA_CS_GASS_", "Tfr_unknown_"}) {
    ItemOf(QString::fromLatin1(key))->trigger();
    EXPECT_EQ(TabOf(QString::fromLatin1(key)), nullptr) << key;
  }
  EXPECT_EQ(tabs->count(), before + 2);
  // accepted without a frame: an empty tab
  ItemOf(QStringLiteral("FF_INDUSTRIAL_ACCIDENT_COMB_SUBSTANCE"))->trigger();
  QWidget* empty = TabOf(QStringLiteral("FF_INDUSTRIAL_ACCIDENT_COMB_SUBSTANCE"));
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->findChildren<QWidget*>().isEmpty());
  TkvFrameFactory::Instance().Unregister(liquids);
}

TEST_F(MenuTest, FixedHandlersKeepOneTabEachAndOpenTheRegisteredFrames) {
  Form->OpenQueries();
  QWidget* tab = Form->FixedTab(KvFrameKey::Queries);
  ASSERT_NE(tab, nullptr);
  const int count = Form->MainTabs->count();
  Form->MainTabs->setTabVisible(Form->MainTabs->indexOf(tab), false);
  Form->OpenQueries();
  EXPECT_EQ(Form->FixedTab(KvFrameKey::Queries), tab);
  EXPECT_EQ(Form->MainTabs->count(), count);
  EXPECT_EQ(Form->MainTabs->currentWidget(), tab);
  EXPECT_EQ(Form->MainTabs->tabText(Form->MainTabs->indexOf(tab)), QStringLiteral("Запросы"));
  // the layers below the shell bring their frames; subsystems register the others
  for (const QString& key : {QStringLiteral("Tfr_combustible_substances_"), KvFrameKey::MobilityGroups,
                             KvFrameKey::UserOptions, KvFrameKey::Messenger, KvFrameKey::Queries})
    EXPECT_TRUE(TkvFrameFactory::Instance().Has(key)) << key.toStdString();

  // the working directory: its row gets the tab
  KvApplication()->SetConnected(true);
  BuildRows({Row(2, -1, QStringLiteral("Рабочий каталог"), QStringLiteral("Tfr_files_"))});
  ItemOf(QStringLiteral("Tfr_files_"))->trigger();
  ASSERT_NE(Form->WorkFilesTab, nullptr);
  EXPECT_EQ(TabOf(QStringLiteral("Tfr_files_")), Form->WorkFilesTab);
  EXPECT_EQ(Form->MainTabs->currentWidget(), Form->WorkFilesTab);
}

TEST_F(MenuTest, UnreadCountShowsInTheMessagesItemAndTab) {
  BuildRows({Row(41, -1, QStringLiteral("Сообщения"), QStringLiteral("FF_MESSENGER"))});
  ASSERT_NE(Form->MessagesItem, nullptr);
  auto* page = new QWidget(Form->MainTabs);
  Form->MainTabs->addTab(page, QStringLiteral("Сообщения##"));
  Form->MessagesTab = page;
  const int index = Form->MainTabs->indexOf(page);

  const auto connection = kvtest::UnreachableConnection();
  TkvMessenger messenger;
  messenger.SetConnection(connection.get());
  messenger.SetUserId(QStringLiteral("de000000-0000-4000-8000-000000000001"));
  messenger.Start();
  TkvMsgVisualEffects effects(Form.get());
  EXPECT_TRUE(effects.Detached());
  effects.SetMessenger(&messenger);  // attaching shows the current count
  EXPECT_FALSE(effects.Detached());
  EXPECT_EQ(Form->MessagesItem->text(), QStringLiteral("Сообщения"));
  EXPECT_EQ(Form->MainTabs->tabText(index), QStringLiteral("Сообщения"));

  kvtest::GiveMessengerUnread(messenger, 12);
  EXPECT_EQ(Form->MessagesItem->text(), QStringLiteral("Сообщения (12)"));
  EXPECT_EQ(Form->MainTabs->tabText(index), QStringLiteral("Сообщения (12)"));
  EXPECT_EQ(KvItemImage(Form->MessagesItem), 14);
  // code 2 changes nothing here
  Form->MessagesItem->setText(QStringLiteral("x"));
  messenger.NotifyClients(KvMessengerCode::Delivered);
  EXPECT_EQ(Form->MessagesItem->text(), QStringLiteral("x"));
  // detached: the plain title, although messages are unread
  effects.SetMessenger(nullptr);
  EXPECT_TRUE(effects.Detached());
  EXPECT_EQ(Form->MessagesItem->text(), QStringLiteral("Сообщения"));
  EXPECT_EQ(messenger.UnreadCount(), 12);
  Form->MessagesTab = nullptr;
}

TEST_F(MenuTest, TheMessagesRowOpensTheMessengerTabWithTheUnreadCount) {
  const QString savedUser = KvApplication()->UserId();
  TkvConnection* savedConnection = KvApplication()->Connection();
  const auto connection = kvtest::UnreachableConnection();
  KvApplication()->SetConnectionService(connection.get());
  KvApplication()->SetUserId(QStringLiteral("de000000-0000-4000-8000-000000000001"));
  BuildRows({Row(40, -1, QStringLiteral("Сервис"), QString()), Row(41, 40, QStringLiteral("Почта"), QStringLiteral("FF_MESSENGER"))});
  ItemOf(QStringLiteral("FF_MESSENGER"))->trigger();
  ASSERT_NE(Form->Messenger, nullptr);
  ASSERT_NE(Form->MessagesTab, nullptr);
  EXPECT_EQ(TabOf(QStringLiteral("FF_MESSENGER")), Form->MessagesTab);
  auto* frame = dynamic_cast<TFr_kv_Messenger*>(Form->MessengerFrame);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->Messenger(), Form->Messenger);
  QTabWidget* tabs = Form->MainTabs;
  EXPECT_EQ(tabs->currentWidget(), Form->MessagesTab);
  kvtest::GiveMessengerUnread(*Form->Messenger, 3);
  EXPECT_EQ(tabs->tabText(tabs->indexOf(Form->MessagesTab)), QStringLiteral("Почта (3)"));
  EXPECT_EQ(Form->MessagesItem->text(), QStringLiteral("Почта (3)"));
  // choosing it again keeps the one tab and frame
  const int count = tabs->count();
  ItemOf(QStringLiteral("FF_MESSENGER"))->trigger();
  EXPECT_EQ(tabs->count(), count);
  EXPECT_EQ(Form->MessengerFrame, frame);
  KvApplication()->SetUserId(savedUser);
  Form->StopMessenger();
  KvApplication()->SetConnectionService(savedConnection);
}

// Against the stand-in: rows of the user's feature keys only, in the server's order.
class MenuServerTest : public kvtest::MenuRowsTest {
protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped()) return;
    PrepareRows("5e000000", "FF_MENU_TEST", 900000);
    AddRows({{1, 0, "Б", "", 2, ""},
             {2, 0, "А", "", 2, ""},
             {3, 1, "Газы", "Tfr_ia_cs_gass_", 1, ""},
             {4, 0, "Чужое", "FF_ADMIN_USER", 0, "_OTHER"}});
  }
};

TEST_F(MenuServerTest, LoadGivesTheUsersRowsInServerOrderAndTheFormBuildsThem) {
  const QString savedUser = id_user, savedLogin = login;
  const bool savedOnline = KvApplication()->Online();
  {
    Tf_kv_MainForm form;
    const auto connection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-menu"));
    connection->SetSessionUser(FUser);  // as his login bound it: the menu is given to him only
    form.ConnectLegacyUnits(connection.get(), FUser, QStringLiteral("menu_test"));
    KvApplication()->SetConnected(true);
    form.BuildMenu();
    Raraduru_menus& rows = form.Menus();
    QStringList mine;
    for (int32_t i = 0; i < rows.Count(); ++i)
      if (rows[i].id >= FBase && rows[i].id < FBase + 10) mine << rows[i].title;
    // top-level rows first, then by sort value and title; the other key's row is not given
    EXPECT_EQ(mine, (QStringList{QStringLiteral("А"), QStringLiteral("Б"), QStringLiteral("Газы")}));
    // the test's own row: a demo menu has one of that class too
    const auto ownGas = [this, &rows] {
      for (int32_t i = 0; i < rows.Count(); ++i)
        if (rows[i].id == FBase + 3 && rows[i].class_name == QLatin1String("Tfr_ia_cs_gass_")) return i;
      return -1;
    };
    const int32_t gas = ownGas();
    ASSERT_GE(gas, 0);
    EXPECT_EQ(rows[gas].id_parent, FBase + 1);
    QAction* parent = form.FindMenuItem(QStringLiteral("Б"));
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(SubCaptions(parent), QStringList{QStringLiteral("Газы")});
    EXPECT_NE(form.FindMenuItem(QStringLiteral("Выход")), nullptr);
    // a rebuilt menu (a reconnect) opens the tab the row had, not a second one
    rows[gas].item->trigger();
    QWidget* tab = rows[gas].tab;
    ASSERT_NE(tab, nullptr);
    const int tabs = form.MainTabs->count();
    form.BuildMenu();
    const int32_t again = ownGas();
    ASSERT_GE(again, 0);
    EXPECT_EQ(rows[again].tab, tab);
    rows[again].item->trigger();
    EXPECT_EQ(form.MainTabs->count(), tabs);
  }
  id_user = savedUser;
  login = savedLogin;
  KvApplication()->SetConnected(savedOnline);
}

// Through the menu item "Сообщения": the messenger loads the user's dialogs, and the tab
// caption shows the unread count (a contact request waits for him).
TEST_F(MenuServerTest, TheMessagesItemShowsTheUnreadCountInItsTab) {
  const std::string pid = std::to_string(::getpid());
  Scalar("INSERT INTO sh_admin.tbl_users (id, login) VALUES ('" + FUser.toStdString() + "', 'menu_msg_" + pid +
         "') ON CONFLICT DO NOTHING");
  const std::string other =
      Scalar("INSERT INTO sh_admin.tbl_users (login) VALUES ('menu_msg_b_" + pid + "') RETURNING id");
  Scalar("SELECT sh_messages.fn_kv_dialog_tp1_i('" + other + "', 'menu_msg_" + pid + "', 'Здравствуйте!')");
  AddRows({{5, 0, "Сервис", "", 1, ""}, {6, 5, "Сообщения", "FF_MESSENGER", 1, ""}});
  TkvApplication* app = KvApplication();
  const QString savedUser = app->UserId(), savedLogin = app->Login();
  const QString savedLegacyUser = id_user, savedLegacyLogin = login;
  const bool savedOnline = app->Online();
  TkvConnection* savedConnection = app->Connection();
  {
    const auto connection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-menu-messages"));
    connection->SetSessionUser(FUser);
    app->SetConnectionService(connection.get());
    app->SetUserId(FUser);
    app->SetLogin(QString::fromStdString("menu_msg_" + pid));
    Tf_kv_MainForm form;
    form.ConnectLegacyUnits(connection.get(), FUser, QStringLiteral("menu_test"));
    app->SetConnected(true);
    form.BuildMenu();
    ASSERT_NE(form.MessagesItem, nullptr);
    form.MessagesItem->trigger();
    ASSERT_NE(form.MessagesTab, nullptr);
    QTabWidget* tabs = form.MainTabs;
    const auto caption = [&] { return tabs->tabText(tabs->indexOf(form.MessagesTab)); };
    EXPECT_TRUE(WaitServing([&] { return caption() == QStringLiteral("Сообщения (1)"); }, 15000))
        << caption().toStdString();
    auto* frame = dynamic_cast<TFr_kv_Messenger*>(form.MessengerFrame);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->RowCount(), 1);
    form.StopMessenger();
    app->SetConnectionService(savedConnection);
  }
  app->SetUserId(savedUser);
  app->SetLogin(savedLogin);
  id_user = savedLegacyUser;
  login = savedLegacyLogin;
  app->SetConnected(savedOnline);
  Scalar("DELETE FROM sh_admin.tbl_users WHERE id IN ('" + FUser.toStdString() + "', '" + other + "')");
}

}  // namespace mainmenu_test

namespace mainmenu_test {

// The frames of the layers below the shell are real: bound to the application's catalogues
// and option table, each made once.
TEST_F(MenuServerTest, CataloguesAndOptionsOpenTheirRealFrames) {
  const auto connection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-menu-frames"));
  // the catalogues are made on first use with the application's connection: a fresh
  // application object now, and none holding this connection after the test
  struct FreshApplication {
    FreshApplication() { FreeKvApplication(); }
    ~FreshApplication() { FreeKvApplication(); }
  } fresh;
  TkvApplication* app = KvApplication();
  app->SetConnectionService(connection.get());
  app->SetUserOptionsService(app->Adopt(new TkvUserOptionTable()));
  app->SetConnected(true);
  {
    Tf_kv_MainForm form;
    form.OpenMobilityGroups();
    QWidget* tab = form.FixedTab(KvFrameKey::MobilityGroups);
    ASSERT_NE(tab, nullptr);
    auto* groups = tab->findChild<TFr_kv_MobilityGroupTableView*>();
    ASSERT_NE(groups, nullptr);
    EXPECT_EQ(groups->GetTable(), GetMobilityGroups(false));
    EXPECT_TRUE(groups->GetTable()->GetActive());

    form.OpenUserOptions();
    ASSERT_NE(form.FixedTab(KvFrameKey::UserOptions), nullptr);
    auto* options = form.FixedTab(KvFrameKey::UserOptions)->findChild<TFr_kv_UserOptions*>();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->OptionTable(), app->UserOptions());
    EXPECT_TRUE(options->IsLoaded());

    // one catalogue view: a second row of its key gets an empty tab
    form.Menus().SetRows({Row(1, -1, QStringLiteral("Горючая нагрузка"), QStringLiteral("Tfr_combustible_substances_")),
                          Row(2, -1, QStringLiteral("Ещё раз"), QStringLiteral("Tfr_combustible_substances_"))});
    form.BuildRowItems();
    form.Menus()[0].item->trigger();
    auto* view = dynamic_cast<TFr_kv_CombustibleSubstanceTableView*>(form.CombustibleView);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->parentWidget(), form.Menus()[0].tab);
    EXPECT_EQ(view->GetTable(), GetCombustibleSubstances(false));
    form.Menus()[1].item->trigger();
    ASSERT_NE(form.Menus()[1].tab, nullptr);
    EXPECT_TRUE(form.Menus()[1].tab->findChildren<QWidget*>().isEmpty());
    EXPECT_EQ(form.CombustibleView, view);
  }
}

}  // namespace mainmenu_test
