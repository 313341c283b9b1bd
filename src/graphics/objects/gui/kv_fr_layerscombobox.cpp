/*
 * Fills a drop-down list with the layers of a drawing and keeps the chosen row and the drawing's
 * work layer in step. Rows and FLayers are built together in Reload, so a row index is also an
 * index into FLayers, and GetSelectedLayer relies on that. Adding, editing and deleting change the
 * drawing first and then call Reload, which takes the names, the order and the selection from it
 * again. UpdateButtons follows each such change, since what is enabled depends on the drawing, the
 * read-only flag and the selected layer.
 */
#include "graphics/objects/gui/kv_fr_layerscombobox.h"

#include "core/kv_question.h"
#include "graphics/engine/kv_gupdate.h"
#include "graphics/engine/kv_historyitems.h"
#include "graphics/engine/kv_map.h"
#include "graphics/objects/gui/kv_fr_mapview.h"
#include "ui/kv_f_inputquery.h"
#include "ui/kv_f_objectedit.h"

#include <QComboBox>
#include <QLabel>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

TFr_kv_LayersComboBox::TFr_kv_LayersComboBox(QWidget* parent) : TFr_kv_ComboBox(parent) {
  setObjectName(QStringLiteral("Fr_kv_LayersComboBox"));
  setFixedHeight(26);
  SetTitle(QStringLiteral("Слои чертежа:"));
  SetDropDownList(true);
  ComboBox()->setMaxVisibleItems(20);
  ToolBar = new QToolBar(this);
  ToolBar->setObjectName(QStringLiteral("ToolBar"));
  ToolBar->setIconSize(QSize(16, 16));
  // Builds one tool button; the tool bar is its parent and so deletes it.
  const auto button = [this](const char* name, const QString& caption, const QString& hint, QStyle::StandardPixmap icon) {
    auto* b = new QToolButton(ToolBar);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setToolTip(hint);
    b->setIcon(style()->standardIcon(icon));
    b->setAutoRaise(true);
    ToolBar->addWidget(b);
    return b;
  };
  BtnAdd = button("BtnAdd", QStringLiteral("Добавить"), QStringLiteral("Добавить слой"), QStyle::SP_FileDialogNewFolder);
  BtnEdit = button("BtnEdit", QStringLiteral("Редактировать"), QStringLiteral("Редактировать слой"),
                   QStyle::SP_FileDialogDetailedView);
  BtnDelete = button("BtnDelete", QStringLiteral("Удалить"), QStringLiteral("Удалить слой"), QStyle::SP_TrashIcon);
  connect(BtnAdd, &QToolButton::clicked, this, [this] { AddNewLayer(); });
  connect(BtnEdit, &QToolButton::clicked, this, [this] { ExecuteEditLayer(); });
  connect(BtnDelete, &QToolButton::clicked, this, [this] { DeleteLayer(); });
  // Must come after the three buttons exist, as it uses them unchecked. With no drawing bound yet,
  // it disables them and the list.
  UpdateButtons();
}

void TFr_kv_LayersComboBox::ArrangeControls(TkvEditorArea& area) {
  // the tool bar takes the right end of the row (the base lays out before it exists)
  if (!ToolBar) return TFr_kv_ComboBox::ArrangeControls(area);
  // Takes the bar's width and a gap of 2 off the area before the base lays out the rest. With Left
  // 0, Width 300 and a bar 80 wide, the bar starts at 220 and the base gets a width of 218.
  const int width = ToolBar->sizeHint().width();
  ToolBar->setGeometry(area.Left + area.Width - width, 0, width, height());
  area.Width -= width + 2;
  TFr_kv_ComboBox::ArrangeControls(area);
}

TkvMap* TFr_kv_LayersComboBox::GetMap() const { return static_cast<TkvMap*>(FMap.Get()); }

void TFr_kv_LayersComboBox::SetMap(TkvMap* map) {
  if (map == GetMap() && bool(map) == bool(FMap)) return;
  FMap = map;
  Reload();
}

// Rebuilds the rows and FLayers in the drawing's own layer order, then selects its work layer.
// Without a drawing, or with one that has no layers, both stay empty and only the buttons are
// refreshed.
void TFr_kv_LayersComboBox::Reload() {
  TkvStrings& items = GetItems();
  items.Clear();
  FLayers.clear();
  TkvMap* map = GetMap();
  if (map && map->GetLayerCount() > 0) {
    items.BeginUpdate();
    for (int i = 0; i < map->GetLayerCount(); ++i) {
      TkvLayer* layer = map->GetLayer(i);
      items.AddObject(layer->GetDisplayName(), QVariant(i));
      FLayers.emplace_back(layer);
    }
    items.EndUpdate();
    SelectLayer(map->GetWorkLayer());
  }
  UpdateButtons();
}

