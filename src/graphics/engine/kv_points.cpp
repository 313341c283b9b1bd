/*
 * Holds points in two forms, a plain list that shares its storage until written to and a
 * collection of point items that notify an owner, and computes outline geometry, streaming and
 * enumeration over them. A changed item reports to its collection, which drops its cached
 * orientation and bounds and then tells the owner, at once or when the update bracket closes. Code
 * that writes through a value pointer bypasses this path and has to see to the caches itself.
 * Orientation, area and crossing tests look at x and y only, while length and bounds use z too.
 */
#include "graphics/engine/kv_points.h"

#include "core/kv_streamio.h"
#include "graphics/engine/kv_gconsts.h"
#include "graphics/engine/kv_gupdate.h"
#include "graphics/engine/kv_geometryutils.h"
#include "platform/sysutils.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <new>
#include <typeinfo>

namespace {

// Engine message texts; they move to the engine's constant unit when it is written.
constexpr const char* KvgErrPointWithoutOwner = "Точка не связана с объектом.";
constexpr const char* KvgErrPointListIndex = "Индекс %d выходит за границы списка точек.";
constexpr const char* KvgErrPointEnumIndex = "Позиция точки %d выходит за пределы массива.";
constexpr const char* KvgErrReadPointsBlock = "Ошибка чтения блока точек";

constexpr quint32 KvPointsBlockTag = 0x4B565054;  // "TPVK"
constexpr qint32 KvPointsBlockVersion = 1;
// Three coordinates of 8 bytes each.
constexpr qint64 KvPointBytes = 24;
// Points read at once from a block, so a count is never trusted with memory.
constexpr int KvPointsReadChunk = 4096;

[[noreturn]] void RaiseIndex(const char* text, int index) {
  throw Exception(Format(QString::fromUtf8(text), {index}));
}

[[noreturn]] void RaiseReadBlock() { throw Exception(QString::fromUtf8(KvgErrReadPointsBlock)); }

// S of the orientation and area: twice the signed xy area, positive counter-clockwise.
double TwiceSignedArea(const std::vector<TPoint3>& p) {
  // For the rectangle (0,0), (2,0), (2,1), (0,1) only the edge from (2,1) to (0,1) adds anything:
  // (2 - 0) * (1 + 1) = 4, twice the area of 2. Listed the other way round, the same points give
  // -4.
  double s = 0;
  const size_t n = p.size();
  for (size_t i = 0; i < n; ++i) {
    const TPoint3& a = p[i];
    const TPoint3& b = p[i + 1 < n ? i + 1 : 0];
    s += (a.X - b.X) * (a.Y + b.Y);
  }
  return s;
}

// Segments joining consecutive points; a closed outline of two or more points also
// joins its last point to the first.
size_t SegmentCount(size_t points, bool closed) {
  // Callers take the next index modulo the point count, so the 0 returned here also keeps them
  // from dividing by zero on an empty outline. Three points give 3 segments closed and 2 open.
  if (points < 2) return 0;
  return closed ? points : points - 1;
}

// Solves for the position of the crossing along each segment, as a fraction ua of p1-p2 and ub of
// p3-p4. The diagonals (0,0)-(2,2) and (0,2)-(2,0) give d = -8 and ua = ub = 0.5, a crossing.
// Parallel and collinear segments have d = 0 and do not count, even when they overlap.
bool CrossesProperly(const TPoint3& p1, const TPoint3& p2, const TPoint3& p3, const TPoint3& p4) {
  const double d = (p4.Y - p3.Y) * (p2.X - p1.X) - (p4.X - p3.X) * (p2.Y - p1.Y);
  if (d == 0) return false;
  // A millionth of the length is cut off at both ends, so neighbouring segments that merely share
  // a point are not taken as crossing.
  constexpr double lo = 1e-6, hi = 0.999999;
  const double ua = ((p4.X - p3.X) * (p1.Y - p3.Y) - (p4.Y - p3.Y) * (p1.X - p3.X)) / d;
  if (!(ua >= lo && ua <= hi)) return false;
  const double ub = ((p2.X - p1.X) * (p1.Y - p3.Y) - (p2.Y - p1.Y) * (p1.X - p3.X)) / d;
  return ub >= lo && ub <= hi;
}

}  // namespace

// --- TPointList

TPointList::TPointList(const TPoint3& point) : FData(std::make_shared<std::vector<TPoint3>>(1, point)) {}

