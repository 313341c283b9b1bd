// The lists and link tables read from COPY bytes in memory through the same row readers a
// download uses: rows land as from the server, and damaged bytes raise instead of reading
// past a row or loading part of a model as a whole one.

#include "models/field/primitives/kv_pollinks.h"

#include "db/kv_pqbinaryreader.h"
#include "kv_polcopy_testutil.h"
#include "support/kv_test_errors.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace polcopybytes_test {

using kvtest::CopyBytes;
using kvtest::ErrorOf;

// Pads n with zeros to twelve decimal digits, so Id(10) ends in 000000000010. Loaded ids are
// compared with this text as it stands, so its form has to match the one the tables give back.
QString Id(int n) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); }

// Runs one stream through the list's own row reader. A temporary passed as bytes lives until the
// call ends, so the pointer given to the reader stays valid for the whole read.
void Feed(TkvPolDBList& list, const QByteArray& bytes) {
  TpqBinaryReader reader;
  reader.StartBuffer(bytes.constData(), bytes.size());
  list.ReadRows(reader);
}

// Three vertices with ids 1..3; a triangle 10 over them; a face 20.
struct TModel {
  TkvPolVertexTable Vertices;
  TkvPolTriangleTable Triangles;
  TkvPolFaceTable Faces{QStringLiteral("s")};
  // Triangle and outline rows name vertices by number, so both tables need the vertex table before
  // any of their rows are read.
  TModel() { Triangles.VertexTable = Faces.VertexTable = &Vertices; }
  // Runs before any member is destroyed, so the faces are emptied while the vertices they point to
  // still exist.
  ~TModel() { Faces.Clear(); }
  // The order counts: triangles, faces and outlines refer to vertices loaded before them, and
  // outline rows also need their face.
  void Fill() {
    CopyBytes v;
    // The fields are id, number, X, Y and Z; the third vertex has NULL for X.
    v.Row(5).Uuid(Id(1)).Int(0).Real(0).Real(0).Real(0);
    v.Row(5).Uuid(Id(2)).Int(1).Real(4).Real(0).Real(0);
    v.Row(5).Uuid(Id(3)).Int(2).Null().Real(3).Real(2.5);
    Feed(Vertices, v.End().Bytes());
    // After id, number, type and face id come three vertex numbers. Here they are 2, 0, 1, so
    // corner 0 is Vertices[2] and corner 2 is Vertices[1].
    Feed(Triangles, CopyBytes().Row(7).Uuid(Id(10)).Int(0).Int(5).Uuid(Id(20)).Int(2).Int(0).Int(1).End().Bytes());
    // The last field is the length of the outline, here 3, which bounds the positions the outline
    // rows may use.
    Feed(Faces, CopyBytes().Row(4).Uuid(Id(20)).Int(0).Int(5).Int(3).End().Bytes());
    // An outline row holds the face's id and number, the vertex's id and number, and the position
    // in the outline.
    CopyBytes o;
    // out of order: the position places them
    o.Row(5).Uuid(Id(20)).Int(0).Uuid(Id(3)).Int(2).Int(2);
    o.Row(5).Uuid(Id(20)).Int(0).Uuid(Id(1)).Int(0).Int(0);
    o.Row(5).Uuid(Id(20)).Int(0).Uuid(Id(2)).Int(1).Int(1);
    TpqBinaryReader reader;
    // Kept in a local, because the reader works from a bare pointer until ReadOutlineRows is done.
    const QByteArray bytes = o.End().Bytes();
    reader.StartBuffer(bytes.constData(), bytes.size());
    Faces.ReadOutlineRows(reader);
  }
};

