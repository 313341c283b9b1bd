/*
 * Shows the shares the user has given as a tree of users with their files below, and lets the user
 * grant, revoke, switch the copy flag or pick a file to view. LoadList reads the rows into FRows
 * and builds the tree from them; a file node holds the index of its row, and RowOf leads from the
 * node back to the row. A successful change ends in a reload, so pointers and references into
 * FRows taken before it are dead afterwards. ShareFile sets WorkFiles and FileId, runs the dialog
 * and hands ViewIndex and Changed to the opener.
 */
#include "shell/workdir/kv_f_sharedlist.h"

#include <QAction>
#include <QGroupBox>
#include <QHash>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/gui/kv_data.h"
#include "db/kv_dbfiletable.h"
#include "db/kv_sqltemplate.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_status_bar.h"
#include "models/legacy/gui/u_fr_tv.h"
#include "models/legacy/gui/u_fr_tv_control.h"
#include "models/legacy/gui/u_j_edit.h"
#include "models/legacy/u_j_functions.h"
#include "models/legacy/u_j_pg_db.h"
#include "shell/workdir/u_fr_files.h"
#include "ui/kv_f_inputquery.h"
#include "ui/kv_uiscale.h"

Tf_shared_list* f_shared_list = nullptr;

namespace kv_f_sharedlist_impl {

// The share action of the working directory is this file's.
bool InstalledShareHook = false;

// The SET travels in one string with the SELECT because the variable lives in the session:
// RunSharingStatement opens a new connection for each call, so a SET sent separately would be
// gone.
const QString sqlList = QStringLiteral(
    "SET var.oper_id_user = '$USER_ID$';     SELECT id_user, login, id, id_file, can_copy     "
    "FROM sh_computing.vw_shared_files_user_list_c");

const QString ViewOnlyMark = QStringLiteral("[только просмотр]");
// il_files holds the pictures of the file types 0 to 8.
constexpr int FileImageCount = 9;
// Item data role with the index of the node's row in FRows. User nodes do not carry it, which is
// how RowAt and RowOf tell them from file nodes.
constexpr int RowRole = Qt::UserRole + 1;

QIcon FileImage(int fileType) {
  TKvData* data = KvData();
  // Types outside 0 to 8 get an empty icon, as does a call made while there is no data module.
  if (!data || fileType < 0 || fileType >= FileImageCount) return QIcon();
  return QIcon(data->FileTypeImages.Pixmap(fileType));
}

// Writes the view-only mark right of a file node whose share forbids copying.
class TViewOnlyDelegate : public QStyledItemDelegate {
public:
  TViewOnlyDelegate(Tf_shared_list* form, QObject* parent) : QStyledItemDelegate(parent), FForm(form) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The ordinary item is painted first, so that the mark lies on top of it.
    QStyledItemDelegate::paint(painter, option, index);
    const _RARADURU_USERS_SHARED* row = RowAt(index);
    if (!row || row->can_copy) return;
    QStyleOptionViewItem opt = option;
    // Fills a copy of the option with the item's text, font and icon; opt.text and opt.fontMetrics
    // are measured below to find where the name ends.
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    const QStyle* style = widget ? widget->style() : nullptr;
    if (!style) return;
    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
    if (text.height() <= 0) return;
    // past the item text's own margin, as the tree's text rectangle had it
    const int x = text.left() + opt.fontMetrics.horizontalAdvance(opt.text) + KvScaled(2 + 3, widget);
    // If the text rectangle starts at 40, the name is 100 wide and KvScaled leaves 5 as it is, the
    // mark starts at 145. The extra 2 leaves a little room after its last letter.
    const QRect mark(x, text.top() + 1, opt.fontMetrics.horizontalAdvance(ViewOnlyMark) + 2, text.height() - 1);
    // The view goes on painting other items with the same painter, so pen and font must be put
    // back.
    painter->save();
    painter->fillRect(mark, Qt::white);
    painter->setPen(Qt::blue);
    painter->setFont(opt.font);
    painter->drawText(mark, Qt::AlignLeft | Qt::AlignVCenter, ViewOnlyMark);
    painter->restore();
  }

  // Widens view-only items so that the tree counts the mark into its column width. At a scale of
  // one, paint uses 5 before the mark and 2 after it, 7 in all, and the 9 added here covers that.
  // A change to the offsets in paint has to be matched here.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const _RARADURU_USERS_SHARED* row = RowAt(index);
    if (row && !row->can_copy)
      size.rwidth() += option.fontMetrics.horizontalAdvance(ViewOnlyMark) + KvScaled(2 + 3 + 4, option.widget);
    return size;
  }

