/*
 * Models rescue start plots and the paths that lead on from them, with their loading, saving,
 * linking and trip figures. A path has one next path at most and a list of incoming ones, while a
 * plot and its first path point at each other; the setters keep both ends in step. Loaded links
 * are held as ids until ResolveLinks joins the paths, drops loops and then attaches the plots.
 * Calculate walks the chain from a plot's first path to get lengths and times. Moving a path's
 * ends drags the joined ends of its neighbours.
 */
#include "models/evacuation/rescue/kv_etsitems.h"

#include "core/kv_log.h"
#include "core/kv_rounding.h"
#include "db/kv_dataset.h"
#include "db/kv_dbfields.h"
#include "graphics/engine/kv_geometry.h"
#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_gupdate.h"
#include "graphics/engine/kv_points.h"
#include "models/evacuation/rescue/kv_etsgraphics.h"
#include "models/evacuation/rescue/kv_etspeople.h"
#include "platform/sysutils.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_set>

// Each row holds the key, the name, the speed with people and the speed without. The row with key
// 0 ends the search in FindPathSpeeds and has to stay last.
const TkvEtsPathSpeeds KvEtsPathTypes[4] = {
    {etsPathHorizontal, "Горизонтальный", 70, 100},
    {etsPathStairUp, "Лестница вверх", 20, 60},
    {etsPathStairDown, "Лестница вниз", 30, 80},
    {0, "", 0, 0},
};

const char* const KvEtsNoPlotTable = "Не указана таблица участков спасения";
const char* const KvEtsNoPathTable = "Не указана таблица путей спасения";
const char* const KvEtsPathLoop = "Соединение пути спасения '%s' с '%s' зацикливает эвакуационный путь";

namespace kv_etsitems_impl {

const char* const NextPathNotFound = "Не удалось найти следующий путь спасения id=%s (путь '%s')";
const char* const LoopLinkDropped = " Связь пути спасения (id_path: %s   id_next: %s) замыкает цикл и не установлена.";
const char* const FirstPathNotFound = " Не удалось найти путь спасения (id_plot: %s   id_path: %s).";

double ValueOf(const kvDouble& value) {
  return value.IsNull() ? 0.0 : value.Value();
}

QString VertexField(int vertex, char axis) {
  // Field names count vertices from 1 while the points count from 0: point 0 gives "v1_x", "v1_y"
  // and "v1_z".
  return QStringLiteral("v%1_%2").arg(vertex).arg(QChar::fromLatin1(axis));
}

void WriteVertices(TkvDBFields* fields, TkvPoints* points, int count) {
  for (int i = 0; i < count; ++i) {
    kvDouble x, y, z;
    // A vertex the graphic does not have is written with unset values, so the row still gets all
    // count vertices.
    if (points && i < points->GetCount()) {
      const TPoint3 p = points->GetItem(i)->GetPoint();
      x = p.X;
      y = p.Y;
      z = p.Z;
    }
    fields->SetDouble(VertexField(i + 1, 'x'), x);
    fields->SetDouble(VertexField(i + 1, 'y'), y);
    fields->SetDouble(VertexField(i + 1, 'z'), z);
  }
}

void ReadVertices(TkvDataSet* dataSet, TkvPoints* points, int count) {
  if (!points)
    return;
  // Resizing and filling happen inside one update of the points; a null coordinate is read as 0.
  KvInUpdate(*points, [&] {
    points->SetCount(count);
    for (int i = 0; i < count; ++i) {
      points->GetItem(i)->SetXYZ(ValueOf(dataSet->GetDouble(VertexField(i + 1, 'x'))),
                                 ValueOf(dataSet->GetDouble(VertexField(i + 1, 'y'))),
                                 ValueOf(dataSet->GetDouble(VertexField(i + 1, 'z'))));
    }
  });
}

// Moves one vertex of a neighbour unless the neighbour is busy moving its own.
void MoveNeighbourVertex(TkvEtsPath* path, int index, const TPoint3& to, bool neighbourBusy) {
  // The neighbour is in the middle of its own DoReadGraphic and started this move, so moving it
  // back would send the two calls round in circles.
  if (neighbourBusy)
    return;
  TkvGraphicObject* graphic = path->GetGraphic();
  if (!graphic || graphic->IsChangeLocked())
    return;
  TkvPoints* points = graphic->GetPoints();
  if (points && index < points->GetCount())
    points->GetItem(index)->SetPoint(to);
}

}  // namespace kv_etsitems_impl

