/*
 * Exercises the undo and redo items that record edits of graphic objects: vertex values, vertex
 * offsets, additions, deletions, and moves and rotations of sets. A test builds objects under a
 * root that carries the history, creates an item with new, which enters it into that history, and
 * then steps with Undo and Redo. Creating an item does not make the edit, so a test either changes
 * the object itself or lets Undo start from the unchanged state. Counted objects share a live
 * counter and a call log, through which leaks, double frees and a wrong order of calls show up.
 */
#include "core/kv_history.h"
#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_historyitems.h"
#include "support/kv_test_errors.h"

#include "kv_handle_scene_testutil.h"

#include <QStringList>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace kv_historyitems_test {

using kvhandletest::THistoryRoot;
using kvtest::ErrorOf;

// Texts of a failed step. An undo failure is compared whole, with the item's class name and a
// colon in front; a redo failure is only searched for its text.
const QString kUndoFailed = QStringLiteral("Не удалось отменить действие");
const QString kRedoFailed = QStringLiteral("Не удалось восстановить действие");

// Shared by the counted objects and reset in SetUp, because globals outlive a test and a leftover
// count or log would spoil the next one.
int GAlive = 0;
QStringList GLog;

// Counts its instances and logs its moves and rotations.
class TCounted : public TkvGraphicObject {
public:
  explicit TCounted(TkvGraphicObject* owner = nullptr, QString name = {}) : TkvGraphicObject(owner), Label(name) {
    ++GAlive;
  }
  ~TCounted() override { --GAlive; }
  // Logs before calling the base, so the log shows the order in which an item visits its objects
  // and the sign of the offset. Z is left out of the log.
  void Move(const TPoint3& offset, bool withChildren) override {
    GLog << QStringLiteral("move %1 %2 %3").arg(Label).arg(offset.X).arg(offset.Y);
    TkvGraphicObject::Move(offset, withChildren);
  }
  // The angle is logged with its sign, which is what tells an undone rotation from a repeated one;
  // the centre gives X and Y, the axis its Z.
  void Rotate(const TPoint3& centre, const TPoint3& axis, bool withChildren, double angle) override {
    GLog << QStringLiteral("rotate %1 %2 (%3 %4) axis %5").arg(Label).arg(angle).arg(centre.X).arg(centre.Y).arg(axis.Z);
    TkvGraphicObject::Rotate(centre, axis, withChildren, angle);
  }
  QString Label;
};

// Records its own moves, as a map-editing command does, whenever its history records.
class TSelfRecording : public TCounted {
public:
  using TCounted::TCounted;
  void Move(const TPoint3& offset, bool withChildren) override {
    // The item is created before the object moves, and only while the history records. When an
    // undo or redo calls this method the condition is false, so no second item is added in the
    // middle of a step.
    TkvEditHistory* history = GetHistory();
    if (KvHistoryRecords(history)) {
      // The guard holds the block open while the item is filled in, and Close ends it before the
      // object moves. One call of Move therefore makes one undo step.
      TkvHistoryBlockGuard guard(history, history->BeginBlock());
      auto* item = new TkvHistoryMoveObjects(history);
      item->SetOffset(offset);
      item->AddObject(this);
      guard.Close();
    }
    TCounted::Move(offset, withChildren);
  }
};

