// The main menu: the server's rows and the fixed items, and the tabs their items open.
#include "shell/mainwindow/kv_f_main.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QCoreApplication>
#include <QTabWidget>
#include <QVBoxLayout>

#include "admin/kv_fr_messenger.h"
#include "admin/kv_messenger.h"
#include "core/kv_application.h"
#include "models/legacy/u_j_functions.h"
#include "shell/plugin/kv_framefactory.h"
#include "shell/mainwindow/kv_mainmenu.h"
#include "shell/workdir/u_fr_files.h"
#include "shell/workdir/u_fr_files_shared.h"
#include "db/kv_dbfiletable.h"
#include "ui/kv_helpcontext.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_fr_dbtableview.h"

namespace kv_f_main_menu_impl {

// Holds a tab's key on its page. FixedTab finds tabs by it, so each place here that makes a page
// sets it.
const char* const FrameKeyProperty = "kvFrameKey";

const QString FilesKey = QStringLiteral("Tfr_files_");
const QString SharedFilesKey = QStringLiteral("Tfr_files_shared_");
const QString FilesQueueKey = QStringLiteral("Tfr_files_queue_");
const QString CombustibleKey = QStringLiteral("Tfr_combustible_substances_");
const QString MessengerKey = QStringLiteral("FF_MESSENGER");
// Accepted, given a tab, but no frame: which catalogue it shows is not settled.
const QString CombSubstanceKey = QStringLiteral("FF_INDUSTRIAL_ACCIDENT_COMB_SUBSTANCE");

// Keys MenuItemClick opens, with the help context of their tab (-1: none set).
struct FrameEntry {
  const char* key;
  int help;
};
// A key missing here makes MenuItemClick return without opening a tab. FF_EXPERT_SYSTEM is such a
// key: ItemTable gives it an image and that handler, but its click opens nothing.
constexpr FrameEntry FrameTable[] = {
    {"FF_ADMIN_EMAIL", -1},
    {"FF_LOW_SFOD", -1},
    {"Tfr_files_shared_", 0},
    {"Tfr_files_queue_", 0},
    {"Tfr_combustible_substances_", 1190},
    {"TFr_kv_TypicalPeopleProjectionsTableView", 1190},
    {"Tfr_ia_cs_gass_", 1190},
    {"Tfr_ia_cs_liquefied_gass_", 1190},
    {"Tfr_ia_cs_liquids_", 1190},
    {"Tfr_ia_underlayers_", 1190},
    {"FF_INDUSTRIAL_ACCIDENT_LITERATURE", 0},
    {"FF_INDUSTRIAL_ACCIDENT_ACTIVITY", 0},
    {"FF_INDUSTRIAL_ACCIDENT_COMB_SUBSTANCE", -1},
};

const FrameEntry* FindFrameEntry(const QString& key) {
  for (const FrameEntry& entry : FrameTable)
    if (key == QLatin1String(entry.key)) return &entry;
  return nullptr;
}

// How a server row's item looks and what it runs (first matching line; exact keys).
struct ItemEntry {
  // Shorter initializers leave null pointers, which FindItemEntry skips. The longest line already
  // uses all four, so a fifth key needs a larger array.
  const char* keys[4];  // unused ones null
  int image;
  int parentImage;  // -2: the parent keeps its image
  Tf_kv_MainForm::MenuHandler handler;
};

const std::vector<ItemEntry>& ItemTable() {
  using F = Tf_kv_MainForm;
  static const std::vector<ItemEntry> table = {
      {{"FF_ADMIN_EMAIL"}, 0, -2, &F::MenuItemClick},
      {{"FF_LOW_SFOD"}, 4, -2, &F::MenuItemClick},
      {{"Tfr_files_"}, 2, 1, &F::OpenWorkingDirectory},
      {{"Tfr_files_shared_"}, 7, 1, &F::MenuItemClick},
      {{"Tfr_combustible_substances_"}, 5, 4, &F::MenuItemClick},
      {{"Tfr_ia_cs_gass_", "Tfr_ia_cs_liquefied_gass_", "Tfr_ia_cs_liquids_"}, 5, 5, &F::MenuItemClick},
      {{"Tfr_ia_underlayers_", "FF_INDUSTRIAL_ACCIDENT_LITERATURE", "FF_INDUSTRIAL_ACCIDENT_ACTIVITY",
        "TFr_kv_TypicalPeopleProjectionsTableView"},
       5, -2, &F::MenuItemClick},
      {{"FF_EXPERT_SYSTEM"}, 8, -2, &F::MenuItemClick},
      {{"FF_EXPERT_SYSTEM_KNOWLEDGE_BASE"}, 9, -2, &F::OpenExpertSystem},
      {{"FF_EXPERT_SYSTEM_LABEL"}, 10, -2, &F::OpenKnowledgeBaseLabels},
      {{"FF_EXPERT_SYSTEM_FSR_REPORT"}, 11, -2, &F::OpenReportParts},
      {{"FF_EXPERT_SYSTEM_FSR_STRUCTURE"}, 12, -2, &F::OpenFsrStructure},
      {{"FF_GRAPHIC_CATALOG"}, 12, -2, &F::OpenGraphicCatalog},
      {{"FF_PROMOCONTRACT"}, 0, -2, &F::OpenPartnerView},
      {{"FF_ADMIN_PROMOCONTRACT"}, 0, -2, &F::OpenPartnersAdmin},
      {{"FF_ADMIN_USER"}, 0, -2, &F::OpenAdminUsers},
      {{"FF_USER_INFO"}, 12, -2, &F::OpenUserInfo},
      {{"FF_USER_OPTIONS"}, 13, -2, &F::OpenUserOptions},
      {{"FF_MESSENGER"}, 14, -2, &F::OpenMessages},
  };
  return table;
}

const ItemEntry* FindItemEntry(const QString& key) {
  for (const ItemEntry& entry : ItemTable())
    for (const char* k : entry.keys)
      if (k && key == QLatin1String(k)) return &entry;
  return nullptr;
}

// Old triggered connections to the form go first, so an item never runs two handlers per click; a
// null handler just clears. The lambda passes the item on, which is how MenuItemClick tells rows
// apart.
void SetHandler(Tf_kv_MainForm* form, QAction* item, Tf_kv_MainForm::MenuHandler handler) {
  QObject::disconnect(item, &QAction::triggered, form, nullptr);
  if (handler) QObject::connect(item, &QAction::triggered, form, [form, item, handler] { (form->*handler)(item); });
}

// Qt fires no click for an item that holds a submenu: showing the submenu stands for it.
void AttachItem(Tf_kv_MainForm* form, QAction* parent, QAction* item) {
  if (!parent) {
    form->menuBar()->addAction(item);
    return;
  }
  auto* menu = parent->menu<QMenu*>();
  if (!menu) {
    // Made with the first child, so an item without children stays plainly clickable. A QAction
    // doesn't own its menu; the form does, and DeleteItem deletes it by hand.
    menu = new QMenu(parent->text(), form);
    parent->setMenu(menu);
    // A parent row with a FrameTable key thus opens its tab as its submenu opens. An item with no
    // handler does nothing.
    QObject::connect(menu, &QMenu::aboutToShow, parent, &QAction::trigger);
  }
  menu->addAction(item);
}

void DeleteItem(QAction* item) {
  if (auto* menu = item->menu<QMenu*>()) {
    // A copy of the list, because deleting a child also takes it out of menu->actions().
    const QList<QAction*> children = menu->actions();
    for (QAction* child : children) DeleteItem(child);
    item->setMenu(static_cast<QMenu*>(nullptr));
    delete menu;
  }
  delete item;
}

// Depth first: an item, then its submenu, then the next sibling. Of several equal captions the
// earliest in that order is returned.
QAction* FindItem(const QList<QAction*>& items, const QString& caption) {
  for (QAction* item : items) {
    if (item->text() == caption) return item;
    if (auto* menu = item->menu<QMenu*>())
      if (QAction* found = FindItem(menu->actions(), caption)) return found;
  }
  return nullptr;
}

// A parent chain that runs into a loop would nest a submenu in itself.
bool ReachesTop(Raraduru_menus& rows, int32_t index) {
  // A chain without a loop visits at most Count() rows, so Count() + 1 rounds reach its end. With
  // two rows that name each other as parent, rounds 0, 1 and 2 find no -1 and the result is false.
  for (int32_t steps = 0; steps <= rows.Count(); ++steps) {
    if (rows[index].id_parent == -1) return true;
    index = rows.IndexOfId(rows[index].id_parent);
    if (index < 0) return true;  // hangs under an item that is never shown: harmless
  }
  return false;
}

}  // namespace kv_f_main_menu_impl

