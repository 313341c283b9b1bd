/*
 * Builds the screens for regulatory documents, their clauses and the tree of report parts that
 * clauses are assigned to. Row editors copy a row's fields into controls in LoadFromItem and back
 * in SaveToItem; the lists name their editor class through EditorClass. Each window pairs a master
 * list on the left with a clause list on the right. A change of the master's current row runs
 * ShowParts, which passes that row's own clause table to the right list through ShowOwnedParts.
 * The lists take their tables from the shared KnowledgeBase(), and the windows load them in
 * Activate, which must open the master table before asking for its current row.
 */
#include "expert/gui/kv_fr_kbdocuments.h"

#include <QComboBox>
#include <QSet>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/kv_application.h"
#include "core/kv_convert.h"
#include "core/kv_errorlist.h"
#include "db/kv_table.h"
#include "expert/gui/kv_fr_kblistsupport.h"
#include "expert/gui/kv_treenodetexteditor.h"
#include "shell/plugin/kv_framefactory.h"
#include "expert/kv_kbdocuments.h"
#include "expert/kv_knowledgebase.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgridlink.h"
#include "ui/kv_dblinkcombobox.h"
#include "ui/kv_dbtreemodel.h"
#include "ui/kv_dbtreenode.h"
#include "ui/kv_dbtreeview.h"
#include "ui/kv_dbtreeviewlink.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_date.h"
#include "ui/kv_fr_dbcombobox.h"
#include "ui/kv_fr_htmledit.h"
#include "ui/kv_fr_memo.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_gridview.h"
#include "ui/kv_layout.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_uiscale.h"

namespace kv_fr_kbdocuments_impl {

// The window's right list shows the clauses of the left list's current row: a
// stored row its own clauses (loaded), a new one leaves the list as it is, none
// detaches it.
void ShowOwnedParts(TFr_kv_DataBaseTableView* parts, TkvDBItem* current, T_kv_FSRStructurePartTable* owned) {
  // Detaching is needed here, because otherwise the right list would go on showing the clauses of
  // a row that is no longer current.
  if (!current) {
    parts->SetTable(nullptr);
    return;
  }
  // owned is also null when the caller's cast of the current row failed, so this test covers rows
  // of another type as well.
  if (!kblist::IsStored(current) || !owned) return;
  // Rebinding is skipped when the same table is already attached, but OpenTable still runs,
  // because an attached table may have been closed since, for example after a clause moved to
  // another owner.
  if (parts->GetTable() != owned) parts->SetTable(owned);
  parts->OpenTable();
}

// Widgets are numbered in the order they are added, so left gets index 0 and right index 1. Equal
// stretch factors share out extra width evenly when the window grows. QSplitter::addWidget also
// makes the splitter the Qt parent of both lists.
QSplitter* MakeSplitter(QWidget* window, QWidget* left, QWidget* right) {
  QSplitter* splitter = kblist::FillWithSplitter(window, QStringLiteral("Splitter"));
  splitter->addWidget(left);
  splitter->addWidget(right);
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 1);
  return splitter;
}

}  // namespace kv_fr_kbdocuments_impl

namespace kbdocs = kv_fr_kbdocuments_impl;

// ---------------------------------------------------------------- document
// editor