TEST(PolCopyBytes, RowsFromMemoryLandAsFromTheServer) {
  TModel m;
  m.Fill();
  ASSERT_EQ(m.Vertices.Count(), 3);
  EXPECT_EQ(m.Vertices[2]->GetIDText(), Id(3));
  EXPECT_EQ(m.Vertices[2]->GetPoint().X, 1e-300) << "a NULL coordinate";
  EXPECT_EQ(m.Vertices[2]->GetPoint().Z, 2.5);
  ASSERT_EQ(m.Triangles.Count(), 1);
  EXPECT_EQ(m.Triangles[0]->IDText(), Id(10));
  EXPECT_EQ(m.Triangles[0]->FaceID, Id(20));
  EXPECT_EQ(m.Triangles[0]->Type(), 5);
  EXPECT_EQ(m.Triangles[0]->Vertex(0), m.Vertices[2]);
  EXPECT_EQ(m.Triangles[0]->Vertex(2), m.Vertices[1]);
  ASSERT_EQ(m.Faces.Count(), 1);
  ASSERT_EQ(m.Faces[0]->Outline.Count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(m.Faces[0]->Outline[i], m.Vertices[i]);

  // every link kind, with and without the object column
  TkvPolVertexLinkTable vertexLinks;
  Feed(vertexLinks, CopyBytes().Row(4).Uuid(Id(90)).Uuid(Id(2)).Int(1).Int(7).End().Bytes());
  ASSERT_EQ(vertexLinks.Count(), 1);
  EXPECT_EQ(vertexLinks[0]->ObjectID, Id(90));
  EXPECT_EQ(vertexLinks[0]->PrimitiveID, Id(2));
  EXPECT_EQ(vertexLinks[0]->PrimitiveIndex, 1);
  EXPECT_EQ(vertexLinks[0]->Ordinal, 7);
  TkvPolVertexLinkTable fireLinks;
  // Set before feeding: without the object column a row has three fields instead of four, and the
  // object id stays empty.
  fireLinks.HasObjectColumn = false;
  Feed(fireLinks, CopyBytes().Row(3).Uuid(Id(3)).Int(2).Int(0).End().Bytes());
  ASSERT_EQ(fireLinks.Count(), 1);
  EXPECT_EQ(fireLinks[0]->ObjectID, QString());
  EXPECT_EQ(fireLinks[0]->PrimitiveIndex, 2);
  TkvPolTriangleLinkTable triangleLinks;
  triangleLinks.TriangleTable = &m.Triangles;
  // A triangle link has no ordinal: its fields are the object's id, the triangle's id and the
  // triangle's number.
  Feed(triangleLinks, CopyBytes().Row(3).Uuid(Id(90)).Uuid(Id(10)).Int(0).End().Bytes());
  ASSERT_EQ(triangleLinks.Count(), 1);
  EXPECT_EQ(static_cast<TkvPolTriangleLink*>(triangleLinks[0])->GetTriangle(), m.Triangles[0]);
  TkvPolFaceLinkTable faceLinks;
  faceLinks.FaceTable = &m.Faces;
  // Here the object's number, 3, stands between the two ids, and the face's number comes last.
  Feed(faceLinks, CopyBytes().Row(4).Uuid(Id(90)).Int(3).Uuid(Id(20)).Int(0).End().Bytes());
  ASSERT_EQ(faceLinks.Count(), 1);
  EXPECT_EQ(faceLinks[0]->ObjectIndex, 3);
  EXPECT_EQ(static_cast<TkvPolFaceLink*>(faceLinks[0])->GetFace(), m.Faces[0]);
}

TEST(PolCopyBytes, DamagedBytesRaiseAndNothingIsReadPastARow) {
  TModel m;
  m.Fill();
  TkvPolVertexLinkTable vertexLinks;
  TkvPolTriangleLinkTable triangleLinks;
  TkvPolFaceLinkTable faceLinks;
  faceLinks.FaceTable = &m.Faces;
  // Outline rows have a reader of their own, so Feed, which calls ReadRows, can't take them.
  auto outlines = [&](const QByteArray& bytes) {
    TpqBinaryReader reader;
    reader.StartBuffer(bytes.constData(), bytes.size());
    m.Faces.ReadOutlineRows(reader);
  };
  // The row announces five fields and stops after the third, with no trailer. Cutting three more
  // bytes leaves five of the last number's eight, so the data ends inside a field.
  const QByteArray cut = CopyBytes().Row(5).Uuid(Id(4)).Int(3).Real(1).Bytes();
  struct Case {
    const char* Name;
    std::function<void()> Read;
    QString Message;
  } const cases[] = {
      {"a vertex row short of fields",
       [&] { Feed(m.Vertices, CopyBytes().Row(3).Uuid(Id(4)).Int(3).Real(1).End().Bytes()); },
       "TkvPolVertexTable: Ошибка в бинарных данных: недопустимое количество полей 3"},
      {"a vertex row cut inside a field", [&] { Feed(m.Vertices, cut.left(cut.size() - 3)); },
       "TkvPolVertexTable: Ошибка в бинарных данных"},
      {"an id of four bytes",
       [&] { Feed(m.Vertices, CopyBytes().Row(5).Int(1).Int(3).Real(1).Real(1).Real(1).End().Bytes()); },
       "Ошибка в бинарных данных: длина поля 4 не соответствует типу 'uuid'"},
      {"a triangle over a vertex past the table",
       [&] { Feed(m.Triangles, CopyBytes().Row(7).Uuid(Id(11)).Int(1).Int(5).Null().Int(0).Int(1).Int(7).End().Bytes()); },
       "Индекс списка вне границ (7)"},
      {"a face of a negative length",
       [&] { Feed(m.Faces, CopyBytes().Row(4).Uuid(Id(21)).Int(1).Int(5).Int(-2).End().Bytes()); },
       QStringLiteral("Ошибочное число вершин грани -2 (id: %1)").arg(Id(21))},
      {"an outline row short of its position",
       [&] { outlines(CopyBytes().Row(4).Uuid(Id(20)).Int(0).Uuid(Id(1)).Int(0).End().Bytes()); },
       "TkvPolFaceTable: Ошибка в бинарных данных: недопустимое количество полей 4"},
      {"a vertex link without its object column where one is expected",
       [&] { Feed(vertexLinks, CopyBytes().Row(3).Uuid(Id(3)).Int(2).Int(0).End().Bytes()); },
       "TkvPolVertexLinkTable: Ошибка в бинарных данных: недопустимое количество полей 3"},
      {"a triangle link of the primitive alone",
       [&] { Feed(triangleLinks, CopyBytes().Row(1).Uuid(Id(10)).End().Bytes()); },
       "TkvPolTriangleLinkTable: Ошибка в бинарных данных: недопустимое количество полей 1"},
      {"a face link without the face's number",
       [&] { Feed(faceLinks, CopyBytes().Row(3).Uuid(Id(90)).Int(0).Uuid(Id(20)).End().Bytes()); },
       "TkvPolFaceLinkTable: Ошибка в бинарных данных: недопустимое количество полей 3"},
  };
  // The cases share one model, and a failed read may leave its row behind. Vertex number 7 is out
  // of range even so: three loaded vertices and three damaged vertex rows make six at most.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ErrorOf(c.Read), c.Message);
  }
}

