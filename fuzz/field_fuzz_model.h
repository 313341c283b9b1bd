#pragma once
// The small 3D model the field targets read rows against: five vertices, three triangles
// and two faces with fixed ids (the seed corpus was stored from a model with these ids).

#include <QString>

#include <cstddef>
#include <cstdint>

#include "db/kv_pqbinaryreader.h"
#include "models/field/primitives/kv_polprims.h"
#include "platform/sysutils.h"

namespace kvfuzz {

// Vertices 1..5, triangles 11..13, faces 21..22.
inline QString FieldId(int n) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); }

struct TFieldModel {
  TkvPolVertexTable Vertices;
  TkvPolTriangleTable Triangles;
  TkvPolFaceTable Faces{QStringLiteral("s")};

  TFieldModel() {
    Triangles.VertexTable = Faces.VertexTable = &Vertices;
    const double points[5][3] = {{0, 0, 0}, {4, 0, 0}, {4, 3, 0}, {0, 3, 0}, {0, 0, 2.5}};
    for (int i = 0; i < 5; ++i)
      Vertices.AddVertex({points[i][0], points[i][1], points[i][2]}, false)->SetGUID(TextToGUID(FieldId(i + 1)));
    const int corners[3][3] = {{0, 2, 1}, {0, 3, 2}, {0, 1, 4}};
    for (int i = 0; i < 3; ++i)
      Triangles.AddTriangle(Vertices[corners[i][0]], Vertices[corners[i][1]], Vertices[corners[i][2]], 1)
          ->SetIDText(FieldId(11 + i));
    for (int i = 0; i < 2; ++i) {
      auto* face = new TkvPolFace();
      face->SetIDText(FieldId(21 + i));
      Faces.AddFace(face);
    }
  }
  ~TFieldModel() { Faces.Clear(); }
};

template <class F>
void TryField(F&& f) {
  try {
    f();
  } catch (const Exception&) {
  }
}

// The rows of one COPY stream in memory into the list; only the system's Exception may
// come out.
inline void ReadField(TkvPolDBList& list, const uint8_t* data, size_t size) {
  TpqBinaryReader reader;
  reader.StartBuffer(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  TryField([&] { list.ReadRows(reader); });
}

}  // namespace kvfuzz
