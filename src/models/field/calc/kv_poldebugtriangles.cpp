/*
 * Loads triangles in threes from a binary stream, one to each of three parallel lists, so that
 * equal indexes come from the same group of the file. A load empties the object first, fills the
 * vertex list and triangle lists together and empties them again on failure. Drawing walks the
 * triangle lists, the bounds walk the vertex list, and the comparison pairs the first two lists by
 * index.
 */
#include "models/field/calc/kv_poldebugtriangles.h"

#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_primitives.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/objects/solids/kv_object3d.h"
#include "platform/sysutils.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kv_poldebugtriangles_impl {

const QString sBadFile = QStringLiteral("Файл треугольников содержит ошибки");
const QString sCannotOpen = QStringLiteral("Невозможно открыть файл \"%1\". %2");

constexpr quint32 kGreen = 0x008000;
constexpr quint32 kBlue = 0xFF0000;
constexpr quint32 kRed = 0x0000FF;
constexpr quint8 kAlpha = 200;

// The byte order is settled on an integer and the bits then copied, so the source needs no
// alignment.
double DoubleAt(const char* bytes) {
  const quint64 bits = qFromLittleEndian<quint64>(bytes);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void DrawList(TkvScene* scene, const TkvTriangleList& list, quint32 colour) {
  scene->SetBrushColorAlpha(colour, kAlpha);
  scene->SetPenColorAlpha(colour, kAlpha);
  for (const TkvTriangle* t : list.Items()) {
    // The loop below reads all three corners through their pointers, so a triangle short of one is
    // passed over.
    if (!t->HasAllVertices()) continue;
    for (const qint32 kind : {kvpTriangles, kvpLineLoop}) {
      scene->BeginPrimitive(kind);
      for (int k = 0; k < 3; ++k) scene->Vertex3DV(t->Vertex(k)->GetValuePtr());
      scene->EndPrimitive();
    }
  }
}

}  // namespace kv_poldebugtriangles_impl

TkvPolDebugTriangles::TkvPolDebugTriangles(TkvGraphicObject* owner) : FOwner(owner) {}

TkvPolDebugTriangles::~TkvPolDebugTriangles() { Clear(); }

void TkvPolDebugTriangles::Clear() {
  FA.Clear(true);
  FB.Clear(true);
  FC.Clear(true);
  FVertices.Clear(true);
}

void TkvPolDebugTriangles::LoadFromFile(const QString& fileName) {
  using namespace kv_poldebugtriangles_impl;
  // Emptied before the open, so that a file that cannot be opened leaves no earlier triangles
  // behind.
  Clear();
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) throw Exception(sCannotOpen.arg(fileName, file.errorString()));
  LoadFromStream(&file);
  if (FOwner) {
    FOwner->Changed();
    FOwner->Invalidate();
  }
}

void TkvPolDebugTriangles::LoadFromStream(QIODevice* stream) {
  using namespace kv_poldebugtriangles_impl;
  Clear();
  try {
    char head[4];
    if (stream->read(head, 4) != 4) throw Exception(sBadFile);
    const qint32 count = qFromLittleEndian<qint32>(head);
    // A sequential device has no usable size or position, so it is asked what it has ready.
    const qint64 rest = stream->isSequential() ? stream->bytesAvailable() : stream->size() - stream->pos();
    // the count decides how much is made: it must be what the file holds
    if (count < 0 || qint64(count) * RecordSize != rest) throw Exception(sBadFile);
    // A count of 7 must be followed by 504 bytes, yet gives 2 groups: 18 vertices and 2 triangles
    // a list, the seventh left unread.
    const int groups = count / 3;
    FVertices.Reserve(groups * 9);
    for (TkvTriangleList* list : {&FA, &FB, &FC}) list->Reserve(groups);
    char group[3 * RecordSize];
    for (int g = 0; g < groups; ++g) {
      if (stream->read(group, sizeof group) != qint64(sizeof group)) throw Exception(sBadFile);
      const char* at = group;
      for (TkvTriangleList* list : {&FA, &FB, &FC}) {
        TkvVertex* corners[3];
        for (TkvVertex*& corner : corners) {
          const TPoint3 p(DoubleAt(at), DoubleAt(at + 8), DoubleAt(at + 16));
          at += 24;
          // Checked before the vertex is made, so a refused point leaves none outside the list.
          if (!std::isfinite(p.X) || !std::isfinite(p.Y) || !std::isfinite(p.Z)) throw Exception(sBadFile);
          corner = new TkvVertex;
          FVertices.AddAt(corner, p);
        }
        list->AddTriangle(new TkvTriangle, corners[0], corners[1], corners[2]);
      }
    }
  } catch (...) {
    Clear();
    throw;
  }
}

void TkvPolDebugTriangles::Draw(TkvScene* scene) {
  using namespace kv_poldebugtriangles_impl;
  scene->PushMatrix();
  try {
    scene->Scale(ScaleX, ScaleY, ScaleZ);
    DrawList(scene, FA, kGreen);
    DrawList(scene, FB, kBlue);
    DrawList(scene, FC, kRed);
  } catch (...) {
    scene->PopMatrix();
    throw;
  }
  scene->PopMatrix();
}

void TkvPolDebugTriangles::AddBounds(TkvBounds& bounds) const {
  for (const TkvVertex* v : FVertices.Items()) bounds.Add(v->GetPoint());
}

// The end is held to the shorter of A and B: with 5 and 3 triangles, -1 as last becomes 4 and then
// 2. An empty list gives an end of -1 and no pass.
void TkvPolDebugTriangles::Compare(int first, int last) {
  if (last < 0) last = FA.Count() - 1;
  const int end = std::min({last, FA.Count() - 1, FB.Count() - 1});
  const auto objectOf = [](const TkvTriangle* t, TkvObject3D& object) {
    object.AddTriangleFromPoints(t->V1()->GetPoint(), t->V2()->GetPoint(), t->V3()->GetPoint());
    object.UpdateBounds();
  };
  for (int i = std::max(first, 0); i <= end; ++i) {
    TkvObject3D a;
    TkvObject3D b;
    objectOf(FA[i], a);
    objectOf(FB[i], b);
    a.SplitBy(&b);
  }
}
