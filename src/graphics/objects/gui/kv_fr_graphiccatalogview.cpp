/*
 * Builds the catalogue browser as a chain of choices: an interface decides the label tree, a tree
 * node decides which files are listed, and a file decides its labels and the preview. The file
 * table stays bound to the whole catalogue, and choosing a node only runs its filter again. The
 * constructor builds the frames and hooks their events, Open binds the tables, loads the data and
 * applies the user's mode, and the destructor unhooks it all while the child frames still exist.
 * The small tree and table classes supply columns, cell texts and the editor class for their rows.
 */
#include "graphics/objects/gui/kv_fr_graphiccatalogview.h"

#include <QBuffer>
#include <QDialog>
#include <QSplitter>
#include <QVBoxLayout>

#include "core/kv_application.h"
#include "core/kv_classfactory.h"
#include "db/kv_useraccess.h"
#include "graphics/engine/kv_map.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/objects/gui/kv_fr_graphiccatalogedits.h"
#include "graphics/objects/gui/kv_fr_mapview.h"
#include "graphics/objects/kv_graphiccatalog.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgriditem.h"
#include "ui/kv_dbgridlink.h"
#include "ui/kv_dblinkcombobox.h"
#include "ui/kv_dbtreeviewlink.h"
#include "ui/kv_fr_dbcombobox.h"
#include "ui/kv_gridview.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_uiscale.h"

namespace kv_fr_graphiccatalogview_impl {

// The interface the plans' catalogue is kept under: chosen first.
const QString PlansInterface = QStringLiteral("3764143c-c856-4c98-b63c-0c9b776490bf");

// The captions fix the column order, and the cells added for a row must follow the same order. The
// update bracket groups the additions into one change of the grid.
void AddColumns(TFr_kv_DataBaseTableView* view, std::initializer_list<const char16_t*> captions) {
  TGridColumns* columns = view->GetGrid()->Columns();
  columns->BeginUpdate();
  for (const char16_t* caption : captions)
    columns->AddCaptionDataType(QString::fromUtf16(caption), cdtText)->SetAutoSize(casBoth);
  columns->EndUpdate();
}

// Slots 1, 2 and 3 are the titles for adding, editing and viewing a row; slot 0 is left as the
// base set it.
void SetCaptions(TFr_kv_DataBaseTableView* view, const QString& add, const QString& edit, const QString& show) {
  view->EditCaptions[1] = add;
  view->EditCaptions[2] = edit;
  view->EditCaptions[3] = show;
}

}  // namespace kv_fr_graphiccatalogview_impl

using namespace kv_fr_graphiccatalogview_impl;

// ---------------------------------------------------------------- tree and lists

TFr_kv_GraphicCatalogTree::TFr_kv_GraphicCatalogTree(QWidget* parent) : TFr_kv_DBTreeControl(parent) {
  // The editor is named by its meta object, not created here; its constructor is Q_INVOKABLE,
  // which is what Qt needs to construct an object from a meta object.
  EditorClass = &TFr_kv_CgeLabelLinkEdit::staticMetaObject;
  EditCaption = QStringLiteral("Связь меток");
  GetDataLink()->SetFollowTable(false);
}

TkvCgeLabelLink* TFr_kv_GraphicCatalogTree::GetSelectedLink() const {
  return dynamic_cast<TkvCgeLabelLink*>(GetCurrent());
}

// Null means either that no node is selected or that the selected node has no label. Callers that
// must tell these apart ask GetSelectedLink as well, as FilterFile and TreeNodeAdding do.
TkvCgeLabel* TFr_kv_GraphicCatalogTree::GetSelectedLabel() const {
  TkvCgeLabelLink* link = GetSelectedLink();
  return link ? link->GetLabel() : nullptr;
}

TFr_kv_CgeLabelTableView::TFr_kv_CgeLabelTableView(QWidget* parent) : TFr_kv_DataBaseTableView(parent) {
  SetTitle(QStringLiteral("Метки"));
  AddColumns(this, {u"Сортировка", u"Наименование"});
  GetDataLink()->SetFollowTable(false);
  EditorClass = &TFr_kv_GraphicCatalogFolderEdit::staticMetaObject;
  SetCaptions(this, QStringLiteral("Добавление метки"), QStringLiteral("Редактирование метки"),
              QStringLiteral("Просмотр метки"));
}

