// Underlays through the calculation's own save and load on the stand-in: written after the
// detectors, the picture, its points (as vertices of the saved 3D model) and floors come
// back; a second save of the stored calculation keeps only the underlays the drawing still
// holds, and none sends nothing.

#include <gtest/gtest.h>

#include <QBuffer>

#include <memory>
#include <string>

#include "db/kv_query.h"
#include "kv_polcalc_server_testutil.h"
#include "models/field/drawing/kv_polfloors.h"
#include "models/field/drawing/kv_polimages.h"
#include "support/kv_statement_log.h"

namespace polimages_model_server_test {

const QByteArray kPlan = QByteArrayLiteral("%PDF-1.4\n% plan\n%%EOF\n");
const QByteArray kRoof = QByteArrayLiteral("%PDF-1.4\n% roof\n%%EOF\n");

// Where the first statement holding the text was sent; -1 for none.
int FirstAt(const QStringList& log, const QString& text) {
  for (int i = 0; i < log.size(); ++i)
    if (log[i].contains(text)) return i;
  return -1;
}

QByteArray DataOf(TkvPolImage* row) {
  QIODevice* data = row->GetImage()->GetDataStream();
  if (!data) return QByteArray();
  data->seek(0);
  return data->readAll();
}

class PolImagesModelServer : public kvpoltest::PolCalcServer {
protected:
  PolImagesModelServer()
      : PolCalcServer({"tbl_kv_layer_group", "tbl_kv_calc_imgs", "tbl_kv_sensors", "tbl_kv_calc_labels", "tbl_vertex_c"}) {}

  static TkvPolImage* AddImage(TkvPolMap* map, const QByteArray& bytes, const TPoint3& at) {
    auto* row = static_cast<TkvPolImage*>(map->GetImages()->AddItem());
    QBuffer source;
    source.setData(bytes);
    source.open(QIODevice::ReadOnly);
    row->GetImage()->ImportFromStream(&source, true);
    row->SetImageSizeX(30);
    row->SetImageSizeY(20);
    row->GetPosition()->SetPoint(at);
    return row;
  }
  std::unique_ptr<TkvPolModel> Read() {
    auto model = NewModel();
    TkvQuery query(nullptr, model->Connection());
    model->LoadData(&query);
    return model;
  }
};

TEST_F(PolImagesModelServer, UnderlaysComeBackThroughTheModelsSaveAndLoad) {
  auto written = NewModel();
  TkvPolMap* a = written->GetMap();
  a->GetFloors()->AddItem();
  auto* upper = static_cast<TkvPolLayer*>(a->GetFloors()->AddItem());
  TkvPolImage* plan = AddImage(a, kPlan, TPoint3(2, 3, 0));
  plan->GetRotation()->SetPoint(TPoint3(0, 0, 0.5));
  plan->AddFloor(upper);
  TkvPolImage* roof = AddImage(a, kRoof, TPoint3(-1, -1, 6));
  roof->SetAlwaysDraw(true);
  TkvCreateDesc detector;
  detector.ClassKey = QStringLiteral("PolSensor");
  KvDBGraphicOf(a->CreateObject(detector))->GetDBItem();
  {
    kvtest::StatementLog log;
    Save(written.get());
    // after the detectors, inside the transaction
    const int sensors = FirstAt(log.Sql, QStringLiteral("fn_kv_sensors_iu"));
    const int images = FirstAt(log.Sql, QStringLiteral("fn_kv_calc_imgs_i("));
    EXPECT_GE(sensors, 0);
    EXPECT_GT(images, sensors);
    EXPECT_GT(FirstAt(log.Sql, QStringLiteral("COMMIT;")), images);
  }
  EXPECT_EQ(Count("tbl_kv_calc_imgs"), "2");
  // each underlay's two points are vertices of the saved model
  EXPECT_EQ(Scalar("SELECT count(*) FROM sh_computing_field.tbl_kv_calc_imgs i JOIN sh_computing_field.tbl_vertex_c v "
                   "ON v.id_calc = i.id_calc AND v.id IN (i.id_position_vertex, i.id_rotation_vertex) WHERE i.id_calc = '" +
                   FCalc + "' AND i.tid IS NULL AND v.tid IS NULL"),
            "4");

  auto read = Read();
  TkvPolMap* b = read->GetMap();
  ASSERT_EQ(b->GetImages()->GetCount(), 2);
  auto* planBack = static_cast<TkvPolImage*>(b->GetImages()->GetItem(0));
  auto* roofBack = static_cast<TkvPolImage*>(b->GetImages()->GetItem(1));
  EXPECT_EQ(DataOf(planBack), kPlan);
  EXPECT_EQ(DataOf(roofBack), kRoof);
  EXPECT_EQ(planBack->GetPosition()->GetPoint(), TPoint3(2, 3, 0));
  EXPECT_EQ(planBack->GetRotation()->GetPoint(), TPoint3(0, 0, 0.5));
  EXPECT_EQ(roofBack->GetPosition()->GetPoint(), TPoint3(-1, -1, 6));
  EXPECT_EQ(planBack->GetSizeX(), 30);
  ASSERT_EQ(planBack->GetFloors().size(), 1u);
  EXPECT_EQ(planBack->GetFloors()[0], b->GetFloors()->GetItem(1));
  EXPECT_TRUE(roofBack->GetAlwaysDraw());

  // the roof goes; the second save leaves the plan alone on the server
  b->GetImages()->DeleteItemEx(roofBack, TkvTable::dmFree, true, TkvTable::cmNoAsk);
  read->SetIsNew(false);
  Save(read.get());
  EXPECT_EQ(Count("tbl_kv_calc_imgs"), "1");
  // without underlays the step sends nothing
  b->GetImages()->DeleteItemEx(planBack, TkvTable::dmFree, true, TkvTable::cmNoAsk);
  {
    kvtest::StatementLog log;
    Save(read.get());
    EXPECT_EQ(FirstAt(log.Sql, QStringLiteral("fn_kv_calc_imgs")), -1);
  }
  EXPECT_EQ(Count("tbl_kv_calc_imgs"), "0");
}

}  // namespace polimages_model_server_test
