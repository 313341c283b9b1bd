/*
 * Implements the build's steps and the counting that orders them. A constructor copies its inputs,
 * points its slots at solids and registers last, which fixes the action's place among the steps on
 * those solids. At run time CanExecute compares the solids' counters with that place, Execute
 * works on the slots' meshes, and Finished advances the counters so that the next step falls due.
 * Collecting steps come in pairs: a preparation that works on the geometry without a ticket, then
 * a commit that passes the result to the collector when its ticket is due.
 */
#include "models/field/calc/kv_polmodelleractions.h"

#include "graphics/engine/kv_points.h"
#include "models/field/calc/kv_polmodeller.h"
#include "models/field/drawing/kv_polcollector.h"
#include "models/field/drawing/kv_polembrasures.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polrooms.h"
#include "models/field/modeller/kv_polcuts.h"
#include "platform/sysutils.h"

namespace {

const QString sBadParameters = QStringLiteral("Ошибочные параметры инициалицие действия.");

TkvPolCaption CaptionOf(QStringView before, const QString& name) { return {before, name, {}, {}, false}; }

TkvPolCaption CaptionOf(QStringView before, const QString& first, QStringView between, const QString& second) {
  return {before, first, between, second, true};
}

// Names in captions are the objects' display names.
QString NameOf(const TkvPolSolidObject* solid) {
  // A solid without an owner item is named by its own display name.
  const TkvPolDBGItem* owner = solid->GetOwnerItem();
  return owner ? owner->GetDisplayName() : solid->GetDisplayName();
}

// Callers run this before they touch either pointer, so a null argument raises the message instead
// of being dereferenced, and nothing has been registered yet.
void CheckPair(TkvPolDBGItem* opening, TkvPolDBGItem* room) {
  if (!opening || !room || opening == room) throw Exception(sBadParameters);
}

}  // namespace

// ---------------------------------------------------------------- slots

void TkvPolSolidSlot::SetReader() { Exclusive = Writer = CountsAsRunning = CountsAsStep = false; }

// Fixes the slot's place from the counters at this moment, so creation order is execution order.
// With Planned at 0, a creating writer expects 0 and leaves LastWriter 0, Planned 1. Two ordered
// cuts then expect 1 and 2 and leave Planned 3 but LastWriter still 0. A reader made now expects
// 0, while a writer made now expects 3.
void TkvPolSolidSlot::Register() {
  if (!Solid) return;
  TkvPolSolidCounters& c = Solid->Counters;
  // Must be read before the two lines below move the marks, or a writer would wait for itself. An
  // ExpectedStep that is already set is kept.
  if (ExpectedStep < 0) ExpectedStep = Writer || Ordered ? c.Planned : c.LastWriter;
  if (Writer) c.LastWriter = c.Planned;
  if (Writer || CountsAsStep) ++c.Planned;
}

// An unused slot never holds its action back. Writers and ordered steps need Done to equal their
// own number, meaning the steps numbered before it have finished. A reader needs Done to have
// passed the last writer's number: with ExpectedStep 0 it may run from Done 1 on, even while
// ordered cuts 1 and 2 are pending.
bool TkvPolSolidSlot::Allows() const {
  if (!Solid) return true;
  const TkvPolSolidCounters& c = Solid->Counters;
  if (Exclusive && c.Running != 0) return false;
  return Writer || Ordered ? c.Done == ExpectedStep : c.Done > ExpectedStep;
}

// A reader has CountsAsRunning off, so it leaves Running alone and does not hold back an exclusive
// step through this counter.
void TkvPolSolidSlot::Started() {
  if (Solid && CountsAsRunning) ++Solid->Counters.Running;
}

// The conditions mirror Started and Register: what was added to Running is taken off again, and a
// slot that took a number in Planned adds one to Done. If the two sides differed, later steps on
// the solid would wait for a number that Done misses.
void TkvPolSolidSlot::Finished() {
  if (!Solid) return;
  if (CountsAsRunning) --Solid->Counters.Running;
  if (CountsAsStep || Writer) ++Solid->Counters.Done;
}

// ---------------------------------------------------------------- base

TkvPolModellerAction::TkvPolModellerAction(TkvPolModeller* modeller) : TmtaAction(modeller), FModeller(modeller) {}

