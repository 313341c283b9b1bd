/*
 * Lists the industrial objects of a map in grids that follow the map's notifications, and puts a
 * detail pane beside two of them. A list walks the map's object tree, makes one row per object its
 * key filter lets through, and leaves the cell texts to a handler set by whoever builds the list.
 * A selection travels from the grid through the list to the panel, which then shows a building's
 * inclusions or an equipment editor. Editing, deleting and pasting are handed to the map view. An
 * inactive list ignores notifications and is filled anew when activated.
 */
#include "models/industrial/gui/kv_fr_indobjectlists.h"

#include "core/kv_classfactory.h"
#include "core/kv_convert.h"
#include "graphics/objects/gui/kv_fr_mapview.h"
#include "models/industrial/kv_indinclusions.h"
#include "models/industrial/kv_indkinds.h"
#include "models/industrial/kv_indobject.h"
#include "core/gui/kv_data.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgriditem.h"
#include "ui/kv_fr_dbtableview.h"
#include "ui/kv_fr_objectedit.h"

#include <QSplitter>
#include <QVBoxLayout>

// ---- TMapObjectItem

TMapObjectItem::TMapObjectItem(TCollection* collection) : TGridItem(collection) {}

// the frame goes after the row stopped being the selected one
TMapObjectItem::~TMapObjectItem() {
  if (Selected() && Grid()) SetSelected(false);
  delete FEditor.data();
}

// The row owns its frame: the one held before is deleted here, also when null is passed, and the
// last one goes with the row. A caller must therefore pass a new frame, not the one already held.
void TMapObjectItem::SetEditor(TFr_kv_ObjectEdit* frame) {
  delete FEditor.data();
  FEditor = frame;
  if (!frame) return;
  // The new target replaces the previous one only after the old frame is gone, so no frame is left
  // working on a destroyed target.
  FTarget = std::make_unique<TkvGraphicEditTarget>(Object());
  frame->SetObject(FTarget.get());
}

// ---- TFr_kv_ViewSingleMapObjects

TFr_kv_ViewSingleMapObjects::TFr_kv_ViewSingleMapObjects(QWidget* parent) : TFr_kv_TableControl(parent) {
  setObjectName(QStringLiteral("ViewSingleMapObjects"));
  BtnEdit = AddToolButton(QStringLiteral("BtnEdit"), ActEdit);
  BtnDelete = AddToolButton(QStringLiteral("BtnDelete"), ActDelete);
  BtnViewObject = AddToolButton(QStringLiteral("BtnViewObject"), ActView);
  BtnCopy = AddToolButton(QStringLiteral("BtnCopy"), ActCopy);
  BtnPaste = AddToolButton(QStringLiteral("BtnPaste"), ActPaste);
  ActEdit->OnExecute = [this](TkvAction*) { ActEditExecute(); };
  ActDelete->OnExecute = [this](TkvAction*) { ActDeleteExecute(); };
  ActView->OnExecute = [this](TkvAction*) { ActViewExecute(); };
  ActCopy->OnExecute = [this](TkvAction*) { ActCopyExecute(); };
  ActPaste->OnExecute = [this](TkvAction*) { ActPasteExecute(); };
  TkvGridView* grid = TableControl();
  // Makes the grid create its rows as TMapObjectItem. The static casts from TGridItem in this
  // class rely on it.
  grid->SetItemClass(GridItemClassOf<TMapObjectItem>());
  grid->SetOptions(grid->Options() | goRowSelect);
  grid->OnSelected = [this](TkvGridView* sender) { SelectionChanged(static_cast<TMapObjectItem*>(sender->Selected())); };
  grid->OnItemDblClick = [this](TkvGridView*, TGridItem*) { ActEdit->Execute(); };
  grid->hide();
  Update();
}

TFr_kv_ViewSingleMapObjects::~TFr_kv_ViewSingleMapObjects() {
  // Set first, because Update and SelectionChanged return at once when it is set and RemoveRow
  // then deletes a row directly instead of going through the grid's items.
  FDestroying = true;
  if (FMap) FMap->RemoveClient(this);
  FMap = nullptr;
  // the rows and their frames go while the list is whole: the grid's handlers reach it
  TableControl()->OnSelected = nullptr;
  TableControl()->OnItemDblClick = nullptr;
  ClearTable();
}