double EtsRoundHalfEven(double value) { return KvRoundHalfEven(value, 4); }

double EtsRoundHalfAway(double value) {
  // Ties go away from zero at four decimals: 0.03125 gives 0.0313 and -0.03125 gives -0.0313,
  // where rounding half to even gives 0.0312.
  return std::round(value * 10000.0) / 10000.0;
}

// ---------------------------------------------------------------- path types

QString GetPathTypeName(int key) {
  const TkvEtsPathSpeeds* row = FindPathSpeeds(key);
  return row ? QString::fromUtf8(row->Name) : QString();
}

const TkvEtsPathSpeeds* FindPathSpeeds(int key) {
  for (const TkvEtsPathSpeeds& row : KvEtsPathTypes) {
    if (row.Key == 0)
      break;
    if (row.Key == key)
      return &row;
  }
  return nullptr;
}

kvDouble GetDefaultSpeed(int key, bool withPeople) {
  // Stays unset for a key that is not in the table, so callers can tell an unknown type from a
  // speed.
  kvDouble speed;
  if (const TkvEtsPathSpeeds* row = FindPathSpeeds(key))
    speed = withPeople ? row->SpeedWithPeople : row->SpeedWithoutPeople;
  return speed;
}

int GetAllowableRunCount(int floor) {
  static const int ByFloor[16] = {0, 20, 11, 8, 5, 5, 3, 3, 2, 2, 2, 2, 2, 1, 1, 1};
  // Floors below ground count like those above: -3 and 3 both give 8. Anything beyond 15 uses the
  // last entry, 1, and floor 0 gives 0. Widening to long long first keeps the absolute value of
  // the smallest int from overflowing.
  const long long level = std::llabs(static_cast<long long>(floor));
  return ByFloor[std::min<long long>(level, 15)];
}

int CalcMaxRunCount(int nonMobile, int staff) {
  // Twice the people per staff member, rounded up: 5 people and 4 staff give 2.5, so 3 runs. With
  // no staff the result is 0, not a division by zero.
  const double x = staff > 0 ? (static_cast<double>(nonMobile) / staff) * 2.0 : 0.0;
  if (!(x > 0))
    return 0;
  double whole = std::trunc(x);
  if (x - whole > 0)
    whole += 1;
  return static_cast<int>(whole);
}

// ---------------------------------------------------------------- TkvEtsCustomPlot

TkvEtsCustomPlot::TkvEtsCustomPlot(TCollection* collection) : TkvEtePlot(collection) {}

// ---------------------------------------------------------------- TkvEtsPlot

TkvEtsPlot::TkvEtsPlot(TCollection* collection) : TkvEtsCustomPlot(collection) {
  FStaff.reset(new TkvEtsPersonalsTable(nullptr));
  // The table learns its plot before AfterConstruction, so the plot is already there when that
  // step runs. The same order holds for the people table below.
  FStaff->SetPlot(this);
  FStaff->AfterConstruction();
  FPeoples.reset(new TkvEtsPeopleTable(nullptr));
  FPeoples->SetPlot(this);
  FPeoples->AfterConstruction();
}

TkvEtsPlot::~TkvEtsPlot() {
  // The back pointer is cleared directly, because SetPath would report a change on a plot that is
  // being destroyed. The path may have moved to another plot already, hence the test.
  if (FPath && FPath->FPlot == this)
    FPath->FPlot = nullptr;
  FPath = nullptr;
  FPeoples.reset();
  FStaff.reset();
}

TkvEtsPlotTable* TkvEtsPlot::GetPlotTable() const {
  return dynamic_cast<TkvEtsPlotTable*>(GetTable());
}

void TkvEtsPlot::GetDefaultName(int n, QString& out) const {
  QString number;
  // The base gives the bare number, so plot 3 becomes "НС 3". For n below 1 out is left as it was,
  // as in the base method.
  TkvEtsCustomPlot::GetDefaultName(n, number);
  if (n >= 1)
    out = QStringLiteral("НС ") + number;
}

TkvGraphicObject* TkvEtsPlot::CreateGraphic() {
  return KvNewGraphic<TkvEtsGraphicPlot>(nullptr);
}

