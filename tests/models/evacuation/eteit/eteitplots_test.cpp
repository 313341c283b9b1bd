// Plots of the individual-flow model: a new plot's values and its fallback to the
// calculation, the column form of an opening and of a plot outside a floor-based table,
// the crowd mark read with results, the shown count and the stream form.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QString>

#include <memory>
#include <vector>

#include "core/kv_xmldocument.h"
#include "db/kv_xmldataset.h"
#include "db/kv_xmlfields.h"
#include "graphics/engine/kv_points.h"
#include "models/evacuation/eteit/kv_eteit_testcalc.h"
#include "models/evacuation/eteit/kv_eteitplots.h"
#include "models/evacuation/plots/kv_plotgeometry.h"
#include "platform/sysutils.h"

namespace eteitplots_test {

using namespace eteit_testcalc;

// Runs the action and turns a thrown Exception into its text, so a test can compare the exact
// message. An empty string means no Exception was thrown. Any other exception type is not caught
// here and fails the calling test.
QString ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Exception& e) {
    return QString::fromUtf8(e.what());
  }
  return QString();
}

TEST(EteItPlots, NewPlotHasDefaultsAndTheCalculationsEffectiveValues) {
  auto calc = MakeCalc();
  // The plot is added through the calculation's table, not built on its own. The getters below
  // answer with effective values, and those come from the calculation when the plot's own field is
  // null.
  auto* plot = static_cast<T_kv_EteItPlot*>(calc->Plots->AddItem());
  EXPECT_EQ(plot->GetLength().Value(), 20.0);
  EXPECT_EQ(plot->GetWidth().Value(), 0.5);
  EXPECT_EQ(plot->people_count.Value(), 0);
  EXPECT_FALSE(plot->people_count.IsNull());
  // These fields must stay null in a new plot. The getters below still return numbers for them,
  // which shows that the fallback is worked out on reading and not copied into the plot, where it
  // would look like a value the user had entered.
  for (const kvDouble* own : {&plot->a, &plot->c, &plot->t0, &plot->people_projection})
    EXPECT_TRUE(own->IsNull());
  EXPECT_TRUE(plot->id_mobility_group.IsNull());
  EXPECT_EQ(plot->GetA().Value(), 0.5);
  EXPECT_EQ(plot->GetC().Value(), 0.32);
  EXPECT_EQ(plot->GetT0().Value(), 1.5);
  EXPECT_EQ(plot->GetPeopleProjection().Value(), 0.125);
  EXPECT_EQ(plot->GetMobilityGroupID().Value(), 1);
  EXPECT_EQ(plot->GetTypicalProjectionID(), calc->TypicalID);
  // Once a plot has its own value, that value wins over the calculation's: t0 goes from the
  // fallback 1.5 to 4.0.
  plot->t0 = 4.0;
  plot->id_typical_pp = QStringLiteral("own");
  EXPECT_EQ(plot->GetT0().Value(), 4.0);
  EXPECT_EQ(plot->GetTypicalProjectionID(), QStringLiteral("own"));
}

TEST(EteItPlots, APlotWithoutCalculationRefusesEffectiveValues) {
  auto plot = std::make_unique<T_kv_EteItPlot>();
  // The plot is built directly here, without a table, so the test calls AfterConstruction itself
  // before using it.
  plot->AfterConstruction();
  EXPECT_EQ(ErrorOf([&] { plot->GetA(); }), QStringLiteral("Для участка не указан расчёт."));
  // generating persons needs the thickness for the last one
  plot->people_count = 2;
  EXPECT_EQ(ErrorOf([&] { plot->ResetPeople(); }), QStringLiteral("Для участка не указан расчёт."));
  auto calc = MakeCalc();
  // Setting the link is enough to make the refused calls work. Nothing was cached from the failed
  // attempts.
  plot->Calculation = calc.get();
  EXPECT_EQ(plot->GetC().Value(), 0.32);
  plot->ResetPeople();
  // The last person stands half a thickness before the end of the plot: length 20 minus 0.32 / 2
  // gives 19.84. This is why ResetPeople failed above while the thickness could not be obtained.
  EXPECT_EQ(plot->GetPeople()->GetPeople(1)->x.Value(), 19.84);
}

