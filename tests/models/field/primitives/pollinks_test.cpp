// Links of drawing objects to the 3D primitives without a server: an object's outline in
// ordinal order, links resolved by number and checked by id, faces handed to their objects.

#include "models/field/primitives/kv_pollinks.h"

#include "core/kv_log.h"
#include "db/kv_dbitem.h"
#include "db/kv_table.h"
#include "support/kv_test_errors.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace pollinks_test {

using kvtest::ErrorOf;

// Pads the number with zeros to the twelve digits of a GUID's last group, so Id(77) ends in
// 000000000077 and two ids sort as their numbers do.
QString Id(int n) { return QStringLiteral("00000000-0000-0000-0000-%1").arg(n, 12, 10, QLatin1Char('0')); }

TEST(PolLinks, ObjectLinksComeInOrdinalOrderAndEqualOnesKeepTheirPlace) {
  TkvPolVertexLinkTable links;
  const QString a = Id(1), b = Id(2);
  // The rows mix two objects and place a3 ahead of both links with ordinal 2, so insertion order
  // alone cannot give the expected result. a2 and a2' share an ordinal, which makes them the pair
  // that shows whether the sort is stable.
  struct {
    QString object;
    int ordinal;
    const char* name;
  } const rows[] = {{a, 0, "a0"}, {b, 0, "b0"}, {a, 1, "a1"}, {a, 3, "a3"}, {a, 2, "a2"}, {a, 2, "a2'"}, {b, 1, "b1"}};
  for (const auto& row : rows) {
    // The row's name goes in as the primitive id, so the names helper below can print an order by
    // reading PrimitiveID. No object is passed, hence the object id is set by hand on the next
    // line.
    TkvPolDBLink* link = links.AddLink(nullptr, QString::fromUtf8(row.name), row.ordinal, -1);
    link->ObjectID = row.object;
  }
  auto names = [](const std::vector<TkvPolDBLink*>& list) {
    QStringList out;
    for (TkvPolDBLink* link : list) out << link->PrimitiveID;
    return out.join(QLatin1Char(' '));
  };
  // One vector serves both GetObjectLinks calls. The second is expected to give 7 entries and not
  // 5 + 7, so the method replaces what the list held.
  std::vector<TkvPolDBLink*> list;
  links.GetObjectLinks(a.toUpper(), list);
  EXPECT_EQ(names(list), "a0 a1 a2 a2' a3");
  // grouped in one pass alike
  const auto groups = links.GroupObjectLinks();
  EXPECT_EQ(names(groups.value(a)), "a0 a1 a2 a2' a3");
  EXPECT_EQ(names(groups.value(b)), "b0 b1");
  // without an object column every link belongs to the one owner
  links.HasObjectColumn = false;
  links.GetObjectLinks(QString(), list);
  // The five links of a and the two of b are now one list. It is still sorted by ordinal, so it
  // starts at 0 and ends with a3, the single link with ordinal 3.
  EXPECT_EQ(list.size(), 7u);
  EXPECT_EQ(list.front()->Ordinal, 0);
  EXPECT_EQ(list.back()->Ordinal, 3);
  QStringList columns;
  links.GetColumnNames(columns, true);
  EXPECT_EQ(columns.join(QLatin1Char(',')), "id_vertex,ordinal_number");
}

TEST(PolLinks, LinksNameTheirPrimitivesAndAreResolvedByNumberAndId) {
  TkvPolVertexTable vertices;
  TkvPolTriangleTable triangles;
  TkvPolFaceTable faces{QStringLiteral("s")};
  // Merging is off, so the loop makes three vertices, numbered 0 to 2.
  for (int i = 0; i < 3; ++i) vertices.AddVertex({double(i), 0, 0}, false);
  auto* t = triangles.AddTriangle(vertices[0], vertices[1], vertices[2], 0);
  for (int i = 0; i < 3; ++i) faces.AddFace(new TkvPolFace());

  TkvPolVertexLinkTable vertexLinks;
  // A link to a missing vertex is refused with a null result instead of being stored, so the two
  // links added next take positions 0 and 1.
  EXPECT_EQ(vertexLinks.AddVertexLink(nullptr, nullptr, 0), nullptr);
  vertexLinks.AddVertexLink(nullptr, vertices[2], 0);
  vertexLinks.AddVertexLink(nullptr, vertices[0], 1);
  std::vector<TkvPolDBVertex*> found;
  // The result follows the order of the links, not of the vertex table: the link to vertex 2 was
  // added first, so vertex 2 comes out first.
  vertices.CollectLinkedVertices(&vertexLinks, vertexLinks.Items(), found);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], vertices[2]);
  // a position past the table or a vertex numbered otherwise names the link table
  vertexLinks.TableName = QStringLiteral("s.tbl_rooms_vertices_2d_c");
  // The table holds three vertices, so nothing stands at position 9. That is why the message shows
  // an empty vertex id and index -1 beside the link's own 9.
  vertexLinks[1]->PrimitiveIndex = 9;
  EXPECT_EQ(ErrorOf([&] { vertices.CollectLinkedVertices(&vertexLinks, vertexLinks.Items(), found); }),
            "Таблица s.tbl_rooms_vertices_2d_c\r\nОшибочный индекс вершины.\r\nVertex Id=\r\nVertex Index=-1\r\nLink Index=9");

  TkvPolTriangleLinkTable triangleLinks;
  // A link finds its triangle through the TriangleTable of the list that holds it. Until that is
  // set further down, GetTriangle can only raise an error.
  auto* link = static_cast<TkvPolTriangleLink*>(triangleLinks.AddTriangleLink(nullptr, t));
  EXPECT_EQ(ErrorOf([&] { link->GetTriangle(); }),
            "Таблица ссылок на треугольники не связана с таблицей треугольников.");
  triangleLinks.TriangleTable = &triangles;
  EXPECT_EQ(link->GetTriangle(), t);
  std::vector<TkvPolDBTriangle*> linked;
  // There is one triangle, so 4 is past the end. The link was still made for t, yet a wrong number
  // is an error here; the face link below falls back to its id instead.
  triangleLinks[0]->PrimitiveIndex = 4;
  EXPECT_EQ(ErrorOf([&] { triangles.CollectLinkedTriangles(QString(), &triangleLinks, linked); }),
            "Несоответствие индекса треугольника и ссылки на него.");

  TkvPolFaceLinkTable faceLinks;
  EXPECT_EQ(faceLinks.AddFaceLink(nullptr, nullptr), nullptr);
  auto* faceLink = static_cast<TkvPolFaceLink*>(faceLinks.AddFaceLink(nullptr, faces[1]));
  EXPECT_EQ(ErrorOf([&] { faceLink->GetFace(); }), "Таблица ссылок на грани не связана с таблицей граней.");
  faceLinks.FaceTable = &faces;
  // the face at the link's number has that number but another id: one log record, then
  // the face is found by its id
  faceLink->PrimitiveIndex = 2;
  // Counts the log records of this one message and deletes them as it goes, so a second call sees
  // just what was logged in between. Other records stay in the log.
  auto records = [] {
    int n = 0;
    for (TkvLogRecord& record : KvLog()->CollectFiles({}, 100000))
      if (record.LoadFile() && record.Message.startsWith(QStringLiteral("Ошибочная ссылка на грань: "))) {
        ++n;
        record.DeleteFile();
      }
    return n;
  };
  // The result is dropped on purpose: this call clears records left by earlier runs, so the count
  // of 1 below belongs to the GetFace call alone.
  records();
  EXPECT_EQ(faceLink->GetFace(), faces[1]);
  EXPECT_EQ(records(), 1);
  QStringList columns;
  faceLinks.HasObjectColumn = false;
  faceLinks.GetColumnNames(columns, true);
  EXPECT_EQ(columns.join(QLatin1Char(',')), "id_object,id_face") << "a face link always names its object";
}

