/*
 * Backs the mesh solids with vertex search, cached triangle geometry and the inside or outside
 * test against a closed mesh. A vertex list answers position searches by a scan or, from 32
 * vertices on, from a hash grid; a moved vertex reports through a shared mark, and the next search
 * remakes the grid. Classification first links the vertices of the triangles, then casts a ray for
 * each undecided triangle and spreads the answer over its vertices, so that later triangles can
 * take it without a ray. Classify does not clear old statuses, so vertices and triangles must be
 * reset before a new run.
 */
#include "graphics/objects/solids/kv_solidprims.h"

#include "graphics/engine/kv_geometryutils.h"
#include "platform/sysutils.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <unordered_map>

namespace {

const char KErrMissingVertices[] = "Для грани не установлены все вершины";

[[noreturn]] void RaiseIndex(int index) { throw Exception(QStringLiteral("Invalid index ") + QString::number(index)); }

// Positions of an edge against a point (ContainsPoint).
enum { EdgeUp = 6, EdgeDown = 7, EdgeOn = 8, EdgeNone = 9 };

}  // namespace

// --- TkvVertex

bool TkvVertex::Equals(const TkvVertex* other) const {
  if (!other) return false;
  return GetValuePtr()->SameValue(*other->GetValuePtr(), KvSolidPositionTolerance) && Colour == other->Colour;
}

// Two triangles that share an edge offer the same pair twice, so duplicates are dropped here and
// LinkVertices may run over a whole mesh without checks of its own.
void TkvVertex::AddNeighbour(TkvVertex* vertex) {
  if (!vertex || vertex == this) return;
  if (std::find(Neighbours.begin(), Neighbours.end(), vertex) != Neighbours.end()) return;
  // a vertex of a closed mesh has about six: one block instead of four growing ones
  if (Neighbours.capacity() == 0) Neighbours.reserve(8);
  Neighbours.push_back(vertex);
}

// The links go together with the status, because SetStatus writes through these unowned pointers
// and must not reach vertices of an earlier mesh state.
void TkvVertex::ResetStatus() {
  Status = kvsUnknown;
  Neighbours.clear();
}

// Neighbours that already have a status keep it. The write goes to the field directly, so it does
// not travel on from neighbour to neighbour.
void TkvVertex::SetStatus(qint32 status) {
  Status = status;
  for (TkvVertex* n : Neighbours)
    if (n->Status == kvsUnknown) n->Status = status;
}

// Colour and status come over, but neighbours, use count and move mark stay, as they describe the
// target's own place in a mesh.
void TkvVertex::AssignPoint(const TkvPoint* other) {
  if (const auto* v = dynamic_cast<const TkvVertex*>(other); v && v != this) {
    Colour = v->Colour;
    Status = v->Status;
  }
  TkvPoint::AssignPoint(other);
}

// The mark is null until a list has indexed the vertex. Setting the flag costs the same however
// long the list is; the work waits for the next search.
void TkvVertex::Changed() {
  TkvPoint::Changed();
  if (FMoveMark) FMoveMark->Moved = true;
}

// --- TkvVertexList

namespace {

// Shorter lists are scanned: cheaper than a grid, and their vertices stay unmarked.
constexpr int KIndexFrom = 32;
// Cells of 1/1024 m: a search box of 2e-6 mostly falls into one. A power of two keeps
// the scaling exact, so the cell of a coordinate never decreases as it grows.
constexpr double KCellsPerMetre = 1024;
// Far coordinates share the outer cells, keeping cell numbers inside 64 bits.
constexpr double KIndexReach = 1e12;

// Floor rather than truncation keeps cells equally wide across zero: 0.0005 m falls into cell 0
// and -0.0005 m into cell -1. A NaN passes through the clamp and has no integer value, so callers
// test Finite first.
qint64 CellOf(double c) { return qint64(std::floor(std::clamp(c, -KIndexReach, KIndexReach) * KCellsPerMetre)); }

bool Finite(const TPoint3& p) { return std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(p.Z); }

}  // namespace