// Runs WriteFields on an empty field set and returns the column names in the order they were
// written. The tests compare the whole text, so a moved column fails just like a missing one.
QString Columns(TkvDBItem* item) {
  TkvXMLFields fields;
  item->WriteFields(&fields);
  return fields.GetNamesText();
}

// The counterpart of Columns: the same WriteFields pass, but returning the values as SQL text. The
// position in this text is what ties a value to its column.
QString Values(TkvDBItem* item) {
  TkvXMLFields fields;
  item->WriteFields(&fields);
  return fields.GetValuesText();
}

// The order is part of the expectation, because the values are matched to parameters by position.
// A new column has to be added here in the same place where WriteFields writes it.
const QString StoredColumns = QStringLiteral(
    "id,type_plot,number,people_count,width,length,t0,a,c,id_typical_pp,id_mobility_group,people_projection,i_id,"
    "v1_x,v1_y,v1_z,v2_x,v2_y,v2_z,v3_x,v3_y,v3_z,v4_x,v4_y,v4_z,facet,is_facet_blocked,offset_of_exit_pointer,"
    "id_floor,i_id_floor,ladder_height,ladder_length");

TEST(EteItPlots, ColumnFormsFollowTheServerFunctionsParameters) {
  auto calc = MakeCalc();
  T_kv_EteItPlot* plot = calc->AddPlot(QStringLiteral("4"), 12);
  EXPECT_EQ(Columns(plot), QStringLiteral("oper_id_user,oper_ip,id_calc,") + StoredColumns);

  // Clearing isNew drops the three leading columns oper_id_user, oper_ip and id_calc, which are
  // written only while the plot is new.
  plot->SetState(TkvDBItem::isNew, false);
  plot->SetID(QStringLiteral("11111111-2222-3333-4444-555555555555"));
  plot->SetPlotType(PTP_EMBRASURE);
  // LengthField sets the stored length directly. An opening still writes 0 for it, and the stored
  // 12 is kept: it shows up again below once the type becomes a ladder.
  plot->LengthField() = 12;
  plot->WidthField() = 1.2;
  // A null count is written as 0, not as NULL.
  plot->people_count.SetNull();
  plot->IndexNo = 3;
  EXPECT_EQ(Columns(plot), StoredColumns);
  // Read against StoredColumns: count 0, width 1.2 and length 0, then six NULLs from t0 to
  // people_projection, then i_id with its bigint cast. Twelve NULLs cover the four vertices with
  // three coordinates each. After facet 0 and the lock FALSE, the last five NULLs run from the
  // exit pointer offset to ladder_length.
  EXPECT_EQ(Values(plot), QStringLiteral("'11111111-2222-3333-4444-555555555555','PTP_EMBRASURE','4',0,1.2,0,"
                                         "NULL,NULL,NULL,NULL,NULL,NULL,3::bigint,") +
                              QStringLiteral("NULL,").repeated(12) +
                              QStringLiteral("0::smallint,FALSE,NULL,NULL,NULL,NULL,NULL"));

  // The file form appends its two extra columns after the stored ones, so the positions of the
  // earlier columns do not shift.
  calc->Plots->FileForm = true;
  plot->t_z = 6.5;
  plot->SetPlotType(PTP_LADDER_UP);
  EXPECT_EQ(Columns(plot), StoredColumns + QStringLiteral(",t_z,set_peoples_manually"));
  EXPECT_TRUE(Values(plot).startsWith(QStringLiteral("'11111111-2222-3333-4444-555555555555','PTP_LADDER_UP','4',0,1.2,12,")));
}

