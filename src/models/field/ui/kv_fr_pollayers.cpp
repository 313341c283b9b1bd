/*
 * Offers the floors of a drawing in a combo box with buttons to add, edit and delete one, and a
 * form that edits a floor. The combo box works on the linked table: its actions test the link and
 * the read-only flag, then change the table or open the form. The form gathers the ticks for other
 * floors and for underlays in one set, FChecked, from which its two grids draw their rows.
 * LoadFromItem must fill that set before the grids get their tables, and the form writes nothing
 * to the floor until SaveToItem.
 */
#include "models/field/ui/kv_fr_pollayers.h"

#include "core/gui/kv_data.h"
#include "core/kv_convert.h"
#include "core/kv_history.h"
#include "db/kv_datalink.h"
#include "db/kv_dbitem.h"
#include "models/field/drawing/kv_polfloors.h"
#include "models/field/drawing/kv_polimages.h"
#include "models/field/drawing/kv_polmap.h"
#include "platform/sysutils.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgriditem.h"
#include "ui/kv_dbgridlink.h"
#include "ui/kv_dblinkcombobox.h"
#include "ui/kv_f_objectedit.h"
#include "ui/kv_fr_dbtableview.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_fr_tools.h"
#include "ui/kv_gridview.h"
#include "ui/kv_uiscale.h"

#include <QComboBox>
#include <QGroupBox>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <vector>

namespace kv_fr_pollayers_impl {

// Side of a button before scaling. AddActionButton and Realign scale the same value, so the tool
// bar is just as high as its buttons.
constexpr int kButtonSize = 22;
constexpr int kImageAdd = 0, kImageEdit = 1, kImageDelete = 3;

const QString CaptionAdd = QStringLiteral("Добавление этажа");
const QString CaptionEdit = QStringLiteral("Редактирование этажа");

TFr_kv_Edit* NewNumberEdit(QWidget* parent, const char* name, const char* title) {
  auto* edit = new TFr_kv_Edit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->SetTitle(QString::fromUtf8(title));
  edit->SetValueKind(2);
  return edit;
}

// A list of rows to tick under its group title: no tool buttons, the first column a check
// mark with "Да"/"Нет".
TFr_kv_DataBaseTableView* NewCheckList(QWidget* page, const char* name, const char* title, const QStringList& captions) {
  auto* view = new TFr_kv_DataBaseTableView(page);
  view->setObjectName(QString::fromLatin1(name));
  view->SetTitle(QString::fromUtf8(title));
  for (QToolButton* button : view->ToolBarPanel->findChildren<QToolButton*>()) button->hide();
  view->ToolBarPanel->hide();
  T_kv_DataBaseGrid* grid = view->GetGrid();
  if (KvData()) grid->SetStateImages(&KvData()->TreeViewStateImages);
  TGridColumns* columns = grid->Columns();
  columns->BeginUpdate();
  columns->AddCaptionDataType(captions.value(0), cdtItemState)->SetAutoSize(casBoth);
  for (int i = 1; i < captions.size(); ++i) columns->AddCaption(captions[i])->SetAutoSize(casBoth);
  columns->EndUpdate();
  grid->show();
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(view);
  return view;
}

}  // namespace kv_fr_pollayers_impl

// ---------------------------------------------------------------- TFr_kv_PolLayersComboBox