// Rows point at objects of the old map, so they are cleared before that map is left. An inactive
// list only registers with the new map; its rows come with SetActive.
void TFr_kv_ViewSingleMapObjects::SetMap(TkvMap* map) {
  if (map == FMap) return;
  TkvMap* old = FMap;
  if (old) {
    ClearTable();
    FMap = nullptr;
    old->RemoveClient(this);
  }
  FMap = map;
  if (map) {
    map->AddClient(this);
    if (FActive) AddObjects(map, false);
  }
  Update();
}

void TFr_kv_ViewSingleMapObjects::MapCleared() { ClearTable(); }

// Notifications are ignored while inactive, so the rows cannot be trusted to match the map
// afterwards. Each switch clears them, and activation reads the whole tree again.
void TFr_kv_ViewSingleMapObjects::SetActive(bool active) {
  if (active == FActive) return;
  FActive = active;
  ClearTable();
  if (active && FMap) AddObjects(FMap, false);
  Update();
}

void TFr_kv_ViewSingleMapObjects::SetReadOnly(bool value) {
  if (value == ReadOnly()) return;
  TFr_kv_TableControl::SetReadOnly(value);
  Update();
}

// Without a view every button is disabled, since the actions have nothing to carry them out;
// Update re-evaluates that.
void TFr_kv_ViewSingleMapObjects::SetMapView(Tfr_kv_MapView* view) {
  if (view == FMapView) return;
  FMapView = view;
  Update();
}

TMapObjectItem* TFr_kv_ViewSingleMapObjects::SelectedRow() const {
  return static_cast<TMapObjectItem*>(TableControl()->Selected());
}

T_kv_IndastrialObject* TFr_kv_ViewSingleMapObjects::GetSelectedObject() const {
  TMapObjectItem* row = SelectedRow();
  return row ? row->Object() : nullptr;
}

// Rows are found by the same pointer type that AddObjects stores with SetData, hence the cast
// first. An object of another kind gives null, just like one that is not listed.
TMapObjectItem* TFr_kv_ViewSingleMapObjects::RowOf(const TkvGraphicObject* object) const {
  auto* indObject = dynamic_cast<const T_kv_IndastrialObject*>(object);
  return indObject ? static_cast<TMapObjectItem*>(TableControl()->Items()->FindByData(indObject)) : nullptr;
}

// An empty filter lets everything through in either mode. With the keys Building and
// ResidentialArea and a mode other than fmInFilter, a Building is found in the filter and so is
// left out, while any other key is listed.
bool TFr_kv_ViewSingleMapObjects::Listed(const T_kv_IndastrialObject* object) const {
  if (FKeyFilter.isEmpty()) return true;
  const bool inFilter = FKeyFilter.contains(object->GetTypeKey());
  return FilterMode == fmInFilter ? inFilter : !inFilter;
}

// Depth-first walk that returns true if at least one row was added. Children are visited even when
// their parent is filtered out or already listed, and objects that have a row are skipped, so
// repeating the call adds no duplicates. The recursion passes false for update: a branch with
// three new listed objects gives three rows but a single Update.
bool TFr_kv_ViewSingleMapObjects::AddObjects(TkvGraphicObject* object, bool update) {
  if (!object) return false;
  bool added = false;
  auto* indObject = dynamic_cast<T_kv_IndastrialObject*>(object);
  if (indObject && !RowOf(indObject) && Listed(indObject)) {
    auto* row = static_cast<TMapObjectItem*>(TableControl()->Items()->Add());
    row->SetData(indObject);
    FillRow(row);
    // The row may have become selected before it had an object and cells, so the selection is
    // applied again now that both are in place.
    if (row->Selected()) TableControl()->SetSelected(row);
    added = true;
  }
  for (int i = 0; i < object->GetChildCount(); ++i)
    if (AddObjects(object->GetChild(i), false)) added = true;
  if (update && added) Update();
  return added;
}

void TFr_kv_ViewSingleMapObjects::RemoveRow(TkvGraphicObject* object) {
  bool changed = false;
  if (TMapObjectItem* row = RowOf(object)) {
    if (FDestroying)
      delete row;
    else
      TableControl()->Items()->Delete(row->Index());
    changed = true;
  }
  // The copied object may have no row, so this check stands apart from the one above. Forgetting
  // the source disables paste until something is copied again.
  if (object == FCopySource) {
    FCopySource = nullptr;
    changed = true;
  }
  if (changed && !FDestroying) Update();
}

