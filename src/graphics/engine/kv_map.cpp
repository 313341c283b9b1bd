/*
 * Implements the drawing: a graphic object at the top of a tree whose layers it lists in FLayers,
 * one of them the work layer that new content goes into. Layers join and leave the list through
 * their parent changes, which call back into RegisterLayer and UnregisterLayer. Settings batch
 * their changes and answer them with a Reset of the drawing, which broadcasts the settings down
 * the tree. Saving, loading, copying and pasting go through the same stream container, the
 * clipboard adding a short header in front. Most changes check the calling thread and run inside
 * KvInUpdate.
 */
#include "graphics/engine/kv_map.h"

#include "graphics/engine/kv_gclassfactory.h"
#include "core/kv_sharedtexts.h"
#include "graphics/engine/kv_gconsts.h"
#include "graphics/engine/kv_gstream.h"
#include "graphics/engine/kv_gupdate.h"
#include "graphics/engine/kv_handles.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/engine/kv_sceneselection.h"
#include "graphics/engine/kv_sharedprops.h"

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>

const char* const KvgMapClipboardMime = "application/x-kvg-map";
const char* const KvgErrMapOtherThread = "Доступ к чертежу осуществляется из контекста другого потока.";

namespace {

const char* const KvgErrLayerNotOfMap = "Слой не принадлежит чертежу.";

[[noreturn]] void RaiseMap(const char* text) { throw Exception(QString::fromUtf8(text)); }

// The desktop clipboard exists only with a GUI application.
QClipboard* DesktopClipboard() {
  // The cast gives null for a console application or with no application object at all; callers
  // take null as having no clipboard.
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

// A new exception with the same text: what the caller sees of a failed load.
template <class F>
void RethrowPlain(F&& body) {
  try {
    body();
  } catch (const std::exception& e) {
    throw Exception(ExceptionMessage(e));
  }
}

}  // namespace

// --- TkvMap: life and binding

TkvMap::TkvMap(TkvScene* scene) : FInitialScene(scene), FOwnerThreadId(KvCurrentThreadId()) {
  // Made in the constructor because Clear and CreateProperties use the list without a null check.
  FSharedProps = std::make_unique<TkvSharedPropList>();
  FSharedProps->SetRoot(this);
}

TkvMap::~TkvMap() {
  // Layers are still needed while the children go.
  EnsureDestroyed();
  // BeforeDestruction has normally emptied the list already; a second call with no list does
  // nothing.
  ReleaseClients();
  FLayers.clear();
  FWorkLayer = nullptr;
  // The link back is cut first, so the destructor of the settings finds no drawing to reach into.
  if (FSettings) FSettings->FMap = nullptr;
  FSettings.reset();
  FSharedProps.reset();
}

void TkvMap::BeforeDestruction() {
  ReleaseClients();
  TkvGraphicObject::BeforeDestruction();
}

// Each client is taken off the list before it is told, so a RemoveClient call from inside its
// SetMap finds nothing to do. The loop tests FClients again on each turn, because a client that
// removes others may make RemoveClient drop the whole list.
void TkvMap::ReleaseClients() {
  while (FClients && !FClients->empty()) {
    IMapNotificationClient* client = FClients->back();
    FClients->pop_back();
    client->SetMap(nullptr);
  }
  FClients.reset();
}

void TkvMap::AfterConstruction() {
  // CreateSettings may leave the pointer empty, which is why FSettings is tested here and in
  // ChildNotify.
  CreateSettings(FSettings);
  if (FSettings) FSettings->FMap = this;
  TkvGraphicObject::AfterConstruction();
  // The scene takes the drawing only once it is whole.
  SetScene(std::exchange(FInitialScene, nullptr));
}

QString TkvMap::GetClassKey() const { return QString::fromUtf8(KVG_CLASS_MAP); }

TkvEditHistory* TkvMap::GetHistory() const {
  // A history in the drawing's own slot takes precedence over the one the base class would give.
  if (TkvEditHistory* history = FHistorySlot.data()) return history;
  return TkvGraphicObject::GetHistory();
}

void TkvMap::ClearSceneSelection(TkvScene* scene) const {
  if (scene && scene->GetSelection()) scene->GetSelection()->Clear();
}

TkvScene* TkvMap::GetMapScene() const { return dynamic_cast<TkvScene*>(GetScene()); }

// Moves the drawing between scenes. The old scene loses its model object only if that is still
// this drawing, so a scene already showing another one keeps it. The new scene is not stored here:
// the drawing hands itself to SetModelObject and leaves the binding to the scene. Selections on
// both sides are cleared because they refer to objects of the drawing shown until now.
void TkvMap::SetScene(TkvScene* scene) {
  TkvScene* old = GetMapScene();
  if (scene == old) return;
  if (old) {
    ClearSceneSelection(old);
    if (old->GetModelObject() == this) old->SetModelObject(nullptr);
  }
  // A scene that does not show the drawing leaves no binding behind.
  TkvGraphicObject::SetScene(nullptr);
  if (scene) {
    ClearSceneSelection(scene);
    scene->SetModelObject(this);
  }
}

void TkvMap::CheckThread() const {
  // The owner thread is the one that ran the constructor; with FThreadCheck off every thread
  // passes.
  if (FThreadCheck && KvCurrentThreadId() != FOwnerThreadId) RaiseMap(KvgErrMapOtherThread);
}

// --- Layers

TkvLayer* TkvMap::CreateLayer() { return KvNewGraphic<TkvLayer>(this); }

TkvLayer* TkvMap::GetLayer(int index) const {
  if (index < 0 || index >= GetLayerCount()) {
    throw Exception(Format(kvsIndexOutOfBoundsDot, {index}));
  }
  return FLayers[size_t(index)];
}

// Names are compared without regard to case and the first match in list order wins, so a later
// layer with the same name is not found this way.
TkvLayer* TkvMap::FindLayer(const QString& name) const {
  for (TkvLayer* layer : FLayers) {
    if (layer->FLayerName.compare(name, Qt::CaseInsensitive) == 0) return layer;
  }
  return nullptr;
}

TkvLayer* TkvMap::AddLayer(const QString& layerName, const QString& caption, bool makeWork, bool attach) {
  TkvLayer* layer = nullptr;
  KvInUpdate(*this, [&] {
    layer = CreateLayer();
    // Name and caption are set before LayerAdded, so the hook sees them filled in.
    layer->FLayerName = layerName;
    layer->FCaption = caption;
    LayerAdded(layer);
    // Without attach the layer is not given the drawing as parent here and makeWork has no effect.
    // The return leaves just the lambda, and the new layer is still returned to the caller.
    if (!attach) return;
    layer->AttachTo(this);
    if (makeWork) SetWorkLayer(layer);
  });
  return layer;
}

// Called from TkvLayer::ParentChanged once the drawing is the layer's parent. A null layer, one
// already registered here, or a drawing being destroyed is ignored.
void TkvMap::RegisterLayer(TkvLayer* layer) {
  CheckThread();
  if (!layer || HasState(gsDestroying) || layer->FMap == this) return;
  KvInUpdate(*this, [&] {
    layer->FMap = this;
    FLayers.push_back(layer);
    layer->UpdateLayer();
    if (FAutoSortLayers) SortLayers();
  });
  // The first layer becomes the work layer even when AddLayer was called with makeWork false. In
  // layer mode 1 just the work layer is shown, so with A as work layer a newly registered B is
  // hidden.
  if (!FWorkLayer) SetWorkLayer(layer);
  if (layer != FWorkLayer && FLayerMode == 1) layer->SetVisible(false);
}

void TkvMap::UnregisterLayer(TkvLayer* layer) {
  CheckThread();
  if (!layer || HasState(gsDestroying) || layer->FMap != this) return;
  int index = -1;
  KvInUpdate(*this, [&] {
    // Clearing the work layer here also empties the scene's handles, and it marks for the code
    // below that a successor is needed.
    if (layer == FWorkLayer) SetWorkLayer(nullptr);
    layer->FMap = nullptr;
    const auto it = std::find(FLayers.begin(), FLayers.end(), layer);
    if (it != FLayers.end()) {
      index = int(it - FLayers.begin());
      FLayers.erase(it);
    }
  });
  // When the work layer goes, its neighbour takes over. With A, B, C, removing B (index 1) makes C
  // the work layer, now at index 1; removing C (index 2, two left) steps back to 1 and gives B.
  // Removing the sole layer gives -1 and leaves no work layer. If another layer was removed,
  // FWorkLayer is still set and nothing more happens.
  if (FWorkLayer || index < 0) return;
  if (index >= GetLayerCount()) --index;
  if (index >= 0) SetWorkLayer(GetLayer(index));
}

void TkvMap::SetWorkLayer(TkvLayer* layer) {
  CheckThread();
  if (layer == FWorkLayer) return;
  // Stored before the update starts, so a nested call with the same layer returns at once.
  FWorkLayer = layer;
  KvInUpdate(*this, [&] {
    // Handles are dropped even when the new work layer is null; visibility is left alone in that
    // case.
    if (TkvScene* scene = GetMapScene(); scene && scene->GetHandles()) scene->GetHandles()->Clear();
    if (!layer) return;
    layer->SetVisible(true);
    if (FLayerMode == 1) {
      for (TkvLayer* other : FLayers) {
        if (other != layer) other->SetVisible(false);
      }
    }
    Invalidate();
  });
}

// Three outcomes are possible. DoDelete may report the deletion as handled, and nothing more is
// done here. Otherwise LayerDeleting may null the pointer it is given, and the layer is detached
// but lives on. If neither happens, the layer is freed.
void TkvMap::DeleteLayer(TkvLayer* layer) {
  CheckThread();
  if (!layer || layer->FMap != this) RaiseMap(KvgErrLayerNotOfMap);
  KvInUpdate(*this, [&] {
    bool handled = false;
    layer->DoDelete(handled);
    if (handled) return;
    TkvLayer* doomed = layer;
    LayerDeleting(doomed);
    if (doomed) Free(doomed);
    else layer->AttachTo(nullptr);
  });
}

void TkvMap::ClearLayers() {
  CheckThread();
  KvInUpdate(*this, [&] {
    // Set directly instead of through SetWorkLayer, since no successor is wanted.
    FWorkLayer = nullptr;
    while (!FLayers.empty()) {
      TkvLayer* layer = FLayers.front();
      FLayers.erase(FLayers.begin());
      // With FMap already null, the parent change that follows does not run UnregisterLayer, which
      // would pick a new work layer for each one removed.
      layer->FMap = nullptr;
      layer->SetParent(nullptr);
      // Layers owned by something else are just detached; their owner still has to free them.
      if (layer->GetOwner() == this) Free(layer);
    }
  });
}

void TkvMap::SortLayers() {
  if (FLayers.empty()) return;
  // The comparison is passed with a separate data pointer, so the drawing travels in this struct
  // instead of a lambda capture.
  struct TContext {
    TkvMap* Map;
  } context{this};
  SortChildren(
      [](TkvGraphicObject* a, TkvGraphicObject* b, void* data) -> int {
        auto* la = dynamic_cast<TkvLayer*>(a);
        auto* lb = dynamic_cast<TkvLayer*>(b);
        if (la && lb) {
          qint32 result = 0;
          static_cast<TContext*>(data)->Map->CompareLayers(la, lb, result);
          return result;
        }
        // Children that are not layers sort before all layers and count as equal among themselves.
        if (la) return 1;
        if (lb) return -1;
        return 0;
      },
      &context);
  // The list is rebuilt from the sorted children so that both orders agree; a layer that is not a
  // direct child drops out of it.
  FLayers.clear();
  for (int i = 0; i < GetChildCount(); ++i) {
    if (auto* layer = dynamic_cast<TkvLayer*>(GetChild(i)); layer && layer->FMap == this) FLayers.push_back(layer);
  }
}

void TkvMap::SetAutoSortLayers(bool on) {
  if (on == FAutoSortLayers) return;
  FAutoSortLayers = on;
  if (on) SortLayers();
}

void TkvMap::UpdateLayers() {
  CheckThread();
  KvInUpdate(*this, [&] {
    // Walks by index and reads the size anew each time, so a layer that changes the list while
    // updating does not invalidate the loop.
    for (size_t i = 0; i < FLayers.size(); ++i) FLayers[i]->UpdateLayer();
    Invalidate();
  });
}

void TkvMap::MakeUnselectable(TkvGraphicObject* object) {
  if (object) object->SetSelectMode(0);
}

// --- Clients, reset, loading

void TkvMap::AddClient(IMapNotificationClient* client) {
  if (!client) return;
  if (!FClients) FClients = std::make_unique<std::vector<IMapNotificationClient*>>();
  if (std::find(FClients->begin(), FClients->end(), client) != FClients->end()) return;
  // The client is on the list before its SetMap runs, so it may already remove itself from there.
  // Adding it twice has no effect.
  FClients->push_back(client);
  client->SetMap(this);
}

void TkvMap::RemoveClient(IMapNotificationClient* client) {
  if (!client || !FClients) return;
  const auto it = std::find(FClients->begin(), FClients->end(), client);
  if (it == FClients->end()) return;
  FClients->erase(it);
  client->SetMap(nullptr);
  // Tested again because SetMap may have led to another removal that already dropped the list.
  if (FClients && FClients->empty()) FClients.reset();
}

// Also the answer to changed settings: TkvMapSettings::Changed ends here.
void TkvMap::Reset() {
  CheckThread();
  KvInUpdate(*this, [&] {
    DoReset();
    SendSettingsMessage(nullptr);
    Invalidate();
  });
}

// A null target addresses the whole drawing; ChildNotify passes a newly inserted child, so that it
// learns the current settings. The message lends the settings pointer, which stays owned by the
// drawing.
void TkvMap::SendSettingsMessage(TkvGraphicObject* target) {
  CheckThread();
  TkvGraphicMessage message;
  message.Msg = KVG_MSG_SETTINGS_CHANGED;
  message.Data = FSettings.get();
  (target ? target : this)->BroadcastMessage(message);
}

// Loads may nest: the outermost pair alone switches gsLoading and calls DoLoading. After two
// BeginLoad calls the first EndLoad brings the count from 2 to 1 and returns, the second reaches 0
// and ends the load. An EndLoad without a BeginLoad is ignored.
void TkvMap::BeginLoad() {
  if (++FLoadCount != 1) return;
  SetStateBit(gsLoading, true);
  DoLoading(true);
}

void TkvMap::EndLoad() {
  if (FLoadCount == 0 || --FLoadCount != 0) return;
  SetStateBit(gsLoading, false);
  DoLoading(false);
}

void TkvMap::DoChanged() {
  CheckThread();
  FModified = true;
  if (IkvObjectScene* scene = GetScene()) scene->Redraw(false);
}

void TkvMap::ChildNotify(TkvGraphicObject* child, int kind) {
  CheckThread();
  TkvGraphicObject::ChildNotify(child, kind);
  if (kind == gnChildInserted && FSettings) SendSettingsMessage(child);
  // The shared clipboard list must forget the object before it is gone.
  if (kind == gnDestroying) TMapClipboard::Instance().Remove(child);
  if (!FClients) return;
  // A client may leave while it is told.
  const std::vector<IMapNotificationClient*> clients = *FClients;
  // The copy keeps the loop valid, but a client removed during the round is still called, so it
  // must outlive the round.
  for (IMapNotificationClient* client : clients) client->MapNotify(child, kind);
}

void TkvMap::Clear() {
  // A refused thread changes nothing, and the scene is a window object it may not touch.
  CheckThread();
  ClearSceneSelection(GetMapScene());
  if (!HasState(gsDestroying)) FSharedProps->Clear();
  if (!HasState(gsDestroying) && FClients) {
    const std::vector<IMapNotificationClient*> clients = *FClients;
    // Clients are told in reverse order of joining and before the base class clears the children,
    // so they can still look at them.
    for (auto it = clients.rbegin(); it != clients.rend(); ++it) (*it)->MapCleared();
  }
  TkvGraphicObject::Clear();
}

void TkvMap::CreateProperties(TkvPropertySet* set) { FSharedProps->BuildProperties(set); }

// --- Persistence

void TkvMap::SaveToStream(QIODevice* stream) {
  if (!stream) return;
  KvgWriteContainer(stream, [this](TkvgStream& container) {
    WriteToFile(&container, nullptr, false);
    // The table is written when there is something to store; the reader takes a missing table as
    // no shared properties.
    if (FSharedProps->IsEmpty()) return;
    TkvFileTable* table = container.TableList()->Add(QString::fromUtf8(KVG_TABLE_SHARED_PROPS));
    FSharedProps->WriteToStream(table->Data());
    container.TableList()->CloseTable(table);
  });
}

void TkvMap::LoadFromStream(QIODevice* stream) {
  if (!stream) RaiseMap(KVG_ERR_INVALID_ARGUMENT);
  KvInUpdate(*this, [&] {
    Clear();
    TkvgStream container;
    container.SetStream(stream);
    try {
      // A stream that BeginRead refuses raises nothing here and leaves the drawing empty, as Clear
      // has already run.
      if (!container.BeginRead()) return;
      ReadFromFile(&container, nullptr, false);
      if (TkvFileTable* table = container.TableList()->Open(QString::fromUtf8(KVG_TABLE_SHARED_PROPS))) {
        FSharedProps->ReadFromStream(table->Data());
        container.TableList()->CloseTable(table);
      }
    } catch (const std::exception& e) {
      // The text is taken before the half-read content is cleared. After a failed load the drawing
      // is empty, not back at its earlier content.
      const QString message = ExceptionMessage(e);
      Clear();
      throw Exception(message);
    }
  });
}

// Returns null when BeginRead refuses the stream. The block is placed in the work layer, or
// directly in the drawing when there is none, and is freed again if reading fails.
TkvGraphicObject* TkvMap::LoadBlockFromStream(QIODevice* stream) {
  if (!stream) RaiseMap(KVG_ERR_INVALID_ARGUMENT);
  TkvGraphicObject* block = nullptr;
  KvInUpdate(*this, [&] {
    TkvgStream container;
    container.SetStream(stream);
    if (!container.BeginRead()) return;
    TkvGraphicObject* made = CreateObjectByClass(QString::fromUtf8(KVG_CLASS_BLOCK), 0, true);
    try {
      TkvGraphicObject* target = FWorkLayer ? static_cast<TkvGraphicObject*>(FWorkLayer) : this;
      made->SetOwner(target);
      made->SetParent(target);
      made->ReadFromFile(&container, nullptr, false);
      TkvSharedPropList* props = made->GetOwnSharedProps();
      // The shared properties go into the block's own list, not the drawing's; a block without
      // such a list skips the table.
      if (TkvFileTable* table = props ? container.TableList()->Open(QString::fromUtf8(KVG_TABLE_SHARED_PROPS)) : nullptr) {
        props->ReadFromStream(table->Data());
        container.TableList()->CloseTable(table);
      }
    } catch (const std::exception& e) {
      const QString message = ExceptionMessage(e);
      Free(made);
      throw Exception(message);
    }
    block = made;
  });
  return block;
}

void TkvMap::SaveSelectionToStream(QIODevice* stream, bool cut) {
  TkvScene* scene = GetMapScene();
  TkvSceneSelection* selection = scene ? scene->GetSelection() : nullptr;
  // Nothing at all is written for an empty selection, which MakeClipboardBlock relies on to notice
  // it.
  if (!selection || selection->GetCount() == 0) return;
  KvgWriteContainer(stream, [selection](TkvgStream& container) {
    for (int i = 0; i < selection->GetCount(); ++i) {
      TkvGraphicObject* object = selection->GetItem(i);
      if (object->HasOption(goService)) continue;
      TkvStateGuard<TkvGraphicObject> copying(object, gsCopying);
      object->WriteToFile(&container, nullptr, true);
    }
  });
  if (!cut) return;
  // Last selected first; destroying one may deselect others, whose places are skipped.
  for (int i = selection->GetCount() - 1; i >= 0; --i) {
    // For example, with three selected, destroying index 2 may deselect another as well and leave
    // one: index 1 is then skipped and index 0 destroyed.
    if (i < selection->GetCount()) DestroyObject(selection->GetItem(i));
  }
}

bool TkvMap::LoadObjectsFromStream(QIODevice* stream, std::vector<TkvGraphicObject*>* list) {
  bool read = false;
  KvInUpdate(*this, [&] {
    TkvgStream container;
    container.SetStream(stream);
    if (!container.BeginRead()) return;
    // The target is the paste target if there is one, then the work layer, then the drawing
    // itself.
    TkvGraphicObject* target = GetPasteTarget();
    if (!target) target = FWorkLayer ? static_cast<TkvGraphicObject*>(FWorkLayer) : this;
    TkvStateGuard<TkvGraphicObject> pasting(target, gsPasting);
    // A failed read takes back what it made (ReadFromFile): nothing half-pasted stays.
    RethrowPlain([&] { target->ReadFromFile(&container, list, true); });
    read = true;
  });
  return read;
}

// --- Clipboard

quint32 TkvMap::GetClipboardFormat() {
  // The value 1 just marks that a format name exists; 0 makes copying and pasting do nothing.
  if (FClipboardFormat == 0 && !GetClipboardFormatName().isEmpty()) FClipboardFormat = 1;
  return FClipboardFormat;
}

QString TkvMap::GetClipboardMime() const {
  const QString name = GetClipboardFormatName();
  // Another name gets its own type in lower case, for example "ABC" gives "application/x-kvg-abc",
  // so drawings with different format names do not accept each other's data.
  if (name.isEmpty() || name == QLatin1String("KVG_MAP")) return QString::fromUtf8(KvgMapClipboardMime);
  return QStringLiteral("application/x-kvg-") + name.toLower();
}

bool TkvMap::CanPaste() {
  QClipboard* clipboard = DesktopClipboard();
  if (!GetClipboardFormat() || !clipboard) return false;
  const QMimeData* data = clipboard->mimeData();
  return data && data->hasFormat(GetClipboardMime());
}

// Block layout: 24 followed by the point, or 0 without one, then -1, then the container with the
// objects. ReadClipboardBlock reads the same order, so both must change together. With cut the
// selected objects are destroyed here, before the block reaches the clipboard.
QByteArray TkvMap::MakeClipboardBlock(bool cut, const TPoint3* point) {
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  TkvgStreamHelper h(&buffer);
  h.WriteInt32(point ? 24 : 0);
  if (point) h.WritePoint3(*point);
  h.WriteInt32(-1);
  const qint64 header = buffer.size();
  SaveSelectionToStream(&buffer, cut);
  // Without a point the header is two 32-bit numbers, 8 bytes; a buffer still that long means no
  // selection was written, and the result is empty.
  return buffer.size() > header ? buffer.data() : QByteArray();
}

void TkvMap::CopyToClipboard(bool cut, const TPoint3* point) {
  QClipboard* clipboard = DesktopClipboard();
  // A cut destroys the selection: nothing goes unless the clipboard can take it.
  if (!GetClipboardFormat() || !clipboard) return;
  const QByteArray block = MakeClipboardBlock(cut, point);
  if (block.isEmpty()) return;
  auto* data = new QMimeData();
  data->setData(GetClipboardMime(), block);
  // The clipboard takes ownership of the data object.
  clipboard->setMimeData(data);
}

bool TkvMap::ReadClipboardBlock(const QByteArray& block, std::vector<TkvGraphicObject*>* list, TPoint3* point) {
  // Cleared first, so a block without a point gives the default point and not whatever the caller
  // had there.
  if (point) *point = TPoint3();
  if (block.isEmpty()) return false;
  QBuffer buffer;
  buffer.setData(block);
  buffer.open(QIODevice::ReadOnly);
  TkvgStreamHelper h(&buffer);
  const qint32 header = h.ReadInt32();
  if (header > 0) {
    // Any program may put data under the format: the header must be what we write.
    if (header != 24) RaiseMap(KVG_ERR_READ);
    const TPoint3 p = h.ReadPoint3();
    if (point) *point = p;
  } else if (header < 0) {
    RaiseMap(KVG_ERR_READ);
  }
  // Both kinds of header end with this mark; a 0 header comes straight here, a 24 header after its
  // point.
  h.ExpectInt32(-1);
  return LoadObjectsFromStream(&buffer, list);
}

bool TkvMap::PasteFromClipboard(std::vector<TkvGraphicObject*>* list, TPoint3* point) {
  if (!CanPaste()) return false;
  if (point) *point = TPoint3();
  // CanPaste has just found both the clipboard and its data, so neither is tested again.
  const QMimeData* data = DesktopClipboard()->mimeData();
  return ReadClipboardBlock(data->data(GetClipboardMime()), list, point);
}

// --- TkvLayer

TkvLayer::TkvLayer(TkvGraphicObject* owner) : TkvGraphicObject(owner) {}

TkvLayer::~TkvLayer() {
  EnsureDestroyed();
  // The children go while FMap is still set; afterwards the layer leaves the drawing's list, which
  // holds plain pointers.
  Clear();
  if (FMap) {
    // The drawing may itself be on its way out and no longer keep layers.
    TkvMap* map = FMap;
    if (!map->HasState(gsDestroying)) map->UnregisterLayer(this);
    FMap = nullptr;
  }
}

QString TkvLayer::GetClassKey() const { return QString::fromUtf8(KVG_CLASS_LAYER); }

QString TkvLayer::GetDisplayName() const { return FCaption.isEmpty() ? FLayerName : FCaption; }

void TkvLayer::AttachTo(TkvMap* map) {
  // Changes just the parent; registering with the drawing follows in ParentChanged.
  if (map != FMap) SetParent(map);
}

void TkvLayer::UpdateLayer() { KvInUpdate(*this, [&] { DoUpdateLayer(); }); }

// The name is what gets stored, not the caption. ReadData must read the fields in the order
// written here.
void TkvLayer::WriteData(TkvgObjectEntry* record) { record->Writer->WriteString(FLayerName, true); }

void TkvLayer::ReadData(TkvgObjectEntry* record) { FLayerName = record->Writer->ReadString(); }

void TkvLayer::ParentChanged(TkvGraphicObject* parent) {
  TkvGraphicObject::ParentChanged(parent);
  // The old drawing lets go before the new one registers, since a layer belongs to one drawing at
  // a time. Under a parent that is not a drawing it belongs to none.
  if (FMap) FMap->UnregisterLayer(this);
  if (auto* map = dynamic_cast<TkvMap*>(parent)) map->RegisterLayer(this);
}

// --- TkvMapSettings

TkvMapSettings::TkvMapSettings(TkvMap* map) : FMap(map) {}

TkvMapSettings::~TkvMapSettings() {
  // When the settings are deleted directly, the drawing's owning pointer must give them up, or it
  // would free them a second time.
  if (FMap && FMap->FSettings.get() == this) (void)FMap->FSettings.release();
}

void TkvMapSettings::EndUpdate() {
  if (FUpdateCount == 0 || --FUpdateCount != 0) return;
  if (FChangePending) Changed();
}

// During an update the change is just noted and the last EndUpdate calls here again. SetDefaults
// shows the effect: the scale change and its own Changed call end in a single Reset.
void TkvMapSettings::Changed() {
  if (FUpdateCount > 0) {
    FChangePending = true;
    return;
  }
  FChangePending = false;
  if (FMap) FMap->Reset();
}

void TkvMapSettings::SetScale(double value) {
  // Raised to the minimum before the comparison: with a minimum of 0.5 and a scale of 0.5, asking
  // for 0.1 changes nothing and causes no reset.
  if (value < FMinScale) value = FMinScale;
  if (value == FScale) return;
  FScale = value;
  KvInUpdate(*this, [&] {
    DoScaleChanged();
    Changed();
  });
}

void TkvMapSettings::SetDefaults() {
  KvInUpdate(*this, [&] {
    SetScale(1.0);
    DoSetDefaults();
    Changed();
  });
}

void TkvMapSettings::SaveToFile(const QString& fileName) {
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) throw Exception(file.errorString());
  SaveToStream(&file);
  // QSaveFile replaces the target at commit; if SaveToStream raises, the earlier file stays as it
  // was.
  if (!file.commit()) throw Exception(file.errorString());
}