TkvEtsPath* TkvEtsPlot::ResolvePath(const std::function<TkvEtsPath*(const QString&)>& find) {
  // The id is taken out before the search, so a link that cannot be found is logged once and
  // GetPath does not look for it again.
  const QString id = std::exchange(FPathID, QString());
  TkvEtsPath* path = find(id);
  if (!path) {
    KvLog()->WriteFmt(
        ClassNameOf(this) + QStringLiteral(".GetPath(): ") + QString::fromUtf8(kv_etsitems_impl::FirstPathNotFound),
        {GetID(), id});
    return nullptr;
  }
  // SetPlot calls back into SetPath, which fills FPath. If two plots name the same path, the one
  // resolved last gets it, because SetPlot detaches the path from its former plot.
  path->SetPlot(this);
  return FPath;
}

TkvEtsPath* TkvEtsPlot::GetPath() {
  if (FPath || FPathID.isEmpty())
    return FPath;
  TkvEtsPlotTable* plots = GetPlotTable();
  if (!plots)
    throw Exception(QString::fromUtf8(KvEtsNoPlotTable));
  TkvEtsPathTable* paths = plots->GetPartner();
  if (!paths)
    throw Exception(QString::fromUtf8(KvEtsNoPathTable));
  // The id is kept here, so the link can still be resolved once the path table has rows.
  if (paths->GetCount() == 0)
    return nullptr;
  return ResolvePath([paths](const QString& id) { return dynamic_cast<TkvEtsPath*>(paths->FindByID(id)); });
}

void TkvEtsPlot::SetPath(TkvEtsPath* path) {
  if (FPath == path)
    return;
  // FPath is emptied before the old path is told, so its SetPlot finds no link back to itself and
  // does not call SetPath again.
  TkvEtsPath* old = std::exchange(FPath, nullptr);
  if (old && old->FPlot == this)
    old->SetPlot(nullptr);
  FPathID.clear();
  // Set before path->SetPlot, which calls SetPath with this same path and returns at the equality
  // test above. That test is what ends the mutual calls between the two setters.
  FPath = path;
  if (path) {
    path->SetPlot(this);
    const TkvEtsPlotTable* table = GetPlotTable();
    // Stored coordinates are left alone while loading; a link made later pulls the path's start
    // into the plot.
    if (!IsLoading() && !(table && table->HasState(TkvTable::tsLoading)))
      PlacePathStartInPlot(this, path);
  }
  DoChanged();
}

void TkvEtsPlot::SetFloor(const kvInt& value) {
  if (value == FFloor)
    return;
  FFloor = value;
  DoChanged();
}

void TkvEtsPlot::SetTimeLaying(const kvDouble& value) {
  if (value == FTimeLaying)
    return;
  FTimeLaying = value;
  DoChanged();
}

void TkvEtsPlot::SetTimeShifting(const kvDouble& value) {
  if (value == FTimeShifting)
    return;
  FTimeShifting = value;
  DoChanged();
}

void TkvEtsPlot::SetMaxRunCount(const kvInt& value) {
  if (value == FMaxRunCount)
    return;
  FMaxRunCount = value;
  DoChanged();
}

void TkvEtsPlot::SetAllowableRunCount(const kvInt& value) {
  if (value == FAllowableRunCount)
    return;
  FAllowableRunCount = value;
  DoChanged();
}

const kvInt& TkvEtsPlot::GetMaxRunCount() {
  // A value already present is returned as it stands. Otherwise it is worked out once there are
  // both people and staff; until then it stays null and the next call tries again.
  if (FMaxRunCount.IsNull() && FPeoples->GetCount() > 0 && FStaff->GetCount() > 0)
    FMaxRunCount = CalcMaxRunCount(FPeoples->GetCount(), FStaff->GetCount());
  return FMaxRunCount;
}

const kvDouble& TkvEtsPlot::GetPathLength() {
  // Null means not worked out yet. Calculate fills the path length, the trip length and the trip
  // time together, so whichever getter comes first pays for all three. Without a first path they
  // stay null.
  if (FPathLength.IsNull())
    Calculate();
  return FPathLength;
}

const kvDouble& TkvEtsPlot::GetRescueTime() {
  if (FRescueTime.IsNull())
    Calculate();
  return FRescueTime;
}

