#pragma once
// The plan graphics of the drawing's objects: one class per kind, each an outline bound to
// its row, with a name label that follows the outline until the user places it. Drawing
// is the polyline's own; hatching, size labels and symbols come with the editor.

#include "graphics/objects/db/kv_dbgraphic.h"
#include "graphics/objects/kv_textobjects.h"
#include "models/field/primitives/kv_polconsts.h"

#include <QString>

class TkvMap;

// The name label of an object; the drawing stores it only once the user placed it.
class TkvPolText : public TkvText {
public:
  explicit TkvPolText(TkvGraphicObject* owner = nullptr);

  QString ClassName() const override { return QStringLiteral("TkvPolText"); }
  // Whether the label still sits at the centre of its object.
  bool GetFollowsObject() const { return FFollowsObject; }
  void SetFollowsObject(bool value) { FFollowsObject = value; }

  // Kept for the drawing's label storage.
  QString ObjectID;
  QString PosVertexID;
  QString RotVertexID;
  int32_t ObjectType = 0;

private:
  bool FFollowsObject = true;
};

class TkvPolGraphic2D : public TkvDBPolyLine {
public:
  explicit TkvPolGraphic2D(TkvGraphicObject* owner = nullptr);
  void AfterConstruction() override;

  QString ClassName() const override { return QStringLiteral("TkvPolGraphic2D"); }
  // The kind of drawing object shown; None in the base.
  virtual TkvPolKind GetKind() const { return TkvPolKind::None; }
  QString GetClassKey() const override { return KvPolKindKey(GetKind()); }
  QString GetClassCaption() const override;
  // The kind's bit of the settings' kind sets; 0 for the door.
  virtual int32_t GetKindFlag() const;

  TkvPolText* GetLabel() const { return FLabel; }
  // The row class the outline takes; the kinds whose rows live elsewhere are told it by
  // whoever makes them.
  TkvDBItemClassRef GetRequiredItemClass() const override { return FRequiredItemClass; }
  void SetRequiredItemClass(const TkvDBItemClassRef& itemClass) { FRequiredItemClass = itemClass; }

protected:
  // The label, a child of the graphic; null for kinds without label.
  virtual TkvPolText* CreateCaption();
  // A following label goes to the centre of the bounds, any other only to its z.
  void DoGeometryChanged() override;
  void SetPenStyle(quint32 color, double width);
  void SetBrushStyle(quint32 color, quint8 alpha);

private:
  TkvPolText* FLabel = nullptr;
  TkvDBItemClassRef FRequiredItemClass;
};

class TkvPolCustomPolyLine : public TkvPolGraphic2D {
public:
  using TkvPolGraphic2D::TkvPolGraphic2D;
  QString ClassName() const override { return QStringLiteral("TkvPolCustomPolyLine"); }
};

class TkvPolHatchedPolyLine : public TkvPolCustomPolyLine {
public:
  using TkvPolCustomPolyLine::TkvPolCustomPolyLine;
  QString ClassName() const override { return QStringLiteral("TkvPolHatchedPolyLine"); }
};

// Outlines of volumes (TkvPolVolume rows): the bounds reach up by the row's height.
class TkvPolVolumePolyLine : public TkvPolCustomPolyLine {
public:
  using TkvPolCustomPolyLine::TkvPolCustomPolyLine;
  QString ClassName() const override { return QStringLiteral("TkvPolVolumePolyLine"); }

protected:
  bool CalcPointsBounds(TkvBounds& bounds) override;
};

// An opening's door leaf: two points, not edited by the user directly.
class TkvPolDoor : public TkvPolCustomPolyLine {
public:
  explicit TkvPolDoor(TkvGraphicObject* owner = nullptr);
  QString ClassName() const override { return QStringLiteral("TkvPolDoor"); }
  TkvPolKind GetKind() const override { return TkvPolKind::Door; }
};

class TkvPolRoomGraphic : public TkvPolVolumePolyLine {
public:
  explicit TkvPolRoomGraphic(TkvGraphicObject* owner = nullptr);
  QString ClassName() const override { return QStringLiteral("TkvPolRoomGraphic"); }
  TkvPolKind GetKind() const override { return TkvPolKind::Room; }
};

