/*
 * Builds a two-pane page around the shared user table: a selection in the left grid calls
 * UserChanged, which refetches the HTML summary and then, through MainTabChange, binds that user's
 * options. Options are bound only while their tab is current, so switching tabs calls
 * MainTabChange again. The table outlives the page, so the destructor takes back the grid handler
 * and the option table. LoadUsers may be called repeatedly, as an active table makes it return at
 * once.
 */
#include "admin/kv_fr_adminuser.h"

#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include "admin/kv_fr_usertableview.h"
#include "admin/kv_users.h"
#include "core/kv_application.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_fr_htmldataview.h"
#include "ui/kv_fr_useroptions.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_fr_tools.h"
#include "ui/kv_uiscale.h"

namespace kv_fr_adminuser_impl {
// The summary function checks the administrator from the session.
const QString InfoSQL = QStringLiteral(
    "SET var.oper_id_user='$USER_ID$';SET var.oper_key_ff = 'FF_ADMIN';"
    "SELECT sh_admin.fn_admin_user_info_html_s('$ITEM_ID$') AS html;");
}  // namespace kv_fr_adminuser_impl

TFr_kv_AdminUser::TFr_kv_AdminUser(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("Fr_kv_AdminUser"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Splitter = new QSplitter(Qt::Horizontal, this);
  Splitter->setHandleWidth(5);
  layout->addWidget(Splitter);

  User = new TFr_kv_UserTableView(Splitter);
  User->setObjectName(QStringLiteral("User"));
  Tabs = new QTabWidget(Splitter);
  Tabs->setObjectName(QStringLiteral("Tabs"));
  UserInfo = new TFr_kv_HtmlDataView(Tabs);
  UserInfo->setObjectName(QStringLiteral("UserInfo"));
  UserInfo->SetTitle(QStringLiteral("Сводная информация по пользователю"));
  UserInfo->SetHideWhenEmpty(false);
  Tabs->addTab(UserInfo, QStringLiteral("Сводная информация"));
  UserOptions = new TFr_kv_UserOptions(Tabs);
  UserOptions->setObjectName(QStringLiteral("UserOptions"));
  Tabs->addTab(UserOptions, QStringLiteral("Пользовательские настройки"));
  Splitter->addWidget(User);
  Splitter->addWidget(Tabs);
  Splitter->setStretchFactor(1, 1);
  Splitter->setSizes({KvScaled(ListWidth, this), KvScaled(600, this)});
  Tabs->setCurrentIndex(0);

  User->SetTable(KvUserTable(false));
  TkvGridView* grid = User->GetGrid();
  // The handler already on the grid is kept and runs first; plain replacement would lose it.
  auto before = grid->OnSelected;
  grid->OnSelected = [this, before](TkvGridView* sender) {
    if (before) before(sender);
    RunShowingErrors([this] { UserChanged(); });
  };
  UserOptions->SetAdminMode(true);
  if (UserInfo->ActRefresh)
    UserInfo->ActRefresh->OnExecute = [this](TkvAction*) { UserInfoActRefreshExecute(); };
  // Connected after the tabs are added and the first is made current, so building the page does
  // not run MainTabChange.
  connect(Tabs, &QTabWidget::currentChanged, this, [this] { RunShowingErrors([this] { MainTabChange(); }); });
}

TFr_kv_AdminUser::~TFr_kv_AdminUser() {
  // Raised first, so a selection or tab change during teardown makes UserChanged and MainTabChange
  // return at once.
  FDestroying = true;
  // the user table outlives the page
  User->GetGrid()->OnSelected = nullptr;
  UserOptions->SetOptionTable(nullptr);
}

void TFr_kv_AdminUser::LoadUsers() {
  TkvUserTable* table = KvUserTable(false);
  if (table->GetActive())
    return;
  {
    TkvCursorScope wait;
    table->Open(false);
  }
  MainTabChange();
}

void TFr_kv_AdminUser::UserChanged() {
  if (FDestroying)
    return;
  UserInfoActRefreshExecute();
  MainTabChange();
}

void TFr_kv_AdminUser::UserInfoActRefreshExecute() {
  TkvUser* user = User->SelectedUser();
  // a row being added has nothing on the server yet
  if (!user || user->HasState(TkvDBItem::isNew))
    return;
  TkvQuery query(nullptr, KvApplication()->Connection());
  // With administrator A and selected user B, var.oper_id_user becomes A and the function receives
  // B.
  QString sql = ReplaceSQLID(kv_fr_adminuser_impl::InfoSQL, QStringLiteral("$USER_ID$"), KvCurrentUserId());
  query.ExecSQL(ReplaceSQLID(sql, QStringLiteral("$ITEM_ID$"), user->GetID()));
  // An answer without rows empties the view, while the early return above leaves the former
  // summary standing.
  UserInfo->SetHTML(query.Eof() ? QString() : query.GetString(QStringLiteral("html")));
}

void TFr_kv_AdminUser::MainTabChange() {
  if (FDestroying || Tabs->currentWidget() != UserOptions)
    return;
  TkvUser* user = User->SelectedUser();
  // With no selection the options view is unbound, so it does not keep the former user's table.
  UserOptions->SetOptionTable(user ? user->GetOptions() : nullptr);
  if (user && !UserOptions->IsLoaded())
    UserOptions->LoadTree();
}