TEST(EteItPlots, FloorBasedColumnsCarryTheOutlineAndExitEdge) {
  auto calc = MakeCalc();
  calc->Plots->FloorBased = true;
  T_kv_EteItPlot* plot = calc->AddPlot(QStringLiteral("4"), 12);
  plot->SetState(TkvDBItem::isNew, false);
  TkvPoints* points = plot->GetPoints();
  ASSERT_NE(points, nullptr);
  points->SetCount(4);
  // A rectangle 12 long and 2 wide at height 3. Point k goes to the columns of vertex k + 1, so
  // the checks on v2_x, v3_y and v4_z each look at a different corner and a different axis.
  const double corners[4][3] = {{0, 0, 3}, {12, 0, 3}, {12, 2, 3}, {0, 2, 3}};
  for (int k = 0; k < 4; ++k) {
    points->GetItem(k)->SetX(corners[k][0]);
    points->GetItem(k)->SetY(corners[k][1]);
    points->GetItem(k)->SetZ(corners[k][2]);
  }
  plot->OutputFacet().SetIndex(1);
  plot->SetDirectionLocked(true);
  TkvXMLFields fields;
  plot->WriteFields(&fields);
  EXPECT_EQ(fields.GetDouble(QStringLiteral("v2_x")).Value(), 12.0);
  EXPECT_EQ(fields.GetDouble(QStringLiteral("v3_y")).Value(), 2.0);
  EXPECT_EQ(fields.GetDouble(QStringLiteral("v4_z")).Value(), 3.0);
  EXPECT_EQ(fields.GetInt(QStringLiteral("facet")).Value(), 1);
  // The default passed here is the opposite of the expected value, as it is for the opening below.
  // A column that was not written would therefore fail the check instead of passing by its
  // default.
  EXPECT_TRUE(fields.GetBoolDef(QStringLiteral("is_facet_blocked"), false));

  // an opening has neither exit edge nor lock, whatever the outline says
  plot->SetPlotType(PTP_EMBRASURE);
  TkvXMLFields opening;
  plot->WriteFields(&opening);
  EXPECT_EQ(opening.GetInt(QStringLiteral("facet")).Value(), 0);
  EXPECT_FALSE(opening.GetBoolDef(QStringLiteral("is_facet_blocked"), true));
  EXPECT_EQ(opening.GetDouble(QStringLiteral("length")).Value(), 0.0);
}

TEST(EteItPlots, FloorBasedStreamCarriesOutlineExitEdgeAndLock) {
  auto calc = MakeCalc();
  calc->Plots->FloorBased = true;
  T_kv_EteItPlot* plot = calc->AddPlot(QStringLiteral("4"), 12);
  TkvPoints* points = plot->GetPoints();
  ASSERT_NE(points, nullptr);
  points->SetCount(4);
  const double corners[4][2] = {{0, 0}, {12, 0}, {12, 2}, {0, 2}};
  for (int k = 0; k < 4; ++k) {
    points->GetItem(k)->SetX(corners[k][0]);
    points->GetItem(k)->SetY(corners[k][1]);
  }
  plot->OutputFacet().SetIndex(2);
  plot->SetDirectionLocked(true);
  QByteArray data = Written([&](QIODevice* s) { plot->SaveToStream(s); });
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  // The receiving plot starts with another name and length and no outline of its own set, so the
  // values checked below must come from the stream.
  T_kv_EteItPlot* back = calc->AddPlot(QStringLiteral("x"), 1);
  back->LoadFromStream(&buffer);
  // The reader has to stop exactly where the writer did. Bytes left over or missing would shift
  // everything stored after this plot.
  EXPECT_EQ(buffer.pos(), data.size());
  ASSERT_EQ(back->GetPoints()->GetCount(), 4);
  EXPECT_EQ(back->GetPoints()->GetItem(2)->GetX(), 12.0);
  EXPECT_EQ(back->GetPoints()->GetItem(3)->GetY(), 2.0);
  EXPECT_EQ(back->OutputFacet().GetIndex(), 2);
  EXPECT_TRUE(back->GetDirectionLocked());

  // outside a floor-based table the same plot writes no floor part
  calc->Plots->FloorBased = false;
  const QByteArray flat = Written([&](QIODevice* s) { plot->SaveToStream(s); });
  // The vertex block is written separately only to learn its size, which the comparison below
  // takes off the full length.
  const QByteArray floorBlock = Written([&](QIODevice* s) { points->WriteToStream(s); });
  // vertex block, edge index, lock, offset
  EXPECT_EQ(flat.size(), data.size() - floorBlock.size() - 4 - 1 - 9);
}

