#pragma once
// Editors of the field-model drawing's objects. The object's level is typed either from
// zero or relative to the current floor; the two edits follow each other, and an outline
// copy follows the typed level so the room pickers list the rooms the object would lie in.

#include "core/kv_nullable.h"
#include "graphics/engine/kv_geometry.h"
#include "ui/kv_fr_objectedititem.h"

#include <QPointer>

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class QLabel;
class T_kv_ClassFactory;
class TFr_kv_Edit;
class TkvPoints;
class TkvPolDBGItem;
class TkvPolGraphicCopy;
class TkvPolMap;

class TFr_kv_PolObjectEdit : public TFr_kv_DataBaseItemEdit {
  Q_OBJECT

 public:
  Q_INVOKABLE explicit TFr_kv_PolObjectEdit(QWidget* parent = nullptr);
  ~TFr_kv_PolObjectEdit() override;

  TFr_kv_Edit* NameEdit = nullptr;
  TFr_kv_Edit* ZOverLayer = nullptr;
  TFr_kv_Edit* Z = nullptr;
  TFr_kv_Edit* Square = nullptr;

  // The edited object (not owned); none before one is given.
  TkvPolDBGItem* PolObject() const { return FPolObject; }
  TkvPolGraphicCopy* Preview() const { return FPreview; }

  // Raises the cast error for an object of another class.
  void BeforeSetObject(TkvEditObject& object) override;
  void ReadOnlyChanged() override;
  void LoadFromItem() override;
  bool SaveToItem() override;
  // The typed level changed: the preview follows.
  virtual void ZChanged();

  // Both level edits to the level when Z is empty or differs.
  void SetZ(double level);
  // The object's outline with z from the Z edit (0 when empty).
  std::unique_ptr<TkvPoints> GetOutlineAtZ() const;

  // Enter (before the edit's own key handling) and leaving the edit (after its own).
  void ZEditExit();
  void ZEditKeyDown() { ZEditExit(); }
  void ZOverLayerEditExit();
  void ZOverLayerEditKeyDown() { ZOverLayerEditExit(); }

 protected:
  TkvPolMap* Drawing() const;
  // The level of the drawing's current floor; 0 without one.
  double FloorLevel() const;
  // The rows of the frame top to bottom; the frame's controls not listed are hidden.
  void SetRowOrder(std::initializer_list<QWidget*> rows);
  QLabel* NewCaption(const QString& name, const QString& text);
  // Runs handler on Enter in the edit, before the edit's own key handling, and after
  // the edit's own handling when the user leaves it.
  void HookEnterAndExit(TFr_kv_Edit* edit, const std::function<void()>& handler);

 private:
  TkvPolDBGItem* FPolObject = nullptr;
  TkvPolGraphicCopy* FPreview = nullptr;
  std::vector<QPointer<QObject>> FHooks;
};

// Rooms and removed volumes as the 2D view opens them.
class TFr_kv_PolVolumeEdit : public TFr_kv_PolObjectEdit {
  Q_OBJECT

 public:
  Q_INVOKABLE explicit TFr_kv_PolVolumeEdit(QWidget* parent = nullptr);

  TFr_kv_Edit* VolumeHeight = nullptr;
  TFr_kv_Edit* Volume = nullptr;

  void ReadOnlyChanged() override;
  void LoadFromItem() override;
  bool SaveToItem() override;
  virtual void VolumeHeightEditChange();
};

class TFr_kv_PolRoomEdit : public TFr_kv_PolVolumeEdit {
  Q_OBJECT

 public:
  Q_INVOKABLE explicit TFr_kv_PolRoomEdit(QWidget* parent = nullptr) : TFr_kv_PolVolumeEdit(parent) {}
};

class TFr_kv_PolRemovedVolumeEdit : public TFr_kv_PolVolumeEdit {
  Q_OBJECT

 public:
  Q_INVOKABLE explicit TFr_kv_PolRemovedVolumeEdit(QWidget* parent = nullptr) : TFr_kv_PolVolumeEdit(parent) {}
};

// Walls and obstacles; the height only for a standing one.
class TFr_kv_PolWallEdit : public TFr_kv_PolObjectEdit {
  Q_OBJECT

 public:
  Q_INVOKABLE explicit TFr_kv_PolWallEdit(QWidget* parent = nullptr);

  TFr_kv_Edit* WallHeight = nullptr;

  void LoadFromItem() override;
  bool SaveToItem() override;
};

// The number in the edit; null when it is empty or holds no number.
kvDouble KvPolEditNumber(const TFr_kv_Edit* edit);
// A measured value (area, volume) as the drawing's size labels write it: at most four
// decimals; empty for null.
void KvPolShowMeasure(TFr_kv_Edit* edit, const kvDouble& value);

// Each object editor under its row's class name, for the 2D view.
void RegisterKvPolObjectEditors(T_kv_ClassFactory& factory);