using namespace kv_f_main_menu_impl;

Raraduru_menus& Tf_kv_MainForm::Menus() {
  if (!FMenus) FMenus = std::make_shared<Raraduru_menus>();
  return *FMenus;
}

QAction* Tf_kv_MainForm::AddMenuItem(QAction* parent, int imageIndex, MenuHandler handler, const QString& caption) {
  auto* item = new QAction(caption, this);
  KvSetItemImage(item, imageIndex);
  SetHandler(this, item, handler);
  AttachItem(this, parent, item);
  return item;
}

void Tf_kv_MainForm::ClearMenuItems() {
  // Deleting the bar's items also deletes the row items nested in them. Their QPointers turn null,
  // so the second loop deletes just the survivors and nothing twice.
  std::vector<QPointer<QAction>> rowItems;
  for (int32_t i = 0; i < Menus().Count(); ++i) rowItems.emplace_back(Menus()[i].item);
  const QList<QAction*> top = menuBar()->actions();
  for (QAction* item : top) DeleteItem(item);
  // rows whose parent is missing were never placed in the bar
  for (const QPointer<QAction>& item : rowItems)
    if (item) DeleteItem(item.data());
  // Comes after the deletion, since the rows and MessagesItem would otherwise point at dead items.
  // BuildRowItems sets MessagesItem again when it meets the messenger row.
  Menus().ForgetItems();
  MessagesItem = nullptr;
}

