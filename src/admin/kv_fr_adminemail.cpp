/*
 * Builds the administrator's mail page: templates with a preview on one tab, the journal of mails
 * with its filters on the other. Init loads the templates and then gives the three filter tables
 * their kinds; until that is done, switching between filters has no effect. Afterwards a change of
 * filter tab makes the table on it update the journal, while opening the journal tab first reads
 * that table again. All three filter tables share one journal view, and a mail opened from it is
 * shown read only. Errors raised while switching tabs are shown to the user instead of leaving the
 * signal handler.
 */
#include "admin/kv_fr_adminemail.h"

#include <QGroupBox>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include "admin/kv_fr_adminemailtables.h"
#include "admin/kv_fr_adminemailtempls.h"
#include "core/kv_application.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_gridview.h"
#include "ui/kv_htmlview.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_uiscale.h"

// ---- one mail

TFr_kv_AdminEMailLogEdit::TFr_kv_AdminEMailLogEdit(QWidget* parent) : TFr_kv_DataBaseItemEdit(parent) {
  QWidget* content = ContainerWidget();
  // The cast is unchecked: the container of the base class must come with a QVBoxLayout.
  auto* rows = static_cast<QVBoxLayout*>(content->layout());
  rows->setContentsMargins(0, 0, 0, 0);
  auto* vertical = new QSplitter(Qt::Vertical, content);
  rows->addWidget(vertical, 1);
  auto* top = new QSplitter(Qt::Horizontal, vertical);
  top->setHandleWidth(5);
  auto* fields = new QWidget(top);
  auto* fieldRows = new QVBoxLayout(fields);
  fieldRows->setContentsMargins(0, 0, 0, 0);
  fieldRows->setSpacing(0);
  // Makes one titled edit and appends it to the column, so the order of the calls below is the
  // order on screen.
  auto field = [&](const char* name, const QString& title) {
    auto* edit = new TFr_kv_Edit(fields);
    edit->setObjectName(QString::fromLatin1(name));
    edit->SetTitle(title);
    fieldRows->addWidget(edit);
    return edit;
  };
  Template = field("Template", QStringLiteral("Шаблон:"));
  SendDate = field("SendDate", QStringLiteral("Дата отправки:"));
  Subject = field("Subject", QStringLiteral("Тема письма:"));
  UserFrom = field("UserFrom", QStringLiteral("Отправитель:"));
  UserTo = field("UserTo", QStringLiteral("Получатель:"));
  SendDateFact = field("SendDateFact", QStringLiteral("Дата факт. отправки:"));
  ID = field("ID", QStringLiteral("ID:"));
  TID = field("TID", QStringLiteral("TID:"));
  // The two ids stay out of sight but are still filled by LoadFromItem.
  ID->hide();
  TID->hide();
  fieldRows->addStretch(1);
  auto* lists = new QSplitter(Qt::Vertical, top);
  lists->setHandleWidth(5);
  Macros = new TFr_kv_AdminEMailMacrosTable(lists);
  Files = new TFr_kv_AdminEMailFilesTable(lists);
  auto* textBox = new QGroupBox(QStringLiteral("Текст письма"), vertical);
  auto* textLayout = new QVBoxLayout(textBox);
  HTMLView = new TkvHTMLView(textBox);
  textLayout->addWidget(HTMLView);
  // The text box at index 1 takes the extra height when the window grows; the fields above it keep
  // theirs.
  vertical->setStretchFactor(1, 1);
  resize(KvScaled(900, this), KvScaled(600, this));
}

void TFr_kv_AdminEMailLogEdit::LoadFromItem() {
  auto* mail = Object().Checked<TkvAdminEMailLogItem>();
  Template->SetText(mail->TemplateName);
  SendDate->SetText(mail->SendDatePlan);
  Subject->SetText(mail->Subject);
  UserFrom->SetText(mail->UserFrom);
  UserTo->SetText(mail->UserTo);
  SendDateFact->SetText(mail->SendDateFact);
  ID->SetText(mail->GetID());
  TID->SetText(mail->TemplateId);
  // A mail without a template has no files to look up, so the file list is given no parameter.
  if (!mail->TemplateId.isEmpty())
    Files->SetParam(mail->TemplateId);
  HTMLView->LoadHTML(mail->MailText);
  // A journal entry is a record of what was queued, so the editor is locked on every load, however
  // it was opened.
  SetReadOnly(true);
}