// Hash grid from a cell to the vertices in it. Chains link entries by index, so they survive
// growth of the vector. The vertex pointers are raw and not owned.
struct TkvVertexList::TPositionIndex {
  struct TKey {
    qint64 X, Y, Z;
    bool operator==(const TKey&) const = default;
  };
  struct TKeyHash {
    size_t operator()(const TKey& k) const {
      quint64 h = quint64(k.X) * 0x9E3779B97F4A7C15ull;
      h ^= quint64(k.Y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
      h ^= quint64(k.Z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
      return size_t(h);
    }
  };
  // Each cell chains its entries newest first.
  struct TEntry {
    TkvVertex* Vertex;
    // Slot is the position in the vertex list, Next the index of an older entry in the same cell,
    // or -1. Slot and entry index drift apart once a vertex that is not finite has been left out.
    int Slot;
    int Next;
  };

  std::unordered_map<TKey, int, TKeyHash> Heads;
  std::vector<TEntry> Entries;
  std::shared_ptr<TkvVertexMoveMark> Mark;

  static TKey KeyOf(const TPoint3& p) { return {CellOf(p.X), CellOf(p.Y), CellOf(p.Z)}; }

  // Vertices that can never be found (not finite) are left out.
  void Insert(TkvVertex* v, int slot) {
    const TPoint3& p = *v->GetValuePtr();
    if (!Finite(p)) return;
    if (v->FMoveMark != Mark) {
      // The list that indexed it before no longer hears of its moves.
      if (v->FMoveMark) v->FMoveMark->Moved = true;
      v->FMoveMark = Mark;
    }
    const int entry = int(Entries.size());
    // A new cell starts a chain ending in -1; otherwise the old head becomes Next. If entries 0
    // and 5 share a cell, the head is 5, entry 5 leads to 0, and 0 ends the chain.
    auto [head, added] = Heads.try_emplace(KeyOf(p), entry);
    Entries.push_back({v, slot, added ? -1 : head->second});
    head->second = entry;
  }

  // The newest entry, when it stands for slot; false when the grid must be remade.
  bool RemoveLast(int slot) {
    // A last vertex that was not finite has no entry, so there is nothing to take out and the grid
    // stays good.
    if (Entries.empty() || Entries.back().Slot != slot) return true;
    const int entry = int(Entries.size()) - 1;
    auto head = Heads.find(KeyOf(*Entries.back().Vertex->GetValuePtr()));
    // The newest entry must head the chain of its cell. If it does not, the vertex changed cells
    // without setting the mark, and its old chain can no longer be found from its position.
    if (head == Heads.end() || head->second != entry) return false;
    if (Entries.back().Next < 0) Heads.erase(head);
    else head->second = Entries.back().Next;
    Entries.pop_back();
    return true;
  }

  void Rebuild(const std::vector<TkvVertex*>& items) {
    Heads.clear();
    Entries.clear();
    Heads.reserve(items.size());
    Entries.reserve(items.size());
    // A new mark: vertices that left the list keep the old one and no longer matter.
    Mark = std::make_shared<TkvVertexMoveMark>();
    for (size_t i = 0; i < items.size(); ++i) Insert(items[i], int(i));
  }
};

TkvVertexList::TkvVertexList() = default;
TkvVertexList::~TkvVertexList() = default;

// Gives null for a short list, which tells Find to scan. On the first call FIndexValid is false,
// so the test stops before it reads Mark, which is still null until Rebuild.
TkvVertexList::TPositionIndex* TkvVertexList::CurrentIndex() const {
  if (Count() < KIndexFrom) return nullptr;
  if (!FIndex) FIndex = std::make_unique<TPositionIndex>();
  if (!FIndexValid || FIndex->Mark->Moved) {
    FIndex->Rebuild(FItems);
    FIndexValid = true;
  }
  return FIndex.get();
}

// Both paths give the match with the lowest slot, so results do not change when a list grows past
// the limit for the grid.
TkvVertex* TkvVertexList::Find(const TPoint3& point, const quint32* colour) const {
  const auto matches = [&](const TkvVertex* v) {
    return (!colour || v->Colour == *colour) && v->GetValuePtr()->SameValue(point, KvSolidPositionTolerance);
  };
  TPositionIndex* index = CurrentIndex();
  if (!index) {
    for (TkvVertex* v : FItems)
      if (matches(v)) return v;
    return nullptr;
  }
  if (!Finite(point)) return nullptr;
  const double t = KvSolidPositionTolerance;
  // The box around the point may touch two cells per axis, up to eight in all. For X = 0.5 the
  // lower bound 0.499999 falls into cell 511 and the upper into 512, so both are visited.
  const TPositionIndex::TKey lo = TPositionIndex::KeyOf({point.X - t, point.Y - t, point.Z - t});
  const TPositionIndex::TKey hi = TPositionIndex::KeyOf({point.X + t, point.Y + t, point.Z + t});
  int best = INT_MAX;
  TkvVertex* found = nullptr;
  for (qint64 x = lo.X; x <= hi.X; ++x)
    for (qint64 y = lo.Y; y <= hi.Y; ++y)
      for (qint64 z = lo.Z; z <= hi.Z; ++z) {
        const auto head = index->Heads.find({x, y, z});
        if (head == index->Heads.end()) continue;
        // The chain runs from newest to oldest, so a match does not end the walk: an older entry
        // or another cell may still hold a lower slot.
        for (int e = head->second; e >= 0;) {
          const TPositionIndex::TEntry& entry = index->Entries[size_t(e)];
          if (entry.Slot < best && matches(entry.Vertex)) {
            best = entry.Slot;
            found = entry.Vertex;
          }
          e = entry.Next;
        }
      }
  return found;
}

TkvVertex* TkvVertexList::Get(int index) const {
  if (index < 0 || index >= Count()) RaiseIndex(index);
  return FItems[size_t(index)];
}

void TkvVertexList::Add(TkvVertex* vertex) {
  FItems.push_back(vertex);
  FBoundsDirty = true;
  // The vertex is already in the list, so its slot is Count() - 1. An invalid grid is left alone,
  // as the next search that needs one rebuilds it from the list.
  if (FIndexValid) FIndex->Insert(vertex, Count() - 1);
}

void TkvVertexList::AddAt(TkvVertex* vertex, const TPoint3& point) {
  // The position is set first because Add files the vertex under the cell of its current position.
  vertex->SetPoint(point);
  Add(vertex);
}

void TkvVertexList::Put(int index, TkvVertex* vertex) {
  if (index < 0 || index >= Count()) RaiseIndex(index);
  FItems[size_t(index)] = vertex;
  FBoundsDirty = true;
  DropIndex();
}

void TkvVertexList::Delete(int index, bool free) {
  if (index < 0 || index >= Count()) RaiseIndex(index);
  TkvVertex* v = FItems[size_t(index)];
  // Purges from the end keep the grid; others shift the slots behind them.
  if (FIndexValid && (index != Count() - 1 || FIndex->Mark->Moved || !FIndex->RemoveLast(index))) DropIndex();
  FItems.erase(FItems.begin() + index);
  FBoundsDirty = true;
  if (free) delete v;
}

void TkvVertexList::Clear(bool free) {
  if (FItems.empty()) return;
  FBoundsDirty = true;
  // The grid holds raw pointers to these vertices, so it is dropped before they may be freed.
  DropIndex();
  if (free)
    for (TkvVertex* v : FItems) delete v;
  FItems.clear();
}

const TkvBounds& TkvVertexList::GetBounds() {
  if (FBoundsDirty) {
    FBounds.Clear();
    for (const TkvVertex* v : FItems) FBounds.Add(*v->GetValuePtr());
    FBoundsDirty = false;
  }
  return FBounds;
}

void TkvVertexList::ResetStatuses() {
  for (TkvVertex* v : FItems) v->ResetStatus();
}

// --- TkvTriangle

void TkvTriangle::SetVertices(TkvVertex* first, TkvVertex* second, TkvVertex* third) {
  FV[0] = first;
  FV[1] = second;
  FV[2] = third;
  // Normal and bounds are dropped here and nowhere else: moving a vertex in place leaves both
  // caches as they were until SetVertices is called again.
  FNormalStale = true;
  FBoundsValid = false;
}

const TPoint3& TkvTriangle::GetNormal() {
  if (FNormalStale) {
    if (!HasAllVertices()) {
      FNormal.Clear();
    } else {
      FNormal = TriangleNormal(FV[0]->GetPoint(), FV[1]->GetPoint(), FV[2]->GetPoint());
    }
    FNormalStale = false;
  }
  return FNormal;
}

void TkvTriangle::CheckVertices() const {
  if (!HasAllVertices()) throw Exception(QString::fromUtf8(KErrMissingVertices));
}

void TkvTriangle::LinkVertices() {
  CheckVertices();
  FV[0]->AddNeighbour(FV[1]);
  FV[0]->AddNeighbour(FV[2]);
  FV[1]->AddNeighbour(FV[0]);
  FV[1]->AddNeighbour(FV[2]);
  FV[2]->AddNeighbour(FV[0]);
  FV[2]->AddNeighbour(FV[1]);
}

const TkvBounds& TkvTriangle::GetBounds() {
  if (!FBoundsValid) {
    FBounds.Clear();
    for (TkvVertex* v : FV)
      if (v) FBounds.Add(*v->GetValuePtr());
    FBoundsValid = true;
  }
  return FBounds;
}

// Unknown and boundary vertices decide nothing, as a vertex on the other mesh's surface may belong
// to triangles on either side of it.
bool TkvTriangle::SimpleClassify() {
  for (TkvVertex* v : FV) {
    if (v && (v->Status == kvsInside || v->Status == kvsOutside)) {
      Status = v->Status;
      return true;
    }
  }
  return false;
}

// Sweeps along the first projected axis and asks whether edges pass both above and below the
// point. For the triangle (0,0), (4,0), (0,4) and the point (1,1), the edges pass at 0 and 3, so
// it is inside; for (1,5) both pass below. The point must already lie in the triangle's plane,
// since its distance from it is not tested.
bool TkvTriangle::ContainsPoint(const TPoint3& point) {
  const TPoint3& n = GetNormal();
  // (sweep, second) coordinates of the projection
  auto project = [&n](const TPoint3& p) {
    // Drops an axis along which the normal has a noticeable part, so the projection does not
    // collapse into a line. A zero normal ends in the last case and drops Z.
    if (std::fabs(n.X) > KvSolidSplitTolerance) return TPoint2(p.Y, p.Z);
    if (std::fabs(n.Y) > KvSolidSplitTolerance) return TPoint2(p.X, p.Z);
    return TPoint2(p.X, p.Y);
  };
  if (!HasAllVertices()) return false;
  const TPoint2 x = project(point);
  bool up = false, down = false;
  for (int i = 0; i < 3; ++i) {
    const TPoint2 p = project(*FV[i]->GetValuePtr());
    const TPoint2 q = project(*FV[(i + 1) % 3]->GetValuePtr());
    int position = EdgeNone;
    const double lo = std::min(p.X, q.X), hi = std::max(p.X, q.X);
    // Edges nearly upright in the sweep are skipped, which keeps the division below away from
    // zero; the other two edges still bound the point.
    if (hi - lo > KvSolidSplitTolerance && x.X >= lo && x.X <= hi) {
      const double v = p.Y + (x.X - p.X) / (q.X - p.X) * (q.Y - p.Y);
      if (v > x.Y + KvSolidSplitTolerance)
        position = EdgeUp;
      else if (v < x.Y - KvSolidSplitTolerance)
        position = EdgeDown;
      else
        position = EdgeOn;
    }
    if (position == EdgeOn) return true;
    up = up || position == EdgeUp;
    down = down || position == EdgeDown;
  }
  return up && down;
}

// The nearest face hit decides, by whether it faces along the ray or against it. This relies on
// the normals of the other mesh pointing outward. A triangle with a missing vertex or no area
// keeps its status.
void TkvTriangle::RayClassify(const TkvTriangleList& other, TkvSolidRandom& random) {
  if (!HasAllVertices()) return;
  const TPoint3 normal = GetNormal();
  if (normal.IsZero()) return;
  TkvSolidLine ray =
      TkvSolidLine::FromPointDirection((FV[0]->GetPoint() + FV[1]->GetPoint() + FV[2]->GetPoint()) / 3, normal);

  TkvTriangle* closest = nullptr;
  double closestDistance = 1e300;
  // Once the ray has turned, earlier hits no longer apply, so each pass starts over from the first
  // triangle. The limit of 100 keeps the loop finite.
  for (int attempt = 0; attempt < 100; ++attempt) {
    closest = nullptr;
    closestDistance = 1e300;
    bool perturbed = false;
    for (TkvTriangle* u : other.Items()) {
      const TPoint3& n = u->GetNormal();
      // A triangle with a missing vertex has a zero normal too, so this also guards the use of V1
      // below.
      if (n.IsZero()) continue;
      const double dot = n.Dot(ray.Direction);
      TPoint3 x;
      if (!ray.IntersectPlane(n, u->V1()->GetPoint(), x)) continue;
      const double distance = ray.DistanceTo(x);
      const bool atOrigin = std::fabs(distance) < KvSolidSplitTolerance;
      if (atOrigin && std::fabs(dot) < KvSolidSplitTolerance) {
        // the ray lies in u's plane: no answer from this direction
        ray.Perturb(random);
        perturbed = true;
        break;
      }
      if (atOrigin && std::fabs(dot) > KvSolidSplitTolerance) {
        if (u->ContainsPoint(x)) {
          closest = u;
          closestDistance = 0;
          // Nothing can be nearer than a face through the ray's origin, so the search ends here.
          break;
        }
      } else if (std::fabs(dot) > KvSolidSplitTolerance && distance > KvSolidSplitTolerance &&
                 distance < closestDistance && u->ContainsPoint(x)) {
        closest = u;
        closestDistance = distance;
      }
    }
    if (!perturbed) break;
  }

  // The ray reaches infinity without crossing a face, which cannot happen from within a closed
  // mesh.
  if (!closest) {
    Status = kvsOutside;
    return;
  }
  const double dot = closest->GetNormal().Dot(ray.Direction);
  // The centroid lies on a face of the other mesh, so the two surfaces coincide there and the sign
  // tells whether they face the same way.
  if (std::fabs(closestDistance) < KvSolidSplitTolerance) {
    if (dot > KvSolidSplitTolerance)
      Status = kvsSame;
    else if (dot < -KvSolidSplitTolerance)
      Status = kvsOpposite;
  } else {
    // Leaving through a face means the ray began inside. In a unit cube, a ray from the centre
    // along +Z meets the top at 0.5 with dot 1, so inside; from below the cube it first meets the
    // bottom with dot -1, so outside.
    if (dot > KvSolidSplitTolerance)
      Status = kvsInside;
    else if (dot < -KvSolidSplitTolerance)
      Status = kvsOutside;
  }
}

// --- TkvTriangleList

TkvTriangle* TkvTriangleList::Get(int index) const {
  if (index < 0 || index >= Count()) RaiseIndex(index);
  return FItems[size_t(index)];
}

void TkvTriangleList::AddTriangle(TkvTriangle* triangle, TkvVertex* first, TkvVertex* second, TkvVertex* third) {
  triangle->SetVertices(first, second, third);
  FItems.push_back(triangle);
}

void TkvTriangleList::Put(int index, TkvTriangle* triangle) {
  if (index < 0 || index >= Count()) RaiseIndex(index);
  FItems[size_t(index)] = triangle;
}

void TkvTriangleList::Delete(int index, bool free) {
  if (index < 0 || index >= Count()) RaiseIndex(index);
  TkvTriangle* t = FItems[size_t(index)];
  FItems.erase(FItems.begin() + index);
  if (free) delete t;
}

void TkvTriangleList::Clear(bool free) {
  if (free)
    for (TkvTriangle* t : FItems) delete t;
  FItems.clear();
}

void TkvTriangleList::ResetStatuses() {
  for (TkvTriangle* t : FItems) t->Status = kvsUnknown;
}

void TkvTriangleList::SetTypes(qint32 type) {
  for (TkvTriangle* t : FItems) t->SetType(type);
}

// With either list empty the statuses stay untouched. One generator serves the whole run, so the
// outcome can depend on triangle order but repeats for equal input.
void TkvTriangleList::Classify(const TkvTriangleList& other, quint32 seed) {
  if (FItems.empty() || other.FItems.empty()) return;
  TkvSolidRandom random(seed);
  // Linking is finished before the first ray, because SetStatus needs the full neighbourhood. A
  // missing vertex therefore raises before any triangle is classified.
  for (TkvTriangle* t : FItems) t->LinkVertices();
  for (TkvTriangle* t : FItems) {
    if (t->SimpleClassify()) continue;
    t->RayClassify(other, random);
    // Vertices decided earlier keep their status. Same and opposite are passed on too, but
    // SimpleClassify ignores them, so they do not settle other triangles.
    for (int i = 0; i < 3; ++i)
      if (t->Vertex(i)->Status == kvsUnknown) t->Vertex(i)->SetStatus(t->Status);
  }
}

// --- TkvSolidLine

TkvSolidLine TkvSolidLine::FromPointDirection(const TPoint3& point, const TPoint3& direction) {
  TkvSolidLine line;
  line.Origin = point;
  line.Direction = direction;
  line.Direction.Normalize();
  return line;
}

// Solves both plane equations with one coordinate set to zero, choosing an axis along which the
// line clearly runs. For the planes x = 2 and y = 3, da is -2, db is -3 and the direction is (0,
// 0, 1), which gives the origin (2, 3, 0). When it returns false, line is unchanged.
bool TkvSolidLine::FromPlanes(TkvTriangle& a, TkvTriangle& b, TkvSolidLine& line) {
  const TPoint3 na = a.GetNormal(), nb = b.GetNormal();
  TPoint3 dir;
  dir.Cross(na, nb);
  // A missing vertex gives a zero normal and so a zero cross product, which returns here before V1
  // is used.
  if (dir.Length() < KvSolidLineTolerance) return false;
  const double da = -na.Dot(a.V1()->GetPoint());
  const double db = -nb.Dot(b.V1()->GetPoint());
  if (std::fabs(dir.X) > KvSolidLineTolerance)
    line.Origin = TPoint3(0, (db * na.Z - da * nb.Z) / dir.X, (da * nb.Y - db * na.Y) / dir.X);
  else if (std::fabs(dir.Y) > KvSolidLineTolerance)
    line.Origin = TPoint3((da * nb.Z - db * na.Z) / dir.Y, 0, (db * na.X - da * nb.X) / dir.Y);
  else
    line.Origin = TPoint3((db * na.Y - da * nb.Y) / dir.Z, (da * nb.X - db * na.X) / dir.Z, 0);
  // Normalised last, because the divisions above need the raw length of the cross product.
  dir.Normalize();
  line.Direction = dir;
  return true;
}

double TkvSolidLine::DistanceTo(const TPoint3& point) const {
  const TPoint3 d = point - Origin;
  const double length = d.Length();
  // The length is the full distance even for a point off the line: from origin zero along +X, the
  // point (3, 4, 0) gives 5, and along -X it gives -5.
  return d.Dot(Direction) < 0 ? -length : length;
}

// Only two coordinates are solved, so lines that pass each other in space are not detected. From
// zero along +X, with the other line through (3, 2, 0) along (0, -1, 0), det is 1 and s is 2,
// giving (3, 0, 0). The other direction need not have unit length.
TPoint3 TkvSolidLine::IntersectLine(const TPoint3& point, const TPoint3& direction) const {
  const TPoint3& d = Direction;
  const TPoint3& e = direction;
  const TPoint3 delta = point - Origin;
  // In the first coordinate plane where the two directions are not parallel; the point
  // is taken on the other line, so a split edge keeps its new vertex on itself.
  double s;
  if (double det = d.Y * e.X - d.X * e.Y; std::fabs(det) > KvSolidLineTolerance)
    s = (delta.Y * d.X - delta.X * d.Y) / det;
  else if (det = d.Z * e.X - d.X * e.Z; std::fabs(det) > KvSolidLineTolerance)
    s = (delta.Z * d.X - delta.X * d.Z) / det;
  else if (det = d.Z * e.Y - d.Y * e.Z; std::fabs(det) > KvSolidLineTolerance)
    s = (delta.Z * d.Y - delta.Y * d.Z) / det;
  else
    return Origin;
  return point + e * s;
}

// The hit may lie behind the origin, so RayClassify checks the sign with DistanceTo. For origin
// (0, 0, 5), direction -Z and the plane z = 0 facing +Z, the quotient is 5 / -1 = -5 and the
// result is (0, 0, 0).
bool TkvSolidLine::IntersectPlane(const TPoint3& normal, const TPoint3& planePoint, TPoint3& result) const {
  const double denominator = normal.Dot(Direction);
  const double numerator = normal.Dot(Origin) - normal.Dot(planePoint);
  if (std::fabs(denominator) < KvSolidLineTolerance) {
    if (std::fabs(numerator) >= KvSolidLineTolerance) return false;
    // The line lies in the plane and every point of it would do; the origin gives distance zero,
    // which RayClassify takes as the sign to turn the ray.
    result = Origin;
    return true;
  }
  result = Origin - Direction * (numerator / denominator);
  return true;
}

// The origin stays, so the ray still starts at the centroid and distances remain comparable.
void TkvSolidLine::Perturb(TkvSolidRandom& random) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  Direction.X += unit(random) * 1e-4;
  Direction.Y += unit(random) * 1e-4;
  Direction.Z += unit(random) * 1e-4;
  Direction.Normalize();
}
