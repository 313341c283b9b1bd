/*
 * Cuts a solid mesh by another: statuses are reset, the meshes are split and classified as asked,
 * and triangles are then dropped, copied over or retyped by status. The cuts raise MeshChanged and
 * FacesStale, which face building reads to decide whether to run. ReferenceTriangleCount carries
 * the mesh size from one merge check to the next, so fragments are merged only after large growth.
 * Apertures take two steps: a cut marks triangles and sets AperturePending, and
 * RemoveApertureTriangles deletes them afterwards.
 */
#include "models/field/modeller/kv_polcuts.h"

#include "models/field/modeller/kv_polfaces.h"

#include <algorithm>

namespace {

// Triangle counts beyond this multiple of the last check merge split triangles back.
constexpr int OptimizeGrowth = 5;

}  // namespace

bool TkvPolSolidCutter::Intersect(TkvObject3D* other, bool splitSelf, bool splitOther, bool classifySelf,
                                  bool classifyOther) {
  if (FSolid.IsEmpty() || !other || other->Triangles().Count() == 0) return false;
  TkvPolObject3D* self = FSolid.GetObject3D();
  // The overlap test reads both boxes, so they are refreshed first; disjoint boxes end the call
  // before any status is touched.
  self->UpdateBounds();
  other->UpdateBounds();
  if (!self->Bounds().Intersects(other->Bounds())) return false;
  self->Vertices().ResetStatuses();
  self->Triangles().ResetStatuses();
  other->Vertices().ResetStatuses();
  other->Triangles().ResetStatuses();
  if (splitSelf) {
    if (!self->SplitBy(other)) return false;
    FSolid.MeshChanged = true;
    FSolid.FacesStale = true;
  }
  // Classifying follows the split of self, so that it judges the fragments instead of triangles
  // that still cross the other surface.
  if (classifySelf) self->ClassifyAgainst(other);
  if (splitOther && !other->SplitBy(self)) return false;
  if (classifyOther) other->ClassifyAgainst(self);
  return true;
}

void TkvPolSolidCutter::Subtract(TkvPolSolidMesh& other) {
  // Taken before the split, so that CheckOptimize measures growth against the uncut mesh.
  if (FSolid.ReferenceTriangleCount == 0) FSolid.ReferenceTriangleCount = FSolid.Triangles().Count();
  if (!Intersect(other.GetObject3D(), true, true, true, true)) return;
  other.MeshChanged = true;
  other.FacesStale = true;
  other.ClearFaces();
  // Filtering comes before adding: it runs over the whole list and would judge the added triangles
  // by their own status too.
  KeepTrianglesWithStatus({kvsOutside, kvsOpposite});
  AddTrianglesOfStatus(other.Triangles(), kvsInside, true);
  CheckOptimize();
}

void TkvPolSolidCutter::ClipByVolume(TkvPolSolidMesh& volume, bool setLevel, double level) {
  const bool cut = Intersect(volume.GetObject3D(), true, false, true, false);
  if (cut) KeepTrianglesWithStatus({kvsInside, kvsSame, kvsOpposite});
  // The level is applied even when nothing was cut. Faces follow it, so their outlines are built
  // from vertices already moved.
  if (setLevel) FSolid.SetLevel(level);
  if (cut) UpdateFaces();
}

bool TkvPolSolidCutter::CutOpening(TkvPolSolidMesh& opening) {
  if (FSolid.IsEmpty()) return false;
  if (!Intersect(opening.GetObject3D(), true, false, true, true)) return false;
  TkvPolApertureModeller marker;
  // Nothing is deleted yet: the triangles just change type, which also keeps them out of the
  // merging in CheckOptimize.
  FSolid.AperturePending = marker.MarkForRoom(&FSolid.Triangles(), opening.VerticalOpening);
  CheckOptimize();
  return true;
}

bool TkvPolSolidCutter::CutRoom(TkvPolSolidMesh& room) {
  if (FSolid.IsEmpty() || room.IsEmpty()) return false;
  if (!Intersect(room.GetObject3D(), true, false, true, false)) return false;
  TkvPolApertureModeller marker;
  FSolid.AperturePending = marker.MarkForOpening(&FSolid.Triangles(), FSolid.VerticalOpening);
  CheckOptimize();
  return true;
}

void TkvPolSolidCutter::RemoveApertureTriangles() {
  if (!FSolid.AperturePending) return;
  FSolid.AperturePending = false;
  DeleteTrianglesOfType(KvPolApertureType);
}

// From the last triangle to the first, each one dropped is announced and freed; the list is
// compacted once, as one erase per triangle made large merges quadratic.
void TkvPolSolidCutter::DeleteTrianglesWhere(const std::function<bool(const TkvTriangle*)>& drop) {
  TkvTriangleList& triangles = FSolid.Triangles();
  std::vector<TkvTriangle*> kept;
  kept.reserve(size_t(triangles.Count()));
  bool any = false;
  for (int i = triangles.Count() - 1; i >= 0; --i) {
    TkvTriangle* t = triangles[i];
    if (!drop(t)) {
      kept.push_back(t);
      continue;
    }
    any = true;
    FSolid.MeshChanged = true;
    FSolid.FacesStale = true;
    // Announced while the triangle is still alive; the delete has to come after it.
    FSolid.TriangleRemoved(t);
    delete t;
  }
  if (!any) return;
  // The kept triangles are added again below, so the list must let go of them without freeing
  // them.
  triangles.Clear(false);
  triangles.Reserve(int(kept.size()));
  // The scan ran backwards, so reading kept in reverse restores the original order.
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) triangles.Add(*it);
}