// The slots, the ticket and the prerequisites are taken under one lock. The slots must already be
// set, and so must the names when the action is listed, because Caption is called here. Since this
// runs inside a constructor, that virtual call reaches the class whose constructor is running, not
// a class derived from it.
void TkvPolModellerAction::Register(bool collects, bool listed, TmtaAction* after) {
  std::lock_guard<TkvPoolMutex> guard(FModeller->Lock());
  UsePrerequisites();
  FModeller->RegisterSlot(this, FirstSlot);
  FModeller->RegisterSlot(this, SecondSlot);
  if (collects) {
    // the collections run one after the other: the build lasts at least as long as they
    Priority = 1;
    // Tickets follow creation order. With tickets 0, 1 and 2 handed out and one committed, ticket
    // 1 alone is due.
    Ticket = FModeller->TakeTicket();
    AddPrerequisite(FModeller->FollowCollecting(this));
  }
  AddPrerequisite(after);
  if (listed) FModeller->NoteCaption(Caption());
}

// The ticket and both slots must agree; an action without a ticket depends on its slots alone.
bool TkvPolModellerAction::CanExecute() {
  if (Ticket >= 0 && !FModeller->TicketDue(Ticket)) return false;
  return FirstSlot.Allows() && SecondSlot.Allows();
}

void TkvPolModellerAction::Started() {
  // handed out by its prerequisites: they must have made it executable
  Q_ASSERT_X(CanExecute(), "TkvPolModellerAction", "started before its steps allow");
  FirstSlot.Started();
  SecondSlot.Started();
}

// Both solids' counters move first, then the ticket, which makes the next collecting action's
// ticket due.
void TkvPolModellerAction::Finished() {
  FirstSlot.Finished();
  SecondSlot.Finished();
  if (Ticket >= 0) FModeller->CommitTicket();
}

// ---------------------------------------------------------------- collecting steps

void TkvPolCollectingAction::Queue() {
  // a reader's preparation and commit wait for the same step: the commit also waits for it
  Register(true, true, new TkvPolActionPrepareCollection(this));
}

TkvPolActionPrepareCollection::TkvPolActionPrepareCollection(TkvPolCollectingAction* collect)
    : TkvPolModellerAction(collect->Modeller()), FCollect(collect) {
  Priority = 1;
  // The slots are copied while their ExpectedStep is still -1, because Queue creates this action
  // before it registers the collecting one. Each then gets its own number: with a writer slot and
  // Planned at 5, the preparation expects 5 and the commit 6.
  FirstSlot = collect->FirstSlot;
  SecondSlot = collect->SecondSlot;
  Register(false, false);
}

void TkvPolActionPrepareCollection::Finished() {
  // The flag is needed besides the counters: where the slots are readers, preparation and commit
  // expect the same step, so the counters would let the commit through before its geometry exists.
  TkvPolModellerAction::Finished();
  FCollect->FPrepared = true;
}

// ---------------------------------------------------------------- solid creation

TkvPolActionCreateSolidGraphic::TkvPolActionCreateSolidGraphic(TkvPolModeller* modeller, TkvPolDBGItem* object)
    : TkvPolModellerAction(modeller), FName(object->GetDisplayName()), FCommandText(object->GetBuild3DScript()) {
  TkvPolOwnedSolidObject* solid = object->GetSolid();
  FirstSlot.Solid = solid;
  object->DescribeSolid(solid, FShape);
  // the through-cuts the fill found point into the volumes' graphics: the action keeps copies
  std::vector<const TkvPoints*>& cuts = solid->Mesh().ThroughCuts;
  for (const TkvPoints* cut : cuts) FShape.ThroughCuts.push_back(TkvPolSolidShape::CopyPoints(cut));
  // Leaves no borrowed pointers in the mesh once the copies are in FShape.
  cuts.clear();
  Register(false);
}

// Uses the copied script and shape, not the drawing object.
void TkvPolActionCreateSolidGraphic::Execute() {
  TkvPolSolidMesh& mesh = MeshOf(FirstSlot);
  mesh.CommandText = FCommandText;
  FShape.Build(mesh);
}

TkvPolCaption TkvPolActionCreateSolidGraphic::Caption() const {
  return CaptionOf(u"Создание 3D объекта ", FName);
}

// ---------------------------------------------------------------- removed volumes

