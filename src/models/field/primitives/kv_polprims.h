#pragma once
// The field model's 3D model as the server keeps it: vertices, triangles and faces in lists
// owned by the drawing, each moved to and from the calculation's tables by one binary COPY
// on the calling thread's connection, inside the caller's transaction.
//
// Rows refer to each other by GUID; downloaded rows also carry the referenced item's
// position number (i_id), used first and checked against the GUID.

#include "core/kv_guid.h"
#include "graphics/objects/solids/kv_solidprims.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class TkvConnection;
class TkvDataSet;
class TkvDBFields;
class TkvPolDBLink;
class TkvPolFace;
class TkvPolTriangleLinkTable;
class TkvPolVertexLinkTable;
class TkvQuery;
class TkvScene;
class TkvXMLNode;
class TpqBinaryReader;
class TpqBinaryWriter;
class TpqFieldSet;
struct TpqField;
struct TkvPolTriangleTypeInfo;

class TkvPolDBVertex : public TkvVertex {
public:
  explicit TkvPolDBVertex(TCollection* collection = nullptr) : TkvVertex(collection) {}

  int32_t IID = -1;
  bool HasGUID() const { return FHasGUID; }
  // Made on first request and kept.
  const TGUID& GetGUID();
  void SetGUID(const TGUID& guid);
  QString GetIDText() { return GUIDToText(GetGUID()); }

private:
  TGUID FGUID;
  bool FHasGUID = false;
};

class TkvPolTriangle : public TkvTriangle {
public:
  TkvPolTriangle() = default;
  // A triangle still held by a face leaves it (the lists raise before freeing one).
  ~TkvPolTriangle() override;

  TkvPolFace* GetFace() const { return FFace; }
  // Raises "Треугольник связан с гранью" while a face holds the triangle.
  void CheckFree() const;

private:
  friend class TkvPolFace;
  TkvPolFace* FFace = nullptr;
};

class TkvPolDBTriangle : public TkvPolTriangle {
public:
  int32_t IID = -1;
  // The GUID text of the triangle's face; empty for none.
  QString FaceID;

  // The same type does nothing; another drops the cached description.
  void SetType(qint32 type) override;
  // Looked up on first request; an unknown type raises.
  const TkvPolTriangleTypeInfo* GetTypeInfo();
  // Made on first request.
  const QString& GetIDText();
  const QString& IDText() const { return FID; }
  void SetIDText(const QString& id) { FID = id; }

private:
  QString FID;
  const TkvPolTriangleTypeInfo* FTypeInfo = nullptr;
};

// A flat polygon of the model: coplanar triangles (not owned) bounded by an ordered outline
// of the vertex table's vertices (not owned).
class TkvPolFace {
public:
  // Orientations.
  enum : int32_t { pfoInclined = 0, pfoHorizontal = 1, pfoVertical = 2 };

  TkvPolFace() = default;
  // Releases its triangles first.
  virtual ~TkvPolFace();
  TkvPolFace(const TkvPolFace&) = delete;
  TkvPolFace& operator=(const TkvPolFace&) = delete;

  int32_t Orientation = pfoInclined;
  TkvTriangleList Triangles;
  TkvVertexList Outline;
  // The first triangle's type; -1 once a triangle of another type joins.
  int32_t TriangleType = 0;
  int32_t IID = -1;
  TPoint3 Normal;
  // Built by the modeller and not yet collected into the lists.
  bool New = false;
  // Its triangles must be made again from the outline.
  bool Retessellate = false;
  // The outline length a stored row announced; the outline is filled from the face-vertex
  // rows, never reserved from this number.
  int32_t StoredLength = 0;

  // "id", "vertex_count", "id_triangle_types", "i_id".
  virtual void WriteFields(TkvDBFields* fields);
  // A negative "vertex_count" raises.
  virtual void ReadFields(TkvDataSet* dataSet);

  // Made on first request.
  const QString& GetIDText();
  const QString& IDText() const { return FID; }
  void SetIDText(const QString& id) { FID = id; }

  // The first triangle gives the type, the normal and the orientation. Raises "Треугольник
  // связан с гранью" for a triangle another face (or this one) holds.
  void AddTriangle(TkvPolTriangle* triangle);
  // Orientation, type and normal stay.
  void ReplaceTriangle(int index, TkvPolTriangle* triangle);
  // Every triangle becomes free; none is freed.
  void ReleaseTriangles();
  bool IsEmpty() const { return Outline.Count() == 0 && Triangles.Count() == 0; }
  void SetTriangleType(int32_t type);
  // One closed line loop through the outline.
  void DrawOutline(TkvScene* scene);
  // The orientation, and the least and greatest squared distance between an outline vertex
  // and a point of the list; both 1e30 when there is nothing to measure.
  int32_t GetDistanceRange(const std::vector<TkvPoint*>* points, double& minimum, double& maximum) const;

