// The main form's work area: closing hides a tab and keeps its frame, the close button sits on
// the active tab, the active tab sets the help context, and the tabs file reopens the last
// run's tabs through the menu's handlers with the right one active.

#include "shell/mainwindow/kv_f_main.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "core/kv_application.h"
#include "models/legacy/u_j_functions.h"
#include "models/legacy/u_j_pg_db.h"
#include "shell/mainwindow/kv_mainmenu.h"
#include "shell/mainwindow/kv_tabsfile.h"
#include "support/kv_db_connection.h"
#include "kv_test_menurows.h"
#include "support/kv_db_fixture.h"

namespace main_tabs_test {

class RefreshCounter : public QWidget {
  Q_OBJECT
public:
  using QWidget::QWidget;
  int Refreshes = 0;
  Q_INVOKABLE void Refresh() { ++Refreshes; }
};

// A main form with menu rows whose items are real menu items. Rows of the frame table run the
// form's MenuItemClick; a row given its own handler runs that one instead.
struct Rig {
  std::unique_ptr<Tf_kv_MainForm> form = std::make_unique<Tf_kv_MainForm>();

  struct Row {
    QString title, className;
    std::function<void(Tf_kv_MainForm*, int row)> handler = {};  // none: menuHandler
    Tf_kv_MainForm::MenuHandler menuHandler = &Tf_kv_MainForm::MenuItemClick;
  };

  explicit Rig(const QList<Row>& rows) {
    std::vector<Raraduru_menu> list;
    for (int i = 0; i < rows.size(); ++i) {
      Raraduru_menu row;
      row.id = i + 1;
      row.title = rows[i].title;
      row.class_name = rows[i].className;
      list.push_back(row);
    }
    form->Menus().SetRows(std::move(list));
    for (int i = 0; i < rows.size(); ++i) {
      QAction* item = nullptr;
      if (rows[i].handler) {
        item = form->AddMenuItem(nullptr, -1, nullptr, rows[i].title);
        Tf_kv_MainForm* f = form.get();
        auto handler = rows[i].handler;
        QObject::connect(item, &QAction::triggered, f, [f, handler, i] { handler(f, i); });
      } else {
        item = form->AddMenuItem(nullptr, -1, rows[i].menuHandler, rows[i].title);
      }
      form->Menus()[i].item = item;
    }
  }

  QTabWidget* Tabs() const { return form->MainTabs; }
  void Click(const QString& className) { form->Menus()[form->Menus().IndexOfClass(className)].item->trigger(); }
  QWidget* TabOf(const QString& className) { return form->Menus()[form->Menus().IndexOfClass(className)].tab; }
  void Activate(QWidget* page) { Tabs()->setCurrentWidget(page); }

  // captions of the visible tabs in order
  QStringList VisibleTabs() const {
    QStringList captions;
    for (int i = 0; i < Tabs()->count(); ++i)
      if (Tabs()->isTabVisible(i)) captions << Tabs()->tabText(i);
    return captions;
  }
  QString ActiveCaption() const { return Tabs()->tabText(Tabs()->currentIndex()); }