TkvPolActionRemoveVolume::TkvPolActionRemoveVolume(TkvPolModeller* modeller, TkvPolSolidObject* volume,
                                                   TkvPolSolidObject* target)
    : TkvPolModellerAction(modeller), FVolumeName(NameOf(volume)), FTargetName(NameOf(target)) {
  FirstSlot.Solid = target;
  SecondSlot.Solid = volume;
  SecondSlot.SetReader();
  Register(false);
}

void TkvPolActionRemoveVolume::Execute() {
  // Cutting with a private copy leaves the volume's own mesh as it was, so several targets can be
  // cut by the same volume at once.
  std::unique_ptr<TkvPolSolidMesh> copy = MeshOf(SecondSlot).CreateCopy(false);
  TkvPolSolidCutter(MeshOf(FirstSlot)).Subtract(*copy);
}

TkvPolCaption TkvPolActionRemoveVolume::Caption() const {
  return CaptionOf(u"Удаление объёма ", FVolumeName, u" из ", FTargetName);
}

TkvPolActionRemoveVolumeFromPlane::TkvPolActionRemoveVolumeFromPlane(TkvPolModeller* modeller,
                                                                     TkvPolSolidObject* volume,
                                                                     TkvPolSolidObject* plane)
    : TkvPolModellerAction(modeller), FVolumeName(NameOf(volume)), FPlaneName(NameOf(plane)) {
  FirstSlot.Solid = plane;
  SecondSlot.Solid = volume;
  SecondSlot.SetReader();
  Register(false);
}

void TkvPolActionRemoveVolumeFromPlane::Execute() {
  std::unique_ptr<TkvPolSolidMesh> copy = MeshOf(SecondSlot).CreateCopy(true);
  // SetLevel and Level are first read here, so whoever creates the action may set them after the
  // constructor has registered it, as long as the workers have not started.
  TkvPolSolidCutter(MeshOf(FirstSlot)).ClipByVolume(*copy, SetLevel, Level);
}

TkvPolCaption TkvPolActionRemoveVolumeFromPlane::Caption() const {
  return CaptionOf(u"Удаление объёма ", FVolumeName, u" из плоскости ", FPlaneName);
}

// ---------------------------------------------------------------- closed openings

TkvPolActionProcessClosedEmbrasure::TkvPolActionProcessClosedEmbrasure(TkvPolModeller* modeller,
                                                                       TkvPolEmbrasure* opening)
    : TkvPolCollectingAction(modeller),
      FOpening(opening),
      FName(opening->GetDisplayName()),
      FVertical(opening->GetVertical()),
      FWindow(opening->GetWindow()),
      FLevel(opening->GetLevel()),
      FHeight(opening->GetHeight()) {
  // The result is dropped on purpose: the call makes the id on the main thread, before Execute
  // passes the opening on with its links.
  opening->GetID();
  FirstSlot.Solid = opening->GetSolid();
  FirstSlot.SetReader();
  Collector = modeller->GetMap()->GetCollector();
  FLinks = modeller->GetMap()->GetOpenings()->GetTriangleLinks();
  // A null closing level counts as 0.
  FClosingLevel = opening->GetClosingLevel().IsNull() ? 0.0 : opening->GetClosingLevel().Value();
  // A vertical opening takes its membrane from the door line, a horizontal one from its outline.
  // Without a door symbol that has points the source is null, hence the test of FLine below.
  TkvPolEmbrasureDoor* door = FVertical ? opening->GetDoorSymbol() : nullptr;
  FLine = TkvPolSolidShape::CopyPoints(FVertical ? (door && door->HasPoints() ? door->GetPoints() : nullptr)
                                                 : KvPolOutlineOf(opening));
  // the membrane stands on the opening's level
  if (FLine)
    for (int i = 0; i < FLine->GetCount(); ++i) FLine->GetItem(i)->SetZ(FLevel);
  Queue();
}

// Builds the membrane in a mesh of its own and clips it by a copy of the opening, so the opening's
// solid is not changed and a reader slot is enough.
void TkvPolActionProcessClosedEmbrasure::Prepare() {
  std::unique_ptr<TkvPolSolidMesh> copy = MeshOf(FirstSlot).CreateCopy(true);
  FMembrane = std::make_unique<TkvPolSolidMesh>();
  if (FVertical) FMembrane->BuildWallEx(FLine.get(), std::nullopt, FHeight);
  else FMembrane->BuildPolygonAt(FLine.get(), FClosingLevel);
  TkvPolSolidCutter(*FMembrane).ClipByVolume(*copy, false, 0);
  // Set after clipping, so that it applies to the triangles that are left: 4 for a window, 7 for
  // other openings.
  FMembrane->Triangles().SetTypes(FWindow ? 4 : 7);
}