// Only the storage pointer is copied; the points are duplicated by Unique when one of the sharing
// lists is about to change.
void TPointList::Assign(const TPointList& other) {
  if (&other == this) return;
  FData = other.FData;
}

void TPointList::CheckIndex(int index) const {
  if (index < 0 || index >= GetCount()) RaiseIndex(KvgErrPointListIndex, index);
}

// Each writer has to go through here first: it creates missing storage and splits off a private
// copy while other lists still hold the same one.
std::vector<TPoint3>& TPointList::Unique() {
  if (!FData) FData = std::make_shared<std::vector<TPoint3>>();
  else if (FData.use_count() > 1) FData = std::make_shared<std::vector<TPoint3>>(*FData);
  return *FData;
}

void TPointList::Get(int index, TPoint3& out) const {
  CheckIndex(index);
  out = (*FData)[size_t(index)];
}

// Splits shared storage even if the caller only reads, so GetItemPtr is the cheaper choice for
// reading. The pointer must not be kept across a later Add, which may move the points, or an
// Assign, which may make them shared again.
TPoint3* TPointList::GetItem(int index) {
  CheckIndex(index);
  return &Unique()[size_t(index)];
}

const TPoint3* TPointList::GetItemPtr(int index) const {
  CheckIndex(index);
  return &(*FData)[size_t(index)];
}

TPoint3* TPointList::Add(double x, double y, double z) {
  std::vector<TPoint3>& data = Unique();
  data.emplace_back(x, y, z);
  return &data.back();
}

void TPointList::Offset(const TPoint3& vector) {
  // Leaving before Unique keeps shared storage shared when nothing would move.
  if (GetCount() == 0 || vector.IsZero()) return;
  for (TPoint3& p : Unique()) p += vector;
}

bool TPointList::Contains(const TPoint3& point) const {
  return FData && std::find(FData->begin(), FData->end(), point) != FData->end();
}

// --- TkvPoint

TkvPoint::TkvPoint(TCollection* collection) : TCollectionItem(collection) {}

// The exact type test is a shortcut for the common case, and the cast below it catches collections
// derived from TkvPoints. A point without a collection, or in one of another kind, notifies nobody
// here.
void TkvPoint::Changed() {
  TCollection* collection = Collection();
  if (!collection) return;
  // points nearly always lie in a plain collection of points: no cast through the bases
  if (typeid(*collection) == typeid(TkvPoints))
    static_cast<TkvPoints*>(collection)->PointChanged(this);
  else if (auto* points = dynamic_cast<TkvPoints*>(collection))
    points->PointChanged(this);
}

// A null source sets the point to the origin instead of leaving it unchanged.
void TkvPoint::AssignPoint(const TkvPoint* other) {
  if (other == this) return;
  if (!other) {
    SetXYZ(0, 0, 0);
    return;
  }
  const TPoint3& p = *other->GetValuePtr();
  SetXYZ(p.X, p.Y, p.Z);
}

void TkvPoint::AssignTo(TCollectionItem* dest) const {
  auto* point = dynamic_cast<TkvPoint*>(dest);
  if (!point) throw Exception(QString::fromUtf8(KvgErrExpectedClass) + ClassNameOf(this));
  point->AssignPoint(this);
}

void TkvPoint::SetX(double value) {
  TPoint3& p = *GetValuePtr();
  // An equal value is not written at all, so setting -0 over 0 keeps the 0.
  if (p.X == value) return;
  p.X = value;
  Changed();
}

void TkvPoint::SetY(double value) {
  TPoint3& p = *GetValuePtr();
  if (p.Y == value) return;
  p.Y = value;
  Changed();
}

void TkvPoint::SetZ(double value) {
  TPoint3& p = *GetValuePtr();
  if (p.Z == value) return;
  p.Z = value;
  Changed();
}

// Writes the three coordinates together, so a move along several axes causes at most one
// notification. With notify false the collection's cached bounds and orientation are not dropped
// either; the caller has to bring that about.
void TkvPoint::SetXYZNotify(bool notify, double x, double y, double z) {
  TPoint3& p = *GetValuePtr();
  if (p.X == x && p.Y == y && p.Z == z) return;
  p = TPoint3(x, y, z);
  if (notify) Changed();
}

void TkvPoint::Offset(double dx, double dy, double dz) {
  const TPoint3& p = *GetValuePtr();
  SetXYZ(p.X + dx, p.Y + dy, p.Z + dz);
}

