// Geometry links between drawing objects: relation codes, the order of the link hooks,
// automatic linking, links dropped when an end moves, and links outliving either end.

#include "kv_politems_testutil.h"
#include "support/kv_test_errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

namespace pollinks_test {

using kvpoltest::AddRow;
using kvpoltest::MakeTable;
using kvpoltest::MoveOutline;
using kvpoltest::Rect;
using kvpoltest::TLineRow;
using kvpoltest::TMapHost;
using kvpoltest::TRoomRow;

// These tests build rows in two tables on one host, tie them with geometry links and check which
// links hold. A link belongs to its owner row and points at a target, and it is listed by both:
// the owner keeps it even with no target, while the target lists it only while linked. Moving
// either end checks the link again, and destroying either end detaches it. Rows that are loading
// skip those checks.
class PolLinks : public ::testing::Test {
protected:
  static void SetUpTestSuite() { kvpoltest::EnsureFontManager(); }
  // Declared before the tables, which are given its address: members are destroyed in reverse
  // order, so the host outlives both.
  TMapHost Host;
  // Supplies the closed outlines, while Lines supplies the open ones. The table's text also starts
  // each row's name, as in "Помещение 1", which the hook log below relies on.
  std::unique_ptr<TkvPolMapTable> Rooms = MakeTable<TRoomRow>(&Host, QStringLiteral("Помещение"));
  std::unique_ptr<TkvPolMapTable> Lines = MakeTable<TLineRow>(&Host, QStringLiteral("Линия"));
};

// ---------------------------------------------------------------- relation codes

struct TRelationCase {
  const char* what;
  // Chooses the table the row is made in, and so whether its last vertex joins back to the first.
  bool ownerClosed;
  std::vector<TPoint3> owner;
  bool candidateClosed;
  std::vector<TPoint3> candidate;
  // The relation is read from the owner towards the candidate; swapping the two can change it.
  int relation;
};

TEST_F(PolLinks, RelationCodesFollowTheOwnersClosedFlagAndTheCandidatesInsideTest) {
  const std::vector<TPoint3> big = Rect(0, 0, 10, 10);
  const std::vector<TPoint3> small = Rect(4, 4, 6, 6);
  // Two of its corners, (8, 4) and (8, 6), lie inside the big square while its sides cut x = 10,
  // so the expected prCross shows that crossing wins over a vertex inside.
  const std::vector<TPoint3> across = Rect(8, 4, 12, 6);
  // A line around the big square whose closing segment alone would cross it.
  const std::vector<TPoint3> hook = {{15, 5, 0}, {15, -5, 0}, {-5, -5, 0}, {-5, 5, 0}};
  // The "no contact" outline is an L spanning 1 to 20 on both axes. Its bounds overlap the 0 to 10
  // square, yet its nearest sides run at 11, so comparing bounds alone would give a wrong answer.
  // The hook's closing segment runs from (-5, 5) to (15, 5), straight through the square, and
  // counts only when the owner is closed.
  const TRelationCase cases[] = {
      {"closed inside closed", true, small, true, big, prVertexInside},
      {"closed crossing closed", true, across, true, big, prCross},
      {"closed apart", true, Rect(20, 20, 30, 30), true, big, prNone},
      {"bounds overlap, no contact", true, {{11, 1, 0}, {20, 1, 0}, {20, 20, 0}, {1, 20, 0}, {1, 11, 0}, {11, 11, 0}},
       true, big, prNone},
      {"candidate open: no inside test", true, small, false, big, prNone},
      {"owner open inside closed", false, small, true, big, prVertexInside},
      {"owner open: its closing segment does not count", false, hook, true, big, prNone},
      {"owner closed: its closing segment crosses", true, hook, true, big, prCross},
      {"big owner around a small candidate", true, big, true, small, prNone},
  };
  for (const TRelationCase& c : cases) {
    SCOPED_TRACE(c.what);
    TkvPolMapTable* ownerTable = c.ownerClosed ? Rooms.get() : Lines.get();
    TkvPolMapTable* candidateTable = c.candidateClosed ? Rooms.get() : Lines.get();
    auto* owner = static_cast<TkvPolDBGItem*>(ownerTable->AddItem());
    owner->SetOutline(c.owner, 1);
    auto* candidate = static_cast<TkvPolDBGItem*>(candidateTable->AddItem());
    candidate->SetOutline(c.candidate, 1);
    // Never deleted here: the link registers with its owner and goes when the owner is deleted at
    // the end of the pass.
    auto* link = new TkvPolGeometryLink(owner);
    EXPECT_EQ(link->GetRelation(candidate), c.relation);
    EXPECT_EQ(link->CanLink(candidate), c.relation != prNone);
    // A row has no relation to itself, although its outline coincides with its own.
    EXPECT_EQ(link->GetRelation(owner), prNone);
    EXPECT_FALSE(link->CanLink(owner));
    EXPECT_FALSE(link->CanLink(nullptr));
    ownerTable->DeleteItemEx(owner, TkvTable::dmFree, true, TkvTable::cmNoAsk);
    candidateTable->DeleteItemEx(candidate, TkvTable::dmFree, true, TkvTable::cmNoAsk);
  }
}

TEST_F(PolLinks, AllowedRelationsNarrowWhatMayLink) {
  TkvPolDBGItem* owner = AddRow(Rooms.get(), Rect(4, 4, 6, 6));
  TkvPolDBGItem* around = AddRow(Rooms.get(), Rect(0, 0, 10, 10));
  // Its side x = 5 cuts through the owner's square, and the owner's corners at x = 6 lie inside
  // it. It still counts as crossing only, so the mask that allows just prVertexInside refuses it.
  TkvPolDBGItem* crossing = AddRow(Rooms.get(), Rect(5, 0, 7, 10));
  auto* link = new TkvPolGeometryLink(owner);
  EXPECT_EQ(link->GetAllowedRelations(), KvPolRelationBit(prVertexInside) | KvPolRelationBit(prCross));
  // The mask filters relations that exist. Allowing prNone does not let unrelated rows link, and
  // here it refuses both candidates because neither has that relation.
  struct {
    uint8_t allowed;
    bool around, crossing;
  } const cases[] = {
      {KvPolRelationBit(prCross), false, true},
      {KvPolRelationBit(prVertexInside), true, false},
      {KvPolRelationBit(prNone), false, false},
      {0xFF, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.allowed);
    link->SetAllowedRelations(c.allowed);
    EXPECT_EQ(link->CanLink(around), c.around);
    EXPECT_EQ(link->CanLink(crossing), c.crossing);
  }
}

TEST_F(PolLinks, MakingALinkNeedsAnOwner) {
  // The constructor raises, so the local link never comes to exist and nothing needs cleaning up.
  EXPECT_EQ(kvtest::ErrorOf([] { TkvPolGeometryLink link(nullptr); }),
            QStringLiteral("Для объекта [TkvPolGeometryLink] не указан владелец"));
}

// ---------------------------------------------------------------- hook order

class TRecordingRow;

// The hooks take no log argument, so they write through this pointer without a null check. It must
// point at a live vector whenever a recording link or row can fire one.
std::vector<std::string>* gLog = nullptr;

class TRecordingLink : public TkvPolGeometryLink {
public:
  using TkvPolGeometryLink::TkvPolGeometryLink;

protected:
  void Changed() override {
    Log("Changed");
    // The base still does its own work, but only after the entry is written, so the log shows the
    // state on arrival in the hook.
    TkvPolGeometryLink::Changed();
  }
  void AfterLink() override { Log("AfterLink"); }
  void BeforeUnlink() override { Log("BeforeUnlink"); }
  void AfterUnlink() override { Log("AfterUnlink"); }

private:
  // Each entry tells whether the link then has a target and sits in that target's list.
  void Log(const char* what) {
    // "Changed @Помещение 1+" means the link had that target and was in its list; a bare "Changed"
    // means the target was already gone.
    std::string entry = what;
    if (TkvPolDBGItem* target = GetTarget()) {
      entry += " @" + target->GetName().toStdString();
      const TkvPolGeometryLinkList* list = target->GetGeometryLinks();
      // The list pointer is tested first because a row without links has no list at all.
      if (list && std::find(list->begin(), list->end(), this) != list->end()) entry += "+";
    }
    gLog->push_back(entry);
  }
};

class TRecordingRow : public TRoomRow {
public:
  using TRoomRow::TRoomRow;
  void LinkAdded(TkvPolDBGItem* target) override { Log("LinkAdded", target); }
  void LinkRemoved(TkvPolDBGItem* target) override { Log("LinkRemoved", target); }

private:
  void Log(const char* what, TkvPolDBGItem* target) {
    std::string entry = std::string(what) + "(" + target->GetName().toStdString() + ")";
    // On LinkAdded the target already lists the link; on LinkRemoved the entry lacks "listed"
    // because the link has left, and it was the only one there.
    if (target->GetLinkCount() > 0) entry += " listed";
    gLog->push_back(entry);
  }
};

TEST_F(PolLinks, LinkAndUnlinkCallTheirHooksInOrder) {
  std::vector<std::string> log;
  gLog = &log;
  // The owner gets a table of its own, so it takes no number from Rooms and a, b and far are named
  // 1, 2 and 3 in the expected entries.
  auto owners = MakeTable<TRecordingRow>(&Host, QStringLiteral("О"));
  auto* owner = AddRow<TRecordingRow>(owners.get(), Rect(4, 4, 6, 6));
  TkvPolDBGItem* a = AddRow(Rooms.get(), Rect(0, 0, 10, 10));
  TkvPolDBGItem* b = AddRow(Rooms.get(), Rect(3, 3, 7, 7));
  TkvPolDBGItem* far = AddRow(Rooms.get(), Rect(30, 30, 40, 40));
  auto* link = new TRecordingLink(owner);

  struct TStep {
    const char* what;
    std::function<bool()> action;
    bool result;
    std::vector<std::string> hooks;
    // The target expected after the step. The steps share one link, so each starts from what the
    // previous one left and their order matters.
    TkvPolDBGItem* target;
  };
  // Linking to the current target returns false and fires nothing. Any other target first undoes
  // the old link, even if the new one is then refused, so the refused step ends with no target. A
  // move therefore logs Changed twice: once bare after the unlink, once with the new target.
  const TStep steps[] = {
      {"link a", [&] { return link->Link(a, true); }, true,
       {"Changed @Помещение 1+", "AfterLink @Помещение 1+", "LinkAdded(Помещение 1) listed"}, a},
      {"again a", [&] { return link->Link(a, true); }, false, {}, a},
      {"refused far: unlinks a first", [&] { return link->Link(far, true); }, false,
       {"BeforeUnlink @Помещение 1+", "LinkRemoved(Помещение 1)", "AfterUnlink", "Changed"}, nullptr},
      {"unchecked far", [&] { return link->Link(far, false); }, true,
       {"Changed @Помещение 3+", "AfterLink @Помещение 3+", "LinkAdded(Помещение 3) listed"}, far},
      {"move to b", [&] { return link->Link(b, true); }, true,
       {"BeforeUnlink @Помещение 3+", "LinkRemoved(Помещение 3)", "AfterUnlink", "Changed", "Changed @Помещение 2+",
        "AfterLink @Помещение 2+", "LinkAdded(Помещение 2) listed"},
       b},
      {"unlink", [&] { link->Unlink(); return true; }, true,
       {"BeforeUnlink @Помещение 2+", "LinkRemoved(Помещение 2)", "AfterUnlink", "Changed"}, nullptr},
      {"unlink again", [&] { link->Unlink(); return true; }, true, {}, nullptr},
      {"none", [&] { return link->Link(nullptr, false); }, false, {}, nullptr},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.what);
    log.clear();
    // Runs the step, so it has to come before the log and the target are compared.
    EXPECT_EQ(step.action(), step.result);
    EXPECT_EQ(log, step.hooks);
    EXPECT_EQ(link->GetTarget(), step.target);
  }
  EXPECT_EQ(a->GetLinkCount() + b->GetLinkCount() + far->GetLinkCount(), 0);
  // The owner still lists its link although it has no target: unlinking clears only the target's
  // side.
  EXPECT_EQ(owner->GetLinkCount(), 1);
  // The log is a local, so the pointer is dropped before it goes. The last steps have left the
  // link without a target.
  gLog = nullptr;
}