void TFr_kv_ViewSingleMapObjects::MapNotify(TkvGraphicObject* object, int kind) {
  if (!FActive) return;
  switch (kind) {
    case gnChildInserted:
      // AddObjects takes the object itself and everything below it, so a whole inserted branch is
      // listed from one notification.
      AddObjects(object, true);
      break;
    case gnChildRemoved:
    case gnDestroying:
      RemoveRow(object);
      break;
    case gnChanged:
      if (FDestroying) break;
      if (TMapObjectItem* row = RowOf(object)) {
        FillRow(row);
        if (row->Editor()) row->Editor()->Cancel();
      }
      break;
    default:
      break;
  }
  // Forwarded after the rows are brought up to date, so a handler sees the current list. Kinds not
  // handled above are passed on too, but nothing is passed on while the list is inactive.
  FireObjectNotify(object, kind);
}

void TFr_kv_ViewSingleMapObjects::Update() {
  if (FDestroying) return;
  TFr_kv_TableControl::Update();
  UpdateButtons();
  TableControl()->setVisible(FActive && HasRows());
}

// Everything needs an active list, a map view and a selected row. A read-only list keeps just the
// view button. Paste needs a copied object on top of the rest, so it stays disabled without a
// selection even after a copy.
void TFr_kv_ViewSingleMapObjects::UpdateButtons() {
  const bool usable = FActive && FMapView && GetSelectedObject();
  const bool writable = usable && !ReadOnly();
  ActView->setEnabled(usable);
  ActEdit->setEnabled(writable);
  ActDelete->setEnabled(writable);
  ActCopy->setEnabled(writable);
  ActPaste->setEnabled(writable && FCopySource);
}

// The buttons are settled before the owner's handler runs, so the handler finds them matching the
// new selection.
void TFr_kv_ViewSingleMapObjects::SelectionChanged(TMapObjectItem* row) {
  if (FDestroying) return;
  UpdateButtons();
  if (OnSelectionChanged) OnSelectionChanged(this, row);
}

// The cells are rebuilt from nothing each time, so the handler must add them in column order.
// Without a handler the row stays empty.
void TFr_kv_ViewSingleMapObjects::FillRow(TMapObjectItem* row) {
  row->SubItems()->BeginUpdate();
  row->SubItems()->Clear();
  if (OnFillRow) OnFillRow(this, row);
  row->SubItems()->EndUpdate();
}

void TFr_kv_ViewSingleMapObjects::FireObjectNotify(TkvGraphicObject* object, int kind) {
  if (OnObjectNotify) OnObjectNotify(this, object, kind);
}

void TFr_kv_ViewSingleMapObjects::ActEditExecute() {
  if (T_kv_IndastrialObject* object = GetSelectedObject(); object && FMapView) FMapView->EditObject(object, ReadOnly());
}

void TFr_kv_ViewSingleMapObjects::ActViewExecute() {
  if (T_kv_IndastrialObject* object = GetSelectedObject(); object && FMapView) FMapView->EditObject(object, true);
}

// The row is not touched here; it goes in RemoveRow when the map reports the object removed or
// destroyed.
void TFr_kv_ViewSingleMapObjects::ActDeleteExecute() {
  if (T_kv_IndastrialObject* object = GetSelectedObject(); object && FMapView) FMapView->DeleteObjects(object);
}

void TFr_kv_ViewSingleMapObjects::ActCopyExecute() {
  T_kv_IndastrialObject* object = GetSelectedObject();
  if (!object) return;
  // The object itself is remembered, not a snapshot, so changes made between copy and paste belong
  // to what is handed to the map view.
  FCopySource = object;
  FPasteCount = 0;
  Update();
}

void TFr_kv_ViewSingleMapObjects::ActPasteExecute() {
  if (!FCopySource || !FMapView) return;
  // Tells the map view which paste of the same copy this is: two pastes after one copy pass 1 and
  // 2, and a new copy starts again from 1.
  ++FPasteCount;
  FMapView->PasteObjects({FCopySource}, false, FPasteCount);
}

// ---- TFr_kv_MapBuildingTable

namespace kv_fr_indobjectlists_impl {

// The first value is shown unless it is null; then the second is shown, whatever it holds.
QString RiskText(const kvDouble& preferred, const kvDouble& fallback) {
  return (preferred.IsNull() ? fallback : preferred).ToText();
}

}  // namespace kv_fr_indobjectlists_impl
using namespace kv_fr_indobjectlists_impl;

