// The lists and link tables read from COPY bytes in memory through the same row readers a
// download uses: rows land as from the server, and damaged bytes raise instead of reading
// past a row or loading part of a model as a whole one.

#include "models/field/primitives/kv_pollinks.h"

#include "db/kv_pqbinaryreader.h"
#include "kv_polcopy_testutil.h"
#include "support/kv_test_errors.h"

#include <gtest/gtest.h>

#include <functional>

namespace polcopybytes_test {

using kvtest::CopyBytes;
using kvtest::ErrorOf;

QString Id(int n) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); }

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
  TModel() { Triangles.VertexTable = Faces.VertexTable = &Vertices; }
  ~TModel() { Faces.Clear(); }
  void Fill() {
    CopyBytes v;
    v.Row(5).Uuid(Id(1)).Int(0).Real(0).Real(0).Real(0);
    v.Row(5).Uuid(Id(2)).Int(1).Real(4).Real(0).Real(0);
    v.Row(5).Uuid(Id(3)).Int(2).Null().Real(3).Real(2.5);
    Feed(Vertices, v.End().Bytes());
    Feed(Triangles, CopyBytes().Row(7).Uuid(Id(10)).Int(0).Int(5).Uuid(Id(20)).Int(2).Int(0).Int(1).End().Bytes());
    Feed(Faces, CopyBytes().Row(4).Uuid(Id(20)).Int(0).Int(5).Int(3).End().Bytes());
    CopyBytes o;
    // out of order: the position places them
    o.Row(5).Uuid(Id(20)).Int(0).Uuid(Id(3)).Int(2).Int(2);
    o.Row(5).Uuid(Id(20)).Int(0).Uuid(Id(1)).Int(0).Int(0);
    o.Row(5).Uuid(Id(20)).Int(0).Uuid(Id(2)).Int(1).Int(1);
    TpqBinaryReader reader;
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
  fireLinks.HasObjectColumn = false;
  Feed(fireLinks, CopyBytes().Row(3).Uuid(Id(3)).Int(2).Int(0).End().Bytes());
  ASSERT_EQ(fireLinks.Count(), 1);
  EXPECT_EQ(fireLinks[0]->ObjectID, QString());
  EXPECT_EQ(fireLinks[0]->PrimitiveIndex, 2);
  TkvPolTriangleLinkTable triangleLinks;
  triangleLinks.TriangleTable = &m.Triangles;
  Feed(triangleLinks, CopyBytes().Row(3).Uuid(Id(90)).Uuid(Id(10)).Int(0).End().Bytes());
  ASSERT_EQ(triangleLinks.Count(), 1);
  EXPECT_EQ(static_cast<TkvPolTriangleLink*>(triangleLinks[0])->GetTriangle(), m.Triangles[0]);
  TkvPolFaceLinkTable faceLinks;
  faceLinks.FaceTable = &m.Faces;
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
  auto outlines = [&](const QByteArray& bytes) {
    TpqBinaryReader reader;
    reader.StartBuffer(bytes.constData(), bytes.size());
    m.Faces.ReadOutlineRows(reader);
  };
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ErrorOf(c.Read), c.Message);
  }
}

}  // namespace polcopybytes_test