void TkvMapSettings::LoadFromFile(const QString& fileName) {
  QFile file(fileName);
  KvInUpdate(*this, [&] {
    try {
      // Opened inside the try block, so a file that cannot be opened also leads to the defaults
      // before the error is passed on.
      if (!file.open(QIODevice::ReadOnly)) throw Exception(file.errorString());
      DoLoadFromStream(&file);
    } catch (const std::exception& e) {
      const QString message = ExceptionMessage(e);
      SetDefaults();
      throw Exception(message);
    }
  });
}

void TkvMapSettings::LoadFromStream(QIODevice* stream) {
  // Without a stream the settings stay as they are; a failed read, by contrast, sets the defaults
  // and raises.
  if (!stream) return;
  KvInUpdate(*this, [&] {
    try {
      DoLoadFromStream(stream);
    } catch (const std::exception& e) {
      const QString message = ExceptionMessage(e);
      SetDefaults();
      throw Exception(message);
    }
  });
}

// --- TMapClipboard

TMapClipboard& TMapClipboard::Instance() {
  static TMapClipboard clipboard;
  return clipboard;
}

// Replaces the earlier content; a missing scene or selection leaves the list empty. The references
// are weak, so being on the list does not keep an object alive.
void TMapClipboard::Assign(TkvScene* scene) {
  std::lock_guard<std::mutex> guard(FLock);
  FObjects.clear();
  TkvSceneSelection* selection = scene ? scene->GetSelection() : nullptr;
  if (!selection) return;
  for (int i = 0; i < selection->GetCount(); ++i) {
    TkvGraphicObject* object = selection->GetItem(i);
    if (object->HasClipboardOption(0)) FObjects.emplace_back(object);
  }
}