// The arguments are constants and do not follow the editor's own flag, so a change of that flag
// cannot unlock the fields.
void TFr_kv_AdminEMailLogEdit::ReadOnlyChanged() { SetDynamicControlsReadOnly(this, true, true); }

// ---- the journal's list

TFr_kv_AdminEMailLogView::TFr_kv_AdminEMailLogView(QWidget* parent)
    : TFr_kv_DataBaseTableView(parent), FTable(std::make_unique<TkvAdminEMailLogTable>()) {
  SetTitle(QStringLiteral("Журнал писем"));
  EditorClass = &TFr_kv_AdminEMailLogEdit::staticMetaObject;
  EditCaptions[3] = QStringLiteral("Просмотр письма");
  for (TkvToolButton* b : {BtnAdd, BtnEdit, BtnDelete, BtnCopy, BtnPaste}) b->hide();
  SetReadOnly(true);
  // The eight columns, hidden id and mail_text included, must stay in the order in which
  // LoadItemData adds its cells. A column added or moved here needs the same change there, or
  // texts appear under the wrong captions.
  TGridColumns* columns = GetGrid()->Columns();
  columns->BeginUpdate();
  columns->AddCaption(QStringLiteral("id"))->SetVisible(false);
  for (const char16_t* caption :
       {u"Дата отправки", u"Дата факт. отправки", u"Получатель", u"Отправитель", u"Тема письма", u"Шаблон"})
    columns->AddCaption(QString::fromUtf16(caption))->SetAutoSize(casBoth);
  columns->AddCaption(QStringLiteral("mail_text"))->SetVisible(false);
  columns->EndUpdate();
  // bound without reading: the journal loads on a filter or the refresh button
  SetTable(FTable.get());
  ArrangeToolBar();
  UpdateActionState();
}

// FTable is a member and is destroyed before the base class destructor runs, so the base is
// detached from it first and never holds a dangling pointer.
TFr_kv_AdminEMailLogView::~TFr_kv_AdminEMailLogView() { SetTable(nullptr); }

void TFr_kv_AdminEMailLogView::SetLogFilter(int type, const QString& value) { FTable->SetLogFilter(type, value); }

void TFr_kv_AdminEMailLogView::LoadItemData(TkvDBItem* item, TGridItemStrings* cells) {
  auto* mail = dynamic_cast<TkvAdminEMailLogItem*>(item);
  // Anything that is not a journal mail is left to the base class, which fills the row its own
  // way.
  if (!mail) {
    TFr_kv_DataBaseTableView::LoadItemData(item, cells);
    return;
  }
  // The id goes first, then seven texts, matching the columns set up in the constructor.
  cells->Add(mail->GetID());
  for (const QString* text : {&mail->SendDatePlan, &mail->SendDateFact, &mail->UserTo, &mail->UserFrom,
                              &mail->Subject, &mail->TemplateName, &mail->MailText})
    cells->Add(*text);
}

// ---- the filters

TFr_kv_AdminEMailLogBy::TFr_kv_AdminEMailLogBy(QWidget* parent) : QFrame(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Box = new QGroupBox(QStringLiteral("Фильтры"), this);
  layout->addWidget(Box);
  auto* boxLayout = new QVBoxLayout(Box);
  PageCntrl = new QTabWidget(Box);
  PageCntrl->setObjectName(QStringLiteral("PageCntrl"));
  boxLayout->addWidget(PageCntrl);
  ByDate = new TFr_kv_AdminEMailLogByTable(PageCntrl);
  ByUser = new TFr_kv_AdminEMailLogByTable(PageCntrl);
  ByTemplate = new TFr_kv_AdminEMailLogByTable(PageCntrl);
  PageCntrl->addTab(ByDate, QStringLiteral("По дате отправки"));
  PageCntrl->addTab(ByUser, QStringLiteral("По получателю"));
  PageCntrl->addTab(ByTemplate, QStringLiteral("По шаблону"));
  // Connected after the tabs are added, because adding the first one already changes the current
  // page. The flag then holds back changes that come before InitTables has given the tables their
  // kinds.
  connect(PageCntrl, &QTabWidget::currentChanged, this, [this] {
    if (FInitialized)
      RunShowingErrors([this] { PageCntrlChange(); });
  });
}