class HistoryItemsFixture : public ::testing::Test {
protected:
  void SetUp() override {
    GAlive = 0;
    GLog.clear();
    Root = KvNewGraphic<THistoryRoot>();
  }
  // Root has to go first: the objects it owns and the history it holds go with it, so a count
  // other than zero afterwards means that an object leaked or was destroyed twice.
  void TearDown() override {
    TkvGraphicObject::Free(Root);
    EXPECT_EQ(GAlive, 0) << "objects leaked or freed twice";
  }
  // Borrowed from Root; it returns null once a test has reset Root->History.
  TkvEditHistory* History() { return Root->History.get(); }
  // Makes Root both the owner and the parent of the new object. The two are separate relations:
  // KvNewGraphic sets the owner, InsertChild the parent.
  template <class T = TCounted>
  T* Add(const QString& label, std::initializer_list<TPoint3> points = {}) {
    auto* object = KvNewGraphic<T>(Root, label);
    Root->InsertChild(object);
    for (const TPoint3& p : points) object->GetPoints()->AddPoint(p);
    return object;
  }
  int UndoCount() { return History()->GetItems()->GetUndoCount(); }
  int RedoCount() { return History()->GetItems()->GetRedoCount(); }

  THistoryRoot* Root = nullptr;
};

TEST_F(HistoryItemsFixture, VertexItemsRevertAndRepeat) {
  TCounted* line = Add("a", {{1, 2, 3}, {4, 5, 6}});
  TkvPoint* p0 = line->GetPoint(0);
  TkvPoint* p1 = line->GetPoint(1);

  // The item reads the old value from the point when it is constructed, so it must be created
  // before the point changes. The new value stays at the origin until SetNewValue is called.
  auto* vertex = new TkvSetVertexValue(History(), p0);
  EXPECT_EQ(vertex->GetOldValue(), TPoint3(1, 2, 3));
  EXPECT_EQ(vertex->GetNewValue(), TPoint3(0, 0, 0));
  p0->SetValue({7, 7, 7});
  vertex->SetNewValue({7, 7, 7});

  auto* pair = new TkvSetLineVertexValue(History(), p0, p1);
  EXPECT_EQ(pair->GetOldValue1(), TPoint3(7, 7, 7));
  EXPECT_EQ(pair->GetOldValue2(), TPoint3(4, 5, 6));
  p0->SetValue({8, 8, 0});
  p1->SetValue({9, 9, 0});
  pair->SetNewValues({8, 8, 0}, {9, 9, 0});

  // Steps run backwards: the first undo takes p0 from 8, 8, 0 to 7, 7, 7 and p1 back to 4, 5, 6;
  // the second takes p0 to 1, 2, 3. The two redos pass through the same values the other way.
  ASSERT_TRUE(History()->Undo());
  EXPECT_EQ(p0->GetPoint(), TPoint3(7, 7, 7));
  EXPECT_EQ(p1->GetPoint(), TPoint3(4, 5, 6));
  ASSERT_TRUE(History()->Undo());
  EXPECT_EQ(p0->GetPoint(), TPoint3(1, 2, 3));
  ASSERT_TRUE(History()->Redo());
  ASSERT_TRUE(History()->Redo());
  EXPECT_EQ(p0->GetPoint(), TPoint3(8, 8, 0));
  EXPECT_EQ(p1->GetPoint(), TPoint3(9, 9, 0));
}

TEST_F(HistoryItemsFixture, VertexItemWithoutNewValueRedoesToOrigin) {
  TCounted* line = Add("a", {{1, 2, 3}});
  // The history takes the item over on construction, so the pointer need not be kept. Without
  // SetNewValue the redo writes the default, 0, 0, 0, and not the value the point had before.
  new TkvSetVertexValue(History(), line->GetPoint(0));
  ASSERT_TRUE(History()->Undo());
  ASSERT_TRUE(History()->Redo());
  EXPECT_EQ(line->GetPoint(0)->GetPoint(), TPoint3(0, 0, 0));
}

TEST_F(HistoryItemsFixture, MoveVerticesRevertsTheWholeOffset) {
  TCounted* line = Add("a", {{0, 0, 0}, {1, 1, 0}});
  auto* item = new TkvActionMoveVertices(History(), line->GetPoints());
  EXPECT_EQ(item->GetOffset(), TPoint3(0, 0, 0));
  // The item stores only an offset, not the coordinates. The second point goes from 1, 1 to 3, 4
  // here, the undo subtracts 2, 3 to reach 1, 1 again, and the redo adds it back.
  line->GetPoints()->Offset({2, 3, 0});
  item->SetOffset({2, 3, 0});
  ASSERT_TRUE(History()->Undo());
  EXPECT_EQ(line->GetPoint(1)->GetPoint(), TPoint3(1, 1, 0));
  ASSERT_TRUE(History()->Redo());
  EXPECT_EQ(line->GetPoint(1)->GetPoint(), TPoint3(3, 4, 0));
}

