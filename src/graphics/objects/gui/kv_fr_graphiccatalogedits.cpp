/*
 * Four form editors move one catalogue row each between its item and the controls: LoadFromItem
 * fills the controls and SaveToItem writes them back, returning true without judging the input.
 * The label and file editors hold text fields, and the file editor adds a drawing that is edited
 * in a map of its own. The two link editors have no fields; they pick labels from table views, so
 * the grid selection is the value being edited. Validation for those two sits in CheckErrors,
 * which reads the selection directly and not the stored link.
 */
#include "graphics/objects/gui/kv_fr_graphiccatalogedits.h"

#include <QBuffer>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/kv_classfactory.h"
#include "core/kv_errorlist.h"
#include "graphics/engine/kv_map.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/objects/gui/kv_fr_graphiccatalogview.h"
#include "graphics/objects/gui/kv_fr_mapfileedit.h"
#include "graphics/objects/kv_graphiccatalog.h"
#include "graphics/objects/kv_graphiccatalogconsts.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgridlink.h"
#include "ui/kv_fr_customeditor.h"
#include "ui/kv_fr_memo.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_uiscale.h"

namespace kv_fr_graphiccatalogedits_impl {

// Passed with each error that the two link editors add in their CheckErrors.
constexpr int Severity = 4;

// The parent owns the new field through Qt; the layout only places it below the rows added so far,
// so the order of calls is the order on screen.
TFr_kv_Edit* AddEdit(QWidget* parent, QLayout* layout, const QString& name, const QString& title) {
  auto* edit = new TFr_kv_Edit(parent);
  edit->setObjectName(name);
  edit->SetTitle(title);
  layout->addWidget(edit);
  return edit;
}

}  // namespace kv_fr_graphiccatalogedits_impl

using namespace kv_fr_graphiccatalogedits_impl;

// ---------------------------------------------------------------- label

TFr_kv_GraphicCatalogFolderEdit::TFr_kv_GraphicCatalogFolderEdit(QWidget* parent) : TFr_kv_DataBaseItemEdit(parent) {
  QVBoxLayout* rows = ContainerRows();
  FolderName = AddEdit(ContainerWidget(), rows, QStringLiteral("FolderName"), QStringLiteral("Наименование:"));
  FolderSort = AddEdit(ContainerWidget(), rows, QStringLiteral("FolderSort"), QStringLiteral("Сортировка:"));
  // The sort value goes in and out as a number, through SetDoubleValue and GetDouble, so this
  // field gets a value kind that the name field does not.
  FolderSort->SetValueKind(2);
  rows->addStretch(1);
  resize(KvScaled(581, this), KvScaled(58, this) + KvScaled(40, this));
}

void TFr_kv_GraphicCatalogFolderEdit::LoadFromItem() {
  auto* label = CheckObjectClass<TkvCgeLabel>(GetItem());
  FolderName->SetText(label->Name);
  FolderSort->SetDoubleValue(label->Sort);
}

// The name goes through SetName, while Sort is assigned to the field directly.
bool TFr_kv_GraphicCatalogFolderEdit::SaveToItem() {
  auto* label = CheckObjectClass<TkvCgeLabel>(GetItem());
  label->SetName(FolderName->GetText());
  label->Sort = FolderSort->GetDouble();
  return true;
}

void TFr_kv_GraphicCatalogFolderEdit::ReadOnlyChanged() { SetDynamicControlsReadOnly(this, ReadOnly(), true); }

// ---------------------------------------------------------------- file