TFr_kv_PolLayersComboBox::TFr_kv_PolLayersComboBox(QWidget* parent) : TFr_kv_DBComboBox(parent) {
  namespace impl = kv_fr_pollayers_impl;
  setObjectName(QStringLiteral("Fr_kv_PolLayersComboBox"));
  SetTitle(QStringLiteral("Этажи:"));
  // the choice is the table's current floor, which the drawing filters by
  Link()->SetFollowTable(true);
  ActAddLayer = new TkvAction(QStringLiteral("ActAddLayer"), QStringLiteral("Добавить этаж"),
                              QStringLiteral("Добавить этаж"), impl::kImageAdd, QKeySequence(), this);
  ActEditLayer = new TkvAction(QStringLiteral("ActEditLayer"), QStringLiteral("Редактировать этаж"),
                               QStringLiteral("Редактировать параметры этажа"), impl::kImageEdit, QKeySequence(), this);
  ActDeleteLayer = new TkvAction(QStringLiteral("ActDeleteLayer"), QStringLiteral("Удалить этаж"),
                                 QStringLiteral("Удалить этаж"), impl::kImageDelete, QKeySequence(), this);
  ActAddLayer->OnExecute = [this](TkvAction*) { AddLayer(); };
  ActEditLayer->OnExecute = [this](TkvAction*) { EditLayer(); };
  ActDeleteLayer->OnExecute = [this](TkvAction*) { DeleteLayer(); };
  ActAddLayer->OnUpdate = [this](TkvAction* a) { a->setEnabled(Link()->GetActive() && !GetReadOnly()); };
  ActEditLayer->OnUpdate = [this](TkvAction* a) {
    a->setEnabled(Link()->GetActive() && Link()->GetCurrent() && !GetReadOnly());
  };
  // One floor has to remain, so deleting is offered from two floors up.
  ActDeleteLayer->OnUpdate = [this](TkvAction* a) {
    a->setEnabled(Link()->GetActive() && Link()->GetCurrent() && Link()->Table()->GetCount() > 1 && !GetReadOnly());
  };
  BtnAddLayer = AddActionButton(ActAddLayer);
  BtnEditLayer = AddActionButton(ActEditLayer);
  BtnDeleteLayer = AddActionButton(ActDeleteLayer);
  SetButtonsVisible(false, false, false);
  UpdateActions();
  Realign();
}

TFr_kv_PolLayersComboBox::~TFr_kv_PolLayersComboBox() = default;

TkvToolButton* TFr_kv_PolLayersComboBox::AddActionButton(TkvAction* action) {
  // The first three letters of the action's name are swapped: ActAddLayer becomes BtnAddLayer.
  auto* button = new TkvToolButton(QStringLiteral("Btn") + action->objectName().mid(3), ToolBar());
  button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  button->setAutoRaise(true);
  const int size = KvScaled(kv_fr_pollayers_impl::kButtonSize, this);
  button->setFixedSize(size, size);
  button->SetAction(action);
  return button;
}

TkvPolLayerTable* TFr_kv_PolLayersComboBox::GetFloors() const { return dynamic_cast<TkvPolLayerTable*>(GetTable()); }

// Actions that are not made yet are skipped, so the call also works while the constructor is still
// running.
void TFr_kv_PolLayersComboBox::UpdateActions() {
  for (TkvAction* action : {ActAddLayer, ActEditLayer, ActDeleteLayer})
    if (action) action->Update();
}

void TFr_kv_PolLayersComboBox::CurrentItemChanged() { UpdateActions(); }

void TFr_kv_PolLayersComboBox::SetReadOnly(bool value) {
  TFr_kv_DBComboBox::SetReadOnly(value);
  // A floor can still be chosen in read-only mode, whatever the base has set; only the three
  // actions obey the flag, through their OnUpdate.
  ComboBox()->setEnabled(true);
  UpdateActions();
}

void TFr_kv_PolLayersComboBox::Realign() {
  // BtnDeleteLayer is made last, so until it exists the three buttons are not complete and the
  // base's layout has to do.
  if (!BtnDeleteLayer) {
    TFr_kv_DBComboBox::Realign();
    return;
  }
  // the base's own buttons stay hidden: the actions take the tool bar
  int x = 0;
  for (TkvToolButton* button : {BtnAddLayer, BtnEditLayer, BtnDeleteLayer}) {
    button->move(x, 0);
    x += button->width();
  }
  const int margin = KvScaled(1, this);
  const int size = KvScaled(kv_fr_pollayers_impl::kButtonSize, this);
  // At scale 1 three buttons of 22 give x = 66: the bar is 66 by 22 at (1, 1) and the panel 68 by
  // 23.
  ToolBar()->setGeometry(margin, margin, x, size);
  ToolBarPanel()->resize(x + 2 * margin, size + margin);
  // The direct base is passed over here, because the tool bar has just been laid out above.
  TFr_kv_ComboBox::Realign();
}