void TMapClipboard::Remove(TkvGraphicObject* object) {
  if (!object) return;
  std::lock_guard<std::mutex> guard(FLock);
  // References whose object is already gone are swept out in the same pass.
  std::erase_if(FObjects, [object](const TkvWeakRef<TkvGraphicObject>& ref) { return !ref || ref.Get() == object; });
}

bool TMapClipboard::HasObjects() {
  std::lock_guard<std::mutex> guard(FLock);
  return std::any_of(FObjects.begin(), FObjects.end(), [](const TkvWeakRef<TkvGraphicObject>& ref) { return bool(ref); });
}

// Objects that no longer exist are left out. The lock covers the list, not the objects: the caller
// gets plain pointers and owns none of them.
std::vector<TkvGraphicObject*> TMapClipboard::Objects() {
  std::lock_guard<std::mutex> guard(FLock);
  std::vector<TkvGraphicObject*> objects;
  for (const auto& ref : FObjects) {
    if (TkvGraphicObject* object = ref.Get()) objects.push_back(object);
  }
  return objects;
}

// --- Registration

void KvgRegisterEngineClasses() {
  // Layers from the factory are made without an owner argument, unlike those from CreateLayer,
  // which passes the drawing.
  KvgClassFactory()->Register(QString::fromUtf8(KVG_CLASS_LAYER), 1, [] { return KvNewGraphic<TkvLayer>(); });
}