TFr_kv_KnowledgeBaseFSRStructureEdit::TFr_kv_KnowledgeBaseFSRStructureEdit(QWidget* parent)
    : TFr_kv_DataBaseItemEdit(parent) {
  QVBoxLayout* rows = ContainerRows();
  QWidget* content = ContainerWidget();
  ShortName = kblist::AddRow<TFr_kv_Edit>(content, rows, "ShortName", QStringLiteral("Название документа:"));
  Num = kblist::AddRow<TFr_kv_Edit>(content, rows, "Num", QStringLiteral("Номер документа для ссылок:"));
  // Num is the one field this constructor marks as required; SaveToItem copies the others as they
  // stand, even when empty.
  Num->SetRequired(true);
  DocType = kblist::AddRow<TFr_kv_Edit>(content, rows, "DocType", QStringLiteral("Тип документа:"));
  FullName =
      kblist::AddRow<TFr_kv_MemoEdit>(content, rows, "FullName", QStringLiteral("Полное название документа:"), 1);
  DateBegin =
      kblist::AddRow<TFr_kv_DateTimePicker>(content, rows, "DateBegin", QStringLiteral("Дата вступления в силу:"));
  SetDateEnd =
      kblist::AddRow<TFr_kv_CheckBox>(content, rows, "SetDateEnd", QStringLiteral("Указать дату окончания действия:"));
  DateEnd = kblist::AddRow<TFr_kv_DateTimePicker>(content, rows, "DateEnd", QStringLiteral("Дата окончания действия:"));
  // QCheckBox::clicked reports the user's clicks and not a state set from code, which is why
  // LoadFromItem calls the handler itself after setting the box.
  connect(SetDateEnd->CheckBox(), &QCheckBox::clicked, this, [this] { SetDateEndCheckBoxClick(); });
  resize(KvScaled(560, this), KvScaled(360, this));
  // Brings the end date's visibility in line with the box's initial state before a row is loaded.
  SetDateEndCheckBoxClick();
}

void TFr_kv_KnowledgeBaseFSRStructureEdit::LoadFromItem() {
  auto* document = CheckObjectClass<T_kv_FSRStructure>(GetItem());
  ShortName->SetText(document->ShortName);
  Num->SetText(document->Number);
  DocType->SetText(document->DocType);
  FullName->SetText(document->FullName);
  DateBegin->SetDate(document->DateBegin);
  // An end date of 0 stands for "no end date", so the box is ticked for a non-zero value only.
  SetDateEnd->SetChecked(document->DateEnd != 0);
  // Without an end date the picker keeps what it held before. That value goes nowhere, since
  // SaveToItem does not read the picker while the box is unticked.
  if (document->DateEnd != 0) DateEnd->SetDate(document->DateEnd);
  SetDateEndCheckBoxClick();
}

bool TFr_kv_KnowledgeBaseFSRStructureEdit::SaveToItem() {
  auto* document = CheckObjectClass<T_kv_FSRStructure>(GetItem());
  document->DocType = DocType->GetText();
  document->FullName = FullName->GetText();
  document->Number = Num->GetText();
  document->ShortName = ShortName->GetText();
  document->DateBegin = DateBegin->GetDate();
  // Unticking the box drops the picked date. A document that had an end date is then stored with
  // 0, and the next LoadFromItem shows it with the box unticked and the picker hidden.
  document->DateEnd = SetDateEnd->GetChecked() ? DateEnd->GetDate() : 0;
  return true;
}

void TFr_kv_KnowledgeBaseFSRStructureEdit::ReadOnlyChanged() { SetDynamicControlsReadOnly(this, ReadOnly(), true); }

void TFr_kv_KnowledgeBaseFSRStructureEdit::SetDateEndCheckBoxClick() {
  // The state is read from the box and not passed in, so the click handler, the constructor and
  // LoadFromItem can share this method.
  SetVisibleBelow(DateEnd, SetDateEnd, SetDateEnd->GetChecked());
}

// ---------------------------------------------------------------- clause
// editor

