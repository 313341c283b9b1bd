// Acceptable probabilities and the distance table built from the plan and the server's rows.

#include "models/industrial/kv_indobjdistances.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>
#include <vector>

#include "db/kv_dbfields.h"
#include "kv_indplan_testutil.h"
#include "kv_indrows_testutil.h"
#include "platform/sysutils.h"

namespace kv_indobjdistances_test {

using kvindplantest::TPlanBoard;
using kvindplantest::TProbeBuilding;

const QString CalcID = QStringLiteral("ca000000-0000-4000-8000-0000000000ca");

// Rows of a result kept in memory, each filled into the field set when it becomes current.
class TRows : public TkvDataSet {
public:
  using TFill = std::function<void(TkvDBFields*)>;
  // Builds a result that is already open, standing on its first row. FRows is filled by the
  // initializer list before the body runs, which the fetch at the end relies on.
  explicit TRows(std::vector<TFill> rows) : FRows(std::move(rows)) {
    FActive = true;
    FRecordCount = int32_t(FRows.size());
    FRecNo = 0;
    // An empty result has no row to fetch: at(0) on an empty vector would throw.
    if (!FRows.empty()) FetchRecord();
  }
  TkvDBFields* CreateFields() override { return new TkvDBFields(this); }
  void FetchRecord() override {
    // Emptied first, so a column the new row doesn't set can't show the previous row's value.
    Fields()->Clear();
    FRows.at(size_t(FRecNo))(Fields());
  }

private:
  std::vector<TFill> FRows;
};

// The lambda captures by value because it runs later, when TRows fetches the row, after the
// references passed here may have ended. A default kvDouble stands for a null distance.
TRows::TFill DistanceRow(const QString& from, const QString& to, kvDouble distance, bool include) {
  return [=](TkvDBFields* f) {
    f->SetText(QStringLiteral("id_object1"), from);
    f->SetText(QStringLiteral("id_object2"), to);
    f->SetDouble(QStringLiteral("distance"), distance);
    f->SetBoolean(QStringLiteral("include"), include);
  };
}

// Table is a member and Plan belongs to the base, so the table is destroyed before the base part.
// The map is set while the plan has none of these objects yet; they are added afterwards, and
// ApplyRows must still find them.
struct TDistanceBoard : TPlanBoard {
  std::unique_ptr<T_kv_ObjectsDistanceTable> Table = TkvTable::Create<T_kv_ObjectsDistanceTable>();
  std::vector<T_kv_IndastrialObject*> Objects;

