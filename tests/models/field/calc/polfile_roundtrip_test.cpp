// The field-model calculation file: a drawing of every kind saved and opened again, the
// entries in their order, and the entries left out when they would hold nothing.

#include "kv_polfile_testutil.h"

#include "../../../support/kv_test_polbuilding.h"
#include "graphics/engine/kv_points.h"
#include "models/field/drawing/kv_polembrasures.h"
#include "models/field/drawing/kv_polfireplane.h"
#include "models/field/drawing/kv_polfloors.h"
#include "models/field/drawing/kv_polgraphic2d.h"
#include "models/field/drawing/kv_polimages.h"
#include "models/field/drawing/kv_polobstacles.h"
#include "models/field/drawing/kv_polsensors.h"
#include "models/field/drawing/kv_polventilation.h"
#include "calc/kv_cat_combustiblesubstances.h"
#include "models/field/calc/kv_polmodelparams.h"

#include <QBuffer>

namespace polfile_roundtrip_test {

using namespace kvpolfiletest;

const QByteArray kPdf = QByteArrayLiteral("%PDF-1.4\n1 0 obj << >> endobj\ntrailer << >>\n%%EOF\n");

TkvPolText* LabelOf(TkvDBItem* row) {
  auto* bound = dynamic_cast<TkvDBGItem*>(row);
  auto* graphic = bound ? dynamic_cast<TkvPolGraphic2D*>(bound->CurrentGraphic()) : nullptr;
  return graphic ? graphic->GetLabel() : nullptr;
}

// What a table holds, row by row: fields, outline and a placed label.
QStringList TableText(TkvPolMapTable* table) {
  QStringList rows;
  for (int i = 0; i < table->GetCount(); ++i) {
    auto* row = dynamic_cast<TkvPolDBGItem*>(table->GetItem(i));
    QString text = RowText(row) + " | " + PointsText(row->CurrentGraphic());
    if (TkvPolText* label = LabelOf(row); label && !label->GetFollowsObject()) {
      text += " | label " + PointText(label->NeedPosition()->GetPoint());
      if (label->HasRotation()) text += " turned " + PointText(label->GetRotation()->GetPoint());
    }
    if (auto* opening = dynamic_cast<TkvPolEmbrasure*>(row); opening && opening->GetDoorSymbol())
      text += " | door " + PointsText(opening->GetDoorSymbol());
    rows << text;
  }
  return rows;
}

std::vector<TkvPolMapTable*> ObjectTables(TkvPolMap* map) {
  return {map->GetRooms(), map->GetOpenings(), map->GetRemovedVolumes(), map->GetPlots(),
          map->GetVentilation(), map->GetWalls(),   map->GetSensors()};
}

class PolFileRoundTrip : public PolFile {
protected:
  // The generated building with a detector, placed labels (one turned), a door symbol
  // moved by hand, an underlay on the upper floor and a free graphic.
  void BuildEverything(TkvPolModel* model) {
    TkvPolMap* map = model->GetMap();
    kvtest::TPolBuilding building(map);
    kvtest::TPolBuildingPlan plan;
    plan.Floors = 2;
    plan.Columns = 3;
    building.Build(plan);
    auto* sensor = static_cast<TkvPolSensor*>(Add(map, "PolSensor", {{1.25, 3.5, 2.75}}));
    sensor->SetName(QStringLiteral("Извещатель 1"));
    sensor->SetThreshold(70.0);
    Room0 = map->GetRooms()->GetItem(0);
    TkvPolText* label = LabelOf(Room0);
    label->SetFollowsObject(false);
    label->NeedPosition()->SetPoint(TPoint3(0.5, 0.75, 0));
    label->NeedRotation()->SetPoint(TPoint3(0, 0, 0.5));
    TkvPolText* ventLabel = LabelOf(map->GetVentilation()->GetItem(1));
    ventLabel->SetFollowsObject(false);
    ventLabel->NeedPosition()->SetPoint(TPoint3(3.25, 0.875, 3));
    for (int i = 0; i < map->GetOpenings()->GetCount(); ++i) {
      auto* opening = static_cast<TkvPolEmbrasure*>(map->GetOpenings()->GetItem(i));
      if (opening->GetAlwaysOpen() || !opening->GetDoorSymbol()) continue;
      TkvPoints* points = opening->GetDoorSymbol()->GetPoints();
      points->GetItem(1)->SetPoint(points->GetItem(1)->GetPoint() + TPoint3(0.125, 0, 0));
      MovedDoor = opening;
      break;
    }
    map->GetFloors()->AddItem();
    auto* upper = static_cast<TkvPolLayer*>(map->GetFloors()->AddItem());
    upper->SetLevel(3);
    auto* image = static_cast<TkvPolImage*>(map->GetImages()->AddItem());
    QBuffer source;
    source.setData(kPdf);
    source.open(QIODevice::ReadOnly);
    image->GetImage()->ImportFromStream(&source, true);
    image->SetImageSizeX(10);
    image->SetImageSizeY(5);
    image->GetPosition()->SetPoint(TPoint3(1, 2, 3));
    image->AddFloor(upper);
    TkvCreateDesc desc;
    desc.ClassKey = "layer";
    ASSERT_NE(map->CreateObject(desc), nullptr);
  }

