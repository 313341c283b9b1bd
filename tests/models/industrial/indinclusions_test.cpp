// Which objects lie in a building: rows in at distance 0 and out otherwise, the plan's
// notices keeping them current, and only rows changed since the last save written.

#include "models/industrial/kv_indinclusions.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "db/kv_query.h"
#include "graphics/engine/kv_points.h"
#include "graphics/objects/kv_lines.h"
#include "kv_indplan_testutil.h"
#include "kv_indrows_testutil.h"
#include "models/industrial/kv_indkinds.h"
#include "models/industrial/kv_indmap.h"
#include "models/industrial/kv_indobject.h"

namespace kv_indinclusions_test {

using kvindtest::TChangedRows;
using kvindtest::TUserScope;
using kvindtest::UserID;
using TTable = T_kv_IncludingBuildingTable;
using TPoints = std::vector<std::pair<double, double>>;

const QString CalcID = QStringLiteral("ca000000-0000-4000-8000-0000000000ca");
const QString BuildingID = QStringLiteral("b0000000-0000-4000-8000-0000000000b1");
const QString PipeID = QStringLiteral("0b000000-0000-4000-8000-0000000000b2");

template <class T>
T* Place(T_kv_IndastrialMap* plan, const TPoints& points) {
  T* object = KvNewGraphic<T>(plan);
  for (const auto& [x, y] : points) object->GetPoints()->AddXYZ(x, y, 0);
  object->SetParent(plan);
  return object;
}

// An L-shaped hall: its box holds the notch (4..10, 4..10), which is outside.
const TPoints kHall = {{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}};

class IndInclusionsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    kvindplantest::EnsureFontManager();
    KvRegisterIndastrialObjects();
  }
  void SetUp() override {
    Plan = KvNewGraphic<T_kv_IndastrialMap>();
    Plan->SetCalcID(CalcID);
    Hall = Place<T_kv_Building>(Plan, kHall);
    Hall->SetID(BuildingID);
    Table = TkvTable::Create<TTable>();
    Table->SetBuilding(Hall);
  }
  void TearDown() override {
    Table.reset();
    TkvGraphicObject::Free(Plan);
  }
  // The objects with a row, in row order, by name.
  std::vector<std::string> Rows() const {
    std::vector<std::string> out;
    for (int i = 0; i < Table->GetCount(); ++i) out.push_back(Table->GetIncluding(i)->GetName().toStdString());
    return out;
  }
  QStringList Statements() {
    TkvQuery query;
    Table->AppendSaveStatements(&query);
    return query.SQL();
  }

  T_kv_IndastrialMap* Plan = nullptr;
  T_kv_Building* Hall = nullptr;
  std::unique_ptr<TTable> Table;
};

