// The demo's calculation of the older format (89_field_old_format.sql: the draft's drawing
// as earlier programs stored it, without outlines of the fire plane and the sections)
// opens through the model with its fire plane and sections where the draft has them,
// passes the start check, and is of the current format once saved again.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "core/kv_errorlist.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/calc/kv_polmodelparams.h"
#include "models/field/calc/kv_polvalidator.h"
#include "models/field/drawing/kv_polembrasures.h"
#include "models/field/drawing/kv_polfireplane.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polrooms.h"
#include "models/field/drawing/kv_polsensors.h"
#include "models/field/primitives/kv_pollinks.h"
#include "../../kv_test_demo.h"
#include "kv_polcalc_server_testutil.h"

namespace polcalc_olddemo_test {

using kvpoltest::PointText;
using kvpoltest::PointsText;

const QString kDraft = QStringLiteral("df000000-0000-4000-8000-000000000006");
const QString kOld = QStringLiteral("df000000-0000-4000-8000-000000000890");
const QString kFireRoom = QStringLiteral("c1257679-00bf-48e2-ac12-1b64e8f54c0f");
const QString kFireVertex = QStringLiteral("f9ceb1fb-e151-4489-b7d1-9ce7d2880932");
// the section in the fire room
const QString kFireRoomSection = QStringLiteral("eb1c615a-d7ed-4616-beaa-cd4b62261cce");

// An outline's points whatever point it starts at, one "x,y,z" a point, sorted.
QString PointSet(TkvGraphicObject* graphic) {
  QStringList points = PointsText(graphic).split(';', Qt::SkipEmptyParts);
  points.sort();
  return points.join(';');
}

class PolCalcOldDemo : public kvpoltest::PolCalcServer {
protected:
  PolCalcOldDemo() : kvpoltest::PolCalcServer(std::vector<const char*>{}) {}

  void SetUp() override {
    kvpoltest::PolCalcServer::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Scalar("SET client_min_messages = warning");
    FDemo.emplace(FConn, QString::fromStdString(FOwner));
    ASSERT_TRUE(FDemo->Load({QStringLiteral("40_computing_files.sql"), QStringLiteral("89_field_calc.sql"),
                             QStringLiteral("89_field_old_format.sql")}));
  }
  void TearDown() override {
    FDemo.reset();
    kvpoltest::PolCalcServer::TearDown();
  }

  std::unique_ptr<TkvPolModel> Open(const QString& demoId) {
    auto model = std::make_unique<TkvPolModel>();
    model->SetConnection(FConnection.get());
    model->SetID(FDemo->Id(demoId));
    model->ClearData();
    TkvQuery query(nullptr, FConnection.get());
    model->LoadData(&query);
    model->EndLoad(true);
    // loaded from the server: a save clears what is stored first
    model->SetIsNew(false);
    return model;
  }