private:
  // Works from a model index, so it can check the stored number against the bounds but, unlike
  // RowOf, cannot compare the row's node with the item.
  const _RARADURU_USERS_SHARED* RowAt(const QModelIndex& index) const {
    const QVariant at = index.data(RowRole);
    if (!at.isValid()) return nullptr;
    const int i = at.toInt();
    return i >= 0 && i < static_cast<int>(FForm->Rows().size()) ? &FForm->Rows()[i] : nullptr;
  }
  // Not owned. The delegate is a child of the tree and reads the rows through the form at each
  // call, so a reload needs no update here.
  Tf_shared_list* FForm;
};

// The login question; false when cancelled. The answer comes back trimmed.
bool AskLogin(QString& login) {
  Tf_input_query form;
  form.BtnYes->setText(QStringLiteral("Разрешить"));
  // The login goes in as the proposed text and comes out as the answer; a result of 1 means the
  // user confirmed.
  const bool confirmed = form.ExecuteEx(QStringLiteral("Доступ к файлу"), QStringLiteral("Имя пользователя (login): "),
                                        Tf_input_query::ckNone, false, &login) == 1;
  login = login.trimmed();
  return confirmed;
}

}  // namespace kv_f_sharedlist_impl

Tf_shared_list::Tf_shared_list(QWidget* parent) : QDialog(parent) {
  using namespace kv_f_sharedlist_impl;
  setObjectName(QStringLiteral("Tf_shared_list"));
  setWindowTitle(QStringLiteral("Пользователи, имеющие доступ к файлам"));
  resize(KvScaled(545, this), KvScaled(353, this));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  tv_users = new Tj_fr_tv_control_(this);
  tv_users->setObjectName(QStringLiteral("tv_users"));
  tv_users->j_fr_gb_tv_1->gb->setTitle(QStringLiteral("Пользователи и файлы"));
  tv_users->j_fr_gb_tv_1->below_caption = true;
  layout->addWidget(tv_users, 1);
  j_fr_bb_yes_no1 = new Tj_fr_bb_yes_no(this);
  j_fr_bb_yes_no1->setObjectName(QStringLiteral("j_fr_bb_yes_no1"));
  j_fr_bb_yes_no1->bb_yes->hide();
  j_fr_bb_yes_no1->bb_no->setText(QStringLiteral("Закрыть"));
  layout->addWidget(j_fr_bb_yes_no1);
  fr_status_bar_1 = new Tfr_status_bar_(this);
  fr_status_bar_1->setObjectName(QStringLiteral("fr_status_bar_1"));
  layout->addWidget(fr_status_bar_1);
  connect(j_fr_bb_yes_no1->bb_no, &QPushButton::clicked, this, [this] { j_fr_bb_yes_no1bb_noClick(); });

  tv = tv_users->tree_view();
  tv->setItemDelegate(new TViewOnlyDelegate(this, tv));
  tv->setContextMenuPolicy(Qt::CustomContextMenu);
  tv->hide();
  connect(tv, &QTreeWidget::currentItemChanged, this, [this] { tvChange(); });

  pm = new QMenu(this);
  pm->setObjectName(QStringLiteral("pm"));
  menuAdd = pm->addAction(QStringLiteral("Разрешить доступ к файлу"));
  menuAdd->setObjectName(QStringLiteral("menuAdd"));
  menuDel = pm->addAction(QStringLiteral("Запретить доступ к файлу"));
  menuDel->setObjectName(QStringLiteral("menuDel"));
  menuCanCopy = pm->addAction(QStringLiteral("Поменять флаг [только просмотр]"));
  menuCanCopy->setObjectName(QStringLiteral("menuCanCopy"));
  menuCanCopy->setCheckable(true);
  connect(menuAdd, &QAction::triggered, this, [this] { sb_insertClick(); });
  connect(menuDel, &QAction::triggered, this, [this] { sb_deleteClick(); });
  connect(menuCanCopy, &QAction::triggered, this, [this] { menuCanCopyClick(); });
  // The menu states are worked out just before the popup, from the current item. The position
  // comes in viewport coordinates, hence the mapping through the viewport and not through the
  // tree.
  connect(tv, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    if (!tv->currentItem()) return;
    tvContextPopup();
    pm->popup(tv->viewport()->mapToGlobal(at));
  });

  Tj_fr_sb_control_* bar = tv_users->j_fr_sb_control_1;
  // The bar is a shared control with its own set of buttons: all are hidden first, then the four
  // this form uses are shown.
  for (QToolButton* b : bar->buttons()) b->hide();
  bar->sb_insert->setToolTip(QStringLiteral("Разрешить доступ к файлу (Ctrl+N)"));
  bar->sb_delete->setToolTip(QStringLiteral("Запретить доступ к файлу (Ctrl+D)"));
  bar->sb_dop1->setToolTip(QStringLiteral("Поменять флаг [только просмотр]"));
  bar->sb_view->setToolTip(QStringLiteral("Посмотреть файл (Ctrl+O)"));
  for (QToolButton* b : {bar->sb_insert, bar->sb_delete, bar->sb_dop1, bar->sb_view}) b->show();
  // These three act on a file node, and none is current yet; tvChange switches them from here on.
  for (QToolButton* b : {bar->sb_delete, bar->sb_dop1, bar->sb_view}) b->setEnabled(false);
  connect(bar->sb_insert, &QToolButton::clicked, this, [this] { sb_insertClick(); });
  connect(bar->sb_delete, &QToolButton::clicked, this, [this] { sb_deleteClick(); });
  connect(bar->sb_dop1, &QToolButton::clicked, this, [this] { j_fr_sb_control_1sb_dop1Click(); });
  connect(bar->sb_view, &QToolButton::clicked, this, [this] { sb_viewClick(); });
  bar->arrange_buttons();
  // A second instance stops here: it works as a dialog but is neither f_shared_list nor the target
  // of the share action.
  if (f_shared_list) return;
  f_shared_list = this;
  // the working directory's share action opens this form unless the shell chose
  // another
  if (!Tfr_files_::OnShareFile) {
    // Goes through f_shared_list instead of capturing this, so the hook does not hold on to a form
    // that is gone. Without a form, chosen and changed keep the caller's values.
    Tfr_files_::OnShareFile = [](Tfr_files_* frame, const QString& id, int& chosen, bool& changed) {
      if (f_shared_list) f_shared_list->ShareFile(frame, id, chosen, changed);
    };
    // Remembers that the hook is ours, so that the destructor does not remove one the shell has
    // set.
    kv_f_sharedlist_impl::InstalledShareHook = true;
  }
}

