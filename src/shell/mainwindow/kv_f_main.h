#pragma once
// The program's main window.

#include <QMainWindow>

class Raraduru_combustible_substances;
class TkvConnection;

class Tf_kv_MainForm : public QMainWindow {
public:
  explicit Tf_kv_MainForm(QWidget* parent = nullptr);
  ~Tf_kv_MainForm() override;

  static inline const QString Caption = QStringLiteral("Vuveduv Aduzod");

  // After each login (or an offline start): the older units' database object takes the
  // main connection's server, database, user, password and port, and their globals the
  // user's id and login.
  void ConnectLegacyUnits(const TkvConnection* connection, const QString& userId, const QString& userLogin);

  // Each block below belongs to one implementation file; edit only your own block.
  // ---- start-up, status bar, messenger, closing (kv_f_main.cpp) ----
  // Login and workspace build; false when no user logged in (the start-up ends then).
  bool Connect(bool reconnecting);
  // The application's connection-preparation callback: Connect(true) unless connected.
  bool Reconnect();
  void UpdateStatusBar();
  // Texts of the status bar's three panels (tests read them).
  QString StatusText(int panel) const;
  void StartMessenger();
  void UpdateMessengerInterval();
  void PrepareUpdateFiles();
  // Told that the process ends (a login closed at start-up, code 0); tests replace it. The
  // window then stays hidden and the entry point returns.
  static inline std::function<void(int code)> OnProcessEnd;

  // Shared with the menu and tab blocks (one owner each, see the comments).
  class QTabWidget* MainTabs = nullptr;             // the work area (the tabs block makes it)
  QWidget* WorkFiles = nullptr;                     // working-directory frame (its tab owns it)
  QWidget* WorkFilesTab = nullptr;                  // tab "Рабочий каталог"
  QWidget* SharedFiles = nullptr;                   // shared-files frame
  QWidget* FilesQueue = nullptr;                    // files-queue frame
  QWidget* MessagesTab = nullptr;                   // the messages tab
  QWidget* MessengerFrame = nullptr;                // the messages frame in that tab
  class QAction* MessagesItem = nullptr;            // the messages row's item (set by BuildMenu)
  class TkvMessenger* Messenger = nullptr;          // owned; StartMessenger makes it, FormClose frees it
  class TkvMsgVisualEffects* MsgEffects = nullptr;  // owned, with the messenger
  QString RestoreTexts[3];                          // ids to select in reopened tabs: files, shared, catalogue
  class QOpenGLContext* SharedGLContext = nullptr;  // the process's shared drawing context (none offscreen)
  // Closing: asks while a download is queued or running, or a calculation is being edited.
  bool FormCloseQuery();
  void FormClose();
  // The start-up (FormShow) runs before the window first appears; a start without a user
  // leaves it hidden.
  void setVisible(bool visible) override;
  // True once the start-up has finished with a user or offline.
  bool Started() const { return FStarted; }
  void StopMessenger();
  // The typical-projection catalogue's reload of "--mu"; runs when set.
  static inline std::function<void()> OnReloadTypicalProjections;
  // Hardware-statistics reports started by this window (tests).
  int ComputerInfoStarts() const { return FComputerInfoStarts; }

private:
  void StartComputerInfoWriter();
  void EndProcess(int code);
  bool FStarted = false;
  int FComputerInfoStarts = 0;
  int FApplicationState = 0;  // as applicationStateChanged last told it
  class QLabel* FStatusPanels[3] = {};

public:
  // ---- end start-up ----