TEST_F(IndInclusionsTest, ObjectIsInWhenItTouchesTheBuilding) {
  struct TCase {
    const char* Name;
    std::function<T_kv_IndastrialObject*(T_kv_IndastrialMap*)> Make;
    bool Inside;
  };
  const std::vector<TCase> cases = {
      {"pipeline inside",
       [](auto* p) {
         return Place<T_kv_Pipeline>(p, {{1, 1}, {3, 2}});
       },
       true},
      {"pipeline crossing a wall",
       [](auto* p) {
         return Place<T_kv_Pipeline>(p, {{2, 2}, {2, 20}});
       },
       true},
      {"pipeline ending on a wall",
       [](auto* p) {
         return Place<T_kv_Pipeline>(p, {{-5, 3}, {0, 3}});
       },
       true},
      {"one-vertex pipeline inside",
       [](auto* p) {
         return Place<T_kv_Pipeline>(p, {{1, 1}});
       },
       true},
      {"pipeline in the notch",
       [](auto* p) {
         return Place<T_kv_Pipeline>(p, {{6, 6}, {9, 9}});
       },
       false},
      {"pipeline beyond the box",
       [](auto* p) {
         return Place<T_kv_Pipeline>(p, {{11, 0}, {20, 0}});
       },
       false},
      {"residential area around the hall",
       [](auto* p) {
         return Place<T_kv_ResidentialArea>(p, {{-5, -5}, {20, -5}, {20, 20}, {-5, 20}});
       },
       true},
      {"reservoir centred inside",
       [](auto* p) {
         return Place<T_kv_Reservoir>(p, {{2, 8}});
       },
       true},
      // circles count by their centre, however large
      {"large reservoir centred outside",
       [](auto* p) {
         auto* r = Place<T_kv_Reservoir>(p, {{12, 2}});
         r->SetRadius(5);
         return r;
       },
       false},
      {"risk point in the notch",
       [](auto* p) {
         return Place<T_kv_RiskPoint>(p, {{7, 7}});
       },
       false},
      // no distance at all counts as 0
      {"valves without a vertex", [](auto* p) { return Place<T_kv_Valves>(p, {}); }, true},
  };
  for (const TCase& c : cases) {
    Table->Clear();
    T_kv_IndastrialObject* object = c.Make(Plan);
    object->SetName(QString::fromUtf8(c.Name));
    EXPECT_EQ(Table->UpdateInclude(object), c.Inside) << c.Name;
    if (c.Inside) {
      EXPECT_EQ(Rows(), std::vector<std::string>{c.Name});
      ASSERT_NE(Table->FindItem(object), nullptr) << c.Name;
      EXPECT_TRUE(Table->FindItem(object)->Include()) << c.Name;
      EXPECT_TRUE(Table->FindItem(object)->IsChanged()) << c.Name;
    } else {
      EXPECT_EQ(Rows(), std::vector<std::string>{}) << c.Name;
    }
    TkvGraphicObject::Free(object);
  }
}

TEST_F(IndInclusionsTest, BuildingsAndMissingObjectsChangeNothing) {
  auto* inner = Place<T_kv_Building>(Plan, {{1, 1}, {2, 1}, {2, 2}, {1, 2}});
  EXPECT_FALSE(Table->UpdateInclude(inner));
  EXPECT_FALSE(Table->UpdateInclude(Hall));
  EXPECT_FALSE(Table->UpdateInclude(nullptr));
  EXPECT_EQ(Table->GetCount(), 0);

  TTable orphan;  // no building; open as made
  auto* pipe = Place<T_kv_Pipeline>(Plan, {{1, 1}, {3, 2}});
  EXPECT_FALSE(orphan.UpdateInclude(pipe));
  orphan.UpdateAllIncludes();
  EXPECT_EQ(orphan.GetCount(), 0);
}

TEST_F(IndInclusionsTest, RowFollowsTheObjectInAndOut) {
  auto* pipe = Place<T_kv_Pipeline>(Plan, {{20, 1}, {25, 1}});
  pipe->SetName(QStringLiteral("Т1"));
  EXPECT_FALSE(Table->UpdateInclude(pipe));
  pipe->Move(TPoint3(-18, 0, 0), false);  // 2..7 at y 1: in the hall
  EXPECT_TRUE(Table->UpdateInclude(pipe));
  EXPECT_EQ(Rows(), std::vector<std::string>{"Т1"});
  EXPECT_TRUE(Table->UpdateInclude(pipe));  // still in: the row stays as it is
  EXPECT_EQ(Table->GetCount(), 1);
  pipe->Move(TPoint3(0, 7, 0), false);  // y 8 from x 2 to 7: partly in
  EXPECT_TRUE(Table->UpdateInclude(pipe));
  pipe->Move(TPoint3(3, 0, 0), false);  // 5..10 at y 8: in the notch
  EXPECT_FALSE(Table->UpdateInclude(pipe));
  EXPECT_EQ(Table->GetCount(), 0);
}

