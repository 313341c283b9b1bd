#pragma once
// The administrator's mail page: the templates with their sending, and the journal of
// queued mails with its three filters.

#include <QFrame>

#include <memory>

#include "admin/kv_adminemail.h"
#include "ui/kv_fr_dbtableview.h"
#include "ui/kv_fr_objectedititem.h"

class QGroupBox;
class QSplitter;
class QTabWidget;
class TFr_kv_AdminEMailFilesTable;
class TFr_kv_AdminEMailLogByTable;
class TFr_kv_AdminEMailMacrosTable;
class TFr_kv_AdminEMailTemplView;
class TFr_kv_Edit;
class TkvHTMLView;

// One mail, read only.
class TFr_kv_AdminEMailLogEdit : public TFr_kv_DataBaseItemEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_AdminEMailLogEdit(QWidget* parent = nullptr);

  TFr_kv_Edit* Template = nullptr;
  TFr_kv_Edit* SendDate = nullptr;
  TFr_kv_Edit* Subject = nullptr;
  TFr_kv_Edit* UserFrom = nullptr;
  TFr_kv_Edit* UserTo = nullptr;
  TFr_kv_Edit* SendDateFact = nullptr;
  TFr_kv_Edit* ID = nullptr;
  TFr_kv_Edit* TID = nullptr;
  TFr_kv_AdminEMailMacrosTable* Macros = nullptr;
  TFr_kv_AdminEMailFilesTable* Files = nullptr;
  TkvHTMLView* HTMLView = nullptr;

  void LoadFromItem() override;
  void ReadOnlyChanged() override;
};

class TFr_kv_AdminEMailLogView : public TFr_kv_DataBaseTableView {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_AdminEMailLogView(QWidget* parent = nullptr);
  ~TFr_kv_AdminEMailLogView() override;

  TkvAdminEMailLogTable* Log() const { return FTable.get(); }
  // The mails of one summary row.
  void SetLogFilter(int type, const QString& value);
  void LoadItemData(TkvDBItem* item, TGridItemStrings* cells) override;

private:
  std::unique_ptr<TkvAdminEMailLogTable> FTable;
};

// The three filter tabs.
class TFr_kv_AdminEMailLogBy : public QFrame {
  Q_OBJECT
public:
  explicit TFr_kv_AdminEMailLogBy(QWidget* parent = nullptr);

  QGroupBox* Box = nullptr;
  QTabWidget* PageCntrl = nullptr;
  TFr_kv_AdminEMailLogByTable* ByDate = nullptr;
  TFr_kv_AdminEMailLogByTable* ByUser = nullptr;
  TFr_kv_AdminEMailLogByTable* ByTemplate = nullptr;

  // Once per page: the summaries load.
  void InitTables();
  // The journal of the active tab's selected row.
  void PageCntrlChange();
  // The journal opens: the active tab's summary is read again (mails sent since the page
  // opened), its row kept, and the journal of that row loads.
  void Reopen();
  TFr_kv_AdminEMailLogByTable* ActiveTable() const;

private:
  bool FInitialized = false;
};

class TFr_kv_AdminEMailJournal : public QFrame {
  Q_OBJECT
public:
  explicit TFr_kv_AdminEMailJournal(QWidget* parent = nullptr);

  TFr_kv_AdminEMailLogBy* LogBy = nullptr;
  TFr_kv_AdminEMailLogView* LogView = nullptr;
};

class TFr_kv_AdminEmailPage : public QFrame {
  Q_OBJECT
public:
  explicit TFr_kv_AdminEmailPage(QWidget* parent = nullptr);

  QTabWidget* PagePages = nullptr;
  TFr_kv_AdminEMailTemplView* TemplsTable = nullptr;
  QGroupBox* TemplText = nullptr;
  TkvHTMLView* HTMLView = nullptr;
  TFr_kv_AdminEMailJournal* Journal = nullptr;

  // The templates reload, the journal's summaries are set up once.
  void Init();
};