// The cells go in the order of the constructor's columns, sort first and then name. A row of
// another class is left to the base.
void TFr_kv_CgeLabelTableView::LoadItemData(TkvDBItem* item, TGridItemStrings* cells) {
  auto* label = dynamic_cast<TkvCgeLabel*>(item);
  if (!label) return TFr_kv_DataBaseTableView::LoadItemData(item, cells);
  cells->Add(label->Sort.ToText());
  cells->Add(label->Name);
}

TFr_kv_GraphicCatalogFileTableView::TFr_kv_GraphicCatalogFileTableView(QWidget* parent)
    : TFr_kv_DataBaseTableView(parent) {
  SetTitle(QStringLiteral("Список графических файлов"));
  AddColumns(this, {u"Наименование", u"Описание"});
  EditorClass = &TFr_kv_GraphicCatalogFileEdit::staticMetaObject;
  SetCaptions(this, QStringLiteral("Добавление графического файла"),
              QStringLiteral("Редактирование графического файла"), QStringLiteral("Просмотр графического файла"));
}

// Name and then description, matching the constructor's columns; other rows go to the base.
void TFr_kv_GraphicCatalogFileTableView::LoadItemData(TkvDBItem* item, TGridItemStrings* cells) {
  auto* file = dynamic_cast<TkvGraphicFile*>(item);
  if (!file) return TFr_kv_DataBaseTableView::LoadItemData(item, cells);
  cells->Add(file->Name);
  cells->Add(file->Description);
}

// ---------------------------------------------------------------- the browser