TFr_kv_KnowledgeBaseFSRStructurePartEdit::TFr_kv_KnowledgeBaseFSRStructurePartEdit(QWidget* parent)
    : TFr_kv_DataBaseItemEdit(parent) {
  // The plain fields share the first tab, and each of the two long HTML texts gets a tab of its
  // own through the textPage lambda below.
  QVBoxLayout* rows = ContainerRows();
  Tabs = new QTabWidget(ContainerWidget());
  Tabs->setObjectName(QStringLiteral("Tabs"));
  rows->addWidget(Tabs, 1);

  TabMain = new QWidget(Tabs);
  TabMain->setObjectName(QStringLiteral("TabMain"));
  auto* main = new QVBoxLayout(TabMain);
  main->setContentsMargins(KvScaledMargins(2, 2, 2, 2, this));
  main->setSpacing(0);
  Sort = kblist::AddRow<TFr_kv_Edit>(TabMain, main, "Sort", QStringLiteral("Сортировка:"));
  Sort->SetValueKind(2);
  Paragraph = kblist::AddRow<TFr_kv_Edit>(TabMain, main, "Paragraph", QStringLiteral("Номер пункта для отчёта:"));
  Paragraph->SetRequired(true);
  Num = kblist::AddRow<TFr_kv_Edit>(TabMain, main, "Num", QStringLiteral("Номер пункта для ссылок:"));
  Num->SetRequired(true);
  DateWorkBegin =
      kblist::AddRow<TFr_kv_DateTimePicker>(TabMain, main, "DateWorkBegin", QStringLiteral("Дата вступления в силу:"));
  ReportPart = kblist::AddRow<TFr_kv_DBComboBox>(TabMain, main, "ReportPart", QStringLiteral("Раздел отчёта:"));
  ReportPart->SetRequired(true);
  // The list is given as a meta object, not as a widget. Qt can create an instance from it only
  // because the view's constructor is Q_INVOKABLE and takes a QWidget parent; keep both when
  // changing the view.
  ReportPart->TableViewClass = &TFr_kv_KnowledgeBaseReportPartTableView::staticMetaObject;
  Structure = kblist::AddRow<TFr_kv_DBComboBox>(TabMain, main, "Structure", QStringLiteral("Документ:"));
  Structure->SetRequired(true);
  Structure->TableViewClass = &TFr_kv_KnowledgeBaseFSRStructureTableView::staticMetaObject;
  // The stretch takes up the spare height, so the rows stay together at the top of the tab.
  main->addStretch(1);
  Tabs->addTab(TabMain, QStringLiteral("Параметры"));

  // page and edit are references to the class's own pointers, so each call fills the pair of
  // fields it is given. The object names are passed separately from the visible caption and title.
  const auto textPage = [this](QWidget*& page, const char* pageName, TFr_kv_HTMLEdit*& edit, const char* name,
                               const QString& caption, const QString& title) {
    page = new QWidget(Tabs);
    page->setObjectName(QLatin1String(pageName));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    edit = new TFr_kv_HTMLEdit(page);
    edit->setObjectName(QLatin1String(name));
    edit->SetTitle(title);
    layout->addWidget(edit);
    Tabs->addTab(page, caption);
  };
  textPage(TabBody, "TabBody", Body, "Body", QStringLiteral("Текст пункта документа"),
           QStringLiteral("Текст пункта документа"));
  textPage(TabMefsBody, "TabMefsBody", MefsBody, "MefsBody", QStringLiteral("Текст МОПБ"),
           QStringLiteral("Текст мероприятия по обеспечению пожарной безопасности"));
  Tabs->setCurrentIndex(0);
  resize(KvScaled(640, this), KvScaled(420, this));
}

void TFr_kv_KnowledgeBaseFSRStructurePartEdit::LoadFromItem() {
  auto* part = CheckObjectClass<T_kv_FSRStructurePart>(GetItem());
  // Both boxes need their tables before the SelectById calls below, which look up a row by its ID.
  Structure->SetTable(KnowledgeBase()->Documents());
  ReportPart->SetTable(KnowledgeBase()->ReportParts());
  // The table tells where the clause was opened from. In a document's own list Document() is set,
  // so the table actions of Structure are off while those of ReportPart stay on; in a report
  // part's list it is the other way round. If the cast fails, both keep their actions.
  auto* owner = dynamic_cast<T_kv_FSRStructurePartTable*>(part->GetTable());
  Structure->SetTableActionsEnabled(!(owner && owner->Document()));
  ReportPart->SetTableActionsEnabled(!(owner && owner->ReportPart()));
  Structure->SelectById(part->DocumentID());
  ReportPart->SelectById(part->ReportPartID());
  MefsBody->SetText(part->MefsBody);
  Paragraph->SetText(part->Paragraph);
  Num->SetText(part->Number);
  Body->SetText(part->Body);
  Sort->SetDoubleValue(part->Sort);
  DateWorkBegin->SetDate(part->WorkStart);
}