TEST_F(PolLinks, SetTargetChecksUnlessTheOwnerIsLoading) {
  TkvPolDBGItem* owner = AddRow(Rooms.get(), Rect(4, 4, 6, 6));
  TkvPolDBGItem* far = AddRow(Rooms.get(), Rect(30, 30, 40, 40));
  auto* link = new TkvPolGeometryLink(owner);
  link->SetTarget(far);
  EXPECT_EQ(link->GetTarget(), nullptr);
  // The rows are 24 units apart, so the check refuses this target above; inside InLoad the same
  // call accepts it.
  owner->InLoad([&] { link->SetTarget(far); });
  EXPECT_EQ(link->GetTarget(), far);
}

// ---------------------------------------------------------------- automatic linking

TEST_F(PolLinks, AutoLinkInLinksOnlyTheOneCandidate) {
  // The line crosses x = 5, the side shared by both rooms, so each of them qualifies until one is
  // excluded.
  TkvPolDBGItem* owner = AddRow<TLineRow>(Lines.get(), {{4, 5, 0}, {6, 5, 0}});
  TkvPolDBGItem* left = AddRow(Rooms.get(), Rect(0, 0, 5, 10));
  TkvPolDBGItem* right = AddRow(Rooms.get(), Rect(5, 0, 10, 10));
  AddRow(Rooms.get(), Rect(30, 30, 40, 40));
  auto* link = new TkvPolGeometryLink(owner);

  const std::vector<TkvPolDBGItem*> noLeft = {left};
  const std::vector<TkvPolDBGItem*> both = {left, right};
  struct {
    const char* what;
    const std::vector<TkvPolDBGItem*>* exclude;
    // True only when the call changed the link: finding the room that is already the target gives
    // false. A null exclude list leaves nothing out.
    bool result;
    TkvPolDBGItem* target;
  } const cases[] = {
      {"two rooms over the line link nothing", nullptr, false, nullptr},
      {"the left one excluded", &noLeft, true, right},
      {"already the target", &noLeft, false, right},
      {"every candidate excluded leaves the link", &both, false, right},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(link->AutoLinkIn(Rooms.get(), c.exclude), c.result);
    EXPECT_EQ(link->GetTarget(), c.target);
  }
  EXPECT_EQ(left->GetLinkCount(), 0);
  EXPECT_EQ(right->GetLinkCount(), 1);
}