// Hands over the membrane alone and does not read the opening's solid again.
void TkvPolActionProcessClosedEmbrasure::Execute() {
  Collector->AddVertices(&FMembrane->Vertices());
  Collector->AddTriangles(FOpening, &FMembrane->Triangles(), FLinks);
}

TkvPolCaption TkvPolActionProcessClosedEmbrasure::Caption() const {
  return CaptionOf(u"Обработка закрытия проёма ", FName);
}

// ---------------------------------------------------------------- apertures

TkvPolActionRemoveEmbrasureFromRoom::TkvPolActionRemoveEmbrasureFromRoom(TkvPolModeller* modeller,
                                                                         TkvPolEmbrasure* opening, TkvPolDBGItem* room)
    : TkvPolModellerAction(modeller) {
  // The names are assigned in the body rather than in the initialiser list so that this check
  // comes before the first use of the pointers.
  CheckPair(opening, room);
  FOpeningName = opening->GetDisplayName();
  FRoomName = room->GetDisplayName();
  FirstSlot.Solid = room->GetSolid();
  // Not a writer, yet CountsAsStep stays on: the cut takes a number and later writers wait for it,
  // but LastWriter does not move. Readers of the room made after it therefore need not wait for
  // the cuts.
  FirstSlot.Writer = false;
  // one after the other in creation order, so a build cuts the same way every time
  FirstSlot.Ordered = true;
  SecondSlot.Solid = opening->GetSolid();
  SecondSlot.SetReader();
  Register(false);
}

void TkvPolActionRemoveEmbrasureFromRoom::Execute() {
  std::unique_ptr<TkvPolSolidMesh> copy = MeshOf(SecondSlot).CreateCopy(true);
  TkvPolSolidCutter room(MeshOf(FirstSlot));
  // Faces are built before the cut, so that UpdateFaces has them to bring up to date afterwards.
  // When CutOpening returns false, both follow-up calls are skipped.
  room.BuildFaces();
  if (room.CutOpening(*copy)) {
    room.RemoveApertureTriangles();
    room.UpdateFaces();
  }
}

TkvPolCaption TkvPolActionRemoveEmbrasureFromRoom::Caption() const {
  return CaptionOf(u"Удаление проёма ", FOpeningName, u" из помещения ", FRoomName);
}

TkvPolActionRemoveRoomFromEmbrasure::TkvPolActionRemoveRoomFromEmbrasure(TkvPolModeller* modeller,
                                                                         TkvPolDBGItem* room, TkvPolEmbrasure* opening)
    : TkvPolModellerAction(modeller) {
  CheckPair(opening, room);
  FOpeningName = opening->GetDisplayName();
  FRoomName = room->GetDisplayName();
  FirstSlot.Solid = opening->GetSolid();
  // Ordered like the cut of the room. Each action of such a pair reads the other's solid as of its
  // last writer, so their slots do not make them wait for one another.
  FirstSlot.Writer = false;
  FirstSlot.Ordered = true;
  SecondSlot.Solid = room->GetSolid();
  SecondSlot.SetReader();
  Register(false);
}

void TkvPolActionRemoveRoomFromEmbrasure::Execute() {
  std::unique_ptr<TkvPolSolidMesh> copy = MeshOf(SecondSlot).CreateCopy(true);
  TkvPolSolidCutter opening(MeshOf(FirstSlot));
  opening.BuildFaces();
  // The same sequence as for the room, with CutRoom in place of CutOpening.
  if (opening.CutRoom(*copy)) {
    opening.RemoveApertureTriangles();
    opening.UpdateFaces();
  }
}

TkvPolCaption TkvPolActionRemoveRoomFromEmbrasure::Caption() const {
  return CaptionOf(u"Удаление помешения ", FRoomName, u" из проёма ", FOpeningName);
}

// ---------------------------------------------------------------- collection


