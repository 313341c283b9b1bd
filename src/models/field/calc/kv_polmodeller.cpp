/*
 * Builds the drawing's 3D model as a set of actions run by a thread pool. FillActions first
 * decides how each removed volume cuts the rooms and openings, then creates the actions in the
 * order in which they must touch each solid. RegisterSlot turns that order into prerequisites
 * through the step numbers kept per solid, so actions on unrelated solids may run side by side.
 * BuildModel starts the run, waits for it and returns its result with the error text.
 */
#include "models/field/calc/kv_polmodeller.h"

#include "models/field/calc/kv_polmodelleractions.h"
#include "models/field/drawing/kv_polembrasures.h"
#include "models/field/drawing/kv_polkinds.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polsolid.h"
#include "platform/sysutils.h"

namespace {

// Keeps the table's order and leaves out rows of another type without a word; a null table gives
// an empty list. The rows stay the table's.
template <class T = TkvPolDBGItem>
std::vector<T*> RowsOf(TkvTable* table) {
  std::vector<T*> rows;
  if (!table) return rows;
  rows.reserve(size_t(table->GetCount()));
  for (int i = 0; i < table->GetCount(); ++i)
    if (auto* row = dynamic_cast<T*>(table->GetItem(i))) rows.push_back(row);
  return rows;
}

// A vector of derived pointers does not convert to a vector of base pointers, so they are copied
// over in order.
template <class T>
std::vector<TkvPolDBGItem*> AsItems(const std::vector<T*>& rows) {
  return {rows.begin(), rows.end()};
}

// The area of the bounding box, not of the outline: a slanted or L-shaped object counts with its
// whole box. Without a graphic it is 0, which puts the volume behind those with a larger box.
double PlanBoxArea(TkvPolDBGItem* item) {
  TkvGraphicObject* graphic = item->GetGraphic();
  if (!graphic) return 0;
  const TkvBounds& b = graphic->GetBounds();
  return b.Width() * b.Height();
}

}  // namespace

// Compares heights only; callers test the overlap in plan themselves. Both ends are inclusive: a
// volume from 0 to 3 cuts through a room from 0 to 3, but one from 0 to 2.9 or from 0.5 to 4 does
// not. An object or volume with a build script is never cut this way.
bool KvPolCutsThrough(TkvPolRemovedVolume* volume, TkvPolDBGItem* object) {
  auto* target = dynamic_cast<TkvPolVolume*>(object);
  if (!volume || !target) return false;
  if (!volume->GetBuild3DScript().isEmpty() || !target->GetBuild3DScript().isEmpty()) return false;
  const double level = volume->GetLevel();
  const double targetLevel = target->GetLevel();
  return level <= targetLevel && level + volume->GetHeight() >= targetLevel + target->GetHeight();
}

QString TkvPolCaption::Text() const {
  QString text;
  // The 4 is for the quotes around the two names.
  text.reserve(Before.size() + First.size() + Between.size() + Second.size() + 4);
  text.append(Before).append(QLatin1Char('\'')).append(First).append(QLatin1Char('\''));
  if (Pair) text.append(Between).append(QLatin1Char('\'')).append(Second).append(QLatin1Char('\''));
  return text;
}

const std::vector<QString>& TkvPolModeller::FilledCaptions() const {
  // Filled on first need and told by the count alone, so a caption part changed in place would not
  // show. FillActions empties both lists for each build.
  if (FCaptions.size() != FCaptionParts.size()) {
    FCaptions.clear();
    FCaptions.reserve(FCaptionParts.size());
    for (const TkvPolCaption& caption : FCaptionParts) FCaptions.push_back(caption.Text());
  }
  return FCaptions;
}

TkvPolModeller::TkvPolModeller(QObject* owner) : TkvMultiThreadActions(owner, false) {}

// Running actions use this object, so they have to end before its members are destroyed.
TkvPolModeller::~TkvPolModeller() { StopAndWait(); }

void TkvPolModeller::Restart() { Run(); }

int TkvPolModeller::BuildModel() {
  FBuildError.clear();
  try {
    Restart();
  } catch (const std::exception& e) {
    // A failure to start is reported here without waiting; failures inside the actions arrive
    // through ErrorText below.
    FBuildError = ExceptionMessage(e);
    return ResultFailed;
  } catch (...) {
    FBuildError = UnknownError;
    return ResultFailed;
  }
  // The error text and the result are final only after the threads have ended.
  WaitForThreads();
  // the pool puts a line break before every text, the first too
  FBuildError = ErrorText();
  while (FBuildError.startsWith(QStringLiteral("\r\n"))) FBuildError.remove(0, 2);
  return Result();
}