// Rebuilds the whole bar from nothing. Top items appear in the order of the calls: server rows or
// the offline entries, then the fixed ones.
void Tf_kv_MainForm::BuildMenu() {
  ClearMenuItems();
  TkvApplication* app = KvApplication();
  if (app->Online()) {
    LoadServerMenu();
  } else {
    QAction* connectItem = AddMenuItem(nullptr, 6, nullptr, QStringLiteral("Подключиться к ") + SiteName);
    connect(connectItem, &QAction::triggered, this, [this] { Reconnect(); });
    QAction* calculations = AddMenuItem(nullptr, 1, nullptr, QStringLiteral("Расчёты"));
    AddMenuItem(calculations, 2, &Tf_kv_MainForm::OpenWorkingDirectory, QStringLiteral("Рабочий каталог"));
  }
  AddMenuItem(nullptr, 6, &Tf_kv_MainForm::OpenAbout, QStringLiteral("О программе"));
  AddMenuItem(nullptr, 3, &Tf_kv_MainForm::ExitClick, QStringLiteral("Выход"));
  // Depends on the login alone, not on admin rights. An admin with this login gets the item twice,
  // here and under the developer item.
  if (login == TestLogin) AddMenuItem(nullptr, 9, &Tf_kv_MainForm::OpenIaModelTest, QStringLiteral("Vizedav РП"));
  if (app->IsAdmin()) {
    AddMenuItem(nullptr, 12, &Tf_kv_MainForm::OpenQueries, QStringLiteral("Запросы"));
    QAction* developer = AddMenuItem(nullptr, 9, nullptr, QStringLiteral("Разработчику"));
    AddMenuItem(developer, 9, &Tf_kv_MainForm::OpenPolModelTest, QStringLiteral("Полевая"));
    AddMenuItem(developer, 9, &Tf_kv_MainForm::OpenEteItModelTest, QStringLiteral("Индивидуально-поточная"));
    AddMenuItem(developer, 9, &Tf_kv_MainForm::OpenIaModelTest, QStringLiteral("Vizedav РП"));
    AddMenuItem(nullptr, -1, &Tf_kv_MainForm::PrepareUpdateFilesClick, QStringLiteral("Подготовить обновления"));
    AddMenuItem(developer, -1, &Tf_kv_MainForm::OpenMobilityGroups, QStringLiteral("Группы мобильности"));
  }
  // The bar would draw a top item's icon in place of its caption; the image index stays
  // with the item for its tab.
  for (QAction* item : menuBar()->actions()) item->setIcon(QIcon());
}