TFr_kv_GraphicCatalogView::TFr_kv_GraphicCatalogView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Fr_kv_GraphicCatalogView"));
  auto* rows = new QVBoxLayout(this);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  Interfaces = new TFr_kv_DBComboBox(this);
  Interfaces->setObjectName(QStringLiteral("Interfaces"));
  Interfaces->SetTitle(QStringLiteral("Интерфейс:"));
  Interfaces->SetButtonsVisible(false, false, false);
  Interfaces->setFixedHeight(KvScaled(28, this));
  rows->addWidget(Interfaces);

  auto* split = new QSplitter(Qt::Horizontal, this);
  split->setObjectName(QStringLiteral("Splitter1"));
  split->setHandleWidth(KvScaled(5, this));
  rows->addWidget(split, 1);
  LeftPanel = new QWidget(split);
  LeftPanel->setObjectName(QStringLiteral("LeftPanel"));
  auto* left = new QVBoxLayout(LeftPanel);
  left->setContentsMargins(0, 0, 0, 0);
  CatalogTree = new TFr_kv_GraphicCatalogTree(LeftPanel);
  CatalogTree->setObjectName(QStringLiteral("CatalogTree"));
  CatalogTree->SetTitle(QStringLiteral("Каталог графических  объектов"));
  left->addWidget(CatalogTree);

  FilesPanel = new QWidget(split);
  FilesPanel->setObjectName(QStringLiteral("FilesPanel"));
  auto* files = new QVBoxLayout(FilesPanel);
  files->setContentsMargins(0, 0, 0, 0);
  FileTable = new TFr_kv_GraphicCatalogFileTableView(FilesPanel);
  FileTable->setObjectName(QStringLiteral("FileTable"));
  FileLabels = new TFr_kv_DataBaseTableView(FilesPanel);
  FileLabels->setObjectName(QStringLiteral("FileLabels"));
  FileLabels->SetTitle(QStringLiteral("Метки файла"));
  FileLabels->BtnCopy->hide();
  FileLabels->BtnPaste->hide();
  FileLabels->setFixedHeight(KvScaled(282, this));
  AddColumns(FileLabels, {u"Метка"});
  FileLabels->EditorClass = &TFr_kv_CgeFileLinkEdit::staticMetaObject;
  SetCaptions(FileLabels, QStringLiteral("Добавление метки файла"), QStringLiteral("Редактирование метки файла"),
              QStringLiteral("Просмотр метки файла"));
  files->addWidget(FileTable, 1);
  files->addWidget(FileLabels);

  Preview = new Tfr_kv_MapView(split);
  Preview->setObjectName(QStringLiteral("Preview"));
  Preview->ToolBarPanel->hide();
  // Created with no owner, so this object frees it in its destructor, after the preview has let go
  // of it.
  FPreviewMap = KvNewGraphic<TkvMap>(nullptr);
  Preview->SetMap(FPreviewMap);
  Preview->SetReadOnly(true);
  // Unscaled, the three widths add up to 867, the width the browser is resized to at the end.
  split->setSizes({KvScaled(240, this), KvScaled(251, this), KvScaled(376, this)});
  // The preview is the one pane with a stretch factor, so it takes the extra width when the window
  // grows.
  split->setStretchFactor(2, 1);

  // each handler follows the frame's own one
  const auto chain = [this](std::function<void(TkvDataLink*)>& event, std::function<void()> handler) {
    // Copied by value, so the wrapper and the restore entry each keep the frame's own handler
    // after the event is overwritten.
    std::function<void(TkvDataLink*)> previous = event;
    event = [this, previous, handler](TkvDataLink* sender) {
      if (previous) previous(sender);
      // Tested at the time of the call: while the destructor unbinds tables, the frame's own
      // handler still runs but the browser's does not.
      if (!FDestroying) handler();
    };
    // Holds a reference to the event inside the child frame's link, so the entry may run only
    // while that frame exists. The destructor runs the list in its body, before Qt deletes the
    // children.
    FRestore.push_back([&event, previous] { event = previous; });
  };
  chain(Interfaces->Link()->OnCurrentChanged, [this] { InterfaceChosen(); });
  chain(CatalogTree->GetDataLink()->OnCurrentChanged, [this] { NodeChosen(); });
  TkvDataLink* fileLink = FileTable->GetDataLink();
  chain(fileLink->OnCurrentChanged, [this] { FileChosen(); });
  fileLink->SetIndependent(true);
  fileLink->OnFilter = [this](TkvDataLink*, TkvDBItem* item, bool& accept) { FilterFile(item, accept); };
  fileLink->OnAdd = [this](TkvTable*, TkvDBItem* item, bool& cancel) { FileAdding(item, cancel); };
  FileTable->GetGrid()->OnDBItemDblClick = [this](T_kv_DataBaseGrid*, TkvDBItem* item) { FileDoubleClicked(item); };
  // FileLabels is a plain table view, so its cell text comes from this callback. A link without a
  // label still adds an empty cell, which keeps the row at one cell for its one column.
  FileLabels->OnLoadItemData = [](QObject*, TkvDBItem* item, TGridItemStrings* cells) {
    auto* link = dynamic_cast<TkvCgeFileLabelLink*>(item);
    TkvCgeLabel* label = link ? link->GetLabel() : nullptr;
    cells->Add(label ? label->Name : QString());
  };
  TkvDataLink* labelLink = FileLabels->GetDataLink();
  labelLink->SetIndependent(true);
  labelLink->OnAdd = [this](TkvTable*, TkvDBItem* item, bool& cancel) { FileLinkAdding(item, cancel); };
  labelLink->OnFilter = [this](TkvDataLink*, TkvDBItem* item, bool& accept) { FilterFileLink(item, accept); };
  CatalogTree->GetDataLink()->OnAdd = [this](TkvTable*, TkvDBItem* item, bool& cancel) {
    TreeNodeAdding(item, cancel);
  };
  resize(KvScaled(867, this), KvScaled(446, this));
}

TFr_kv_GraphicCatalogView::~TFr_kv_GraphicCatalogView() {
  // Comes first, so that selection events raised by unbinding the tables below do not reach
  // handlers of a half-destroyed browser.
  FDestroying = true;
  FileLabels->SetTable(nullptr);
  CatalogTree->SetTable(nullptr);
  FileTable->SetTable(nullptr);
  Interfaces->SetTable(nullptr);
  // The events and callbacks hold lambdas that capture this object, while the frames are deleted
  // only after this body. They are restored or emptied here so that none is called in between.
  for (const auto& restore : FRestore) restore();
  FileTable->GetDataLink()->OnFilter = nullptr;
  FileTable->GetDataLink()->OnAdd = nullptr;
  FileTable->GetGrid()->OnDBItemDblClick = nullptr;
  FileLabels->GetDataLink()->OnAdd = nullptr;
  FileLabels->GetDataLink()->OnFilter = nullptr;
  FileLabels->OnLoadItemData = nullptr;
  CatalogTree->GetDataLink()->OnAdd = nullptr;
  // The view gives up the map before it is freed, since it would otherwise keep a pointer to a
  // deleted object.
  Preview->SetMap(nullptr);
  TkvGraphicObject::Free(std::exchange(FPreviewMap, nullptr));
}