TkvLayer* TFr_kv_LayersComboBox::GetSelectedLayer() const {
  const int index = GetItemIndex();
  // The index is -1 when no row is chosen. A layer destroyed since the last Reload still has its
  // row, but its weak reference gives null.
  if (!GetMap() || index < 0 || index >= int(FLayers.size())) return nullptr;
  return static_cast<TkvLayer*>(FLayers[size_t(index)].Get());
}

void TFr_kv_LayersComboBox::SelectLayer(TkvLayer* layer) {
  if (!GetMap()) return;
  int found = -1;
  // The test of layer keeps a null argument from matching the reference of a destroyed layer,
  // which also reads as null. A null or unlisted layer leaves found at -1, which clears the
  // choice.
  for (size_t i = 0; i < FLayers.size() && layer; ++i)
    if (FLayers[i].Get() == layer) found = int(i);
  SetItemIndex(found);
  UpdateButtons();
}

void TFr_kv_LayersComboBox::UpdateButtons() {
  const bool bound = GetMap() != nullptr;
  const bool editable = bound && !FLayersReadOnly;
  BtnAdd->setEnabled(editable);
  BtnEdit->setEnabled(editable && GetSelectedLayer());
  BtnDelete->setEnabled(editable && GetSelectedLayer());
  ComboBox()->setEnabled(bound);
}

void TFr_kv_LayersComboBox::SetReadOnly(bool value) {
  // the list stays usable while read-only: only the buttons follow the mode
  if (value == FLayersReadOnly) return;
  FLayersReadOnly = value;
  UpdateButtons();
}

void TFr_kv_LayersComboBox::ComboBoxChange() {
  if (TkvMap* map = GetMap()) map->SetWorkLayer(GetSelectedLayer());
  UpdateButtons();
}

// Returns whether the user confirmed. The drawing's layers are sorted either way, but the list
// here is not rebuilt: a caller that wants to show the new name or order has to call Reload.
bool TFr_kv_LayersComboBox::EditLayer(const QString& caption, TkvLayer* layer) {
  bool confirmed = false;
  if (LayerEditFrame) {
    TkvGraphicEditTarget target(layer);
    confirmed = ShowObjectEditForm(caption, LayerEditFrame, &target, FLayersReadOnly);
  } else {
    // starts from the caption and writes the layer name, as the editors always did
    QString text = layer->GetCaption();
    confirmed = InputQueryString(caption, QStringLiteral("Название слоя"), text);
    if (confirmed) layer->SetLayerName(text);
  }
  if (TkvMap* map = GetMap()) map->SortLayers();
  return confirmed;
}

TkvLayer* TFr_kv_LayersComboBox::AddLayer() {
  TkvMap* map = GetMap();
  if (!map) return nullptr;
  TkvLayer* layer = map->AddLayer(QString(), QString(), false, false);
  // The dialog runs while the new layer already exists, so a weak reference tells afterwards
  // whether it is still alive. A cancel or an exception frees the layer, and an exception then
  // goes on to the caller.
  TkvWeakRef<TkvGraphicObject> ref(layer);
  bool confirmed = false;
  try {
    confirmed = EditLayer(QStringLiteral("Добавление нового слоя"), layer);
  } catch (...) {
    TkvGraphicObject::Free(ref.Get());
    throw;
  }
  if (!confirmed || !ref) {
    TkvGraphicObject::Free(ref.Get());
    return nullptr;
  }
  // The order matters: the work layer is set before Reload because Reload selects whatever the
  // drawing names as its work layer. The second sort covers the layer now that it is attached.
  KvInUpdate(*map, [&] {
    layer->AttachTo(map);
    map->SortLayers();
    map->SetWorkLayer(layer);
    Reload();
  });
  return layer;
}

void TFr_kv_LayersComboBox::ExecuteEditLayer() {
  TkvLayer* layer = GetSelectedLayer();
  if (layer && EditLayer(QStringLiteral("Редактирование названия слоя"), layer)) Reload();
}

void TFr_kv_LayersComboBox::DeleteLayer() {
  TkvLayer* layer = GetSelectedLayer();
  TkvMap* map = GetMap();
  if (!layer || !map) return;
  if (!KvAskYesNo(QStringLiteral("Вы уверены, что хотите удалить слой '%1' со всеми данными?").arg(layer->GetDisplayName()),
                  QStringLiteral("Удаление слоя")))
    return;
  // recorded, the layer stays for an undo: the items before it still reach its objects
  TkvEditHistory* history = map->GetHistory();
  // Only one branch runs: a recording history gets a delete action, otherwise the drawing deletes
  // the layer directly. Sorting and Reload follow in both cases, so the removed layer's row goes
  // too.
  if (KvHistoryRecords(history))
    (new TkvActionDeleteLayer(history, layer))->Execute();
  else
    map->DeleteLayer(layer);
  map->SortLayers();
  Reload();
}