  // Vertical when |n·z| <= 1e-6, horizontal when >= 1 - 1e-6, else inclined.
  static int32_t OrientationOf(const TPoint3& unitNormal);

private:
  QString FID;
};

// What every primitive list and link table has: the connection, the upload table, the
// download select, owned items, and the COPY frames.
class TkvPolDBList {
public:
  TkvPolDBList() = default;
  virtual ~TkvPolDBList() = default;
  TkvPolDBList(const TkvPolDBList&) = delete;
  TkvPolDBList& operator=(const TkvPolDBList&) = delete;

  // Not owned; set by the owner before any load or save.
  TkvConnection* Connection = nullptr;
  QString TableName;
  QString SelectText;

  virtual int Count() const = 0;
  // Frees every item.
  virtual void Clear() = 0;

  // The upload's columns in order; none in the base.
  virtual void GetColumnNames(QStringList& names, bool upload) {}
  virtual void WriteRows(TpqBinaryWriter& writer) {}
  virtual void BeforeReadRows(TkvQuery* query) {}
  virtual void LoadFromDataSet(TkvDataSet* dataSet) {}
  // The base runs the select as a plain query and hands it to LoadFromDataSet.
  virtual void Load();
  // Appends the rows of a started reader, a connection's COPY or bytes in memory, as Load
  // reads them; a damaged or cut stream raises (the rows read so far stay).
  virtual void ReadRows(TpqBinaryReader& reader) {}
  // Nothing for an empty list.
  virtual void Save();

  // The upload columns joined by "," without blanks; empty for none.
  QString GetColumnList(int* count = nullptr);

protected:
  // "Индекс списка вне границ (<index>)"
  [[noreturn]] static void RaiseListIndex(int index);
  QString ClassName() const;
  // "<class>: Не установлен объект подключения."
  void CheckConnection() const;
  // One "SET client_encoding = 'UTF8'; COPY <table> (<columns>) FROM STDIN BINARY;" and the
  // rows; a failure ends the COPY with "Ошибка записи" and raises.
  void Upload(const QString& table, const QStringList& columns, const std::function<void(TpqBinaryWriter&)>& rows);
  // One "COPY (<select>) TO STDOUT BINARY;" on the query, its started reader handed on.
  void Download(TkvQuery& query, const QString& select, const std::function<void(TpqBinaryReader&)>& read);
  // Each row of the reader, which must have fieldCount fields; a failed read raises.
  void ForEachRow(TpqBinaryReader& reader, int fieldCount, const std::function<void(const TpqFieldSet&)>& row);
};

// A list owning items of one class.
template <class T>
class TkvPolDBListOf : public TkvPolDBList {
public:
  ~TkvPolDBListOf() override { FreeItems(); }

  int Count() const override { return int(FItems.size()); }
  T* Get(int index) const { return FItems[size_t(index)]; }
  T* operator[](int index) const { return FItems[size_t(index)]; }
  // Raises the list's index error for a position outside it (positions come from the server).
  T* At(int index) const {
    if (index < 0 || size_t(index) >= FItems.size()) RaiseListIndex(index);
    return FItems[size_t(index)];
  }
  const std::vector<T*>& Items() const { return FItems; }
  void Clear() override { FreeItems(); }
  void Reserve(int n) { FItems.reserve(size_t(n > 0 ? n : 0)); }

protected:
  void Append(T* item) { FItems.push_back(item); }
  virtual void FreeItems() {
    std::vector<T*> items;
    items.swap(FItems);
    for (T* item : items) delete item;
  }

  std::vector<T*> FItems;
};

class TkvPolVertexTable : public TkvPolDBListOf<TkvPolDBVertex> {
public:
  // AddVertex reuses a vertex at the same place when this and its flag are set.
  bool Merge = true;

