#pragma once
// The plan graphics of the drawing's objects: one class per kind, each an outline bound to
// its row, with a name label that follows the outline until the user places it, size
// labels, hatching and the kinds' symbols, switched per kind by the drawing settings
// (message 100).

#include "graphics/engine/kv_edithandles.h"
#include "graphics/objects/db/kv_dbgraphic.h"
#include "graphics/objects/kv_textobjects.h"
#include "models/field/primitives/kv_polconsts.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class TkvHatching;
class TkvMap;
class TkvPolMap;
class TkvSizeText;

// Bits of the settings' display set.
enum TkvPolMapShow : int32_t { pmsNames = 0x1, pmsSizes = 0x2, pmsHatching = 0x4 };

// What the plan graphics take of the drawing settings; the kind sets hold TkvPolKindFlag bits.
struct TkvPolGraphicSettings {
  int32_t Display = -1;
  int32_t NameKinds = -1;
  int32_t SizeKinds = -1;
  int32_t HatchKinds = -1;
  double TextHeight = 0.5;
  double PlotHatchStep = 0.5;
  double VentHatchStep = 0.55;
  double FirePlaneHatchStep = 0.6;
  double FirePointSize = 0.5;
  double VentSignScale = 0.5;
  double VentArrowScale = 0.5;
};

// A drawing settings object (message 100's record) that carries the graphics' values; the
// settings live in a library above this one.
class IkvPolGraphicSettings {
public:
  virtual TkvPolGraphicSettings GetGraphicSettings() const = 0;

protected:
  ~IkvPolGraphicSettings() = default;
};

// The graphics' values of a settings message; null for another message or record.
const IkvPolGraphicSettings* KvPolGraphicSettingsOf(const TkvGraphicMessage& message);

// Draws the fire-point symbol: a staff of height a with a flag, a foot of b / 2; nothing
// without a scene or with a zero size.
void KvPolDrawFirePoint(TkvScene* scene, const TPoint3& point, double a, double b);
// Draws the ventilation sign: a circle of radius size with a cross or a small inner circle.
void KvPolDrawVentilationSign(TkvScene* scene, const TPoint3& centre, bool supply, bool faceDown, double size);

// The name label of an object; the drawing stores it only once the user placed it.
class TkvPolText : public TkvText {
public:
  explicit TkvPolText(TkvGraphicObject* owner = nullptr);

  QString ClassName() const override { return QStringLiteral("TkvPolText"); }
  // Whether the label still sits at the centre of its object. A change tells the drawing
  // that its labels must be collected again.
  bool GetFollowsObject() const { return FFollowsObject; }
  void SetFollowsObject(bool value);
  // The handle of its position, only while selected.
  void CreateHandles(TKvHandleContainer* container) override;

  // Kept for the drawing's label storage.
  QString ObjectID;
  QString PosVertexID;
  QString RotVertexID;
  int32_t ObjectType = 0;

protected:
  void DoGeometryChanged() override;
  // The text; while selected its points as a closed red line.
  void DoDraw(TkvScene* scene) override;

private:
  void MarkLabelsDirty();
  bool FFollowsObject = true;
};

// Dragging it places the label: from then on it keeps its own position.
class TkvPolTextPosHandle : public TKvPointHandle {
public:
  explicit TkvPolTextPosHandle(TKvHandleContainer* container);
  QString ClassName() const override { return QStringLiteral("TkvPolTextPosHandle"); }
  void DoDragStart() override;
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

  // The labels are made when first needed (drawn, picked, snapped to, asked for), with the
  // values they would have had all along: a drawing opens without them.
  TkvPolText* GetLabel();
  // Null while not made.
  TkvPolText* CurrentLabel() const { return FLabel; }
  void NeedChildren() override;
  // The row class the outline takes; the kinds whose rows live elsewhere are told it by
  // whoever makes them.
  TkvDBItemClassRef GetRequiredItemClass() const override { return FRequiredItemClass; }
  void SetRequiredItemClass(const TkvDBItemClassRef& itemClass) { FRequiredItemClass = itemClass; }
  // The drawing of the bound row; null unbound.
  TkvPolMap* GetPolMap() const;

  virtual void ApplySettings(const TkvPolGraphicSettings& settings);
  // The label shows the row's name.
  void DBItemChanged() override;
  // Only on the current floor, drawn floors not counted.
  bool HitTestRect(const TRect2& rect, bool inside) override;
  // A vertex handle per point, a move handle at the centre, the segment handles.
  void CreateHandles(TKvHandleContainer* container) override;
  void CreateProperties(TkvPropertySet* set) override;

