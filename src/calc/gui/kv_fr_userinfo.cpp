/*
 * Shows an HTML summary that a server function builds for the logged-in user. The view's own
 * refresh action and the public Refresh both end in UserInfoActRefreshExecute, which runs the
 * query and replaces the page. It uses the application object without a null check, so that object
 * must exist first.
 */
#include "calc/gui/kv_fr_userinfo.h"

#include <QVBoxLayout>

#include "core/kv_application.h"
#include "db/kv_connection.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"
#include "ui/kv_fr_htmldataview.h"

TFr_kv_UserInfo::TFr_kv_UserInfo(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Fr_kv_UserInfo"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  UserInfo = new TFr_kv_HtmlDataView(this);
  UserInfo->setObjectName(QStringLiteral("UserInfo"));
  UserInfo->SetTitle(QStringLiteral("Сводная информация по пользователю"));
  // an empty answer is an empty page, not "no data"
  UserInfo->SetHideWhenEmpty(false);
  UserInfo->ActRefresh->OnExecute = [this](TkvAction* a) { UserInfoActRefreshExecute(a); };
  layout->addWidget(UserInfo);
}

void TFr_kv_UserInfo::Refresh() {
  // Held by scope, so it ends on every way out, also when the query throws.
  TkvCursorScope cursor;
  UserInfoActRefreshExecute(UserInfo->ActRefresh);
}

void TFr_kv_UserInfo::UserInfoActRefreshExecute(TkvAction*) {
  TkvQuery query(nullptr, KvApplication()->Connection());
  // the id reaches the server as one literal whatever it holds
  query.ExecSQL(FormatSQLID(QStringLiteral("SELECT sh_admin.fn_user_info_html_s('%s') AS html;"),
                            KvApplication()->UserId()));
  // Reached only after the query has succeeded; an answer without rows becomes an empty page.
  UserInfo->SetHTML(query.Eof() ? QString() : query.GetString(QStringLiteral("html")));
}