// Sorts by insertion, largest plan area first, with equal areas in table order: areas 4, 9, 4 come
// out as 9, the first 4, the second 4.
void TkvPolModeller::OrderRemovedVolumes() {
  FRemovedOrder.clear();
  std::vector<double> areas;
  for (TkvPolRemovedVolume* volume : RowsOf<TkvPolRemovedVolume>(FMap->GetRemovedVolumes())) {
    // Reset for each build, since PlanCuts only ever sets it to true.
    volume->GetSolid()->Mesh().UsedIn3D = false;
    const double area = PlanBoxArea(volume);
    size_t at = 0;
    while (at < areas.size() && !(areas[at] < area)) ++at;
    FRemovedOrder.insert(FRemovedOrder.begin() + std::ptrdiff_t(at), volume);
    areas.insert(areas.begin() + std::ptrdiff_t(at), area);
  }
}

// An overlapping volume that spans the object's full height becomes an outline in ThroughCuts;
// otherwise it is marked as needing a solid. One volume may be both: from 0 to 3 it cuts through a
// room of 0 to 3 but only partly into one of 0 to 5.
void TkvPolModeller::PlanCuts(const std::vector<TkvPolDBGItem*>& objects) {
  if (FRemovedOrder.empty()) return;
  for (TkvPolDBGItem* object : objects) {
    TkvPolSolidMesh& mesh = object->GetSolid()->Mesh();
    mesh.ThroughCuts.clear();
    for (TkvPolRemovedVolume* volume : FRemovedOrder) {
      if (!volume->Overlaps(object)) continue;
      if (KvPolCutsThrough(volume, object)) mesh.ThroughCuts.push_back(KvPolOutlineOf(volume));
      else volume->GetSolid()->Mesh().UsedIn3D = true;
    }
  }
}

// The test must stay the same as in PlanCuts, which marked exactly these volumes for a solid;
// otherwise an action would work with a solid that no action of this build creates.
void TkvPolModeller::AddVolumeCuts(const std::vector<TkvPolDBGItem*>& objects) {
  for (TkvPolDBGItem* object : objects)
    for (TkvPolRemovedVolume* volume : FRemovedOrder)
      if (volume->Overlaps(object) && !KvPolCutsThrough(volume, object))
        new TkvPolActionRemoveVolume(this, volume->GetSolid(), object->GetSolid());
}

// Links an action to the one holding the step it awaits on the slot's solid. With ExpectedStep 3,
// a writing or ordered slot waits for step 2, any other slot for step 3. An ordered slot expecting
// step 0 gets -1 and waits for nothing.
void TkvPolModeller::RegisterSlot(TkvPolModellerAction* action, TkvPolSolidSlot& slot) {
  if (!slot.Solid) return;
  // Read before Register, which may move the counter on; this is the number the action holds if it
  // counts as a step.
  const int32_t planned = slot.Solid->Counters.Planned;
  slot.Register();
  TSolidSteps& steps = FSteps[slot.Solid];
  const bool inOrder = slot.Writer || slot.Ordered;
  const int32_t awaited = inOrder ? slot.ExpectedStep - 1 : slot.ExpectedStep;
  if (awaited >= planned) {
    // The awaited step has no holder yet, so the action is parked until that step is registered.
    steps.Waiting.emplace_back(awaited, action);
  } else if (awaited >= 0 && size_t(awaited) < steps.Holders.size()) {
    // none for a step of an earlier build, done by then
    action->AddPrerequisite(steps.Holders[size_t(awaited)]);
  }
  if (!slot.Writer && !slot.CountsAsStep) return;
  // a counted step that is neither would need exclusion rather than an order
  Q_ASSERT_X(inOrder, "TkvPolModeller", "a counted step neither writes nor keeps its order");
  // Step numbers run on from earlier builds while the holders start empty in each fill, so the gap
  // is filled with nulls.
  if (steps.Holders.size() <= size_t(planned)) steps.Holders.resize(size_t(planned) + 1, nullptr);
  steps.Holders[size_t(planned)] = action;
  // Those parked for this very step get their prerequisite now and leave the list.
  std::erase_if(steps.Waiting, [&](const std::pair<int32_t, TmtaAction*>& waiting) {
    if (waiting.first != planned) return false;
    waiting.second->AddPrerequisite(action);
    return true;
  });
}

