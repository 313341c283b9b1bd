// The demo user's field calculations, written by the demo scripts with his rights: his
// insert menu offers both field kinds, the draft opens on its drawing and the computed
// warehouse with its results.

#include <QRegularExpression>

#include "models/field/drawing/kv_polfloors.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polrooms.h"
#include "models/field/ui/kv_fr_polmodelparams.h"
#include "ui/kv_fr_table.h"
#include "ui/kv_fr_textedit.h"
#include "kv_fieldworkdir_fixture.h"

namespace fielddemo_test {

using kvfieldworkdir::FieldWorkDir;
using kvfieldworkdir::kDoneDemo;
using kvfieldworkdir::kDraftDemo;

TEST_F(FieldWorkDir, DemoUserGetsBothKindsHisDraftDrawingAndTheComputedWarehouse) {
  // the rights only from the demo script, as a new account gets them
  Sql(QStringLiteral("DELETE FROM sh_computing.tbl_sys_file_type_access WHERE id_user = '%1'").arg(FUser));
  // Runs after the user's own rights rows are deleted, so a kind offered below can only owe its
  // right to this script.
  ASSERT_TRUE(LoadDemo(QString(), {QStringLiteral("20_systems.sql")}));
  // Rights are read again after the script and before the frame is made, because the insert menu's
  // items are shown or hidden by them.
  LoadAccess();
  MakeFrame();
  // 3 is the field kind and 15 the FDS kind. A kind without its right still has an item, only
  // hidden, so a non-null item proves nothing about rights and visibility is checked too.
  for (int code : {3, 15}) {
    ASSERT_NE(FFrame->InsertItem(code), nullptr) << code;
    EXPECT_TRUE(FFrame->InsertItem(code)->isVisible()) << code;
  }

  TFr_kv_PolModelEdit* draft = Open(DemoId(kDraftDemo));
  ASSERT_NE(draft, nullptr) << Said().toStdString();
  ASSERT_TRUE(FErrors.isEmpty()) << Said().toStdString();
  EXPECT_EQ(draft->ParamsEdit->CalcName->GetText(), QStringLiteral("Пожар на складе (черновик)"));
  EXPECT_EQ(draft->GetCalculation()->StatusValue(), 0);
  // isVisibleTo asks about the button relative to the editor, so the answer doesn't depend on the
  // editor itself being on screen.
  EXPECT_TRUE(draft->BtnStartCalculation->isVisibleTo(draft));
  ASSERT_TRUE(PageShown(draft, draft->TabMap));
  ClickTab(draft, draft->TabMap);
  EXPECT_EQ(draft->Tabs->currentWidget(), draft->TabMap);
  // isVisible needs every ancestor shown, so this holds only once the drawing tab is current.
  EXPECT_TRUE(draft->View2D->isVisible());
  TkvPolMap* map = draft->GetModel()->GetMap();
  // The same object, not an equal copy: the counts below describe the map the view draws.
  EXPECT_EQ(draft->View2D->GetMap(), map);
  EXPECT_EQ(map->GetFloors()->GetCount(), 2);
  EXPECT_EQ(map->GetRooms()->GetCount(), 12);
  // not started: the red reminders above the drawing
  EXPECT_TRUE(draft->LabelCheck3DDataBeforeCalc->isVisible());
  EXPECT_EQ(draft->LabelCheck3DDataBeforeCalc->text(),
            QStringLiteral("До запуска расчета проверьте 3D модель - плоскости замера, плоскость пожара и т.д."));

  TFr_kv_PolModelEdit* done = Open(DemoId(kDoneDemo));
  ASSERT_NE(done, nullptr) << Said().toStdString();
  // Opened in the same frame as the draft, the second calculation must get an editor of its own.
  ASSERT_NE(done, draft);
  ASSERT_TRUE(FErrors.isEmpty()) << Said().toStdString();
  TkvCalculation* calc = done->GetCalculation();
  EXPECT_EQ(done->ParamsEdit->CalcName->GetText(), QStringLiteral("Склад"));
  EXPECT_EQ(calc->StatusValue(), 3);
  // Page order matters here. The results pages stand between "3D" and "Доступ к файлу"; a
  // calculation not yet started lacks them.
  EXPECT_EQ(TabTexts(done), QStringLiteral("Расчёт|Черчение|3D|Динамика ОФП|НВЭ|События|Отчёты|Доступ к файлу"))
      << TabTexts(done).toStdString();
  EXPECT_FALSE(done->BtnStartCalculation->isVisibleTo(done));
  EXPECT_TRUE(done->CalcStatusPanel->isVisibleTo(done));
  QString status;
  calc->GetStatusText(status);
  // Compared with the calculation's own text, so a change of wording doesn't break the test.
  EXPECT_EQ(done->StatusText->text(), status);
  // Checks the form only: "00:02:05" passes, an empty label or "2:05" fails.
  const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"));
  EXPECT_TRUE(time.match(done->FireTime->text()).hasMatch()) << done->FireTime->text().toStdString();
  EXPECT_TRUE(time.match(done->CalcTime->text()).hasMatch()) << done->CalcTime->text().toStdString();
  ClickTab(done, done->TabNve);
  // Polled because the rows may come after the page is already shown.
  EXPECT_TRUE(WaitFor([done] { return done->CalcDataRes->HasRows(); }, 10000));
  EXPECT_TRUE(done->CalcDataRes->isVisible());
  ClickTab(done, done->TabEvents);
  EXPECT_TRUE(WaitFor([done] { return done->CalcEvents->HasRows(); }, 10000));
  // Catches errors reported while the results pages were loading, after the check that followed
  // opening.
  EXPECT_TRUE(FErrors.isEmpty()) << Said().toStdString();
}

}  // namespace fielddemo_test