// The floor is put in the table first and the form edits that real item, so a cancelled or failed
// form has to take it out again.
void TFr_kv_PolLayersComboBox::AddLayer() {
  TkvPolLayerTable* floors = GetFloors();
  if (!floors || !Link()->GetActive()) return;
  TkvDBItem* previous = floors->Current();
  // a confirmed floor is one undo step, a cancelled one none
  TkvEditHistory* history = floors->GetHistory();
  // Stays null when the history is not recording, and the block calls below are then skipped.
  TkvHistoryBlock* block = KvHistoryRecords(history) ? history->BeginBlock() : nullptr;
  const auto dropBlock = [&] {
    // The exchange sets block to null as it is passed on, so the same block cannot be closed
    // twice.
    if (block) history->CancelBlock(std::exchange(block, nullptr), false);
  };
  TkvDBItem* floor = nullptr;
  bool confirmed = false;
  try {
    floor = floors->AddItem();
    if (!floor) {
      dropBlock();
      return;
    }
    confirmed = ShowObjectEditForm(kv_fr_pollayers_impl::CaptionAdd, &TFr_kv_PolLayerEdit::staticMetaObject, floor,
                                   GetReadOnly());
  } catch (...) {
    // The block is dropped before the floor is deleted, so that the deletion does not fall inside
    // it.
    dropBlock();
    if (floor) floors->DeleteItemEx(floor, TkvTable::dmDecide, true, TkvTable::cmNoAsk);
    throw;
  }
  if (confirmed) {
    // Sorting and choosing the floor come before EndBlock, so whatever they record belongs to the
    // same undo step.
    floors->Sort();
    Link()->SetCurrent(floor);
    if (block) history->EndBlock(std::exchange(block, nullptr), true);
  } else {
    dropBlock();
    floors->DeleteItemEx(floor, TkvTable::dmDecide, true, TkvTable::cmNoAsk);
    // The floor chosen before is restored only if it still belongs to this table, as it could have
    // left it while the form was open.
    if (previous && previous->Collection() == floors->ItemCollection()) Link()->SetCurrent(previous);
  }
  UpdateActions();
}

void TFr_kv_PolLayersComboBox::EditLayer() {
  TkvPolLayerTable* floors = GetFloors();
  TkvDBItem* floor = Link()->GetCurrent();
  if (!floors || !floor) return;
  if (ShowObjectEditForm(kv_fr_pollayers_impl::CaptionEdit, &TFr_kv_PolLayerEdit::staticMetaObject, floor,
                         GetReadOnly()))
    floors->Sort();
  UpdateActions();
}

// The action's state may be out of date when this runs, so the count is tested again: with a
// single floor nothing happens.
void TFr_kv_PolLayersComboBox::DeleteLayer() {
  TkvTable* floors = GetTable();
  if (!floors || floors->GetCount() < 2) return;
  Link()->DeleteCurrent();
  UpdateActions();
}

// ---------------------------------------------------------------- TFr_kv_PolLayerEdit