void TFr_kv_GraphicCatalogView::Open() {
  TkvGraphicCatalog* catalog = GraphicCatalog();
  // Opening again with the same tables skips the binding, which keeps the current choice.
  if (Interfaces->GetTable() != catalog->InterfaceTable()) {
    Interfaces->SetTable(catalog->InterfaceTable());
    FileTable->SetTable(catalog->FileTable());
  }
  // An exception from Load leaves Open at this point, before a first interface is chosen and the
  // mode applied. The wait cursor lasts only for this block.
  if (!catalog->Loaded()) {
    TkvCursorScope wait;
    catalog->Load();
  }
  // browsing users have no chooser: the plans' interface, else the first
  if (!Interfaces->GetSelectedItem()) {
    // Runs only when nothing is chosen, so a repeated Open keeps the user's interface. An empty
    // table selects nothing, and InterfaceChosen then empties the lists.
    TkvCgeInterfaceTable* interfaces = catalog->InterfaceTable();
    TkvDBItem* first = interfaces->FindByID(PlansInterface);
    if (!first && interfaces->GetCount() > 0) first = interfaces->GetItem(0);
    if (first) Interfaces->SelectItem(first);
  }
  TkvUserAccess* access = KvApplication()->UserAccess();
  // Without an access object the browser falls back to browsing.
  FEditMode = access && access->CgeEdit;
  Interfaces->setVisible(FEditMode);
  CatalogTree->SetOwnReadOnly(!FEditMode);
  CatalogTree->SetReadOnly(!FEditMode);
  FileTable->SetReadOnly(!FEditMode);
  for (QWidget* button :
       std::initializer_list<QWidget*>{CatalogTree->BtnAdd, CatalogTree->BtnEdit, CatalogTree->BtnDelete,
                                       FileTable->BtnAdd, FileTable->BtnEdit, FileTable->BtnDelete})
    button->setVisible(FEditMode);
  // The toolbars are arranged after the buttons are shown or hidden, so the layout follows the
  // buttons that remain.
  FileTable->ArrangeToolBar();
  CatalogTree->ArrangeToolBar();
  FileLabels->setVisible(FEditMode);
  FileLabels->SetReadOnly(!FEditMode);
  // Called directly because the selection may not have changed above, in which case no event would
  // start the chain.
  InterfaceChosen();
}

TkvGraphicFile* TFr_kv_GraphicCatalogView::GetSelectedFile() const {
  TkvDBItem* item = FileTable->GetSelectedItem();
  return item ? CheckObjectClass<TkvGraphicFile>(item) : nullptr;
}

void TFr_kv_GraphicCatalogView::InterfaceChosen() {
  auto* owner = dynamic_cast<TkvCgeInterface*>(Interfaces->GetSelectedItem());
  // Even with no interface the files are filtered again: FilterFile refuses each of them without
  // an owner, so the list ends up empty.
  if (!owner) {
    FileLabels->SetTable(nullptr);
    CatalogTree->SetTable(nullptr);
    NodeChosen();
    return;
  }
  FileLabels->SetTable(owner->FileLinkTable());
  CatalogTree->SetTable(owner->LabelLinkTable());
  // Each interface has its own link tables; they are opened the first time it is chosen, and an
  // active table is used as it is.
  if (!owner->LabelLinkTable()->GetActive()) {
    TkvCursorScope wait;
    CatalogTree->OpenTable();
  }
  // FilterFile looks up labels in this table, so it has to be open before NodeChosen filters the
  // files.
  if (!owner->FileLinkTable()->GetActive()) FileLabels->OpenTable();
  NodeChosen();
}

// Running FilterFile again is all a new node needs. If that changes the current file, the link's
// event leads on to FileChosen.
void TFr_kv_GraphicCatalogView::NodeChosen() { FileTable->GetDataLink()->Refresh(); }

