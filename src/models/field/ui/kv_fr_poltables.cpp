/*
 * Builds the lists of the drawing's objects and turns each object into a row of grid cells. Every
 * constructor creates the columns and sets the editor class and window captions, and the matching
 * LoadItemData adds cells in that same column order, so the two must be changed together. An item
 * of another class gets no cells. The room and opening lists also hide columns that no row needs:
 * loading a row requests a refresh, a pending flag folds repeated requests into one queued call,
 * and that call looks over the whole list and sets the visibility.
 */
#include "models/field/ui/kv_fr_poltables.h"

#include "core/kv_convert.h"
#include "db/kv_datalink.h"
#include "models/field/drawing/kv_polembrasures.h"
#include "models/field/drawing/kv_polkinds.h"
#include "models/field/drawing/kv_polrooms.h"
#include "models/field/ui/kv_fr_polobjedit.h"
#include "models/field/ui/kv_fr_polobjembrasure.h"
#include "models/field/ui/kv_fr_polobjplot.h"
#include "models/field/ui/kv_fr_polobjsensor.h"
#include "models/field/ui/kv_fr_polobjvent.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgriditem.h"
#include "ui/kv_dbgridlink.h"
#include "ui/kv_gridview.h"

#include <initializer_list>
#include <utility>

namespace kv_fr_poltables_impl {

// One column to create. The caption is UTF-8, and a \r\n inside it breaks the header into two
// lines.
struct TColumnDesc {
  const char* Caption;
  TColumnDataType Type;
};

// The columns, each sized to header and data; the last one made.
TGridColumn* AddColumns(TFr_kv_DataBaseTableView* view, std::initializer_list<TColumnDesc> columns) {
  // The update bracket spans all additions. With an empty column list the result is null, so a
  // caller that uses the returned column must pass at least one.
  TGridColumns* list = view->GetGrid()->Columns();
  TGridColumn* last = nullptr;
  list->BeginUpdate();
  for (const TColumnDesc& column : columns) {
    const QString caption = QString::fromUtf8(column.Caption);
    last = column.Type == cdtText ? list->AddCaption(caption) : list->AddCaptionDataType(caption, column.Type);
    last->SetAutoSize(casBoth);
  }
  list->EndUpdate();
  return last;
}

// Slots 1, 2 and 3 of EditCaptions hold the titles for adding, editing and viewing. Only the add
// title may be left out by passing null, which stores an empty string; the sensor list does so.
void SetCaptions(TFr_kv_DataBaseTableView* view, const QMetaObject* editor, const char* add, const char* edit,
                 const char* show) {
  view->EditorClass = editor;
  view->EditCaptions[1] = add ? QString::fromUtf8(add) : QString();
  view->EditCaptions[2] = QString::fromUtf8(edit);
  view->EditCaptions[3] = QString::fromUtf8(show);
}

// A missing room gives an empty cell text, so callers need no null check of their own.
QString NameOf(const TkvDBItem* room) { return room ? room->GetName() : QString(); }

QString VolumeLevel(TkvPolDBGItem* item) { return FloatToText(item->GetLevel()); }

}  // namespace kv_fr_poltables_impl

// ---------------------------------------------------------------- rooms

TFr_kv_PolRoomsTableView::TFr_kv_PolRoomsTableView(QWidget* parent) : TFr_kv_DataBaseTableView(parent) {
  setObjectName(QStringLiteral("Fr_kv_PolRoomsTableView"));
  // AddColumns returns the last column made, so the subgroup number has to stay last in this list;
  // a column appended after it would be the one shown and hidden instead.
  SubgroupColumn = kv_fr_poltables_impl::AddColumns(this, {{"Наименование", cdtText},
                                                           {"Уровень\r\nZ, м", cdtFloat},
                                                           {"Высота,\r\nм", cdtFloat},
                                                           {"№ подгруппы", cdtInteger}});
  // Hidden until RefreshSubgroups finds more than one group.
  SubgroupColumn->SetVisible(false);
  kv_fr_poltables_impl::SetCaptions(this, &TFr_kv_PolRoomEdit::staticMetaObject, "Добавление помещения",
                                    "Редактирование параметров помещения", "Просмотр параметров помещения");
  TkvGridViewDataLink* link = GetDataLink();
  link->SetFollowTable(false);
  // A change of groups can alter numbers in rows that are already loaded, so the notice asks for
  // the same queued refresh as a loaded row does.
  link->OnClientNotification = [this](TkvTable*, TkvClientMessage& message) {
    if (message.Code == kvPolGroupsChangedNotice) RequestSubgroupRefresh();
  };
}

