/*
 * Edits mail templates and queues mailings made from them. The list previews the selected template
 * and opens the send dialog, after which it reloads. Both editor frames copy the item into their
 * controls in LoadFromItem and back in SaveToItem. A mailing passes through fixed steps: the users
 * are loaded into the item, LoadFromItem shows them and creates the sending object, SaveToItem
 * prepares it with the checked ids, and EndSave confirms it once the base class has finished its
 * own end of save.
 */
#include "admin/kv_fr_adminemailtempls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QVBoxLayout>

#include "admin/kv_fr_adminemailtables.h"
#include "admin/kv_htmlhighlighter.h"
#include "core/gui/kv_data.h"
#include "core/kv_application.h"
#include "core/kv_convert.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_f_dbdialog.h"
#include "ui/kv_fr_buttonsyesno.h"
#include "ui/kv_fr_combobox.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_gridview.h"
#include "ui/kv_htmlview.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_uiscale.h"

namespace kv_fr_adminemailtempls_impl {
const QString sNoUsers = QStringLiteral("Не выбрано ни одного пользователя");
const QString sQueued = QStringLiteral("Писем поставлено в очередь на отправку: %1.");
const QString sSendCaption = QStringLiteral("Разослать шаблон");

// setLayout hands the layout to the panel, and the panel belongs to its parent, so callers free
// neither.
QWidget* SidePanel(QWidget* parent, QBoxLayout* layout) {
  auto* panel = new QWidget(parent);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  panel->setLayout(layout);
  return panel;
}
}  // namespace kv_fr_adminemailtempls_impl

// ---- the HTML editor

TFr_kv_AdminEMailHTMLEdit::TFr_kv_AdminEMailHTMLEdit(QWidget* parent)
    : TFr_kv_HTMLEdit(parent), FHighlighter(new T_kv_HTMLHighlighter(this)) {
  SetTitle(QStringLiteral("Шаблон (HTML)"));
  // The colouring works on the editor's document, which exists only once the base constructor has
  // run.
  FHighlighter->Attach(Editor()->document());
}

// ---- the template editor

TFr_kv_AdminEMailTemplEdit::TFr_kv_AdminEMailTemplEdit(QWidget* parent) : TFr_kv_DataBaseItemEdit(parent) {
  QWidget* content = ContainerWidget();
  auto* rows = static_cast<QVBoxLayout*>(content->layout());
  rows->setContentsMargins(0, 0, 0, 0);
  auto* splitter = new QSplitter(Qt::Horizontal, content);
  rows->addWidget(splitter, 1);
  HTMLEdit = new TFr_kv_AdminEMailHTMLEdit(splitter);
  HTMLEdit->setObjectName(QStringLiteral("HTMLEdit"));
  auto* right = kv_fr_adminemailtempls_impl::SidePanel(splitter, new QVBoxLayout);
  auto* rightLayout = static_cast<QVBoxLayout*>(right->layout());
  Importance = new TFr_kv_ComboBox(right);
  Importance->setObjectName(QStringLiteral("Importance"));
  Importance->SetTitle(QStringLiteral("Важность:"));
  Importance->SetDropDownList(true);
  QStringList levels;
  // Each level stands at the index equal to its value, so the item index is stored directly as
  // Importance: level 7 is index 7. An entry put in front would shift the meaning of the stored
  // values.
  for (int k = 0; k <= 10; ++k) levels << QString::number(k);
  Importance->SetItemTexts(levels);
  Importance->ComboBox()->setMaxVisibleItems(20);
  Importance->SetItemIndex(0);
  TemplName = new TFr_kv_Edit(right);
  TemplName->setObjectName(QStringLiteral("TemplName"));
  TemplName->SetTitle(QStringLiteral("Наименование:"));
  TemplName->SetRequired(true);
  rightLayout->addWidget(Importance);
  rightLayout->addWidget(TemplName);
  // the macros take half of what the two editors leave
  auto* lists = new QSplitter(Qt::Vertical, right);
  Macros = new TFr_kv_AdminEMailMacrosTable(lists);
  // Stays empty until LoadFromItem names the template; the macros above depend on no template and
  // load at once.
  Files = new TFr_kv_AdminEMailFilesTable(lists);
  lists->setStretchFactor(0, 1);
  lists->setStretchFactor(1, 1);
  rightLayout->addWidget(lists, 1);
  splitter->setStretchFactor(0, 3);
  splitter->setStretchFactor(1, 2);
  resize(KvScaled(900, this), KvScaled(520, this));
}

