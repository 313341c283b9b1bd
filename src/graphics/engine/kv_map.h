#pragma once
// The drawing: the root object a scene shows. Its children are layers and any other
// objects; one layer is the work layer editors put new objects into. A drawing may
// refuse every thread but its creator's, keeps shared properties and optional settings,
// tells its clients about changes, saves and loads itself with its shared properties,
// and moves selected objects through the desktop clipboard.

#include "core/kv_history.h"
#include "core/kv_threadid.h"
#include "graphics/engine/kv_graphicobject.h"

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <memory>
#include <mutex>
#include <vector>

class QIODevice;
class TkvLayer;
class TkvMap;
class TkvMapSettings;
class TkvScene;
class TkvSharedPropList;

// Frames and tables that follow a drawing.
class IMapNotificationClient {
public:
  // Added to the drawing (the drawing) or removed from it, also when it goes (null).
  virtual void SetMap(TkvMap* map) = 0;
  virtual void MapCleared() = 0;
  virtual void MapNotify(TkvGraphicObject* object, int kind) = 0;

protected:
  ~IMapNotificationClient() = default;
};

// The MIME type the drawing's clipboard data travels under between programs.
extern const char* const KvgMapClipboardMime;  // "application/x-kvg-map"
// What other threads are told when the drawing refuses them.
extern const char* const KvgErrMapOtherThread;

class TkvMap : public TkvGraphicObject {
public:
  explicit TkvMap(TkvScene* scene = nullptr);
  ~TkvMap() override;
  // Makes the settings (CreateSettings), which a constructor cannot ask a subclass for.
  void AfterConstruction() override;
  // The clients let go before the children do: none hears a half-destroyed drawing.
  void BeforeDestruction() override;

  QString ClassName() const override { return QStringLiteral("TkvMap"); }
  QString GetClassKey() const override;
  qint32 GetSelectMode() const override { return 3; }

  // The scene binding: the old scene lets the drawing go, the new one shows it. The
  // binding is the object's own (GetScene), which the scene sets and clears itself.
  TkvScene* GetMapScene() const;
  void SetScene(TkvScene* scene);

  // The thread rule: with ThreadCheck on, the drawing's operations refuse other threads.
  TkvThreadId GetOwnerThreadId() const { return FOwnerThreadId; }
  bool GetThreadCheck() const { return FThreadCheck; }
  void SetThreadCheck(bool on) { FThreadCheck = on; }
  void CheckThread() const;

  // Layers
  int GetLayerCount() const { return int(FLayers.size()); }
  TkvLayer* GetLayer(int index) const;
  TkvLayer* FindLayer(const QString& name) const;
  TkvLayer* AddLayer(const QString& layerName, const QString& caption, bool makeWork, bool attach);
  void RegisterLayer(TkvLayer* layer);
  void UnregisterLayer(TkvLayer* layer);
  void DeleteLayer(TkvLayer* layer);
  void ClearLayers();
  TkvLayer* GetWorkLayer() const { return FWorkLayer; }
  void SetWorkLayer(TkvLayer* layer);
  void SortLayers();
  bool GetAutoSortLayers() const { return FAutoSortLayers; }
  void SetAutoSortLayers(bool on);
  void UpdateLayers();
  // 0: every layer keeps its visibility; 1: only the work layer shows.
  qint32 GetLayerMode() const { return FLayerMode; }
  void SetLayerMode(qint32 mode) { FLayerMode = mode; }
  static void MakeUnselectable(TkvGraphicObject* object);

  // Clients, reset and loading
  void AddClient(IMapNotificationClient* client);
  void RemoveClient(IMapNotificationClient* client);
  int GetClientCount() const { return FClients ? int(FClients->size()) : 0; }
  void Reset();
  // target null: the whole drawing.
  void SendSettingsMessage(TkvGraphicObject* target);
  void BeginLoad();
  void EndLoad();
  qint32 GetLoadCount() const { return FLoadCount; }
  bool IsModified() const { return FModified; }
  void SetModified(bool on) { FModified = on; }
  TkvMapSettings* GetSettings() const { return FSettings.get(); }
  TkvSharedPropList* GetSharedProps() const { return FSharedProps.get(); }
  // Pasted objects go here when set.
  TkvGraphicObject* GetPasteTarget() const { return FPasteTarget.Get(); }
  void SetPasteTarget(TkvGraphicObject* target) { FPasteTarget = target; }

  // Persistence
  void SaveToStream(QIODevice* stream) override;
  void LoadFromStream(QIODevice* stream) override;
  // A stored drawing read into one new block object on the work layer.
  TkvGraphicObject* LoadBlockFromStream(QIODevice* stream);
  virtual void SaveSelectionToStream(QIODevice* stream, bool cut);
  virtual bool LoadObjectsFromStream(QIODevice* stream, std::vector<TkvGraphicObject*>* list);

  // Clipboard: the header (size 24 with a point, else 0), the point, -1, a container.
  virtual QString GetClipboardFormatName() const { return QStringLiteral("KVG_MAP"); }
  // The clipboard MIME type of the format name: the engine's own for "KVG_MAP", every
  // other name a type of its own, so that no drawing reads another kind's block.
  QString GetClipboardMime() const;
  // 0 without a format name; otherwise the format is known to the desktop clipboard.
  quint32 GetClipboardFormat();
  bool CanPaste();
  void CopyToClipboard(bool cut, const TPoint3* point);
  bool PasteFromClipboard(std::vector<TkvGraphicObject*>* list, TPoint3* point);
  // The clipboard block alone, for the clipboard and for tests and fuzzing.
  QByteArray MakeClipboardBlock(bool cut, const TPoint3* point);
  bool ReadClipboardBlock(const QByteArray& block, std::vector<TkvGraphicObject*>* list, TPoint3* point);