TkvPolActionCollectObjectData::TkvPolActionCollectObjectData(TkvPolModeller* modeller, TkvPolDBGItem* object,
                                                             TkvPolTriangleLinkTable* triangleLinks,
                                                             TkvPolFaceLinkTable* faceLinks, int32_t trianglesType,
                                                             bool saveSource, bool registerNow)
    : TkvPolCollectingAction(modeller),
      FObject(object),
      FName(object->GetDisplayName()),
      FTriangleLinks(triangleLinks),
      FFaceLinks(faceLinks),
      FTrianglesType(trianglesType),
      FSaveSource(saveSource) {
  // the links read the id: made here rather than by whichever worker asks first
  object->GetID();
  // The slot stays a writer, so preparation and commit take two successive steps and no other
  // writer or ordered step can come between them. A reader made later waits for the commit, the
  // later of the two.
  FirstSlot.Solid = object->GetSolid();
  Collector = modeller->GetMap()->GetCollector();
  if (registerNow) Queue();
}



// Where the mesh has faces the type is set through them, otherwise on the whole triangle table.
// Faces must therefore be built before this is called.
void TkvPolActionCollectObjectData::SetTrianglesType(int32_t type) {
  TkvPolSolidMesh& mesh = MeshOf(FirstSlot);
  if (!mesh.Faces.empty()) {
    for (TkvPolFace* face : mesh.Faces) face->SetTriangleType(type);
  } else {
    mesh.Triangles().SetTypes(type);
  }
}

void TkvPolActionCollectObjectData::Prepare() {
  TkvPolSolidMesh& mesh = MeshOf(FirstSlot);
  TkvPolSolidCutter cutter(mesh);
  cutter.RemoveApertureTriangles();
  cutter.UpdateFaces();
  // Faces are built here just for a collection that passes them on, and when none are there
  // already.
  if (FFaceLinks && mesh.Faces.empty()) cutter.BuildFaces();
  // before the vertices go in rather than after: typing touches no vertex
  SetTrianglesType(FTrianglesType);
  // the copy is made here, off the ticket; the commit only hands it the keys it gave
  if (FSaveSource) mesh.SaveSource();
  // Comes last because the stock is made from the final vertices and triangles; changing either
  // afterwards would leave it out of step with what Execute hands over.
  FStock.Fill(&mesh.Vertices(), &mesh.Triangles(), FTriangleLinks);
}

void TkvPolActionCollectObjectData::Execute() {
  TkvPolSolidMesh& mesh = MeshOf(FirstSlot);
  Collector->AddVertices(&mesh.Vertices(), &FStock);
  Collector->AddTriangles(FObject, &mesh.Triangles(), FTriangleLinks, &FStock);
  // Both calls above use the stock, so it is released after the second.
  FStock.Clear();
  if (FFaceLinks) Collector->AddFaces(FObject, &mesh.Faces, FFaceLinks);
  // Has to follow the calls to the collector, since the keys come from there.
  if (FSaveSource) mesh.RefreshSourceKeys();
}

TkvPolCaption TkvPolActionCollectObjectData::Caption() const {
  return CaptionOf(u"Сбор данных объекта ", FName);
}

TkvPolActionCollectEmbrasureData::TkvPolActionCollectEmbrasureData(TkvPolModeller* modeller,
                                                                   TkvPolEmbrasure* opening,
                                                                   TkvPolTriangleLinkTable* triangleLinks,
                                                                   TkvPolFaceLinkTable* faceLinks)
    : TkvPolActionCollectObjectData(modeller, opening, triangleLinks, faceLinks, 1, false, false) {
  // An outer opening measures its faces against its room: it reads the room once the
  // room's final collection (made before it) is done, and nothing changes the room then.
  if (opening->IsOuter()) {
    SecondSlot.Solid = opening->GetFirstRoom()->GetSolid();
    SecondSlot.SetReader();
  }
  // Registering waits until here because during the base constructor the second slot is still
  // empty and Caption would give the base class's text.
  Queue();
}

// The plain type goes on first, then an outer opening's faces are classified against the room.
// Prepare calls this, and the preparation has the same slots, so it too waits for the room. For
// other openings the second slot is empty and the type stays as set.
void TkvPolActionCollectEmbrasureData::SetTrianglesType(int32_t type) {
  TkvPolActionCollectObjectData::SetTrianglesType(type);
  if (SecondSlot.Solid) ClassifyOuterOpeningFaces(&MeshOf(FirstSlot), &MeshOf(SecondSlot));
}

TkvPolCaption TkvPolActionCollectEmbrasureData::Caption() const {
  return CaptionOf(u"Сбор данных проёма ", FName);
}