double TkvPoint::DistanceTo(const TkvPoint* other) const {
  if (!other) return 0;
  const TPoint3& a = *GetValuePtr();
  const TPoint3& b = *other->GetValuePtr();
  return Distance3D(a.X, a.Y, a.Z, b.X, b.Y, b.Z);
}

double TkvPoint::AngleTo(const TkvPoint* other) const {
  if (!other) return 0;
  // The angle is between the x axis and the direction from this point to the other: from (1,1,0)
  // to (1,3,0) that direction is (0,2,0).
  return TPoint3::AngleBetween(TPoint3(1, 0, 0), *other->GetValuePtr() - *GetValuePtr());
}

TkvOwnedPoint::TkvOwnedPoint(IkvPointOwner* owner) : FOwner(owner) {
  // Refusing a null owner here is what lets Changed call FOwner without a test.
  if (!owner) throw Exception(QString::fromUtf8(KvgErrPointWithoutOwner));
}

void TkvOwnedPoint::Changed() {
  // The collection hears of the change first, so its caches are already dropped when the owner
  // reacts and asks for bounds.
  TkvPoint::Changed();
  FOwner->PointChanged(this);
}

void TkvScenePoint::Changed() {
  TkvPoint::Changed();
  if (FScene) FScene->UpdateView();
}

// --- TkvPoints

TkvPoints::TkvPoints(IkvPointOwner* owner, TkvPointClass itemClass)
    : FOwner(owner), FItemClass(itemClass ? itemClass : KvPointClass<TkvPoint>()) {}

TkvPoints::~TkvPoints() {
  // before the items go: a weak holder must not find a half-emptied collection
  ReleaseWeak();
}

// 255 marks the orientation as not computed; 0 cannot serve, being the valid result for an outline
// without area.
void TkvPoints::DropCaches() const {
  FOrientation = 255;
  FBounds.reset();
}

// The caches go even inside an update bracket, because they may be read before it closes; only the
// notice to the owner waits.
void TkvPoints::PointChanged(TkvPoint* point) {
  DropCaches();
  if (UpdateCount() == 0) ItemChanged(point);
}

void TkvPoints::Update(TCollectionItem* item) {
  TCollection::Update(item);
  // Null tells the owner that the list as a whole changed, not one point.
  ItemChanged(nullptr);
}

void TkvPoints::ItemInserted(TCollectionItem* item) {
  TCollection::ItemInserted(item);
  // An add inside an update bracket reaches no Update, but the caches must still go.
  DropCaches();
}

void TkvPoints::ItemRemoved(TCollectionItem* item) {
  TCollection::ItemRemoved(item);
  DropCaches();
}

void TkvPoints::ItemChanged(TkvPoint* point) {
  DropCaches();
  // FNotifyLock silences the owner only; the caches have been dropped by then.
  if (FOwner && FNotifyLock == 0) FOwner->PointChanged(point);
}

void TkvPoints::BeginUpdate() {
  // The owner's bracket encloses the collection's: it opens first here and closes last in
  // EndUpdate. A notice sent while the collection closes its own bracket thus still reaches an
  // owner that is holding its updates.
  if (FOwner) FOwner->BeginUpdate();
  TCollection::BeginUpdate();
}

void TkvPoints::EndUpdate() {
  TCollection::EndUpdate();
  if (FOwner) FOwner->EndUpdate();
}

std::vector<TPoint3> TkvPoints::GetValues() const {
  std::vector<TPoint3> values;
  values.reserve(size_t(Count()));
  for (int i = 0; i < Count(); ++i) values.push_back(*GetItem(i)->GetValuePtr());
  return values;
}

TkvPoint* TkvPoints::AddXYZ(double x, double y, double z) {
  TkvPoint* point = nullptr;
  // The bracket joins the insertion and the setting of the coordinates into one change for the
  // owner.
  KvInUpdate(*this, [&] {
    point = Add();
    point->SetXYZ(x, y, z);
  });
  return point;
}

void TkvPoints::SetCount(int n) {
  // Negative counts are treated as 0. Points are added and removed at the end, so the leading ones
  // keep their items and values, and an unchanged count returns before any bracket opens.
  n = std::max(n, 0);
  if (n == Count()) return;
  KvInUpdate(*this, [&] {
    while (Count() < n) Add();
    while (Count() > n) Delete(Count() - 1);
  });
}

