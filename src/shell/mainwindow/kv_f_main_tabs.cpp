// The main form's work area: tabs that hide when closed, the close button of the active tab,
// and the tabs file that reopens the last run's tabs through their menu rows.

#include "shell/mainwindow/kv_f_main.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QMenu>
#include <QMetaObject>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include "core/kv_application.h"
#include "models/legacy/u_j_functions.h"
#include "shell/mainwindow/kv_mainmenu.h"
#include "shell/mainwindow/kv_tabsfile.h"
#include "ui/kv_fr_dbtableview.h"

namespace kv_f_main_tabs_impl {

// The frames of the working directory and the shared files (other subsystems') publish the
// selected item's id as the property "SelectedId", on the page or on a frame placed in it.
const char* const SelectedIdProperty = "SelectedId";

QString SelectedIdOf(const Tf_kv_MainForm* form, const QWidget* page) {
  if (!page) return {};
  if (form->CombustibleView && page->isAncestorOf(form->CombustibleView))
    if (auto* view = dynamic_cast<const TFr_kv_DataBaseTableView*>(form->CombustibleView)) return view->GetSelectedId();
  const QVariant own = page->property(SelectedIdProperty);
  if (own.isValid()) return own.toString();
  for (const QObject* child : page->children()) {
    const QVariant value = child->property(SelectedIdProperty);
    if (value.isValid()) return value.toString();
  }
  return {};
}

// Help context of the work area while a row's tab is active.
int HelpContextOfClass(const QString& className) {
  if (className == QLatin1String("Tfr_files_")) return 1016;
  if (className == QLatin1String("Tfr_combustible_substances_") ||
      className == QLatin1String("TFr_kv_TypicalPeopleProjectionsTableView"))
    return 1190;
  if (className == QLatin1String("Tfr_files_shared_") || className == QLatin1String("FF_INDUSTRIAL_ACCIDENT_LITERATURE") ||
      className == QLatin1String("FF_INDUSTRIAL_ACCIDENT_ACTIVITY") ||
      className == QLatin1String("FF_INDUSTRIAL_ACCIDENT_COMB_SUBSTANCE"))
    return 0;
  return 1000;
}

// Runs a view's Refresh() when it has one (frames of other subsystems may not).
void RefreshView(QWidget* view) {
  if (view && view->metaObject()->indexOfMethod("Refresh()") >= 0) QMetaObject::invokeMethod(view, "Refresh");
}

}  // namespace kv_f_main_tabs_impl

void Tf_kv_MainForm::CreateMainTabs() {
  if (pm_pc) return;
  if (!MainTabs) {
    MainTabs = new QTabWidget(this);
    if (!centralWidget()) setCentralWidget(MainTabs);
  }
  MainTabs->setObjectName(QStringLiteral("MainTabs"));
  MainTabs->setUsesScrollButtons(true);
  MainTabs->setElideMode(Qt::ElideNone);
  // hidden while no page shows
  if (!HasVisibleTab()) MainTabs->hide();

  pm_pc = new QMenu(this);
  pm_pc->setObjectName(QStringLiteral("pm_pc"));
  n_close = pm_pc->addAction(QStringLiteral("Закрыть активную вкладку"));
  n_close->setObjectName(QStringLiteral("n_close"));
  connect(n_close, &QAction::triggered, this, [this] { n_closeClick(); });

  QTabBar* bar = MainTabs->tabBar();
  bar->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(bar, &QWidget::customContextMenuRequested, this, [this] { pm_pc->popup(QCursor::pos()); });
  connect(MainTabs, &QTabWidget::currentChanged, this, [this] { MainTabsChange(); });
}

namespace kv_f_main_tabs_impl {

QToolButton* MakeCloseButton(QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QStringLiteral("p_close"));
  button->setToolTip(QStringLiteral("Закрыть вкладку"));
  button->setAutoRaise(true);  // highlighted under the mouse
  button->setFocusPolicy(Qt::NoFocus);
  button->setIcon(button->style()->standardIcon(QStyle::SP_TitleBarCloseButton));
  const int side = button->fontMetrics().height();
  button->setIconSize(QSize(side, side));
  button->setFixedSize(side + 2, side + 2);
  return button;
}

// Puts the close button on the active tab (and off every other); hides it when the work area
// is hidden. The tab bar deletes a tab's button with the tab, so a lost one is made anew.
void PlaceCloseButton(Tf_kv_MainForm* form) {
  QTabBar* bar = form->MainTabs->tabBar();
  const int current = form->MainTabs->currentIndex();
  const bool show = !form->MainTabs->isHidden() && current >= 0 && form->MainTabs->isTabVisible(current);
  if (!form->p_close) {
    if (!show) return;
    form->p_close = kv_f_main_tabs_impl::MakeCloseButton(bar);
    QToolButton** field = &form->p_close;
    QObject::connect(form->p_close, &QObject::destroyed, form, [field](QObject* gone) {
      if (*field == gone) *field = nullptr;
    });
    QObject::connect(form->p_close, &QToolButton::clicked, form, [form] { form->n_closeClick(); });
  }
  const QTabBar::ButtonPosition side = static_cast<QTabBar::ButtonPosition>(
      bar->style()->styleHint(QStyle::SH_TabBar_CloseButtonPosition, nullptr, bar));
  for (int i = 0; i < bar->count(); ++i) {
    for (QTabBar::ButtonPosition position : {QTabBar::LeftSide, QTabBar::RightSide})
      if (bar->tabButton(i, position) == form->p_close && (i != current || position != side || !show))
        bar->setTabButton(i, position, nullptr);
  }
  if (show) {
    if (bar->tabButton(current, side) != form->p_close) bar->setTabButton(current, side, form->p_close);
    form->p_close->show();
  } else {
    form->p_close->hide();
  }
}

}  // namespace kv_f_main_tabs_impl