TEST_F(HistoryItemsFixture, UndoneAdditionIsDestroyedByTheNextItem) {
  TCounted* added = Add("a");
  new TkvHistoryAddGraphic(History(), added);
  ASSERT_TRUE(History()->Undo());
  // Undoing an addition cuts both relations, so Root would no longer free the object. Until a redo
  // hands it back, the item alone is responsible for it.
  EXPECT_EQ(added->GetOwner(), nullptr);
  EXPECT_EQ(added->GetParent(), nullptr);
  EXPECT_EQ(Root->GetChildCount(), 0);
  EXPECT_EQ(GAlive, 1) << "the undone item holds the object";

  ASSERT_TRUE(History()->Redo());
  EXPECT_EQ(added->GetOwner(), Root);
  EXPECT_EQ(added->GetParent(), Root);

  ASSERT_TRUE(History()->Undo());
  TCounted* other = Add("b");
  // Adding an item drops the undone ones, and the dropped addition destroys the object it holds:
  // two objects are alive before this line, one after it.
  new TkvHistoryMoveObjects(History());  // discards the redo tail
  EXPECT_EQ(GAlive, 1);
  EXPECT_EQ(Root->GetChildCount(), 1);
  EXPECT_EQ(Root->GetChild(0), other);
}

TEST_F(HistoryItemsFixture, HistoryDestroyedWithAnUndoneAdditionFreesOnlyThatObject) {
  TCounted* kept = Add("kept");
  TCounted* undone = Add("undone");
  new TkvHistoryAddGraphic(History(), kept);
  new TkvHistoryAddGraphic(History(), undone);
  ASSERT_TRUE(History()->Undo());
  // The item of kept is still done, so its object belongs to Root and survives; the item of undone
  // holds its object and destroys it with itself.
  Root->History.reset();
  EXPECT_EQ(GAlive, 1);
  EXPECT_EQ(Root->GetChild(0), kept);
}

TEST_F(HistoryItemsFixture, DeletionReturnsUnderTheFormerParentAndKeepsTheOwner) {
  TCounted* layer = Add("layer");
  // Owner and parent differ on purpose: Root owns the object while layer is its parent, so the
  // test can tell which of the two the deletion touches.
  auto* object = KvNewGraphic<TCounted>(Root, QStringLiteral("o"));
  layer->InsertChild(object);
  auto* item = new TkvActionDeleteGraphic(History(), object);
  EXPECT_EQ(item->GetSavedParent(), nullptr);
  // Construction only records the object. Execute detaches it and saves the parent, which is why
  // the saved parent is null before this call and layer after it.
  item->Execute();
  EXPECT_EQ(object->GetParent(), nullptr);
  EXPECT_EQ(object->GetOwner(), Root);
  EXPECT_EQ(item->GetSavedParent(), layer);

  ASSERT_TRUE(History()->Undo());
  EXPECT_EQ(object->GetParent(), layer);
  ASSERT_TRUE(History()->Redo());
  EXPECT_EQ(object->GetParent(), nullptr);
  Root->History.reset();
  EXPECT_EQ(GAlive, 2) << "the item never frees a deleted object: its owner does";
}

