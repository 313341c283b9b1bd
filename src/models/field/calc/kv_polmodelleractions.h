#pragma once
// The steps of the field model's 3D build, one action per step on the modeller's pool.
// Every input an action needs (outlines, levels, heights, scripts, door lines, names) is
// copied in its constructor on the main thread, where the modeller fills its queue; on a
// worker an action touches only the meshes of its slots and the drawing's collector.
//
// Order on one solid comes from the solid's counters (guarded by the pool lock): a writer
// runs when every step planned before it is done; a reader once the last writer before it
// is done; an ordered step (the aperture cuts) in creation order among the steps of its
// solid, without becoming the readers' mark. Actions that collect primitives carry a
// ticket: the collector numbers what it gets in arrival order, so they run one after the
// other in creation order, and a build numbers its primitives the same way every time.
// What a collection does to its solid before it hands it over (apertures, faces, types)
// needs no ticket: an action of its own, made just before it, does that work in parallel.
// As each action registers, that order becomes its prerequisites (the step its slots wait
// for, the collection before it), so the pool hands it out once they have run instead of
// asking every waiting action again and again; the counters answer CanExecute the same.

#include "calc/kv_multithreadactions.h"
#include "models/field/calc/kv_polmodeller.h"
#include "models/field/drawing/kv_polcollector.h"
#include "models/field/drawing/kv_polsolid.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class TkvDBItem;
class TkvPolDataCollector;
class TkvPolDBGItem;
class TkvPolEmbrasure;
class TkvPolFaceLinkTable;
class TkvPolModeller;
class TkvPolRoom;
class TkvPolTriangleLinkTable;
class TkvPoints;

// A solid an action works on, and how it counts in the solid's order.
struct TkvPolSolidSlot {
  TkvPolSolidObject* Solid = nullptr;
  bool Exclusive = true;
  // -1 until registered.
  int32_t ExpectedStep = -1;
  bool Writer = true;
  bool CountsAsRunning = true;
  bool CountsAsStep = true;
  // Waits for every step planned before it, as a writer does, but readers made later
  // still wait only for the last writer.
  bool Ordered = false;

  // All flags cleared: reads the solid (or its source) once the last writer is done.
  void SetReader();
  // Under the pool lock.
  void Register();
  bool Allows() const;
  void Started();
  void Finished();
};

class TkvPolModellerAction : public TmtaAction {
public:
  explicit TkvPolModellerAction(TkvPolModeller* modeller);

  TkvPolModeller* Modeller() const { return FModeller; }
  // Set for the actions that upload.
  TkvPolDataCollector* Collector = nullptr;
  TkvPolSolidSlot FirstSlot;
  TkvPolSolidSlot SecondSlot;
  // -1 for an action that collects nothing.
  int32_t Ticket = -1;

  void Started() override;
  void Finished() override;
  bool CanExecute() override;
  QString GetName() const override { return GetCaption(); }
  QString GetCaption() const { return Caption().Text(); }
  virtual TkvPolCaption Caption() const = 0;

protected:
  // Both slots, then the ticket when collecting, with the actions waited for (also
  // `after`); the constructors call it last. The preparation of a collection is not listed
  // among the captions.
  void Register(bool collects, bool listed = true, TmtaAction* after = nullptr);
  static TkvPolSolidMesh& MeshOf(const TkvPolSolidSlot& slot) { return slot.Solid->Mesh(); }

private:
  TkvPolModeller* FModeller;
};

// A step that hands geometry to the collector. Its ticketed Execute only commits; what it
// makes first (Prepare) runs in an action of its own, made just before it, in parallel.
class TkvPolCollectingAction : public TkvPolModellerAction {
public:
  using TkvPolModellerAction::TkvPolModellerAction;
  // Run by the preparing action, before Execute.
  virtual void Prepare() = 0;
  bool CanExecute() override { return FPrepared && TkvPolModellerAction::CanExecute(); }

protected:
  // Queues the preparation with the action's slots, then registers with a ticket; the
  // constructors call it once their slots are set.
  void Queue();

private:
  friend class TkvPolActionPrepareCollection;
  bool FPrepared = false;  // under the pool lock
};

// The unticketed work of a collecting step, with its slots and caption.
class TkvPolActionPrepareCollection : public TkvPolModellerAction {
public:
  explicit TkvPolActionPrepareCollection(TkvPolCollectingAction* collect);
  void Execute() override { FCollect->Prepare(); }
  void Finished() override;
  TkvPolCaption Caption() const override { return FCollect->Caption(); }

private:
  // Runs (and finishes) before it, so it is alive then.
  TkvPolCollectingAction* FCollect;
};

