#pragma once
// The field model's 3D build: turns the drawing's outlines into solids, cuts removed
// volumes and openings out of them and hands every vertex, triangle and face to the
// drawing's collector, on a pool of workers. The queue is filled on the calling (main)
// thread, which makes and colours every solid and copies each action's inputs; the
// workers touch only meshes and the collector. The same drawing gives the same primitives
// in the same order on any number of workers.

#include "calc/kv_multithreadactions.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

class TkvPolDBGItem;
class TkvPolMap;
class TkvPolModellerAction;
class TkvPolRemovedVolume;
class TkvPolSolidObject;
class TkvPolTriangleLinkTable;
struct TkvPolSolidSlot;

// A step's caption in pieces, put together only when the text is asked for: the text before
// the first name, the first name in quotes and, for two, the text between and the second.
struct TkvPolCaption {
  QStringView Before;  // of a string literal
  QString First;
  QStringView Between;
  QString Second;
  bool Pair = false;

  QString Text() const;
};

class TkvPolModeller : public TkvMultiThreadActions {
public:
  explicit TkvPolModeller(QObject* owner = nullptr);
  ~TkvPolModeller() override;

  TkvPolMap* GetMap() const { return FMap; }
  void SetMap(TkvPolMap* map) { FMap = map; }
  // The free volume's triangle links, into which the final surfaces of rooms, openings
  // and obstacles go; not owned.
  TkvPolTriangleLinkTable* GetFreeVolumeLinks() const { return FFreeVolumeLinks; }
  void SetFreeVolumeLinks(TkvPolTriangleLinkTable* links) { FFreeVolumeLinks = links; }

  // Stops a running build and runs again: the queue is filled here, then the workers start.
  // Raises what filling raised (nothing then runs).
  void Restart();
  // Restart, then waits for the workers. Never raises: 0 done, 1 stopped, 2 failed (also
  // when filling failed); the texts in BuildErrorText: the failed actions' texts
  // ("<caption>-[Execute]\r\n<message>") joined by "\r\n", or the fill's message.
  int BuildModel();
  QString BuildErrorText() const { return FBuildError; }

  // Removed volumes of the last fill that cut some object, the largest plan box first,
  // equal boxes in table order.
  const std::vector<TkvPolRemovedVolume*>& RemovedVolumeOrder() const { return FRemovedOrder; }
  // Captions of the actions of the last fill, in creation order; made on the first request.
  const std::vector<QString>& FilledCaptions() const;

  // Under the pool lock: the next ticket, whether a ticket may run, and its commit.
  int32_t TakeTicket() { return FTickets++; }
  bool TicketDue(int32_t ticket) const { return ticket == FCommitted; }
  void CommitTicket() { ++FCommitted; }
  // Under the pool lock while the queue fills. The slot takes its place among the steps on
  // its solid, and the action waits for the step its slot waits for: a writer or an
  // ordered step for the step just before it, a reader for the last writer before it.
  void RegisterSlot(TkvPolModellerAction* action, TkvPolSolidSlot& slot);
  // The collecting action made before this one (null for the first); this one is the last now.
  TmtaAction* FollowCollecting(TmtaAction* action) { return std::exchange(FLastCollecting, action); }
  // The actions note their captions while the queue fills.
  void NoteCaption(TkvPolCaption caption) { FCaptionParts.push_back(std::move(caption)); }

protected:
  void FillActions() override;

private:
  void OrderRemovedVolumes();
  // Step 2/3: through-cuts in plan or a 3D cut for each removed volume over the objects.
  void PlanCuts(const std::vector<TkvPolDBGItem*>& objects);
  void AddVolumeCuts(const std::vector<TkvPolDBGItem*>& objects);

  TkvPolMap* FMap = nullptr;
  TkvPolTriangleLinkTable* FFreeVolumeLinks = nullptr;
  std::vector<TkvPolRemovedVolume*> FRemovedOrder;
  std::vector<TkvPolCaption> FCaptionParts;
  mutable std::vector<QString> FCaptions;
  QString FBuildError;
  int32_t FTickets = 0;
  int32_t FCommitted = 0;

  // Who holds each step on a solid, and the readers whose step has no holder yet; only
  // while the queue fills.
  struct TSolidSteps {
    std::vector<TmtaAction*> Holders;
    std::vector<std::pair<int32_t, TmtaAction*>> Waiting;
  };
  std::unordered_map<const TkvPolSolidObject*, TSolidSteps> FSteps;
  TmtaAction* FLastCollecting = nullptr;
};

// Whether the removed volume cuts through the object in plan: neither has a 3D script, it
// starts at or below the object and ends at or above its top.
bool KvPolCutsThrough(TkvPolRemovedVolume* volume, TkvPolDBGItem* object);
