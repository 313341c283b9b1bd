#pragma once
// The lists of site-plan objects beside the drawing: a live list of a plan's objects
// filtered by type key, kept current by the plan's notices, that edits, views, deletes,
// copies and pastes through the site-plan editor; the buildings with their risk values
// and the objects within the selected one; the equipment with a read-only editor of the
// selected object beside it.

#include "graphics/engine/kv_map.h"
#include "ui/kv_fr_objectedit.h"
#include "ui/kv_fr_table.h"
#include "ui/kv_gridview.h"

#include <QFrame>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QSplitter;
class TFr_kv_DataBaseTableView;
class TkvGraphicEditTarget;
class T_kv_ClassFactory;
class T_kv_IndastrialObject;
class Tfr_kv_MapView;

// A list row: the listed object, and the editor frame shown for it (freed with the row).
class TMapObjectItem : public TGridItem {
public:
  explicit TMapObjectItem(TCollection* collection = nullptr);
  ~TMapObjectItem() override;

  T_kv_IndastrialObject* Object() const { return static_cast<T_kv_IndastrialObject*>(Data()); }
  TFr_kv_ObjectEdit* Editor() const { return FEditor.data(); }
  // Takes the frame; it edits the row's object through a target the row keeps.
  void SetEditor(TFr_kv_ObjectEdit* frame);

private:
  QPointer<TFr_kv_ObjectEdit> FEditor;
  std::unique_ptr<TkvGraphicEditTarget> FTarget;
};

class TFr_kv_ViewSingleMapObjects : public TFr_kv_TableControl, public IMapNotificationClient {
  Q_OBJECT

public:
  enum { fmInFilter = 0, fmNotInFilter = 1 };
  using TRowEvent = std::function<void(TFr_kv_ViewSingleMapObjects* sender, TMapObjectItem* row)>;
  using TNotifyEvent = std::function<void(TFr_kv_ViewSingleMapObjects* sender, TkvGraphicObject* object, int kind)>;

  explicit TFr_kv_ViewSingleMapObjects(QWidget* parent = nullptr);
  ~TFr_kv_ViewSingleMapObjects() override;

  TkvToolButton* BtnEdit = nullptr;
  TkvToolButton* BtnDelete = nullptr;
  TkvToolButton* BtnViewObject = nullptr;
  TkvToolButton* BtnCopy = nullptr;
  TkvToolButton* BtnPaste = nullptr;

  // Empty: every site-plan object.
  QStringList& KeyFilter() { return FKeyFilter; }
  int FilterMode = fmInFilter;
  TRowEvent OnFillRow;
  TRowEvent OnSelectionChanged;
  TNotifyEvent OnObjectNotify;

  TkvMap* GetMap() const { return FMap; }
  bool Active() const { return FActive; }
  void SetActive(bool active);
  void SetReadOnly(bool value) override;
  Tfr_kv_MapView* MapView() const { return FMapView; }
  void SetMapView(Tfr_kv_MapView* view);
  T_kv_IndastrialObject* GetSelectedObject() const;
  TMapObjectItem* SelectedRow() const;
  TMapObjectItem* RowOf(const TkvGraphicObject* object) const;
  TkvGraphicObject* CopySource() const { return FCopySource; }
  int PasteCount() const { return FPasteCount; }

  // IMapNotificationClient: the plan binds (itself) and unbinds (null) the list.
  void SetMap(TkvMap* map) override;
  void MapCleared() override;
  void MapNotify(TkvGraphicObject* object, int kind) override;

  // Rows for the object and every site-plan object below it; true when any was added.
  bool AddObjects(TkvGraphicObject* object, bool update);
  void Update() override;

  void ActEditExecute();
  void ActDeleteExecute();
  void ActViewExecute();
  void ActCopyExecute();
  void ActPasteExecute();

protected:
  virtual void SelectionChanged(TMapObjectItem* row);
  virtual void FillRow(TMapObjectItem* row);
  virtual void FireObjectNotify(TkvGraphicObject* object, int kind);

private:
  bool Listed(const T_kv_IndastrialObject* object) const;
  void UpdateButtons();
  void RemoveRow(TkvGraphicObject* object);

  bool FActive = true;
  TkvMap* FMap = nullptr;
  QStringList FKeyFilter;
  int FPasteCount = 0;
  QPointer<Tfr_kv_MapView> FMapView;
  TkvGraphicObject* FCopySource = nullptr;
};

class TFr_kv_MapBuildingTable : public QFrame {
  Q_OBJECT

public:
  explicit TFr_kv_MapBuildingTable(QWidget* parent = nullptr);
  ~TFr_kv_MapBuildingTable() override;

  TFr_kv_ViewSingleMapObjects* Buildings = nullptr;
  QSplitter* Splitter = nullptr;
  TFr_kv_DataBaseTableView* IncludingObjects = nullptr;

  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);
  void SetMap(TkvMap* map) { Buildings->SetMap(map); }
  void SetMapView(Tfr_kv_MapView* view) { Buildings->SetMapView(view); }

  void IncludingObjectsActAddExecute();
  void IncludingObjectsActDeleteExecute();
  void IncludingObjectsActEditExecute();
  void IncludingObjectsActViewExecute();
  void IncludingObjectsActRefreshExecute() {}
  // The check column's click: the row's flag the other way.
  void ToggleSelectedInclusion();

private:
  void BuildingSelected(TMapObjectItem* row);
  void SetSelectedInclusion(bool include);
  void EditIncluded(bool readOnly);

  bool FReadOnly = false;
};

class TFr_kv_MapEquipmentTable : public QFrame {
  Q_OBJECT

public:
  explicit TFr_kv_MapEquipmentTable(QWidget* parent = nullptr);
  ~TFr_kv_MapEquipmentTable() override;

  TFr_kv_ViewSingleMapObjects* Equipments = nullptr;
  QSplitter* Splitter = nullptr;

  void SetMap(TkvMap* map) { Equipments->SetMap(map); }
  void SetMapView(Tfr_kv_MapView* view) { Equipments->SetMapView(view); }
  void SetReadOnly(bool value) { Equipments->SetReadOnly(value); }
  void SetActive(bool active) { Equipments->SetActive(active); }
  T_kv_ClassFactory* EditorRegistry() const { return FRegistry; }
  // Another registry's registrations become the table's own.
  void SetEditorRegistry(T_kv_ClassFactory* registry);
  TFr_kv_ObjectEdit* ShownEditor() const { return FShown.data(); }
  void ShowEditor(TFr_kv_ObjectEdit* frame);

private:
  void EquipmentSelected(TMapObjectItem* row);

  int FListWidth = 0;
  QPointer<TFr_kv_ObjectEdit> FShown;
  T_kv_ClassFactory* FRegistry;
};

// The residential areas' list of the calculation editor.
TFr_kv_ViewSingleMapObjects* KvNewResidentialList(QWidget* parent);