TFr_kv_PolLayerEdit::TFr_kv_PolLayerEdit(QWidget* parent) : TFr_kv_DataBaseItemEdit(parent) {
  using namespace kv_fr_pollayers_impl;
  setObjectName(QStringLiteral("Fr_kv_PolLayerEdit"));
  resize(KvScaled(560, this), KvScaled(420, this));
  Container()->setWidgetResizable(true);
  QWidget* content = ContainerWidget();
  Pages = new QTabWidget(content);
  Pages->setObjectName(QStringLiteral("Pages"));
  ContainerRows()->addWidget(Pages, 1);

  auto* main = new QWidget(Pages);
  auto* rows = new QVBoxLayout(main);
  NameEdit = new TFr_kv_Edit(main);
  NameEdit->setObjectName(QStringLiteral("NameEdit"));
  NameEdit->SetTitle(QStringLiteral("Наименование:"));
  NameEdit->SetRequired(true);
  ZCoord = NewNumberEdit(main, "ZCoord", "Уровень Z:");
  DefaultsPanel = new QGroupBox(QStringLiteral("Значения по умолчанию"), main);
  DefaultsPanel->setObjectName(QStringLiteral("DefaultsPanel"));
  auto* defaults = new QVBoxLayout(DefaultsPanel);
  RoomHeight = NewNumberEdit(DefaultsPanel, "RoomHeight", "Высота помещения, м:");
  EmbrasureZ = NewNumberEdit(DefaultsPanel, "EmbrasureZ", "Уровень проёма, м:");
  EmbrasureHeight = NewNumberEdit(DefaultsPanel, "EmbrasureHeight", "Высота проёма, м:");
  MeasurePlotZ = NewNumberEdit(DefaultsPanel, "MeasurePlotZ", "Высота рабочей зоны участка замера, м:");
  // All six titles get the width of the widest, so the input boxes line up: widths of 60, 90 and
  // 240 would all become 240.
  int titleWidth = 0;
  for (TFr_kv_Edit* edit : {NameEdit, ZCoord, RoomHeight, EmbrasureZ, EmbrasureHeight, MeasurePlotZ})
    titleWidth = std::max(titleWidth, edit->FitCaptionWidth(-1));
  for (TFr_kv_Edit* edit : {NameEdit, ZCoord, RoomHeight, EmbrasureZ, EmbrasureHeight, MeasurePlotZ})
    edit->SetTitleWidth(titleWidth);
  for (TFr_kv_Edit* edit : {RoomHeight, EmbrasureZ, EmbrasureHeight, MeasurePlotZ}) defaults->addWidget(edit);
  rows->addWidget(NameEdit);
  rows->addWidget(ZCoord);
  rows->addWidget(DefaultsPanel);
  rows->addStretch(1);
  Pages->addTab(main, QStringLiteral("Основные параметры"));

  auto* layersPage = new QWidget(Pages);
  DrawsLayers = NewCheckList(layersPage, "DrawsLayers", "Этажи, которые будут отображаться с текущим",
                             {QStringLiteral("Отрисовывать"), QStringLiteral("Наименование"),
                              QStringLiteral("Уровень этажа,\r\nм")});
  Pages->addTab(layersPage, QStringLiteral("Отображаемые этажи"));

  auto* imagesPage = new QWidget(Pages);
  DrawsImages = NewCheckList(imagesPage, "DrawsImages", "Подложки, которые всегда будут отображаться на текущем этаже",
                             {QStringLiteral("Отрисовывать"), QStringLiteral("Наименование")});
  Pages->addTab(imagesPage, QStringLiteral("Отображаемые подложки"));

  for (auto [view, isFloor] : {std::pair{DrawsLayers, true}, std::pair{DrawsImages, false}}) {
    // A lambda cannot capture a structured binding before C++20, and the callback outlives the
    // loop, so the flag goes into a constant that is captured by value.
    const bool floorRow = isFloor;
    view->OnLoadGridItem = [this, floorRow](QObject*, TDBGridItem* row) { LoadRow(row, floorRow); };
    view->GetGrid()->Columns()->GetItem(0)->OnItemClick = [this](TkvGridView*, TGridColumn*, TGridItem* item, int, int) {
      ToggleRow(dynamic_cast<TDBGridItem*>(item));
    };
  }
  // the floor being edited is no floor it could show besides itself
  TkvGridViewDataLink* floorsLink = DrawsLayers->GetDataLink();
  floorsLink->SetIndependent(true);
  // FShown is read at the time of the call, so it has to name the new floor before the table is
  // set.
  floorsLink->OnFilter = [this](TkvDataLink*, TkvDBItem* item, bool& accept) { accept = item != FShown; };
}

// The tables are detached while FShown and FChecked still exist, since the grids' callbacks read
// them; only then is the filter removed.
TFr_kv_PolLayerEdit::~TFr_kv_PolLayerEdit() {
  DrawsLayers->SetTable(nullptr);
  DrawsImages->SetTable(nullptr);
  DrawsLayers->GetDataLink()->OnFilter = nullptr;
}

TkvPolLayer* TFr_kv_PolLayerEdit::Floor() const { return Object().Checked<TkvPolLayer>(); }

// Floor rows get three cells and underlay rows two, matching the captions given to NewCheckList.
// The cells are cleared first because Add only appends and a row may be loaded again.
void TFr_kv_PolLayerEdit::LoadRow(TDBGridItem* row, bool isFloor) {
  TkvDBItem* item = row->DBItem();
  if (!item) return;
  const bool checked = IsChecked(item);
  row->SetState(checked ? kvsiChecked : kvsiUnchecked);
  TGridItemStrings* cells = row->SubItems();
  cells->Clear();
  cells->Add(BoolToText(checked));
  if (auto* floor = isFloor ? dynamic_cast<TkvPolLayer*>(item) : nullptr) {
    cells->Add(floor->GetName());
    cells->Add(FloatToText(floor->GetLevel()));
  } else {
    cells->Add(item->GetDisplayName());
  }
}