void Tf_kv_MainForm::LoadServerMenu() {
  Menus().Load();
  BuildRowItems();
}

// Works in three passes. The first gives every row an item, so the second can hang a child under a
// parent listed later; the third sets images and handlers.
void Tf_kv_MainForm::BuildRowItems() {
  Raraduru_menus& rows = Menus();
  for (int32_t i = 0; i < rows.Count(); ++i) {
    rows[i].item = new QAction(rows[i].title, this);
    // Set here and not in the third pass, where a child may already have given its parent an
    // image. A Tfr_files_ row gives its parent image 1, which must survive if that parent has no
    // ItemTable line.
    KvSetItemImage(rows[i].item, -1);
  }
  for (int32_t i = 0; i < rows.Count(); ++i) {
    if (rows[i].id_parent == -1) {
      AttachItem(this, nullptr, rows[i].item);
      continue;
    }
    const int32_t parent = rows.IndexOfId(rows[i].id_parent);
    // A row with a missing parent or a looping chain keeps its item but isn't attached;
    // ClearMenuItems deletes such items through the rows.
    if (parent >= 0 && ReachesTop(rows, i)) AttachItem(this, rows[parent].item, rows[i].item);
  }
  for (int32_t i = 0; i < rows.Count(); ++i) {
    QAction* item = rows[i].item;
    const ItemEntry* entry = FindItemEntry(rows[i].class_name);
    if (!entry) {
      // This fallback matters for keys that only FrameTable knows: Tfr_files_queue_ and
      // FF_INDUSTRIAL_ACCIDENT_COMB_SUBSTANCE open their tabs through it.
      SetHandler(this, item, &Tf_kv_MainForm::MenuItemClick);
      continue;
    }
    KvSetItemImage(item, entry->image);
    // When several children name an image for one parent, the last row wins. A parent row that
    // comes after them puts its own table image back.
    if (entry->parentImage != -2) {
      const int32_t parent = rows.IndexOfId(rows[i].id_parent);
      if (parent >= 0) KvSetItemImage(rows[parent].item, entry->parentImage);
    }
    SetHandler(this, item, entry->handler);
    if (rows[i].class_name == MessengerKey) MessagesItem = item;
  }
}