bool TFr_kv_KnowledgeBaseFSRStructurePartEdit::SaveToItem() {
  auto* part = CheckObjectClass<T_kv_FSRStructurePart>(GetItem());
  // A box with nothing selected gives an empty ID, so the clause is then saved with an empty link
  // and no null row is dereferenced.
  const auto idOf = [](TFr_kv_DBComboBox* box) {
    TkvDBItem* item = box->GetSelectedItem();
    return item ? item->GetID() : QString();
  };
  part->SetDocumentID(idOf(Structure));
  part->SetReportPartID(idOf(ReportPart));
  part->MefsBody = MefsBody->GetText();
  part->Paragraph = Paragraph->GetText();
  part->Number = Num->GetText();
  part->Body = Body->GetText();
  part->Sort = Sort->GetDouble();
  part->WorkStart = DateWorkBegin->GetDate();
  return true;
}

bool TFr_kv_KnowledgeBaseFSRStructurePartEdit::CheckErrors(TkvErrorList* errorList) {
  // The base result is kept and not returned at once, so missing texts are reported together with
  // the errors of the other fields.
  const bool ok = TFr_kv_DataBaseItemEdit::CheckErrors(errorList);
  if (Body->IsEmpty())
    errorList->AddSectionError(QStringLiteral("Текст пункта документа"),
                               QStringLiteral("Не задан текст пункта документа"), Body, 4);
  if (MefsBody->IsEmpty())
    errorList->AddSectionError(QStringLiteral("Текст мероприятия"),
                               QStringLiteral("Не задан текст мероприятия по обеспечению пожарной безопасности"),
                               MefsBody, 4);
  // Both texts are mandatory: one empty text fails the check even if the base check passed.
  return ok && !Body->IsEmpty() && !MefsBody->IsEmpty();
}

void TFr_kv_KnowledgeBaseFSRStructurePartEdit::ReadOnlyChanged() {
  // The two HTML editors sit on their own tabs, outside TabMain, so this call does not reach them
  // and they are switched one by one below.
  SetDynamicControlsReadOnly(TabMain, ReadOnly(), true);
  Body->SetReadOnly(ReadOnly());
  MefsBody->SetReadOnly(ReadOnly());
}

// ---------------------------------------------------------------- report-part
// editor

TFr_kv_KnowledgeBaseReportPartEdit::TFr_kv_KnowledgeBaseReportPartEdit(QWidget* parent)
    : TFr_kv_DataBaseItemEdit(parent) {
  QVBoxLayout* rows = ContainerRows();
  QWidget* content = ContainerWidget();
  Title = kblist::AddRow<TFr_kv_Edit>(content, rows, "Title", QStringLiteral("Наименование:"));
  Title->SetRequired(true);
  Sort = kblist::AddRow<TFr_kv_Edit>(content, rows, "Sort", QStringLiteral("Сортировка:"));
  Sort->SetValueKind(2);
  ParentPart = kblist::AddRow<TFr_kv_DBComboBox>(content, rows, "ParentPart", QStringLiteral("Родительский раздел:"));
  ParentPart->SetButtonsVisible(true, false, false);
  TkvDBLinkComboBox* link = ParentPart->Link();
  // LoadFromItem fills this box from the very table that holds the edited row, so the link is set
  // not to follow that table and to stand on its own.
  link->SetFollowTable(false);
  link->SetIndependent(true);
  // no cycle can be chosen
  link->OnFilter = [this](TkvDataLink*, TkvDBItem* item, bool& accept) {
    // A part must not become its own parent or a child of its own descendant. With A above B above
    // C, editing B leaves A on offer, while B and C are refused because the parents of C lead back
    // to B. If either cast gives null, accept keeps the value it came with.
    auto* edited = dynamic_cast<T_kv_ReportPart*>(GetItem());
    auto* candidate = dynamic_cast<T_kv_ReportPart*>(item);
    if (edited && candidate)
      accept = candidate != edited && !TFr_kv_KnowledgeBaseReportPartTableView::IsBelow(candidate, edited);
  };
  setMinimumWidth(KvScaled(300, this));
  resize(KvScaled(420, this), KvScaled(90, this));
  setFixedHeight(KvScaled(90, this));
}