void TFr_kv_AdminEMailTemplEdit::LoadFromItem() {
  auto* templ = Object().Checked<TkvAdminEMailItem>();
  TemplName->SetText(templ->Name());
  Importance->SetItemIndex(templ->Importance);
  HTMLEdit->SetText(templ->TemplateText);
  // a new template makes its GUID here and has no files yet
  Files->SetParam(templ->GetID());
}

// Only the name, importance and text travel back; the macros and files grids are for reading.
// DoChanged comes last, so whatever reacts to it finds the new values in place.
bool TFr_kv_AdminEMailTemplEdit::SaveToItem() {
  auto* templ = Object().Checked<TkvAdminEMailItem>();
  templ->SetName(TemplName->GetText());
  templ->Importance = Importance->GetItemIndex();
  templ->TemplateText = HTMLEdit->GetText();
  templ->DoChanged();
  return true;
}

void TFr_kv_AdminEMailTemplEdit::ReadOnlyChanged() {
  SetDynamicControlsReadOnly(this, ReadOnly(), true);
  HTMLEdit->SetReadOnly(ReadOnly());
}

// ---- the user check list

TFr_kv_AdminEmailUsersTable::TFr_kv_AdminEmailUsersTable(QWidget* parent) : TFr_kv_TableControl(parent) {
  InitTableControl();
  SetTitle(QStringLiteral("Пользователи"));
  CheckAll = new QCheckBox(QStringLiteral("Выбрать/отменить всё"), this);
  CheckAll->setObjectName(QStringLiteral("CheckAll"));
  // Puts the check box directly above the grid, at the grid's own place in the layout.
  if (auto* box = qobject_cast<QBoxLayout*>(TableControl()->parentWidget()->layout()))
    box->insertWidget(box->indexOf(TableControl()), CheckAll);
  // Keeps the grid visible before SetUsers has filled it.
  SetHideWhenEmpty(false);
  TkvGridView* grid = TableControl();
  grid->show();
  if (KvData())
    grid->SetStateImages(&KvData()->TreeViewStateImages);
  TGridColumns* columns = grid->Columns();
  // The column order is shared with SetUsers and GetCheckedIds: state in cell 0, login in cell 1,
  // the hidden id in cell 2.
  columns->AddCaptionDataType(QStringLiteral("+"), cdtItemState)->SetAutoSize(casBoth);
  columns->AddCaption(QStringLiteral("Login"))->SetAutoSize(casBoth);
  columns->AddCaption(QStringLiteral("id"))->SetVisible(false);
  // anywhere in the check column, with or without the state pictures
  columns->GetItem(0)->OnItemClick = [](TkvGridView*, TGridColumn*, TGridItem* item, int, int) {
    if (item)
      item->SetState(item->State() == StateChecked ? StateUnchecked : StateChecked);
  };
  // Works one way: it overwrites the state of the rows, while a click on a single row leaves this
  // box as it was.
  connect(CheckAll, &QCheckBox::toggled, this, [this](bool checked) {
    for (int k = 0; k < TableControl()->Items()->Count(); ++k)
      SetRowState(k, checked ? StateChecked : StateUnchecked);
  });
}

// The ids decide the number of rows. With three ids and two captions the third row gets an empty
// login but can still be checked; surplus captions are ignored.
void TFr_kv_AdminEmailUsersTable::SetUsers(const QStringList& ids, const QStringList& captions) {
  TGridItems* items = TableControl()->Items();
  items->BeginUpdate();
  items->Clear();
  for (qsizetype k = 0; k < ids.size(); ++k) {
    TGridItem* row = items->Add();
    // Holds the place of the state column so that login and id land in cells 1 and 2. The check
    // itself lives in the row's state, and this text does not follow it.
    row->SubItems()->Add(BoolToText(false));
    row->SubItems()->Add(k < captions.size() ? captions[k] : QString());
    row->SubItems()->Add(ids[k]);
    row->SetState(StateUnchecked);
  }
  items->EndUpdate();
}

void TFr_kv_AdminEmailUsersTable::SetRowState(int index, int state) {
  if (TGridItem* row = TableControl()->Items()->GetItem(index))
    row->SetState(state);
}

int TFr_kv_AdminEmailUsersTable::RowState(int index) const {
  TGridItem* row = TableControl()->Items()->GetItem(index);
  // -1 for a missing row cannot be confused with the two states, 2 and 3.
  return row ? row->State() : -1;
}

// Appends to the list without clearing it, so the caller passes an empty one to get just the
// checked users.
void TFr_kv_AdminEmailUsersTable::GetCheckedIds(QStringList& ids) const {
  TGridItems* items = TableControl()->Items();
  for (int k = 0; k < items->Count(); ++k) {
    TGridItem* row = items->GetItem(k);
    if (row->State() == StateChecked && row->SubItems()->Count() > 2)
      ids << row->SubItems()->Get(2);
  }
}