TFr_kv_GraphicCatalogFileEdit::TFr_kv_GraphicCatalogFileEdit(QWidget* parent) : TFr_kv_DataBaseItemEdit(parent) {
  // The tabs take the place of the base's container, which is hidden so that the two do not share
  // the editor's area.
  Container()->hide();
  Tabs = new QTabWidget(this);
  Tabs->setObjectName(QStringLiteral("Tabs"));
  auto* description = new QWidget(Tabs);
  description->setObjectName(QStringLiteral("TabDescription"));
  auto* rows = new QVBoxLayout(description);
  rows->setContentsMargins(KvScaledMargins(2, 2, 2, 2, this));
  rows->setSpacing(0);
  FileName = AddEdit(description, rows, QStringLiteral("FileName"), QStringLiteral("Наименование:"));
  FileName->SetRequired(true);
  Sort = AddEdit(description, rows, QStringLiteral("Sort"), QStringLiteral("Сортировка:"));
  Sort->SetValueKind(2);
  FileDescription = new TFr_kv_MemoEdit(description);
  FileDescription->setObjectName(QStringLiteral("FileDescription"));
  FileDescription->SetTitle(QStringLiteral("Описание:"));
  rows->addWidget(FileDescription, 1);
  Tabs->addTab(description, QStringLiteral("Описание"));
  auto* data = new QWidget(Tabs);
  data->setObjectName(QStringLiteral("TabData"));
  auto* dataRows = new QVBoxLayout(data);
  dataRows->setContentsMargins(0, 0, 0, 0);
  DrawingEdit = new Tfr_kv_MapFileEdit(data);
  dataRows->addWidget(DrawingEdit);
  Tabs->addTab(data, QStringLiteral("Графические данные"));
  Tabs->setCurrentIndex(0);
  // Tabs is already a child of this editor, so the base's layout only sizes it and does not decide
  // its lifetime.
  if (layout()) layout()->addWidget(Tabs);
  resize(KvScaled(1119, this), KvScaled(590, this));
}

void TFr_kv_GraphicCatalogFileEdit::LoadFromItem() {
  auto* file = CheckObjectClass<TkvGraphicFile>(GetItem());
  FileName->SetText(file->Name);
  Sort->SetDoubleValue(file->Sort);
  FileDescription->SetText(file->Description);
  // The bytes are read into a map that belongs to the drawing editor, so changes made there do not
  // reach the file's buffer until SaveToItem writes them.
  TkvMap* drawing = DrawingEdit->GetOwnMap();
  bool loaded = false;
  if (QBuffer* bin = file->Bin(); bin && bin->size() > 0) {
    try {
      // The buffer keeps the position its last reader or writer left, so it is rewound before
      // reading.
      bin->seek(0);
      drawing->LoadFromStream(bin);
      DrawingEdit->GetScene()->ZoomToObject(drawing);
      // Set last, after both reading and zooming, so an exception from either step leaves it false
      // and the map is cleared below.
      loaded = true;
    } catch (const std::exception&) {
      // an unreadable drawing is edited as an empty one
    }
  }
  // Covers a file with no data as well as a read that stopped halfway; otherwise a partial drawing
  // or the one loaded before would stay in the editor.
  if (!loaded) drawing->Clear();
}

bool TFr_kv_GraphicCatalogFileEdit::SaveToItem() {
  auto* file = CheckObjectClass<TkvGraphicFile>(GetItem());
  file->SetName(FileName->GetText());
  file->Sort = Sort->GetDouble();
  file->SetDescription(FileDescription->GetText());
  // A file can have no buffer, as the null check in LoadFromItem shows, so one is ensured before
  // Bin() is written to.
  file->EnsureBin();
  DrawingEdit->GetOwnMap()->SaveToStream(file->Bin());
  // Writing leaves the position behind the last byte; the rewind lets the next reader start at
  // byte 0.
  file->Bin()->seek(0);
  return true;
}

void TFr_kv_GraphicCatalogFileEdit::ReadOnlyChanged() {
  SetDynamicControlsReadOnly(this, ReadOnly(), true);
  // The drawing editor is told separately, besides the pass over this form's dynamic controls.
  DrawingEdit->SetReadOnly(ReadOnly());
}

// ---------------------------------------------------------------- tree node