void TFr_kv_AdminEMailLogBy::InitTables() {
  if (FInitialized)
    return;
  // The numbers are the filter kinds lfByDate, lfByUser and lfByTemplate, and must match the table
  // on each tab.
  ByDate->SetLogByType(0);
  ByUser->SetLogByType(1);
  ByTemplate->SetLogByType(2);
  // Set last, so if one of the calls above raises, the next InitTables goes through all three
  // again. Once set, further calls do nothing.
  FInitialized = true;
}

TFr_kv_AdminEMailLogByTable* TFr_kv_AdminEMailLogBy::ActiveTable() const {
  // Null when there is no current page or it is not a filter table; both callers check for it.
  return qobject_cast<TFr_kv_AdminEMailLogByTable*>(PageCntrl->currentWidget());
}

void TFr_kv_AdminEMailLogBy::PageCntrlChange() {
  if (TFr_kv_AdminEMailLogByTable* table = ActiveTable())
    table->UpdateLogData();
}

void TFr_kv_AdminEMailLogBy::Reopen() {
  TFr_kv_AdminEMailLogByTable* table = ActiveTable();
  // A negative kind means the table has not been given one yet, so there is nothing to read.
  if (!table || table->LogByType() < 0) return;
  // The summary is read again before the journal is updated, so that the journal follows the fresh
  // rows and not those of the last visit.
  table->Reread();
  table->UpdateLogData();
}

TFr_kv_AdminEMailJournal::TFr_kv_AdminEMailJournal(QWidget* parent) : QFrame(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* splitter = new QSplitter(Qt::Horizontal, this);
  layout->addWidget(splitter);
  LogBy = new TFr_kv_AdminEMailLogBy(splitter);
  LogView = new TFr_kv_AdminEMailLogView(splitter);
  splitter->setStretchFactor(1, 1);
  // The view is made after the filter tables, so it is handed to them here. Whichever table is
  // active drives the same journal.
  for (TFr_kv_AdminEMailLogByTable* table : {LogBy->ByDate, LogBy->ByUser, LogBy->ByTemplate})
    table->SetLogView(LogView);
}

// ---- the page

TFr_kv_AdminEmailPage::TFr_kv_AdminEmailPage(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("Fr_kv_AdminEmailPage"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  PagePages = new QTabWidget(this);
  PagePages->setObjectName(QStringLiteral("PagePages"));
  layout->addWidget(PagePages);
  auto* templates = new QSplitter(Qt::Horizontal, PagePages);
  TemplsTable = new TFr_kv_AdminEMailTemplView(templates);
  TemplsTable->setObjectName(QStringLiteral("TemplsTable"));
  TemplText = new QGroupBox(QStringLiteral("Текст шаблона"), templates);
  auto* textLayout = new QVBoxLayout(TemplText);
  HTMLView = new TkvHTMLView(TemplText);
  textLayout->addWidget(HTMLView);
  // The list receives the preview pane through a setter, because the pane is created after it. The
  // list does not own it: its parent is the group box.
  TemplsTable->SetHTMLView(HTMLView);
  templates->setStretchFactor(1, 1);
  // the list's tool bar, the send button included, shows whole
  templates->setSizes({KvScaled(640, this), KvScaled(560, this)});
  PagePages->addTab(templates, QStringLiteral("Шаблоны писем и рассылка"));
  Journal = new TFr_kv_AdminEMailJournal(PagePages);
  PagePages->addTab(Journal, QStringLiteral("Журнал отправленных писем"));
  // Connected once both tabs exist, so building the page triggers no reading. Only a switch to the
  // journal reloads; going back to the templates keeps what is loaded.
  connect(PagePages, &QTabWidget::currentChanged, this, [this] {
    if (PagePages->currentWidget() == Journal)
      RunShowingErrors([this] { Journal->LogBy->Reopen(); });
  });
}

void TFr_kv_AdminEmailPage::Init() {
  TkvCursorScope wait;
  TkvAdminEMailTemplTable* templates = TemplsTable->Templates();
  // Init may be called again: the first call opens the table, later ones refresh it.
  if (templates->GetActive())
    templates->Refresh();
  else
    templates->Open(false);
  // Comes after the templates, so if loading them raises, the filters stay without effect until a
  // later Init succeeds.
  Journal->LogBy->InitTables();
}
