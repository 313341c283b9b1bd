#pragma once
// The mass mail templates: their list with the send button, the template editor with its
// HTML text, macros and attached files, and the send dialog with the user check list.

#include <QStringList>

#include <memory>

#include "admin/kv_adminemail.h"
#include "ui/kv_fr_dbtableview.h"
#include "ui/kv_fr_htmledit.h"
#include "ui/kv_fr_objectedititem.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QSplitter;
class TFr_kv_AdminEMailFilesTable;
class TFr_kv_AdminEMailMacrosTable;
class TFr_kv_ComboBox;
class TFr_kv_Edit;
class TkvHTMLView;
class T_kv_HTMLHighlighter;

// The HTML editor of a template, with the tags coloured.
class TFr_kv_AdminEMailHTMLEdit : public TFr_kv_HTMLEdit {
  Q_OBJECT
public:
  explicit TFr_kv_AdminEMailHTMLEdit(QWidget* parent = nullptr);
  T_kv_HTMLHighlighter* Highlighter() const { return FHighlighter; }

private:
  T_kv_HTMLHighlighter* FHighlighter;
};

class TFr_kv_AdminEMailTemplEdit : public TFr_kv_DataBaseItemEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_AdminEMailTemplEdit(QWidget* parent = nullptr);

  TFr_kv_AdminEMailHTMLEdit* HTMLEdit = nullptr;
  TFr_kv_ComboBox* Importance = nullptr;
  TFr_kv_Edit* TemplName = nullptr;
  TFr_kv_AdminEMailMacrosTable* Macros = nullptr;
  TFr_kv_AdminEMailFilesTable* Files = nullptr;

  void LoadFromItem() override;
  bool SaveToItem() override;
  void ReadOnlyChanged() override;
};

// The check list of the users a template goes to.
class TFr_kv_AdminEmailUsersTable : public TFr_kv_TableControl {
  Q_OBJECT
public:
  explicit TFr_kv_AdminEmailUsersTable(QWidget* parent = nullptr);
  enum { StateUnchecked = 2, StateChecked = 3 };

  QCheckBox* CheckAll = nullptr;
  void SetUsers(const QStringList& ids, const QStringList& captions);
  // The ids of the checked rows, in row order.
  void GetCheckedIds(QStringList& ids) const;
  void SetRowState(int index, int state);
  int RowState(int index) const;
};

// The send dialog's contents. Its save records the subject and the checked users; its
// end of save writes the template and then queues the mailing, once for the dialog.
class TFr_kv_AdminEMailTemplSend : public TFr_kv_DataBaseItemEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_AdminEMailTemplSend(QWidget* parent = nullptr);
  ~TFr_kv_AdminEMailTemplSend() override;

  TFr_kv_Edit* TemplName = nullptr;
  TFr_kv_Edit* Subject = nullptr;
  TFr_kv_AdminEmailUsersTable* Users = nullptr;
  QGroupBox* TextBox = nullptr;
  TkvHTMLView* HTMLView = nullptr;

  void LoadFromItem() override;
  bool SaveToItem() override;
  void EndSave() override;
  const TkvAdminEMailSending* Sending() const { return FSending.get(); }

private:
  QString FText;
  bool FSaved = false;
  std::unique_ptr<TkvAdminEMailSending> FSending;
};

// Loads the active users, shows the send dialog; true when it was confirmed.
bool ShowSendTemplateDialog(TkvAdminEMailItem* templ);

class TFr_kv_AdminEMailTemplView : public TFr_kv_DataBaseTableView {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_AdminEMailTemplView(QWidget* parent = nullptr);
  ~TFr_kv_AdminEMailTemplView() override;

  TkvToolButton* BtnSend = nullptr;
  TkvAction* ActSend = nullptr;
  // Shows the selected template's text; not owned.
  void SetHTMLView(TkvHTMLView* view) { FHTMLView = view; }
  TkvAdminEMailTemplTable* Templates() const { return FTable.get(); }

  void LoadItemData(TkvDBItem* item, TGridItemStrings* cells) override;
  void ActSendExecute();
  void SelectionChanged();

private:
  std::unique_ptr<TkvAdminEMailTemplTable> FTable;
  TkvHTMLView* FHTMLView = nullptr;
};