  std::optional<kvtest::TDemoData> FDemo;
};

// Every object of the drawing lies where the draft has it; the fire plane is outlined by
// its triangles at flame_height above the room's floor, at the stored fire point and room.
TEST_F(PolCalcOldDemo, OpensWithItsFirePlaneAndSections) {
  std::unique_ptr<TkvPolModel> draft = Open(kDraft);
  std::unique_ptr<TkvPolModel> old;
  ASSERT_NO_THROW(old = Open(kOld));
  ASSERT_TRUE(old->IsOldFormat());
  EXPECT_EQ(old->Name(), "Пожар на складе (старый формат)");
  TkvPolMap* map = old->GetMap();
  TkvPolMap* source = draft->GetMap();

  const struct {
    const char* Name;
    TkvPolMapTable* Old;
    TkvPolMapTable* Draft;
  } tables[] = {{"rooms", map->GetRooms(), source->GetRooms()},
                {"openings", map->GetOpenings(), source->GetOpenings()},
                {"removed volumes", map->GetRemovedVolumes(), source->GetRemovedVolumes()},
                {"sections", map->GetPlots(), source->GetPlots()},
                {"ventilations", map->GetVentilation(), source->GetVentilation()},
                {"walls", map->GetWalls(), source->GetWalls()}};
  for (const auto& t : tables) {
    SCOPED_TRACE(t.Name);
    ASSERT_GT(t.Draft->GetCount(), 0);
    ASSERT_EQ(t.Old->GetCount(), t.Draft->GetCount());
    for (int i = 0; i < t.Draft->GetCount(); ++i) {
      auto* expected = static_cast<TkvPolDBGItem*>(t.Draft->GetItem(i));
      auto* found = dynamic_cast<TkvPolDBGItem*>(t.Old->FindByID(expected->GetID()));
      ASSERT_NE(found, nullptr) << expected->GetName().toStdString();
      SCOPED_TRACE(expected->GetName().toStdString());
      ASSERT_FALSE(PointsText(expected->CurrentGraphic()).isEmpty());
      // a section's outline is its face's, which may start at another corner
      if (t.Old == map->GetPlots())
        EXPECT_EQ(PointSet(found->CurrentGraphic()), PointSet(expected->CurrentGraphic()));
      else
        EXPECT_EQ(PointsText(found->CurrentGraphic()), PointsText(expected->CurrentGraphic()));
    }
  }
  // the sections stand in their rooms, at their working zone
  for (int i = 0; i < map->GetPlots()->GetCount(); ++i) {
    auto* plot = static_cast<TkvPolPlot*>(map->GetPlots()->GetItem(i));
    ASSERT_NE(plot->GetRoom(), nullptr);
    EXPECT_DOUBLE_EQ(plot->GetLevelAboveRoom().Value(), 1.5);
  }

  TkvPolFirePlane* plane = map->GetFirePlane();
  ASSERT_NE(plane, nullptr);
  EXPECT_EQ(PointSet(plane->CurrentGraphic()), "1,1.5,0.5;1,2.5,0.5;2,1.5,0.5;2,2.5,0.5");
  EXPECT_EQ(PointText(plane->FirePoint), "1.5,2,0.5");
  EXPECT_EQ(plane->FirePointVertexID, kFireVertex);
  ASSERT_NE(plane->GetRoom(), nullptr);
  EXPECT_EQ(plane->GetRoom()->GetID(), kFireRoom);
  EXPECT_EQ(plane->GetTriangleLinks()->Count(), 2);
  // opening the calculation moved nothing the user would have to save
  EXPECT_DOUBLE_EQ(old->GetParams()->flame_height.Value(), 0.5);
}

// Nothing blocks a start: the fire plane is there and in its room; the 3D model is built
// by the check as before a save.
TEST_F(PolCalcOldDemo, PassesTheStartCheck) {
  std::unique_ptr<TkvPolModel> model = Open(kOld);
  model->Build3D(true);
  EXPECT_FALSE(model->GetMap()->GetError3D());
  TkvPolModelValidator validator;
  TkvErrorList errors;
  validator.Validate(model.get(), &errors);
  QStringList found;
  for (int i = 0; i < errors.Count(); ++i) found << errors[i]->Text();
  EXPECT_FALSE(found.join('\n').contains("плоскость пожара")) << found.join('\n').toStdString();
  EXPECT_LT(errors.MaxLevel(), TkvPolCustomValidator::ErrorLevel) << found.join('\n').toStdString();
}

// What the old calculation stored decides what is rebuilt: section outlines stored after
// all are kept as stored (from their own first corner); the plane stands flame_height above
// its triangles; without triangles of the fire type there is no plane, and the check says so.
TEST_F(PolCalcOldDemo, TheRebuildFollowsWhatWasStored) {
  const struct {
    const char* Name;
    const char* Change;  // on the old calculation $OLD (the draft $DRAFT) by its owner $USER
    const char* Plane;
    const char* Section;
  } cases[] = {
      {"as stored", "", "1,1.5,0.5;1,2.5,0.5;2,1.5,0.5;2,2.5,0.5", "2.5,0.5,1.5;2.5,2.5,1.5;0.5,2.5,1.5;0.5,0.5,1.5"},
      {"higher flame", "UPDATE sh_computing_field.tbl_calcs_c SET flame_height = 1.25 WHERE id = '$OLD'",
       "1,1.5,1.25;1,2.5,1.25;2,1.5,1.25;2,2.5,1.25", "2.5,0.5,1.5;2.5,2.5,1.5;0.5,2.5,1.5;0.5,0.5,1.5"},
      {"sections stored",
       "BEGIN; SELECT set_config('var.id_calc', '$OLD', true), set_config('var.oper_id_user', '$USER', true), "
       "set_config('var.oper_ip', '127.0.0.1', true), set_config('var.tid', '', true); "
       "INSERT INTO sh_computing_field.tbl_plot_vertices_2d_c (id_calc, id_plot, id_vertex, ordinal_number) "
       "SELECT '$OLD', id_plot, id_vertex, ordinal_number FROM sh_computing_field.tbl_plot_vertices_2d_c "
       "WHERE id_calc = '$DRAFT' AND tid IS NULL ORDER BY ord; COMMIT",
       "1,1.5,0.5;1,2.5,0.5;2,1.5,0.5;2,2.5,0.5", "0.5,0.5,1.5;2.5,0.5,1.5;2.5,2.5,1.5;0.5,2.5,1.5"},
      {"no fire triangles",
       "UPDATE sh_computing_field.tbl_triangle_c SET id_triangle_type = 0 WHERE id_calc = '$OLD' AND "
       "id_triangle_type = 3",
       nullptr, "2.5,0.5,1.5;2.5,2.5,1.5;0.5,2.5,1.5;0.5,0.5,1.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // each case on the demo as its script writes it
    FDemo.emplace(FConn, QString::fromStdString(FOwner));
    ASSERT_TRUE(FDemo->Load({QStringLiteral("40_computing_files.sql"), QStringLiteral("89_field_calc.sql"),
                             QStringLiteral("89_field_old_format.sql")}));
    QString change = QString::fromUtf8(c.Change);
    change.replace("$OLD", FDemo->Id(kOld)).replace("$DRAFT", FDemo->Id(kDraft));
    change.replace("$USER", QString::fromStdString(FOwner));
    if (!change.isEmpty()) Scalar(change.toStdString());
    std::unique_ptr<TkvPolModel> model;
    ASSERT_NO_THROW(model = Open(kOld));
    TkvPolMap* map = model->GetMap();
    ASSERT_EQ(map->GetPlots()->GetCount(), 2);
    auto* section = dynamic_cast<TkvPolDBGItem*>(map->GetPlots()->FindByID(kFireRoomSection));
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(PointsText(section->CurrentGraphic()), c.Section);
    TkvPolModelValidator validator;
    TkvErrorList errors;
    validator.Validate(model.get(), &errors);
    QStringList found;
    for (int i = 0; i < errors.Count(); ++i) found << errors[i]->Text();
    if (!c.Plane) {
      EXPECT_EQ(map->GetFirePlane(), nullptr);
      EXPECT_TRUE(found.contains("В расчёте отсутствует плоскость пожара.")) << found.join('\n').toStdString();
      continue;
    }
    ASSERT_NE(map->GetFirePlane(), nullptr);
    EXPECT_EQ(PointSet(map->GetFirePlane()->CurrentGraphic()), c.Plane);
    EXPECT_FALSE(found.join('\n').contains("плоскость пожара")) << found.join('\n').toStdString();
  }
}

// Saved again, the calculation is of the current format, its fire plane and sections
// stored as outlines, and reads back as it was opened.
TEST_F(PolCalcOldDemo, SavedAgainItKeepsItsFirePlaneAndSections) {
  std::unique_ptr<TkvPolModel> old = Open(kOld);
  ASSERT_NE(old->GetMap()->GetFirePlane(), nullptr);
  const QString plane = PointSet(old->GetMap()->GetFirePlane()->CurrentGraphic());
  QStringList sections;
  for (int i = 0; i < old->GetMap()->GetPlots()->GetCount(); ++i)
    sections << PointSet(static_cast<TkvPolDBGItem*>(old->GetMap()->GetPlots()->GetItem(i))->CurrentGraphic());
  ASSERT_NO_THROW(Save(old.get()));
  const std::string id = FDemo->Id(kOld).toStdString();
  EXPECT_EQ(Scalar("SELECT version FROM sh_computing_field.tbl_calcs_c WHERE id = '" + id + "'"), "1");
  EXPECT_EQ(Scalar("SELECT count(*) FROM sh_computing_field.tbl_plot_vertices_2d_c WHERE id_calc = '" + id +
                   "' AND tid IS NULL"),
            "8");

  std::unique_ptr<TkvPolModel> back = Open(kOld);
  EXPECT_FALSE(back->IsOldFormat());
  ASSERT_NE(back->GetMap()->GetFirePlane(), nullptr);
  EXPECT_EQ(PointSet(back->GetMap()->GetFirePlane()->CurrentGraphic()), plane);
  EXPECT_EQ(PointText(back->GetMap()->GetFirePlane()->FirePoint), "1.5,2,0.5");
  QStringList read;
  for (int i = 0; i < back->GetMap()->GetPlots()->GetCount(); ++i)
    read << PointSet(static_cast<TkvPolDBGItem*>(back->GetMap()->GetPlots()->GetItem(i))->CurrentGraphic());
  read.sort();
  sections.sort();
  EXPECT_EQ(read, sections);
}

}  // namespace polcalc_olddemo_test
