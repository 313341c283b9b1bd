/*
 * Shows a name box with yes and no buttons and saves the typed name as a new or renamed server
 * folder. Prepare comes first for each use: it stores the ids, resets Saved and, for an existing
 * folder, loads the current name. The yes handler builds the statement with SaveSQL, where an
 * empty FolderId selects the insert, and records the answered id. A successful save, a cancel and
 * a failed lookup all end in DoClose, which passes control to the owner through OnClose.
 */
#include "shell/workdir/u_fr_folder.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <initializer_list>
#include <utility>

#include "db/kv_sqltemplate.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_j_edit.h"
#include "models/legacy/u_j_functions.h"
#include "models/legacy/u_j_pg_db.h"
#include "platform/sysutils.h"
#include "shell/workdir/kv_serverrefusal.h"
#include "ui/kv_helpcontext.h"
#include "ui/kv_msgbox.h"

namespace u_fr_folder_impl {

// Just the placeholders special to the save statements; the item, user and client address ones
// come from the includes.
const QString sqlvIdParent = QStringLiteral("$ID_PARENT$");
const QString sqlvName = QStringLiteral("$NAME$");

const QString sqlFolderName = QStringLiteral("SELECT name FROM sh_computing.tbl_folders_c WHERE id='$ITEM_ID$'");
// The parent stands bare: NULL for the top level, else its literal.
const QString sqlFolderInsert =
    QStringLiteral("SELECT sh_computing.fn_folders_i('$USER_ID$','$CLIENT_IP$', $ID_PARENT$, '$NAME$') AS id;");
// Takes the folder's id in addition to the insert's values. Both statements answer under the alias
// id, so the yes handler reads either one the same way.
const QString sqlFolderUpdate = QStringLiteral(
    "SELECT sh_computing.fn_folders_u('$USER_ID$','$CLIENT_IP$','$ITEM_ID$', $ID_PARENT$, '$NAME$') AS id;");

const QString msgFolderNotFound =
    QStringLiteral("Ошибка! Папка не найдена, обратитесь в службу технической поддержки Vizedavа.");
const QString msgSaveFailed =
    QStringLiteral("Не закрывайте программу. Обратитесь в службу технической поддержки Vizedavа.");
const QString msgSaved = QStringLiteral("Папка успешно сохранена в БД Vizedavа.");

}  // namespace u_fr_folder_impl

Tfr_folder_::Tfr_folder_(QWidget* parent) : QWidget(parent) {
  using namespace u_fr_folder_impl;
  setObjectName(QStringLiteral("fr_folder_"));
  setProperty(kv_help_property, HelpContext);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  bb_yes_no = new Tj_fr_bb_yes_no(this);
  bb_yes_no->setObjectName(QStringLiteral("bb_yes_no"));
  layout->addWidget(bb_yes_no);
  connect(bb_yes_no->bb_yes, &QPushButton::clicked, this, [this] { bb_yes_nobb_yesClick(); });
  connect(bb_yes_no->bb_no, &QPushButton::clicked, this, [this] { bb_yes_nobb_noClick(); });

  p_main = new QWidget(this);
  p_main->setObjectName(QStringLiteral("p_main"));
  auto* mainLayout = new QVBoxLayout(p_main);
  mainLayout->setContentsMargins(0, 0, 0, 0);
  mainLayout->setSpacing(0);
  e_name = new Tj_fr_gb_edit(p_main);
  e_name->setObjectName(QStringLiteral("e_name"));
  e_name->gb_caption->setTitle(QStringLiteral("Имя папки"));
  e_name->e_text->setProperty(kv_help_property, HelpContext);
  mainLayout->addWidget(e_name);
  // The stretch takes the spare height, so the name box stays at the top instead of growing with
  // the frame.
  mainLayout->addStretch(1);
  layout->addWidget(p_main, 1);
}

// The name edit keeps its own pointer to the form, so set the form through this method; assigning
// OwnerForm alone would leave the edit with the earlier one.
void Tfr_folder_::SetOwnerForm(QWidget* form) {
  OwnerForm = form;
  e_name->owner_form = form;
}

QString Tfr_folder_::SelectNameSQL(const QString& folderId) {
  using namespace u_fr_folder_impl;
  return FillSQLLiterals(sqlFolderName, {{sqlvItemID, folderId}});
}

QString Tfr_folder_::SaveSQL(const QString& folderId, const QString& parentId, const QString& name) {
  using namespace u_fr_folder_impl;
  // One value list serves both statements: the insert has no place for the item id, so that entry
  // goes unused there. The user id and address are read at the time of the call.
  return FillSQLLiterals(folderId.isEmpty() ? sqlFolderInsert : sqlFolderUpdate, {{sqlvUserID, id_user},
                                                                                {sqlvClientIP, ip},
                                                                                {sqlvItemID, folderId},
                                                                                {sqlvIdParent, parentId},
                                                                                {sqlvName, name}});
}

void Tfr_folder_::Prepare(const QString& folderId, const QString& parentId) {
  using namespace u_fr_folder_impl;
  FolderId = folderId;
  ParentId = parentId;
  e_name->e_text->clear();
  // Reset before the early return below, so a new folder does not inherit the result of the
  // previous use.
  Saved = false;
  if (folderId.isEmpty()) return;
  // Without a database object the result is null. libpq counts no rows in a null result and
  // ignores clearing it, so that case ends in the not-found message too.
  PGresult* result = pg_db ? pg_db->execute_query(SelectNameSQL(folderId)) : nullptr;
  const bool found = PQntuples(result) > 0;
  if (found) e_name->e_text->setText(Tj_pg_db::get_value(result, QStringLiteral("name"), 0));
  PQclear(result);
  if (found) return;
  legacy_error_box(msgFolderNotFound);
  // OnClose can run here before Prepare has returned, with Saved false and FolderId still holding
  // the id that was not found.
  DoClose();
}

// Each failure returns with the frame open and the typed name kept, so the user can try again.
// FolderId and Saved change after the server has answered with an id.
void Tfr_folder_::bb_yes_nobb_yesClick() {
  using namespace u_fr_folder_impl;
  // blanks count as a name here; the server refuses them
  if (!e_name->check_not_empty()) return;
  const QString sql = SaveSQL(FolderId, ParentId, e_name->e_text->text());
  QString id;
  try {
    id = KvLegacyScalar(sql, QStringLiteral("id"));
  } catch (const std::exception& e) {
    // one box: a name taken reads as the server's refusal, anything else with the call for support
    legacy_error_box(KvServerFailureText(QString(), ExceptionMessage(e), sql, QStringLiteral("\r\n") + msgSaveFailed));
    return;
  }
  // an answer without an id saved nothing the directory could select
  if (id.isEmpty()) {
    legacy_error_box(msgSaveFailed);
    return;
  }
  KvMessageBox(TkvMessageKind::Information, msgSaved, KvApplicationTitle(), QMessageBox::Ok);
  // Both fields are set before DoClose because the owner reads them once it is told the frame is
  // done.
  FolderId = id;
  Saved = true;
  DoClose();
}

// Saved keeps the false that Prepare gave it, which is how the owner tells a cancel from a save.
void Tfr_folder_::bb_yes_nobb_noClick() { DoClose(); }

// The frame does not hide itself; with no OnClose set, nothing happens here.
void Tfr_folder_::DoClose() {
  if (OnClose) OnClose(this);
}