// Builds a one-row table as it would be read from XML, with only t_z varying. Empty elements stand
// for fields without a value. The row carries a vertex, an exit edge and a lock on purpose, so
// that the reading test can show they are ignored outside a floor-based table.
std::unique_ptr<TkvXMLDataSet> PlotRow(const QString& tz) {
  const QString xml = QStringLiteral(
                          "<RudodedTable><Item><id>a1</id><id_typical_pp/><number>9</number><c/><t_z>%1</t_z><a/>"
                          "<people_projection/><t0/><width>2</width><length>8</length><people_count>3</people_count>"
                          "<id_mobility_group/><i_id>4</i_id><type_plot>ptp_horizontal</type_plot>"
                          "<ladder_height/><ladder_length/><v1_x>1</v1_x><v1_y>1</v1_y><v1_z>0</v1_z>"
                          "<facet>2</facet><is_facet_blocked>true</is_facet_blocked>"
                          "<offset_of_exit_pointer/><id_floor/><i_id_floor/></Item></RudodedTable>")
                          .arg(tz);
  auto document = std::make_unique<TkvXMLDocument>();
  EXPECT_TRUE(document->LoadFromString(xml));
  auto rows = std::make_unique<TkvXMLDataSet>();
  // release() gives up ownership of the document here, so this function no longer deletes it after
  // the call.
  rows->OpenRead(document.release(), nullptr, TkvDataSet::dmTable);
  return rows;
}

TEST(EteItPlots, CrowdOfSixMinutesIsMarkedOnlyWithResults) {
  struct TCase {
    const char* Tz;
    int Status;
    bool Congested;
  };
  // The limit of 6.0 is inclusive, and 5.99 stays below it. Statuses 3 and 5 count as having
  // results. With status 1 the same 6.0 marks nothing, and neither does an empty time with status
  // 3.
  const TCase cases[] = {{"6.0", 3, true}, {"6.0", 5, true}, {"5.99", 3, false}, {"6.0", 1, false}, {"", 3, false}};
  for (const TCase& c : cases) {
    auto calc = MakeCalc();
    // The status has to be set before ReadFields, because the mark is decided while the row is
    // being read.
    calc->SetStatus(kvInt(c.Status));
    auto* plot = static_cast<T_kv_EteItPlot*>(calc->Plots->AddItem());
    auto rows = PlotRow(QString::fromUtf8(c.Tz));
    plot->ReadFields(rows.get());
    EXPECT_EQ(plot->Congested, c.Congested) << c.Tz << " status " << c.Status;
    // Reading one crowded plot also marks the whole calculation. Each case makes a new
    // calculation, so a mark from an earlier case cannot carry over.
    EXPECT_EQ(calc->Congested, c.Congested) << c.Tz << " status " << c.Status;
    EXPECT_EQ(plot->GetName(), QStringLiteral("9"));
    EXPECT_EQ(plot->IndexNo.Value(), 4);
    EXPECT_EQ(plot->people_count.Value(), 3);
    // not floor-based: no exit edge, no vertices taken
    EXPECT_FALSE(plot->GetDirectionLocked());
  }
}

TEST(EteItPlots, ShownCountIsTheResultCountWithResults) {
  struct TCase {
    int Status;
    int Records;
    int Shown;
  };
  // With status 3 or 5 the number of result records is shown, even when it is 0; there is no
  // falling back to the passing count. With status 1 or 0 the two records are ignored and the
  // passing count 7 is shown.
  const TCase cases[] = {{3, 0, 0}, {3, 2, 2}, {5, 1, 1}, {1, 2, 7}, {0, 0, 7}};
  for (const TCase& c : cases) {
    auto calc = MakeCalc();
    calc->SetStatus(kvInt(c.Status));
    T_kv_EteItPlot* plot = calc->AddPlot(QStringLiteral("1"), 10);
    plot->PassingCount = 7;
    // The plot receives bare addresses of these local objects, so it must not delete its result
    // records.
    T_kv_PeopleResult records[2];
    for (int i = 0; i < c.Records; ++i)
      plot->GetResults()->push_back(&records[i]);
    EXPECT_EQ(plot->GetShownPeopleCount(), c.Shown) << c.Status << " " << c.Records;
  }
}