const kvDouble& TkvEtsPlot::GetMaxTripLength() {
  if (FMaxTripLength.IsNull())
    Calculate();
  return FMaxTripLength;
}

const kvDouble& TkvEtsPlot::GetMaxTripTime() {
  if (FMaxTripTime.IsNull())
    Calculate();
  return FMaxTripTime;
}

void TkvEtsPlot::Calculate() {
  TkvEtsPath* first = GetPath();
  // Leaves the stored figures untouched when the plot has no path.
  if (!first)
    return;
  double length = 0, timeWith = 0, timeWithout = 0;
  // a stored loop must not hang the walk: no chain is longer than the table
  int steps = first->WalkLimit();
  for (TkvEtsPath* path = first; path && steps > 0; path = path->GetNextPath(), --steps) {
    const double len = path->GetLength();
    const double v = kv_etsitems_impl::ValueOf(path->GetSpeedWithPeople());
    const double vc = kv_etsitems_impl::ValueOf(path->GetSpeedWithoutPeople());
    // A path with a null or zero speed adds no time, but its length still counts.
    if (v > 0)
      timeWith += len / v;
    if (vc > 0)
      timeWithout += len / vc;
    length += len;
  }
  const kvInt& trips = GetMaxRunCount();
  // An unknown number of trips is treated like a single one: no way back is added.
  const int n = trips.IsNull() ? 0 : trips.Value();
  double tripLength = length;
  if (n > 1)
    tripLength = length * 2;
  // One path of length 35 with speeds 70 and 100, laying 1 and shifting 0.5, gives 1 + 0.5 + 0.5 =
  // 2 for a single trip. With more trips the way back at the speed without people adds 0.35,
  // making 2.35, and the trip length becomes 70.
  double tripTime = (kv_etsitems_impl::ValueOf(FTimeLaying) + kv_etsitems_impl::ValueOf(FTimeShifting)) + timeWith;
  if (n > 1)
    tripTime += timeWithout;
  FPathLength = EtsRoundHalfAway(length);
  FMaxTripLength = EtsRoundHalfAway(tripLength);
  FMaxTripTime = EtsRoundHalfAway(tripTime);
}

void TkvEtsPlot::ClearID() {
  TkvEtsCustomPlot::ClearID();
  FPeoples->ClearIDs(true);
  FStaff->ClearIDs(true);
}

void TkvEtsPlot::WriteFields(TkvDBFields* fields) {
  fields->SetUUID(QStringLiteral("id"), GetID());
  fields->SetInteger(QStringLiteral("i_num"), GetNumber());
  // A link that is not resolved yet is saved by its stored id, so saving before the first GetPath
  // does not lose it.
  fields->SetUUID(QStringLiteral("id_track_salvation"), FPath ? FPath->GetID() : FPathID);
  fields->SetDouble(QStringLiteral("dt_in"), FTimeLaying);
  fields->SetDouble(QStringLiteral("dt_out"), FTimeShifting);
  fields->SetUUID(QStringLiteral("id_layer"), FLayerID);
  fields->SetInteger(QStringLiteral("floor_num"), FFloor);
  kv_etsitems_impl::WriteVertices(fields, GetPoints(), 4);
  fields->SetText(QStringLiteral("num"), FName);
}

void TkvEtsPlot::ReadFields(TkvDataSet* dataSet) {
  SetID(dataSet->GetString(QStringLiteral("id")));
  const kvInt number = dataSet->GetInt(QStringLiteral("i_num"));
  // A null number becomes -1, which lets GetNumber derive it from the name read next.
  SetNumber(number.IsNull() ? -1 : number.Value());
  SetName(dataSet->GetString(QStringLiteral("num")));
  SetTimeLaying(dataSet->GetDouble(QStringLiteral("dt_in")));
  SetTimeShifting(dataSet->GetDouble(QStringLiteral("dt_out")));
  SetFloor(dataSet->GetInt(QStringLiteral("floor_num")));
  // Just the id is kept here, as the path table may not be loaded yet; ResolveLinks or GetPath
  // turns it into a path later.
  FPathID = dataSet->GetString(QStringLiteral("id_track_salvation"));
  FLayerID = dataSet->GetString(QStringLiteral("id_layer"));
  kv_etsitems_impl::ReadVertices(dataSet, GetPoints(), 4);
}

// ---------------------------------------------------------------- TkvEtsPath