class TkvPolActionCreateSolidGraphic : public TkvPolModellerAction {
public:
  // Colours the object's solid and copies its shape, script and through-cuts.
  TkvPolActionCreateSolidGraphic(TkvPolModeller* modeller, TkvPolDBGItem* object);
  void Execute() override;
  TkvPolCaption Caption() const override;

private:
  QString FName;
  QString FCommandText;
  TkvPolSolidShape FShape;
};

class TkvPolActionRemoveVolume : public TkvPolModellerAction {
public:
  TkvPolActionRemoveVolume(TkvPolModeller* modeller, TkvPolSolidObject* volume, TkvPolSolidObject* target);
  void Execute() override;
  TkvPolCaption Caption() const override;

private:
  QString FVolumeName;
  QString FTargetName;
};

class TkvPolActionRemoveVolumeFromPlane : public TkvPolModellerAction {
public:
  TkvPolActionRemoveVolumeFromPlane(TkvPolModeller* modeller, TkvPolSolidObject* volume, TkvPolSolidObject* plane);
  bool SetLevel = false;
  double Level = 0;
  void Execute() override;
  TkvPolCaption Caption() const override;

private:
  QString FVolumeName;
  QString FPlaneName;
};

class TkvPolActionProcessClosedEmbrasure : public TkvPolCollectingAction {
public:
  // Copies the opening's door line, outline, levels and kind.
  TkvPolActionProcessClosedEmbrasure(TkvPolModeller* modeller, TkvPolEmbrasure* opening);
  // The membrane, built and clipped by the opening's source.
  void Prepare() override;
  void Execute() override;
  TkvPolCaption Caption() const override;

private:
  TkvPolEmbrasure* FOpening;  // the links' object only
  QString FName;
  TkvPolTriangleLinkTable* FLinks = nullptr;
  bool FVertical = true;
  bool FWindow = false;
  std::unique_ptr<TkvPoints> FLine;
  double FLevel = 0;
  double FHeight = 0;
  double FClosingLevel = 0;
  std::unique_ptr<TkvPolSolidMesh> FMembrane;
};

// Raise "Ошибочные параметры инициалицие действия." for a missing or same room and opening.
class TkvPolActionRemoveEmbrasureFromRoom : public TkvPolModellerAction {
public:
  TkvPolActionRemoveEmbrasureFromRoom(TkvPolModeller* modeller, TkvPolEmbrasure* opening, TkvPolDBGItem* room);
  void Execute() override;
  TkvPolCaption Caption() const override;

private:
  QString FOpeningName;
  QString FRoomName;
};

class TkvPolActionRemoveRoomFromEmbrasure : public TkvPolModellerAction {
public:
  TkvPolActionRemoveRoomFromEmbrasure(TkvPolModeller* modeller, TkvPolDBGItem* room, TkvPolEmbrasure* opening);
  void Execute() override;
  TkvPolCaption Caption() const override;

private:
  QString FOpeningName;
  QString FRoomName;
};

class TkvPolActionCollectObjectData : public TkvPolCollectingAction {
public:
  // The object's id is made here, on the main thread.
  TkvPolActionCollectObjectData(TkvPolModeller* modeller, TkvPolDBGItem* object, TkvPolTriangleLinkTable* triangleLinks,
                                TkvPolFaceLinkTable* faceLinks, int32_t trianglesType, bool saveSource)
      : TkvPolActionCollectObjectData(modeller, object, triangleLinks, faceLinks, trianglesType, saveSource, true) {}
  // Hands the geometry to the collector, under the ticket.
  void Execute() override;
  TkvPolCaption Caption() const override;
  int32_t TrianglesType() const { return FTrianglesType; }
  // Apertures, faces and triangle types of the solid.
  void Prepare() override;

protected:
  // registerNow: off for a derived action, which registers once its own slots are set.
  TkvPolActionCollectObjectData(TkvPolModeller* modeller, TkvPolDBGItem* object, TkvPolTriangleLinkTable* triangleLinks,
                                TkvPolFaceLinkTable* faceLinks, int32_t trianglesType, bool saveSource,
                                bool registerNow);
  virtual void SetTrianglesType(int32_t type);
  TkvDBItem* FObject;  // the links' object only
  QString FName;

private:
  TkvPolTriangleLinkTable* FTriangleLinks;
  TkvPolFaceLinkTable* FFaceLinks;
  int32_t FTrianglesType;
  bool FSaveSource;
  // Made by Prepare for the commit.
  TkvPolCollectorStock FStock;
};

// An outer opening also reads its room's solid, once the room's final collection is done.
class TkvPolActionCollectEmbrasureData : public TkvPolActionCollectObjectData {
public:
  TkvPolActionCollectEmbrasureData(TkvPolModeller* modeller, TkvPolEmbrasure* opening,
                                   TkvPolTriangleLinkTable* triangleLinks, TkvPolFaceLinkTable* faceLinks);
  TkvPolCaption Caption() const override;

protected:
  void SetTrianglesType(int32_t type) override;
};