TEST_F(IndInclusionsTest, PlanNoticesKeepTheRowsCurrent) {
  auto* a = Place<T_kv_Pipeline>(Plan, {{1, 1}, {3, 1}});
  auto* b = Place<T_kv_Reservoir>(Plan, {{2, 8}});
  auto* c = Place<T_kv_Container>(Plan, {{30, 30}});
  a->SetName(QStringLiteral("a"));
  b->SetName(QStringLiteral("b"));
  c->SetName(QStringLiteral("c"));

  Table->ObjectNotify(nullptr, kvIndPlanLoaded);  // every object, in the plan's order
  EXPECT_EQ(Rows(), (std::vector<std::string>{"a", "b"}));
  Table->ObjectNotify(nullptr, kvIndPlanCleared);
  EXPECT_EQ(Rows(), std::vector<std::string>{});

  Table->ObjectNotify(b, kvIndObjectAdded);
  c->Move(TPoint3(-28, -28, 0), false);
  Table->ObjectNotify(c, kvIndObjectChanged);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"b", "c"}));
  Table->ObjectNotify(b, kvIndObjectRemoved);
  EXPECT_EQ(Rows(), std::vector<std::string>{"c"});
  c->Move(TPoint3(28, 28, 0), false);
  Table->ObjectNotify(c, kvIndObjectChanged);
  EXPECT_EQ(Rows(), std::vector<std::string>{});

  // another building is never a row, nor does its leaving touch the rows
  Table->ObjectNotify(a, kvIndObjectAdded);
  auto* inner = Place<T_kv_Building>(Plan, {{1, 1}, {2, 1}, {2, 2}, {1, 2}});
  Table->SetInclude(inner, true);
  for (int kind : {kvIndObjectAdded, kvIndObjectChanged, kvIndObjectRemoved}) Table->ObjectNotify(inner, kind);
  EXPECT_EQ(Table->GetCount(), 2);
}

TEST_F(IndInclusionsTest, OnlyRowsChangedSinceTheLastSaveAreWritten) {
  TUserScope user(UserID);
  auto* stored = Place<T_kv_Pipeline>(Plan, {{1, 1}, {3, 1}});
  auto* drawn = Place<T_kv_Reservoir>(Plan, {{2, 8}});
  drawn->SetID(PipeID);
  TChangedRows changes(Table.get());

  Table->SetInclude(stored, true);  // as the reader stores it
  Table->UpdateInclude(stored);     // already in: not marked again
  EXPECT_EQ(Statements(), QStringList());

  Table->UpdateInclude(drawn);
  Table->FindItem(drawn)->SetInclude(false);
  EXPECT_EQ(Statements(),
            QStringList{QStringLiteral("SELECT sh_computing_industrial_accident.fn_rl_including_objects_part_u("
                                       "'0a000000-0000-4000-8000-0000000000a1','") +
                        KvCurrentClientIP() +
                        QStringLiteral("','ca000000-0000-4000-8000-0000000000ca',FALSE,"
                                       "'b0000000-0000-4000-8000-0000000000b1',"
                                       "'0b000000-0000-4000-8000-0000000000b2');")});
  EXPECT_EQ(changes.Rows.size(), 2u);  // added, then switched off

  Table->MarkUnchanged();
  EXPECT_EQ(Statements(), QStringList());
  Table->FindItem(drawn)->SetInclude(false);  // no change: no mark, no notice
  EXPECT_EQ(Statements(), QStringList());
  EXPECT_EQ(changes.Rows.size(), 2u);
  Table->FindItem(stored)->SetInclude(false);
  EXPECT_EQ(Statements().size(), 1);
}