TPointList TkvPoints::ToPointList() const {
  TPointList list;
  for (int i = 0; i < Count(); ++i) list.Add(*GetItem(i)->GetValuePtr());
  return list;
}

// Existing items are reused, not recreated: with 5 items and a list of 3 points the last two are
// deleted and the first three take new values, so pointers to those stay valid.
void TkvPoints::AssignPointList(const TPointList& list) {
  KvInUpdate(*this, [&] {
    SetCount(list.GetCount());
    for (int i = 0; i < list.GetCount(); ++i) GetItem(i)->SetPoint(*list.GetItemPtr(i));
  });
}

void TkvPoints::Offset(const TPoint3& vector) {
  KvInUpdate(*this, [&] {
    for (int i = 0; i < Count(); ++i) GetItem(i)->Offset(vector);
  });
}

// The corners run counter-clockwise when x1 < x2 and y1 < y2, for which GetOrientation returns -1.
// Existing points are reused, and any beyond the fourth are deleted.
void TkvPoints::SetRect(double x1, double y1, double x2, double y2, double z) {
  KvInUpdate(*this, [&] {
    SetCount(4);
    GetItem(0)->SetXYZ(x1, y1, z);
    GetItem(1)->SetXYZ(x2, y1, z);
    GetItem(2)->SetXYZ(x2, y2, z);
    GetItem(3)->SetXYZ(x1, y2, z);
  });
}

// Returns 1 for clockwise, -1 for counter-clockwise and 0 for fewer than three points or no area.
// The cache holds these as 1, 2 and 0, since 255 is taken for not computed.
int TkvPoints::GetOrientation() const {
  if (Count() < 3) return 0;
  if (FOrientation == 255) {
    const double s = TwiceSignedArea(GetValues());
    FOrientation = s < 0 ? 1 : s > 0 ? 2 : 0;
  }
  return FOrientation == 1 ? 1 : FOrientation == 2 ? -1 : 0;
}

double TkvPoints::GetLength(bool closed) const {
  const std::vector<TPoint3> p = GetValues();
  const size_t n = p.size();
  double length = 0;
  for (size_t i = 0; i < SegmentCount(n, closed); ++i) {
    const TPoint3& a = p[i];
    // The modulo leads the closing segment back to the first point. The points (0,0,0), (3,0,0),
    // (3,4,0) measure 3 + 4 = 7 open and 12 closed.
    const TPoint3& b = p[(i + 1) % n];
    length += Distance3D(a.X, a.Y, a.Z, b.X, b.Y, b.Z);
  }
  return length;
}

// This is the area of the xy projection. In an outline that crosses itself, parts running in
// opposite directions cancel out.
double TkvPoints::GetArea() const { return std::fabs(TwiceSignedArea(GetValues())) / 2; }

// Without points it returns false and leaves the caller's bounds as they were.
bool TkvPoints::GetBounds(TkvBounds& bounds) const {
  if (Count() == 0) return false;
  if (!FBounds || FBounds->Empty) {
    // The box is built in a KvXMLPool block, so it must go back to that pool and not to the heap.
    if (!FBounds) FBounds.reset(new (KvXMLPool::AllocateAligned(sizeof(TkvBounds))) TkvBounds());
    // Starting from the first point keeps the origin out of the box unless a point lies there.
    const TPoint3& first = *GetItem(0)->GetValuePtr();
    FBounds->Min = first;
    FBounds->Max = first;
    for (int i = 1; i < Count(); ++i) {
      const TPoint3& p = *GetItem(i)->GetValuePtr();
      FBounds->Min.MinWith(p);
      FBounds->Max.MaxWith(p);
    }
    FBounds->UpdateEmpty();
  }
  bounds = *FBounds;
  return true;
}

// This is the middle of the bounding box, not the mean of the points; an empty collection gives a
// default point.
TPoint3 TkvPoints::GetCenter() const {
  TkvBounds bounds;
  return GetBounds(bounds) ? bounds.Center() : TPoint3();
}