TEST_F(HistoryItemsFixture, MoveOfASetRevertsEachObjectOnceInOrder) {
  TCounted* a = Add("a", {{0, 0, 0}});
  TCounted* b = Add("b", {{0, 0, 0}});
  TCounted* c = Add("c", {{0, 0, 0}});
  auto* item = new TkvHistoryMoveObjects(History());
  item->SetOffset({10, 0, 0});
  // AddObject skips null and objects already in the set, and keeps the order of first insertion:
  // b, a, null, b, c becomes b, a, c.
  for (TkvGraphicObject* o : std::vector<TkvGraphicObject*>{b, a, nullptr, b, c}) item->AddObject(o);
  EXPECT_EQ(item->GetObjectCount(), 3);
  EXPECT_EQ(item->GetExtraObjects().GetCount(), 0);

  // The objects were not moved beforehand, so the undo takes them from 0 to -10 and the redo
  // brings them back to 0.
  ASSERT_TRUE(History()->Undo());
  EXPECT_EQ(GLog, QStringList({"move b -10 0", "move a -10 0", "move c -10 0"}));
  EXPECT_EQ(a->GetPoint(0)->GetPoint(), TPoint3(-10, 0, 0));
  GLog.clear();
  ASSERT_TRUE(History()->Redo());
  EXPECT_EQ(GLog, QStringList({"move b 10 0", "move a 10 0", "move c 10 0"}));

  // all at once: the same set in the same order, whatever it held already
  auto* batch = new TkvHistoryMoveObjects(History());
  batch->AddObject(a);
  batch->AddObjects({b, a, nullptr, b, c});
  ASSERT_EQ(batch->GetObjectCount(), 3);
  EXPECT_EQ(batch->GetObject(0), a);
  EXPECT_EQ(batch->GetObject(1), b);
  EXPECT_EQ(batch->GetObject(2), c);
}

TEST_F(HistoryItemsFixture, RotationUndoesByTheNegativeAngleAboutTheCentre) {
  TCounted* a = Add("a", {{2, 1, 0}});
  TCounted* b = Add("b", {{3, 1, 0}});
  auto* item = new TkvHistoryRotateObjects(History());
  item->SetAngle(30);
  item->SetCentre({1, 1, 0});
  item->AddObject(a);
  item->AddObject(b);
  ASSERT_TRUE(History()->Undo());
  EXPECT_EQ(GLog, QStringList({"rotate a -30 (1 1) axis 1", "rotate b -30 (1 1) axis 1"}));
  ASSERT_TRUE(History()->Redo());
  // The log was not cleared after the undo, so the first two entries are skipped. The points come
  // back through two rotations in floating point, hence the tolerance.
  EXPECT_EQ(GLog.mid(2), QStringList({"rotate a 30 (1 1) axis 1", "rotate b 30 (1 1) axis 1"}));
  EXPECT_NEAR(a->GetPoint(0)->GetX(), 2, 1e-12);
  EXPECT_NEAR(a->GetPoint(0)->GetY(), 1, 1e-12);
}

// Mend: items watch what they edit; a target destroyed outside the history makes the
// step fail with the history's message instead of touching freed memory.
struct TVanishCase {
  const char* Name;
  // Records one item about the object and returns what to destroy afterwards.
  std::function<TkvGraphicObject*(TkvEditHistory*, TCounted*)> Record;
  bool DestroyAfterUndo;  // else before the undo
  // Expected at the start of the undo error; the redo cases do not compare it.
  const char* ClassName;
};

void PrintTo(const TVanishCase& c, std::ostream* os) { *os << c.Name; }

class VanishedTargetTest : public HistoryItemsFixture, public ::testing::WithParamInterface<TVanishCase> {};

