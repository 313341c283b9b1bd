// Job positions: the shift check, entries following the plan's objects, and the save text.

#include "models/industrial/kv_indpositions.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/kv_errorlist.h"
#include "kv_indplan_testutil.h"
#include "kv_indrows_testutil.h"
#include "models/industrial/kv_indkinds.h"
#include "platform/sysutils.h"

namespace kv_indpositions_test {

using kvindplantest::TPlanBoard;
using kvindplantest::TProbeBuilding;

// Calculation id for the save test; it comes back as the third argument of the expected position
// statement.
const QString CalcID = QStringLiteral("ca000000-0000-4000-8000-0000000000ca");

// Plan board with a positions table bound to its plan from construction, so that plan changes
// reach the table. Each test makes its own board, and none sees another's rows.
struct TPositionsBoard : TPlanBoard {
  std::unique_ptr<T_kv_PositionsTable> Positions = TkvTable::Create<T_kv_PositionsTable>();

  TPositionsBoard() {
    Positions->SetMap(Plan);
    Positions->Open(true);
  }
  // The table goes first, while the plan held by the base part still exists; base destructors run
  // only after this body.
  ~TPositionsBoard() { Positions.reset(); }

  // The cast is unchecked and relies on the positions table making T_kv_Position rows.
  T_kv_Position* AddPosition(const QString& name, kvDouble shiftHours) {
    auto* position = static_cast<T_kv_Position*>(Positions->AddItem(false, nullptr));
    position->Name = name;
    position->ShiftHours = shiftHours;
    return position;
  }
  // Goes through FindOrAddByObject, so it is no way to get two entries for one object. A test that
  // needs such a pair must add the row with AddItem, as the removal test does.
  static T_kv_PositionObject* Enter(T_kv_Position* position, T_kv_IndastrialObject* object, kvDouble minutes) {
    T_kv_PositionObject* entry = position->Objects()->FindOrAddByObject(object);
    entry->MinutesPerShift = minutes;
    return entry;
  }
};

struct TShiftCase {
  const char* Name;
  kvDouble ShiftHours;
  std::vector<kvDouble> Minutes;  // one entry (on its own object) each
  QStringList Errors;
};

TEST(IndPositionsTest, ShiftMinutesMustAddUpToTheShift) {
  // The shift is in hours and the entries in minutes: 8 hours are 480 minutes, so 300 + 180 passes
  // and 479.5 is reported. 4.1 has no exact binary form, so the check must forgive rounding at 246
  // minutes yet still catch 246.1. A position without entries gets its own message and no mismatch
  // besides.
  const TShiftCase cases[] = {
      {"eight hours in two entries", 8.0, {300.0, 180.0}, {}},
      {"half a minute short", 8.0, {300.0, 179.5}, {iasPositionShiftMismatch}},
      {"hours not exact in binary", 4.1, {246.0}, {}},
      {"a tenth of a minute over", 4.1, {246.1}, {iasPositionShiftMismatch}},
      {"null figures count zero", kvDouble(), {kvDouble(), 0.0}, {}},
      {"null shift against minutes", kvDouble(), {30.0}, {iasPositionShiftMismatch}},
      {"no entries", 8.0, {}, {iasPositionNoObjects}},
  };
  for (const TShiftCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TPositionsBoard board;
    T_kv_Position* position = board.AddPosition(QStringLiteral("Оператор"), c.ShiftHours);
    // Every figure gets a new building, otherwise the entries of one case would fall together.
    for (const kvDouble& minutes : c.Minutes) board.Enter(position, board.Add<TProbeBuilding>(), minutes);
    TkvErrorList errors;
    board.Positions->CheckPositions(&errors);
    QStringList texts;
    for (int i = 0; i < errors.Count(); ++i) {
      texts << errors.GetItem(i)->Text();
      EXPECT_EQ(errors.GetItem(i)->Level(), 4);
      EXPECT_EQ(errors.GetItem(i)->SectionText(), QStringLiteral("Должность Оператор"));
      EXPECT_EQ(errors.GetItem(i)->OwnerObject(), position);
    }
    // The loop above says nothing when no error was raised; this comparison catches a missing
    // error as well as an extra one.
    EXPECT_EQ(texts, c.Errors);
  }
}

TEST(IndPositionsTest, RemovingAnObjectDropsItsEntriesFromEveryPosition) {
  TPositionsBoard board;
  auto* tank = board.Add<T_kv_Reservoir>();
  auto* shop = board.Add<TProbeBuilding>();
  T_kv_Position* first = board.AddPosition(QStringLiteral("Слесарь"), 8.0);
  T_kv_Position* second = board.AddPosition(QStringLiteral("Оператор"), 8.0);
  for (T_kv_Position* position : {first, second}) {
    board.Enter(position, tank, 100.0);
    board.Enter(position, shop, 380.0);
    EXPECT_TRUE(position->Objects()->FindByObjectID(tank->GetID())->IsReservoir());
  }
  // a second entry for the tank, made past the editors
  second->Objects()->AddItem(false, nullptr);
  // Index 2 is the row just added, after the tank at 0 and the shop at 1. Binding it by id gives
  // the second position two entries for the same tank.
  static_cast<T_kv_PositionObject*>(second->Objects()->GetItem(2))->SetObjectID(tank->GetID());

  // Taking the tank off the plan is the only trigger; the table hears of it and removes the
  // entries itself. The second position must fall from three entries to one, so stopping at the
  // first match would fail.
  tank->SetParent(nullptr);
  for (T_kv_Position* position : {first, second}) {
    ASSERT_EQ(position->Objects()->GetCount(), 1);
    EXPECT_EQ(position->Objects()->GetItem(0)->GetObject(), shop);
    EXPECT_FALSE(position->Objects()->GetItem(0)->IsReservoir());
  }
  // Without a parent the tank belongs to nobody, so the test frees it.
  TkvGraphicObject::Free(tank);
}

TEST(IndPositionsTest, SaveTextCarriesNewIdsAndSkipsObjectsGoneFromThePlan) {
  kvindtest::TUserScope user(kvindtest::UserID);
  TPositionsBoard board;
  EXPECT_EQ(board.Positions->SaveText(), QString());  // no positions: no calculation id needed

  auto* shop = board.Add<TProbeBuilding>();
  auto* gone = board.Add<TProbeBuilding>();
  T_kv_Position* position = board.AddPosition(QStringLiteral("Оператор"), 8.0);
  T_kv_PositionObject* kept = board.Enter(position, shop, 480.0);
  board.Enter(position, gone, 0.0);
  // removed while the table was not listening
  board.Positions->DetachMap();
  // Since the table is detached here, the entry for this object outlives it and is still there
  // when the map is set again. The save has to leave it out.
  gone->SetParent(nullptr);
  board.Positions->SetMap(board.Plan);

  // With a position to write, an empty calculation id stops the save.
  EXPECT_THROW(board.Positions->SaveText(), Exception);
  board.Positions->CalcID = CalcID;
  const QStringList lines = board.Positions->SaveText().split(QLatin1Char('\n'));
  // The position had no id of its own until the save made one, so the expected text can only be
  // built afterwards.
  ASSERT_FALSE(position->GetID().isEmpty());
  const QString id = position->GetID();
  // The position comes before its entry, whose last id argument names that position. Only the kept
  // object has a line.
  EXPECT_EQ(lines, (QStringList{
                       QStringLiteral("SELECT sh_computing_industrial_accident.fnw_positions_iu('%1','%2','%3',"
                                      "'Оператор',NULL,8,NULL,NULL);")
                           .arg(kvindtest::UserID, id, CalcID),
                       QStringLiteral("SELECT sh_computing_industrial_accident.fnw_position_objects_iu('%1','%2',"
                                      "'%3','%4',480,NULL);")
                           .arg(kvindtest::UserID, kept->GetID(), shop->GetID(), id),
                   }));
  // A second save must repeat the ids, or the server would be sent new rows in place of the same
  // ones.
  EXPECT_EQ(board.Positions->SaveText().split(QLatin1Char('\n')), lines);  // the ids stay
  TkvGraphicObject::Free(gone);
}

}  // namespace kv_indpositions_test
