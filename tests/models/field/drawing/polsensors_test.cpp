// Detectors and measurement sections: field sets and defaults, a detector placed at its
// stored vertex, detectors at one place sharing a vertex, a section's level above its room,
// and the report's selection following the section table.

#include "kv_polmap_testutil.h"
#include "kv_polrooms_testutil.h"
#include "models/field/drawing/kv_polsensors.h"

#include <gtest/gtest.h>

namespace polsensors_test {

using kvpoltest::Rect;
using kvpoltest::TRowData;

// Checks what detectors and sections write, read back and derive, and how a report's selection
// table keeps up with the sections. The tests add objects to the drawing behind Map through the
// two helpers and inspect them directly or through a TRowData. Two tests load the written row into
// a second object, to tell stored values from defaults. The selection test attaches a separate
// report table to the drawing's sections, which must gain and lose rows as sections come and go.
class PolSensors : public kvpoltest::PolDrawing {
protected:
  // The cast is unchecked, so the key given to Add must name the class cast to.
  TkvPolSensor* AddSensor(const TPoint3& at) { return static_cast<TkvPolSensor*>(Add("PolSensor", {at})); }
  TkvPolPlot* AddPlot(const std::vector<TPoint3>& outline) { return static_cast<TkvPolPlot*>(Add("PolPlot", outline)); }
};

TEST_F(PolSensors, NewDetectorsWriteTheirDefaultsInFieldOrder) {
  TkvPolSensor* sensor = AddSensor({1, 2, 3.5});
  EXPECT_FALSE(sensor->IsHeatSensor());
  EXPECT_EQ(sensor->GetThreshold(), kvDouble(70.0));
  EXPECT_TRUE(sensor->GetThreshold().RangeCheck());
  // Adding a detector assigns no vertex; the id comes later, from Collect2DData or SetVertexID.
  EXPECT_TRUE(sensor->GetVertexID().isEmpty());
  EXPECT_EQ(sensor->GetName(), QStringLiteral("Д 1"));
  EXPECT_EQ(AddSensor({0, 0, 0})->GetName(), QStringLiteral("Д 2"));

  TRowData row;
  sensor->WriteFields(row.Fields());
  // Comparing the lists checks the order too: a moved column fails just like a missing one.
  EXPECT_EQ(row.Names(),
            (QStringList{"id", "name", "threshold", "is_heat_sensor", "level", "id_room", "id_vertex", "i_id"}));
  EXPECT_FALSE(row.GetString("id").isEmpty());
  EXPECT_EQ(row.GetDouble("level").Value(), 3.5);
  EXPECT_TRUE(row.GetString("id_room").isEmpty());
}

TEST_F(PolSensors, AReadDetectorStandsAtItsVertexOrAtTheOrigin) {
  // The vertex has to be in the table before the row is read, because the row names it only by id.
  // The other two cases, an id the table lacks and an empty one, must give the default point.
  const QString known = Map->GetVertexTable()->AddVertex({4, 5, 1.5}, false)->GetIDText();
  const struct {
    QString vertex;
    TPoint3 at;
  } cases[] = {{known, {4, 5, 1.5}}, {QStringLiteral("{00000000-0000-0000-0000-00000000abcd}"), {}}, {QString(), {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vertex.toStdString());
    // No case expects (9, 9, 9), so the position read back, Z included, cannot have come from the
    // written detector's own place or its level column.
    TkvPolSensor* written = AddSensor({9, 9, 9});
    written->SetHeatSensor(true);
    // A null replaces the default of 70, so reading must store the null and not leave the new
    // object's default standing.
    written->SetThreshold(kvDouble());
    written->SetVertexID(c.vertex);
    TRowData row;
    written->WriteFields(row.Fields());
    auto* read = static_cast<TkvPolSensor*>(Map->GetSensors()->AddItem());
    read->LoadFrom(&row);
    EXPECT_EQ(read->GetID(), written->GetID());
    EXPECT_TRUE(read->IsHeatSensor());
    EXPECT_TRUE(read->GetThreshold().IsNull());
    // An id that finds no vertex is still kept as it was read.
    EXPECT_EQ(read->GetVertexID(), c.vertex);
    ASSERT_EQ(read->GetGraphic()->GetPoints()->GetCount(), 1);
    EXPECT_EQ(read->GetPosition(), c.at);
  }
}

TEST_F(PolSensors, DetectorsAtOnePlaceShareTheirCollectedVertex) {
  TkvPolSensor* a = AddSensor({1, 1, 2});
  TkvPolSensor* b = AddSensor({1, 1, 2});
  TkvPolSensor* c = AddSensor({5, 1, 2});
  // This call assigns the vertex ids: a and b, both at (1, 1, 2), get one id, while c at X = 5
  // gets another.
  Map->Collect2DData();
  ASSERT_FALSE(a->GetVertexID().isEmpty());
  EXPECT_EQ(a->GetVertexID(), b->GetVertexID());
  EXPECT_NE(a->GetVertexID(), c->GetVertexID());
  TkvPolDBVertex* vertex = VertexByID(c->GetVertexID());
  ASSERT_NE(vertex, nullptr);
  EXPECT_EQ(vertex->GetPoint(), TPoint3(5, 1, 2));
  EXPECT_TRUE(Map->GetCollector()->LocksFree());
}

TEST_F(PolSensors, ASectionWritesItsLevelAboveItsRoom) {
  TkvPolPlot* alone = AddPlot(Rect(20, 20, 21, 21, 1.2));
  EXPECT_EQ(alone->GetName(), QStringLiteral("1"));
  EXPECT_EQ(alone->GetStartIllumination(), kvDouble(33.9445));
  EXPECT_EQ(alone->GetRoom(), nullptr);
  TRowData lone;
  alone->WriteFields(lone.Fields());
  EXPECT_EQ(lone.Names(),
            (QStringList{"id", "num", "work_zone_level", "start_illumination", "id_layer_group", "id_room", "i_id"}));
  // With no room there is no floor to measure from, so the column holds 0.0 and not the outline's
  // own 1.2.
  EXPECT_EQ(lone.GetDouble("work_zone_level").Value(), 0.0);
  EXPECT_TRUE(lone.GetString("id_room").isEmpty());

  TkvPolDBGItem* room = Add("PolRoom", Rect(0, 0, 10, 10, 3.0), 3);
  TkvPolPlot* plot = AddPlot(Rect(1, 1, 2, 2, 4.7));
  plot->SetRoom(room);
  ASSERT_EQ(plot->GetRoom(), room);
  plot->SetCriticalTime(12.5);
  TRowData row;
  plot->WriteFields(row.Fields());
  // The outline at 4.7 less the room's level of 3.0 gives 1.7; the subtraction is not exact in
  // binary, hence the tolerant comparison.
  EXPECT_DOUBLE_EQ(row.GetDouble("work_zone_level").Value(), 1.7);
  EXPECT_EQ(row.GetString("id_room"), room->GetID());

  // read back without the hidden columns: the working zone's default, no nu_dop
  row.Hidden = {QStringLiteral("work_zone_level"), QStringLiteral("nu_dop")};
  auto* read = static_cast<TkvPolPlot*>(Map->GetPlots()->AddItem());
  read->LoadFrom(&row);
  EXPECT_EQ(read->GetRoom(), room);
  // This 1.7 is the default and only happens to equal the level written above, which the row now
  // hides.
  EXPECT_EQ(read->GetWorkZoneLevel(), kvDouble(1.7));
  EXPECT_TRUE(read->GetNuDop().IsNull());
  // The 12.5 set on the written section has no column in the row, so the new section keeps its
  // null.
  EXPECT_TRUE(read->GetCriticalTime().IsNull());
  EXPECT_EQ(read->GetLabelTypeCode(), 5);
}

TEST_F(PolSensors, TheReportSelectionFollowsTheSections) {
  // This section exists before the report is attached, so SetPlotTable must pick it up; the two
  // added later test the following.
  AddPlot(Rect(0, 0, 1, 1));
  auto report = TkvTable::Create<TkvPolReportPlotTable>();
  EXPECT_EQ(KvPolSelectionState(report.get()), 0);
  // An empty report counts as all selected although its state is 0; once it has rows, all selected
  // goes with state 2.
  EXPECT_TRUE(KvPolAllSelected(report.get()));
  report->SetPlotTable(Map->GetPlots());
  ASSERT_EQ(report->GetCount(), 1);
  TkvPolPlot* second = AddPlot(Rect(2, 0, 3, 1));
  TkvPolPlot* third = AddPlot(Rect(4, 0, 5, 1));
  ASSERT_EQ(report->GetCount(), 3);
  EXPECT_EQ(report->GetRow(2)->GetPlot(), third);
  EXPECT_EQ(report->GetRow(2)->GetID(), third->GetID());
  EXPECT_EQ(report->GetRow(2)->GetDisplayName(), third->GetName());

  // State 0 means none selected, 1 some and 2 all. Selecting rows 0 and 2 gives state 1 and the
  // text "id0;id2;", with the separator also after the last id.
  const struct {
    bool selected[3];
    int state;
    QList<int> joined;
  } cases[] = {{{true, true, true}, 2, {0, 1, 2}}, {{true, false, true}, 1, {0, 2}},
               {{false, false, false}, 0, {}}, {{false, true, false}, 1, {1}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    for (int i = 0; i < 3; ++i) report->GetRow(i)->SetSelected(c.selected[i]);
    EXPECT_EQ(KvPolSelectionState(report.get()), c.state);
    EXPECT_EQ(KvPolAllSelected(report.get()), c.state == 2);
    QString expected;
    for (int i : c.joined) expected += report->GetRow(i)->GetID() + QStringLiteral(";");
    EXPECT_EQ(KvPolJoinSelected(report.get(), QString(), QStringLiteral(";")), expected);
  }
  KvPolSetAllSelected(report.get(), true);
  EXPECT_EQ(KvPolJoinSelected(report.get(), QStringLiteral("'"), QStringLiteral("',")),
            "'" + report->GetRow(0)->GetID() + "','" + second->GetID() + "','" + third->GetID() + "',");

  // a deleted section takes its row along; a cleared table all of them
  Map->GetPlots()->DeleteItemEx(second, TkvTable::dmFree, true, TkvTable::cmNoAsk);
  ASSERT_EQ(report->GetCount(), 2);
  // The third section's row moves up from index 2 to 1.
  EXPECT_EQ(report->GetRow(1)->GetPlot(), third);
  Map->GetPlots()->Clear();
  EXPECT_EQ(report->GetCount(), 0);
  AddPlot(Rect(0, 0, 1, 1));
  EXPECT_EQ(report->GetCount(), 1);
  // Detaching empties the report and also ends the following, so the section added next brings no
  // row.
  report->SetPlotTable(nullptr);
  EXPECT_EQ(report->GetCount(), 0);
  AddPlot(Rect(2, 0, 3, 1));
  EXPECT_EQ(report->GetCount(), 0);
}

}  // namespace polsensors_test