// Tests each segment of one outline against each of the other, so the cost grows with the product
// of their lengths. The closed flag applies to both outlines.
bool TkvPoints::IntersectsOutline(const TkvPoints* other, bool closed) const {
  if (!other) return false;
  const std::vector<TPoint3> a = GetValues();
  const std::vector<TPoint3> b = other == this ? a : other->GetValues();
  const size_t na = SegmentCount(a.size(), closed), nb = SegmentCount(b.size(), closed);
  for (size_t i = 0; i < na; ++i) {
    const TPoint3& p1 = a[i];
    const TPoint3& p2 = a[(i + 1) % a.size()];
    for (size_t j = 0; j < nb; ++j) {
      const TPoint3& p3 = b[j];
      const TPoint3& p4 = b[(j + 1) % b.size()];
      if (SegmentsIntersect(p1.X, p1.Y, p2.X, p2.Y, p3.X, p3.Y, p4.X, p4.Y)) return true;
    }
  }
  return false;
}

// Returns 2 when the outlines meet, 1 when a point of this one lies inside the other, and
// otherwise 0. The inside test runs one way: a square from 1 to 2 compared with one from 0 to 4
// gives 1, but the large one compared with the small gives 0.
int TkvPoints::CompareOutline(const TkvPoints* other, bool closed, bool testInside) const {
  if (!other || other == this || Count() == 0 || other->Count() == 0) return 0;
  TkvBounds mine, theirs;
  GetBounds(mine);
  other->GetBounds(theirs);
  // The cached boxes settle distant outlines before the pairwise test copies any points.
  if (!mine.Intersects2D(theirs)) return 0;
  if (IntersectsOutline(other, closed)) return 2;
  if (!testInside) return 0;
  // The other outline is taken as a filled polygon here even when closed is false.
  const std::vector<TPoint3> outline = other->GetValues();
  for (int i = 0; i < Count(); ++i)
    if (PointInPolygon2(GetItem(i)->GetPoint2(), outline.data(), qsizetype(outline.size()))) return 1;
  return 0;
}

bool TkvPoints::SelfIntersects(bool closed) const {
  const std::vector<TPoint3> p = GetValues();
  const size_t n = p.size();
  // Sweep over x: only segments whose x ranges overlap are tested, so a long outline
  // is not checked pair by pair. A proper crossing lies inside both segments' boxes.
  struct Segment {
    // Index of the segment's first point, kept because sorting loses the outline order.
    size_t Start;
    double MinX, MaxX, MinY, MaxY;
  };
  std::vector<Segment> segments;
  segments.reserve(SegmentCount(n, closed));
  for (size_t i = 0; i < SegmentCount(n, closed); ++i) {
    const TPoint3& a = p[i];
    const TPoint3& b = p[(i + 1) % n];
    segments.push_back({i, std::min(a.X, b.X), std::max(a.X, b.X), std::min(a.Y, b.Y), std::max(a.Y, b.Y)});
  }
  // Ordering by the left edge lets the inner loop stop early: once a segment starts beyond s.MaxX,
  // so do those after it. For an s spanning x from 0 to 2, a segment starting at 3 ends the loop.
  std::sort(segments.begin(), segments.end(), [](const Segment& a, const Segment& b) { return a.MinX < b.MinX; });
  for (size_t i = 0; i < segments.size(); ++i) {
    const Segment& s = segments[i];
    for (size_t j = i + 1; j < segments.size() && segments[j].MinX <= s.MaxX; ++j) {
      const Segment& t = segments[j];
      if (t.MinY > s.MaxY || t.MaxY < s.MinY) continue;
      // The lower index first, so the answer does not depend on the sweep's order.
      const size_t first = std::min(s.Start, t.Start), second = std::max(s.Start, t.Start);
      if (CrossesProperly(p[first], p[(first + 1) % n], p[second], p[(second + 1) % n])) return true;
    }
  }
  return false;
}

// A closed outline repeats its first vertex at the end; a single point is not doubled. The scene
// must not be null.
void TkvPoints::DrawVertices(IkvVertexSink* scene, bool closed) const {
  for (int i = 0; i < Count(); ++i) scene->Vertex3DV(GetItem(i)->GetValuePtr());
  if (closed && Count() > 1) scene->Vertex3DV(GetItem(0)->GetValuePtr());
}