TFr_kv_MapBuildingTable::TFr_kv_MapBuildingTable(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("MapBuildingTable"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Splitter = new QSplitter(Qt::Horizontal, this);
  Splitter->setObjectName(QStringLiteral("Splitter"));
  layout->addWidget(Splitter);
  Buildings = new TFr_kv_ViewSingleMapObjects(Splitter);
  Buildings->setObjectName(QStringLiteral("Buildings"));
  Buildings->SetTitle(QStringLiteral("Здания расчёта"));
  Buildings->KeyFilter() << QStringLiteral("Building");
  TkvGridView* grid = Buildings->TableControl();
  if (KvData()) grid->SetStateImages(&KvData()->TreeViewStateImages);
  grid->Columns()->AddCaptionWidth(QStringLiteral("Шифр"), 100);
  grid->Columns()->AddCaptionWidth(QStringLiteral("Наименование"), 100);
  // Together with the two columns above these make nine, and OnFillRow must add its nine cells in
  // the same order. The repeated caption marks the flag column in front of each of the three risk
  // values.
  for (const char* caption : {"Вкл", "Риск пожара", "Вкл", "Риск аварии", "Вкл", "Риск от соседнего", "Общий риск"})
    grid->Columns()->AddCaption(QString::fromUtf8(caption))->SetAutoSize(casBoth);
  Buildings->OnFillRow = [](TFr_kv_ViewSingleMapObjects*, TMapObjectItem* row) {
    T_kv_IndastrialObject* object = row->Object();
    TGridItemStrings* cells = row->SubItems();
    cells->Add(object->GetCode());
    cells->Add(object->GetName());
    cells->Add(BoolToText(object->UsingFireRisk));
    cells->Add(RiskText(object->FireRiskValueOvr, object->FireRiskValue));
    cells->Add(BoolToText(object->UsingAccidentRisk));
    cells->Add(RiskText(object->AccidentRiskValueOvr, object->AccidentRiskValue));
    cells->Add(BoolToText(object->UsingNeighborRisk));
    cells->Add(object->NeighborRiskValueOvr.ToText());
    // The total stays blank until the object has results, so a stale or unset number is not shown
    // as a calculated one.
    cells->Add(object->HasResults() ? object->Risk.ToText() : QString());
  };
  Buildings->OnSelectionChanged = [this](TFr_kv_ViewSingleMapObjects*, TMapObjectItem* row) { BuildingSelected(row); };
  Splitter->addWidget(Buildings);

  IncludingObjects = new TFr_kv_DataBaseTableView(Splitter);
  IncludingObjects->setObjectName(QStringLiteral("IncludingObjects"));
  IncludingObjects->SetTitle(QStringLiteral("Объекты в пределах здания"));
  IncludingObjects->BtnRefresh->hide();
  IncludingObjects->ActAdd->setText(QStringLiteral("Включить"));
  IncludingObjects->ActDelete->setText(QStringLiteral("Исключить"));
  IncludingObjects->ActAdd->OnExecute = [this](TkvAction*) { IncludingObjectsActAddExecute(); };
  IncludingObjects->ActDelete->OnExecute = [this](TkvAction*) { IncludingObjectsActDeleteExecute(); };
  IncludingObjects->ActEdit->OnExecute = [this](TkvAction*) { IncludingObjectsActEditExecute(); };
  IncludingObjects->ActView->OnExecute = [this](TkvAction*) { IncludingObjectsActViewExecute(); };
  IncludingObjects->ActRefresh->OnExecute = [this](TkvAction*) { IncludingObjectsActRefreshExecute(); };
  TkvGridView* included = IncludingObjects->TableControl();
  if (KvData()) included->SetStateImages(&KvData()->TreeViewStateImages);
  included->Columns()->AddCaption(QStringLiteral("Включить"));
  included->Columns()->AddCaptionWidth(QStringLiteral("Наименование"), 250);
  // A click in the first column flips the inclusion without going through an action, so the
  // read-only check sits in SetSelectedInclusion.
  included->OnCellClick = [this](TkvGridView*, TGridColumn* column, TGridItem*, int, int) {
    if (column && column->GetIndex() == 0) ToggleSelectedInclusion();
  };
  IncludingObjects->OnLoadGridItem = [](QObject*, TDBGridItem* row) {
    auto* including = dynamic_cast<T_kv_IncludingObject*>(row->DBItem());
    if (!including) return;
    row->SubItems()->Add(BoolToText(including->Include()));
    row->SubItems()->Add(including->GetName());
    row->SetState(including->Include() ? 3 : 2);
  };
  Splitter->addWidget(IncludingObjects);
  IncludingObjects->hide();
}

TFr_kv_MapBuildingTable::~TFr_kv_MapBuildingTable() {
  // The lists are child widgets and outlive this destructor's body. Dropping the handler first
  // keeps the selection changes caused by clearing the rows from reaching BuildingSelected on a
  // half-destroyed panel.
  Buildings->OnSelectionChanged = nullptr;
  Buildings->SetMap(nullptr);
}

void TFr_kv_MapBuildingTable::SetReadOnly(bool value) {
  if (value == FReadOnly) return;
  FReadOnly = value;
  Buildings->SetReadOnly(value);
  IncludingObjects->SetReadOnly(value);
}

// A null row, or an object that is not a building, hides the right pane and takes the table away
// from it, so the pane does not hold on to the inclusions of the previous building.
void TFr_kv_MapBuildingTable::BuildingSelected(TMapObjectItem* row) {
  auto* building = row ? dynamic_cast<T_kv_Building*>(row->Object()) : nullptr;
  if (!building) {
    IncludingObjects->hide();
    IncludingObjects->SetTable(nullptr);
    return;
  }
  // Sizes are set only when the pane comes out of hiding, so a splitter position chosen by the
  // user survives moving between buildings. With a panel 900 wide, a handle of 5 and a pane 100
  // wide, the pane gets max(100, 300) = 300 and the list 595.
  if (IncludingObjects->isHidden()) {
    const int right = std::max(IncludingObjects->width(), width() / 3);
    Splitter->setSizes({std::max(0, width() - Splitter->handleWidth() - right), right});
  }
  IncludingObjects->show();
  IncludingObjects->SetTable(building->Inclusions());
}

// Common end of the include and exclude actions and of the cell click. With no selection the cast
// gives null and nothing happens.
void TFr_kv_MapBuildingTable::SetSelectedInclusion(bool include) {
  if (FReadOnly) return;
  if (auto* including = dynamic_cast<T_kv_IncludingObject*>(IncludingObjects->GetSelectedItem()))
    including->SetInclude(include);
}

void TFr_kv_MapBuildingTable::ToggleSelectedInclusion() {
  if (auto* including = dynamic_cast<T_kv_IncludingObject*>(IncludingObjects->GetSelectedItem()))
    SetSelectedInclusion(!including->Include());
}

void TFr_kv_MapBuildingTable::IncludingObjectsActAddExecute() { SetSelectedInclusion(true); }
void TFr_kv_MapBuildingTable::IncludingObjectsActDeleteExecute() { SetSelectedInclusion(false); }
void TFr_kv_MapBuildingTable::IncludingObjectsActEditExecute() { EditIncluded(FReadOnly); }
void TFr_kv_MapBuildingTable::IncludingObjectsActViewExecute() { EditIncluded(true); }

// The map view is taken from the building list, so one SetMapView there serves this pane too. An
// inclusion without an object is skipped.
void TFr_kv_MapBuildingTable::EditIncluded(bool readOnly) {
  auto* including = dynamic_cast<T_kv_IncludingObject*>(IncludingObjects->GetSelectedItem());
  Tfr_kv_MapView* view = Buildings->MapView();
  if (including && including->Object() && view) view->EditObject(including->Object(), readOnly);
}

// ---- TFr_kv_MapEquipmentTable

TFr_kv_MapEquipmentTable::TFr_kv_MapEquipmentTable(QWidget* parent)
    : QFrame(parent), FRegistry(new T_kv_ClassFactory(this)) {
  setObjectName(QStringLiteral("MapEquipmentTable"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Splitter = new QSplitter(Qt::Horizontal, this);
  Splitter->setObjectName(QStringLiteral("Splitter"));
  layout->addWidget(Splitter);
  Equipments = new TFr_kv_ViewSingleMapObjects(Splitter);
  Equipments->setObjectName(QStringLiteral("Equipments"));
  Equipments->SetTitle(QStringLiteral("Оборудование расчёта"));
  // Equipment is defined by exclusion: any industrial object whose key is not one of the two below
  // appears here, including types added later.
  Equipments->FilterMode = TFr_kv_ViewSingleMapObjects::fmNotInFilter;
  Equipments->KeyFilter() << QStringLiteral("Building") << QStringLiteral("ResidentialArea");
  TkvGridView* grid = Equipments->TableControl();
  grid->Columns()->AddCaptionWidth(QStringLiteral("Шифр"), 100);
  grid->Columns()->AddCaptionWidth(QStringLiteral("Наименование"), 150);
  Equipments->OnFillRow = [](TFr_kv_ViewSingleMapObjects*, TMapObjectItem* row) {
    row->SubItems()->Add(row->Object()->GetCode());
    row->SubItems()->Add(row->Object()->GetName());
  };
  Equipments->OnSelectionChanged = [this](TFr_kv_ViewSingleMapObjects*, TMapObjectItem* row) { EquipmentSelected(row); };
  Splitter->addWidget(Equipments);
  FListWidth = Equipments->width();
}

TFr_kv_MapEquipmentTable::~TFr_kv_MapEquipmentTable() {
  // Same order as in the building panel: handler off first, then the map, so clearing the rows
  // does not call EquipmentSelected during destruction.
  Equipments->OnSelectionChanged = nullptr;
  Equipments->SetMap(nullptr);
}

// The panel keeps its own registry object and fills it from the given one. Rows that already have
// an editor keep it, since the registry is consulted only for rows without one.
void TFr_kv_MapEquipmentTable::SetEditorRegistry(T_kv_ClassFactory* registry) {
  if (registry != FRegistry) FRegistry->Assign(registry);
}

// An editor is made on the first selection of a row and kept by that row, so coming back shows the
// same frame. The class is looked up by GetTypeCode, whereas the list filter compares GetTypeKey.
void TFr_kv_MapEquipmentTable::EquipmentSelected(TMapObjectItem* row) {
  if (!row) {
    ShowEditor(nullptr);
    return;
  }
  if (!row->Editor()) {
    // editor frames are widgets: made through their parent constructor, not the owner one
    const auto* cls = static_cast<const QMetaObject*>(FRegistry->FindByKey(row->Object()->GetTypeCode()));
    // Qt returns null here unless the class has an invokable constructor taking a QWidget pointer.
    // An unknown class, a failed creation or an object of the wrong type leaves the row without an
    // editor; the pane then closes, and the next selection tries again.
    QObject* made = cls ? cls->newInstance(Q_ARG(QWidget*, nullptr)) : nullptr;
    if (auto* frame = dynamic_cast<TFr_kv_ObjectEdit*>(made)) {
      frame->SetReadOnly(true);
      row->SetEditor(frame);
    } else {
      delete made;
    }
  }
  ShowEditor(row->Editor());
}

void TFr_kv_MapEquipmentTable::ShowEditor(TFr_kv_ObjectEdit* frame) {
  if (frame == FShown) return;
  // The old frame is only hidden, because its row still owns it and may show it again.
  if (FShown) FShown->hide();
  FShown = frame;
  if (frame) {
    // The frame was made without a parent; the splitter adopts it here, otherwise show would open
    // it as a separate window.
    Splitter->addWidget(frame);
    frame->show();
    Splitter->setSizes({FListWidth, std::max(0, width() - FListWidth - Splitter->handleWidth())});
  } else {
    // Noted when the editor pane closes, so the next editor opens beside a list of this width.
    FListWidth = Equipments->width();
  }
}

// ---- residential areas

TFr_kv_ViewSingleMapObjects* KvNewResidentialList(QWidget* parent) {
  auto* list = new TFr_kv_ViewSingleMapObjects(parent);
  list->setObjectName(QStringLiteral("ResidentialAreas"));
  list->SetTitle(QStringLiteral("Селитебные зоны расчёта"));
  // The same key that the equipment list leaves out, so residential areas appear here and not
  // there. The map and the map view are left for the caller to set.
  list->KeyFilter() << QStringLiteral("ResidentialArea");
  TkvGridView* grid = list->TableControl();
  grid->Columns()->AddCaptionWidth(QStringLiteral("Шифр"), 100);
  grid->Columns()->AddCaptionWidth(QStringLiteral("Наименование"), 150);
  list->OnFillRow = [](TFr_kv_ViewSingleMapObjects*, TMapObjectItem* row) {
    row->SubItems()->Add(row->Object()->GetCode());
    row->SubItems()->Add(row->Object()->GetName());
  };
  return list;
}
