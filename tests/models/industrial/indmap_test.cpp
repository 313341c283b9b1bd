// The site plan: its ten layers, objects landing in their kind's layer wherever they are
// put, the notices objects get of each other, clearing (clients kept, layers and legend
// made anew, other threads refused), the safe-radius settings, and copying objects
// through the drawing's clipboards.

#include <QStringList>

#include <gtest/gtest.h>

#include <thread>

#include "core/kv_errorlist.h"
#include "graphics/engine/kv_gclassfactory.h"
#include "graphics/engine/kv_weakref.h"
#include "models/industrial/kv_indcalculation.h"
#include "models/industrial/kv_indequipment.h"
#include "models/industrial/kv_indkinds.h"
#include "models/industrial/kv_indsituations.h"
#include "kv_indplan_testutil.h"
#include "kv_indrows_testutil.h"
#include "db/kv_query.h"

namespace kv_indmap_test {

using namespace kvindplantest;

// Probe kinds known to plans by type key, under keys no real kind has.
class TPlanProbe : public TCountedObject {
public:
  using TCountedObject::TCountedObject;
  QString ClassName() const override { return QStringLiteral("TPlanProbe"); }
  // Has to equal the key registered in SetUpTestSuite, because the plan makes an object again from
  // the key it reports. The plan has no layer of this name, which makes the probe the case of a
  // known kind without a layer.
  QString GetTypeKey() const override { return QStringLiteral("IaPlanProbe"); }
};

class IndMapTest : public ::testing::Test {
protected:
  // Runs once for each test suite using this fixture, so also for the clipboard suite derived from
  // it; the registrations are therefore repeated within one process.
  static void SetUpTestSuite() {
    EnsureFontManager();
    KvRegisterIndastrialObjects();
    KvIndRegisterObjectKind(QStringLiteral("IaPlanProbe"), [] { return KvNewGraphic<TPlanProbe>(); });
  }
  // The counters and the notice log are shared by the tests. Without this reset, exact checks such
  // as two objects freed would include what earlier tests did.
  void SetUp() override {
    Counts() = {};
    Notices().clear();
  }
  // As a member it is built before SetUp and outlives the locals of the test body, so boards and
  // objects made in a test come and go within its lifetime.
  TMakersScope Makers;
};

// A client of the drawing, as the position tables are.
class TClient : public IMapNotificationClient {
public:
  // Records every call, a null map included, so a test can show that the client was attached once
  // and not detached in between.
  void SetMap(TkvMap* map) override { Maps.push_back(map); }
  void MapCleared() override { ++Cleared; }
  void MapNotify(TkvGraphicObject*, int) override {}
  std::vector<TkvMap*> Maps;
  int Cleared = 0;
};

// A child that is not a layer gives "?" instead of being skipped, so a stray object shows up as a
// mismatch at its own place.
QStringList LayerNames(const T_kv_IndastrialMap* plan) {
  QStringList names;
  for (int i = 0; i < plan->GetChildCount(); ++i) {
    auto* layer = dynamic_cast<TkvLayer*>(plan->GetChild(i));
    names << (layer ? layer->GetLayerName() + QLatin1Char('|') + layer->GetCaption() : QStringLiteral("?"));
  }
  return names;
}

// The order is that of the plan's children. The names in the middle rows double as type keys: an
// object goes to the layer named like its key.
const QStringList kLayerTable = {
    "background|Подложка чертежа",
    "legend|Легенда",
    "ResidentialArea|Селитебные зоны",
    "Building|Здания",
    "Reservoir|Резервуары",
    "Container|Ёмкости",
    "Pipeline|Трубопроводы",
    "MeasuringPoint|Точки риска",
    "Valves|Запорная и регулирующая арматура",
    "code_view|Шифры объектов",
};

// Used both for a new plan and after Clear, so the two states are held to the same rules. A failed
// ASSERT leaves only this helper; the calling test goes on.
void ExpectFreshPlan(const TPlanBoard& board) {
  const T_kv_IndastrialMap* plan = board.Plan;
  EXPECT_EQ(LayerNames(plan), kLayerTable);
  EXPECT_EQ(plan->GetLayerCount(), 10);
  for (int i = 0; i < plan->GetChildCount(); ++i) {
    auto* layer = static_cast<TkvLayer*>(plan->GetChild(i));
    // Comparing the two conditions for equality checks both directions: these two layers have
    // select mode 0, and the other eight must not.
    const bool unselectable = layer->GetLayerName() == "background" || layer->GetLayerName() == "code_view";
    EXPECT_EQ(layer->GetSelectMode() == 0, unselectable) << layer->GetLayerName().toStdString();
  }
  // The plan's own getters and the search by name have to give the same layer objects, not merely
  // layers with equal names.
  EXPECT_EQ(plan->GetCodeLayer(), board.Layer("code_view"));
  EXPECT_EQ(plan->GetBackgroundLayer(), board.Layer("background"));
  ASSERT_NE(plan->GetLegend(), nullptr);
  EXPECT_EQ(plan->GetLegend()->GetParent(), board.Layer("legend"));
  // The legend hangs below its layer but is owned by the plan, so its parent and its owner differ.
  EXPECT_EQ(plan->GetLegend()->GetOwner(), plan);
  // Layers and the legend are graphics of the plan but do not count as its objects.
  EXPECT_EQ(plan->GetObjectCount(), 0);
}

TEST_F(IndMapTest, NewPlanHasTheTenLayersInOrderAndALegend) {
  TPlanBoard board;
  ExpectFreshPlan(board);
  EXPECT_TRUE(board.Plan->GetShowSizes());
  EXPECT_EQ(board.Plan->GetCodeFont()->GetHeight(), 1.5f);
  // Sizes are written at 0.7 of the code height, here 1.5 * 0.7 = 1.05.
  EXPECT_EQ(board.Plan->GetSizeFont()->GetHeight(), 1.5f * 0.7f);
  EXPECT_EQ(board.Plan->GetSizeFont()->GetColor(), 0xC0C0C0);
}

// Wherever an object is put on the plan it ends up in the layer of its type key; an
// object without a type key stays where it was put.
TEST_F(IndMapTest, ObjectsLandInTheirKindsLayerWhereverTheyArePut) {
  TPlanBoard board;
  struct TCase {
    const char* Name;
    std::function<void(T_kv_IndastrialObject*)> Put;
  };
  const TCase cases[] = {
      {"parent set to the plan", [&](T_kv_IndastrialObject* o) { o->SetParent(board.Plan); }},
      {"inserted as the plan's child", [&](T_kv_IndastrialObject* o) { board.Plan->InsertChild(o); }},
      {"into the work layer", [&](T_kv_IndastrialObject* o) { o->SetParent(board.Plan->GetWorkLayer()); }},
      {"into another kind's layer", [&](T_kv_IndastrialObject* o) { o->SetParent(board.Layer("Valves")); }},
      {"into the code layer", [&](T_kv_IndastrialObject* o) { board.Layer("code_view")->InsertChild(o); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The argument sets only the owner. The object joins the plan when Put gives it a parent, so
    // each case tests one way in.
    auto* building = KvNewGraphic<TProbeBuilding>(board.Plan);
    c.Put(building);
    EXPECT_EQ(building->GetParent(), board.Layer("Building"));
    EXPECT_EQ(building->GetPlan(), board.Plan);
    auto* point = KvNewGraphic<TProbeRiskPoint>(board.Plan);
    c.Put(point);
    EXPECT_EQ(point->GetParent(), board.Layer("MeasuringPoint"));
  }
  for (int i = 0; i < board.Plan->GetChildCount(); ++i)
    EXPECT_NE(dynamic_cast<TkvLayer*>(board.Plan->GetChild(i)), nullptr) << "an object became the plan's own child";
  // Five ways of putting, with one building and one risk point each, make ten objects, five of
  // them buildings.
  EXPECT_EQ(board.Plan->GetObjectCount(), 10);
  EXPECT_EQ(board.Layer("Building")->GetChildCount(), 5);

  auto* plain = KvNewGraphic<TCountedObject>(board.Plan);
  plain->SetParent(board.Plan);
  EXPECT_EQ(plain->GetParent(), board.Plan);
  // Although no layer took it, the plain object is listed like the others, at the end as the
  // latest arrival.
  EXPECT_EQ(board.Plan->GetObject(board.Plan->GetObjectCount() - 1), plain);
}

// Added, changed and removed objects reach every other object as kinds 2, 4 and 3, the
// legend is told to rebuild before each, and the object list follows.
TEST_F(IndMapTest, ObjectsHearOfEachOthersArrivalChangeAndRemoval) {
  TPlanBoard board;
  auto* first = board.Add<TProbeBuilding>({TPoint3(0, 0, 0)});
  auto* second = board.Add<TProbePipeline>({TPoint3(1, 1, 0)});
  // Picks one listener's entries from the shared log, in the order they came, as pairs of sender
  // and kind.
  const auto heard = [](T_kv_IndastrialObject* listener) {
    std::vector<std::pair<T_kv_IndastrialObject*, int>> list;
    for (const TNotice& n : Notices())
      if (n.Listener == listener) list.emplace_back(n.Sender, n.Kind);
    return list;
  };
  using TList = std::vector<std::pair<T_kv_IndastrialObject*, int>>;
  EXPECT_TRUE(heard(second).empty()) << "an object heard of its own arrival or of one before it";
  ASSERT_FALSE(heard(first).empty());
  // Only the first entry is compared, so further notices that follow the arrival do not matter
  // here.
  EXPECT_EQ(heard(first).front(), std::make_pair(static_cast<T_kv_IndastrialObject*>(second), 2));

  Notices().clear();
  // Clearing the notices does not reset this counter, so its value is kept to see the growth
  // caused by the next change.
  const int invalidations = Counts().LegendInvalidations;
  // Moving a vertex through the point itself is enough: the change travels up to the plan, which
  // tells the other object once and leaves out the sender.
  second->GetPoints()->GetFirst()->SetX(5);
  EXPECT_EQ(heard(first), (TList{{second, 4}}));
  EXPECT_TRUE(heard(second).empty());
  EXPECT_GT(Counts().LegendInvalidations, invalidations);

  Notices().clear();
  // Taking the parent away removes the object from the plan without freeing it; it is put back
  // below.
  second->SetParent(nullptr);
  EXPECT_EQ(heard(first), (TList{{second, 3}}));
  EXPECT_EQ(second->GetPlan(), nullptr);
  EXPECT_EQ(board.Plan->Objects(), std::vector<T_kv_IndastrialObject*>{first});

  // destroyed on the plan: removed from the list, the others hear of it
  second->SetParent(board.Plan);
  Notices().clear();
  // After this the pointer is only compared with the logged sender, never followed.
  TkvGraphicObject::Free(second);
  EXPECT_EQ(heard(first), (TList{{second, 3}}));
  EXPECT_EQ(board.Plan->GetObjectCount(), 1);
}

// Clearing: the objects hear kind 0 before they go, the clients stay and are told, and
// the plan comes back with its ten layers and a new legend.
TEST_F(IndMapTest, ClearTellsTheObjectsKeepsTheClientsAndRenewsLayersAndLegend) {
  // Declared before the board, so it is destroyed after it and stays valid for as long as the plan
  // may call it.
  TClient client;
  TPlanBoard board;
  board.Plan->AddClient(&client);
  auto* building = board.Add<TProbeBuilding>({TPoint3(0, 0, 0), TPoint3(4, 0, 0), TPoint3(4, 4, 0)});
  auto* pipeline = board.Add<TProbePipeline>({TPoint3(1, 1, 0), TPoint3(2, 2, 0)});
  // Makes sure the building has its code label, so that the clear also meets an object with a
  // label attached.
  ASSERT_NE(building->GetCodeText(), nullptr);
  // the new legend may take the freed one's address: what went is told by a weak reference
  const TkvWeakRef<TkvGraphicObject> oldLegend(board.Plan->GetLegend());
  // The reference must be alive before the clear; otherwise finding it null afterwards would prove
  // nothing.
  ASSERT_NE(oldLegend.Get(), nullptr);
  Notices().clear();

  board.Plan->Clear();

  ExpectFreshPlan(board);
  EXPECT_EQ(oldLegend.Get(), nullptr) << "the old legend stayed";
  EXPECT_NE(board.Plan->GetLegend(), nullptr);
  // Legends and Objects count what was freed: here the first legend and the two probes.
  EXPECT_EQ(Counts().Legends, 1);
  EXPECT_EQ(Counts().Objects, 2);
  // The listeners are freed by now and serve as addresses only. The exact list shows that each
  // object heard kind 0 once, in the order of adding, and that no removal notices came along.
  std::vector<std::pair<T_kv_IndastrialObject*, int>> cleared;
  for (const TNotice& n : Notices()) cleared.emplace_back(n.Listener, n.Kind);
  EXPECT_EQ(cleared, (std::vector<std::pair<T_kv_IndastrialObject*, int>>{{building, 0}, {pipeline, 0}}));
  EXPECT_EQ(client.Cleared, 1);
  EXPECT_EQ(board.Plan->GetClientCount(), 1);
  // One entry means that the clear neither detached the client nor attached it a second time.
  EXPECT_EQ(client.Maps, std::vector<TkvMap*>{board.Plan});

  // a second clear frees the second legend, and the plan still works
  board.Plan->Clear();
  EXPECT_EQ(Counts().Legends, 2);
  auto* again = board.Add<TProbeBuilding>({TPoint3(0, 0, 0)});
  EXPECT_EQ(again->GetParent(), board.Layer("Building"));
  // Numbering starts over after a clear: the new building gets number 1 although another one stood
  // on the plan before.
  EXPECT_EQ(again->GetCode(), "П1");
  board.Plan->RemoveClient(&client);
}

// Another thread cannot clear the plan: nothing changes.
TEST_F(IndMapTest, ClearRefusesOtherThreads) {
  TPlanBoard board;
  auto* building = board.Add<TProbeBuilding>({TPoint3(0, 0, 0)});
  QString message;
  // The exception has to be caught inside the thread, since one that leaves a thread function ends
  // the whole program.
  std::thread other([&] {
    try {
      board.Plan->Clear();
    } catch (const std::exception& e) {
      message = ExceptionMessage(e);
    }
  });
  // The message may be read only after the join, which also makes the other thread's write visible
  // here.
  other.join();
  EXPECT_EQ(message, QString::fromUtf8(KvgErrMapOtherThread));
  // Adding the building may have left notices in the log, so only the last is looked at; a clear
  // that had begun would have ended it with kind 0.
  EXPECT_TRUE(Notices().empty() || Notices().back().Kind != 0);
  EXPECT_EQ(board.Plan->Objects(), std::vector<T_kv_IndastrialObject*>{building});
  EXPECT_EQ(Counts().Objects, 0);
}

// Mended: an object the plan does not own outlived the plan with a dangling plan pointer.
TEST_F(IndMapTest, ObjectsOutlivingThePlanForgetIt) {
  // Made without an owner, so the plan does not free it when it goes; the test has to do that
  // itself.
  auto* survivor = KvNewGraphic<TProbeBuilding>();
  {
    TPlanBoard board;
    survivor->GetPoints()->AddXYZ(1, 1, 0);
    survivor->SetParent(board.Plan);
    ASSERT_EQ(survivor->GetPlan(), board.Plan);
    // The label must exist while the plan lives, so that the check after the block shows it was
    // really dropped.
    ASSERT_NE(survivor->GetCodeText(), nullptr);
  }
  EXPECT_EQ(survivor->GetPlan(), nullptr);
  EXPECT_EQ(survivor->GetParent(), nullptr);
  EXPECT_EQ(survivor->GetCalcID(), QString());
  survivor->SetCode(QStringLiteral("П7"));  // no plan: no label, nothing touches the old one
  EXPECT_EQ(survivor->GetCodeText(), nullptr);
  TkvGraphicObject::Free(survivor);
  // Exactly one object was freed, by the call above; the end of the plan had not freed it already.
  EXPECT_EQ(Counts().Objects, 1);
}

// Mended (found by fuzzing a paste): an object below another object, or in a layer taken
// off the plan, stayed listed when its branch left and was then freed unseen; the next
// notice went to freed memory.
TEST_F(IndMapTest, ObjectsComeAndGoWithTheirWholeBranch) {
  TPlanBoard board;
  auto* other = board.Add<TProbeBuilding>({TPoint3(9, 9, 0)});
  // The outer object is owned by the plan but has no parent yet. Being on a plan follows from the
  // parent, not the owner, which is why the inner one has no plan below.
  auto* outer = KvNewGraphic<TCountedObject>(board.Plan);
  auto* inner = KvNewGraphic<TProbeRiskPoint>(outer);  // owned by the outer one
  inner->SetParent(outer);
  ASSERT_EQ(inner->GetPlan(), nullptr);

  // Putting the outer object on the plan brings in the whole branch: the other building, the outer
  // and the inner object make three.
  outer->SetParent(board.Plan);
  EXPECT_EQ(inner->GetPlan(), board.Plan);
  EXPECT_EQ(board.Plan->GetObjectCount(), 3);
  Notices().clear();
  // The inner point leaves as well, so it had stayed below the outer one and was not moved to the
  // layer of its kind.
  outer->SetParent(nullptr);
  EXPECT_EQ(inner->GetPlan(), nullptr);
  EXPECT_EQ(board.Plan->Objects(), std::vector<T_kv_IndastrialObject*>{other});
  int heard = 0;
  // The condition adds 1 for each match. Two are expected, because the outer and the inner object
  // each send their own removal.
  for (const TNotice& n : Notices()) heard += n.Listener == other && n.Kind == 3;
  EXPECT_EQ(heard, 2) << "the other object heard of both";
  outer->SetParent(board.Plan);
  TkvGraphicObject::Free(outer);  // the inner one goes with it
  EXPECT_EQ(Counts().Objects, 2);
  EXPECT_EQ(board.Plan->Objects(), std::vector<T_kv_IndastrialObject*>{other});
  other->GetPoints()->GetFirst()->SetX(1);  // a notice round over the list: nothing freed in it

  // Deleting the layer takes its building off the list, but the building itself lives on, as the
  // plan owns it; its plan can still be asked below.
  board.Plan->DeleteLayer(board.Layer("Building"));
  EXPECT_EQ(board.Plan->GetObjectCount(), 0);
  EXPECT_EQ(other->GetPlan(), nullptr);
}

TEST_F(IndMapTest, RemovedBackgroundLayerIsForgottenAndComesBackWithTheNextClear) {
  TPlanBoard board;
  TkvLayer* background = board.Plan->GetBackgroundLayer();
  ASSERT_NE(background, nullptr);
  // The plan keeps a pointer to this layer, which has to be dropped with it. The local pointer
  // must not be followed after this line either.
  board.Plan->DeleteLayer(background);
  EXPECT_EQ(board.Plan->GetBackgroundLayer(), nullptr);
  // Clear builds the full set of ten again, whichever layers were there before.
  board.Plan->Clear();
  ExpectFreshPlan(board);
}

TEST_F(IndMapTest, CreateObjectForTypeKeyIgnoresLetterCaseAndRefusesOtherKeys) {
  TPlanBoard board;
  for (const char* key : {"IaPlanProbe", "IAPLANPROBE", "iaplanprobe"}) {
    TkvGraphicObject* made = board.Plan->CreateObjectForTypeKey(QString::fromUtf8(key));
    ASSERT_NE(dynamic_cast<TPlanProbe*>(made), nullptr) << key;
    // The new object has neither owner nor parent, so the caller must take it over or free it, as
    // the next lines do.
    EXPECT_EQ(made->GetOwner(), nullptr);
    EXPECT_EQ(made->GetParent(), nullptr);
    TkvGraphicObject::Free(made);
  }
  for (const char* key : {"", "IaPlanProbe2", "Layer", "background"})
    EXPECT_EQ(board.Plan->CreateObjectForTypeKey(QString::fromUtf8(key)), nullptr) << key;
}

// Ids are compared with letter case, unlike type keys: the same id in capitals finds nothing.
TEST_F(IndMapTest, FindObjectByIDComparesExactly) {
  TPlanBoard board;
  auto* building = board.Add<TProbeBuilding>();
  building->SetID(QStringLiteral("a0000000-0000-4000-8000-00000000000b"));
  EXPECT_EQ(board.Plan->FindObjectByID(QStringLiteral("a0000000-0000-4000-8000-00000000000b")), building);
  EXPECT_EQ(board.Plan->FindObjectByID(QStringLiteral("A0000000-0000-4000-8000-00000000000B")), nullptr);
}

TEST_F(IndMapTest, ValidatingAPlanWithoutObjectsGivesOneRemark) {
  TPlanBoard board;
  TkvErrorList errors;
  board.Plan->ValidateObjects(&errors);
  // An ASSERT, because the lines below read item 0 and need it to be there.
  ASSERT_EQ(errors.Count(), 1);
  EXPECT_EQ(errors.GetItem(0)->Level(), 2);
  EXPECT_EQ(errors.GetItem(0)->SectionText(), QStringLiteral("Расчёт"));
  EXPECT_EQ(errors.GetItem(0)->Text(), QStringLiteral("В расчёте нет объектов, а следовательно и аварий."));
}

TEST_F(IndMapTest, SafeRadiusSettingsHaveTwelveEntries) {
  TPlanBoard board;
  T_kv_SafeRadiusSettings* settings = board.Plan->GetSafeRadiusSettings();
  EXPECT_EQ(settings->GetPlan(), board.Plan);
  EXPECT_EQ(settings->GetDisplayedRadius(), 1);
  // The valid ids run from 1 to 12; both ends are read here, and their neighbours 0 and 13 are
  // refused below.
  for (int id : {1, 12}) {
    EXPECT_EQ(settings->GetEntry(id).Color, 0x00A0FFu) << id;
    EXPECT_EQ(settings->GetEntry(id).Flag, 0) << id;
  }
  // The value 255 is refused here although the displayed radius accepts it as kAll: it selects all
  // radii but names no entry.
  for (int id : {0, 13, -1, 255}) {
    try {
      settings->GetEntry(id);
      ADD_FAILURE() << id;
    } catch (const Exception& e) {
      EXPECT_EQ(ExceptionMessage(e), QStringLiteral("Ошибочный идентификатор безопасного радиуса"));
    }
  }
  // GetEntry gives access to the stored entry, so the assignment changes the settings and the next
  // read sees it.
  settings->GetEntry(5).Color = 0x123456;
  EXPECT_EQ(settings->GetEntry(5).Color, 0x123456u);
  settings->SetDisplayedRadius(T_kv_SafeRadiusSettings::kAll);
  EXPECT_EQ(settings->GetDisplayedRadius(), 255);
}

TEST_F(IndMapTest, PicturesAreNamedByTheirPlaceInTheLayer) {
  TPlanBoard board;
  auto* first = KvNewGraphic<T_kv_MapImage>(board.Plan);
  first->SetParent(board.Plan->GetBackgroundLayer());
  auto* second = KvNewGraphic<T_kv_MapImage>(board.Plan);
  second->SetParent(board.Plan->GetBackgroundLayer());
  // The number is the picture's place among the layer's pictures, counted from 1, not a stored
  // name.
  EXPECT_EQ(first->GetDisplayName(), QStringLiteral("Изображение 1"));
  EXPECT_EQ(second->GetDisplayName(), QStringLiteral("Изображение 2"));
  EXPECT_NE(first->GetPen(), nullptr);
  // Pictures lie on the plan but are not in its object list, so they do not count here.
  EXPECT_EQ(board.Plan->GetObjectCount(), 0);
}

// A picture row read and written back: the position's z never goes out, no calculation
// id is refused before anything is stored.
TEST_F(IndMapTest, PictureRowReadAndWritten) {
  kvindtest::TUserScope user(kvindtest::UserID);
  kvindtest::TIndRow row;
  TkvDBFields* f = row.Fields();
  f->SetText(QStringLiteral("id"), QStringLiteral("e0000000-0000-4000-8000-000000000001"));
  f->SetText(QStringLiteral("id_bin"), QStringLiteral("e0000000-0000-4000-8000-000000000002"));
  const char* numbers[] = {"angle_x", "angle_y", "angle_z", "pos_x", "pos_y", "pos_z", "size_x", "size_y"};
  // Every column gets a value of its own, from angle_x = 1.5 to size_y = 8.5, so that two swapped
  // columns cannot go unnoticed.
  for (int i = 0; i < 8; ++i) f->SetDouble(QString::fromUtf8(numbers[i]), i + 1.5);
  // The picture has no owner, and graphics are freed through TkvGraphicObject::Free, so the
  // pointer carries a deleter that calls it.
  auto image = std::unique_ptr<T_kv_MapImage, void (*)(T_kv_MapImage*)>(KvNewGraphic<T_kv_MapImage>(),
                                                                      [](T_kv_MapImage* i) { TkvGraphicObject::Free(i); });
  EXPECT_TRUE(image->LoadFromDataSet(&row));
  EXPECT_EQ(image->ID, QStringLiteral("e0000000-0000-4000-8000-000000000001"));
  EXPECT_EQ(image->BinaryID, QStringLiteral("e0000000-0000-4000-8000-000000000002"));
  EXPECT_EQ(image->GetRotation()->GetPoint(), TPoint3(1.5, 2.5, 3.5));
  EXPECT_EQ(image->GetPosition()->GetPoint(), TPoint3(4.5, 5.5, 6.5));
  EXPECT_EQ(image->GetWidth(), 7.5);
  EXPECT_EQ(image->GetHeight(), 8.5);

  // The row above supplied no calculation id, and the save needs one as an argument, so it is set
  // by hand.
  image->CalcID = QStringLiteral("e0000000-0000-4000-8000-000000000003");
  const QString sql = image->GetSaveStatement();
  EXPECT_TRUE(sql.startsWith("SELECT sh_computing_industrial_accident.fnw_calc_imgs_iu(")) << sql.toStdString();
  // Cuts out the text between the first opening and the last closing bracket and splits it at the
  // commas. This works as long as no value contains a comma itself.
  const QString args = sql.mid(sql.indexOf('(') + 1);
  const QStringList parts = args.left(args.lastIndexOf(')')).split(',');
  ASSERT_EQ(parts.size(), 12) << sql.toStdString();
  EXPECT_TRUE(parts[1].contains("e0000000-0000-4000-8000-000000000001"));
  EXPECT_TRUE(parts[2].contains("e0000000-0000-4000-8000-000000000003"));
  EXPECT_TRUE(parts[3].contains("e0000000-0000-4000-8000-000000000002"));
  // The positions in the argument list are fixed: 4 is pos_x, 6 is pos_z, 7 is size_x and 11 is
  // angle_z. Only the start is compared, so text after the number does no harm. The z read as 6.5
  // goes out as NULL.
  EXPECT_TRUE(parts[4].startsWith("4.5"));
  EXPECT_TRUE(parts[6].toUpper().startsWith("NULL")) << "pos_z";
  EXPECT_TRUE(parts[7].startsWith("7.5"));
  EXPECT_TRUE(parts[11].startsWith("3.5"));

  image->CalcID.clear();
  // The query gets no connection here. The exact message below shows that the missing id stopped
  // the save.
  TkvQuery query;
  try {
    image->SaveToDatabase(&query);
    ADD_FAILURE() << "saved without a calculation id";
  } catch (const Exception& e) {
    EXPECT_EQ(ExceptionMessage(e), QStringLiteral("Не установлен идентификатор расчёта."));
  }
}

// The calculation owns one plan for its whole life and gives it its id before every
// load and save.
TEST_F(IndMapTest, CalculationOwnsItsPlanAndHandsItItsID) {
  auto calculation = std::make_unique<T_kv_IndastrialRiskCalculation>();
  T_kv_IndastrialMap* plan = calculation->Map();
  ASSERT_NE(plan, nullptr);
  EXPECT_EQ(plan->GetCalculation(), calculation.get());
  EXPECT_EQ(plan->GetLayerCount(), 10);
  EXPECT_EQ(plan->GetCalcID(), QString());
  calculation->SetID(QStringLiteral("c0000000-0000-4000-8000-0000000000c1"));
  calculation->BeginLoad();
  EXPECT_EQ(plan->GetCalcID(), QStringLiteral("c0000000-0000-4000-8000-0000000000c1"));
  // A second, different id is set, so that the check after PrepareSave cannot pass with the one
  // handed over by BeginLoad.
  calculation->SetID(QStringLiteral("c0000000-0000-4000-8000-0000000000c2"));
  calculation->PrepareSave();
  EXPECT_EQ(plan->GetCalcID(), QStringLiteral("c0000000-0000-4000-8000-0000000000c2"));
  auto* building = KvNewGraphic<TProbeBuilding>(plan);
  building->SetParent(plan);
  ASSERT_TRUE(building->IsNew());
  // Called directly, without a database, to show that this step alone turns the plan's objects
  // from new into stored ones.
  calculation->AfterSave();
  EXPECT_FALSE(building->IsNew()) << "a save makes the plan's objects stored";
  // Clearing empties the plan but keeps the plan object, so pointers to it stay valid as long as
  // the calculation lives.
  calculation->ClearData();
  EXPECT_EQ(calculation->Map(), plan);
  EXPECT_EQ(plan->GetObjectCount(), 0);
  EXPECT_EQ(Counts().Objects, 1);
  EXPECT_EQ(plan->GetLayerCount(), 10);
  // Legends may have been freed before this point, so the count is kept and only the one more that
  // goes with the plan is checked.
  const int legends = Counts().Legends;
  calculation.reset();
  EXPECT_EQ(Counts().Legends, legends + 1) << "the plan went with the calculation";
}

// ---------------------------------------------------------------- clipboards

// Every class the plan's objects are made of, as the clipboards make them again.
struct TClipboardCase {
  const char* Name;
  // A function rather than an object, because the table is filled at program start, before
  // SetUpTestSuite has prepared the fonts and registered the kinds. Each call gives a new object
  // without an owner.
  std::function<T_kv_IndastrialObject*()> Make;
};

const TClipboardCase kIndClipboardCases[] = {
    {"base object", [] { return KvNewGraphic<T_kv_IndastrialObject>(); }},
    {"kind without a layer", [] { return KvNewGraphic<TPlanProbe>(); }},
    // ---- kinds (I2) ----
    {"Building", [] { return KvNewGraphic<T_kv_Building>(); }},
    {"ResidentialArea", [] { return KvNewGraphic<T_kv_ResidentialArea>(); }},
    {"Pipeline", [] { return KvNewGraphic<T_kv_Pipeline>(); }},
    {"Reservoir", [] { return KvNewGraphic<T_kv_Reservoir>(); }},
    {"Container", [] { return KvNewGraphic<T_kv_Container>(); }},
    {"RiskPoint", [] { return KvNewGraphic<T_kv_RiskPoint>(); }},
    {"Valves", [] { return KvNewGraphic<T_kv_Valves>(); }},
};

// Inherits the shared set-up, the reset of counters and notices and the Makers member, and adds
// the class under test as parameter.
class IndClipboardTest : public IndMapTest, public ::testing::WithParamInterface<TClipboardCase> {};

// Both copies carry geometry and row values; a copy is a new object: its own id and
// vertex ids, numbered in the target plan.
void ExpectCopyOf(const T_kv_IndastrialObject* copy, T_kv_IndastrialObject* source) {
  // The callers pass the result of a dynamic_cast, so null here means that an object of a wrong
  // type was made. The ASSERT stops before it is followed.
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(typeid(*copy), typeid(*source));
  // The cast only opens up readers that are not const; the copy is not changed here.
  auto* target = const_cast<T_kv_IndastrialObject*>(copy);
  EXPECT_NE(target->GetID(), source->GetID());
  // The loop below indexes both objects by the source's count, so unequal counts must stop the
  // helper first.
  ASSERT_EQ(target->GetPointCount(), source->GetPointCount());
  for (int i = 0; i < source->GetPointCount(); ++i) {
    EXPECT_EQ(target->GetPoint(i)->GetPoint(), source->GetPoint(i)->GetPoint());
    // Besides its coordinates each vertex has a stored id. The coordinates must match and the ids
    // differ, or two objects would claim the same stored vertex.
    auto* a = static_cast<T_kv_DataBasePoint*>(target->GetPoint(i));
    auto* b = static_cast<T_kv_DataBasePoint*>(source->GetPoint(i));
    EXPECT_NE(a->GetID(), b->GetID());
  }
  EXPECT_EQ(target->Data, source->Data);
  EXPECT_EQ(target->Population, source->Population);
  // null stays null; a residential area starts at 0
  EXPECT_EQ(target->Density.IsNull(), source->Density.IsNull());
  EXPECT_EQ(target->Density.Value(), source->Density.Value());
  // These values are the ones the test set on the source: Mobile true and class 3.
  // CalculateDestruction was not set, so its null has to survive the copy.
  EXPECT_EQ(target->Mobile.Value(), true);
  EXPECT_TRUE(target->CalculateDestruction.IsNull());
  EXPECT_EQ(target->IdApparatusClass.Value(), 3);
  EXPECT_TRUE(target->IsNumbered());
  // Kinds without a layer of their own give null here, and their parent is left unchecked.
  if (TkvLayer* layer = target->GetPlan()->FindLayer(source->GetTypeKey())) {
    EXPECT_EQ(target->GetParent(), layer);
  }
}

TEST_P(IndClipboardTest, CopiedAndPastedBetweenTwoPlans) {
  TPlanBoard from;
  TPlanBoard to;
  T_kv_IndastrialObject* source = GetParam().Make();
  // From here on the source plan owns the object and frees it when the test ends, also when an
  // ASSERT leaves early.
  source->SetOwner(from.Plan);
  source->GetPoints()->AddXYZ(1, 2, 0);
  source->GetPoints()->AddXYZ(5, 2, 0);
  source->SetParent(from.Plan);
  source->SetCode(QStringLiteral("X9"));
  source->Data = QStringLiteral("данные");
  source->Population = 12.5;
  source->Mobile = true;
  source->IdApparatusClass = 3;
  // Both clipboards take what is selected in the scene, so the source must be selected, and be the
  // only one.
  source->SetSelected(true);
  ASSERT_EQ(from.Scene.GetSelection()->GetCount(), 1);

  // the desktop clipboard: made again by class key
  from.Plan->CopyToClipboard(false, nullptr);
  std::vector<TkvGraphicObject*> pasted;
  ASSERT_TRUE(to.Plan->PasteFromClipboard(&pasted, nullptr));
  // The next line takes element 0, so the count has to stop the test first if it is wrong.
  ASSERT_EQ(pasted.size(), 1u);
  ExpectCopyOf(dynamic_cast<T_kv_IndastrialObject*>(pasted[0]), source);

  // the editor's copy list: made again by type key, then copied
  TMapClipboard::Instance().Assign(&from.Scene);
  // This list holds the source object itself, not a copy, so the source has to stay alive while
  // the list is used.
  const std::vector<TkvGraphicObject*> listed = TMapClipboard::Instance().Objects();
  ASSERT_EQ(listed, std::vector<TkvGraphicObject*>{source});
  TkvGraphicObject* made = to.Plan->CreateObjectForTypeKey(source->GetTypeKey());
  if (source->GetTypeKey().isEmpty()) {
    EXPECT_EQ(made, nullptr);  // the editor skips what the plan cannot make
    return;
  }
  ASSERT_NE(made, nullptr);
  // The values are copied while the new object is still off the plan. It then gets its owner and
  // parent, so it arrives on the plan complete and is placed and numbered there.
  made->AssignGraphic(source);
  made->SetOwner(to.Plan);
  made->SetParent(to.Plan);
  ExpectCopyOf(dynamic_cast<T_kv_IndastrialObject*>(made), source);
  auto* copy = dynamic_cast<T_kv_IndastrialObject*>(made);
  // The target plan already holds the copy pasted from the desktop clipboard, so this one is the
  // second of its kind and its name ends in 2.
  if (!copy->GetDefaultName().isEmpty()) {
    EXPECT_EQ(copy->GetName(), copy->GetDefaultName() + " 2");
  }
}

INSTANTIATE_TEST_SUITE_P(Classes, IndClipboardTest, ::testing::ValuesIn(kIndClipboardCases),
                         [](const ::testing::TestParamInfo<TClipboardCase>& info) {
                           // Test names may not contain spaces, so only letters and digits are
                           // kept: "base object" becomes "baseobject". The names in the table must
                           // therefore still differ without their spaces.
                           std::string name;
                           // The cast to unsigned char is needed because isalnum is undefined for
                           // negative values, which a plain char can hold.
                           for (const char* c = info.param.Name; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

}  // namespace kv_indmap_test
