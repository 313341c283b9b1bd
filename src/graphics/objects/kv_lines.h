#pragma once
// The line objects drawings are made of: the two-point line, the polyline (open or closed,
// filled, or drawn as a thick band), the triangulated 2D polygon and the memory-only set of
// many segments a PDF page turns into. The drawing commands create them; files find the
// stored ones ("line", "pline") by class key.

#include "core/kv_array.h"
#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_primitives.h"

#include <QString>

#include <memory>
#include <optional>
#include <typeinfo>
#include <vector>

// The overhang a line class answers for its own objects only: a subclass may draw beyond
// its bounds (labels, symbols) and answers for itself.
template <class T>
double KvOwnDrawOverhang(const TkvGraphicObject* object, double overhang) {
  return typeid(*object) == typeid(T) ? overhang : -1;
}

// A setter's field: a new value is stored and reported through `changed` (Changed or
// GeometryChanged); the same value changes nothing.
template <class T>
void KvSetField(TkvGraphicObject* object, T& field, T value, void (TkvGraphicObject::*changed)() = &TkvGraphicObject::Changed) {
  if (field == value) return;
  field = value;
  (object->*changed)();
}

// --- TkvCustomLine

// Vertex 0 is the begin, vertex 1 the end; drawn with the object's pen.
class TkvCustomLine : public TkvGraphicObject {
public:
  explicit TkvCustomLine(TkvGraphicObject* owner = nullptr);

  QString ClassName() const override { return QStringLiteral("TkvCustomLine"); }

  quint32 GetColor() const override;
  void SetColor(quint32 color) override;
  // 3D distance from begin to end (kept in Length).
  double GetLength();
  // Direction in degrees counter-clockwise from +X, 0 up to 360; 0 for a point.
  double GetAngle() const;
  double GetDrawOverhang() const override;

  void WriteData(TkvgObjectEntry* record) override;
  void ReadData(TkvgObjectEntry* record) override;
  // The segment handle, then a vertex handle per point.
  void CreateHandles(TKvHandleContainer* container) override;
  // The begin's and the end's coordinates.
  void CreateProperties(TkvPropertySet* set) override;

protected:
  void DoDraw(TkvScene* scene) override;
  // The vertices, then the segment.
  void DoAddSnapPoints(TkvCustomCursorSnap* snap) override;
  // Colour, opacity and pen width of both records.
  void ReadAppearance(TkvgObjectEntry* record, bool widthAsDouble);
  void ReadEnds(TkvgObjectEntry* record);
  void WriteEnds(TkvgObjectEntry* record);
  void AddVertexProperties(TkvPropertySet* set);

private:
  double FLength = 0;
};

// --- TkvLine

// The stored line. A positive thickness draws a filled band of that width in drawing
// units instead of a line; a positive weight draws the line that many millimetres wide.
class TkvLine : public TkvCustomLine {
public:
  explicit TkvLine(TkvGraphicObject* owner = nullptr);

  QString ClassName() const override { return QStringLiteral("TkvLine"); }
  QString GetClassKey() const override;
  QString GetClassCaption() const override;

  float GetThickness() const { return FThickness; }
  // A negative value becomes 0.
  void SetThickness(float thickness);
  // A negative value becomes 0.
  float GetLineWeight() const override { return FLineWeight; }
  void SetLineWeight(float weight) override;
  qint32 GetPrintStyle() const override { return FPrintStyle; }
  void SetPrintStyle(qint32 style) override;
  double GetDrawOverhang() const override;
  // Half the thickness along the segment's unit normal; none until a band was drawn.
  const std::optional<TPoint2>& GetBandOffset() const { return FBandOffset; }

  // 84 bytes: appearance, weight, thickness twice, stipple, print style, the two ends.
  void WriteData(TkvgObjectEntry* record) override;
  void ReadData(TkvgObjectEntry* record) override;
  void CreateProperties(TkvPropertySet* set) override;

protected:
  void DoChanged() override;
  void DoDraw(TkvScene* scene) override;
  // The band widens with the x factor.
  void DoScale(const TPoint3& factors) override;

private:
  void UpdateBandOffset();

  float FLineWeight = 0;
  float FThickness = 0;
  std::optional<TPoint2> FBandOffset;
  qint32 FPrintStyle = 0;
};