void TkvPoints::WriteToStream(QIODevice* stream) const {
  const int count = Count();
  // The header takes 12 bytes for tag, version and count, so two points make a block of 12 + 2 *
  // 24 = 60 bytes, sent in a single write.
  QByteArray bytes(12 + qsizetype(count) * KvPointBytes, Qt::Uninitialized);
  uchar* out = reinterpret_cast<uchar*>(bytes.data());
  qToLittleEndian<quint32>(KvPointsBlockTag, out);
  qToLittleEndian<qint32>(KvPointsBlockVersion, out + 4);
  qToLittleEndian<qint32>(count, out + 8);
  out += 12;
  for (int i = 0; i < count; ++i) {
    const TPoint3& p = *GetItem(i)->GetValuePtr();
    for (double v : {p.X, p.Y, p.Z}) {
      quint64 bits;
      // Copying the bits instead of converting the value preserves -0 and NaN exactly, in a byte
      // order that does not depend on the machine.
      std::memcpy(&bits, &v, 8);
      qToLittleEndian<quint64>(bits, out);
      out += 8;
    }
  }
  TkvStreamIO(stream).WriteBuffer(bytes.constData(), bytes.size());
}

void TkvPoints::ReadFromStream(QIODevice* stream) {
  if (!stream) RaiseReadBlock();
  // The block is read completely into this vector before the collection is touched, so a failed
  // read leaves the existing points in place.
  std::vector<TPoint3> values;
  try {
    TkvStreamIO io(stream);
    if (!io.CheckSignature(KvPointsBlockTag, KvPointsBlockVersion)) RaiseReadBlock();
    const qint32 count = io.ReadInt32();
    // A damaged count must not size an allocation: it is held against what is left.
    if (count < 0) RaiseReadBlock();
    // With 100 bytes left at most 4 points fit, so a count of 5 is refused. A sequential stream
    // cannot tell its size; there the chunks limit memory to what has actually arrived, plus one
    // chunk.
    if (!stream->isSequential() && count > (stream->size() - stream->pos()) / KvPointBytes) RaiseReadBlock();
    QByteArray chunk;
    for (qint32 left = count; left > 0;) {
      const int n = std::min<qint32>(left, KvPointsReadChunk);
      chunk.resize(n * KvPointBytes);
      io.ReadBuffer(chunk.data(), chunk.size());
      const uchar* in = reinterpret_cast<const uchar*>(chunk.constData());
      for (int i = 0; i < n; ++i) {
        double xyz[3];
        for (double& v : xyz) {
          const quint64 bits = qFromLittleEndian<quint64>(in);
          std::memcpy(&v, &bits, 8);
          in += 8;
        }
        values.emplace_back(xyz[0], xyz[1], xyz[2]);
      }
      left -= n;
    }
  } catch (const Exception&) {
    RaiseReadBlock();
  }
  // Writing through the value pointers sends no Changed; it is the insertion of each item that
  // drops the caches.
  KvInUpdate(*this, [&] {
    Clear();
    // stored as read, bit for bit: the setter would keep a 0 for a -0 it takes as equal
    for (const TPoint3& p : values) *Add()->GetValuePtr() = p;
  });
}

// --- TPointEnum

int TPointEnum::GetCount() const { return FPoints ? FPoints->GetCount() : FList.GetCount(); }

// Delivers the point after FTransform, leaving the source unchanged. FItem is set only when the
// points come from a collection, as a plain list has no items.
void TPointEnum::GetPoint(int index, TPoint3& out) {
  if (index < 0 || index >= GetCount()) RaiseIndex(KvgErrPointEnumIndex, index);
  if (FPoints) {
    FItem = FPoints->GetItem(index);
    FTransform.TransformPoint(*FItem->GetValuePtr(), out);
  } else {
    FTransform.TransformPoint(*FList.GetItemPtr(index), out);
  }
}

void TPointEnum::Reset() {
  FIndex = -1;
  FItem = nullptr;
}

bool TPointEnum::Next() {
  const int count = GetCount();
  // The index stops at the count, so further calls after the end keep returning false until Reset.
  // With 3 points it goes from -1 through 0, 1 and 2 to 3.
  if (FIndex < count) ++FIndex;
  if (FIndex < count) {
    // FPrevious is the preceding point of the same pass only from the second step on.
    FPrevious = FCurrent;
    GetPoint(FIndex, FCurrent);
    return true;
  }
  FCurrent.Clear();
  return false;
}

// Uses the enumerator's own position: a pass in progress is lost, and afterwards it stands at the
// end.
void TPointEnum::DrawVertices(IkvVertexSink* scene) {
  Reset();
  while (Next()) scene->Vertex3D(FCurrent.X, FCurrent.Y, FCurrent.Z);
}