// The building's own table, kept by the plan's notices as the user edits.
TEST_F(IndInclusionsTest, BuildingKeepsItsRowsAsThePlanChanges) {
  TTable* rows = Hall->Inclusions();
  auto* pipe = Place<T_kv_Pipeline>(Plan, {{20, 1}, {25, 1}});
  auto* tank = Place<T_kv_Reservoir>(Plan, {{2, 8}});  // in from the start
  EXPECT_EQ(rows->FindItem(pipe), nullptr);
  ASSERT_NE(rows->FindItem(tank), nullptr);

  pipe->Move(TPoint3(-18, 0, 0), false);  // into the hall
  ASSERT_NE(rows->FindItem(pipe), nullptr);
  EXPECT_TRUE(rows->FindItem(pipe)->IsChanged());
  pipe->Move(TPoint3(18, 0, 0), false);  // out again
  EXPECT_EQ(rows->FindItem(pipe), nullptr);

  Hall->Move(TPoint3(16, 0, 0), false);  // the hall over the pipe, off the tank
  EXPECT_NE(rows->FindItem(pipe), nullptr);
  EXPECT_EQ(rows->FindItem(tank), nullptr);

  Plan->MarkObjectsSaved();
  EXPECT_FALSE(rows->FindItem(pipe)->IsChanged());
  Plan->NotifyObjects(nullptr, kvIndPlanCleared);
  EXPECT_EQ(rows->GetCount(), 0);
  Plan->NotifyObjects(nullptr, kvIndPlanLoaded);
  EXPECT_EQ(rows->GetCount(), 1);
  TkvGraphicObject::Free(pipe);
  EXPECT_EQ(rows->GetCount(), 0);
}

// An object that frees another the first time it hears a notice; every such object
// records the notices it heard.
std::vector<std::string> gTold;
class TNoticeObject : public T_kv_IndastrialObject {
 public:
  explicit TNoticeObject(TkvGraphicObject* owner = nullptr) : T_kv_IndastrialObject(owner) {}
  T_kv_IndastrialObject* Victim = nullptr;
  void ObjectNotify(T_kv_IndastrialObject*, int kind) override {
    gTold.push_back(GetName().toStdString() + ":" + std::to_string(kind));
    if (T_kv_IndastrialObject* victim = std::exchange(Victim, nullptr)) TkvGraphicObject::Free(victim);
  }
};

// The notices go round a list the hearers may change: an object freed on the way is not
// told any more, the others are told once.
TEST_F(IndInclusionsTest, ObjectFreedWhileTheNoticesGoRoundIsNotToldAgain) {
  std::vector<TNoticeObject*> objects;
  for (const char* name : {"first", "freed", "last"}) {
    objects.push_back(KvNewGraphic<TNoticeObject>(Plan));
    objects.back()->SetName(QString::fromUtf8(name));
    objects.back()->SetParent(Plan);
  }
  objects[0]->Victim = objects[1];
  gTold.clear();
  Plan->NotifyObjects(nullptr, kvIndPlanLoaded);
  // the removal's own notice goes round inside the first
  EXPECT_EQ(gTold, (std::vector<std::string>{"first:1", "first:3", "last:3", "last:1"}));
  gTold.clear();
  Plan->NotifyObjects(nullptr, kvIndPlanLoaded);
  EXPECT_EQ(gTold, (std::vector<std::string>{"first:1", "last:1"}));
}

}  // namespace kv_indinclusions_test