void TkvPolSolidCutter::DeleteTrianglesOfType(qint32 type) {
  DeleteTrianglesWhere([type](const TkvTriangle* t) { return t->Type() == type; });
}

void TkvPolSolidCutter::KeepTrianglesWithStatus(std::initializer_list<qint32> statuses) {
  DeleteTrianglesWhere([statuses](const TkvTriangle* t) {
    return std::find(statuses.begin(), statuses.end(), t->Status) == statuses.end();
  });
}

void TkvPolSolidCutter::AddTrianglesOfStatus(const TkvTriangleList& list, qint32 status, bool reverse) {
  TkvPolObject3D* self = FSolid.GetObject3D();
  for (TkvTriangle* t : list.Items()) {
    if (t->Status != status) continue;
    TkvVertex* v[3];
    for (int k = 0; k < 3; ++k) {
      // Corners are matched by position, so added triangles share the solid's vertices along the
      // seam and never point into the other mesh.
      TkvVertex* found = FSolid.Vertices().FindByPosition(t->Vertex(k)->GetPoint());
      if (!found) {
        found = new TkvModVertex;
        FSolid.Vertices().AddAt(found, t->Vertex(k)->GetPoint());
      }
      v[k] = found;
    }
    auto* added = new TkvModTriangle;
    added->SetType(t->Type());
    // Swapping the first two corners reverses the winding, which turns the facing round.
    if (reverse)
      FSolid.Triangles().AddTriangle(added, v[1], v[0], v[2]);
    else
      FSolid.Triangles().AddTriangle(added, v[0], v[1], v[2]);
    FSolid.MeshChanged = true;
    FSolid.FacesStale = true;
  }
  self->UpdateBounds();
}

void TkvPolSolidCutter::BuildFaces() {
  if (FSolid.IsEmpty()) return;
  // MeshChanged is not cleared here; while it stays set, a call runs the modeller again, which
  // takes up just the triangles without a face.
  if (!FSolid.Faces.empty() && !FSolid.MeshChanged && !FSolid.FacesStale) return;
  FSolid.FacesStale = false;
  TkvPolFaceModeller modeller(true);
  modeller.BuildFaces(&FSolid.Triangles(), &FSolid.Vertices(), FSolid.Faces);
  // Re-triangulation leaves the replaced triangles in the list without a face; this frees them.
  if (modeller.Retriangulated) PurgeUnreferenced();
}

void TkvPolSolidCutter::UpdateFaces() {
  if ((FSolid.MeshChanged || FSolid.FacesStale) && !FSolid.IsEmpty()) BuildFaces();
}

void TkvPolSolidCutter::PurgeUnreferenced() {
  TkvTriangleList& triangles = FSolid.Triangles();
  TkvVertexList& vertices = FSolid.Vertices();
  for (TkvTriangle* t : triangles.Items()) {
    if (auto* mod = dynamic_cast<TkvModTriangle*>(t)) mod->ReferenceCount = 0;
  }
  for (TkvVertex* v : vertices.Items()) v->UseCount = 0;
  for (TkvPolFace* face : FSolid.Faces) {
    for (TkvTriangle* t : face->Triangles.Items()) {
      if (auto* mod = dynamic_cast<TkvModTriangle*>(t)) ++mod->ReferenceCount;
      for (int k = 0; k < 3; ++k) ++t->Vertex(k)->UseCount;
    }
    // Outline vertices count as used even when no triangle of a face has them as a corner.
    for (TkvVertex* v : face->Outline.Items()) ++v->UseCount;
  }
  // Backwards, so a deletion does not shift indexes still to come. Triangles go before vertices,
  // as an unheld triangle may still point to an unused vertex.
  for (int i = triangles.Count() - 1; i >= 0; --i) {
    auto* mod = dynamic_cast<TkvModTriangle*>(triangles[i]);
    if (mod && mod->ReferenceCount < 1) triangles.Delete(i, true);
  }
  for (int i = vertices.Count() - 1; i >= 0; --i) {
    if (vertices[i]->UseCount == 0) vertices.Delete(i, true);
  }
}

void TkvPolSolidCutter::CheckOptimize() {
  const int count = FSolid.Triangles().Count();
  const int reference = FSolid.ReferenceTriangleCount;
  // With a reference of 12, 59 triangles return here and 60 are merged; if 40 remain, the next
  // merge waits for 200. A zero reference means no earlier check, so the count is just recorded.
  if (reference != 0 && count < OptimizeGrowth * reference) return;
  if (reference != 0) MergeTriangles();
  FSolid.ReferenceTriangleCount = FSolid.Triangles().Count();
}

void TkvPolSolidCutter::MergeTriangles() {
  TkvPolTrianglesOptimizer optimizer;
  // Merge only retypes the triangles it made redundant; they leave the mesh here.
  if (optimizer.Merge(&FSolid.Triangles(), KvPolMergedType)) DeleteTrianglesOfType(KvPolMergedType);
}