Tf_shared_list::~Tf_shared_list() {
  if (f_shared_list == this) {
    f_shared_list = nullptr;
    if (kv_f_sharedlist_impl::InstalledShareHook) Tfr_files_::OnShareFile = nullptr;
    kv_f_sharedlist_impl::InstalledShareHook = false;
  }
  // The tree is still alive here, since child widgets are deleted later, by the base class
  // destructor.
  FreeRows();
}

QString Tf_shared_list::LoadSQL() { return FillSQLLiterals(kv_f_sharedlist_impl::sqlList, {{sqlvUserID, id_user}}); }

// WorkFiles and FileId must be set before exec, because showEvent loads the list from them. The
// same event resets ViewIndex and Changed, so the values read after exec belong to this showing.
void Tf_shared_list::ShareFile(Tfr_files_* workFiles, const QString& fileId, int& viewIndex, bool& changed) {
  WorkFiles = workFiles;
  FileId = fileId;
  exec();
  viewIndex = ViewIndex;
  changed = Changed;
}

void Tf_shared_list::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The window system sends spontaneous show events too, for instance when a minimized window is
  // restored. Those must not reload the list or reset the results gathered so far.
  if (event->spontaneous()) return;
  ViewIndex = -1;
  LoadList();
  tv_users->j_fr_gb_tv_1->FrameResize();
  Changed = false;
}

void Tf_shared_list::FreeRows() {
  // the nodes point at the rows: they go first
  if (tv) tv->clear();
  FRows.clear();
}

const _RARADURU_USERS_SHARED* Tf_shared_list::RowOf(const QTreeWidgetItem* node) const {
  if (!node) return nullptr;
  const QVariant at = node->data(0, kv_f_sharedlist_impl::RowRole);
  if (!at.isValid()) return nullptr;
  const int i = at.toInt();
  // Comparing the stored node turns away an item of another tree that happens to carry a valid
  // index in the same role.
  return i >= 0 && i < static_cast<int>(FRows.size()) && FRows[i].node == node ? &FRows[i] : nullptr;
}