  QWidget* CloseButtonOn(int index) const {
    QTabBar* bar = Tabs()->tabBar();
    const auto side = static_cast<QTabBar::ButtonPosition>(
        bar->style()->styleHint(QStyle::SH_TabBar_CloseButtonPosition, nullptr, bar));
    return bar->tabButton(index, side);
  }
};

// A handler standing for a frame that selects the item the tabs file names: it makes its page
// once, its frame publishes the selection, and it notes the restored text it was opened with.
Rig::Row SelectingRow(const QString& title, const QString& className, int slot, QStringList* seen) {
  return {title, className, [title, slot, seen](Tf_kv_MainForm* form, int row) {
            QWidget*& tab = form->Menus()[row].tab;
            if (!tab) {
              tab = new QWidget(form->MainTabs);
              auto* frame = new QWidget(tab);
              frame->setProperty("SelectedId", form->RestoreTexts[slot]);
              if (seen) seen->append(form->RestoreTexts[slot]);
            }
            form->ShowTab(tab, title);
          }};
}

void SetSelection(QWidget* page, const QString& id) {
  for (QObject* child : page->children())
    if (child->property("SelectedId").isValid()) child->setProperty("SelectedId", id);
}

// Sets the application connected and puts the flags back afterwards.
struct ConnectedForTheTest {
  TkvApplication* app = KvApplication();
  const bool wasOnline = app->Online(), wasOffline = app->Offline();
  ConnectedForTheTest() { app->SetConnected(true); }
  ~ConnectedForTheTest() {
    app->SetOffline(wasOffline);
    app->SetConnected(wasOnline);
  }
};

const QString Shared = QStringLiteral("Tfr_files_shared_");
const QString Gas = QStringLiteral("Tfr_ia_cs_gass_");
const QString Literature = QStringLiteral("FF_INDUSTRIAL_ACCIDENT_LITERATURE");
const QString Underlayers = QStringLiteral("Tfr_ia_underlayers_");
const QString Files = QStringLiteral("Tfr_files_");

TEST(MainTabsTest, ClosingHidesTheActiveTabKeepsItsFrameAndMovesTheCloseButton) {
  Rig rig({{QStringLiteral("Общие файлы"), Shared},
           {QStringLiteral("Газы"), Gas},
           {QStringLiteral("Литература"), Literature}});
  EXPECT_TRUE(rig.Tabs()->isHidden());
  for (const QString& key : {Shared, Gas, Literature}) rig.Click(key);
  ASSERT_EQ(rig.Tabs()->count(), 3);
  EXPECT_FALSE(rig.Tabs()->isHidden());
  EXPECT_EQ(rig.ActiveCaption(), QStringLiteral("Литература"));
  ASSERT_NE(rig.form->p_close, nullptr);
  EXPECT_EQ(rig.CloseButtonOn(2), rig.form->p_close);
  EXPECT_EQ(rig.CloseButtonOn(0), nullptr);
  EXPECT_FALSE(rig.form->p_close->isHidden());
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(rig.Tabs()->tabText(i).contains(QStringLiteral("##")));

  // the close button, then the popup's item, each hide the active tab
  QPointer<QWidget> literature = rig.TabOf(Literature);
  QPointer<QWidget> literatureFrame = literature->findChild<QWidget*>();
  ASSERT_FALSE(literatureFrame.isNull());
  rig.form->p_close->click();
  EXPECT_EQ(rig.VisibleTabs(), (QStringList{QStringLiteral("Общие файлы"), QStringLiteral("Газы")}));
  EXPECT_FALSE(literature.isNull());
  EXPECT_FALSE(literatureFrame.isNull());
  EXPECT_EQ(rig.Tabs()->indexOf(literature), 2);
  EXPECT_EQ(rig.CloseButtonOn(rig.Tabs()->currentIndex()), rig.form->p_close);
  EXPECT_EQ(rig.CloseButtonOn(2), nullptr);

  Q_EMIT rig.Tabs()->tabBar()->customContextMenuRequested(QPoint(1, 1));
  EXPECT_TRUE(rig.form->pm_pc->isVisible());
  rig.form->pm_pc->hide();
  rig.form->n_close->trigger();
  EXPECT_EQ(rig.VisibleTabs().size(), 1);
  rig.form->n_closeClick();
  // no tab left: the whole area and the button hide
  EXPECT_TRUE(rig.VisibleTabs().isEmpty());
  EXPECT_TRUE(rig.Tabs()->isHidden());
  EXPECT_TRUE(!rig.form->p_close || rig.form->p_close->isHidden());
  EXPECT_EQ(rig.Tabs()->count(), 3);

  // the menu item shows the same tab with the same frame again
  rig.Click(Literature);
  EXPECT_FALSE(rig.Tabs()->isHidden());
  EXPECT_EQ(rig.Tabs()->currentWidget(), literature.data());
  EXPECT_EQ(rig.TabOf(Literature), literature.data());
  EXPECT_EQ(literature->findChild<QWidget*>(), literatureFrame.data());
  EXPECT_EQ(rig.VisibleTabs(), QStringList{QStringLiteral("Литература")});
  ASSERT_NE(rig.form->p_close, nullptr);
  EXPECT_EQ(rig.CloseButtonOn(rig.Tabs()->currentIndex()), rig.form->p_close);
  EXPECT_FALSE(rig.form->p_close->isHidden());
}

TEST(MainTabsTest, TheActiveTabSetsTheHelpContextAndRefreshesTheKnowledgeBaseViews) {
  Rig rig({{QStringLiteral("Рабочий каталог"), Files, SelectingRow(QStringLiteral("Рабочий каталог"), Files, 0, nullptr).handler},
           {QStringLiteral("Общие файлы"), Shared},
           {QStringLiteral("Вещества"), QStringLiteral("Tfr_combustible_substances_")},
           {QStringLiteral("Газы"), Gas},
           {QStringLiteral("Литература"), Literature},
           {QStringLiteral("Мероприятия"), QStringLiteral("FF_INDUSTRIAL_ACCIDENT_ACTIVITY")},
           {QStringLiteral("Вещества РП"), QStringLiteral("FF_INDUSTRIAL_ACCIDENT_COMB_SUBSTANCE")}});
  struct Case {
    QString className;
    int help;
  };
  const Case cases[] = {{Files, 1016},
                        {Shared, 0},
                        {QStringLiteral("Tfr_combustible_substances_"), 1190},
                        {Gas, 1000},
                        {Literature, 0},
                        {QStringLiteral("FF_INDUSTRIAL_ACCIDENT_ACTIVITY"), 0},
                        {QStringLiteral("FF_INDUSTRIAL_ACCIDENT_COMB_SUBSTANCE"), 0}};
  for (const Case& c : cases) rig.Click(c.className);
  // a tab no row owns
  auto* reports = new QWidget;
  auto* view = new RefreshCounter(reports);
  rig.form->ReportPartsView = view;
  rig.form->ShowTab(reports, QStringLiteral("Разделы отчетов и ТПБ"));
  EXPECT_EQ(rig.form->MainTabsHelpContext, 1000);
  EXPECT_EQ(view->Refreshes, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.className.toStdString());
    rig.Activate(rig.TabOf(c.className));
    EXPECT_EQ(rig.form->MainTabsHelpContext, c.help);
  }
  EXPECT_EQ(view->Refreshes, 1);
  rig.Activate(reports);
  EXPECT_EQ(view->Refreshes, 2);
  EXPECT_EQ(rig.form->MainTabsHelpContext, 1000);
  // closing every tab leaves the default
  rig.Activate(rig.TabOf(Files));
  while (rig.form->HasVisibleTab()) rig.form->n_closeClick();
  EXPECT_EQ(rig.form->MainTabsHelpContext, 1000);
  EXPECT_TRUE(rig.Tabs()->isHidden());
}