// Destroys the target either while the step is done or while it is undone, then tries the step in
// the other direction. The failed item must stay in its list, so the counts remain 1. TearDown
// then also checks that an item whose object is gone does not free it again.
TEST_P(VanishedTargetTest, StepFailsAndTheItemKeepsItsPlace) {
  const TVanishCase& c = GetParam();
  TCounted* object = Add("o", {{0, 0, 0}, {1, 0, 0}});
  TkvGraphicObject* victim = c.Record(History(), object);
  if (c.DestroyAfterUndo) {
    ASSERT_TRUE(History()->Undo());
  }
  TkvGraphicObject::Free(victim);

  if (c.DestroyAfterUndo) {
    EXPECT_TRUE(ErrorOf([&] { History()->Redo(); }).contains(kRedoFailed));
    EXPECT_EQ(RedoCount(), 1);
  } else {
    EXPECT_EQ(ErrorOf([&] { History()->Undo(); }), QStringLiteral("%1: %2").arg(c.ClassName, kUndoFailed));
    EXPECT_EQ(UndoCount(), 1);
    EXPECT_EQ(History()->GetItems()->GetUndoItem(0)->GetState(), 0);
  }
}

TkvGraphicObject* RecordVertex(TkvEditHistory* h, TCounted* o) {
  new TkvSetVertexValue(h, o->GetPoint(0));
  return o;
}
TkvGraphicObject* RecordLine(TkvEditHistory* h, TCounted* o) {
  new TkvSetLineVertexValue(h, o->GetPoint(0), o->GetPoint(1));
  return o;
}
TkvGraphicObject* RecordMoveVertices(TkvEditHistory* h, TCounted* o) {
  new TkvActionMoveVertices(h, o->GetPoints());
  return o;
}
TkvGraphicObject* RecordAdd(TkvEditHistory* h, TCounted* o) {
  new TkvHistoryAddGraphic(h, o);
  return o;
}
// The drawing the object was added to goes while the addition is undone.
TkvGraphicObject* RecordAddToLayer(TkvEditHistory* h, TCounted* o) {
  // Root owns layer and layer owns added. The undo takes added away from layer, so destroying
  // layer leaves added alive with the item, and the redo fails because there is no owner to return
  // it to.
  auto* layer = KvNewGraphic<TCounted>(o->GetParent(), QStringLiteral("layer"));
  o->GetParent()->InsertChild(layer);
  auto* added = KvNewGraphic<TCounted>(layer, QStringLiteral("added"));
  layer->InsertChild(added);
  new TkvHistoryAddGraphic(h, added);
  return layer;
}
TkvGraphicObject* RecordDelete(TkvEditHistory* h, TCounted* o) {
  (new TkvActionDeleteGraphic(h, o))->Execute();
  return o;
}
TkvGraphicObject* RecordMoveSet(TkvEditHistory* h, TCounted* o) {
  // The surviving object comes first in the set, so the step has to fail although its first target
  // still exists.
  auto* other = KvNewGraphic<TCounted>(o->GetParent(), QStringLiteral("other"));
  auto* item = new TkvHistoryMoveObjects(h);
  item->SetOffset({1, 0, 0});
  item->AddObject(other);
  item->AddObject(o);
  return o;
}
TkvGraphicObject* RecordRotateSet(TkvEditHistory* h, TCounted* o) {
  auto* item = new TkvHistoryRotateObjects(h);
  item->SetAngle(10);
  item->AddObject(o);
  return o;
}

// The third value picks when the target is destroyed: false before the undo, true between undo and
// redo. The case names become part of the test names, so they must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Items, VanishedTargetTest,
    ::testing::Values(TVanishCase{"Vertex", RecordVertex, false, "TkvSetVertexValue"},
                      TVanishCase{"VertexRedo", RecordVertex, true, "TkvSetVertexValue"},
                      TVanishCase{"Line", RecordLine, false, "TkvSetLineVertexValue"},
                      TVanishCase{"MoveVertices", RecordMoveVertices, false, "TkvActionMoveVertices"},
                      TVanishCase{"MoveVerticesRedo", RecordMoveVertices, true, "TkvActionMoveVertices"},
                      TVanishCase{"Add", RecordAdd, false, "TkvHistoryAddGraphic"},
                      TVanishCase{"AddDetachedObjectFreed", RecordAdd, true, "TkvHistoryAddGraphic"},
                      TVanishCase{"AddOwnerGone", RecordAddToLayer, true, "TkvHistoryAddGraphic"},
                      TVanishCase{"Delete", RecordDelete, false, "TkvActionDeleteGraphic"},
                      TVanishCase{"DeleteRedo", RecordDelete, true, "TkvActionDeleteGraphic"},
                      TVanishCase{"MoveSet", RecordMoveSet, false, "TkvHistoryMoveObjects"},
                      TVanishCase{"RotateSetRedo", RecordRotateSet, true, "TkvHistoryRotateObjects"}),
    [](const ::testing::TestParamInfo<TVanishCase>& info) { return std::string(info.param.Name); });