// Fills FRows completely before making any node. A missing WorkFiles or a failed statement leaves
// the rows empty and the tree hidden.
void Tf_shared_list::LoadList() {
  using namespace kv_f_sharedlist_impl;
  FreeRows();
  // Called directly so that the buttons go off even if clearing the tree brings no change signal.
  tvChange();
  tv->hide();
  if (!WorkFiles) return;
  QString error;
  TkvSharedRows rows = RunSharingStatement(LoadSQL(), error);
  if (!rows) return;
  const TkvDBFileTable* table = WorkFiles->FileTable;
  const int n = PQntuples(rows.get());
  // Sized once, so the rows do not move while references to them are in use.
  FRows.resize(n);
  for (int r = 0; r < n; ++r) {
    _RARADURU_USERS_SHARED& row = FRows[r];
    const PGresult* result = rows.get();
    row.id_user = Tj_pg_db::get_value(result, QStringLiteral("id_user"), r);
    row.login = Tj_pg_db::get_value(result, QStringLiteral("login"), r);
    row.id = Tj_pg_db::get_value(result, QStringLiteral("id"), r);
    row.id_file = Tj_pg_db::get_value(result, QStringLiteral("id_file"), r);
    // A boolean arrives as the text "t" or "f"; anything but "t" counts as view-only.
    row.can_copy = Tj_pg_db::get_value(result, QStringLiteral("can_copy"), r) == QLatin1String("t");
    // An index of -1 stands for a file the table does not list and also for a missing table.
    row.file_index = table ? table->IndexOfID(row.id_file) : -1;
  }
  rows.reset();

  // one node per receiving user, whatever order the server gives the rows in
  QHash<QString, QTreeWidgetItem*> users;
  QTreeWidgetItem* preselected = nullptr;
  for (int r = 0; r < n; ++r) {
    _RARADURU_USERS_SHARED& row = FRows[r];
    // A reference into the hash: an unknown user gets a null entry, and the assignment below
    // stores the new node in it. Rows for users A, B, A thus give two user nodes, the first with
    // both of A's files.
    QTreeWidgetItem*& user = users[row.id_user];
    if (!user) {
      user = new QTreeWidgetItem(tv, QStringList(row.login));
      user->setIcon(0, FileImage(0));
    }
    // This also guards the use of table below, since without a table every index is -1. The user's
    // node stays, even if no file follows under it.
    if (row.file_index < 0) continue;
    const TkvDBFile* file = table->GetFile(row.file_index);
    auto* node = new QTreeWidgetItem(user, QStringList(file->Name));
    node->setIcon(0, FileImage(file->FileType));
    node->setData(0, RowRole, r);
    row.node = node;
    // When the file is shared with several users, the first row in the server's order wins.
    if (!preselected && row.id_file == FileId) preselected = node;
  }
  // Making the node current runs tvChange, which enables the file buttons.
  if (preselected) tv->setCurrentItem(preselected);
  // Counts rows, not file nodes: a user whose files are all unlisted still appears.
  tv->setVisible(n > 0);
}

void Tf_shared_list::tvChange() {
  QTreeWidgetItem* node = tv->currentItem();
  // Only two levels exist, so having a parent is enough to mark a file node.
  const bool fileNode = node && node->parent();
  Tj_fr_sb_control_* bar = tv_users->j_fr_sb_control_1;
  for (QToolButton* b : {bar->sb_delete, bar->sb_view, bar->sb_dop1}) b->setEnabled(fileNode);
}

void Tf_shared_list::tvContextPopup() {
  const _RARADURU_USERS_SHARED* row = RowOf(tv->currentItem());
  menuCanCopy->setEnabled(row);
  menuDel->setEnabled(row);
  // The tick means view-only, the reverse of can_copy: a share with can_copy false shows the item
  // ticked.
  menuCanCopy->setChecked(row && !row->can_copy);
  menuAdd->setEnabled(true);
}