int Tf_kv_MainForm::ShowTab(QWidget* page, const QString& caption, const QIcon& icon) {
  CreateMainTabs();
  if (!page) return -1;
  int index = MainTabs->indexOf(page);
  if (index < 0) index = MainTabs->addTab(page, icon, caption);
  MainTabs->setTabVisible(index, true);
  MainTabs->show();
  const int before = MainTabs->currentIndex();
  MainTabs->setCurrentIndex(index);
  // a tab shown again while it was still current changes nothing the signal would report
  if (before == index) MainTabsChange();
  return index;
}

bool Tf_kv_MainForm::HasVisibleTab() const {
  if (!MainTabs) return false;
  for (int i = 0; i < MainTabs->count(); ++i)
    if (MainTabs->isTabVisible(i)) return true;
  return false;
}

void Tf_kv_MainForm::MainTabsChange() {
  CreateMainTabs();
  MainTabsHelpContext = 1000;
  kv_f_main_tabs_impl::PlaceCloseButton(this);
  UpdateMessengerInterval();
  if (MainTabs->isHidden()) return;
  QWidget* page = MainTabs->currentWidget();
  if (!page) return;
  const int row = Menus().IndexOfTab(page);
  if (row >= 0) MainTabsHelpContext = kv_f_main_tabs_impl::HelpContextOfClass(Menus()[row].class_name);
  if (ReportPartsView && page->isAncestorOf(ReportPartsView)) kv_f_main_tabs_impl::RefreshView(ReportPartsView);
  if (FsrStructureView && page->isAncestorOf(FsrStructureView)) kv_f_main_tabs_impl::RefreshView(FsrStructureView);
}

void Tf_kv_MainForm::n_closeClick() {
  CreateMainTabs();
  if (p_close) p_close->setDown(false);
  const int current = MainTabs->currentIndex();
  // hidden, not removed: the frame keeps its state until its menu item shows it again
  if (current >= 0 && MainTabs->isTabVisible(current)) MainTabs->setTabVisible(current, false);
  if (HasVisibleTab()) {
    kv_f_main_tabs_impl::PlaceCloseButton(this);
    MainTabs->update();
    return;
  }
  MainTabs->hide();
  MainTabsChange();
}

QString Tf_kv_MainForm::TabsFilePath() {
  QString version = exe_version;
  if (version.isEmpty()) version = get_version_info(QCoreApplication::applicationFilePath());
  return KvApplication()->DataFolder() + version + QStringLiteral("_tabs.kvf");
}

void Tf_kv_MainForm::SaveTabs() { SaveTabs(TabsFilePath()); }

void Tf_kv_MainForm::SaveTabs(const QString& path) {
  if (!MainTabs || MainTabs->count() == 0) return;
  TkvTabsFile file;
  for (int i = 0; i < MainTabs->count(); ++i) {
    if (!MainTabs->isTabVisible(i)) continue;
    QWidget* page = MainTabs->widget(i);
    // the active tab is counted among the tabs written, so hidden and unowned pages before it
    // cannot make the next start activate another one
    if (i == MainTabs->currentIndex()) file.ActivePage = int32_t(file.Entries.size());
    TkvTabsFileEntry entry;
    const int row = Menus().IndexOfTab(page);
    if (row >= 0) entry.ClassName = Menus()[row].class_name;
    if (TkvTabsFile::TextSlot(entry.ClassName) >= 0) entry.SelectedId = kv_f_main_tabs_impl::SelectedIdOf(this, page);
    file.Entries.append(entry);
  }
  file.Save(path);  // a failed save leaves the previous file whole
}

void Tf_kv_MainForm::RestoreTabs() { RestoreTabs(TabsFilePath()); }

void Tf_kv_MainForm::RestoreTabs(const QString& path) {
  CreateMainTabs();
  TkvTabsFile file;
  const TkvTabsFile::TReadResult read = file.Load(path);
  if (read == TkvTabsFile::TReadResult::Missing || read == TkvTabsFile::TReadResult::BadHeader) return;
  // the page each entry reopened, null for an entry skipped
  QList<QWidget*> reopened;
  for (const TkvTabsFileEntry& entry : std::as_const(file.Entries)) {
    const int slot = TkvTabsFile::TextSlot(entry.ClassName);
    if (slot >= 0) RestoreTexts[slot] = entry.SelectedId;
    QWidget* page = nullptr;
    const int row = Menus().IndexOfClass(entry.ClassName);
    if (row >= 0 && Menus()[row].item) {
      try {
        Menus()[row].item->trigger();
        const int again = Menus().IndexOfClass(entry.ClassName);
        page = again >= 0 && Menus()[again].tab ? Menus()[again].tab : MainTabs->currentWidget();
      } catch (...) {
        // a row that fails to open does not stop the others
      }
    }
    reopened.append(page);
  }
  if (read != TkvTabsFile::TReadResult::Ok || MainTabs->count() == 0) return;
  QWidget* active = file.ActivePage >= 0 && file.ActivePage < reopened.size() ? reopened[file.ActivePage] : nullptr;
  int index = active ? MainTabs->indexOf(active) : -1;
  if (index < 0 || !MainTabs->isTabVisible(index)) {
    index = 0;
    for (int i = 0; i < MainTabs->count(); ++i)
      if (MainTabs->isTabVisible(i)) {
        index = i;
        break;
      }
  }
  MainTabs->setCurrentIndex(index);
}