// ---------------------------------------------------------------- links dropped by moves

TEST_F(PolLinks, AMovedEndDropsTheLinkUnlessLoading) {
  // The inner square spans 4 to 6 inside 0 to 10. A shift of 1 puts it at 5 to 7, still inside; a
  // shift of 50 on either end parts them.
  struct {
    const char* what;
    bool moveOwner;
    double dx;
    bool loading;
    bool linked;
  } const cases[] = {
      {"owner moved away", true, 50, false, false},
      {"target moved away", false, 50, false, false},
      {"owner moved but still inside", true, 1, false, true},
      {"owner moved away while loading", true, 50, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TkvPolDBGItem* owner = AddRow(Rooms.get(), Rect(4, 4, 6, 6));
    TkvPolDBGItem* target = AddRow(Rooms.get(), Rect(0, 0, 10, 10));
    auto* link = new TkvPolGeometryLink(owner);
    ASSERT_TRUE(link->Link(target, true));
    TkvPolDBGItem* moved = c.moveOwner ? owner : target;
    // Taken after linking, so that only the move is measured. The move must invalidate the host
    // even while loading, when the link is left alone.
    const int before = Host.Invalidations;
    if (c.loading)
      moved->InLoad([&] { MoveOutline(moved, c.dx, 0); });
    else
      MoveOutline(moved, c.dx, 0);
    EXPECT_GT(Host.Invalidations, before);
    EXPECT_EQ(link->GetTarget(), c.linked ? target : nullptr);
    EXPECT_EQ(target->GetLinkCount(), c.linked ? 1 : 0);
    Rooms->DeleteItemEx(owner, TkvTable::dmFree, true, TkvTable::cmNoAsk);
    Rooms->DeleteItemEx(target, TkvTable::dmFree, true, TkvTable::cmNoAsk);
  }
}

// An owner that, losing one target, lets go of every other link it has to that target
// as well: several links leave the target's list in one step of its walk.
class TGreedyRow : public TRoomRow {
public:
  using TRoomRow::TRoomRow;
  void LinkRemoved(TkvPolDBGItem* target) override {
    // Each Unlink calls LinkRemoved again, so this walk re-enters itself and may drop several
    // links before the first call returns. The owner test is needed because the row's list also
    // holds links that other rows have to it.
    for (int i = GetLinkCount() - 1; i >= 0; --i) {
      TkvPolGeometryLink* link = GetLink(i);
      if (link->GetOwner() == this && link->GetTarget() == target) link->Unlink();
    }
  }
};

TEST_F(PolLinks, CheckLinksSurvivesLinksLeavingAndTheListGoing) {
  auto owners = MakeTable<TGreedyRow>(&Host, QStringLiteral("О"));
  struct {
    const char* what;
    // The size of each number is how many links that owner gets. For {2, -1, 2, -1} the four links
    // of the near owners go and one from each far owner stays, giving 2.
    std::vector<int> linksPerOwner;  // owners at (4, 4)-(6, 6) or, negative, far away
    int staying;
  } const cases[] = {
      {"every link leaves, the list goes", {1, 1, 1, 1}, 0},
      {"greedy owners take several links at once", {3, 2, 1}, 0},
      {"a link that still holds stays", {2, -1, 2, -1}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TkvPolDBGItem* target = AddRow(Rooms.get(), Rect(0, 0, 10, 10));
    int expected = 0;
    for (int count : c.linksPerOwner) {
      // the far owners are moved along with the target and keep their links
      auto* owner = count > 0 ? AddRow<TGreedyRow>(owners.get(), Rect(4, 4, 6, 6))
                              : AddRow<TGreedyRow>(owners.get(), Rect(101, 1, 103, 3));
      for (int i = 0; i < std::abs(count); ++i) {
        auto* link = new TkvPolGeometryLink(owner);
        // Unchecked, because a far owner at (101, 1) does not touch the target yet, which still
        // spans 0 to 10.
        link->Link(target, false);
      }
      if (count < 0) expected += -count;
    }
    // Guards the table itself: the count written by hand must agree with its negative entries.
    ASSERT_EQ(expected, c.staying);
    // The target lands on 100 to 110. The owners stand still, so those at 4 to 6 lose contact and
    // those at 101 to 103 are now inside it.
    MoveOutline(target, 100, 0);
    EXPECT_EQ(target->GetLinkCount(), c.staying);
    // The list pointer is null exactly when no link is left, so the walk over it must cope with
    // the list vanishing midway.
    EXPECT_EQ(target->GetGeometryLinks() == nullptr, c.staying == 0);
    // Destroying the owners takes the remaining links out of the target's list, which must then be
    // empty.
    owners->Clear();
    EXPECT_EQ(target->GetLinkCount(), 0);
    Rooms->DeleteItemEx(target, TkvTable::dmFree, true, TkvTable::cmNoAsk);
  }
}

// ---------------------------------------------------------------- either end destroyed

TEST_F(PolLinks, DestroyingEitherEndLeavesNoDanglingLink) {
  TkvPolDBGItem* owner = AddRow(Rooms.get(), Rect(4, 4, 6, 6));
  TkvPolDBGItem* target = AddRow(Rooms.get(), Rect(0, 0, 10, 10));
  TkvPolDBGItem* other = AddRow(Rooms.get(), Rect(3, 3, 7, 7));
  auto* kept = new TkvPolGeometryLink(owner);
  ASSERT_TRUE(kept->Link(target, true));
  // the target goes: the owner keeps its link, without target
  Rooms->DeleteItemEx(target, TkvTable::dmFree, true, TkvTable::cmNoAsk);
  EXPECT_EQ(kept->GetTarget(), nullptr);
  EXPECT_EQ(owner->GetLinkCount(), 1);
  // A link that lost its target is still usable: the owner's 4 to 6 square lies inside this row's
  // 3 to 7.
  EXPECT_TRUE(kept->Link(other, true));
  // the owner goes: its links go with it and leave their targets' lists
  auto* second = new TkvPolGeometryLink(other);
  // Unchecked, since a large owner around a small candidate has no relation. The two rows now link
  // to each other, so deleting one tests both roles at once.
  ASSERT_TRUE(second->Link(owner, false));
  Rooms->DeleteItemEx(owner, TkvTable::dmFree, true, TkvTable::cmNoAsk);
  // Two links were listed here, the incoming one and the row's own. Only its own remains, now
  // without a target.
  ASSERT_EQ(other->GetLinkCount(), 1);
  EXPECT_EQ(other->GetLink(0), second);
  EXPECT_EQ(second->GetTarget(), nullptr);
}

}  // namespace pollinks_test
