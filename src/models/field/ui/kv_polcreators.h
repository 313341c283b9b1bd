#pragma once
// The object creators of the field-model plan editor: what a finished outline becomes (a
// room, an opening, a removed volume, a measurement section, a ventilation, an obstacle).
// Each adds its row, shows the row's dialog and keeps it on OK; a cancelled row goes.

#include "models/field/ui/kv_polmapcommands.h"

#include <QString>

#include <cstdint>

struct QMetaObject;
class TkvEditHistory;
class TkvHistoryBlock;
class TkvPolDBGItem;
class TkvPolMapLayer;
class TkvPolMapTable;

// One undo step for a new object, from before its row is added to its dialog's answer:
// Commit keeps it as one step; otherwise (Drop, or the scope left) the records are dropped
// unperformed, so a cancelled object leaves no step. Nothing when the history does not record.
class TkvPolNewObjectStep {
public:
  explicit TkvPolNewObjectStep(TkvEditHistory* history);
  ~TkvPolNewObjectStep();
  TkvPolNewObjectStep(const TkvPolNewObjectStep&) = delete;
  TkvPolNewObjectStep& operator=(const TkvPolNewObjectStep&) = delete;

  void Commit();
  void Drop();

private:
  TkvEditHistory* FHistory;
  TkvHistoryBlock* FBlock = nullptr;
};

// The edit dialog of a new item as one undo step. True on OK; on cancel whatever the dialog
// recorded is undone and no step is left (the caller deletes the item).
bool KvPolEditNewItem(TkvPolMap* drawing, TkvPolDBGItem* item, const QString& caption, const QMetaObject* frameClass);

// A new row not kept: freed at once, without a question or an undo record.
void KvPolDropNewItem(TkvPolDBGItem* item);

// The kind (TkvPolKindFlag bits) shown from now on: into the drawing settings' objectKinds;
// nothing for a drawing without settings.
void KvPolShowObjectKind(TkvPolMap* drawing, int32_t kind);

// The common path of the table's creators: row added, prepared, edited, then kept or deleted.
class TkvPolTableObjectCreator : public TkvPolObjectCreator {
public:
  void CreateObject(TkvPolCustomAddObjectCommand* command) override;

protected:
  // What sets the kinds apart beside their values before and after the dialog.
  struct TKind {
    TkvPolMapTable* (*Table)(TkvPolMap* drawing);
    TkvPolMapLayer* (*Layer)(TkvPolMap* drawing);
    int32_t Flag;
    const char* Caption;  // UTF-8
    const QMetaObject* Frame;
  };
  explicit TkvPolTableObjectCreator(const TKind& kind) : FKind(kind) {}

  // Before the dialog: the outline and what the kind takes from the last-edit values.
  virtual void Prepare(TkvPolMap* drawing, TkvPolDBGItem* item, const std::vector<TPoint3>& points) = 0;
  // After OK: the last-edit values the object gives back.
  virtual void Confirmed(TkvPolMap* /*drawing*/, TkvPolDBGItem* /*item*/) {}

private:
  TKind FKind;
};

class TkvPolRoomCreator : public TkvPolTableObjectCreator {
public:
  TkvPolRoomCreator();

protected:
  using TkvPolTableObjectCreator::TkvPolTableObjectCreator;
  void Prepare(TkvPolMap* drawing, TkvPolDBGItem* item, const std::vector<TPoint3>& points) override;
  void Confirmed(TkvPolMap* drawing, TkvPolDBGItem* item) override;
};

class TkvPolEmbrasureCreator : public TkvPolTableObjectCreator {
public:
  TkvPolEmbrasureCreator();

protected:
  void Prepare(TkvPolMap* drawing, TkvPolDBGItem* item, const std::vector<TPoint3>& points) override;
  void Confirmed(TkvPolMap* drawing, TkvPolDBGItem* item) override;
};

// Takes and gives back the room height, as a room does.
class TkvPolRemovedVolumeCreator : public TkvPolRoomCreator {
public:
  TkvPolRemovedVolumeCreator();
};

// Measurement sections: four points, raised to the working zone.
class TkvPolPlotCreator : public TkvPolTableObjectCreator {
public:
  TkvPolPlotCreator();

protected:
  void Prepare(TkvPolMap* drawing, TkvPolDBGItem* item, const std::vector<TPoint3>& points) override;
};

// Vertical: an open line of two points or more, else a closed outline of three.
class TkvPolVerticalObjectCreator : public TkvPolTableObjectCreator {
public:
  bool GetVertical() const { return FVertical; }
  void SetVertical(bool vertical);

protected:
  using TkvPolTableObjectCreator::TkvPolTableObjectCreator;

private:
  bool FVertical = false;
};

class TkvPolVentilationCreator : public TkvPolVerticalObjectCreator {
public:
  TkvPolVentilationCreator();

protected:
  void Prepare(TkvPolMap* drawing, TkvPolDBGItem* item, const std::vector<TPoint3>& points) override;
};

// Obstacles.
class TkvPolWallCreator : public TkvPolVerticalObjectCreator {
public:
  TkvPolWallCreator();

protected:
  void Prepare(TkvPolMap* drawing, TkvPolDBGItem* item, const std::vector<TPoint3>& points) override;
};
