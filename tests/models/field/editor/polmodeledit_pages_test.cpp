// The editor's pages and their children: leaving "3D" stops a playing result video, the
// administrator's page only for administrators and gone with the calculation, and a check's
// entry that leads to its object on the drawing, on the object's floor, with its editor.

#include <QFile>
#include <QPointer>

#include "core/kv_errorlist.h"
#include "graphics/objects/db/kv_dbgraphic.h"
#include "graphics/engine/kv_points.h"
#include "graphics/engine/kv_scene.h"
#include "kv_poleditor_fixture.h"
#include "models/field/drawing/kv_polfloors.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/ui/kv_fr_poladminpanel.h"
#include "models/field/ui/kv_fr_polmapview2d.h"
#include "models/field/ui/kv_fr_polmapview3d.h"
#include "models/field/ui/kv_fr_polvideonavigator.h"
#include "../video/kv_polvideoplayer_testutil.h"

namespace polmodeledit_pages_test {

using kvpoleditortest::kDemoDraft;
using kvpoleditortest::kDemoStore;

class PolEditorPages : public kvpoleditortest::PolEditor {
protected:
  void TearDown() override {
    if (!FVideoFile.isEmpty()) QFile::remove(FVideoFile);
    PolEditor::TearDown();
  }
  QString FVideoFile;
};

TEST_F(PolEditorPages, LeavingThe3DPageStopsThePlayingVideo) {
  const QString id = Demo(kDemoStore);
  // the video made and already on disk, as after an earlier download
  Scalar("UPDATE sh_computing_field.tbl_calcs_c SET id_stage_video = 8 WHERE id = '" + id.toStdString() + "'");
  FVideoFile = KvApplication()->DataFolder() + id + QStringLiteral(".pmv");
  kvpolplayertest::VideoPlan plan;
  plan.cells = {{0.5f, 0.5f, 0.5f}, {1.5f, 0.5f, 0.5f}};
  plan.ranges[kvpolvid::tidTemperature] = kvpolplayertest::ExampleTemperatures();
  plan.firstSecond = 0;
  plan.lastSecond = 59;
  plan.state = [](int second, int cell) {
    TkvPolCellData d{};
    d.temperature = uint8_t(1 + (second / 10 + cell) % 5);
    return d;
  };
  QFile file(FVideoFile);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(kvpolplayertest::MakeVideo(plan));
  file.close();

  TFr_kv_PolModelEdit* editor = Open(id);
  ASSERT_NE(editor, nullptr);
  ClickTab(editor, editor->Tab3DMap);
  EXPECT_TRUE(Model()->GetFreeVolume()->GetTabShown());
  TFr_kv_PolVideoNavigator* video = editor->View3D->Video;
  qint64 now = 0;
  video->SetPlayerTimeSource([&now] { return now; });
  ASSERT_TRUE(video->BtnPlay->isVisible());
  QTest::mouseClick(video->BtnPlay, Qt::LeftButton);
  ASSERT_EQ(video->GetState(), TFr_kv_PolVideoNavigator::nsPlaying) << Errors.join('\n').toStdString();
  // another page: the video stops, the free volume knows the page is gone
  ClickTab(editor, editor->TabCalculation);
  EXPECT_EQ(video->GetState(), TFr_kv_PolVideoNavigator::nsIdle);
  EXPECT_FALSE(video->IsPlaying());
  EXPECT_FALSE(Model()->GetFreeVolume()->GetTabShown());
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

TEST_F(PolEditorPages, AdministratorPageOnlyForAdministratorsAndGoneWithTheCalculation) {
  for (const bool admin : {false, true}) {
    SCOPED_TRACE(admin ? "administrator" : "user");
    KvApplication()->SetIsAdmin(admin);
    TFr_kv_PolModelEdit* editor = Open(Demo(kDemoStore));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(Shown(editor, editor->TabAdmin), admin);
    EXPECT_EQ(editor->AdminPanel != nullptr, admin);
    if (admin) {
      EXPECT_EQ(editor->AdminPanel->View3D, editor->View3D);
      EXPECT_EQ(editor->AdminPanel->Calculation(), FCalc);
      EXPECT_EQ(editor->AdminPanel->parentWidget(), editor->TabAdmin);
      EXPECT_EQ(Offered(editor).last(), "Панель администратора");
      // unbound, the page and its panel go; bound again, they come back
      QPointer<TFr_kv_PolAdminPanel> panel(editor->AdminPanel);
      editor->SetCalculation(nullptr);
      EXPECT_TRUE(panel.isNull());
      EXPECT_EQ(editor->AdminPanel, nullptr);
      EXPECT_FALSE(Shown(editor, editor->TabAdmin));
      editor->SetCalculation(FCalc);
      ASSERT_NE(editor->AdminPanel, nullptr);
      EXPECT_TRUE(Shown(editor, editor->TabAdmin));
    }
    TkvCalculation::Free(FCalc);
    FCalc = nullptr;
  }
}

TEST_F(PolEditorPages, EntryLeadsToItsObjectOnItsFloorWithItsEditor) {
  TFr_kv_PolModelEdit* editor = Open(Demo(kDemoDraft));
  ASSERT_NE(editor, nullptr);
  TkvPolMap* map = Model()->GetMap();
  TkvPolLayerTable* floors = map->GetFloors();
  ASSERT_EQ(floors->GetCount(), 2);
  // an entry about an object of the upper floor only
  TkvError* entry = nullptr;
  TkvDBGItem* opening = nullptr;
  TkvErrorList* errors = FCalc->Errors();
  for (int i = 0; i < errors->Count() && !entry; ++i) {
    auto* row = dynamic_cast<TkvDBGItem*>(static_cast<TkvDBItem*>(errors->GetItem(i)->OwnerObject()));
    if (row && floors->GetFloor(1)->ContainsGraphic(row->GetGraphic(), true) &&
        !floors->GetFloor(0)->ContainsGraphic(row->GetGraphic(), true)) {
      entry = errors->GetItem(i);
      opening = row;
    }
  }
  ASSERT_NE(entry, nullptr);
  floors->SetCurrent(floors->GetFloor(0));
  ClickTab(editor, editor->TabCalculation);
  // the object's editor comes up; closed again
  QStringList dialogs;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&dialogs] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return;
    dialogs << modal->windowTitle();
    modal->close();
  });
  closer.start(20);
  EXPECT_TRUE(entry->GoToControl());
  closer.stop();
  EXPECT_EQ(editor->Tabs->currentWidget(), editor->TabMap);
  EXPECT_EQ(floors->CurrentFloor(), floors->GetFloor(1));
  EXPECT_EQ(dialogs.size(), 1);
  EXPECT_EQ(dialogs.value(0), "Свойства объекта");
  // the view fitted to the object
  const TkvBounds& bounds = opening->GetGraphic()->GetBounds();
  const TPoint3 centre = editor->View2D->GetScene()->GetCenterPoint()->GetPoint();
  EXPECT_NEAR(centre.X, (bounds.Min.X + bounds.Max.X) / 2, 1e-6);
  EXPECT_NEAR(centre.Y, (bounds.Min.Y + bounds.Max.Y) / 2, 1e-6);
  // an entry about the whole model leads nowhere
  editor->Tabs->setCurrentWidget(editor->TabCalculation);
  editor->GoToErrorObject(nullptr);
  EXPECT_EQ(editor->Tabs->currentWidget(), editor->TabCalculation);
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

}  // namespace polmodeledit_pages_test