// The plot block after the base plot's own, outside a floor-based table.
QByteArray PlotTail(int count, bool manual) {
  // Spells out the expected bytes by hand, so a reordered or resized field fails even if saving
  // and loading still agree with each other. The values match those set in the stream test: a 0.6,
  // t0 2, length 10, t_z 6, MaxExitTime 3.5, IndexNo 8 and the two ladder sizes at the end. Unset
  // fields are written as nulls and still take their place.
  Bytes b;
  b.Bool(false).Text(QStringLiteral("5")).Text(QStringLiteral("note")).Text(QString());
  b.KvDouble(0.6, false).Null().Null().KvDouble(2, false).KvDouble(0.5, false).KvDouble(10, false);
  b.KvDouble(6, false).KvDouble(3.5, false).Null().Null();
  b.Int32(PTP_LADDER_DOWN).KvInt(0, true).KvInt(8, false).KvInt(count, false);
  b.Bool(manual).Bool(true).KvDouble(2.5, false).KvDouble(9.5, false);
  return b.Data();
}

TEST(EteItPlots, StreamFormCarriesPeopleOnlyWhenIndividual) {
  struct TCase {
    int Count;
    bool Manual;
    bool PeopleWritten;
  };
  // Persons are written only if the manual flag is set and there is at least one. Generated
  // persons can be rebuilt from the count, so they are left out.
  const TCase cases[] = {{2, true, true}, {2, false, false}, {0, true, false}};
  for (const TCase& c : cases) {
    auto calc = MakeCalc();
    T_kv_EteItPlot* plot = calc->AddPlot(QStringLiteral("5"), 10);
    plot->SetPlotType(PTP_LADDER_DOWN);
    plot->LengthField() = 10;
    plot->Note = QStringLiteral("note");
    plot->a = 0.6;
    plot->t0 = 2.0;
    plot->t_z = 6.0;
    plot->MaxExitTime = 3.5;
    plot->IndexNo = 8;
    plot->Congested = true;
    plot->LadderHeightField() = 2.5;
    plot->LadderLengthField() = 9.5;
    plot->people_count = c.Count;
    plot->ResetPeople();
    // The persons are the same generated ones whatever the flag says, so it is the flag that
    // decides whether they are written, not a comparison of their values.
    plot->set_peoples_manually = c.Manual;

    // The qualified call bypasses the override and gives the base plot's bytes alone, which must
    // come first in the full stream.
    const QByteArray base = Written([&](QIODevice* s) { plot->T_kv_Plot::SaveToStream(s); });
    const QByteArray people = Written([&](QIODevice* s) { plot->GetPeople()->SaveToStream(s); });
    const QByteArray all = Written([&](QIODevice* s) { plot->SaveToStream(s); });
    EXPECT_EQ(all, base + PlotTail(c.Count, c.Manual) + (c.PeopleWritten ? people : QByteArray()))
        << c.Count << " " << c.Manual;

    QByteArray data = all;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    T_kv_EteItPlot* back = calc->AddPlot(QStringLiteral("x"), 1);
    back->LoadFromStream(&buffer);
    EXPECT_EQ(buffer.pos(), data.size());
    EXPECT_EQ(back->GetName(), QStringLiteral("5"));
    EXPECT_EQ(back->GetPlotType(), PTP_LADDER_DOWN);
    // In the case of two persons without the manual flag the stream holds only the count, so
    // loading has to generate both again.
    EXPECT_EQ(back->GetPeople()->GetCount(), c.Count) << "regenerated or read";
    // A loaded plot must count as neither new nor changed, although AddPlot and the loading itself
    // have just altered it.
    EXPECT_FALSE(back->HasState(TkvDBItem::isNew));
    EXPECT_FALSE(back->HasState(TkvDBItem::isModified));
  }
}