void TFr_kv_PolRoomsTableView::LoadItemData(TkvDBItem* item, TGridItemStrings* cells) {
  auto* room = dynamic_cast<TkvPolRoom*>(item);
  if (!room) return;
  cells->Add(room->GetName());
  cells->Add(kv_fr_poltables_impl::VolumeLevel(room));
  cells->Add(FloatToText(room->GetHeight()));
  // Placeholder for the subgroup number, which is written later by RefreshSubgroups. It must be
  // added: with three cells and the column at index 3, the refresh would skip the row as too
  // short.
  cells->Add(QString());
  RequestSubgroupRefresh();
}

// Marks a refresh as pending and queues it. While the flag is set further calls return at once, so
// loading 100 rows in one go leads to one pass over the grid, not 100.
void TFr_kv_PolRoomsTableView::RequestSubgroupRefresh() {
  if (FRefreshPending) return;
  FRefreshPending = true;
  // The queued call runs from the event loop, after the code that is loading rows has returned.
  // With the view as context object, Qt drops the call if the view is destroyed first.
  QMetaObject::invokeMethod(
      this, [this] { RefreshSubgroups(); }, Qt::QueuedConnection);
}

// Works only while a request is pending. A direct call therefore uses up the request, and the
// queued call that arrives later finds the flag down and does nothing. If the table is not a room
// table the flag is still cleared, otherwise no later request could be queued.
void TFr_kv_PolRoomsTableView::RefreshSubgroups() {
  auto* rooms = dynamic_cast<TkvPolRoomTable*>(GetTable());
  if (!rooms || !FRefreshPending) {
    FRefreshPending = false;
    return;
  }
  // Cleared before the work starts, so a request made during the refresh queues another one
  // instead of being lost.
  FRefreshPending = false;
  ++FRefreshCount;
  T_kv_DataBaseGrid* grid = GetGrid();
  grid->BeginUpdate();
  // The catch block closes the grid's update bracket before passing the exception on; without it
  // BeginUpdate would stay unmatched.
  try {
    const int groups = rooms->GetGroupCount();
    // With no group or a single one the number tells rows apart in no way, so the column is hidden
    // and its cells are left as they are. From two groups on, every room row is rewritten, which
    // replaces any old numbers.
    SubgroupColumn->SetVisible(groups > 1);
    if (groups > 1) {
      const int column = SubgroupColumn->Index();
      TGridItems* rows = grid->Items();
      for (int i = 0; i < rows->Count(); ++i) {
        TGridItem* row = rows->GetItem(i);
        auto* room = dynamic_cast<TkvPolRoom*>(T_kv_DataBaseGrid::DBItemOf(row));
        TGridItemStrings* cells = row->SubItems();
        // Skips rows that hold no room or have too few cells to reach the column.
        if (!room || cells->Count() <= column) continue;
        // A room without a group number shows a blank cell.
        cells->Put(column,
                   room->GetGroupNumber().IsNull() ? QString() : QString::number(room->GetGroupNumber().Value()));
      }
    }
  } catch (...) {
    grid->EndUpdate();
    throw;
  }
  grid->EndUpdate();
}

// ---------------------------------------------------------------- openings

TFr_kv_PolEmbrasuresTableView::TFr_kv_PolEmbrasuresTableView(QWidget* parent) : TFr_kv_DataBaseTableView(parent) {
  setObjectName(QStringLiteral("Fr_kv_PolEmbrasuresTableView"));
  kv_fr_poltables_impl::AddColumns(this, {{"Наименование", cdtText},
                                          {"Уровень\r\nZ, м", cdtFloat},
                                          {"Высота,\r\nм", cdtFloat},
                                          {"Из помещения", cdtText},
                                          {"В помещение", cdtText},
                                          {"Время закрытия\r\nпроёма, с", cdtFloat},
                                          {"Температура разрушения\r\nстекла, °C", cdtFloat}});
  TGridColumns* columns = GetGrid()->Columns();
  // Taken by position, counted from 0: the close time is the sixth column and the glass
  // temperature the seventh. Inserting a column before them means changing these indexes.
  CloseTimeColumn = columns->GetItem(5);
  GlassColumn = columns->GetItem(6);
  // Both start hidden and appear once RefreshColumns finds an opening with a value for them.
  CloseTimeColumn->SetVisible(false);
  GlassColumn->SetVisible(false);
  kv_fr_poltables_impl::SetCaptions(this, &TFr_kv_PolEmbrasureEdit::staticMetaObject, "Добавление проёма",
                                    "Редактирование параметров проёма", "Просмотр параметров проёма");
}

