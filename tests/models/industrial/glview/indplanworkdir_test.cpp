// The demo site opened from the working directory shows its plan with equipment, buildings
// and residential areas in their tabs; the safe-radius selector draws its zones.

#include <gtest/gtest.h>

#include <QTabWidget>
#include <QPushButton>
#include <QTest>

#include "calc/kv_calcthread.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/objects/gui/kv_oglscenewidget.h"
#include "graphics/objects/kv_graphicsstartup.h"
#include "graphics/objects/opengl/kv_bitmappicture.h"
#include "models/industrial/gui/kv_fr_indmap.h"
#include "models/industrial/gui/kv_fr_indobjectlists.h"
#include "ui/kv_fr_objectedit.h"
#include "models/industrial/gui/kv_fr_indplanradiusedit.h"
#include "models/industrial/gui/kv_fr_indriskmodeledit.h"
#include "models/industrial/gui/kv_indgui_testutil.h"
#include "models/industrial/gui/kv_indworkdir_fixture.h"
#include "models/industrial/gui/kv_industrialgui.h"
#include "models/industrial/kv_indcalculation.h"
#include "models/industrial/kv_indmap.h"
#include "models/industrial/kv_indobject.h"
#include "shell/workdir/kv_test_workdir.h"
#include "shell/workdir/u_fr_files_shared.h"
#include "ui/kv_gridview.h"

namespace indplanworkdir_test {

// Opens a demo calculation from the working directory in the risk model editor and checks that
// what the editor shows agrees with the plan behind it. The demo has to be loaded and the frame
// made and shown before the record is opened by its identifier. The plan's objects are then
// counted by type and compared with the rows of three tabs. Last, the plan's tab is painted twice,
// without and with the safe-radius zones, and the orange pixels of the two images are compared.
const QString DemoDone = QStringLiteral("0151367f-a6dd-41e1-bec2-151ecd085b60");

class IndPlanWorkDir : public kvindguitest::TIndWorkDirTest {
protected:
  // Graphics and raster pictures are registered once for the suite, before a test builds a plan
  // that may need them.
  static void SetUpTestSuite() {
    KvInstallOGLGraphics();
    KvRegisterBitmapPicture();
  }
  // the program's OpenGL fonts
  void PrepareFonts() override {
    // The fonts need a GL context, so its absence is reported here with the way to run the test.
    ASSERT_NE(CreateSharedGLContext(), nullptr) << "run under Xvfb with QT_QPA_PLATFORM=xcb";
    GetOGLFontManager(true);
  }
  static int Rows(TFr_kv_ViewSingleMapObjects* list) { return list->TableControl()->Items()->Count(); }
};

TEST_F(IndPlanWorkDir, DemoSiteShowsItsPlanListsAndZones) {
  ASSERT_TRUE(LoadDemo());
  MakeFrame();
  FFrame->resize(1000, 800);
  FFrame->show();
  // An identifier missing from the map gives a default value, not an error, so a failed lookup
  // shows up only in the checks below.
  TFr_kv_IndastrialRiskModelEdit* editor = Open(FDemoIds.value(DemoDone));
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
  T_kv_IndastrialMap* plan = editor->Calculation()->Map();
  TIndastrialRiskMap* view = editor->MapView;
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetMap(), plan);
  EXPECT_TRUE(view->GetReadOnly());
  // The same object, not an equal copy: the selector and the plan share one set of settings.
  EXPECT_EQ(view->SafeRadiusDisplayEdit->Settings(), plan->GetSafeRadiusSettings());

  // Anything that is neither a building nor a residential area counts as equipment, which is the
  // split the three tabs must follow.
  int equipment = 0, buildings = 0, residential = 0;
  for (T_kv_IndastrialObject* object : plan->Objects()) {
    const qint32 code = object->GetTypeCode();
    if (code == kvIndBuilding)
      ++buildings;
    else if (code == kvIndResidentialArea)
      ++residential;
    else
      ++equipment;
  }
  // Keeps the comparisons from passing as 0 == 0. Residential areas have no such check, so the
  // demo may have none.
  ASSERT_GT(equipment, 0);
  ASSERT_GT(buildings, 0);
  // Each tab is brought to the front before its rows are read.
  editor->Tabs->setCurrentWidget(editor->TabEquipments);
  EXPECT_EQ(Rows(editor->Equipments->Equipments), equipment);
  editor->Tabs->setCurrentWidget(editor->TabBuildings);
  EXPECT_EQ(Rows(editor->Buildings->Buildings), buildings);
  editor->Tabs->setCurrentWidget(editor->TabResidentialAreas);
  EXPECT_EQ(Rows(editor->ResidentialAreas), residential);

  // the plan on its tab, every zone shown: the default zone colour appears
  editor->Tabs->setCurrentWidget(editor->TabMap);
  // The framebuffer is read below, so the view has to be on screen first.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
  auto* widget = view->GetSceneWindow()->findChild<TkvOGLSceneWidget*>();
  ASSERT_NE(widget, nullptr);
  // Repaints the scene, reads it back and counts the pixels close to the zone colour.
  const auto orange = [&] {
    widget->update();
    QApplication::processEvents();
    const QImage image = widget->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, y);
        // Passes red 231 to 255, green 147 to 173 (0xA0 is 160) and blue 0 to 39; the comparison
        // adds 1 or 0.
        n += qRed(p) > 230 && std::abs(qGreen(p) - 0xA0) < 14 && qBlue(p) < 40;
      }
    return n;
  };
  // Radius 0 gives the baseline, since the plan may hold some orange of its own.
  plan->GetSafeRadiusSettings()->SetDisplayedRadius(0);
  const int without = orange();
  plan->GetSafeRadiusSettings()->SetDisplayedRadius(T_kv_SafeRadiusSettings::kAll);
  // The margin of 50 pixels keeps a few stray edge pixels from passing for a zone.
  EXPECT_GT(orange(), without + 50) << without;
}

}  // namespace indplanworkdir_test