void TFr_kv_KnowledgeBaseReportPartEdit::LoadFromItem() {
  auto* part = CheckObjectClass<T_kv_ReportPart>(GetItem());
  // The possible parents are the rows of the edited part's own table, which has to be attached
  // before the current parent can be selected. For a top-level part Parent() is null.
  ParentPart->SetTable(dynamic_cast<TkvTable*>(part->GetTable()));
  ParentPart->SelectItem(part->Parent());
  Title->SetText(part->Title);
  Sort->SetDoubleValue(part->Sort);
}

bool TFr_kv_KnowledgeBaseReportPartEdit::SaveToItem() {
  auto* part = CheckObjectClass<T_kv_ReportPart>(GetItem());
  // The parent is handed over as a row and not as an ID; with nothing selected SetReference
  // receives null.
  part->SetReference(ParentPart->GetSelectedItem());
  part->Title = Title->GetText();
  part->Sort = Sort->GetDouble();
  return true;
}

void TFr_kv_KnowledgeBaseReportPartEdit::ReadOnlyChanged() {
  ParentPart->SetReadOnly(ReadOnly());
  Title->SetReadOnly(ReadOnly());
  Sort->SetReadOnly(ReadOnly());
}

// ---------------------------------------------------------------- lists

TFr_kv_KnowledgeBaseFSRStructureTableView::TFr_kv_KnowledgeBaseFSRStructureTableView(QWidget* parent)
    : TFr_kv_DataBaseTableView(parent) {
  // Cells are matched to columns by position alone, so the order here must stay the same as the
  // order of the Add calls in LoadItemData.
  kblist::AddColumns(this, {{u"Наименование"},
                            {u"Тип документа"},
                            {u"Номер документа\r\nдля ссылок"},
                            {u"Дата начала\r\nдействия"},
                            {u"Дата окончания\r\nдействия"},
                            {u"Полное наименование"}});
  // The table is attached during construction, so KnowledgeBase() has to be usable before the view
  // is created. The rows are loaded later, when OpenTable is called.
  SetTable(KnowledgeBase()->Documents());
  EditorClass = &TFr_kv_KnowledgeBaseFSRStructureEdit::staticMetaObject;
  kblist::SetCaptions(this, QStringLiteral("Добавление документа"), QStringLiteral("Редактирование документа"),
                      QStringLiteral("Просмотр документа"));
}

void TFr_kv_KnowledgeBaseFSRStructureTableView::LoadItemData(TkvDBItem* item, TGridItemStrings* cells) {
  auto* document = dynamic_cast<T_kv_FSRStructure*>(item);
  // A row that is not a document, null included, is left to the base class, so the code below can
  // use document without further tests.
  if (!document) return TFr_kv_DataBaseTableView::LoadItemData(item, cells);
  cells->BeginUpdate();
  cells->Add(document->ShortName);
  cells->Add(document->DocType);
  cells->Add(document->Number);
  cells->Add(DateToText(document->DateBegin));
  cells->Add(DateToText(document->DateEnd));
  cells->Add(document->FullName);
  cells->EndUpdate();
}

