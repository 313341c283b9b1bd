#pragma once
// The 3D object model of the field-model solids: shared vertices and planar faces built
// from a 2D outline, refined by the model script (kv_script3d.h), triangulated face by
// face with the GLU tessellator and exported as a vertex array with 16-bit indices.
//
// The vertex table owns every vertex; the base list, the face outlines and the face
// triangles only refer to them, so one vertex object may be the corner of several faces
// and moving it moves all of them. The face table owns the faces. Vertices are never
// removed one by one: splitting only adds vertices and faces.

#include "core/kv_array.h"
#include "graphics/engine/kv_geometry.h"
#include "graphics/engine/kv_points.h"
#include "platform/collection.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstdint>

#include <memory>
#include <optional>
#include <vector>

class TkvMdlFaceTable;

class TkvMdlVertex : public TkvPoint {
public:
  explicit TkvMdlVertex(TCollection* collection = nullptr) : TkvPoint(collection) {}

  // The vertex's position in the table as of the last ReIndex (-1 before): the number
  // the exported indices use.
  int ExportIndex = -1;
};

// Every vertex of a model, in creation order.
class TkvMdlVertexTable : public TkvPoints {
public:
  TkvMdlVertexTable() : TkvPoints(KvPointClass<TkvMdlVertex>()) {}

  TkvMdlVertex* Get(int index) const { return static_cast<TkvMdlVertex*>(GetItem(index)); }
  // Appended inside an update bracket.
  TkvMdlVertex* AddXYZ(double x, double y, double z);
  // Every vertex's ExportIndex := its position.
  void ReIndex();
};

// An ordered list of vertex references (not owned). A script adds vertices one by one
// into the same or the next edge of a face: the list keeps a gap of free slots where it
// was inserted into last, so such runs cost one slot each however long the face grows.
class TkvMdlVertexList {
public:
  int Count() const { return int(FItems.size() - FGapSize); }
  bool IsEmpty() const { return Count() == 0; }
  // Raise the list-index error outside 0 .. Count - 1.
  TkvMdlVertex* Get(int index) const;
  void Put(int index, TkvMdlVertex* vertex);
  void Add(TkvMdlVertex* vertex) { Insert(Count(), vertex); }
  // index may be Count (appends).
  void Insert(int index, TkvMdlVertex* vertex);
  int IndexOf(const TkvMdlVertex* vertex) const;
  // The position of the edge joining p and q (either way round; -1 none), looked for
  // first around the last insertion.
  int FindEdge(const TkvMdlVertex* p, const TkvMdlVertex* q) const;
  void Clear();
  // Closes the gap first.
  const std::vector<TkvMdlVertex*>& Items() const;
  void Assign(std::vector<TkvMdlVertex*> items);
  // Slots moved so far by insertions and gap moves: what the cost checks count.
  int64_t MovedSlots() const { return FMoved; }

private:
  void CheckIndex(int index) const;
  size_t Slot(int index) const { return size_t(index) < FGapStart ? size_t(index) : size_t(index) + FGapSize; }
  void MoveGap(size_t index) const;
  // The gap lies at FGapStart .. FGapStart + FGapSize - 1 of FItems.
  mutable std::vector<TkvMdlVertex*> FItems;
  mutable size_t FGapStart = 0;
  mutable size_t FGapSize = 0;
  mutable int64_t FMoved = 0;
};

// The model's base vertices, addressed by index in the script; new ones are made in the
// vertex table.
class TkvMdlBaseVertices : public TkvMdlVertexList {
public:
  explicit TkvMdlBaseVertices(TkvMdlVertexTable* table = nullptr) : FVertexTable(table) {}

  TkvMdlVertexTable* VertexTable() const { return FVertexTable; }
  void SetVertexTable(TkvMdlVertexTable* table) { FVertexTable = table; }

  // Raises "Не установлена таблица вершин" without a vertex table.
  TkvMdlVertex* AddVertex(double x, double y, double z);
  TkvMdlVertex* AddVertex(const TPoint3& p) { return AddVertex(p.X, p.Y, p.Z); }
  // One vertex per point (from the last with reverse), at the point plus the offset;
  // nothing for null points.
  void AddPoints(const TkvPoints* points, const TPoint3* offset, bool reverse);
  // Sets the given coordinates of base vertices start .. start + count - 1.
  void SetCoordinates(int start, int count, std::optional<double> x, std::optional<double> y,
                      std::optional<double> z);
  void SetAll(std::optional<double> x, std::optional<double> y, std::optional<double> z);

private:
  TkvMdlVertexTable* FVertexTable;
};

class TkvMdlFace : public TCollectionItem {
public:
  explicit TkvMdlFace(TCollection* collection = nullptr) : TCollectionItem(collection) {}