  // The vertex block, then the row's fields as a UTF-16 XML text; a record that cannot be
  // read raises before anything is taken.
  void WriteData(TkvgObjectEntry* record) override;
  void ReadData(TkvgObjectEntry* record) override;

protected:
  // The label, owned by the graphic and not yet its child; null for kinds without label.
  virtual TkvPolText* CreateCaption();
  // The kind's labels, not yet children: the settings, the name and the centre applied.
  virtual void MakeLabels(std::vector<TkvGraphicObject*>& made);
  // A following label goes to the centre of the bounds, any other only to its z.
  void DoGeometryChanged() override;
  // Only on the current floor, drawn floors counted.
  void DoCanDraw(TkvScene* scene, bool& allow) override;
  void DoMove(const TPoint3& offset) override;
  void DoMessage(TkvGraphicMessage& message) override;
  // The pen's width; a selected outline dashed.
  void DrawOutline(TkvScene* scene) override;
  // The kind's values after the row's text (door, fire point); checked before reading.
  virtual void WriteExtra(TkvgObjectEntry* /*record*/) {}
  virtual void ReadExtra(TkvgObjectEntry* /*record*/) {}
  void SetPenStyle(quint32 color, double width);
  void SetBrushStyle(quint32 color, quint8 alpha);
  // Whether the kind's bit is in the set (the door, kind 0, always is).
  bool KindIn(int32_t kinds) const;

private:
  // The following label to the centre of the outline; none without points.
  void PlaceLabel();

  TkvPolText* FLabel = nullptr;
  TkvDBItemClassRef FRequiredItemClass;
  // What the settings gave the name label, kept until it is made.
  float FNameHeight = 0;
  bool FNameShown = true;
  bool FNameSet = false;
  bool FLabelsMade = false;
};

class TkvPolCustomPolyLine : public TkvPolGraphic2D {
public:
  explicit TkvPolCustomPolyLine(TkvGraphicObject* owner = nullptr) : TkvPolGraphic2D(owner) {}
  void AfterConstruction() override;
  QString ClassName() const override { return QStringLiteral("TkvPolCustomPolyLine"); }
  // Laid out first when a load left them waiting.
  TkvSizeText* GetSizeText();
  // The size labels take the text height at their next drawing.
  void ApplySettings(const TkvPolGraphicSettings& settings) override;

protected:
  // The size labels, owned by the graphic and not yet its child; null for kinds without.
  virtual TkvSizeText* CreateSizeText();
  // After the name label; laid out when first drawn or asked for.
  void MakeLabels(std::vector<TkvGraphicObject*>& made) override;
  void DoGeometryChanged() override;
  void DoCanDraw(TkvScene* scene, bool& allow) override;

private:
  // Only what is drawn pays for its labels after a load: they wait while the drawing loads,
  // and are laid out when first drawn or asked for, without a change notice.
  void LayOutSizes(bool caughtUp);

  TkvSizeText* FSizeText = nullptr;
  float FSizeHeight = 0;
  bool FSizesShown = true;
  bool FSizesSet = false;
  bool FSizesPending = false;
};

class TkvPolHatchedPolyLine : public TkvPolCustomPolyLine {
public:
  explicit TkvPolHatchedPolyLine(TkvGraphicObject* owner = nullptr);
  ~TkvPolHatchedPolyLine() override;
  void BeforeDestruction() override;
  QString ClassName() const override { return QStringLiteral("TkvPolHatchedPolyLine"); }
  TkvHatching* GetHatching() const { return FHatching; }
  void ApplySettings(const TkvPolGraphicSettings& settings) override;

protected:
  // Raises "<class> шаг штриховки не определён"; every hatched kind answers its own.
  virtual double GetHatchStep(const TkvPolGraphicSettings& settings) const;
  void DoGeometryChanged() override;
  // Picking: the fill, so that a click inside hits; else the hatching, never the fill.
  void DoDraw(TkvScene* scene) override;

private:
  TkvHatching* FHatching = nullptr;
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

protected:
  TkvSizeText* CreateSizeText() override { return nullptr; }
};

class TkvPolRoomGraphic : public TkvPolVolumePolyLine {
public:
  explicit TkvPolRoomGraphic(TkvGraphicObject* owner = nullptr);
  QString ClassName() const override { return QStringLiteral("TkvPolRoomGraphic"); }
  TkvPolKind GetKind() const override { return TkvPolKind::Room; }
};