TkvEtsPath::TkvEtsPath(TCollection* collection) : TkvEtsCustomPlot(collection) {
  FType = etsPathHorizontal;
}

TkvEtsPath::~TkvEtsPath() {
  // plain unlinking: the neighbours may be on their way out too
  if (FNextPath) {
    auto& in = FNextPath->FInPaths;
    in.erase(std::remove(in.begin(), in.end(), this), in.end());
    FNextPath = nullptr;
  }
  for (TkvEtsPath* path : FInPaths) {
    if (path->FNextPath == this)
      path->FNextPath = nullptr;
  }
  FInPaths.clear();
  if (FPlot && FPlot->FPath == this)
    FPlot->FPath = nullptr;
  FPlot = nullptr;
}

TkvEtsPathTable* TkvEtsPath::GetPathTable() const {
  return dynamic_cast<TkvEtsPathTable*>(GetTable());
}

int TkvEtsPath::WalkLimit() const {
  const TkvEtsPathTable* table = GetPathTable();
  // A chain without a loop meets each path of the table once at most, so the row count is enough
  // steps. A path outside a table has no such count and gets a large fixed bound instead.
  return table ? std::max(table->GetCount(), 1) : 1 << 20;
}

void TkvEtsPath::GetDefaultName(int n, QString& out) const {
  QString number;
  TkvEtsCustomPlot::GetDefaultName(n, number);
  if (n >= 1)
    out = QStringLiteral("ПС ") + number;
}

TkvGraphicObject* TkvEtsPath::CreateGraphic() {
  return KvNewGraphic<TkvEtsGraphicPath>(nullptr);
}

bool TkvEtsPath::IsStair() const {
  return !FType.IsNull() && (FType.Value() == etsPathStairUp || FType.Value() == etsPathStairDown);
}

kvDouble TkvEtsPath::GetLadderHeight() const {
  // The stored height is hidden, not erased, while the path is horizontal, so it shows again when
  // the type goes back to a stair. WriteFields uses this getter and therefore saves no height for
  // a horizontal path.
  return IsHorizontal() ? kvDouble() : FLadderHeight;
}

void TkvEtsPath::SetLadderHeight(const kvDouble& value) {
  if (value == FLadderHeight)
    return;
  FLadderHeight = value;
  DoChanged();
}

void TkvEtsPath::SetSpeedWithPeople(const kvDouble& value) {
  if (value == FSpeedWithPeople)
    return;
  FSpeedWithPeople = value;
  DoChanged();
}

void TkvEtsPath::SetSpeedWithoutPeople(const kvDouble& value) {
  if (value == FSpeedWithoutPeople)
    return;
  FSpeedWithoutPeople = value;
  DoChanged();
}

double TkvEtsPath::GetLength() {
  TkvPoints* points = GetPoints();
  if (!points || points->GetCount() < 2)
    return 0;
  const TPoint3 a = points->GetItem(0)->GetPoint();
  const TPoint3 b = points->GetItem(1)->GetPoint();
  const double dx = b.X - a.X, dy = b.Y - a.Y, dz = b.Z - a.Z;
  // The distance is taken in space, so a stair path counts its rise: 3 along x and 4 up give 5.
  return EtsRoundHalfEven(std::sqrt(dx * dx + dy * dy + dz * dz));
}

void TkvEtsPath::SetLength(double length) {
  // Compares with the rounded length, so entering the value already shown does not nudge the end
  // point. Zero, negative and NaN lengths are refused by the same test.
  if (IsLoading() || !(length > 0) || length == GetLength())
    return;
  TkvPoints* points = GetPoints();
  if (!points || points->GetCount() < 2)
    return;
  const TPoint3 a = points->GetItem(0)->GetPoint();
  const TPoint3 b = points->GetItem(1)->GetPoint();
  const double dx = b.X - a.X, dy = b.Y - a.Y, dz = b.Z - a.Z;
  const double now = std::sqrt(dx * dx + dy * dy + dz * dz);
  // With both ends in one place there is no direction to stretch along.
  if (now == 0)
    return;
  // Scales from the start, which stays put, and uses the unrounded distance. From (0, 0, 0) to (3,
  // 4, 0) a new length of 10 gives k = 2 and moves the end to (6, 8, 0).
  const double k = length / now;
  points->GetItem(1)->SetXYZ(a.X + dx * k, a.Y + dy * k, a.Z + dz * k);
}

