#pragma once
// The folder editor of the working directory: names a new server folder or renames one.
// The working directory makes one, prepares it for each use, and hides it again when it
// reports that it is done; it then reads FolderId and Saved.

#include <QString>
#include <QWidget>

#include <functional>

class Tj_fr_bb_yes_no;
class Tj_fr_gb_edit;

class Tfr_folder_ : public QWidget {
  Q_OBJECT
public:
  explicit Tfr_folder_(QWidget* parent = nullptr);

  static constexpr int HelpContext = 1015;

  // The form on which the name edit reports a failed check.
  QWidget* OwnerForm = nullptr;
  // Empty for a new folder; after a save, the id the server answered.
  QString FolderId;
  // Empty: the top level.
  QString ParentId;
  // A save succeeded since the last Prepare.
  bool Saved = false;
  std::function<void(Tfr_folder_* sender)> OnClose;

  Tj_fr_bb_yes_no* bb_yes_no = nullptr;
  QWidget* p_main = nullptr;
  Tj_fr_gb_edit* e_name = nullptr;

  void SetOwnerForm(QWidget* form);
  // An empty folder id prepares a new folder under the parent; otherwise the folder's
  // name is loaded, and a folder the server does not know closes the frame.
  void Prepare(const QString& folderId, const QString& parentId);

  void bb_yes_nobb_yesClick();
  void bb_yes_nobb_noClick();

  // The statements, every id and the name written as SQL literals.
  static QString SelectNameSQL(const QString& folderId);
  static QString SaveSQL(const QString& folderId, const QString& parentId, const QString& name);

private:
  void DoClose();
};