TEST_F(HistoryItemsFixture, RefusedSetMoveChangesNoObject) {
  TCounted* a = Add("a", {{0, 0, 0}});
  TCounted* b = Add("b", {{0, 0, 0}});
  auto* item = new TkvHistoryMoveObjects(History());
  item->SetOffset({5, 0, 0});
  item->AddObject(a);
  item->AddObject(b);
  TkvGraphicObject::Free(b);
  EXPECT_EQ(item->GetObject(1), nullptr);
  // All targets are checked before the first one moves. Otherwise a, which precedes the destroyed
  // b, would already stand at -5 when the step fails, and the log would hold its move.
  EXPECT_TRUE(ErrorOf([&] { History()->Undo(); }).contains(kUndoFailed));
  EXPECT_EQ(a->GetPoint(0)->GetPoint(), TPoint3(0, 0, 0));
  EXPECT_TRUE(GLog.isEmpty());
}

TEST_F(HistoryItemsFixture, UndoOfASelfRecordingMoveRecordsNothing) {
  auto* object = Add<TSelfRecording>("s", {{0, 0, 0}});
  // The move records itself, then takes the object from 0 to 3. Undo and redo call the same Move
  // with -3 and 3; had either recorded again, the history would have raised and the counts would
  // not swap between 1, 0 and 0, 1.
  object->Move({3, 0, 0}, true);
  ASSERT_EQ(UndoCount(), 1);
  EXPECT_EQ(ErrorOf([&] { History()->Undo(); }), QStringLiteral("<no error>"));
  EXPECT_EQ(object->GetPoint(0)->GetPoint(), TPoint3(0, 0, 0));
  EXPECT_EQ(UndoCount(), 0);
  EXPECT_EQ(RedoCount(), 1);
  EXPECT_EQ(ErrorOf([&] { History()->Redo(); }), QStringLiteral("<no error>"));
  EXPECT_EQ(object->GetPoint(0)->GetPoint(), TPoint3(3, 0, 0));
  EXPECT_EQ(UndoCount(), 1);
  EXPECT_EQ(RedoCount(), 0);
}

// An item that records regardless of the history's state while it is undone.
class TCarelessItem : public TkvHistoryItem {
public:
  TCarelessItem(TkvEditHistory* owner, TkvPoint* point) : TkvHistoryItem(owner), Point(point) {}
  bool Undo() override {
    // Creating the item is enough to add it to the history, so the exception comes from this line
    // and the return below is not reached.
    new TkvSetVertexValue(GetOwner(), Point);
    return true;
  }
  bool Redo() override { return true; }
  TkvPoint* Point;
};

TEST_F(HistoryItemsFixture, AddingDuringAnUndoRaises) {
  TCounted* object = Add("o", {{0, 0, 0}});
  new TCarelessItem(History(), object->GetPoint(0));
  EXPECT_EQ(ErrorOf([&] { History()->Undo(); }),
            QStringLiteral("Добавление элемента истории во время выполнения отмены/возврата"));
  // The exception leaves the careless item in the undo list, and the item it tried to add is not
  // there.
  EXPECT_EQ(UndoCount(), 1);
}

}  // namespace kv_historyitems_test