void TFr_kv_PolEmbrasuresTableView::LoadItemData(TkvDBItem* item, TGridItemStrings* cells) {
  auto* opening = dynamic_cast<TkvPolEmbrasure*>(item);
  if (!opening) return;
  TkvPolRoom* from = opening->GetFirstRoom();
  TkvPolRoom* to = opening->GetSecondRoom();
  cells->Add(opening->GetName());
  cells->Add(kv_fr_poltables_impl::VolumeLevel(opening));
  cells->Add(FloatToText(opening->GetHeight()));
  cells->Add(kv_fr_poltables_impl::NameOf(from));
  // An opening with only a first room is shown as leading outside. With neither room the cell
  // stays blank, since there is nothing to lead from.
  cells->Add(to ? to->GetName() : from ? QStringLiteral("На улицу") : QString());
  // For an opening that is always open, a stored close time or glass temperature is not shown;
  // RefreshColumns ignores them in the same way.
  if (opening->GetAlwaysOpen()) {
    cells->Add(QStringLiteral("-"));
    cells->Add(QStringLiteral("-"));
  } else {
    const kvDouble& close = opening->GetCloseTime();
    const kvTemperature& glass = opening->GetOpeningTemperature();
    cells->Add(close.IsNull() ? QStringLiteral("-") : FloatToText(close.Value()));
    // The column header promises °C, so the temperature is converted before it is formatted.
    cells->Add(glass.IsNull() ? QStringLiteral("-") : FloatToText(kvTemperature::ToCelsius(glass).Value()));
  }
  RequestColumnsRefresh();
}

// Same folding of requests as in the rooms list, but here the cells are already filled and only
// the visibility of two columns remains to be decided.
void TFr_kv_PolEmbrasuresTableView::RequestColumnsRefresh() {
  if (FRefreshPending) return;
  FRefreshPending = true;
  QMetaObject::invokeMethod(
      this, [this] { RefreshColumns(); }, Qt::QueuedConnection);
}

// Unlike RefreshSubgroups this does not check the flag, so a direct call does its work at any time
// and a call already queued repeats it. RefreshCount grows only when there is a table.
void TFr_kv_PolEmbrasuresTableView::RefreshColumns() {
  FRefreshPending = false;
  TkvTable* table = GetTable();
  if (!table) return;
  ++FRefreshCount;
  bool close = false;
  bool glass = false;
  // Stops as soon as both columns are known to be needed. Example: one always-open opening with a
  // close time and one ordinary opening with only a glass temperature give close = false and glass
  // = true.
  for (int i = 0; i < table->GetCount() && !(close && glass); ++i) {
    auto* opening = dynamic_cast<TkvPolEmbrasure*>(table->GetItem(i));
    if (!opening || opening->GetAlwaysOpen()) continue;
    close = close || !opening->GetCloseTime().IsNull();
    glass = glass || !opening->GetOpeningTemperature().IsNull();
  }
  // An empty table leaves both flags false, so both columns are hidden.
  CloseTimeColumn->SetVisible(close);
  GlassColumn->SetVisible(glass);
}

// ---------------------------------------------------------------- the other kinds

TFr_kv_PolRemovedVolumesTableView::TFr_kv_PolRemovedVolumesTableView(QWidget* parent)
    : TFr_kv_DataBaseTableView(parent) {
  setObjectName(QStringLiteral("Fr_kv_PolRemovedVolumesTableView"));
  kv_fr_poltables_impl::AddColumns(
      this, {{"Наименование", cdtText}, {"Уровень\r\nZ, м", cdtFloat}, {"Высота,\r\nм", cdtFloat}});
  kv_fr_poltables_impl::SetCaptions(this, &TFr_kv_PolRemovedVolumeEdit::staticMetaObject,
                                    "Добавленипе удаляемого объёма", "Редактирование параметров удаляемого объёма",
                                    "Просмотр параметров удаляемого объёма");
}