// Finds the row by the clicked item, makes its page and frame on the first click, and later just
// shows the page again. Fixed items have no row, so they need handlers of their own.
void Tf_kv_MainForm::MenuItemClick(QAction* sender) {
  Raraduru_menus& rows = Menus();
  const int32_t index = rows.IndexOfItem(sender);
  if (index < 0) return;
  const QString key = rows[index].class_name;
  const QString title = rows[index].title;
  const FrameEntry* entry = FindFrameEntry(key);
  if (!entry || !MainTabs) return;
  QWidget* tab = rows[index].tab;
  if (!tab) {
    tab = new QWidget(MainTabs);
    tab->setProperty(kv_help_property, entry->help < 0 ? 0 : entry->help);
    tab->setProperty(FrameKeyProperty, key);
    KvSetTabImage(tab, KvItemImage(sender));
    // The first page added becomes current at once, so MainTabsChange can run before the row knows
    // its tab. ShowTab below then finds the index unchanged and runs it again, now with the row's
    // help context.
    MainTabs->addTab(tab, KvMainImage(KvItemImage(sender)), title);
    rows[index].tab = tab;
    if (key == CombustibleKey) {
      // one view of the catalogue: a second row of the key gets an empty tab
      if (!CombustibleView) {
        // RestoreTabs fills RestoreTexts before it triggers the row's item, so a reopened view can
        // go to the saved record. An empty text leaves the view as it is.
        CombustibleView = TkvFrameFactory::Instance().Make(key, tab, title);
        if (auto* view = dynamic_cast<TFr_kv_DataBaseTableView*>(CombustibleView))
          if (!RestoreTexts[2].isEmpty()) view->LocateId(RestoreTexts[2]);
      }
    } else if (key != CombSubstanceKey) {
      QWidget* frame = TkvFrameFactory::Instance().Make(key, tab, title);
      if (!TkvFrameFactory::IsPlaceholder(frame)) {
        if (key == SharedFilesKey) SharedFiles = frame;
        if (key == FilesQueueKey) FilesQueue = frame;
      }
    }
  }
  ShowTab(tab, title, KvMainImage(KvItemImage(sender)));
}

// Hidden pages count too, so a closed tab is found and shown again with its frame instead of being
// made a second time.
QWidget* Tf_kv_MainForm::FixedTab(const QString& key) const {
  if (!MainTabs) return nullptr;
  for (int i = 0; i < MainTabs->count(); ++i)
    if (MainTabs->widget(i)->property(FrameKeyProperty).toString() == key) return MainTabs->widget(i);
  return nullptr;
}

QAction* Tf_kv_MainForm::FindMenuItem(const QString& caption) const { return FindItem(menuBar()->actions(), caption); }

namespace kv_f_main_menu_impl {

// A fixed handler's tab, made once with its frame; then shown and made active. frame gets
// the frame when this call made it.
QWidget* OpenFixedTab(Tf_kv_MainForm* form, const QString& key, const QString& caption, int image, int help = 0,
                      QWidget** frame = nullptr) {
  if (!form->MainTabs) return nullptr;
  QWidget* tab = form->FixedTab(key);
  if (!tab) {
    tab = new QWidget(form->MainTabs);
    tab->setProperty(FrameKeyProperty, key);
    tab->setProperty(kv_help_property, help);
    KvSetTabImage(tab, image);
    form->MainTabs->addTab(tab, KvMainImage(image), caption);
    QWidget* made = TkvFrameFactory::Instance().Make(key, tab, caption);
    if (frame) *frame = made;
  }
  // For an existing tab the caption and image have no effect: ShowTab uses them just for a page
  // not yet in MainTabs.
  form->ShowTab(tab, caption, KvMainImage(image));
  return tab;
}

// A fixed tab titled and pictured after the server row of rowKey when there is one.
void OpenRowTab(Tf_kv_MainForm* form, const QString& frameKey, const char* rowKey, const QString& defaultTitle) {
  const QString key = QString::fromLatin1(rowKey);
  OpenFixedTab(form, frameKey, form->Menus().TitleOfClass(key, defaultTitle), form->Menus().ImageOfClass(key, -1));
}

// Turns a placeholder into null, so MainTabsChange has no view to refresh in its place.
QWidget* RealFrame(QWidget* frame) { return TkvFrameFactory::IsPlaceholder(frame) ? nullptr : frame; }

}  // namespace kv_f_main_menu_impl