// The opening carries its door: moved, turned and scaled with it, its points in the record.
class TkvPolEmbrasureGraphic : public TkvPolVolumePolyLine {
public:
  explicit TkvPolEmbrasureGraphic(TkvGraphicObject* owner = nullptr);
  QString ClassName() const override { return QStringLiteral("TkvPolEmbrasureGraphic"); }
  TkvPolKind GetKind() const override { return TkvPolKind::Embrasure; }

protected:
  void DoMove(const TPoint3& offset) override;
  void DoRotate(const TPoint3& centre, const TPoint3& axis, double angle) override;
  void DoScale(const TPoint3& factors) override;
  void WriteExtra(TkvgObjectEntry* record) override;
  void ReadExtra(TkvgObjectEntry* record) override;

private:
  TkvGraphicObject* Door() const;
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

protected:
  double GetHatchStep(const TkvPolGraphicSettings& settings) const override { return settings.PlotHatchStep; }
};

// The fire plane carries its fire point: moved, turned and scaled with it.
class TkvPolFirePlaneGraphic : public TkvPolHatchedPolyLine {
public:
  explicit TkvPolFirePlaneGraphic(TkvGraphicObject* owner = nullptr);
  QString ClassName() const override { return QStringLiteral("TkvPolFirePlaneGraphic"); }
  TkvPolKind GetKind() const override { return TkvPolKind::FirePlane; }
  double GetFirePointScale() const { return FFirePointScale; }
  void ApplySettings(const TkvPolGraphicSettings& settings) override;

protected:
  TkvPolText* CreateCaption() override { return nullptr; }
  double GetHatchStep(const TkvPolGraphicSettings& settings) const override { return settings.FirePlaneHatchStep; }
  void DoDraw(TkvScene* scene) override;
  void DoMove(const TPoint3& offset) override;
  void DoRotate(const TPoint3& centre, const TPoint3& axis, double angle) override;
  void DoScale(const TPoint3& factors) override;
  void WriteExtra(TkvgObjectEntry* record) override;
  void ReadExtra(TkvgObjectEntry* record) override;

private:
  double FFirePointScale = 0.5;
};

class TkvPolHorisontalVentilationGraphic : public TkvPolHatchedPolyLine {
public:
  explicit TkvPolHorisontalVentilationGraphic(TkvGraphicObject* owner = nullptr);
  QString ClassName() const override { return QStringLiteral("TkvPolHorisontalVentilationGraphic"); }
  TkvPolKind GetKind() const override { return TkvPolKind::VentHoriz; }
  double GetSignScale() const { return FSignScale; }
  void ApplySettings(const TkvPolGraphicSettings& settings) override;

protected:
  double GetHatchStep(const TkvPolGraphicSettings& settings) const override { return settings.VentHatchStep; }
  void DoDraw(TkvScene* scene) override;

private:
  double FSignScale = 0.5;
};

// Arrows show where each segment works; they are made at the first drawing after a change
// of the settings or the outline.
class TkvPolVerticalVentilationGraphic : public TkvPolCustomPolyLine {
public:
  explicit TkvPolVerticalVentilationGraphic(TkvGraphicObject* owner = nullptr);
  void AfterConstruction() override;
  QString ClassName() const override { return QStringLiteral("TkvPolVerticalVentilationGraphic"); }
  TkvPolKind GetKind() const override { return TkvPolKind::VentVert; }
  double GetArrowScale() const { return FArrowScale; }
  TkvGraphicObject* GetArrows() const { return FArrows; }
  void ApplySettings(const TkvPolGraphicSettings& settings) override;

protected:
  bool CalcPointsBounds(TkvBounds& bounds) override;
  void DoGeometryChanged() override;
  void DoDraw(TkvScene* scene) override;

private:
  void ClearArrows();
  void BuildArrows();
  double FArrowScale = 0.5;
  TkvGraphicObject* FArrows = nullptr;
};

class TkvPolSensorGraphic : public TkvPolGraphic2D {
public:
  // Half the symbol's size.
  static constexpr double SymbolHalfSize = 0.15;

  explicit TkvPolSensorGraphic(TkvGraphicObject* owner = nullptr);
  QString ClassName() const override { return QStringLiteral("TkvPolSensorGraphic"); }
  TkvPolKind GetKind() const override { return TkvPolKind::Sensor; }

protected:
  TkvPolText* CreateCaption() override { return nullptr; }
  bool CalcPointsBounds(TkvBounds& bounds) override;
  void DoDraw(TkvScene* scene) override;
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

protected:
  bool CalcPointsBounds(TkvBounds& bounds) override;
};

// The floor legend: the current floor's name and the floors drawn with it, at fixed
// places of the window.
class TkvPolMapLayersInfo : public TkvGraphicObject {
public:
  // Raises "Объект должен принадлежать чертежу." without a drawing.
  explicit TkvPolMapLayersInfo(TkvMap* map);
  QString ClassName() const override { return QStringLiteral("TkvPolMapLayersInfo"); }

protected:
  void DoDraw(TkvScene* scene) override;

private:
  TkvMap* FMap;
};