TEST(MainTabsTest, TabsReturnAfterARestartWithTheSameOneActive) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("9.9.9.9_tabs.kvf"));
  // the working directory's row is bound to its tab only when connected
  const ConnectedForTheTest connected;
  QStringList seen;
  const QList<Rig::Row> rows = {{QStringLiteral("Рабочий каталог"), Files, {}, &Tf_kv_MainForm::OpenWorkingDirectory},
                                SelectingRow(QStringLiteral("Общие файлы"), Shared, 1, &seen),
                                {QStringLiteral("Газы"), Gas},
                                {QStringLiteral("Литература"), Literature},
                                {QStringLiteral("Подстилающие"), Underlayers}};
  {
    Rig rig(rows);
    rig.form->OpenAbout();  // a tab no row owns: written with an empty class name
    for (const QString& key : {Files, Gas, Shared, Literature, Underlayers}) rig.Click(key);
    rig.TabOf(Files)->setProperty("SelectedId", QStringLiteral("папка-1"));
    SetSelection(rig.TabOf(Shared), QStringLiteral("общий-7"));
    // a hidden tab before the active one is not written
    rig.Activate(rig.TabOf(Gas));
    rig.form->n_closeClick();
    rig.Activate(rig.TabOf(Literature));
    rig.form->SaveTabs(path);
  }
  ASSERT_TRUE(QFile::exists(path));
  seen.clear();

  // the next user's menu lacks the shared files: that entry is skipped, its selection read
  QList<Rig::Row> next = rows;
  next.removeAt(1);
  Rig rig(next);
  rig.form->RestoreTabs(path);
  EXPECT_EQ(rig.VisibleTabs(), (QStringList{QStringLiteral("Рабочий каталог"), QStringLiteral("Литература"),
                                            QStringLiteral("Подстилающие")}));
  EXPECT_EQ(rig.ActiveCaption(), QStringLiteral("Литература"));
  EXPECT_TRUE(seen.isEmpty());
  EXPECT_EQ(rig.TabOf(Files), rig.form->WorkFilesTab);
  EXPECT_EQ(rig.form->RestoreTexts[0], QStringLiteral("папка-1"));
  EXPECT_EQ(rig.form->RestoreTexts[1], QStringLiteral("общий-7"));
  EXPECT_TRUE(QFile::exists(path));
  EXPECT_EQ(rig.CloseButtonOn(rig.Tabs()->currentIndex()), rig.form->p_close);

  // a selecting frame gets its restored id before it opens
  Rig again({{QStringLiteral("Газы"), Gas}, SelectingRow(QStringLiteral("Общие файлы"), Shared, 1, &seen)});
  TkvTabsFile file;
  file.Entries = {{Gas, {}}, {Shared, QStringLiteral("общий-8")}};
  file.ActivePage = 0;
  ASSERT_TRUE(file.Save(path));
  again.form->RestoreTabs(path);
  EXPECT_EQ(seen, QStringList{QStringLiteral("общий-8")});
  EXPECT_EQ(again.ActiveCaption(), QStringLiteral("Газы"));
}