void TFr_kv_GraphicCatalogView::FileChosen() {
  // FilterFileLink compares with the selected file, so the label list has to be filtered again for
  // each new choice.
  FileLabels->GetDataLink()->Refresh();
  TkvGraphicFile* file = GetSelectedFile();
  bool shown = false;
  if (file && file->Bin() && file->Bin()->size() > 0) {
    try {
      file->Bin()->seek(0);
      FPreviewMap->LoadFromStream(file->Bin());
      Preview->GetScene()->ZoomToObject(FPreviewMap);
      shown = true;
    } catch (const std::exception&) {
      // a drawing that cannot be read shows nothing
    }
  }
  // Reached without a file, without data or after a failed read, so the preview does not keep the
  // former file's drawing or a partly read one.
  if (!shown) FPreviewMap->Clear();
}

// Decides from the selected interface and node, in order: missing selection, the show-all node, a
// node with a label, and a node without one.
void TFr_kv_GraphicCatalogView::FilterFile(TkvDBItem* item, bool& accept) {
  auto* file = dynamic_cast<TkvGraphicFile*>(item);
  auto* owner = dynamic_cast<TkvCgeInterface*>(Interfaces->GetSelectedItem());
  TkvCgeLabelLink* node = CatalogTree->GetSelectedLink();
  if (!file || !owner || !node) {
    accept = false;
  } else if (node->IsPseudo && node->ShowAll) {
    // Shows files whatever their labels are, including those labelled only under another
    // interface.
    accept = true;
  } else if (TkvCgeLabel* label = node->GetLabel()) {
    // Asks for a link to this very label; labels below it in the tree are not looked at here.
    accept = FileLabelLinkExists(owner->FileLinkTable(), label, file);
  } else {
    // A node without a label lists files that have no label under this interface. A file labelled
    // only under another interface therefore appears here too, since only this owner's links are
    // searched.
    accept = !FileHasLabel(owner->FileLinkTable(), file);
  }
}

void TFr_kv_GraphicCatalogView::FileAdding(TkvDBItem* item, bool&) {
  // The new file is given the label of the current node, or null when the node has no label or
  // none is selected.
  if (auto* file = dynamic_cast<TkvGraphicFile*>(item)) file->PendingLabel = CatalogTree->GetSelectedLabel();
}

void TFr_kv_GraphicCatalogView::FileDoubleClicked(TkvDBItem* item) {
  if (FEditMode) {
    // The double-click event was assigned, not chained, so in edit mode the click is passed on to
    // the table by hand.
    FileTable->DBItemDblClick(item);
    return;
  }
  // confirms the map view's dialog; on a main-window tab there is no choice to confirm
  if (auto* dialog = qobject_cast<QDialog*>(window())) dialog->done(QDialog::Accepted);
}

void TFr_kv_GraphicCatalogView::FileLinkAdding(TkvDBItem* item, bool& cancel) {
  TkvGraphicFile* file = GetSelectedFile();
  auto* link = dynamic_cast<TkvCgeFileLabelLink*>(item);
  // A file label needs its file, so adding is cancelled when no file is selected. The link editor
  // has no way to choose one later.
  if (!file || !link) {
    cancel = true;
    return;
  }
  link->SetFile(file);
}

void TFr_kv_GraphicCatalogView::FilterFileLink(TkvDBItem* item, bool& accept) {
  auto* link = dynamic_cast<TkvCgeFileLabelLink*>(item);
  TkvGraphicFile* file = GetSelectedFile();
  // Compares object identity, not names; with no file selected, no link passes.
  accept = link && file && link->GetFile() == file;
}

void TFr_kv_GraphicCatalogView::TreeNodeAdding(TkvDBItem* item, bool&) {
  auto* link = dynamic_cast<TkvCgeLabelLink*>(item);
  // The new node starts under the selected one, with that node's label as its parent. Under a node
  // without a label the parent is set to null, and with no selection the link stays untouched. The
  // editor can still change it.
  if (link && CatalogTree->GetSelectedLink()) link->SetParentLabel(CatalogTree->GetSelectedLabel());
}

// Uses the tab's layout if it has one. The view is created and placed before Open runs, so it is
// returned even when loading fails.
QWidget* MakeGraphicCatalogPage(QWidget* tab) {
  auto* layout = tab->layout() ? tab->layout() : new QVBoxLayout(tab);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* view = new TFr_kv_GraphicCatalogView(tab);
  layout->addWidget(view);
  // a catalogue that cannot be loaded is reported; the tab stays with an empty browser
  RunShowingErrors([view] { view->Open(); });
  return view;
}