TEST(EteItPlots, ANewLengthRespacesGeneratedPersons) {
  auto calc = MakeCalc();
  T_kv_EteItPlot* plot = calc->AddPlot(QStringLiteral("5"), 10);
  plot->people_count = 3;
  plot->ResetPeople();
  // The persons were placed for length 10, and SetLength must move them without another
  // ResetPeople call.
  plot->SetLength(20);
  std::vector<double> xs;
  for (int i = 0; i < 3; ++i)
    xs.push_back(plot->GetPeople()->GetPeople(i)->x.Value());
  // The first two stand at multiples of 20 / (3 + 1) = 5. The last does not follow that step to 15
  // but stands at the end, at 20 - 0.32 / 2 = 19.84.
  EXPECT_EQ(xs, (std::vector<double>{5, 10, 19.84}));
}

TEST(EteItPlots, OnePlotIsSelectedAtATime) {
  auto calc = MakeCalc();
  T_kv_EteItPlot* first = calc->AddPlot(QStringLiteral("1"), 10);
  T_kv_EteItPlot* second = calc->AddPlot(QStringLiteral("2"), 10);
  int events = 0;
  // Three events are expected below: selecting the first, moving to the second, and clearing the
  // second. The move raises one event although two plots change, and deselecting a plot that is
  // not selected raises none.
  calc->Plots->OnSelectionChanged = [&](T_kv_EteItPlotTable*) { ++events; };
  first->SetSelected(true);
  second->SetSelected(true);
  EXPECT_FALSE(first->GetSelected());
  EXPECT_TRUE(second->GetSelected());
  EXPECT_EQ(calc->Plots->GetSelectedPlot(), second);
  first->SetSelected(false);
  EXPECT_EQ(calc->Plots->GetSelectedPlot(), second);
  second->SetSelected(false);
  EXPECT_EQ(calc->Plots->GetSelectedPlot(), nullptr);
  EXPECT_EQ(events, 3);
  first->SetSelected(true);
  // Deleting the selected plot must also clear the table's selection, or GetSelectedPlot would
  // return a pointer to a plot that no longer exists.
  calc->Plots->DeleteItem(first, false);
  EXPECT_EQ(calc->Plots->GetSelectedPlot(), nullptr);
  // the calculation goes with a plot still selected
  second->SetSelected(true);
}

TEST(EteItPlots, AssignCopiesPeopleAndRenamesThem) {
  auto calc = MakeCalc();
  T_kv_EteItPlot* source = calc->AddPlot(QStringLiteral("5"), 10);
  source->people_count = 2;
  source->ResetPeople();
  // A value that generation would not produce, so finding it in the copy proves that the persons
  // were copied and not generated anew.
  source->GetPeople()->GetPeople(1)->a = 0.7;
  source->t0 = 3.0;
  T_kv_EteItPlot* copy = calc->AddPlot(QStringLiteral("9"), 4);
  copy->Assign(source);
  EXPECT_EQ(copy->GetName(), QStringLiteral("5"));
  EXPECT_EQ(copy->t0.Value(), 3.0);
  EXPECT_EQ(copy->GetLength().Value(), 10.0);
  ASSERT_EQ(copy->GetPeople()->GetCount(), 2);
  EXPECT_EQ(copy->GetPeople()->GetPeople(1)->a.Value(), 0.7);
  // A person's name is the plot's name and the position counted from one, so index 1 gives "5 2".
  // The copy takes over the name 5, and its persons follow.
  EXPECT_EQ(copy->GetPeople()->GetPeople(1)->Name(), QStringLiteral("5 2"));
  EXPECT_EQ(copy->GetCaption(), QStringLiteral("Участок 5"));
}