bool TkvEtsPath::CheckCycle(TkvEtsPath* target, bool raise) {
  int steps = WalkLimit();
  // Follows the next links from the target and looks for this path. With A to B to C, linking C to
  // A walks A, B, C and meets C. The target itself is tested first, so a path cannot be linked to
  // itself either.
  for (TkvEtsPath* path = target; path && steps > 0; path = path->FNextPath, --steps) {
    if (path != this)
      continue;
    if (raise)
      throw Exception(Format(QString::fromUtf8(KvEtsPathLoop), {GetName(), target->GetName()}));
    return true;
  }
  return false;
}

bool TkvEtsPath::LeadsFrom(const TkvEtsPlot* plot) const {
  if (!plot)
    return false;
  // upstream is a tree of incoming paths; a stored loop is met once only
  std::vector<const TkvEtsPath*> pending{this};
  std::unordered_set<const TkvEtsPath*> seen{this};
  int steps = WalkLimit();
  // Searches backwards through the incoming paths, this path included, until one is found that
  // starts at the plot. With plot, A, B, C in a row, C leads from the plot because A is reached
  // through B.
  while (!pending.empty() && steps-- > 0) {
    const TkvEtsPath* path = pending.back();
    pending.pop_back();
    if (path->FPlot == plot)
      return true;
    for (const TkvEtsPath* in : path->FInPaths) {
      if (seen.insert(in).second)
        pending.push_back(in);
    }
  }
  return false;
}

void TkvEtsPath::LinkNext(TkvEtsPath* path) {
  // Sets the bare link with no checks and no change report. It does not remove this path from the
  // former next path's list, so callers must do that first or start with no next path.
  FNextPath = path;
  FNextPathID.clear();
  if (path)
    path->FInPaths.push_back(this);
}