  // The outward normal, set by the face's maker or computed.
  TPoint3 Normal;
  // Every three entries one triangle: filled by Triangulate or Extrude.
  TkvMdlVertexList Triangles;
  // The closed outline: edge e runs from Vertices[e] to Vertices[e + 1], the last
  // back to Vertices[0].
  TkvMdlVertexList Vertices;

  // Either output may be null. A bad e raises the list-index error.
  void GetEdge(int e, TkvMdlVertex** p, TkvMdlVertex** q) const;
  // TriangleNormal of the first three outline vertices; (0, 0, 0) below three.
  void ComputeNormal();
  // v goes between p and q at the first edge joining them (either way round).
  void InsertVertexInEdge(TkvMdlVertex* p, TkvMdlVertex* q, TkvMdlVertex* v);
  // A new base vertex at the start of edge e plus the offset, put into the edge of this
  // face and of every face sharing it; with splitFace the triangle of the edge and the
  // new vertex becomes a new face (newFace). A zero offset adds nothing (null).
  TkvMdlVertex* SplitEdgeAt(int e, bool splitFace, TkvMdlFace** newFace, double dx, double dy, double dz);
  TkvMdlVertex* AddEdgeVertex(int e, double dx, double dy, double dz);
  TkvMdlFace* AddEdgeFace(int e, double dx, double dy, double dz);
  // Cuts along the diagonal between outline positions a and b: the run a .. b becomes a
  // new face, this one keeps the rest and both ends. Null when a = b or either part
  // would have fewer than 3 vertices.
  TkvMdlFace* SplitFace(int a, int b);
  TkvMdlFaceTable* GetFaceTable() const;
};

// The faces in creation order. (A plain collection: faces are no points.)
class TkvMdlFaceTable : public TCollection {
public:
  explicit TkvMdlFaceTable(TkvMdlBaseVertices* baseVertices = nullptr) : FBaseVertices(baseVertices) {}

  TkvMdlBaseVertices* BaseVertices() const { return FBaseVertices; }
  void SetBaseVertices(TkvMdlBaseVertices* vertices) { FBaseVertices = vertices; }

  TkvMdlFace* Get(int index) const { return static_cast<TkvMdlFace*>(GetItem(index)); }
  TkvMdlFace* AddFace() { return static_cast<TkvMdlFace*>(Add()); }
  // Base vertices first .. last (downwards when last < first); null below 3.
  TkvMdlFace* AddFaceRange(int first, int last, const TPoint3& normal);
  // Null for count < 3 or no indices.
  TkvMdlFace* AddFaceByIndices(int count, const quint16* indices, const TPoint3& normal);
  void InsertVertexInEdges(TkvMdlVertex* p, TkvMdlVertex* q, TkvMdlVertex* v, const TkvMdlFace* excluded);

protected:
  TCollectionItem* CreateItem() override { return new TkvMdlFace(this); }

private:
  TkvMdlBaseVertices* FBaseVertices;
};

class TkvObject3dModel {
public:
  // Exported indices are 16-bit.
  static constexpr int MaxExportVertices = 65536;

  TkvObject3dModel();
  ~TkvObject3dModel();
  TkvObject3dModel(const TkvObject3dModel&) = delete;
  TkvObject3dModel& operator=(const TkvObject3dModel&) = delete;

  TkvMdlVertexTable* VertexTable() const { return FVertexTable.get(); }
  TkvMdlBaseVertices* BaseVertices() const { return FBaseVertices.get(); }
  TkvMdlFaceTable* Faces() const { return FFaces.get(); }

  void Clear();
  // The prism the solids make from a closed outline of n > 2 points and a height:
  // bottom ring, top ring, bottom face (0 .. n - 1), top face (n .. 2n - 1), n side
  // faces. The rings run so that the outline's orientation is -1. Clears first.
  void BuildPrism(const TkvPoints* outline, double height);
  // Side faces between two closed rings of count base vertices.
  void AddSideFaces(int count, int bottomStart, int topStart);
  // A wall from an open line of base vertices: raised copies and count - 1 faces that
  // already hold their triangles.
  void Extrude(int start, int count, double height);
  // Every face of more than two vertices, with its normal.
  void Triangulate();
  // The positions of every table vertex and the triangles' indices, face by face.
  // Raises a clear error above MaxExportVertices vertices (the arrays stay empty).
  void ExportMesh(TkvArray<TPoint3>& points, TkvArray<quint16>& indices);

  // Runs the script (kv_script3d.h); the first error ends it silently and what earlier
  // lines did stays. Never raises.
  void RunScript(const QString& script);
  // Raises "Неизвестная функция: 'name'" for an unknown name.
  void ExecuteCommand(const QString& name, const QStringList& arguments);

private:
  // Destroyed in reverse: faces, base list, then the vertices they refer to.
  std::unique_ptr<TkvMdlVertexTable> FVertexTable;
  std::unique_ptr<TkvMdlBaseVertices> FBaseVertices;
  std::unique_ptr<TkvMdlFaceTable> FFaces;
};