TFr_kv_KnowledgeBaseFSRStructurePartTableView::TFr_kv_KnowledgeBaseFSRStructurePartTableView(QWidget* parent)
    : TFr_kv_DataBaseTableView(parent) {
  // Unlike the document list, this list attaches no table of its own. The windows give it the
  // clause table of the current document or report part through ShowOwnedParts.
  kblist::AddColumns(this, {{u"Номер пункта\r\nдля ссылок"},
                            {u"Номер пункта\r\nдля отчёта"},
                            {u"Дата вступления\r\nв силу"},
                            {u"Раздел отчёта"},
                            {u"Сортировка"},
                            {u"Текст пункта документа"},
                            {u"Текст МОПБ"}});
  // Only the last two columns, the clause texts, get a fixed width, since long texts would stretch
  // auto-sized columns. With the seven columns above, i takes the values 5 and 6. A column
  // appended at the end would shift this range, so adjust the loop along with the column list.
  TGridColumns* columns = GetGrid()->Columns();
  for (int i = columns->Count() - 2; i < columns->Count(); ++i) {
    columns->GetItem(i)->SetAutoSize(casNone);
    columns->GetItem(i)->SetWidth(KvScaled(300, this));
  }
  EditorClass = &TFr_kv_KnowledgeBaseFSRStructurePartEdit::staticMetaObject;
  kblist::SetCaptions(this, QStringLiteral("Добавление ТПБ"), QStringLiteral("Редактирование ТПБ"),
                      QStringLiteral("Просмотр ТПБ"));
}

void TFr_kv_KnowledgeBaseFSRStructurePartTableView::LoadItemData(TkvDBItem* item, TGridItemStrings* cells) {
  auto* part = dynamic_cast<T_kv_FSRStructurePart*>(item);
  if (!part) return TFr_kv_DataBaseTableView::LoadItemData(item, cells);
  // The reference number comes before the report number, as in the column list; the clause editor
  // shows these two fields in the opposite order.
  cells->BeginUpdate();
  cells->Add(part->Number);
  cells->Add(part->Paragraph);
  cells->Add(DateToText(part->WorkStart));
  cells->Add(part->GetReportPartTitle());
  cells->Add(part->Sort.ToText());
  // Both texts go to the grid just as they are stored, the same strings that the HTML editors
  // load.
  cells->Add(part->Body);
  cells->Add(part->MefsBody);
  cells->EndUpdate();
}

TFr_kv_KnowledgeBaseReportPartTableView::TFr_kv_KnowledgeBaseReportPartTableView(QWidget* parent)
    : TFr_kv_DBTreeControl(parent) {
  SetTitle(QStringLiteral("Разделы отчётов"));
  EditorClass = &TFr_kv_KnowledgeBaseReportPartEdit::staticMetaObject;
  EditCaption = QStringLiteral("Параметры части отчёта");
  GetDataLink()->SetFollowTable(false);
  SetTable(KnowledgeBase()->ReportParts());
  T_kv_DBTreeView* tree = GetTreeView();
  // The flag is added to the tree's existing move options, which therefore stay in force.
  tree->SetMoveOptions(tree->MoveOptions() | moAllowRootDrop);
  tree->setDragEnabled(true);
  FNodeEditor = new TkvTreeNodeTextEditor(tree);
  // Only a node with a row behind it can be edited, and not while the control is read-only. OnDone
  // builds on this: it uses static_cast and reads Item() without testing for null, so keep this
  // condition if the editor is changed.
  FNodeEditor->CanEdit = [this](TTreeNode* node) {
    auto* rowNode = dynamic_cast<T_kv_DBTreeNode*>(node);
    return rowNode && rowNode->Item() && !OwnReadOnly();
  };
  FNodeEditor->OnDone = [this](TTreeNode* node, const QString& edited, bool accepted) {
    TkvDBItem* item = static_cast<T_kv_DBTreeNode*>(node)->Item();
    if (!accepted) {
      node->SetText(item->GetDisplayName());
      return;
    }
    // NameEdited changes text in place. When it returns, a refused or blank rename has put the old
    // name there, so the node can simply take whatever text holds.
    QString text = edited;
    RunShowingErrors([&] {
      try {
        NameEdited(item, text);
      } catch (...) {
        // After a failed write NameEdited has already restored the title, so the display name is
        // the old one again. The node is reset before the exception travels on to
        // RunShowingErrors.
        node->SetText(item->GetDisplayName());
        throw;
      }
      node->SetText(text);
    });
  };
  // the tree's own move checks the nodes; the rows' parents decide, as in the
  // parent list
  tree->OnCanMove = [](T_kv_DBTreeView* sender, TkvDBItem* item, TkvDBItem* target, bool& allow) {
    auto* part = dynamic_cast<T_kv_ReportPart*>(item);
    auto* to = dynamic_cast<T_kv_ReportPart*>(target);
    // A drop onto the part itself or onto a descendant would close a loop of parents. With A above
    // B above C, dropping A on C is refused, because the walk from C through B reaches A. A null
    // target skips this test and goes to the tree's own check.
    if (part && to && (to == part || IsBelow(to, part))) {
      allow = false;
      return;
    }
    // the tree's own question
    const T_kv_DBTreeView::TCanMoveEvent hook = sender->OnCanMove;
    // Clearing the hook keeps CanMove from calling this lambda again without end, so the tree
    // answers by its own rules. The saved hook is put back afterwards for the next move.
    sender->OnCanMove = nullptr;
    sender->CanMove(item, target, allow);
    sender->OnCanMove = hook;
  };
}