TFr_kv_CgeLabelLinkEdit::TFr_kv_CgeLabelLinkEdit(QWidget* parent) : TFr_kv_DataBaseItemEdit(parent) {
  QVBoxLayout* rows = ContainerRows();
  auto* split = new QSplitter(Qt::Horizontal, ContainerWidget());
  split->setObjectName(QStringLiteral("Splitter1"));
  split->setHandleWidth(KvScaled(5, this));
  LabelFrom = new TFr_kv_CgeLabelTableView(split);
  LabelFrom->setObjectName(QStringLiteral("LabelFrom"));
  LabelFrom->SetTitle(QStringLiteral("Родительская метка"));
  LabelTo = new TFr_kv_CgeLabelTableView(split);
  LabelTo->setObjectName(QStringLiteral("LabelTo"));
  LabelTo->SetTitle(QStringLiteral("Дочерняя метка"));
  // At unscaled size 383 + 403 + 5 for the handle gives 791, the width the editor is resized to
  // below.
  split->setSizes({KvScaled(383, this), KvScaled(403, this)});
  rows->addWidget(split, 1);
  // The scroll area then stretches its content to the viewport, so the two lists grow with the
  // editor.
  Container()->setWidgetResizable(true);
  resize(KvScaled(791, this), KvScaled(406, this));
}

void TFr_kv_CgeLabelLinkEdit::LoadFromItem() {
  auto* link = CheckObjectClass<TkvCgeLabelLink>(GetItem());
  auto* table = CheckObjectClass<TkvCgeLabelLinkTable>(dynamic_cast<TkvTable*>(link->GetTable()));
  LabelFrom->SetTable(table->LabelTable);
  LabelTo->SetTable(table->LabelTable);
  // Both lists are bound to one label table, so a single opening through LabelFrom serves LabelTo
  // too. It comes before the selections, which need the rows.
  if (!table->LabelTable->GetActive()) LabelFrom->OpenTable();
  LabelFrom->SelectItem(link->GetParentLabel());
  LabelTo->SelectItem(link->GetLabel());
}

// A list with no selection gives a null label, which is passed on as it is; CheckErrors is the
// place that reports it.
bool TFr_kv_CgeLabelLinkEdit::SaveToItem() {
  auto* link = CheckObjectClass<TkvCgeLabelLink>(GetItem());
  link->SetParentLabel(dynamic_cast<TkvCgeLabel*>(LabelFrom->GetSelectedItem()));
  link->SetLabel(dynamic_cast<TkvCgeLabel*>(LabelTo->GetSelectedItem()));
  return true;
}

void TFr_kv_CgeLabelLinkEdit::ReadOnlyChanged() {
  // labels may be added and edited from here
  LabelFrom->SetReadOnly(ReadOnly());
  LabelTo->SetReadOnly(ReadOnly());
}

// Looks at what is selected in the two lists, so it gives the same answer whether or not
// SaveToItem has run.
bool TFr_kv_CgeLabelLinkEdit::CheckErrors(TkvErrorList* errorList) {
  const bool inherited = TFr_kv_DataBaseItemEdit::CheckErrors(errorList);
  auto* parent = dynamic_cast<TkvCgeLabel*>(LabelFrom->GetSelectedItem());
  auto* child = dynamic_cast<TkvCgeLabel*>(LabelTo->GetSelectedItem());
  if (!parent)
    errorList->AddSectionError(QStringLiteral("Родительская метка"), cgesNoParentLabel, LabelFrom->GetGrid(), Severity);
  if (!child)
    errorList->AddSectionError(QStringLiteral("Дочерняя метка"), cgesNoChildLabel, LabelTo->GetGrid(), Severity);
  // The self link and cycle tests need both ends. For example, with A already above B in the tree,
  // choosing B as parent and A as child would close a ring. The self link is tested first, so one
  // choice is not reported twice.
  if (parent && child) {
    const QString section = QStringLiteral("Связь меток");
    TkvCgeInterface* owner = parent->GetInterface();
    if (parent == child)
      errorList->AddSectionError(section, cgesSelfLink, LabelTo->GetGrid(), Severity);
    else if (LabelLinkCycles(owner ? owner->LabelLinkTable() : nullptr, parent, child))
      errorList->AddSectionError(section, cgesCycle, LabelTo->GetGrid(), Severity);
  }
  // Counts the whole list, so errors that were in it before this call also make the result false.
  return inherited && errorList->Count() == 0;
}

