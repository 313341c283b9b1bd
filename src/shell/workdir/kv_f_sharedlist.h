#pragma once
// The shared-users list form; made once at start-up. Shows every share the user
// has given, grouped by the user who received it, and grants, revokes and
// switches shares of the file chosen in the working directory.

#include <QDialog>
#include <QString>

#include <vector>

#include "shell/plugin/kv_sharingstatements.h"

class QAction;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class Tfr_files_;
class Tfr_status_bar_;
class Tj_fr_bb_yes_no;
class Tj_fr_tv_control_;

// One share given by the user.
struct _RARADURU_USERS_SHARED {
  QString id;
  QString id_user;
  QString login;
  QString id_file;
  bool can_copy = false;
  QTreeWidgetItem* node = nullptr;  // none when the working directory does not list the file
  int file_index = -1;              // in the working directory's file table
};

class Tf_shared_list : public QDialog {
  Q_OBJECT
public:
  explicit Tf_shared_list(QWidget* parent = nullptr);
  ~Tf_shared_list() override;

  // Set by the opener.
  Tfr_files_* WorkFiles = nullptr;
  QString FileId;
  // Set by the dialog: the table index of the file to view (-1: none), and
  // whether a grant or a revoke succeeded since the dialog was shown.
  int ViewIndex = -1;
  bool Changed = false;

  // The working directory's share action (the form made at start-up installs it
  // as Tfr_files_::OnShareFile): shows the dialog modally for the file, then
  // gives the table index of the file the user chose to view (-1: none) and
  // whether a share was granted or revoked.
  void ShareFile(Tfr_files_* workFiles, const QString& fileId, int& viewIndex, bool& changed);

  Tj_fr_tv_control_* tv_users = nullptr;
  QTreeWidget* tv = nullptr;
  Tj_fr_bb_yes_no* j_fr_bb_yes_no1 = nullptr;
  Tfr_status_bar_* fr_status_bar_1 = nullptr;
  QMenu* pm = nullptr;
  QAction* menuAdd = nullptr;
  QAction* menuDel = nullptr;
  QAction* menuCanCopy = nullptr;

  const std::vector<_RARADURU_USERS_SHARED>& Rows() const { return FRows; }
  // The share a file node shows; none for user nodes and foreign items.
  const _RARADURU_USERS_SHARED* RowOf(const QTreeWidgetItem* node) const;

  void LoadList();
  // False when the server refused the share's flag (the refusal is shown).
  bool UpdateCanCopy(const _RARADURU_USERS_SHARED& row);

  void tvChange();
  void tvContextPopup();
  void sb_insertClick();
  void sb_deleteClick();
  void menuCanCopyClick();
  void j_fr_sb_control_1sb_dop1Click();
  void sb_viewClick();
  void j_fr_bb_yes_no1bb_noClick();

  // The list statement, the user as an SQL literal (the writes are the
  // sharing statements').
  static QString LoadSQL();

protected:
  void showEvent(QShowEvent* event) override;

private:
  void FreeRows();
  void SelectFirstOfFile(const QString& fileId);

  std::vector<_RARADURU_USERS_SHARED> FRows;
};

// The first instance (the one made at start-up); cleared when it goes.
extern Tf_shared_list* f_shared_list;