// Any TkvPolVolume passes the cast; the cells are name, level and height, as in the constructor.
void TFr_kv_PolRemovedVolumesTableView::LoadItemData(TkvDBItem* item, TGridItemStrings* cells) {
  auto* volume = dynamic_cast<TkvPolVolume*>(item);
  if (!volume) return;
  cells->Add(volume->GetName());
  cells->Add(kv_fr_poltables_impl::VolumeLevel(volume));
  cells->Add(FloatToText(volume->GetHeight()));
}

TFr_kv_PolPlotsTableView::TFr_kv_PolPlotsTableView(QWidget* parent) : TFr_kv_DataBaseTableView(parent) {
  setObjectName(QStringLiteral("Fr_kv_PolPlotsTableView"));
  kv_fr_poltables_impl::AddColumns(this, {{"Наименование", cdtText}, {"Уровень\r\nZ, м", cdtFloat}});
  kv_fr_poltables_impl::SetCaptions(this, &TFr_kv_PolPlotEdit::staticMetaObject, "Добавление участка замера",
                                    "Редактирование участка замера", "Просмотр участка замера");
}

// Name and level are all that is read, so the cast goes to TkvPolDBGItem and not to a narrower
// class.
void TFr_kv_PolPlotsTableView::LoadItemData(TkvDBItem* item, TGridItemStrings* cells) {
  auto* plot = dynamic_cast<TkvPolDBGItem*>(item);
  if (!plot) return;
  cells->Add(plot->GetName());
  cells->Add(kv_fr_poltables_impl::VolumeLevel(plot));
}

TFr_kv_PolSensorTableView::TFr_kv_PolSensorTableView(QWidget* parent) : TFr_kv_DataBaseTableView(parent) {
  setObjectName(QStringLiteral("Fr_kv_PolSensorTableView"));
  kv_fr_poltables_impl::AddColumns(this, {{"Наименование", cdtText}, {"Тип", cdtText}});
  // No add caption is given here, so slot 1 stays empty.
  kv_fr_poltables_impl::SetCaptions(this, &TFr_kv_PolSensorEdit::staticMetaObject, nullptr,
                                    "Редактирование параметров извещателя", "Просмотр параметров извещателя");
}

void TFr_kv_PolSensorTableView::LoadItemData(TkvDBItem* item, TGridItemStrings* cells) {
  auto* sensor = dynamic_cast<TkvPolSensor*>(item);
  if (!sensor) return;
  cells->Add(sensor->GetName());
  // Two-way choice: whatever is not a heat sensor is listed as a smoke one.
  cells->Add(sensor->IsHeatSensor() ? QStringLiteral("Тепловой") : QStringLiteral("Дымовой"));
}

TFr_kv_PolVentilationTableView::TFr_kv_PolVentilationTableView(QWidget* parent) : TFr_kv_DataBaseTableView(parent) {
  setObjectName(QStringLiteral("Fr_kv_PolVentilationTableView"));
  kv_fr_poltables_impl::AddColumns(this, {{"Наименование", cdtText}, {"Тип", cdtText}});
  kv_fr_poltables_impl::SetCaptions(this, &TFr_kv_PolVentilationEdit::staticMetaObject, "Добавление вентиляции",
                                    "Редактирование параметров вентиляции", "Просмотр параметров вентиляции");
}

void TFr_kv_PolVentilationTableView::LoadItemData(TkvDBItem* item, TGridItemStrings* cells) {
  auto* vent = dynamic_cast<TkvPolVentilation*>(item);
  if (!vent) return;
  cells->Add(vent->GetName());
  cells->Add(vent->IsVertical() ? QStringLiteral("Вертикальная") : QStringLiteral("Горизонтальная"));
}

TFr_kv_PolWallsTableView::TFr_kv_PolWallsTableView(QWidget* parent) : TFr_kv_DataBaseTableView(parent) {
  setObjectName(QStringLiteral("Fr_kv_PolWallsTableView"));
  kv_fr_poltables_impl::AddColumns(this, {{"Наименование", cdtText}});
  kv_fr_poltables_impl::SetCaptions(this, &TFr_kv_PolWallEdit::staticMetaObject, "Добавление преграды",
                                    "Редактирование преграды", "Просмотр преграды");
}

void TFr_kv_PolWallsTableView::LoadItemData(TkvDBItem* item, TGridItemStrings* cells) {
  // The single cell matches the single column; other items leave the row without cells.
  if (auto* wall = dynamic_cast<TkvPolDBGItem*>(item)) cells->Add(wall->GetName());
}
