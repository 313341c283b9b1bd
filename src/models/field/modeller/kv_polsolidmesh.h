#pragma once
// The triangle mesh of a drawing object's solid: built from the object's outline (prisms,
// prisms with holes, flat polygons, wall strips, shapes of the engine model), copied, and
// handed to cuts and faces. Display-free and owner-free, so a build's workers may run it;
// one action changes a mesh at a time, others only read it through copies.

#include "graphics/objects/solids/kv_object3d.h"
#include "graphics/objects/solids/kv_script3d.h"
#include "models/field/primitives/kv_polprims.h"

#include "core/kv_array.h"

#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class TkvObject3dModel;
class TkvPoints;
class TkvModTriangle;
class TkvPolSolidMesh;

// A vertex of a solid being modelled; the collector gives it its database vertex.
class TkvModVertex : public TkvVertex {
public:
  explicit TkvModVertex(TCollection* collection = nullptr) : TkvVertex(collection) {}

  // Not owned (the vertex table owns it).
  TkvPolDBVertex* DBVertex = nullptr;
  // Free for the modeller's passes; copying never touches it.
  int32_t Index = -1;
  // The triangles using the vertex, kept only while faces are built or triangles merged.
  std::unique_ptr<std::vector<TkvModTriangle*>> AdjacentTriangles;
};

// A triangle of a solid being modelled; the collector gives it its database triangle.
class TkvModTriangle : public TkvPolTriangle {
public:
  TkvModTriangle() = default;

  // Not owned (the triangle table owns it).
  TkvPolDBTriangle* DBTriangle = nullptr;
  // Made by extrusion or tessellation rather than by splitting.
  bool Primary = false;
  int32_t ReferenceCount = 0;
  // Cached orientation (1 horizontal, 2 vertical); 0 means not computed yet.
  int32_t Orientation = 0;
  int32_t VisitMark = 0;

  // Another type drops the database triangle, so the re-typed triangle is stored again.
  void SetType(qint32 type) override;
};

// The mesh object over a solid's own lists: split triangles and new vertices are of the
// modelling kinds, and a removed triangle leaves its face.
class TkvPolObject3D : public TkvObject3D {
public:
  explicit TkvPolObject3D(TkvPolSolidMesh& mesh);

protected:
  TkvTriangle* CreateTriangle() override;
  TkvVertex* CreateVertex() override;
  void TriangleRemoved(TkvTriangle* triangle) override;

private:
  TkvPolSolidMesh& FMesh;
};

class TkvPolSolidMesh {
public:
  // Thrown text of every building error comes after this prefix.
  static const QString BuildErrorPrefix;

  TkvPolSolidMesh();
  virtual ~TkvPolSolidMesh();
  TkvPolSolidMesh(const TkvPolSolidMesh&) = delete;
  TkvPolSolidMesh& operator=(const TkvPolSolidMesh&) = delete;

  // Owned; every item is a TkvModVertex / TkvModTriangle.
  TkvVertexList& Vertices() { return FVertices; }
  TkvTriangleList& Triangles() { return FTriangles; }
  const TkvVertexList& Vertices() const { return FVertices; }
  const TkvTriangleList& Triangles() const { return FTriangles; }
  // Owned; made on first call.
  TkvPolObject3D* GetObject3D();
  TkvObject3dModel* GetModel();
  // Empties the engine model when there is one.
  void ClearModel();

  // Builders: each clears the mesh first and raises BuildErrorPrefix + message on failure,
  // leaving the mesh cleared.
  // A prism of the outline; by the engine model, around the through-cuts, or plain.
  void Extrude(const TkvPoints* outline, double height);
  void BuildPolygon(const TkvPoints* outline) { BuildPolygonAt(outline, std::nullopt); }
  void BuildPolygonAt(const TkvPoints* outline, std::optional<double> zOffset);
  void BuildWall(const TkvPoints* line, double height) { BuildWallEx(line, std::nullopt, height); }
  void BuildWallEx(const TkvPoints* line, std::optional<double> zOffset, double height);
  // Three indices a triangle; triangles of area 1e-6 or less are dropped.
  void BuildFromArrays(const TkvArray<TPoint3>& points, const TkvArray<quint32>& indices);

  // Outlines of the removed volumes cutting through the object (not owned); the
  // extrusion with holes empties it.
  std::vector<const TkvPoints*> ThroughCuts;
  QString CommandText;
  // Runs the command text's replay when set (the object editor's wait form); the replay
  // touches only the engine model.
  TkvScriptRunner ScriptRunner;
  bool UseModel = false;
  bool VerticalOpening = true;
  bool UsedIn3D = false;
  bool AperturePending = false;
  bool MeshChanged = false;
  bool FacesStale = false;
  int32_t ReferenceTriangleCount = 0;
  // Owned while new; a face the collector put into the face table belongs to that table.
  std::vector<TkvPolFace*> Faces;

  void SaveSource();
  // The saved source takes over the database vertices and triangles the mesh has been given
  // since SaveSource, item by item; saved anew when the mesh no longer has the source's counts.
  void RefreshSourceKeys();
  bool HasSource() const { return FSourceVertices != nullptr; }
  // A free mesh with the same vertical-opening flag holding a copy of the source or of the
  // current mesh. Never writes to this mesh, so copies of one mesh may run at once.
  // Raises "Объект не содержит исходных данных" for a source never saved.
  std::unique_ptr<TkvPolSolidMesh> CreateCopy(bool fromSource) const;

  // Faces release their triangles and are freed.
  void ClearFaces();
  // A triangle about to be freed: its face goes.
  virtual void TriangleRemoved(TkvTriangle* triangle);
  void ClearGeometry();
  bool IsEmpty() const { return FTriangles.Count() == 0; }
  void UpdateObject3DBounds();
  void SetLevel(double z);

private:
  void ExtrudeSimple(const TkvPoints* outline, double height);
  void ExtrudeWithHoles(const TkvPoints* outline, double height);
  void ExtrudeAroundCuts(const TkvPoints* outline, double height);
  void ExtrudeByModel(const TkvPoints* outline, double height);
  // Replays the command text, raising its first error.
  void ApplyCommandText();
  void ExportModel();
  void FreeSource();
  // Inside a catch: clears the mesh and raises the error behind the building prefix.
  [[noreturn]] void RaiseBuildFailure();

  TkvVertexList FVertices;
  TkvTriangleList FTriangles;
  std::unique_ptr<TkvVertexList> FSourceVertices;
  std::unique_ptr<TkvTriangleList> FSourceTriangles;
  std::unique_ptr<TkvPolObject3D> FObject3D;
  std::unique_ptr<TkvObject3dModel> FModel;
};