void Tf_kv_MainForm::OpenWorkingDirectory(QAction*) {
  if (!MainTabs) return;
  const QString caption = QStringLiteral("Рабочий каталог");
  if (!WorkFilesTab) {
    WorkFilesTab = new QWidget(MainTabs);
    WorkFilesTab->setProperty(FrameKeyProperty, FilesKey);
    WorkFilesTab->setProperty(kv_help_property, 1016);
    KvSetTabImage(WorkFilesTab, 2);
    MainTabs->addTab(WorkFilesTab, KvMainImage(2), caption);
    auto* layout = new QVBoxLayout(WorkFilesTab);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* frame = new Tfr_files_(WorkFilesTab);
    layout->addWidget(frame);
    frame->MainForm = this;
    WorkFiles = frame;
  }
  // Done on each call, since the tab may have been made offline. The link lets MainTabsChange and
  // SaveTabs get the class name from the page.
  if (KvApplication()->Online()) {
    const int32_t row = Menus().IndexOfClass(FilesKey);
    if (row >= 0) Menus()[row].tab = WorkFilesTab;
  }
  auto* files = qobject_cast<Tfr_files_*>(WorkFiles);
  if (files) files->UpdateConnectionState();
  ShowTab(WorkFilesTab, caption, KvMainImage(2));
  // Lets the tab paint before the load below. User input is held back so that no click runs
  // another handler in between.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  TkvDBFileTable* table = KvApplication()->GetFileTable();
  // Coming back to a filled table keeps it as it is; an empty one is loaded again on each call.
  if (files && KvApplication()->Online() && table && table->GetCount() == 0) {
    RunShowingErrors([files, id = RestoreTexts[0]] { files->ReloadAndSelect(id); });
    // the file last copied in the shared-files view waits here to be pasted
    if (auto* shared = qobject_cast<Tfr_files_shared_*>(SharedFiles)) {
      shared->WorkFiles = files;
      files->PendingId = shared->CopiedId;
      files->PendingName = shared->CopiedName;
      files->PendingType = shared->CopiedType;
      files->PendingCut = false;
    }
    files->UpdateConnectionState();
  }
}

void Tf_kv_MainForm::OpenAbout(QAction*) {
  OpenFixedTab(this, KvFrameKey::About, QStringLiteral("О программе"), 6);
  MainTabsChange();
}

void Tf_kv_MainForm::OpenMessages(QAction*) {
  if (!MainTabs) return;
  const QString caption = Menus().TitleOfClass(MessengerKey, QStringLiteral("Сообщения"));
  const int image = Menus().ImageOfClass(MessengerKey, -1);
  if (!MessagesTab) {
    // If there is still no messenger after this, no tab is made, and the next click tries again.
    if (!Messenger) StartMessenger();
    if (!Messenger) return;
    MessagesTab = new QWidget(MainTabs);
    MessagesTab->setProperty(FrameKeyProperty, KvFrameKey::Messenger);
    KvSetTabImage(MessagesTab, image);
    MainTabs->addTab(MessagesTab, KvMainImage(image), caption);
    MessengerFrame = TkvFrameFactory::Instance().Make(KvFrameKey::Messenger, MessagesTab, caption);
    if (auto* frame = dynamic_cast<TFr_kv_Messenger*>(MessengerFrame)) {
      frame->SetMessenger(Messenger);
      frame->SetActive(true);
    }
    // SaveTabs takes the class name from the row, so without this link the tab would be saved with
    // none.
    if (Raraduru_menu* row = Menus().FindByClass(MessengerKey)) row->tab = MessagesTab;
  }
  ShowTab(MessagesTab, caption, KvMainImage(image));
  // puts the unread count back into the caption
  UpdateMessengerInterval();
}

// Run by the FF_EXPERT_SYSTEM_KNOWLEDGE_BASE row. The clicked item is ignored, because the frame
// key alone picks the tab.
void Tf_kv_MainForm::OpenExpertSystem(QAction*) {
  OpenFixedTab(this, KvFrameKey::ExpertSystem, QStringLiteral("Экспертная система"), 9);
}