void TkvPolModeller::FillActions() {
  FCaptionParts.clear();
  FCaptions.clear();
  FTickets = FCommitted = 0;
  FSteps.clear();
  FLastCollecting = nullptr;
  // the steps' holders are of this fill only
  struct TForgetSteps {
    TkvPolModeller* Modeller;
    // Runs on the early return and on an exception too, so no pointer to an action outlives the
    // fill here.
    ~TForgetSteps() {
      Modeller->FSteps.clear();
      Modeller->FLastCollecting = nullptr;
    }
  } forget{this};
  if (!FMap) return;
  const std::vector<TkvPolDBGItem*> rooms = RowsOf(FMap->GetRooms());
  const std::vector<TkvPolEmbrasure*> openings = RowsOf<TkvPolEmbrasure>(FMap->GetOpenings());
  const std::vector<TkvPolPlot*> plots = RowsOf<TkvPolPlot>(FMap->GetPlots());
  const std::vector<TkvPolDBGItem*> vents = RowsOf(FMap->GetVentilation());
  const std::vector<TkvPolDBGItem*> walls = RowsOf(FMap->GetWalls());
  TkvPolFirePlane* plane = FMap->GetFirePlane();

  // The order has to exist and the marks be reset before PlanCuts, and both PlanCuts calls must be
  // over before the marks are read below. Only rooms and openings are cut by removed volumes.
  OrderRemovedVolumes();
  if (!rooms.empty()) PlanCuts(rooms);
  PlanCuts(AsItems(openings));

  // A volume that only cuts through, or overlaps nothing, needs no solid.
  for (TkvPolRemovedVolume* volume : RowsOf<TkvPolRemovedVolume>(FMap->GetRemovedVolumes()))
    if (volume->GetSolid()->Mesh().UsedIn3D) new TkvPolActionCreateSolidGraphic(this, volume);
  for (const auto& group : {AsItems(plots), AsItems(openings), rooms, vents, walls})
    for (TkvPolDBGItem* object : group) new TkvPolActionCreateSolidGraphic(this, object);
  if (plane) new TkvPolActionCreateSolidGraphic(this, plane);

  AddVolumeCuts(rooms);
  AddVolumeCuts(AsItems(openings));

  TkvPolMapTable* roomTable = FMap->GetRooms();
  TkvPolMapTable* openingTable = FMap->GetOpenings();
  TkvPolMapTable* ventTable = FMap->GetVentilation();
  TkvPolMapTable* wallTable = FMap->GetWalls();
  TkvPolMapTable* plotTable = FMap->GetPlots();
  // Collected before rooms and openings are cut from each other, so these triangle links hold the
  // shapes without those cuts. The last loops collect again, after the cuts, into the free
  // volume's links.
  for (TkvPolDBGItem* room : rooms)
    new TkvPolActionCollectObjectData(this, room, roomTable->GetTriangleLinks(), nullptr, 1, true);
  for (TkvPolEmbrasure* opening : openings)
    new TkvPolActionCollectObjectData(this, opening, openingTable->GetTriangleLinks(), nullptr, 1, true);
  for (TkvPolDBGItem* vent : vents)
    new TkvPolActionCollectObjectData(this, vent, ventTable->GetTriangleLinks(), ventTable->GetFaceLinks(), 6, false);
  for (TkvPolDBGItem* wall : walls)
    new TkvPolActionCollectObjectData(this, wall, wallTable->GetTriangleLinks(), wallTable->GetFaceLinks(), 1, false);

  // Cuts a flat object by its room's solid at the room's level; without a room it stays whole. The
  // level is set after construction, so the action must not start before that.
  const auto clipPlane = [this](TkvPolDBGItem* item, TkvPolDBGItem* room) {
    if (!room) return;
    auto* action = new TkvPolActionRemoveVolumeFromPlane(this, room->GetSolid(), item->GetSolid());
    action->SetLevel = true;
    action->Level = room->GetLevel();
  };
  for (TkvPolPlot* plot : plots) clipPlane(plot, plot->GetRoom());
  if (plane) clipPlane(plane, plane->GetRoom());
  // Created after the clipping, so that the clipped shape is collected.
  for (TkvPolPlot* plot : plots)
    new TkvPolActionCollectObjectData(this, plot, plotTable->GetTriangleLinks(), plotTable->GetFaceLinks(), 0, false);
  if (plane) new TkvPolActionCollectObjectData(this, plane, plane->GetTriangleLinks(), nullptr, 3, false);

  for (TkvPolEmbrasure* opening : openings)
    if (!opening->GetAlwaysOpen()) new TkvPolActionProcessClosedEmbrasure(this, opening);

  if (!openings.empty() && !rooms.empty()) {
    for (TkvPolEmbrasure* opening : openings) {
      // An opening may have one room or two. Each pair is cut both ways.
      for (TkvPolRoom* room : {opening->GetFirstRoom(), opening->GetSecondRoom()}) {
        if (!room) continue;
        new TkvPolActionRemoveEmbrasureFromRoom(this, opening, room);
        new TkvPolActionRemoveRoomFromEmbrasure(this, room, opening);
      }
    }
  }

  // The free volume is gathered from rooms, openings and walls; ventilation, plots and the fire
  // plane add nothing to it here.
  for (TkvPolDBGItem* room : rooms)
    new TkvPolActionCollectObjectData(this, room, FFreeVolumeLinks, roomTable->GetFaceLinks(), 1, false);
  for (TkvPolEmbrasure* opening : openings)
    new TkvPolActionCollectEmbrasureData(this, opening, FFreeVolumeLinks, openingTable->GetFaceLinks());
  for (TkvPolDBGItem* wall : walls)
    new TkvPolActionCollectObjectData(this, wall, FFreeVolumeLinks, wallTable->GetFaceLinks(), 1, false);
}
