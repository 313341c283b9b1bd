#pragma once
// Model records that stand on a drawing: a database row (TkvDBGItem) owns one graphic
// object that implements IkvDBGraphic, and the two stay in step both ways. A change of
// the row is pushed to the graphic; a change of the graphic's geometry is read back into
// the row inside one block of the row's history. While one direction runs (Updating)
// nothing comes back the other way.
//
// Undo: the row records its own share of a geometry edit only into a history other than
// its graphic's (RecordsGraphicEdit), inside one block opened for it. When the row's table
// uses the drawing's history the graphic's own record is the one undo step, undoing it reads
// the row back, and no block is opened there.

#include "core/kv_castmemo.h"
#include "db/kv_dbhistory.h"
#include "db/kv_dbitem.h"
#include "graphics/engine/kv_weakref.h"
#include "graphics/objects/kv_dbgraphicintf.h"
#include "graphics/objects/kv_lines.h"

#include <QString>

class TkvGraphicObject;
class TkvPoint;
class TkvPoints;

// The row class a graphic requires: its name for messages and a test of a row.
struct TkvDBItemClassRef {
  QString Name;
  bool (*Accepts)(const TkvDBItem* item) = nullptr;
};

template <class T>
TkvDBItemClassRef KvDBItemClassRef() {
  return {ClassNameOfType(typeid(T)), [](const TkvDBItem* item) { return KvMemoCast<const T>(item) != nullptr; }};
}

// "Объект класса %s не поддерживает интерфейс 'IkvDBGraphic'."
extern const char* const KvDBGraphicErrNoInterface;
// "Данные объекта не соответствуют его виду." (a record read into a graphic of another kind)
extern const char* const KvDBGraphicErrKindChanged;

// The bound interface of a graphic, or null.
IkvDBGraphic* KvDBGraphicOf(TkvGraphicObject* graphic);

class TkvDBGItem : public TkvDBItem {
public:
  explicit TkvDBGItem(TCollection* collection = nullptr);
  ~TkvDBGItem() override;

  // The graphic, made on first use by CreateGraphic and bound to this row; null for a
  // row without graphic. A graphic without IkvDBGraphic is destroyed and raises.
  TkvGraphicObject* GetGraphic();
  // The graphic as it is, never made here.
  TkvGraphicObject* CurrentGraphic() const { return FGraphic; }
  TkvPoints* GetPoints();
  // Unbinds and destroys the graphic.
  void DestroyGraphic();
  // A new graphic from CreateGraphic under the display parent of the old one.
  void RecreateGraphic();
  // Takes the graphic's state into the row; with notify the row signals its change.
  void ReadFromGraphic(bool notify);
  // Lets the graphic show the row's values.
  void PushToGraphic();
  // The graphic's geometry changed from outside: pushes the row's values, reads the
  // graphic back and, with notify, signals the change.
  void RefreshGraphic(bool notify);

  // The display parent AttachGraphic gives the graphic.
  TkvGraphicObject* GetGraphicParent() const { return FGraphicParent.Get(); }
  void SetGraphicParent(TkvGraphicObject* parent) { FGraphicParent = parent; }
  bool IsUpdatingGraphic() const { return FUpdating; }
  // Inside GraphicChanged: true when the row's own record of the edit belongs in its
  // history (recording, and not the graphic's history, which holds the graphic's edit).
  bool RecordsGraphicEdit() const { return FRecordsEdit; }

  // A bound graphic is being destroyed by someone else (its drawing cleared, the delete
  // command): the row forgets it.
  void GraphicDestroyed(TkvGraphicObject* graphic);

  // ---- hooks ----
  // A new graphic without owner; none in the base.
  virtual TkvGraphicObject* CreateGraphic() { return nullptr; }
  virtual void UpdateGraphicGeometry();
  // Copies the row's values from the graphic; nothing in the base.
  virtual void DoReadGraphic() {}
  // The graphic goes under GraphicParent.
  virtual void AttachGraphic();
  virtual TkvPoint* GetPoint(int index);
  // Called by the graphic when its geometry changed.
  virtual void GraphicChanged();

  TkvHistoryItem* CreateHistoryItem(TkvEditHistory* history, int kind) override;
  // The graphic leaves the drawing and stays the row's.
  void DoDeleting() override;
  void DoItemChanged() override;
  void LoadStateChanged(bool entering) override;

private:
  // Runs fn with Updating set, reset on every way out.
  template <class F>
  void InUpdating(F&& fn);

  TkvGraphicObject* FGraphic = nullptr;
  // FGraphic's bound interface: a row pushes its values many times as it loads.
  IkvDBGraphic* FBound = nullptr;
  TkvWeakRef<TkvGraphicObject> FGraphicParent;
  bool FUpdating = false;
  bool FRecordsEdit = false;
};

// A polyline bound to a row; the model outlines derive from it.
class TkvDBPolyLine : public TkvPolyLine, public IkvDBGraphic {
public:
  explicit TkvDBPolyLine(TkvGraphicObject* owner = nullptr);

  QString ClassName() const override { return QStringLiteral("TkvDBPolyLine"); }
  // Unbinds from the row first, so the row never keeps a freed graphic.
  void BeforeDestruction() override;

  // The row class the line needs; an empty reference takes any row.
  virtual TkvDBItemClassRef GetRequiredItemClass() const { return {}; }
  TkvDBItem* GetDBItem() const override { return FDBItem; }
  TkvDBGItem* GetDBGItem() const { return FDBItem; }
  // A row of another class (or no TkvDBGItem) raises the incompatible-classes error and
  // keeps the old binding.
  void SetDBItem(TkvDBItem* item) override;
  void DBItemChanged() override {}
  // The row's display name; empty unbound.
  QString GetDisplayName() const override;

protected:
  void DoGeometryChanged() override;

private:
  TkvDBGItem* FDBItem = nullptr;
};

// The undo records of adding and deleting such a row: they take the graphic off the
// drawing and put it back under the parent it had.
class TkvDBGHistoryAddItem : public TkvDBHistoryAddItem {
public:
  using TkvDBHistoryAddItem::TkvDBHistoryAddItem;
  bool Undo() override;
  bool Redo() override;

private:
  TkvWeakRef<TkvGraphicObject> FGraphicParent;
};

class TkvDBGHistoryDeleteItem : public TkvDBHistoryDeleteItem {
public:
  TkvDBGHistoryDeleteItem(TkvEditHistory* history, TkvDBItem* item);
  bool Undo() override;
  bool Redo() override;

private:
  TkvWeakRef<TkvGraphicObject> FGraphicParent;
};