TEST(EteItPlots, FindPlotAtTakesLeftAndTopEdgesOnly) {
  auto calc = MakeCalc();
  T_kv_EteItPlot* first = calc->AddPlot(QStringLiteral("1"), 10);
  T_kv_EteItPlot* second = calc->AddPlot(QStringLiteral("2"), 10);
  // QRect built from two points includes both corners, so this one covers x 10 to 29. The second
  // starts at 30, which leaves neither a gap nor an overlap: x 29 finds the first plot and x 30
  // the second.
  first->SchemeRect = QRect(QPoint(10, 20), QPoint(29, 39));  // right 30, bottom 40 exclusive
  second->SchemeRect = QRect(QPoint(30, 20), QPoint(49, 39));
  struct TCase {
    int X, Y;
    T_kv_EteItPlot* Found;
  };
  const TCase cases[] = {{10, 20, first}, {29, 39, first}, {30, 20, second}, {9, 20, nullptr},
                         {10, 40, nullptr}, {50, 25, nullptr}};
  for (const TCase& c : cases)
    EXPECT_EQ(calc->Plots->FindPlotAt(c.X, c.Y), c.Found) << c.X << "," << c.Y;
}

TEST(EteItPlots, CountAndManualFlagFollowThePersons) {
  auto calc = MakeCalc();
  T_kv_EteItPlot* plot = calc->AddPlot(QStringLiteral("5"), 10);
  plot->people_count = 3;
  plot->ResetPeople();
  plot->SyncFromPeople();
  EXPECT_FALSE(plot->set_peoples_manually);
  EXPECT_EQ(plot->people_count.Value(), 3);
  // A person's own t0 does not make the set manual. Only the changes made further down turn the
  // flag on.
  plot->GetPeople()->GetPeople(0)->t0 = 1.0;
  plot->SyncFromPeople();
  EXPECT_FALSE(plot->set_peoples_manually);
  plot->GetPeople()->GetPeople(0)->c = 0.3;
  plot->GetPeople()->AddItem();
  plot->SyncFromPeople();
  EXPECT_TRUE(plot->set_peoples_manually);
  // Three generated persons plus the added one. The count is taken from the list, not the list
  // from the count.
  EXPECT_EQ(plot->people_count.Value(), 4);
  EXPECT_EQ(calc->Plots->GetTotalPeopleCount(), 4);

  // A count that disagrees with the four persons present. The persons win, and the return value
  // tells whether the count had to be changed, so the second call returns false.
  plot->people_count = 9;
  EXPECT_TRUE(plot->SyncPeopleCount(false, false));
  EXPECT_EQ(plot->people_count.Value(), 4);
  EXPECT_FALSE(plot->SyncPeopleCount(false, false));

  // Clearing resets the count and the manual flag along with the list, so the three stay in
  // agreement.
  plot->ClearPeople(false);
  EXPECT_EQ(plot->GetPeople()->GetCount(), 0);
  EXPECT_EQ(plot->people_count.Value(), 0);
  EXPECT_FALSE(plot->set_peoples_manually);
}

TEST(EteItPlots, DamagedPeopleCountIsRefusedBeforeAnyPersonIsRead) {
  auto calc = MakeCalc();
  T_kv_EteItPlot* plot = calc->AddPlot(QStringLiteral("5"), 10);
  plot->people_count = 1;
  plot->ResetPeople();
  // Without the manual flag the persons would not be written, and there would be no block to
  // damage.
  plot->set_peoples_manually = true;
  QByteArray data = Written([&](QIODevice* s) { plot->SaveToStream(s); });
  const QByteArray people = Written([&](QIODevice* s) { plot->GetPeople()->SaveToStream(s); });
  // The persons come last in the stream, so the total size minus theirs is the offset where their
  // block begins.
  const qint64 header = data.size() - people.size();
  // Replaces the four count bytes, 8 bytes into the block, with 1048576, far more persons than the
  // remaining data could hold.
  data.replace(int(header) + 8, 4, Bytes().Int32(1 << 20).Data());
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  T_kv_EteItPlot* back = calc->AddPlot(QStringLiteral("x"), 1);
  EXPECT_THROW(back->LoadFromStream(&buffer), Exception);
  // The position must still be at the start of the persons' block after the refusal, and the list
  // must be empty, with no partly read persons left in the plot.
  EXPECT_EQ(buffer.pos(), header);
  EXPECT_EQ(back->GetPeople()->GetCount(), 0);
}

}  // namespace eteitplots_test