class TkvPolEmbrasureGraphic : public TkvPolVolumePolyLine {
public:
  explicit TkvPolEmbrasureGraphic(TkvGraphicObject* owner = nullptr);
  QString ClassName() const override { return QStringLiteral("TkvPolEmbrasureGraphic"); }
  TkvPolKind GetKind() const override { return TkvPolKind::Embrasure; }
};

class TkvPolRemovedVolumeGraphic : public TkvPolVolumePolyLine {
public:
  explicit TkvPolRemovedVolumeGraphic(TkvGraphicObject* owner = nullptr);
  QString ClassName() const override { return QStringLiteral("TkvPolRemovedVolumeGraphic"); }
  TkvPolKind GetKind() const override { return TkvPolKind::RemVolume; }
};

class TkvPolPlotGraphic : public TkvPolHatchedPolyLine {
public:
  explicit TkvPolPlotGraphic(TkvGraphicObject* owner = nullptr);
  QString ClassName() const override { return QStringLiteral("TkvPolPlotGraphic"); }
  TkvPolKind GetKind() const override { return TkvPolKind::Plot; }
};

class TkvPolFirePlaneGraphic : public TkvPolHatchedPolyLine {
public:
  explicit TkvPolFirePlaneGraphic(TkvGraphicObject* owner = nullptr);
  QString ClassName() const override { return QStringLiteral("TkvPolFirePlaneGraphic"); }
  TkvPolKind GetKind() const override { return TkvPolKind::FirePlane; }

protected:
  TkvPolText* CreateCaption() override { return nullptr; }
};

class TkvPolHorisontalVentilationGraphic : public TkvPolHatchedPolyLine {
public:
  explicit TkvPolHorisontalVentilationGraphic(TkvGraphicObject* owner = nullptr);
  QString ClassName() const override { return QStringLiteral("TkvPolHorisontalVentilationGraphic"); }
  TkvPolKind GetKind() const override { return TkvPolKind::VentHoriz; }
};

class TkvPolVerticalVentilationGraphic : public TkvPolCustomPolyLine {
public:
  explicit TkvPolVerticalVentilationGraphic(TkvGraphicObject* owner = nullptr);
  QString ClassName() const override { return QStringLiteral("TkvPolVerticalVentilationGraphic"); }
  TkvPolKind GetKind() const override { return TkvPolKind::VentVert; }
};

class TkvPolSensorGraphic : public TkvPolGraphic2D {
public:
  explicit TkvPolSensorGraphic(TkvGraphicObject* owner = nullptr);
  QString ClassName() const override { return QStringLiteral("TkvPolSensorGraphic"); }
  TkvPolKind GetKind() const override { return TkvPolKind::Sensor; }

protected:
  TkvPolText* CreateCaption() override { return nullptr; }
};

class TkvPolHorisontalWallGraphic : public TkvPolCustomPolyLine {
public:
  explicit TkvPolHorisontalWallGraphic(TkvGraphicObject* owner = nullptr);
  QString ClassName() const override { return QStringLiteral("TkvPolHorisontalWallGraphic"); }
  TkvPolKind GetKind() const override { return TkvPolKind::WallHoriz; }
};

class TkvPolVerticalWallGraphic : public TkvPolCustomPolyLine {
public:
  explicit TkvPolVerticalWallGraphic(TkvGraphicObject* owner = nullptr);
  QString ClassName() const override { return QStringLiteral("TkvPolVerticalWallGraphic"); }
  TkvPolKind GetKind() const override { return TkvPolKind::WallVert; }
};

// The floor legend's place in the drawing: a service child of it.
class TkvPolMapLayersInfo : public TkvGraphicObject {
public:
  // Raises "Объект должен принадлежать чертежу." without a drawing.
  explicit TkvPolMapLayersInfo(TkvMap* map);
  QString ClassName() const override { return QStringLiteral("TkvPolMapLayersInfo"); }
};