  explicit TDistanceBoard(int count) {
    Table->Open(true);
    Table->SetMap(Plan);
    for (int i = 0; i < count; ++i) Objects.push_back(Add<TProbeBuilding>());
  }
  QString ID(int i) const { return Objects.at(size_t(i))->GetID(); }
};

TEST(IndObjDistancesTest, RowsComeFromThePlanAndTakeTheServersDistances) {
  TDistanceBoard board(3);
  const QString gone = QStringLiteral("0d000000-0000-4000-8000-00000000dead");
  // One pair with a distance, one whose distance is null but whose include is set, and two naming
  // an object absent from the plan, once at each end.
  TRows rows({
      DistanceRow(board.ID(0), board.ID(1), 12.5, true),
      DistanceRow(board.ID(2), board.ID(0), kvDouble(), false),
      DistanceRow(gone, board.ID(0), 7.0, true),
      DistanceRow(board.ID(1), gone, 8.0, true),
  });
  board.Table->ApplyRows(&rows);

  // The table is square over the plan's objects, diagonal included; the unknown id adds neither a
  // row nor a column.
  ASSERT_EQ(board.Table->GetCount(), 3);
  for (int r = 0; r < 3; ++r) {
    T_kv_ObjectDistance* row = board.Table->GetItem(r);
    EXPECT_EQ(row->RowObjectID, board.ID(r));
    ASSERT_EQ(row->Distances()->Count(), 3);
    for (int c = 0; c < 3; ++c) {
      T_kv_ObjectDistance* child = row->Distances()->GetItem(c);
      EXPECT_EQ(child->ColumnObjectID, board.ID(c));
      EXPECT_EQ(child->ColumnObjectKey, board.ID(c));
      EXPECT_EQ(child->RowObjectID, board.ID(r));
      // Pairs are directed: the server row 0 to 1 fills cell (0,1) and leaves (1,0) null. Include
      // is null exactly where no server row matched.
      const bool read = (r == 0 && c == 1) || (r == 2 && c == 0);
      EXPECT_EQ(child->Include.IsNull(), !read) << r << "," << c;
      // Cell (2,0) is checked here too: its server row exists but carries a null distance.
      if (!(r == 0 && c == 1)) {
        EXPECT_TRUE(child->Distance.IsNull()) << r << "," << c;
      }
    }
  }
  EXPECT_EQ(board.Table->GetItem(0)->Distances()->GetItem(1)->Distance, kvDouble(12.5));
  EXPECT_TRUE(board.Table->GetItem(0)->Distances()->GetItem(1)->Include.Value());
  EXPECT_FALSE(board.Table->GetItem(2)->Distances()->GetItem(0)->Include.Value());
}

TEST(IndObjDistancesTest, NoServerRowsLeaveTheTableEmpty) {
  TDistanceBoard board(2);
  TRows rows({});
  board.Table->ApplyRows(&rows);
  // Two objects are on the plan, yet an empty result gives no rows at all.
  EXPECT_EQ(board.Table->GetCount(), 0);

  // With no map, even an empty result must throw.
  board.Table->SetMap(nullptr);
  EXPECT_THROW(board.Table->ApplyRows(&rows), Exception);
}

TEST(IndObjDistancesTest, AcceptableProbabilitiesDefaultReadAndWrite) {
  kvindtest::TUserScope user(kvindtest::UserID);
  T_kv_AcceptableProbability probability;
  probability.IDCalc = CalcID;
  // Ten probabilities follow the NULL: all default to 0.01 except the seventh and eighth, the
  // cascade pair, which are 0.
  const QString defaults = QStringLiteral(
      "SELECT sh_computing_industrial_accident.fnw_acceptable_probability_iu('%1','%2','%3',NULL,"
      "0.01,0.01,0.01,0.01,0.01,0.01,0,0,0.01,0.01);");
  const QString text = probability.SaveText();
  const QString id = probability.GetID();
  ASSERT_FALSE(id.isEmpty());
  EXPECT_EQ(text, defaults.arg(kvindtest::UserID, CalcID, id));
  EXPECT_EQ(probability.SaveText(), text);  // the id is made once

  // a stored row: its id, a null column stays null, the object id is not written back
  kvindtest::TIndRow row;
  TkvDBFields* f = row.Fields();
  const QString stored = QStringLiteral("0e000000-0000-4000-8000-0000000000e1");
  f->SetText(QStringLiteral("id"), stored);
  f->SetText(QStringLiteral("id_calc"), CalcID);
  f->SetText(QStringLiteral("id_object"), stored);
  // Listed in the order of the saved arguments; the distinct values make a swapped pair visible in
  // the text.
  const QStringList columns = {"prob_heat_wave",  "prob_pressure",        "prob_fireball",       "prob_splinters",
                               "prob_flame",      "prob_flash",           "prob_cascade_heat",   "prob_cascade_pressure",
                               "prob_horizontal_jet", "prob_vertical_jet"};
  const double values[] = {0.1, 0.11, 0.12, 0.13, 0, 0.15, 0.16, 0.17, 0.18, 0.19};
  // Index 4 is prob_flame, stored as null; the 0 in its slot of values is never used, and the
  // saved text must say NULL, not 0.
  for (int i = 0; i < columns.size(); ++i) f->SetDouble(columns[i], i == 4 ? kvDouble() : kvDouble(values[i]));
  probability.LoadFromDataSet(&row);
  EXPECT_EQ(probability.GetID(), stored);
  EXPECT_TRUE(probability.Flame.IsNull());
  EXPECT_EQ(probability.VerticalJet, kvDouble(0.19));
  // The same object is reused, so the loaded id and values must have replaced the generated id and
  // the defaults.
  EXPECT_EQ(probability.SaveText(),
            QStringLiteral("SELECT sh_computing_industrial_accident.fnw_acceptable_probability_iu('%1','%2','%3',NULL,"
                           "0.1,0.11,0.12,0.13,NULL,0.15,0.16,0.17,0.18,0.19);")
                .arg(kvindtest::UserID, CalcID, stored));
}

}  // namespace kv_indobjdistances_test