TEST(MainTabsTest, RestoringAnAboutOnlyFileReopensNothing) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("tabs.kvf"));
  {
    Rig rig({{QStringLiteral("Газы"), Gas}});
    rig.form->OpenAbout();
    rig.form->SaveTabs(path);
  }
  TkvTabsFile file;
  ASSERT_EQ(file.Load(path), TkvTabsFile::TReadResult::Ok);
  EXPECT_EQ(file.Entries, (QList<TkvTabsFileEntry>{{}}));
  EXPECT_EQ(file.ActivePage, 0);
  Rig rig({{QStringLiteral("Газы"), Gas}});
  rig.form->RestoreTabs(path);
  EXPECT_EQ(rig.Tabs()->count(), 0);
  EXPECT_TRUE(rig.Tabs()->isHidden());

  // nothing open: nothing written
  QFile::remove(path);
  rig.form->SaveTabs(path);
  EXPECT_FALSE(QFile::exists(path));
}

TEST(MainTabsTest, ADamagedTabsFileIsRefusedSafelyAndDeleted) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("tabs.kvf"));
  TkvTabsFile whole;
  whole.Entries = {{Gas, {}}, {Literature, {}}, {Underlayers, {}}};
  whole.ActivePage = 0;
  const QByteArray bytes = whole.ToBytes();
  const QList<Rig::Row> rows = {{QStringLiteral("Газы"), Gas},
                                {QStringLiteral("Литература"), Literature},
                                {QStringLiteral("Подстилающие"), Underlayers}};
  struct Case {
    const char* name;
    QByteArray bytes;
    QStringList reopened;
    QString active;
  };
  // cut inside the third entry: the first two reopen, the active one is never read
  const Case cases[] = {
      {"cut short", bytes.left(bytes.size() - 10), {QStringLiteral("Газы"), QStringLiteral("Литература")},
       QStringLiteral("Литература")},
      {"other magic", QByteArray("\xFF") + bytes.mid(1), {}, {}},
      {"negative count", bytes.left(8) + QByteArray("\xFF\xFF\xFF\xFF") + bytes.mid(12), {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      QFile out(path);
      ASSERT_TRUE(out.open(QIODevice::WriteOnly));
      out.write(c.bytes);
    }
    Rig rig(rows);
    rig.form->RestoreTabs(path);
    EXPECT_EQ(rig.VisibleTabs(), c.reopened);
    if (!c.active.isEmpty()) {
      EXPECT_EQ(rig.ActiveCaption(), c.active);
    }
    EXPECT_FALSE(QFile::exists(path));
  }
}

TEST(MainTabsTest, ARowThatFailsToOpenDoesNotStopTheOthers) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("tabs.kvf"));
  TkvTabsFile file;
  file.Entries = {{Gas, {}}, {QStringLiteral("Tfr_broken_"), {}}, {Literature, {}}};
  file.ActivePage = 2;
  ASSERT_TRUE(file.Save(path));
  Rig rig({{QStringLiteral("Газы"), Gas},
           // its frame failed to open (the handler showed the error; an exception escaping a
           // slot is not thrown here: Qt's frames, built without exceptions, would leak)
           {QStringLiteral("Сломанная"), QStringLiteral("Tfr_broken_"), [](Tf_kv_MainForm*, int) {}},
           {QStringLiteral("Литература"), Literature}});
  rig.form->RestoreTabs(path);
  EXPECT_EQ(rig.VisibleTabs(), (QStringList{QStringLiteral("Газы"), QStringLiteral("Литература")}));
  EXPECT_EQ(rig.ActiveCaption(), QStringLiteral("Литература"));
}