  // Content
  void Clear() override;
  void CreateProperties(TkvPropertySet* set) override;
  void ChildNotify(TkvGraphicObject* child, int kind) override;

  // The drawing's factory by type key for pasted objects; none in the base.
  virtual TkvGraphicObject* CreateObjectForTypeKey(const QString& /*typeKey*/) { return nullptr; }

  // An undo history lent from outside (a map view's, for a drawing that has none); not
  // owned. The drawing answers it as the root of its objects.
  TkvEditHistory* GetHistory() const override;
  TkvEditHistory* GetHistorySlot() const { return FHistorySlot.data(); }
  void SetHistorySlot(TkvEditHistory* history) { FHistorySlot = history; }

protected:
  virtual TkvLayer* CreateLayer();
  virtual void DoReset() {}
  virtual void CreateSettings(std::unique_ptr<TkvMapSettings>& /*settings*/) {}
  // Setting the layer to null keeps it alive, only detached.
  virtual void LayerDeleting(TkvLayer*& /*layer*/) {}
  virtual void DoLoading(bool /*starting*/) {}
  virtual void CompareLayers(TkvLayer* /*a*/, TkvLayer* /*b*/, qint32& /*result*/) {}
  virtual void LayerAdded(TkvLayer* /*layer*/) {}
  virtual void DestroyObject(TkvGraphicObject* object) { Free(object); }
  void DoChanged() override;

private:
  QPointer<TkvEditHistory> FHistorySlot;
  friend class TkvMapSettings;
  void ClearSceneSelection(TkvScene* scene) const;
  void ReleaseClients();

  TkvScene* FInitialScene;
  std::vector<TkvLayer*> FLayers;
  qint32 FLayerMode = 0;
  TkvLayer* FWorkLayer = nullptr;
  std::unique_ptr<TkvMapSettings> FSettings;
  std::unique_ptr<std::vector<IMapNotificationClient*>> FClients;
  TkvThreadId FOwnerThreadId;
  bool FThreadCheck = false;
  std::unique_ptr<TkvSharedPropList> FSharedProps;
  qint32 FLoadCount = 0;
  bool FModified = false;
  quint32 FClipboardFormat = 0;
  bool FAutoSortLayers = false;
  TkvWeakRef<TkvGraphicObject> FPasteTarget;
};

class TkvLayer : public TkvGraphicObject {
public:
  explicit TkvLayer(TkvGraphicObject* owner = nullptr);
  ~TkvLayer() override;

  QString ClassName() const override { return QStringLiteral("TkvLayer"); }
  QString GetClassKey() const override;
  qint32 GetSelectMode() const override { return 3; }
  // The caption, else the layer name.
  QString GetDisplayName() const override;

  TkvMap* GetMap() const { return FMap; }
  const QString& GetLayerName() const { return FLayerName; }
  void SetLayerName(const QString& name) { FLayerName = name; }
  const QString& GetCaption() const { return FCaption; }
  void SetCaption(const QString& caption) { FCaption = caption; }
  // Becomes a child of the drawing (registered) or leaves it (null).
  void AttachTo(TkvMap* map);
  void UpdateLayer();

  void WriteData(TkvgObjectEntry* record) override;
  void ReadData(TkvgObjectEntry* record) override;

protected:
  virtual void DoUpdateLayer() {}
  virtual void DoDelete(bool& /*handled*/) {}
  void ParentChanged(TkvGraphicObject* parent) override;

private:
  friend class TkvMap;
  TkvMap* FMap = nullptr;
  QString FLayerName;
  QString FCaption;
};

class TkvMapSettings {
public:
  explicit TkvMapSettings(TkvMap* map);
  virtual ~TkvMapSettings();

  TkvMap* GetMap() const { return FMap; }
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  void Changed();
  double GetScale() const { return FScale; }
  void SetScale(double value);
  double GetMinScale() const { return FMinScale; }
  void SetDefaults();
  // Written to a temporary file that replaces the file only when complete.
  void SaveToFile(const QString& fileName);
  virtual void SaveToStream(QIODevice* /*stream*/) {}
  void LoadFromFile(const QString& fileName);
  void LoadFromStream(QIODevice* stream);

protected:
  virtual void DoSetDefaults() {}
  virtual void DoScaleChanged() {}
  virtual void DoLoadFromStream(QIODevice* /*stream*/) {}

private:
  friend class TkvMap;
  TkvMap* FMap;
  qint32 FUpdateCount = 0;
  bool FChangePending = false;
  double FScale = 1.0;
  double FMinScale = 0.0001;
};

// The editor's in-process copy list: objects themselves, held weakly, so an object
// destroyed anywhere drops out of it. Read and written only under its lock.
class TMapClipboard {
public:
  static TMapClipboard& Instance();

  // The scene's selected objects that go to the clipboard, in selection order.
  void Assign(TkvScene* scene);
  void Remove(TkvGraphicObject* object);
  bool HasObjects();
  // The living objects, in order; under the lock.
  std::vector<TkvGraphicObject*> Objects();
  std::mutex& Lock() { return FLock; }

private:
  std::mutex FLock;
  std::vector<TkvWeakRef<TkvGraphicObject>> FObjects;
};

// Registers the engine's own classes ("layer") with the class factory; once is enough.
void KvgRegisterEngineClasses();
