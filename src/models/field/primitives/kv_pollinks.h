#pragma once
// Which 3D primitives belong to which drawing object: ordered outline vertices, triangles
// and faces, each kind in a link table moved by binary COPY like the primitive lists.
// Links name their primitive by id and position number and are resolved on demand.

#include "models/field/primitives/kv_polprims.h"

#include <QHash>

#include <functional>

class TkvDBItem;
class TkvPolDBLinkTable;
class TkvTable;
class TkvXMLDocument;

class TkvPolDBLink {
public:
  explicit TkvPolDBLink(TkvPolDBLinkTable* table) : LinkTable(table) {}
  virtual ~TkvPolDBLink() = default;
  TkvPolDBLink(const TkvPolDBLink&) = delete;
  TkvPolDBLink& operator=(const TkvPolDBLink&) = delete;

  // Not owned.
  TkvPolDBLinkTable* LinkTable;
  QString PrimitiveID;
  int32_t PrimitiveIndex = -1;
  QString ObjectID;
  int32_t ObjectIndex = -1;
  // The vertex's place in the object's outline; -1 for triangles and faces.
  int32_t Ordinal = -1;

  // Called once when the link is made for an object.
  virtual void AssignObject(TkvDBItem* object) {}
};

class TkvPolTriangleLink : public TkvPolDBLink {
public:
  using TkvPolDBLink::TkvPolDBLink;
  // Resolved on first request through the table's triangle table.
  TkvPolDBTriangle* GetTriangle();

private:
  TkvPolDBTriangle* FTriangle = nullptr;
};

class TkvPolFaceLink : public TkvPolDBLink {
public:
  using TkvPolDBLink::TkvPolDBLink;
  // Resolved on first request through the table's face table.
  TkvPolFace* GetFace();

private:
  TkvPolFace* FFace = nullptr;
};

class TkvPolDBLinkTable : public TkvPolDBListOf<TkvPolDBLink> {
public:
  // Off for tables of a single owner (the fire plane, the free volume): rows carry only the
  // primitive.
  bool HasObjectColumn = true;
  QString ObjectColumn;
  QString PrimitiveColumn;

  // The object's id and number (with an object column), the primitive and the ordinal; into
  // made, when given (a MakeLink of this table, owned by it then), else a new link.
  TkvPolDBLink* AddLink(TkvDBItem* object, const QString& primitiveID, int32_t ordinal, int32_t primitiveIndex,
                        TkvPolDBLink* made = nullptr);
  // A link of the table's kind, not added: the caller's until AddLink takes it.
  TkvPolDBLink* MakeLink() { return CreateLink(); }

  void WriteRows(TpqBinaryWriter& writer) override;
  // A failed read raises (the links read so far stay; the caller's load fails).
  void Load() override;
  // One link per row of the select's layout.
  void ReadRows(TpqBinaryReader& reader) override;

protected:
  virtual TkvPolDBLink* CreateLink() { return new TkvPolDBLink(this); }
  // The fields of a downloaded row.
  virtual int RowFieldCount() const = 0;
  virtual void ReadLink(TkvPolDBLink* link, const TpqFieldSet& fields) = 0;
  virtual void WriteLink(TkvPolDBLink* link, TpqBinaryWriter& writer) = 0;
  // Ids go out as GUIDs; an empty one as the nil GUID, never NULL.
  static void WriteID(TpqBinaryWriter& writer, const QString& id);
  static QString ReadID(const TpqField& field);
  TkvPolDBLink* NewLink();
};

class TkvPolVertexLinkTable : public TkvPolDBLinkTable {
public:
  TkvPolVertexLinkTable();

  // Nothing for none.
  TkvPolDBLink* AddVertexLink(TkvDBItem* object, TkvPolDBVertex* vertex, int32_t ordinal);
  // One object's links (every link without an object column) by ordinal; equal ordinals
  // keep their table order.
  void GetObjectLinks(const QString& objectID, std::vector<TkvPolDBLink*>& into) const;
  // Every object's links as GetObjectLinks gives them, by lower-case object id, in one pass.
  QHash<QString, std::vector<TkvPolDBLink*>> GroupObjectLinks() const;
  // A root "RudodedTable" with an "Items" child: its records; otherwise nothing.
  void LoadFromXMLDocument(TkvXMLDocument* document);
  void LoadFromXMLNode(TkvXMLNode* node);

  void GetColumnNames(QStringList& names, bool upload) override;

protected:
  int RowFieldCount() const override { return HasObjectColumn ? 4 : 3; }
  void ReadLink(TkvPolDBLink* link, const TpqFieldSet& fields) override;
  void WriteLink(TkvPolDBLink* link, TpqBinaryWriter& writer) override;
};

class TkvPolTriangleLinkTable : public TkvPolDBLinkTable {
public:
  TkvPolTriangleLinkTable();

  // Not owned.
  TkvPolTriangleTable* TriangleTable = nullptr;

  TkvPolDBLink* AddTriangleLink(TkvDBItem* object, TkvPolDBTriangle* triangle, TkvPolDBLink* made = nullptr);

  void GetColumnNames(QStringList& names, bool upload) override;

protected:
  TkvPolDBLink* CreateLink() override { return new TkvPolTriangleLink(this); }
  int RowFieldCount() const override { return HasObjectColumn ? 3 : 2; }
  void ReadLink(TkvPolDBLink* link, const TpqFieldSet& fields) override;
  void WriteLink(TkvPolDBLink* link, TpqBinaryWriter& writer) override;
};

class TkvPolFaceLinkTable : public TkvPolDBLinkTable {
public:
  TkvPolFaceLinkTable();

  // Not owned.
  TkvPolFaceTable* FaceTable = nullptr;

  // Null for none.
  TkvPolDBLink* AddFaceLink(TkvDBItem* object, TkvPolFace* face);
  // Every object of the table gets the faces its links name: faceListOf gives an object's
  // face list (null for an object without solid), which is emptied first.
  void DistributeFaces(TkvTable* objects, const std::function<std::vector<TkvPolFace*>*(TkvDBItem*)>& faceListOf);

  void GetColumnNames(QStringList& names, bool upload) override;

protected:
  TkvPolDBLink* CreateLink() override { return new TkvPolFaceLink(this); }
  // A descendant reading more columns says so here.
  int RowFieldCount() const override { return 4; }
  // Resolves the face at once: a missing face fails the load.
  void ReadLink(TkvPolDBLink* link, const TpqFieldSet& fields) override;
  void WriteLink(TkvPolDBLink* link, TpqBinaryWriter& writer) override;
};

// The link tables of one drawing-object kind on the server.
struct TkvPolLinkTableNames {
  const char* Table;
  const char* ObjectColumn;  // null: a single owner
  const char* Select;
};
// Vertex, triangle and face tables of a kind key ("rooms", "embrasures", "removed_volume",
// "plots", "ventilation", "obstacles", "fire", "free_volume"); a kind without such links
// has null names.
struct TkvPolKindLinkNames {
  TkvPolLinkTableNames Vertices, Triangles, Faces;
};
const TkvPolKindLinkNames* KvPolKindLinkNames(const QString& kind);
// Gives the table its names with the schema filled in.
void KvPolApplyLinkNames(TkvPolDBLinkTable* table, const TkvPolLinkTableNames& names, const QString& schema);