  // With merging, the first vertex within 1e-6 on every axis; otherwise a new one
  // numbered by the count: made, when given (the table owns it then), else allocated.
  TkvPolDBVertex* AddVertex(const TPoint3& point, bool merge, TkvPolDBVertex* made = nullptr);
  TkvPolDBVertex* FindByPoint(const TPoint3& point) const;
  // Position n when both its number and GUID agree, else the GUID searched; raises when
  // none has it.
  TkvPolDBVertex* FindVertex(int32_t index, const TGUID& guid) const;
  TkvPolDBVertex* FindVertexByText(int32_t index, const QString& id) const;
  // Null for an empty text or none.
  TkvPolDBVertex* FindVertexByID(const QString& id) const;
  // The vertex at each link's position, in link order; a position outside the table or a
  // vertex numbered otherwise raises naming the link table (kv_pollinks.cpp).
  void CollectLinkedVertices(const TkvPolVertexLinkTable* table, const std::vector<TkvPolDBLink*>& links,
                             std::vector<TkvPolDBVertex*>& into) const;
  // Replaces the contents with the "id", "x", "y", "z", "i_id" records under the node.
  void LoadFromXML(TkvXMLNode* node);

  void GetColumnNames(QStringList& names, bool upload) override;
  void WriteRows(TpqBinaryWriter& writer) override;
  void Load() override;
  // "id", "i_id", "x", "y", "z".
  void ReadRows(TpqBinaryReader& reader) override;
};

class TkvPolTriangleTable : public TkvPolDBListOf<TkvPolDBTriangle> {
public:
  // Not owned; set by the drawing.
  TkvPolVertexTable* VertexTable = nullptr;

  // Null when a vertex is missing; made, when given, becomes the new triangle (the table owns
  // it then), else one is allocated.
  TkvPolDBTriangle* AddTriangle(TkvVertex* first, TkvVertex* second, TkvVertex* third, int32_t type,
                                TkvPolDBTriangle* made = nullptr);
  // Position n when both its number and id agree, else the id searched; raises when none has it.
  TkvPolDBTriangle* FindTriangle(int32_t index, const QString& id) const;
  // Letter case aside; a triangle whose id was never made matches nothing.
  TkvPolDBTriangle* FindTriangleByID(const QString& id) const;
  void CollectByType(int32_t type, std::vector<TkvPolDBTriangle*>* into) const;
  // The triangle at each link's position (only the object's links when the table has an
  // object column); a position outside the table or a triangle numbered otherwise raises
  // (kv_pollinks.cpp).
  void CollectLinkedTriangles(const QString& objectID, const TkvPolTriangleLinkTable* links,
                              std::vector<TkvPolDBTriangle*>& into) const;

  void GetColumnNames(QStringList& names, bool upload) override;
  void WriteRows(TpqBinaryWriter& writer) override;
  // The vertex table must be loaded first.
  void Load() override;
  // "id", "i_id", "id_triangle_type", "id_faces", "i_id_vertex1".."3": positions of the
  // vertex table, which must be linked.
  void ReadRows(TpqBinaryReader& reader) override;

protected:
  // Raises before freeing anything while a face holds one of the triangles.
  void FreeItems() override;
};

class TkvPolFaceTable : public TkvPolDBListOf<TkvPolFace> {
public:
  // schema fills $SCHEME_NAME$ of the four statements.
  explicit TkvPolFaceTable(const QString& schema);

  QString FaceVertexSelectText;
  QString FaceVertexTableName;
  // Not owned; set by the drawing.
  TkvPolVertexTable* VertexTable = nullptr;
  // Set by the owner for one load of an old calculation: an outline position already taken
  // goes to the first free slot when only free slots follow it.
  bool RepairOrdinals = false;

  // Numbers the face by the count and clears its new flag.
  void AddFace(TkvPolFace* face);
  TkvPolFace* FindFace(int32_t index, const QString& id) const;
  TkvPolFace* FindFaceByID(const QString& id) const;
  void ReleaseAllTriangles();

  void GetColumnNames(QStringList& names, bool upload) override;
  void WriteRows(TpqBinaryWriter& writer) override;
  // The faces, then their outlines.
  void Save() override;
  // The faces, then their outlines from the face-vertex rows.
  void Load() override;
  // "id", "i_id", "id_triangle_types", "vertex_count"; the outlines stay empty.
  void ReadRows(TpqBinaryReader& reader) override;
  // Fills the outlines of the faces read: "id_faces", "i_id_faces", "id_vertex",
  // "i_id_vertex", "ordinal_number"; faces and vertices found by verified lookup.
  void ReadOutlineRows(TpqBinaryReader& reader);

private:
  void CheckVertexTable() const;
};

// The statements of the vertex and triangle lists, which the drawing's owner sets.
QString KvPolVertexTableName(const QString& schema);
QString KvPolVertexSelect(const QString& schema);
QString KvPolTriangleTableName(const QString& schema);
QString KvPolTriangleSelect(const QString& schema);