QLineEdit* TFr_kv_KnowledgeBaseReportPartTableView::NameEditor() const { return FNodeEditor->Editor(); }

bool TFr_kv_KnowledgeBaseReportPartTableView::StartNameEdit() { return FNodeEditor->Start(); }

void TFr_kv_KnowledgeBaseReportPartTableView::FinishNameEdit(bool accept) { FNodeEditor->Finish(accept); }

void TFr_kv_KnowledgeBaseReportPartTableView::NameEdited(TkvDBItem* item, QString& text) {
  auto* part = dynamic_cast<T_kv_ReportPart*>(item);
  if (!part) return;
  const QString name = part->GetDisplayName();
  // Trimming serves the blank test only; a name typed with outer spaces is compared and stored
  // with them. Blank and unchanged names are sorted out before the question, so the user is asked
  // only about a real change.
  if (text.trimmed().isEmpty()) {
    text = name;
    return;
  }
  if (text == name) return;
  if (!MessageYesNo(RenameCaption, Format(RenameQuestion, {name, text}))) {
    text = name;
    return;
  }
  // Post writes the row as it stands, so Title must change first. That is why a failed write has
  // to undo the change in memory as well.
  try {
    TkvCursorScope cursor;
    part->Title = text;
    part->Post();
  } catch (const std::exception& e) {
    // the row keeps what the server stores
    part->Title = name;
    text = name;
    // The error is raised anew with RenameError in front, so the message says which operation
    // failed and OnDone gets the chance to reset the node.
    throw Exception(RenameError + ExceptionMessage(e));
  }
  // Reached only after a successful Post: blank, unchanged and refused names return earlier, and a
  // failure throws.
  GetTreeView()->RefreshTable(true);
}

bool TFr_kv_KnowledgeBaseReportPartTableView::IsBelow(const T_kv_ReportPart* part, const T_kv_ReportPart* ancestor) {
  // The walk follows the parent links upwards and starts at the parent, so a part does not count
  // as below itself. Callers that must refuse the part too compare the pointers separately. A null
  // argument gives false.
  if (!part || !ancestor) return false;
  // Remembering visited rows guarantees an end even if stored parents form a loop. If A and B are
  // each other's parent, a search from A for C visits B, comes back to A, finds it in seen and
  // returns false.
  QSet<const T_kv_ReportPart*> seen{part};
  for (const T_kv_ReportPart* up = part->Parent(); up && !seen.contains(up); up = up->Parent()) {
    if (up == ancestor) return true;
    seen.insert(up);
  }
  return false;
}

// ---------------------------------------------------------------- windows