// ---------------------------------------------------------------- a file's label

TFr_kv_CgeFileLinkEdit::TFr_kv_CgeFileLinkEdit(QWidget* parent) : TFr_kv_DataBaseItemEdit(parent) {
  QVBoxLayout* rows = ContainerRows();
  Labels = new TFr_kv_CgeLabelTableView(ContainerWidget());
  Labels->setObjectName(QStringLiteral("Labels"));
  Labels->BtnCopy->hide();
  Labels->BtnPaste->hide();
  rows->addWidget(Labels, 1);
  Container()->setWidgetResizable(true);
  TkvDataLink* link = Labels->GetDataLink();
  link->SetIndependent(true);
  // Hides labels the file already carries, except the label of the link being edited. If a file
  // has labels A and B and the link to A is open, the list offers A and the labels not yet used,
  // but not B. Until LoadFromItem has set Link, each row is accepted.
  link->OnFilter = [this](TkvDataLink*, TkvDBItem* item, bool& accept) {
    auto* label = dynamic_cast<TkvCgeLabel*>(item);
    if (!Link || !label || label == Link->GetLabel()) {
      accept = true;
      return;
    }
    TkvCgeInterface* owner = Link->GetInterface();
    accept = !FileLabelLinkExists(owner ? owner->FileLinkTable() : nullptr, label, Link->GetFile());
  };
  resize(KvScaled(499, this), KvScaled(543, this));
}

// Labels is a child widget and is destroyed after this body, while the filter reads this object's
// Link. The table is unbound and the filter dropped before that.
TFr_kv_CgeFileLinkEdit::~TFr_kv_CgeFileLinkEdit() {
  Labels->SetTable(nullptr);
  Labels->GetDataLink()->OnFilter = nullptr;
}

void TFr_kv_CgeFileLinkEdit::LoadFromItem() {
  // Link is set before the table is bound because the filter reads it for each row.
  Link = CheckObjectClass<TkvCgeFileLabelLink>(GetItem());
  TkvCgeInterface* owner = Link->GetInterface();
  Labels->SetTable(owner ? owner->LabelTable() : nullptr);
  if (owner && !owner->LabelTable()->GetActive()) Labels->OpenTable();
  // The table may be the one already bound while Link has changed, so the rows are filtered again.
  // The selection follows, once the link's own label is accepted.
  Labels->GetDataLink()->Refresh();
  Labels->SelectItem(Link->GetLabel());
}

bool TFr_kv_CgeFileLinkEdit::SaveToItem() {
  CheckObjectClass<TkvCgeFileLabelLink>(GetItem())->SetLabel(dynamic_cast<TkvCgeLabel*>(Labels->GetSelectedItem()));
  return true;
}

// labels are only chosen here
void TFr_kv_CgeFileLinkEdit::ReadOnlyChanged() { Labels->SetReadOnly(true); }

// The form has no field for the file; the browser's FileLinkAdding sets it on a new link, and a
// link without one is reported here with no grid to point at.
bool TFr_kv_CgeFileLinkEdit::CheckErrors(TkvErrorList* errorList) {
  const bool inherited = TFr_kv_DataBaseItemEdit::CheckErrors(errorList);
  if (!Link || !Link->GetFile()) errorList->AddError(cgesNoFile, Severity);
  if (!Labels->GetSelectedItem()) errorList->AddError(cgesNoLinkLabel, Severity, Labels->GetGrid());
  return inherited && errorList->Count() == 0;
}