// Changes only FChecked and the row, so closing the form without saving leaves the floor as it
// was. Just the first cell is replaced, since the name and level do not depend on the tick.
void TFr_kv_PolLayerEdit::ToggleRow(TDBGridItem* row) {
  TkvDBItem* item = row ? row->DBItem() : nullptr;
  if (!item || ReadOnly()) return;
  const bool checked = !IsChecked(item);
  if (checked)
    FChecked.insert(item);
  else
    FChecked.erase(item);
  row->SetState(checked ? kvsiChecked : kvsiUnchecked);
  row->SubItems()->Put(0, BoolToText(checked));
}

void TFr_kv_PolLayerEdit::LoadFromItem() {
  TkvPolLayer* floor = Floor();
  NameEdit->SetText(floor->GetName());
  ZCoord->SetDoubleValue(floor->GetLevel());
  RoomHeight->SetDoubleValue(floor->Defaults.DefRoomHeight);
  EmbrasureZ->SetDoubleValue(floor->Defaults.DefEmbrasureZ);
  EmbrasureHeight->SetDoubleValue(floor->Defaults.DefEmbrasureHeight);
  MeasurePlotZ->SetDoubleValue(floor->Defaults.DefPlotLevel);
  // Floors and underlays share this set, keyed by address. It is filled before the tables are
  // attached because LoadRow asks for the tick of each row as it is built.
  FChecked.clear();
  for (const TkvPolLayer* drawn : floor->GetDrawnFloors()) FChecked.insert(drawn);
  for (const TkvPolImage* image : floor->GetImages()) FChecked.insert(image);
  TkvPolMap* map = floor->GetMap();
  // the filter reads the floor: the list is filled again for another one
  DrawsLayers->SetTable(nullptr);
  FShown = floor;
  DrawsLayers->SetTable(map ? map->GetFloors() : nullptr);
  // Detached first so that the rows are built again with the new ticks, also when the next floor
  // belongs to the same map.
  DrawsImages->SetTable(nullptr);
  DrawsImages->SetTable(map ? map->GetImages() : nullptr);
}

bool TFr_kv_PolLayerEdit::SaveToItem() {
  TkvPolLayer* floor = Floor();
  floor->SetName(NameEdit->GetText());
  const kvDouble level = ZCoord->GetDouble();
  // An empty level box saves 0, while the defaults below are passed on just as the boxes give
  // them.
  floor->SetLevel(level.IsNull() ? 0.0 : level.Value());
  floor->Defaults.DefRoomHeight = RoomHeight->GetDouble();
  floor->Defaults.DefEmbrasureZ = EmbrasureZ->GetDouble();
  floor->Defaults.DefEmbrasureHeight = EmbrasureHeight->GetDouble();
  floor->Defaults.DefPlotLevel = MeasurePlotZ->GetDouble();
  // A copy, because RemoveDrawnFloor changes the floor's own list during the loop. Old links go
  // first and the ticked rows are linked anew: with floors 1 and 2 drawn before and 2 and 3
  // ticked, 1 and 2 are removed, then 2 and 3 added.
  const std::vector<TkvPolLayer*> drawn = floor->GetDrawnFloors();
  for (TkvPolLayer* other : drawn) floor->RemoveDrawnFloor(other);
  T_kv_DataBaseGrid* floors = DrawsLayers->GetGrid();
  for (int i = 0; i < floors->Items()->Count(); ++i)
    if (auto* other = dynamic_cast<TkvPolLayer*>(T_kv_DataBaseGrid::DBItemOf(floors->Items()->GetItem(i))))
      if (IsChecked(other)) floor->AddDrawnFloor(other);
  // Underlays are set row by row instead: a ticked row adds its underlay and a cleared one removes
  // it, so links to underlays without a row stay.
  T_kv_DataBaseGrid* images = DrawsImages->GetGrid();
  for (int i = 0; i < images->Items()->Count(); ++i)
    if (auto* image = dynamic_cast<TkvPolImage*>(T_kv_DataBaseGrid::DBItemOf(images->Items()->GetItem(i)))) {
      if (IsChecked(image))
        floor->AddImage(image);
      else
        floor->RemoveImage(image);
    }
  return true;
}

void TFr_kv_PolLayerEdit::ReadOnlyChanged() { SetDynamicControlsReadOnly(this, ReadOnly(), true); }