  TkvDBItem* Room0 = nullptr;
  TkvPolEmbrasure* MovedDoor = nullptr;
};

// Every kind comes back as it was: rows, outlines, user-placed labels, the door symbols,
// the fire plane with its room, the underlay with its picture and the free graphics.
// Detectors keep their places too (the table form holds none: their outlines are stored).
TEST_F(PolFileRoundTrip, EveryKindComesBack) {
  auto model = NewModel();
  BuildEverything(model.get());
  ASSERT_NE(MovedDoor, nullptr);
  TkvPolMap* map = model->GetMap();
  auto back = RoundTrip(model.get());
  TkvPolMap* other = back->GetMap();

  EXPECT_EQ(back->Name(), QStringLiteral("Файловый расчёт"));
  EXPECT_EQ(other->GetFloors()->GetCount(), map->GetFloors()->GetCount());
  for (TkvPolMapTable* table : ObjectTables(map)) {
    SCOPED_TRACE(table->Caption().toStdString());
    ASSERT_GT(table->GetCount(), 0);
  }
  const std::vector<TkvPolMapTable*> written = ObjectTables(map), read = ObjectTables(other);
  for (size_t t = 0; t < written.size(); ++t) {
    SCOPED_TRACE(written[t]->Caption().toStdString());
    EXPECT_EQ(TableText(read[t]), TableText(written[t]));
  }
  // the comparison covers the placed labels and the moved door symbol
  EXPECT_TRUE(TableText(other->GetRooms()).join('\n').contains(" turned 0,0,0.5"));
  EXPECT_TRUE(TableText(other->GetVentilation()).join('\n').contains(" | label 3.25,0.875,3"));
  const QStringList openings = TableText(other->GetOpenings());
  EXPECT_TRUE(openings[MovedDoor->Index()].contains(" | door ")) << openings[MovedDoor->Index()].toStdString();
  EXPECT_FALSE(LabelOf(other->GetRooms()->GetItem(0))->GetFollowsObject());
  EXPECT_TRUE(LabelOf(other->GetRooms()->GetItem(1))->GetFollowsObject());
  auto* sensor = static_cast<TkvPolSensor*>(other->GetSensors()->GetItem(0));
  EXPECT_EQ(sensor->GetPosition(), TPoint3(1.25, 3.5, 2.75));

  TkvPolFirePlane* plane = other->GetFirePlane();
  ASSERT_NE(plane, nullptr);
  EXPECT_EQ(PointsText(plane->CurrentGraphic()), PointsText(map->GetFirePlane()->CurrentGraphic()));
  EXPECT_EQ(PointText(plane->FirePoint), PointText(map->GetFirePlane()->FirePoint));
  ASSERT_NE(plane->GetRoom(), nullptr);
  EXPECT_EQ(plane->GetRoom()->GetID(), Room0->GetID());

  ASSERT_EQ(other->GetImages()->GetCount(), 1);
  auto* image = static_cast<TkvPolImage*>(other->GetImages()->GetItem(0));
  EXPECT_EQ(image->GetPosition()->GetPoint(), TPoint3(1, 2, 3));
  ASSERT_EQ(image->GetFloors().size(), 1u);
  EXPECT_EQ(image->GetFloors()[0]->GetID(), map->GetFloors()->GetItem(1)->GetID());
  QIODevice* picture = image->GetImage()->GetDataStream();
  ASSERT_NE(picture, nullptr);
  picture->seek(0);
  EXPECT_EQ(picture->readAll(), kPdf);
  EXPECT_EQ(other->GetUserLayer()->GetChildCount(), 1);
  // the file holds no 3D model: it is built again
  EXPECT_TRUE(other->GetRebuild3D());
}

// The entries in the order of the file format, each only when it holds something; the
// picture goes as an entry of its own.
TEST_F(PolFileRoundTrip, EntriesInTheirOrder) {
  auto model = NewModel();
  BuildEverything(model.get());
  model->SaveToFile(Path(), false);
  QStringList names = ZipNames(Path());
  const QString picture = "\\Images\\" + model->GetMap()->GetImages()->GetItem(0)->GetID() + ".pdf";
  EXPECT_TRUE(names.contains(picture)) << names.join(' ').toStdString();
  names.removeAll(picture);
  names.removeAll(TkvCalcFile::MainEntry);
  names.removeAll(TkvCalcFile::EditLogEntry);
  const QStringList expected = {
      "Layers.xml",         "Rooms.xml",         "Rooms.Vertices2D.bin",         "Rooms.Labels.bin",
      "Embrasures.xml",     "Embrasures.Vertices2D.bin", "ClosedEmbr.bin",       "RemovedVolumes.xml",
      "RemovedVolumes.Vertices2D.bin", "Plots.xml", "Plots.Vertices2D.bin",       "Ventilations.xml",
      "Ventilations.Vertices2D.bin", "Ventilations.Labels.bin", "Walls.xml",      "Walls.Vertices2D.bin",
      "Sensors.xml",        "Sensors.Vertices2D.bin", "Images.xml",              "FirePlane.bin",
      "Graphic.kvg"};
  EXPECT_EQ(names, expected);
}

// An empty table writes none of its entries, automatic labels no label entry, a drawing
// without closable openings, fire plane or free graphics none of theirs.
TEST_F(PolFileRoundTrip, EntriesThatWouldHoldNothingAreLeftOut) {
  auto model = NewModel();
  TkvPolMap* map = model->GetMap();
  map->GetFloors()->AddItem();
  model->SaveToFile(Path("empty.krrtef"), false);
  QStringList names = ZipNames(Path("empty.krrtef"));
  names.removeAll(TkvCalcFile::MainEntry);
  names.removeAll(TkvCalcFile::EditLogEntry);
  EXPECT_EQ(names, QStringList{"Layers.xml"});

  TkvPolDBGItem* room = Add(map, "PolRoom", Rect(0, 0, 4, 4, 0), 3);
  Add(map, "PolEmbrasure", Rect(3.9, 1, 4.1, 2, 0), 2);
  ASSERT_TRUE(LabelOf(room)->GetFollowsObject());
  model->SaveToFile(Path("one.krrtef"), false);
  names = ZipNames(Path("one.krrtef"));
  names.removeAll(TkvCalcFile::MainEntry);
  names.removeAll(TkvCalcFile::EditLogEntry);
  EXPECT_EQ(names, (QStringList{"Layers.xml", "Rooms.xml", "Rooms.Vertices2D.bin", "Embrasures.xml",
                                "Embrasures.Vertices2D.bin"}));

  auto back = NewModel();
  back->LoadFromFile(Path("one.krrtef"));
  ASSERT_EQ(back->GetMap()->GetRooms()->GetCount(), 1);
  EXPECT_TRUE(LabelOf(back->GetMap()->GetRooms()->GetItem(0))->GetFollowsObject());
  EXPECT_EQ(back->GetMap()->GetFirePlane(), nullptr);
}

// The parameters travel in the file's Params node; the rows of a file opened over a
// drawing replace it.
TEST_F(PolFileRoundTrip, ParametersAndNothingOfTheDrawingBefore) {
  auto model = NewModel();
  model->GetParams()->max_calc_time_second = 1200;
  model->GetParams()->begin_temperature_internal = 21.5;
  Add(model->GetMap(), "PolRoom", Rect(0, 0, 4, 4, 0), 3);
  model->SaveToFile(Path(), false);
  auto back = NewModel();
  Add(back->GetMap(), "PolRoom", Rect(10, 10, 14, 14, 0), 3);
  Add(back->GetMap(), "PolRoom", Rect(20, 10, 24, 14, 0), 3);
  back->LoadFromFile(Path());
  EXPECT_EQ(back->GetParams()->max_calc_time_second.Value(), 1200);
  EXPECT_EQ(back->GetParams()->begin_temperature_internal.Value(), 21.5);
  ASSERT_EQ(back->GetMap()->GetRooms()->GetCount(), 1);
  auto* room = static_cast<TkvPolDBGItem*>(back->GetMap()->GetRooms()->GetItem(0));
  EXPECT_EQ(PointsText(room->CurrentGraphic()), "0,0,0;4,0,0;4,4,0;0,4,0");
}

}  // namespace polfile_roundtrip_test