// ---- the send dialog

TFr_kv_AdminEMailTemplSend::TFr_kv_AdminEMailTemplSend(QWidget* parent) : TFr_kv_DataBaseItemEdit(parent) {
  QWidget* content = ContainerWidget();
  auto* rows = static_cast<QVBoxLayout*>(content->layout());
  rows->setContentsMargins(0, 0, 0, 0);
  auto* splitter = new QSplitter(Qt::Horizontal, content);
  rows->addWidget(splitter, 1);
  TextBox = new QGroupBox(QStringLiteral("Текст шаблона"), splitter);
  auto* textLayout = new QVBoxLayout(TextBox);
  HTMLView = new TkvHTMLView(TextBox);
  textLayout->addWidget(HTMLView);
  auto* right = kv_fr_adminemailtempls_impl::SidePanel(splitter, new QVBoxLayout);
  auto* rightLayout = static_cast<QVBoxLayout*>(right->layout());
  TemplName = new TFr_kv_Edit(right);
  TemplName->setObjectName(QStringLiteral("TemplName"));
  TemplName->SetTitle(QStringLiteral("Наименование:"));
  // Disabled for the user, so SaveToItem writes back the name that LoadFromItem placed here.
  TemplName->setEnabled(false);
  Subject = new TFr_kv_Edit(right);
  Subject->setObjectName(QStringLiteral("Subject"));
  Subject->SetTitle(QStringLiteral("Тема письма:"));
  Subject->SetRequired(true);
  Users = new TFr_kv_AdminEmailUsersTable(right);
  Users->setObjectName(QStringLiteral("Users"));
  rightLayout->addWidget(TemplName);
  rightLayout->addWidget(Subject);
  rightLayout->addWidget(Users, 1);
  splitter->setStretchFactor(0, 3);
  splitter->setStretchFactor(1, 2);
  resize(KvScaled(900, this), KvScaled(520, this));
}

TFr_kv_AdminEMailTemplSend::~TFr_kv_AdminEMailTemplSend() = default;

// The subject starts as the template's name and can be changed before sending. FText keeps the
// HTML source, because the view only displays it and SaveToItem needs the exact text again. The
// users must already be in the item.
void TFr_kv_AdminEMailTemplSend::LoadFromItem() {
  auto* templ = Object().Checked<TkvAdminEMailItem>();
  TemplName->SetText(templ->Name());
  Subject->SetText(templ->Name());
  FText = templ->TemplateText;
  HTMLView->LoadHTML(FText);
  Users->SetUsers(templ->UserIds, templ->UserCaptions);
  // Each load starts a new sending, so nothing prepared for an earlier item carries over.
  FSending = std::make_unique<TkvAdminEMailSending>(KvApplication()->Connection(), templ);
}

bool TFr_kv_AdminEMailTemplSend::SaveToItem() {
  auto* templ = Object().Checked<TkvAdminEMailItem>();
  templ->SetName(TemplName->GetText());
  templ->Subject = Subject->GetText();
  templ->TemplateText = FText;
  QStringList ids;
  Users->GetCheckedIds(ids);
  // Covers a save that was not preceded by LoadFromItem.
  if (!FSending)
    FSending = std::make_unique<TkvAdminEMailSending>(KvApplication()->Connection(), templ);
  // When Prepare returns false the user is told that nobody is chosen, yet the save still succeeds
  // and the template is written.
  if (!FSending->Prepare(templ->Subject, ids))
    InformationMessageBox(KvApplicationTitle(), kv_fr_adminemailtempls_impl::sNoUsers);
  FSaved = true;
  return true;
}

// Acts only after a SaveToItem that ran to its end, since only that sets FSaved. The base call
// must stay first: it closes the save of the template that the mailing is based on.
void TFr_kv_AdminEMailTemplSend::EndSave() {
  TFr_kv_DataBaseItemEdit::EndSave();
  // outside the row's update bracket: the template is written, then the mailing queued
  if (FSaved && FSending) {
    // Cleared before Confirm, so neither a second EndSave nor one that follows a failed Confirm
    // queues again without a new save.
    FSaved = false;
    // Comparing the state before and after limits the message to the call that really queued the
    // letters.
    const bool before = FSending->Queued();
    FSending->Confirm();
    if (!before && FSending->Queued())
      InformationMessageBox(KvApplicationTitle(), kv_fr_adminemailtempls_impl::sQueued.arg(FSending->LetterCount()));
  }
}