void Tf_shared_list::sb_insertClick() {
  using namespace kv_f_sharedlist_impl;
  // The menu item leads here as well, so the button's state is checked for both ways in.
  if (!tv_users->j_fr_sb_control_1->sb_insert->isEnabled()) return;
  QString login;
  // Proposes the user of the current branch: a file node gives its parent's text, a user node its
  // own.
  if (QTreeWidgetItem* node = tv->currentItem()) login = node->parent() ? node->parent()->text(0) : node->text(0);
  // An empty answer or a refusal asks again, with the last login still filled in. The loop ends
  // with a success or a cancel.
  while (AskLogin(login)) {
    if (login.isEmpty()) continue;
    QString error;
    // Grants the file the dialog was opened for, not the file of the current node; sb_deleteClick,
    // in contrast, works on the current node's file.
    if (RunSharingStatement(ShareGrantSQL(FileId, login), error)) {
      Changed = true;
      LoadList();
      return;
    }
    // Built anew on each pass because the text names the login just entered.
    const TkvSharingMessages messages{
        QStringLiteral("Ошибка! Пользователь '") + login + QStringLiteral("' уже имеет доступ к файлу."),
        QStringLiteral("Ошибка! Вы не можете дать доступ самому себе.")};
    legacy_error_box(SharingErrorText(error, login, messages));
  }
}

void Tf_shared_list::sb_deleteClick() {
  Tj_fr_sb_control_* bar = tv_users->j_fr_sb_control_1;
  QTreeWidgetItem* node = tv->currentItem();
  if (!bar->sb_delete->isEnabled() || !node) return;
  const _RARADURU_USERS_SHARED* row = RowOf(node);
  // A user node has no row, and there is no single share to revoke.
  if (!row) {
    bar->sb_delete->setEnabled(false);
    return;
  }
  // the row goes with the reload
  const QString grantee = row->id_user, login = row->login;
  QString error;
  if (!RunSharingStatement(ShareRevokeSQL(row->id_file, grantee), error)) {
    legacy_error_box(SharingErrorText(error, login));
    return;
  }
  LoadList();
  // The reload makes new nodes, which start collapsed, so the user worked on is found again by
  // login and opened. If that was the user's last share, nothing matches and the loop simply ends.
  for (int i = 0; i < tv->topLevelItemCount(); ++i) {
    QTreeWidgetItem* user = tv->topLevelItem(i);
    if (user->text(0) != login) continue;
    user->setExpanded(true);
    break;
  }
  Changed = true;
}

bool Tf_shared_list::UpdateCanCopy(const _RARADURU_USERS_SHARED& row) {
  QString error;
  // Sends can_copy as it stands in the row, so the caller flips it first. The share is addressed
  // by row.id, not by the file's id.
  if (RunSharingStatement(ShareCanCopySQL(row.id, row.can_copy), error)) return true;
  legacy_error_box(SharingErrorText(error, row.login));
  return false;
}

void Tf_shared_list::menuCanCopyClick() {
  const _RARADURU_USERS_SHARED* found = RowOf(tv->currentItem());
  if (!found) return;
  // RowOf gives a const pointer; its distance from the start of FRows is the index that leads to
  // the row for writing.
  _RARADURU_USERS_SHARED& row = FRows[found - FRows.data()];
  row.can_copy = !row.can_copy;
  menuCanCopy->setChecked(!row.can_copy);
  // The result is not needed, because the reload follows either way. Changed is left alone: it
  // tells of grants and revokes.
  UpdateCanCopy(row);
  // whatever the outcome, the tree shows the server's value again
  const QString fileId = row.id_file;
  LoadList();
  SelectFirstOfFile(fileId);
}

// The search ends at the first row of the file, whether or not that row has a node. With shares of
// one file to users A and B, the one the server listed first becomes current.
void Tf_shared_list::SelectFirstOfFile(const QString& fileId) {
  for (const _RARADURU_USERS_SHARED& row : FRows) {
    if (row.id_file != fileId) continue;
    if (row.node) tv->setCurrentItem(row.node);
    return;
  }
}

void Tf_shared_list::j_fr_sb_control_1sb_dop1Click() {
  // Triggering the action toggles it and runs menuCanCopyClick, so button and menu share one path.
  if (tv_users->j_fr_sb_control_1->sb_dop1->isEnabled()) menuCanCopy->trigger();
}

void Tf_shared_list::sb_viewClick() {
  QTreeWidgetItem* node = tv->currentItem();
  if (!tv_users->j_fr_sb_control_1->sb_view->isEnabled() || !node) return;
  // Must be read before the dialog ends; ShareFile passes it on once exec returns.
  if (const _RARADURU_USERS_SHARED* row = RowOf(node)) ViewIndex = row->file_index;
  done(QDialog::Accepted);
}

void Tf_shared_list::j_fr_bb_yes_no1bb_noClick() {
  // The nodes and rows are dropped at once, as the next showing loads them anew. ViewIndex stays
  // at the -1 set by showEvent, so the opener views nothing.
  FreeRows();
  tv->hide();
  done(QDialog::Rejected);
}