void TkvEtsPath::SetNextPath(TkvEtsPath* path) {
  if (path == FNextPath)
    return;
  if (path && !IsLoading())
    CheckCycle(path, true);
  BeginUpdate();
  try {
    if (FNextPath) {
      auto& in = FNextPath->FInPaths;
      in.erase(std::remove(in.begin(), in.end(), this), in.end());
    }
    LinkNext(path);
    const TkvEtsPathTable* table = GetPathTable();
    if (path && !IsLoading() && !(table && table->HasState(TkvTable::tsLoading))) {
      TkvPoints* own = GetPoints();
      TkvPoints* next = path->GetPoints();
      // The end of this path jumps to the start of the next one, so the two join in the plan.
      // Loaded paths keep their stored points.
      if (own && next && own->GetCount() >= 2 && next->GetCount() >= 1)
        own->GetItem(1)->SetPoint(next->GetItem(0)->GetPoint());
    }
    DoChanged();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TkvEtsPath::SetPlot(TkvEtsPlot* plot) {
  if (FPlot == plot)
    return;
  // Mirrors SetPath: FPlot is emptied before the old plot is told and set before the new one is,
  // so the calls back from the plot end at its tests instead of recursing.
  TkvEtsPlot* old = std::exchange(FPlot, nullptr);
  if (old && old->FPath == this)
    old->SetPath(nullptr);
  FPlot = plot;
  if (plot)
    plot->SetPath(this);
}

void TkvEtsPath::DoReadGraphic() {
  TkvEtsCustomPlot::DoReadGraphic();
  if (IsLoading() || FMovingNeighbours)
    return;
  TkvGraphicObject* graphic = CurrentGraphic();
  if (!graphic)
    return;
  // Neighbours are not dragged while the parent graphic is in its moving state.
  if (TkvGraphicObject* parent = graphic->GetParent(); parent && parent->HasState(gsMoving))
    return;
  TkvPoints* points = graphic->GetPoints();
  if (!points || points->GetCount() < 2)
    return;
  const TPoint3 start = points->GetItem(0)->GetPoint();
  const TPoint3 end = points->GetItem(1)->GetPoint();
  // Moving a neighbour's vertex can lead to its own DoReadGraphic, which would push this path
  // again. The flag makes MoveNeighbourVertex skip this path until the round is done, and it has
  // to be cleared on an exception too, or the path would stop dragging its neighbours.
  FMovingNeighbours = true;
  try {
    if (FNextPath)
      kv_etsitems_impl::MoveNeighbourVertex(FNextPath, 0, end, FNextPath->FMovingNeighbours);
    // Walks a copy, so a change to FInPaths during the moves cannot upset the loop.
    const std::vector<TkvEtsPath*> incoming = FInPaths;
    for (TkvEtsPath* path : incoming)
      kv_etsitems_impl::MoveNeighbourVertex(path, 1, start, path->FMovingNeighbours);
  } catch (...) {
    FMovingNeighbours = false;
    throw;
  }
  FMovingNeighbours = false;
}

void TkvEtsPath::WriteFields(TkvDBFields* fields) {
  fields->SetUUID(QStringLiteral("id"), GetID());
  fields->SetInteger(QStringLiteral("i_num"), GetNumber());
  // Derived from the vertices; ReadFields does not read it back, so the points decide the length
  // after loading.
  fields->SetDouble(QStringLiteral("l"), GetLength());
  fields->SetDouble(QStringLiteral("v"), FSpeedWithPeople);
  fields->SetDouble(QStringLiteral("v_c"), FSpeedWithoutPeople);
  fields->SetUUID(QStringLiteral("id_track_salvation_to"), FNextPath ? FNextPath->GetID() : FNextPathID);
  fields->SetUUID(QStringLiteral("id_layer"), FLayerID);
  fields->SetSmallInt(QStringLiteral("track_type"), FType);
  fields->SetDouble(QStringLiteral("ledder_height"), GetLadderHeight());
  kv_etsitems_impl::WriteVertices(fields, GetPoints(), 2);
  fields->SetText(QStringLiteral("num"), FName);
}

void TkvEtsPath::ReadFields(TkvDataSet* dataSet) {
  SetID(dataSet->GetString(QStringLiteral("id")));
  const kvInt number = dataSet->GetInt(QStringLiteral("i_num"));
  SetNumber(number.IsNull() ? -1 : number.Value());
  SetType(dataSet->GetInt(QStringLiteral("track_type")));
  SetName(dataSet->GetString(QStringLiteral("num")));
  FNextPathID = dataSet->GetString(QStringLiteral("id_track_salvation_to"));
  FLayerID = dataSet->GetString(QStringLiteral("id_layer"));
  SetLadderHeight(dataSet->GetDouble(QStringLiteral("ledder_height")));
  SetSpeedWithPeople(dataSet->GetDouble(QStringLiteral("v")));
  SetSpeedWithoutPeople(dataSet->GetDouble(QStringLiteral("v_c")));
  kv_etsitems_impl::ReadVertices(dataSet, GetPoints(), 2);
}

// ---------------------------------------------------------------- tables

TkvEtsPlotTable::TkvEtsPlotTable(QObject* owner) : TkvEtePlotTable(owner, &kvMakeDBItem<TkvEtsPlot>) {}

TkvEtsPathTable::TkvEtsPathTable(QObject* owner) : TkvEtePlotTable(owner, &kvMakeDBItem<TkvEtsPath>) {}

void TkvEtsPathTable::AfterLoad() {
  // Runs before the base step, so the links are in place when that step starts.
  ResolveLinks();
  TkvEtePlotTable::AfterLoad();
}

void TkvEtsPathTable::ResolveLinks() {
  QHash<QString, TkvEtsPath*> byID;
  byID.reserve(GetCount());
  for (int i = 0; i < GetCount(); ++i) {
    TkvEtsPath* path = GetPath(i);
    const QString id = path->GetID();
    // Where two rows share an id, the first one in the table is the one links lead to.
    if (!byID.contains(id))
      byID.insert(id, path);
  }
  for (int i = 0; i < GetCount(); ++i) {
    TkvEtsPath* path = GetPath(i);
    if (path->FNextPath || path->FNextPathID.isEmpty())
      continue;
    // Linking bypasses SetNextPath, so no loop check runs and no end points move here. A next path
    // that cannot be found stops the load with an exception, while a plot's missing first path is
    // just logged.
    const QString id = std::exchange(path->FNextPathID, QString());
    TkvEtsPath* next = byID.value(id, nullptr);
    if (!next)
      throw Exception(Format(QString::fromUtf8(kv_etsitems_impl::NextPathNotFound), {id, path->GetName()}));
    path->LinkNext(next);
  }
  // Needs all next links in place, because a loop may be closed by the last row.
  BreakLoops();
  if (!FPartner)
    throw Exception(QString::fromUtf8(KvEtsNoPlotTable));
  // Without paths the plots keep their ids unresolved, and no missing path is logged for them.
  if (GetCount() == 0)
    return;
  for (int i = 0; i < FPartner->GetCount(); ++i) {
    TkvEtsPlot* plot = FPartner->GetPlot(i);
    if (!plot->FPath && !plot->FPathID.isEmpty())
      plot->ResolvePath([&byID](const QString& id) { return byID.value(id, nullptr); });
  }
}

void TkvEtsPathTable::BreakLoops() {
  // Every path has one next path at most: one walk from each path not yet met finds each
  // loop once, where the walk comes back onto itself; that closing link is dropped.
  enum : uint8_t { OnWalk = 1, Done = 2 };
  QHash<const TkvEtsPath*, uint8_t> state;
  state.reserve(GetCount());
  std::vector<TkvEtsPath*> walk;
  for (int i = 0; i < GetCount(); ++i) {
    walk.clear();
    for (TkvEtsPath* path = GetPath(i); path && !state.contains(path); path = path->FNextPath) {
      state.insert(path, OnWalk);
      walk.push_back(path);
      TkvEtsPath* next = path->FNextPath;
      // OnWalk means the link returns to the current walk and closes a loop; Done means it joins a
      // chain walked earlier, which is allowed. With A to B, B to C and C to B, the walk A, B, C
      // finds B on it, so C to B is dropped and A to B stays.
      if (next && state.value(next) == OnWalk) {
        KvLog()->WriteFmt(ClassNameOf(this) + QStringLiteral(".AfterLoad(): ") +
                              QString::fromUtf8(kv_etsitems_impl::LoopLinkDropped),
                          {path->GetID(), next->GetID()});
        auto& in = next->FInPaths;
        in.erase(std::remove(in.begin(), in.end(), path), in.end());
        path->FNextPath = nullptr;
        break;
      }
    }
    // Marked after the walk ends, since marking earlier would hide a loop back to these paths.
    for (const TkvEtsPath* path : walk)
      state.insert(path, Done);
  }
}

// ---------------------------------------------------------------- geometry

bool IsPointInPlot(TkvEtsPlot* plot, TkvEtsPath* path) {
  if (!plot || !path)
    return false;
  TkvPoints* outline = plot->GetPoints();
  TkvPoints* points = path->GetPoints();
  if (!outline || !points || points->GetCount() < 1 || outline->GetCount() < 3)
    return false;
  const TPoint3 p = points->GetItem(0)->GetPoint();
  // Counts the outline edges to the right of the path's start, in the plan without Z; an odd count
  // means inside. In a square from (0, 0) to (10, 10), the point (5, 5) has one edge to its right
  // and is inside, while (12, 5) has none.
  bool inside = false;
  const int n = outline->GetCount();
  for (int i = 0, j = n - 1; i < n; j = i++) {
    const TPoint3 a = outline->GetItem(i)->GetPoint();
    const TPoint3 b = outline->GetItem(j)->GetPoint();
    // The first test passes just for edges whose ends lie on different sides of the point's Y, so
    // level edges drop out and the division cannot be by zero.
    if ((a.Y > p.Y) != (b.Y > p.Y) && p.X < (b.X - a.X) * (p.Y - a.Y) / (b.Y - a.Y) + a.X)
      inside = !inside;
  }
  return inside;
}

void PlacePathStartInPlot(TkvEtsPlot* plot, TkvEtsPath* path) {
  if (!plot || !path || IsPointInPlot(plot, path))
    return;
  TkvPoints* outline = plot->GetPoints();
  TkvPoints* points = path->GetPoints();
  TkvBounds bounds;
  if (!outline || !points || points->GetCount() < 1 || !outline->GetBounds(bounds))
    return;
  // Moves the start to the middle of the plot's bounding box and leaves the end where it is: a box
  // from (0, 0) to (10, 6) puts the start at (5, 3).
  points->GetItem(0)->SetXYZ((bounds.Min.X + bounds.Max.X) / 2, (bounds.Min.Y + bounds.Max.Y) / 2,
                             (bounds.Min.Z + bounds.Max.Z) / 2);
}