TFr_kv_KnowledgeBaseFSRStructureAndPartsTableView::TFr_kv_KnowledgeBaseFSRStructureAndPartsTableView(QWidget* parent)
    : QWidget(parent) {
  Structures = new TFr_kv_KnowledgeBaseFSRStructureTableView(this);
  Structures->setObjectName(QStringLiteral("Structures"));
  Structures->SetTitle(QStringLiteral("Документы"));
  Parts = new TFr_kv_KnowledgeBaseFSRStructurePartTableView(this);
  Parts->setObjectName(QStringLiteral("Parts"));
  Parts->SetTitle(QStringLiteral("ТПБ"));
  Splitter = kbdocs::MakeSplitter(this, Structures, Parts);
  TkvGridViewDataLink* link = Structures->GetDataLink();
  // The earlier handler is captured and called first, so whatever the list itself does on a row
  // change keeps working. ShowParts then runs with that work done.
  link->OnCurrentChanged = [this, base = link->OnCurrentChanged](TkvDataLink* sender) {
    if (base) base(sender);
    ShowParts();
  };
  // The hook reports later changes only, so the starting state is set by hand.
  ShowParts();
}

void TFr_kv_KnowledgeBaseFSRStructureAndPartsTableView::Activate() {
  // The documents must be open before ShowParts asks for the current row. The explicit call is
  // needed even if opening changes no row and so fires no event, because the clause table may have
  // been closed in the meantime.
  Structures->OpenTable();
  ShowParts();
}

void TFr_kv_KnowledgeBaseFSRStructureAndPartsTableView::ShowParts() {
  // The raw row is passed along with the clause table, so ShowOwnedParts can tell "no row", which
  // detaches the list, from "a row without a usable table", which leaves it alone.
  auto* document = dynamic_cast<T_kv_FSRStructure*>(Structures->GetSelectedItem());
  kbdocs::ShowOwnedParts(Parts, Structures->GetSelectedItem(), document ? document->Parts() : nullptr);
}

TFr_kv_KnowledgeBaseReportPartStructuresPartTableView::TFr_kv_KnowledgeBaseReportPartStructuresPartTableView(
    QWidget* parent)
    : QWidget(parent) {
  ReportParts = new TFr_kv_KnowledgeBaseReportPartTableView(this);
  ReportParts->setObjectName(QStringLiteral("ReportParts"));
  StructuresParts = new TFr_kv_KnowledgeBaseFSRStructurePartTableView(this);
  StructuresParts->setObjectName(QStringLiteral("StructuresParts"));
  StructuresParts->SetTitle(QStringLiteral("ТПБ"));
  Splitter = kbdocs::MakeSplitter(this, ReportParts, StructuresParts);
  T_kv_TreeViewDataLink* link = ReportParts->GetDataLink();
  // Chained as in the document window, here on the link of the tree.
  link->OnCurrentChanged = [this, base = link->OnCurrentChanged](TkvDataLink* sender) {
    if (base) base(sender);
    ShowParts();
  };
  ShowParts();
}

void TFr_kv_KnowledgeBaseReportPartStructuresPartTableView::Activate() {
  // Opening comes first for the same reason as in the document window: the current part is known
  // only once the tree has its rows.
  ReportParts->OpenTable();
  ShowParts();
}

void TFr_kv_KnowledgeBaseReportPartStructuresPartTableView::ShowParts() {
  // Here the clauses are grouped by report part, so the list can mix clauses of different
  // documents.
  auto* part = dynamic_cast<T_kv_ReportPart*>(ReportParts->GetCurrent());
  kbdocs::ShowOwnedParts(StructuresParts, ReportParts->GetCurrent(), part ? part->Parts() : nullptr);
}

QWidget* MakeKbFsrStructurePage(QWidget* tab) {
  // The window is created with tab as its Qt parent, which ties its lifetime to the tab.
  return KvPlaceFrame(tab, new TFr_kv_KnowledgeBaseFSRStructureAndPartsTableView(tab));
}

QWidget* MakeKbReportPartsPage(QWidget* tab) {
  return KvPlaceFrame(tab, new TFr_kv_KnowledgeBaseReportPartStructuresPartTableView(tab));
}