namespace polfile_roundtrip_test {

// A new calculation seeded from a file keeps the file's parameters and fire load: the
// defaults of a new calculation do not overwrite them; one without a file gets them.
TEST_F(PolFileRoundTrip, ANewCalculationFromAFileKeepsItsParameters) {
  auto model = NewModel();
  model->GetParams()->max_calc_time_second = 1200;
  TkvCombustibleInstance* load = model->GetParams()->GetCombustible();
  load->SetName(QStringLiteral("Древесина"));
  load->Q = 13.8;
  load->LinSpeed = 0.0108;
  Add(model->GetMap(), "PolRoom", Rect(0, 0, 4, 4, 0), 3);
  model->SaveToFile(Path(), false);

  auto seeded = NewModel();
  seeded->NewCalculation(false, Path());
  EXPECT_EQ(seeded->GetParams()->max_calc_time_second.Value(), 1200);
  TkvCombustibleInstance* back = seeded->GetParams()->GetCombustible();
  EXPECT_EQ(back->GetName(), "Древесина");
  EXPECT_EQ(back->Q.ToText(), "13.8");
  EXPECT_EQ(back->LinSpeed.ToText(), "0.0108");
  EXPECT_EQ(seeded->GetMap()->GetRooms()->GetCount(), 1);

  auto fresh = NewModel();
  fresh->NewCalculation(false, QString());
  EXPECT_EQ(fresh->GetParams()->max_calc_time_second.Value(), 300);
  EXPECT_TRUE(fresh->GetParams()->GetCombustible()->Q.IsNull());
}

}  // namespace polfile_roundtrip_test