bool ShowSendTemplateDialog(TkvAdminEMailItem* templ) {
  if (!templ)
    return false;
  // Has to precede the dialog, whose frame fills its check list from these two lists in the item.
  LoadUsers(KvApplication()->Connection(), templ->UserIds, templ->UserCaptions);
  Tkv_DataBaseDialog dialog;
  dialog.setWindowTitle(kv_fr_adminemailtempls_impl::sSendCaption);
  dialog.GetYesButton()->setText(QStringLiteral("Разослать"));
  // the send frame writes the template itself, before queuing
  dialog.PostAfterEdit = false;
  // The frame is passed as a meta-object; Qt can construct an object from one only through a
  // constructor marked Q_INVOKABLE.
  return dialog.ShowItemEditor(&TFr_kv_AdminEMailTemplSend::staticMetaObject, templ);
}

// ---- the template list

TFr_kv_AdminEMailTemplView::TFr_kv_AdminEMailTemplView(QWidget* parent)
    : TFr_kv_DataBaseTableView(parent), FTable(std::make_unique<TkvAdminEMailTemplTable>()) {
  SetTitle(QStringLiteral("Шаблоны писем"));
  EditorClass = &TFr_kv_AdminEMailTemplEdit::staticMetaObject;
  EditCaptions[1] = QStringLiteral("Добавление шаблона");
  EditCaptions[2] = QStringLiteral("Редактирование шаблона");
  EditCaptions[3] = QStringLiteral("Просмотр шаблона");
  ActSend = new TkvAction(QStringLiteral("ActSend"), kv_fr_adminemailtempls_impl::sSendCaption,
                         kv_fr_adminemailtempls_impl::sSendCaption, 12, QKeySequence(), this);
  ActSend->OnExecute = [this](TkvAction*) { RunShowingErrors([this] { ActSendExecute(); }); };
  BtnSend = AddToolButton(QStringLiteral("BtnSend"), ActSend);
  ArrangeToolBar();
  TGridColumns* columns = GetGrid()->Columns();
  columns->BeginUpdate();
  // These columns and the cells added in LoadItemData must keep the same order; the hidden ID
  // takes the first place in both.
  columns->AddCaption(QStringLiteral("ID"))->SetVisible(false);
  columns->AddCaption(QStringLiteral("Наименование"))->SetAutoSize(casBoth);
  columns->AddCaptionWidth(QStringLiteral("Текст шаблона"), KvScaled(110, this));
  columns->AddCaption(QStringLiteral("Важность"))->SetAutoSize(casBoth);
  columns->AddCaption(QStringLiteral("Количество файлов"))->SetAutoSize(casBoth);
  columns->EndUpdate();
  TkvGridView* grid = GetGrid();
  // The handler set by the base class is kept and runs first, so the preview is added to its work
  // and does not replace it.
  auto before = grid->OnSelected;
  grid->OnSelected = [this, before](TkvGridView* sender) {
    if (before)
      before(sender);
    SelectionChanged();
  };
  // Connected after the columns and the handler, so the first rows and selections find both ready.
  SetTable(FTable.get());
  UpdateActionState();
}

// FTable is destroyed after this body but before the base class, so the base must let go of the
// table here. The handler captures this object and is removed first, which keeps selection changes
// during the teardown from reaching it.
TFr_kv_AdminEMailTemplView::~TFr_kv_AdminEMailTemplView() {
  GetGrid()->OnSelected = nullptr;
  SetTable(nullptr);
}

// Items of another type are left to the base class. The text cell receives the whole HTML; only
// the column's width limits what is seen.
void TFr_kv_AdminEMailTemplView::LoadItemData(TkvDBItem* item, TGridItemStrings* cells) {
  auto* templ = dynamic_cast<TkvAdminEMailItem*>(item);
  if (!templ) {
    TFr_kv_DataBaseTableView::LoadItemData(item, cells);
    return;
  }
  cells->Add(templ->GetID());
  cells->Add(templ->Name());
  cells->Add(templ->TemplateText);
  cells->Add(QString::number(templ->Importance));
  cells->Add(QString::number(templ->FileCount));
}

// With no template selected the preview is cleared, so it does not go on showing the text of a row
// that is no longer current.
void TFr_kv_AdminEMailTemplView::SelectionChanged() {
  if (Destroying() || !FHTMLView)
    return;
  auto* templ = dynamic_cast<TkvAdminEMailItem*>(GetSelectedItem());
  if (templ)
    FHTMLView->LoadHTML(templ->TemplateText);
  else
    FHTMLView->Clear();
}

void TFr_kv_AdminEMailTemplView::ActSendExecute() {
  auto* templ = dynamic_cast<TkvAdminEMailItem*>(GetSelectedItem());
  if (!templ)
    return;
  // The list is reloaded only after a confirmed dialog, because the send frame has then written
  // the template itself.
  if (ShowSendTemplateDialog(templ))
    ActRefreshTableExecute(ActRefresh);
}