TEST(PolLinks, FacesGoToTheObjectsTheirLinksName) {
  // toVirtual is a bit position, not a mask, so it has to be shifted before it joins the default
  // options.
  auto objects = TkvTable::Create<TkvTable>(nullptr, TkvTable::DefaultOptions | (1u << TkvTable::toVirtual), nullptr);
  TkvDBItem* first = objects->AddItem();
  TkvDBItem* second = objects->AddItem();
  first->SetID(Id(1));
  second->SetID(Id(2));
  TkvPolFaceTable faces{QStringLiteral("s")};
  for (int i = 0; i < 4; ++i) faces.AddFace(new TkvPolFace());
  TkvPolFaceLinkTable links;
  links.FaceTable = &faces;
  links.AddFaceLink(first, faces[0]);
  links.AddFaceLink(first, faces[1]);
  links.AddFaceLink(second, faces[2]);
  // The id matches neither object, so faces[3] must end up in no list, and the unknown id must not
  // stop the other links from being handed out.
  links.AddFaceLink(nullptr, faces[3])->ObjectID = Id(77);  // an object that is not there
  std::map<TkvDBItem*, std::vector<TkvPolFace*>> lists;
  lists[first].push_back(faces[3]);  // emptied first
  // The callback hands out addresses of map entries. std::map does not move its entries when
  // others are inserted, so a pointer given for the first object stays valid while the second
  // one's list is created.
  links.DistributeFaces(objects.get(), [&](TkvDBItem* object) { return &lists[object]; });
  EXPECT_EQ(lists[first], (std::vector<TkvPolFace*>{faces[0], faces[1]}));
  EXPECT_EQ(lists[second], (std::vector<TkvPolFace*>{faces[2]}));
}

TEST(PolLinks, EveryKindHasItsServerNames) {
  struct {
    const char* kind;
    bool vertices, triangles, faces, objectColumn;
  } const kinds[] = {
      {"rooms", true, true, true, true},          {"embrasures", true, true, true, true},
      {"removed_volume", true, false, false, true}, {"plots", true, true, true, true},
      {"ventilation", true, true, true, true},    {"obstacles", true, true, true, true},
      {"fire", true, true, false, false},         {"free_volume", false, true, false, false},
  };
  int tables = 0;
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.kind);
    const TkvPolKindLinkNames* names = KvPolKindLinkNames(QString::fromUtf8(k.kind));
    // Has to be an ASSERT, since the lines below read through the pointer.
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(names->Vertices.Table != nullptr, k.vertices);
    EXPECT_EQ(names->Triangles.Table != nullptr, k.triangles);
    EXPECT_EQ(names->Faces.Table != nullptr, k.faces);
    // Each flag adds 0 or 1: 7 kinds have vertices, 7 have triangles and 5 have faces, which makes
    // the 19 expected after the loop. A table added to a kind changes its row and that total.
    tables += k.vertices + k.triangles + k.faces;
  }
  EXPECT_EQ(tables, 19);
  TkvPolFaceLinkTable rooms;
  // Applying the names puts the schema in front of the table name and replaces the generic
  // id_object column with the kind's own, here id_room.
  KvPolApplyLinkNames(&rooms, KvPolKindLinkNames(QStringLiteral("rooms"))->Faces, QStringLiteral("sh_computing_field"));
  EXPECT_EQ(rooms.TableName, "sh_computing_field.tbl_rooms_faces_c");
  EXPECT_EQ(rooms.GetColumnList(), "id_room,id_face");
}

}  // namespace pollinks_test