TEST(MainTabsTest, TheTabsFileIsOnePerProgramVersionInTheDataFolder) {
  const QString saved = exe_version;
  exe_version = QStringLiteral("5.0.0.1");
  EXPECT_EQ(Tf_kv_MainForm::TabsFilePath(), KvApplication()->DataFolder() + QStringLiteral("5.0.0.1_tabs.kvf"));
  exe_version = saved;
}

// The user's menu from the stand-in, built by the form: the tabs of one run come back in the
// next with the one that was active.
class MainTabsServerTest : public kvtest::MenuRowsTest {
protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped()) return;
    PrepareRows("7a000000", "FF_TABS_TEST", 700000);
    AddRows({{1, 0, "Файлы", "", 1, ""},
             {2, 1, "Общие файлы", "Tfr_files_shared_", 1, ""},
             {3, 1, "Очередь", "Tfr_files_queue_", 2, ""},
             {4, 0, "Вещества РП", "FF_INDUSTRIAL_ACCIDENT_COMB_SUBSTANCE", 2, ""}});
  }
  // A logged-in form with the user's menu built from the stand-in.
  std::unique_ptr<Tf_kv_MainForm> LoggedInForm() {
    auto form = std::make_unique<Tf_kv_MainForm>();
    FConnection->SetSessionUser(FUser);  // as his login bound it
    form->ConnectLegacyUnits(FConnection.get(), FUser, QStringLiteral("tabs_test"));
    form->BuildMenu();
    return form;
  }
  std::unique_ptr<TkvConnection> FConnection;
};

TEST_F(MainTabsServerTest, TabsOfTheServersMenuReturnAfterARestart) {
  const QString savedUser = id_user, savedLogin = login;
  const ConnectedForTheTest connected;
  FConnection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-tabs"));
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("tabs.kvf"));
  {
    auto form = LoggedInForm();
    // the older units' own handle acts for the logged-in user as well
    PGresult* user = pg_db->execute_query(QStringLiteral("SELECT current_setting('var.oper_id_user', true) AS u"));
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(Tj_pg_db::get_value(user, QStringLiteral("u"), 0), FUser);
    PQclear(user);
    Raraduru_menus& rows = form->Menus();
    for (const char* key : {"Tfr_files_shared_", "Tfr_files_queue_", "FF_INDUSTRIAL_ACCIDENT_COMB_SUBSTANCE"}) {
      const int32_t row = rows.IndexOfClass(QString::fromLatin1(key));
      ASSERT_GE(row, 0) << key;
      rows[row].item->trigger();
    }
    // the queue closed before the last one became active
    form->MainTabs->setCurrentWidget(rows[rows.IndexOfClass(QStringLiteral("Tfr_files_queue_"))].tab);
    form->n_closeClick();
    form->MainTabs->setCurrentWidget(rows[rows.IndexOfClass(QStringLiteral("FF_INDUSTRIAL_ACCIDENT_COMB_SUBSTANCE"))].tab);
    form->SaveTabs(path);
  }
  auto form = LoggedInForm();
  form->RestoreTabs(path);
  QStringList visible;
  for (int i = 0; i < form->MainTabs->count(); ++i)
    if (form->MainTabs->isTabVisible(i)) visible << form->MainTabs->tabText(i);
  // the shared files' caption is the menu row's (a demo menu words it its own way)
  const QString sharedTitle = form->Menus()[form->Menus().IndexOfClass(QStringLiteral("Tfr_files_shared_"))].title;
  EXPECT_EQ(visible, (QStringList{sharedTitle, QStringLiteral("Вещества РП")}));
  EXPECT_EQ(form->MainTabs->tabText(form->MainTabs->currentIndex()), QStringLiteral("Вещества РП"));
  EXPECT_EQ(form->MainTabs->currentWidget(),
            form->Menus()[form->Menus().IndexOfClass(QStringLiteral("FF_INDUSTRIAL_ACCIDENT_COMB_SUBSTANCE"))].tab);
  form.reset();
  id_user = savedUser;
  login = savedLogin;
}

}  // namespace main_tabs_test

#include "main_tabs_test.moc"