void Tf_kv_MainForm::OpenKnowledgeBaseLabels(QAction*) {
  OpenFixedTab(this, KvFrameKey::KnowledgeBaseLabels, QStringLiteral("Метки"), 10);
}

void Tf_kv_MainForm::OpenReportParts(QAction*) {
  // set as the frame is made, before its tab shows: the showing refreshes it
  OpenFixedTab(this, KvFrameKey::ReportParts, QStringLiteral("Разделы отчетов и ТПБ"), 11, 0, &ReportPartsView);
  // Runs after the tab is shown, so a placeholder may still sit in the field during the first
  // MainTabsChange; RefreshView copes by checking that a Refresh() method exists.
  ReportPartsView = RealFrame(ReportPartsView);
}

void Tf_kv_MainForm::OpenFsrStructure(QAction*) {
  OpenFixedTab(this, KvFrameKey::FsrStructure, QStringLiteral("Документы и ТПБ"), 12, 0, &FsrStructureView);
  FsrStructureView = RealFrame(FsrStructureView);
}

void Tf_kv_MainForm::OpenGraphicCatalog(QAction*) {
  OpenFixedTab(this, KvFrameKey::GraphicCatalog, QStringLiteral("Каталог графических объектов"), 9);
}

void Tf_kv_MainForm::OpenPartnerView(QAction*) {
  // The row key supplies the title and image, the frame key the tab itself. Without such a row the
  // tab gets the title given here and image -1.
  OpenRowTab(this, KvFrameKey::PartnerView, "FF_PROMOCONTRACT", QStringLiteral("Партнёрская программа"));
}

void Tf_kv_MainForm::OpenPartnersAdmin(QAction*) {
  OpenRowTab(this, KvFrameKey::PartnersAdmin, "FF_ADMIN_PROMOCONTRACT", QStringLiteral("Партнёрская программа"));
}

void Tf_kv_MainForm::OpenAdminUsers(QAction*) {
  OpenRowTab(this, KvFrameKey::AdminUsers, "FF_ADMIN_USER", QStringLiteral("Пользователи"));
}

void Tf_kv_MainForm::OpenUserInfo(QAction*) {
  OpenRowTab(this, KvFrameKey::UserInfo, "FF_USER_INFO", QStringLiteral("Статистика"));
}

void Tf_kv_MainForm::OpenUserOptions(QAction*) {
  OpenRowTab(this, KvFrameKey::UserOptions, "FF_USER_OPTIONS", QStringLiteral("Настройки"));
}

void Tf_kv_MainForm::OpenMobilityGroups(QAction*) {
  // The tab has image 10 although its menu item has -1: a fixed tab takes its image from this
  // call, not from the item.
  OpenFixedTab(this, KvFrameKey::MobilityGroups, QStringLiteral("Группы мобильности"), 10);
}

void Tf_kv_MainForm::OpenQueries(QAction*) { OpenFixedTab(this, KvFrameKey::Queries, QStringLiteral("Запросы"), -1); }

void Tf_kv_MainForm::OpenPolModelTest(QAction*) {
  OpenFixedTab(this, KvFrameKey::PolModelTest, QStringLiteral("Полевая"), -1);
}

void Tf_kv_MainForm::OpenEteItModelTest(QAction*) {
  OpenFixedTab(this, KvFrameKey::EteItModelTest, QStringLiteral("ИП"), -1);
}

void Tf_kv_MainForm::OpenIaModelTest(QAction*) {
  OpenFixedTab(this, KvFrameKey::IaModelTest, QStringLiteral("Индустриальный риск"), -1);
}

// Goes through QWidget::close, so a closeEvent can still refuse the exit.
void Tf_kv_MainForm::ExitClick(QAction*) { close(); }

void Tf_kv_MainForm::PrepareUpdateFilesClick(QAction*) { PrepareUpdateFiles(); }