namespace kv_indinclusions_test {

// Objects put on a plan one by one, inside, across and outside two buildings (one an
// L whose notch lies in its box), then a building moved and one deleted: after each step
// every building's rows name exactly the objects at distance 0 from it.
TEST_F(IndInclusionsTest, RowsAfterInsertsMovesAndDeletesAreTheObjectsAtDistanceZero) {
  T_kv_Building* yard = Place<T_kv_Building>(Plan, {{20, 0}, {30, 0}, {30, 10}, {20, 10}});
  const auto expected = [&](T_kv_IndastrialObject* building) {
    QStringList names;
    for (T_kv_IndastrialObject* object : Plan->Objects()) {
      if (object->GetTypeCode() == kvIndBuilding) continue;
      const kvDouble distance = IndastrialObjectsDistance(building, object);
      if (distance.IsNull() || distance.Value() == 0) names << object->GetName();
    }
    names.sort();
    return names;
  };
  const auto rows = [](T_kv_Building* building) {
    QStringList names;
    for (int i = 0; i < building->Inclusions()->GetCount(); ++i)
      names << building->Inclusions()->GetIncluding(i)->Object()->GetName();
    names.sort();
    return names;
  };
  const auto check = [&](const char* step) {
    SCOPED_TRACE(step);
    for (T_kv_IndastrialObject* object : Plan->Objects())
      if (auto* building = dynamic_cast<T_kv_Building*>(object)) EXPECT_EQ(rows(building), expected(building)) << building->GetName().toStdString();
  };
  const struct {
    const char* Name;
    TPoints Points;
    bool Circle;
  } objects[] = {
      {"in the hall", {{1, 1}, {3, 1}}, false},
      {"in the notch", {{6, 6}, {8, 6}}, false},
      {"across both", {{2, 2}, {25, 2}}, false},
      {"touching the yard", {{30, 5}, {35, 5}}, false},
      {"outside all", {{50, 50}, {60, 50}}, false},
      {"no vertices", {}, false},
      {"a long pipe through the site", {{-1000, 5}, {1000, 5}}, false},
      {"a diagonal over the whole plan", {{-3000, -3000}, {3000, 3000}}, false},
      {"a risk point in the yard", {{25, 5}}, true},
      {"a risk point far off", {{100, 100}}, true},
  };
  for (const auto& o : objects) {
    T_kv_IndastrialObject* object = o.Circle ? static_cast<T_kv_IndastrialObject*>(Place<T_kv_RiskPoint>(Plan, o.Points))
                                             : Place<T_kv_Pipeline>(Plan, o.Points);
    object->SetName(QString::fromUtf8(o.Name));
  }
  check("inserted");
  EXPECT_TRUE(rows(Hall).contains(QStringLiteral("in the hall")));
  EXPECT_FALSE(rows(Hall).contains(QStringLiteral("in the notch")));
  EXPECT_TRUE(rows(yard).contains(QStringLiteral("touching the yard")));

  // an object moved into the yard and one out of it
  Plan->Objects().back()->GetPoints()->GetFirst()->SetXYZ(22, 2, 0);
  Plan->Objects()[Plan->GetObjectCount() - 2]->GetPoints()->GetFirst()->SetXYZ(90, 90, 0);
  check("objects moved");
  // a vertex list replaced as a whole
  for (T_kv_IndastrialObject* object : Plan->Objects())
    if (object->GetName() == QStringLiteral("a long pipe through the site")) {
      TkvPolyLine shorter;
      shorter.GetPoints()->AddXYZ(1, 8, 0);
      shorter.GetPoints()->AddXYZ(3, 8, 0);
      object->SetPoints(shorter.GetPoints());
    }
  check("vertices replaced");
  EXPECT_TRUE(rows(Hall).contains(QStringLiteral("a long pipe through the site")));
  EXPECT_FALSE(rows(yard).contains(QStringLiteral("a long pipe through the site")));

  // the yard moved over the far-off objects, then the hall deleted
  for (int i = 0; i < yard->GetPoints()->GetCount(); ++i) {
    TkvPoint* p = yard->GetPoints()->GetItem(i);
    p->SetXYZ(p->GetX() + 30, p->GetY() + 45, 0);
  }
  check("the yard moved");
  EXPECT_TRUE(rows(yard).contains(QStringLiteral("outside all")));
  TkvGraphicObject::Free(Hall);
  Hall = nullptr;
  check("the hall deleted");
  // a building put on the plan after the objects
  T_kv_Building* late = Place<T_kv_Building>(Plan, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  check("a building put on last");
  EXPECT_TRUE(rows(late).contains(QStringLiteral("in the notch")));
  T_kv_Building* far = Place<T_kv_Building>(Plan, {{85, 85}, {95, 85}, {95, 95}, {85, 95}});
  check("a building where an object was moved to");
  EXPECT_TRUE(rows(far).contains(QStringLiteral("a risk point in the yard")));
  EXPECT_FALSE(rows(far).contains(QStringLiteral("a risk point far off")));
}

}  // namespace kv_indinclusions_test