// --- TkvPolyLine

// An open outline, or a closed one with option goClosed; a brush fills a closed one.
// Classes of the models derive from it: the fill and outline steps are virtual.
class TkvPolyLine : public TkvGraphicObject {
public:
  explicit TkvPolyLine(TkvGraphicObject* owner = nullptr);
  ~TkvPolyLine() override;

  QString ClassName() const override { return QStringLiteral("TkvPolyLine"); }

  // The pen's colour, else the brush's, else none.
  quint32 GetColor() const override;
  // Pen and brush, whichever exist.
  void SetColor(quint32 color) override;
  float GetLineWeight() const override { return FLineWeight; }
  // A negative value becomes 0.
  void SetLineWeight(float weight) override;
  qint32 GetPrintStyle() const override { return FPrintStyle; }
  void SetPrintStyle(qint32 style) override;

  // XY area of a closed outline of 3 vertices or more, else 0; kept until the geometry
  // changes (0 counts as not computed).
  double GetArea();
  // 3D length along the vertices, the closing segment included; kept the same way.
  double GetLength();
  // The fill's triangles (three points each); null until built.
  const TkvArray<TPoint3>* GetFill() const { return FFill.get(); }
  bool IsFillBuilt() const { return FFillBuilt; }
  double GetDrawOverhang() const override;

  // A vertex handle per point, a segment handle per segment of some length.
  void CreateHandles(TKvHandleContainer* container) override;

protected:
  void DoGeometryChanged() override;
  // Builds the fill before the first draw after a change.
  void DoCanDraw(TkvScene* scene, bool& allow) override;
  void DoDraw(TkvScene* scene) override;
  void DoExportTo(TkvGeometryConsumer* consumer, TkvMatrix3D* matrix) override;
  // The vertices, then every segment, the closing one of a closed outline too.
  void DoAddSnapPoints(TkvCustomCursorSnap* snap) override;

  virtual void FreeFill();
  // True when the fill is settled: built, or nothing to fill. False (no brush, open
  // outline) tries again at the next draw.
  virtual bool BuildFill();
  virtual void DrawFill(TkvScene* scene);
  virtual void DrawOutline(TkvScene* scene);
  // Blending on when the pen or the brush is translucent; answers whether it switched.
  bool BeginTranslucent(TkvScene* scene) const;

private:
  float FLineWeight = 0;
  double FArea = 0;
  double FLength = 0;
  bool FFillBuilt = false;
  qint32 FPrintStyle = 0;
  std::unique_ptr<TkvArray<TPoint3>> FFill;
};

// --- TkvPolyLineEx

// The stored polyline ("pline"). A positive width draws it as a band of that width in
// drawing units, with round joins and, when asked, round caps, filled with the line colour.
class TkvPolyLineEx : public TkvPolyLine {
public:
  explicit TkvPolyLineEx(TkvGraphicObject* owner = nullptr) : TkvPolyLine(owner) {}

  QString ClassName() const override { return QStringLiteral("TkvPolyLineEx"); }
  QString GetClassKey() const override;
  QString GetClassCaption() const override;

  float GetWidth() const { return FWidth; }
  // A negative value becomes 0; above 0 the brush takes the pen's colour.
  void SetWidth(float width);
  // 1: a round cap, 0: none.
  qint32 GetStartCap() const { return FStartCap; }
  void SetStartCap(qint32 cap);
  qint32 GetEndCap() const { return FEndCap; }
  void SetEndCap(qint32 cap);
  double GetDrawOverhang() const override;

  // The band's boundary contours and fill triangles, as built by the last draw.
  const std::vector<TkvArray<TPoint3>>& GetOutlines() const { return FOutlines; }
  const TkvArray<TPoint3>& GetBandFill() const { return FBandFill; }

  void WriteData(TkvgObjectEntry* record) override;
  void ReadData(TkvgObjectEntry* record) override;
  // As the polyline's, following the cursor while dragged.
  void CreateHandles(TKvHandleContainer* container) override;
  void CreateProperties(TkvPropertySet* set) override;

protected:
  void DoGeometryChanged() override;
  void DoDraw(TkvScene* scene) override;
  void DoScale(const TPoint3& factors) override;

private:
  void FreeBand();
  void RebuildBand();
  void DrawBand(TkvScene* scene);