  // ---- main menu and frame dispatch (kv_f_main_menu.cpp) ----
  // The user's menu rows (made on first use, kept until the form goes).
  class Raraduru_menus& Menus();
  // Every item's handler gets the chosen item (only MenuItemClick uses it).
  using MenuHandler = void (Tf_kv_MainForm::*)(QAction* sender);
  // The menu bar anew: the server's rows when connected, else the offline items; then the
  // fixed items (about, exit, test and developer items).
  void BuildMenu();
  void LoadServerMenu();
  // The items of the rows Menus() holds (LoadServerMenu after loading them).
  void BuildRowItems();
  // A new item under parent (the menu bar when none); no handler leaves it without one.
  QAction* AddMenuItem(QAction* parent, int imageIndex, MenuHandler handler, const QString& caption);
  // Deletes every item of the menu bar, depth first.
  void ClearMenuItems();
  // Opens the frame of the chosen server row in its own tab, once.
  void MenuItemClick(QAction* sender);
  void OpenWorkingDirectory(QAction* sender = nullptr);
  void OpenAbout(QAction* sender = nullptr);
  void OpenMessages(QAction* sender = nullptr);
  void OpenExpertSystem(QAction* sender = nullptr);
  void OpenKnowledgeBaseLabels(QAction* sender = nullptr);
  void OpenReportParts(QAction* sender = nullptr);
  void OpenFsrStructure(QAction* sender = nullptr);
  void OpenGraphicCatalog(QAction* sender = nullptr);
  void OpenPartnerView(QAction* sender = nullptr);
  void OpenPartnersAdmin(QAction* sender = nullptr);
  void OpenAdminUsers(QAction* sender = nullptr);
  void OpenUserInfo(QAction* sender = nullptr);
  void OpenUserOptions(QAction* sender = nullptr);
  void OpenMobilityGroups(QAction* sender = nullptr);
  void OpenQueries(QAction* sender = nullptr);
  void OpenPolModelTest(QAction* sender = nullptr);
  void OpenEteItModelTest(QAction* sender = nullptr);
  void OpenIaModelTest(QAction* sender = nullptr);
  void ExitClick(QAction* sender = nullptr);
  void PrepareUpdateFilesClick(QAction* sender = nullptr);
  // The fixed tab of a handler (its registry key), null until made.
  QWidget* FixedTab(const QString& key) const;
  // The top-level or nested menu item with this caption, null for none (first found).
  QAction* FindMenuItem(const QString& caption) const;
  QWidget* CombustibleView = nullptr;  // combustible-load catalogue view, made once
  QWidget* ReportPartsView = nullptr;
  QWidget* FsrStructureView = nullptr;
  // The service's site in the offline connect item.
  static inline const QString SiteName = QStringLiteral("vuveduv.ru");
  static inline const QString TestLogin = QStringLiteral("tttfpzt");
  std::shared_ptr<class Raraduru_menus> FMenus;
  // ---- end menu ----

  // ---- work-area tabs and tabs file (kv_f_main_tabs.cpp) ----
  // MainTabs (declared above) is the work area: every frame the menu opens lives in one of its
  // pages. Closing a tab hides it (setTabVisible false) and keeps its frame; the area hides
  // while no tab shows.
  // Tab context menu with its one item "Закрыть активную вкладку".
  class QMenu* pm_pc = nullptr;
  class QAction* n_close = nullptr;
  // Close button of the active tab (a tab button of the tab bar); moves with the active tab.
  // Null until first needed and again if the tab bar deleted it with a removed tab.
  class QToolButton* p_close = nullptr;
  // Makes MainTabs (or adopts one already made), pm_pc, n_close and p_close and connects
  // them; the constructor calls it once, the other tab methods call it when it has not run.
  void CreateMainTabs();
  // Adds page (or finds it) and makes its tab visible and current; shows MainTabs.
  // Returns the page's index.
  int ShowTab(QWidget* page, const QString& caption, const QIcon& icon = {});
  // True when some page has a visible tab.
  bool HasVisibleTab() const;
  void MainTabsChange();
  void n_closeClick();
  // Help context of the work area as MainTabsChange sets it (1000 by default).
  int MainTabsHelpContext = 1000;
  // Tabs file of this program version in the Data folder.
  static QString TabsFilePath();
  // At close, when connected: records the visible tabs and the active one (counted among the
  // tabs written). The file is replaced through a temporary one. The working directory's and
  // the shared files' frames give their selected id as the property "SelectedId".
  void SaveTabs();
  void SaveTabs(const QString& path);
  // At connect, after the menu is built: reopens the recorded tabs by triggering their menu
  // rows' items (the ids to select go to RestoreTexts first); a damaged file is deleted.
  void RestoreTabs();
  void RestoreTabs(const QString& path);
  // ---- end tabs ----

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  // Start-up work of the first show.
  void FormShow();
  bool FShown = false;
  Raraduru_combustible_substances* FCombustibleSubstances = nullptr;
};
