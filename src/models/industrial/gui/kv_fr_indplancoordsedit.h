#pragma once
// The vertex table of a site-plan outline: one row per vertex (X, Y) with add, delete,
// edit, view and reordering. It works on a copy of the object's vertices that reaches
// the object only through Apply, when the owning editor saves.

#include "ui/kv_fr_table.h"
#include "ui/kv_pointbase.h"

#include <memory>

#include "graphics/engine/kv_weakref.h"

class TkvGraphicObject;
class TkvPoint;
class TkvPoints;

// A coordinate as the plan's editors show it: the fewest significant digits that stay within
// half a single-precision step of it (8.999999770129 reads as 9, 12.5 and 0.1 as they are).
double KvCoordinateValue(double value);
QString KvCoordinateText(double value);

// An engine vertex as the point editor sees it; reads 0 and ignores writes once the
// vertex is gone.
class TkvIndVertexPoint : public TkvPointBase {
public:
  explicit TkvIndVertexPoint(TkvPoint* vertex = nullptr);
  TkvPoint* Vertex() const { return FVertex.Get(); }
  void SetVertex(TkvPoint* vertex) { FVertex = vertex; }

  double GetX() const override;
  double GetY() const override;
  void SetX(double value) override;
  void SetY(double value) override;

private:
  TkvWeakRef<TkvPoint> FVertex;
};

class TFr_kv_ObjectCoordinatesEdit : public TFr_kv_TableControl {
  Q_OBJECT

public:
  explicit TFr_kv_ObjectCoordinatesEdit(QWidget* parent = nullptr);
  ~TFr_kv_ObjectCoordinatesEdit() override;

  TkvToolButton* BtnAdd = nullptr;
  TkvToolButton* BtnDelete = nullptr;
  TkvToolButton* BtnEdit = nullptr;
  TkvToolButton* BtnView = nullptr;
  TkvToolButton* BtnMoveTop = nullptr;
  TkvToolButton* BtnMoveDown = nullptr;
  TkvAction* ActMoveTop = nullptr;
  TkvAction* ActMoveDown = nullptr;

  TkvGraphicObject* GetObject() const { return FObject.Get(); }
  // Nothing when unchanged; an object's vertices are copied, none clears the table.
  void SetObject(TkvGraphicObject* object);
  // The working copy; none without an object.
  TkvPoints* Points() const { return FPoints.get(); }
  // A new copy of the points' kind holding their values; every row refilled.
  void LoadPoints(const TkvPoints* points);
  // Not read-only, with an object and a copy: the object's vertices become the copy's.
  void Apply();
  void SetReadOnly(bool value) override;
  // The vertex of the selected row; none without one or with an empty copy.
  TkvPoint* GetSelectedPoint() const;

  void ClearTable() override;
  void Update() override;

  void ActAddExecute();
  void ActEditExecute();
  void ActDeleteExecute();
  void ActViewExecute();
  void ActMoveTopExecute() { MoveSelected(-1); }
  void ActMoveDownExecute() { MoveSelected(1); }

private:
  void FillRow(int index);
  void FillRows();
  void MoveSelected(int step);
  // The point dialog on the vertex; true when confirmed.
  bool ShowPointDialog(TkvPoint* vertex, const QString& caption, bool readOnly);

  TkvWeakRef<TkvGraphicObject> FObject;
  std::unique_ptr<TkvPoints> FPoints;
};
