// The labels the drawing stores: which are collected and with what vertices, the one text
// that saves them, how stored rows put them back, and labels that die with their graphic.

#include "kv_polmap_testutil.h"

#include "core/kv_guid.h"
#include "db/kv_dataset.h"
#include "db/kv_dbfieldtext.h"
#include "db/kv_query.h"

#include <QMap>

#include <gtest/gtest.h>

namespace pollabels_test {

using kvpoltest::Rect;

// Rows of the label view in memory; a missing column reads as null.
class TLabelRows : public TkvDataSet {
public:
  explicit TLabelRows(std::vector<QMap<QString, QString>> rows) : FRows(std::move(rows)) {
    FActive = true;
    FRecordCount = int32_t(FRows.size());
    FRecNo = 0;
  }
  void FetchRecord() override {}
  QString GetString(const QString& name) override { return FRows[size_t(FRecNo)].value(name); }
  kvInt GetInt(const QString& name) override {
    const QString text = GetString(name);
    return text.isEmpty() ? kvInt() : kvInt(text.toInt());
  }

private:
  std::vector<QMap<QString, QString>> FRows;
};

class PolLabels : public kvpoltest::PolDrawing {};

TEST_F(PolLabels, OnlyPlacedLabelsAreCollectedWithTheirTypeAndVertices) {
  struct TCase {
    const char* Key;
    bool Placed;
    double Angle;
    int Type;  // 0: not stored
  };
  // In the order the drawing collects its tables.
  const TCase cases[] = {
      {"PolRoom", false, 0, 0},       {"PolRoom", true, 0, 1},       {"PolEmbrasure", true, 0.5, 2},
      {"PolRemVolume", true, -1, 3},  {"PolPlot", true, 0, 5},       {"PolVentHoriz", true, 2, 4},
      {"PolWallHoriz", true, 0, 6},   {"PolSensor", true, 0, 0},
  };
  std::vector<std::pair<TkvPolDBGItem*, TPoint3>> stored;
  double x = 0;
  for (const TCase& c : cases) {
    TkvPolDBGItem* row = Add(c.Key, Rect(x, 0, x + 2, 2));
    const TPoint3 at(x + 0.5, 1.5, 0.25);
    x += 10;
    if (!LabelOf(row)) {
      EXPECT_EQ(c.Type, 0) << c.Key;  // detectors have no label
      continue;
    }
    LabelOf(row)->PosVertexID = QStringLiteral("stale");
    if (c.Placed) Place(row, at, c.Angle);
    if (c.Type) stored.emplace_back(row, at);
  }
  Map->MarkLabelsDirty();
  Map->CollectLabels();

  const std::vector<TkvPolText*> labels = Map->GetLabels().Alive();
  ASSERT_EQ(labels.size(), stored.size());
  size_t n = 0;
  for (const TCase& c : cases) {
    if (!c.Type) continue;
    const auto& [row, at] = stored[n];
    TkvPolText* label = labels[n++];
    SCOPED_TRACE(c.Key);
    EXPECT_EQ(label, LabelOf(row));
    EXPECT_EQ(label->ObjectID, row->GetID());
    EXPECT_EQ(label->ObjectType, c.Type);
    TkvPolDBVertex* position = VertexByID(label->PosVertexID);
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(position->GetPoint(), at);
    // The angle is kept only as a vertex of its own, in its z.
    if (c.Angle == 0) {
      EXPECT_TRUE(label->RotVertexID.isEmpty());
    } else {
      TkvPolDBVertex* rotation = VertexByID(label->RotVertexID);
      ASSERT_NE(rotation, nullptr);
      EXPECT_EQ(rotation->GetPoint().Z, c.Angle);
    }
  }
  // A label left to follow its object has its old vertex forgotten.
  EXPECT_TRUE(LabelOf(static_cast<TkvPolDBGItem*>(Map->GetRooms()->GetItem(0)))->PosVertexID.isEmpty());
}

TEST_F(PolLabels, CollectedAgainOnlyWhenDirty) {
  Place(Add("PolRoom", Rect(0, 0, 2, 2)), TPoint3(1, 1, 0));
  Map->MarkLabelsDirty();
  Map->CollectLabels();
  EXPECT_EQ(Map->GetLabels().Count(), 1);

  // Placing a label marks them dirty, except while the drawing loads.
  Map->BeginLoadLock();
  Place(Add("PolRoom", Rect(5, 0, 7, 2)), TPoint3(6, 1, 0));
  Map->MarkLabelsDirty();  // loading marks nothing
  Map->EndLoadLock();
  EXPECT_FALSE(Map->AreLabelsDirty());
  Map->CollectLabels();
  EXPECT_EQ(Map->GetLabels().Count(), 1);
  Map->MarkLabelsDirty();
  Map->CollectLabels();
  EXPECT_EQ(Map->GetLabels().Count(), 2);
}

TEST_F(PolLabels, AllStatementsGoAsOneTextWithIdsAsLiterals) {
  TkvQuery idle;  // no connection: anything sent would raise
  EXPECT_NO_THROW(Map->SaveLabels(&idle));
  EXPECT_TRUE(idle.SQL().isEmpty());
  EXPECT_TRUE(Map->LabelsSQL().isEmpty());

  TkvPolText* flat = Place(Add("PolRoom", Rect(0, 0, 2, 2)), TPoint3(1, 1, 0));
  TkvPolText* turned = Place(Add("PolWallHoriz", Rect(5, 0, 7, 2)), TPoint3(6, 1, 0), 1.25);
  Map->MarkLabelsDirty();
  Map->CollectLabels();
  ASSERT_FALSE(flat->PosVertexID.isEmpty());
  ASSERT_FALSE(turned->RotVertexID.isEmpty());
  const QString statement = QStringLiteral("SELECT sh_test.fn_kv_calc_labels_iu(%1, %2, %3, %4);");
  const auto quoted = [](const QString& id) { return QStringLiteral("'%1'").arg(id); };
  EXPECT_EQ(Map->LabelsSQL(),
            statement.arg(quoted(flat->ObjectID), quoted(flat->PosVertexID), QStringLiteral("NULL"), QStringLiteral("1")) +
                QStringLiteral("\r\n") +
                statement.arg(quoted(turned->ObjectID), quoted(turned->PosVertexID), quoted(turned->RotVertexID),
                              QStringLiteral("6")));

  // Whatever an id holds, it stays one literal.
  flat->ObjectID = QStringLiteral("x', NULL, NULL, 1); DROP TABLE t; --");
  EXPECT_TRUE(Map->LabelsSQL().startsWith(QStringLiteral("SELECT sh_test.fn_kv_calc_labels_iu(") +
                                          QuoteSQLString(flat->ObjectID) + QStringLiteral(", ")));
}

// Mend: a label stored without rotation (empty id) used to fail the whole load.
TEST_F(PolLabels, StoredRowsPutLabelsBackInTheirOwnPlace) {
  TkvPolDBGItem* room = Add("PolRoom", Rect(0, 0, 4, 4));
  TkvPolDBGItem* wall = Add("PolWallHoriz", Rect(10, 0, 12, 1));
  TkvPolDBGItem* ignored = Add("PolEmbrasure", Rect(20, 0, 21, 1));
  TkvPolDBGItem* lost = Add("PolEmbrasure", Rect(30, 0, 31, 1));
  TkvPolVertexTable* vertices = Map->GetVertexTable();
  const QString at = vertices->AddVertex(TPoint3(1, 2, 0), false)->GetIDText();
  const QString angle = vertices->AddVertex(TPoint3(5, 5, 0.75), false)->GetIDText();
  const QString nowhere = NewGUIDText();
  LabelOf(room)->NeedRotation()->SetPoint(TPoint3(0, 0, 0.3));
  const TPoint3 lostAt = LabelOf(lost)->NeedPosition()->GetPoint();

  const auto row = [](TkvPolDBGItem* object, int type, const QString& pos, const QString& posIndex,
                      const QString& rot, const QString& rotIndex) {
    return QMap<QString, QString>{{"id_object", object ? object->GetID() : NewGUIDText()},
                                  {"id_type_object", QString::number(type)},
                                  {"id_position_vertex", pos},
                                  {"i_id_position_vertex", posIndex},
                                  {"id_rotation_vertex", rot},
                                  {"i_id_rotation_vertex", rotIndex}};
  };
  TLabelRows rows({row(room, 1, at, "0", "", ""),             // no rotation stored
                   row(wall, 6, at, "5", angle, "1"),         // a stale index: found by id
                   row(ignored, 7, at, "0", "", ""),          // not a label type
                   row(nullptr, 1, at, "0", "", ""),          // no such object
                   row(lost, 2, nowhere, "3", nowhere, "4")}); // vertices gone
  ASSERT_NO_THROW(Map->ReadLabels(&rows));

  const std::vector<TkvPolText*> labels = Map->GetLabels().Alive();
  ASSERT_EQ(labels, (std::vector<TkvPolText*>{LabelOf(room), LabelOf(wall), LabelOf(lost)}));
  for (TkvPolText* label : labels) EXPECT_FALSE(label->GetFollowsObject());
  EXPECT_TRUE(LabelOf(ignored)->GetFollowsObject());

  EXPECT_EQ(LabelOf(room)->NeedPosition()->GetPoint(), TPoint3(1, 2, 0));
  EXPECT_EQ(LabelOf(room)->GetRotation()->GetPoint(), TPoint3(0, 0, 0.3));
  EXPECT_TRUE(LabelOf(room)->RotVertexID.isEmpty());
  EXPECT_EQ(LabelOf(room)->ObjectType, 1);
  EXPECT_EQ(LabelOf(wall)->NeedPosition()->GetPoint(), TPoint3(1, 2, 0));
  EXPECT_EQ(LabelOf(wall)->GetRotation()->GetPoint(), TPoint3(0, 0, 0.75));
  EXPECT_EQ(LabelOf(wall)->ObjectID, wall->GetID());
  EXPECT_EQ(LabelOf(wall)->RotVertexID, angle);
  EXPECT_EQ(LabelOf(lost)->NeedPosition()->GetPoint(), lostAt);

  // The label keeps its place when its object moves.
  kvpoltest::MoveOutline(room, 100, 0);
  EXPECT_EQ(LabelOf(room)->NeedPosition()->GetPoint().X, 1);
}

// Mend: the list held labels it did not own; one destroyed with its graphic stayed listed
// and the save read freed memory.
TEST_F(PolLabels, LabelDestroyedWithItsGraphicLeavesTheList) {
  for (const char* key : {"PolWallHoriz", "PolVentHoriz"}) {
    SCOPED_TRACE(key);
    TkvPolDBGItem* row = Add(key, Rect(0, 0, 2, 1));
    TkvPolDBGItem* kept = Add("PolRoom", Rect(5, 0, 7, 2));
    Place(row, TPoint3(1, 0.5, 0));
    Place(kept, TPoint3(6, 1, 0));
    Map->MarkLabelsDirty();
    Map->CollectLabels();
    ASSERT_EQ(Map->GetLabels().Count(), 2);

    // Turning the object upright makes its graphic, and so its label, anew.
    if (auto* wall = dynamic_cast<TkvPolWall*>(row)) wall->SetVertical(true);
    if (auto* vent = dynamic_cast<TkvPolVentilation*>(row)) vent->SetVertical(true);
    EXPECT_EQ(Map->GetLabels().Alive(), std::vector<TkvPolText*>{LabelOf(kept)});
    EXPECT_EQ(Map->LabelsSQL().count(QStringLiteral("fn_kv_calc_labels_iu")), 1);
    EXPECT_TRUE(Map->LabelsSQL().contains(kept->GetID()));
    Map->Clear();
  }
}

}  // namespace pollabels_test