// Outline positions of a face of three vertices as stored, checked or, when asked, repaired:
// a position outside 0..2 or taken twice raises; repaired, a row goes to the first free slot
// only when no filled slot follows it and the face has room.
TEST(PolCopyBytes, FaceVertexOrdinalsCheckedOrRepaired) {
  // To trace a repair, take positions -1, 0, 1: vertex 1 goes to free slot 0, vertex 2 finds 0
  // taken and moves to 1, vertex 3 finds 1 taken and moves to 2. With 0, 2, 0 the third row's only
  // free slot is 1, but slot 2 after it is filled, so vertex 3 is dropped.
  struct TCase {
    const char* Name;
    bool Repair;
    std::vector<int> Positions;  // of vertices 1, 2, 3, then 1 again, in row order
    std::vector<int> Outline;    // vertex numbers in place order (when no error)
    int BadRow;                  // the row whose position raises; -1: none
  };
  const TCase cases[] = {
      {"in order", false, {0, 1, 2}, {1, 2, 3}, -1},
      {"out of order", false, {2, 0, 1}, {2, 3, 1}, -1},
      {"negative", false, {0, -1, 2}, {}, 1},
      {"at the length", false, {0, 1, 3}, {}, 2},
      {"taken twice", false, {0, 0, 2}, {}, 1},
      {"taken twice, repaired", true, {0, 0, 2}, {1, 2, 3}, -1},
      {"at the length, repaired", true, {0, 1, 3}, {1, 2, 3}, -1},
      {"negative first, repaired", true, {-1, 0, 1}, {1, 2, 3}, -1},
      {"a filled slot follows the free one", true, {0, 2, 0}, {1, 2}, -1},
      {"no room left", true, {0, 1, 2, 0}, {1, 2, 3}, -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TModel m;
    m.Fill();
    // Fill has already read a whole outline for this face. The read below must start it afresh, or
    // even the case in order would find its positions taken.
    m.Faces.RepairOrdinals = c.Repair;
    CopyBytes o;
    for (size_t k = 0; k < c.Positions.size(); ++k) {
      // The fourth row, k = 3, wraps round to vertex 1.
      const int vertex = int(k % 3);
      o.Row(5).Uuid(Id(20)).Int(0).Uuid(Id(vertex + 1)).Int(vertex).Int(c.Positions[k]);
    }
    const QByteArray bytes = o.End().Bytes();
    const QString error = ErrorOf([&] {
      TpqBinaryReader reader;
      reader.StartBuffer(bytes.constData(), bytes.size());
      m.Faces.ReadOutlineRows(reader);
    });
    if (c.BadRow >= 0) {
      // The message names the position as sent and the vertex of that row: for the case at the
      // length, row 2 gives position 3 and Id(3).
      EXPECT_EQ(error, QStringLiteral("Ошибочный порядковый номер %1 вершины грани (id: %2)")
                           .arg(c.Positions[size_t(c.BadRow)])
                           .arg(Id(c.BadRow % 3 + 1)));
      continue;
    }
    // ErrorOf answers this text when nothing was thrown.
    ASSERT_EQ(error, QStringLiteral("<no error>"));
    std::vector<int> outline;
    // Turns the outline back into vertex numbers by comparing pointers; a slot that holds none of
    // the three vertices adds nothing to the result.
    for (int i = 0; i < m.Faces[0]->Outline.Count(); ++i)
      for (int v = 0; v < 3; ++v)
        if (m.Faces[0]->Outline[i] == m.Vertices[v]) outline.push_back(v + 1);
    EXPECT_EQ(outline, c.Outline);
  }
}

}  // namespace polcopybytes_test