  float FWidth = 0;
  qint32 FStartCap = 0;
  qint32 FEndCap = 0;
  bool FRebuild = true;
  std::vector<TkvArray<TPoint3>> FOutlines;
  TkvArray<TPoint3> FBandFill;
};

// --- TkvCustomPolygon, TkvPolygon2D

// A closed filled shape triangulated before the first draw after a change.
class TkvCustomPolygon : public TkvGraphicObject {
public:
  explicit TkvCustomPolygon(TkvGraphicObject* owner = nullptr);

  QString ClassName() const override { return QStringLiteral("TkvCustomPolygon"); }
  quint32 GetColor() const override { return FColor; }
  void SetColor(quint32 color) override;

protected:
  void DoGeometryChanged() override;
  void DoCanDraw(TkvScene* scene, bool& allow) override;
  virtual void Triangulate() {}

private:
  bool FTrianglesStale = false;
  quint32 FColor = 0;
};

// A 2D polygon of float points, drawn as an indexed triangle list.
class TkvPolygon2D : public TkvCustomPolygon {
public:
  explicit TkvPolygon2D(TkvGraphicObject* owner = nullptr) : TkvCustomPolygon(owner) {}

  QString ClassName() const override { return QStringLiteral("TkvPolygon2D"); }

  // Triangulated at the next draw.
  void SetPoints(const TkvArray<TPoint2F>& points);
  // After triangulation the tessellator's vertices (intersections added).
  const TkvArray<TPoint2F>& GetPoints2F() const { return FPoints2F; }
  const TkvArray<unsigned short>& GetIndices() const { return FIndices; }
  double GetDrawOverhang() const override;
  void Clear() override;

protected:
  void Triangulate() override;
  void DoDraw(TkvScene* scene) override;
  bool CalcPointsBounds(TkvBounds& bounds) override;

private:
  TkvArray<TPoint2F> FPoints2F;
  TkvArray<unsigned short> FIndices;
};

// --- TkvMultiLine2D

// Many 2D segments in float arrays, drawn in few calls: the vector strokes of a PDF page.
// Not stored. Indices are 16-bit: each run of batches shares a base point and holds at
// most 65,536 points, so a page of any size keeps every segment on its own points.
class TkvMultiLine2D : public TkvGraphicObject {
public:
  // One AddLines call: the points held before it and the indices it added.
  struct TLinesGroup {
    qint32 FirstPoint = 0;
    qint32 IndexCount = 0;
  };

  explicit TkvMultiLine2D(TkvGraphicObject* owner = nullptr);

  QString ClassName() const override { return QStringLiteral("TkvMultiLine2D"); }

  // indices: pairs into points. Nothing happens unless both hold more than one entry; an
  // index past the points raises "Передан ошибочный индекс %d (позиция %d)" and adds nothing.
  void AddLines(const TkvArray<TPoint2F>& points, const TkvArray<quint16>& indices);

  int GetPointCount() const override { return FPoints.GetCount(); }
  const TkvArray<TPoint2F>& GetLinePoints() const { return FPoints; }
  int GetIndexCount() const { return FIndices.GetCount(); }
  // The point the index entry refers to, counted over all points held.
  qint32 GetPointIndex(int entry) const;
  const TkvArray<TLinesGroup>& GetGroups() const { return FGroups; }
  double GetDrawOverhang() const override;
  void Clear() override;

protected:
  TkvPoints* CreatePoints() override { return nullptr; }
  void DoDraw(TkvScene* scene) override;
  void DoAddSnapPoints(TkvCustomCursorSnap* snap) override;
  bool CalcPointsBounds(TkvBounds& bounds) override;

private:
  // Index entries [FirstIndex, FirstIndex + IndexCount) count from BasePoint.
  struct TRun {
    qint32 BasePoint = 0;
    qint32 FirstIndex = 0;
    qint32 IndexCount = 0;
  };

  TkvArray<TPoint2F> FPoints;
  TkvArray<quint16> FIndices;
  TkvBounds FBoundsCache;
  TkvArray<TLinesGroup> FGroups;
  std::vector<TRun> FRuns;
  std::unique_ptr<TkvPrimitiveArray> FPrimitiveArray;
};
