// The field-model kind through the working directory as a user of the test's own, the kinds
// registered by the program's install function: the insert menu offers both field kinds by
// the user's rights; a new calculation is drawn with clicks, saved, reopened from the tree,
// started and computed by the stand-in with its results pages; the computed demo
// warehouse plays its result video from the web stand-in, takes a report order that turns
// READY and downloads, and saved as a ".krrtef" makes a server calculation again; a
// colleague's calculation shared to read opens read-only in the shared-files view.

#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include "calc/gui/kv_calcsavedestination.h"
#include "calc/kv_cat_combustiblesubstances.h"
#include "models/field/calc/kv_polmodelparams.h"
#include "models/field/drawing/kv_polfireplane.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polrooms.h"
#include "models/field/drawing/kv_polsensors.h"
#include "models/field/ui/kv_fr_polmapview3d.h"
#include "models/field/ui/kv_fr_polreportedit.h"
#include "models/field/ui/kv_fr_polvideonavigator.h"
#include "shell/workdir/u_fr_files_shared.h"
#include "ui/kv_fr_table.h"
#include "ui/kv_fr_textedit.h"
#include "kv_fieldworkdir_fixture.h"

namespace fieldworkdir_test {

using kvfieldworkdir::FieldWorkDir;
using kvfieldworkdir::TModalPilot;
using kvfieldworkdir::TWebServed;
using kvfieldworkdir::kDoneDemo;
using kvfieldworkdir::kDraftDemo;

class FieldKindWorkDir : public FieldWorkDir {
protected:
  // The computed demo warehouse opened from the tree.
  TFr_kv_PolModelEdit* OpenComputedDemo() {
    if (!LoadDemo()) return nullptr;
    MakeFrame();
    return Open(DemoId(kDoneDemo));
  }
};

TEST_F(FieldKindWorkDir, InsertMenuOffersBothKindsOnlyWithTheirRights) {
  const struct {
    int Code;
    const char* Type;
    const char* Caption;
    const char* Item;
    const char* Extension;
  } kinds[] = {{3, "TF_CALC_FIELD", "Vizedav-ОП (полевая модель)", "MenuAddPolModel", ".krrtef"},
               {15, "TF_CALC_FDS", "Vizedav-ОП (полевая модель FDS)", "MenuAddFdslModel", ""}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.Type);
    const TkvCalcKind* kind = FindKvCalcKind(k.Code);
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(kind->TypeName, QLatin1String(k.Type));
    EXPECT_EQ(kind->Caption, QString::fromUtf8(k.Caption));
    EXPECT_EQ(kind->Extension, QLatin1String(k.Extension));
    // the FDS kind lives on the server only
    EXPECT_EQ(kind->FileTypeText, k.Code == 3 ? QStringLiteral("TF_CALC_FIELD") : QString());
  }

  const struct {
    const char* Name;
    QStringList Withdrawn;
    bool Field, Fds;
  } cases[] = {{"both", {}, true, true},
               {"no field", {QStringLiteral("TF_CALC_FIELD")}, false, true},
               {"no FDS", {QStringLiteral("TF_CALC_FDS")}, true, false},
               {"neither", {QStringLiteral("TF_CALC_FIELD"), QStringLiteral("TF_CALC_FDS")}, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Permit(FUser, {"TF_CALC_FIELD", "TF_CALC_FDS"});
    for (const QString& type : c.Withdrawn)
      Sql(QStringLiteral("DELETE FROM sh_computing.tbl_sys_file_type_access WHERE id_user = '%1' AND name_file_type = "
                         "'%2'")
              .arg(FUser, type));
    LoadAccess();
    MakeFrame();
    for (const auto& k : kinds) {
      QAction* item = FFrame->InsertItem(k.Code);
      ASSERT_NE(item, nullptr) << k.Type;
      EXPECT_EQ(item->objectName(), QLatin1String(k.Item));
      EXPECT_EQ(item->text(), QString::fromUtf8(k.Caption));
      EXPECT_EQ(item->isVisible(), k.Code == 3 ? c.Field : c.Fds) << k.Type;
      // in the menu the user opens
      EXPECT_TRUE(FFrame->pm_insert->actions().contains(item));
    }
    FFrame.reset();
  }
}

// Drawn with clicks in the new calculation's drawing tab: a room, a section in it and the
// fire plane; saved over the check's remarks; opened again from a fresh tree with what was
// drawn; started and computed by the stand-in, its results pages offered.
TEST_F(FieldKindWorkDir, NewCalculationIsDrawnSavedReopenedStartedAndComputed) {
  TModalPilot pilot;
  MakeFrame();
  TkvCalculation* made = NewFromMenu(3, FFolder);
  ASSERT_NE(made, nullptr);
  ASSERT_TRUE(FErrors.isEmpty()) << Said().toStdString();
  EXPECT_TRUE(made->Editing());
  EXPECT_EQ(made->ParentID(), FFolder);
  auto* editor = dynamic_cast<TFr_kv_PolModelEdit*>(made->Control());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->parentWidget(), FFrame->p_write);
  TkvPolModel* model = editor->GetModel();
  ASSERT_NE(model, nullptr);
  // edit mode: no calculation panel and no sharing page yet
  EXPECT_FALSE(editor->CalculationPanel->isVisibleTo(editor));
  EXPECT_FALSE(PageShown(editor, editor->TabShared));
  EXPECT_FALSE(PageShown(editor, editor->TabOfp));

  NameAndLoad(editor, QStringLiteral("Цех №3"));
  editor->Tabs->setCurrentWidget(editor->TabMap);
  Tfr_kv_PolMapView2D* view = editor->View2D;
  ASSERT_TRUE(view->isVisible());
  ShowArea(view, 4, 4, 24);
  Draw(view, view->ActAddRoomRect, {{0, 0}, {8, 6}});
  Draw(view, view->ActAddPlotRect, {{1, 1}, {3, 3}});
  Draw(view, view->ActAddFirePlaneRect, {{5, 2}, {7, 4}, {6, 3}});
  TkvPolMap* map = model->GetMap();
  ASSERT_EQ(map->GetRooms()->GetCount(), 1);
  ASSERT_EQ(map->GetPlots()->GetCount(), 1);
  ASSERT_NE(map->GetFirePlane(), nullptr);
  EXPECT_GE(pilot.ObjectDialogs, 2);

  QTest::mouseClick(editor->BtnSave, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([made] { return !made->Editing() && made->State() == csReady; }))
      << Entries(made).toStdString() << "\n" << pilot.ErrorDialogs.join('\n').toStdString();
  ASSERT_TRUE(FErrors.isEmpty()) << Said().toStdString();
  const QString id = made->ID();
  ASSERT_FALSE(id.isEmpty());
  EXPECT_EQ(Q(QStringLiteral("SELECT name || '|' || id_parent || '|' || i_id_file_type FROM sh_computing.tbl_kv_files "
                             "WHERE id = '%1'")
                  .arg(id)),
            QStringLiteral("Цех №3|%1|3").arg(FFolder));

  RemakeFrame();
  editor = Open(id);
  ASSERT_NE(editor, nullptr) << Said().toStdString();
  ASSERT_TRUE(FErrors.isEmpty()) << Said().toStdString();
  TkvCalculation* calc = editor->GetCalculation();
  EXPECT_EQ(editor->parentWidget(), FFrame->p_calc);
  EXPECT_FALSE(calc->Editing());
  EXPECT_EQ(editor->ParamsEdit->CalcName->GetText(), QStringLiteral("Цех №3"));
  map = editor->GetModel()->GetMap();
  EXPECT_EQ(map->GetRooms()->GetCount(), 1);
  EXPECT_EQ(map->GetPlots()->GetCount(), 1);
  ASSERT_NE(map->GetFirePlane(), nullptr);
  EXPECT_NE(map->GetFirePlane()->GetRoom(), nullptr);
  // saved, not started: the start button and the red reminder on the drawing tab
  EXPECT_TRUE(editor->CalculationPanel->isVisibleTo(editor));
  EXPECT_TRUE(editor->BtnStartCalculation->isVisibleTo(editor));
  EXPECT_FALSE(editor->CalcStatusPanel->isVisibleTo(editor));
  EXPECT_FALSE(editor->LabelCheck3DDataBeforeCalc->isHidden());
  EXPECT_EQ(TabTexts(editor), QStringLiteral("Расчёт|Черчение|3D|Доступ к файлу")) << TabTexts(editor).toStdString();

  QTest::mouseClick(editor->BtnStartCalculation, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] {
    return Q(QStringLiteral("SELECT coalesce(id_last_status, 0) FROM sh_computing.tbl_kv_files WHERE id = '%1'").arg(id)) ==
           QStringLiteral("3");
  })) << Entries(calc).toStdString() << "\n" << pilot.ErrorDialogs.join('\n').toStdString() << Said().toStdString();
  // the editor follows the server's status with its results pages
  EXPECT_TRUE(WaitFor([&] { return calc->StatusValue() == 3 && PageShown(editor, editor->TabOfp); }, 10000))
      << "status " << calc->StatusValue() << " " << TabTexts(editor).toStdString();
  RemakeFrame();
  editor = Open(id);
  ASSERT_NE(editor, nullptr) << Said().toStdString();
  calc = editor->GetCalculation();
  EXPECT_EQ(calc->StatusValue(), 3);
  ASSERT_TRUE(FErrors.isEmpty()) << Said().toStdString();
  EXPECT_EQ(pilot.ContinueRefused, 0) << pilot.ErrorDialogs.join('\n').toStdString();
  EXPECT_EQ(TabTexts(editor),
            QStringLiteral("Расчёт|Черчение|3D|Динамика ОФП|НВЭ|События|Отчёты|Доступ к файлу"))
      << TabTexts(editor).toStdString();
  EXPECT_FALSE(editor->BtnStartCalculation->isVisibleTo(editor));
  EXPECT_TRUE(editor->CalcStatusPanel->isVisibleTo(editor));
  QString status;
  calc->GetStatusText(status);
  EXPECT_EQ(editor->StatusText->text(), status);
  EXPECT_TRUE(editor->LabelCheck3DDataBeforeCalc->isHidden());
  // the critical-time table of the stand-in's results
  editor->Tabs->setCurrentWidget(editor->TabNve);
  EXPECT_TRUE(WaitFor([&] { return editor->CalcDataRes->HasRows(); }, 10000));
  EXPECT_TRUE(FErrors.isEmpty()) << Said().toStdString();
}

// The computed demo warehouse's "3D" page: the navigator downloads the web stand-in's video
// after the size question and plays it; leaving the page stops it.
TEST_F(FieldKindWorkDir, ThreeDPageDownloadsAndPlaysTheResultVideo) {
  TWebServed web(FParams);
  ASSERT_TRUE(web.Started()) << web.Error().toStdString();
  TFr_kv_PolModelEdit* editor = OpenComputedDemo();
  ASSERT_NE(editor, nullptr) << Said().toStdString();
  const QString target = KvApplication()->DataFolder() + editor->GetCalculation()->ID() + QStringLiteral(".pmv");
  const auto removeVideo = qScopeGuard([target] { QFile::remove(target); });
  QFile::remove(target);
  ASSERT_TRUE(PageShown(editor, editor->Tab3DMap));
  editor->Tabs->setCurrentWidget(editor->Tab3DMap);
  TFr_kv_PolVideoNavigator* video = editor->View3D->Video;
  ASSERT_NE(video, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([video] { return video->isVisible() && video->BtnPlay->isEnabled(); }, 10000));
  const int asked = FQuestions.size();
  QTest::mouseClick(video->BtnPlay, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([video] { return video->GetState() == TFr_kv_PolVideoNavigator::nsPlaying; }))
      << video->GetState() << " " << video->LabelCurrentTime->text().toStdString() << " / "
      << video->LabelMaxTime->text().toStdString() << " cells "
      << Sql(QStringLiteral("SELECT count(*) FROM sh_computing_field.tbl_sys_video_cells_s WHERE id_calc = '%1'")
                 .arg(editor->GetCalculation()->ID()))
      << "\n" << Said().toStdString();
  ASSERT_EQ(FQuestions.size(), asked + 1);
  EXPECT_TRUE(FQuestions.last().startsWith(QStringLiteral("Вы действительно хотите загрузкить файл видео размером ")));
  EXPECT_TRUE(QFileInfo::exists(target));
  EXPECT_TRUE(video->IsPlaying());
  EXPECT_TRUE(video->HasVideo());
  // another page stops the video
  editor->Tabs->setCurrentWidget(editor->TabCalculation);
  QApplication::processEvents();
  EXPECT_FALSE(video->IsPlaying());
  EXPECT_NE(video->GetState(), TFr_kv_PolVideoNavigator::nsPlaying);
  EXPECT_TRUE(FErrors.isEmpty()) << Said().toStdString();
}

// A report ordered on the "Отчёты" page of the computed demo warehouse: the order's dialog
// confirmed, the stand-in's report step turns it READY, and its document downloads.
TEST_F(FieldKindWorkDir, ReportOrderTurnsReadyAndItsDocumentDownloads) {
  TWebServed web(FParams);
  ASSERT_TRUE(web.Started()) << web.Error().toStdString();
  TFr_kv_PolModelEdit* editor = OpenComputedDemo();
  ASSERT_NE(editor, nullptr) << Said().toStdString();
  OrderAndDownload(editor, web);
}

// The computed demo warehouse saved as a local ".krrtef" through its editor, and created
// again on the server from that file through "Создать расчёт из файла...": a new entry of
// the field kind in the chosen folder with the file's drawing.
TEST_F(FieldKindWorkDir, KrrtefSavedFromTheEditorCreatesAServerCalculationAgain) {
  TFr_kv_PolModelEdit* editor = OpenComputedDemo();
  ASSERT_NE(editor, nullptr) << Said().toStdString();
  const int rooms = editor->GetModel()->GetMap()->GetRooms()->GetCount();
  ASSERT_GT(rooms, 0);
  // what the file must carry into the new calculation: its fire load and its inside
  // temperature (38 °C, not the default)
  const QString load = editor->GetModel()->GetParams()->GetCombustible()->GetName();
  const QString heat = editor->GetModel()->GetParams()->GetCombustible()->Q.ToText();
  const QString inside = editor->GetModel()->GetParams()->begin_temperature_internal.ToText();
  ASSERT_FALSE(heat.isEmpty());
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("Склад.krrtef"));
  QStringList offered;
  const TkvSaveFileAsker old = SetKvCalcSaveFileAsker(
      [&](QWidget*, const QString&, const QString&, const QString& suffix, const QString& filter) {
        offered << suffix << filter;
        return path;
      });
  const auto restore = qScopeGuard([old] { SetKvCalcSaveFileAsker(old); });
  ASSERT_TRUE(editor->ActSaveToFile->isEnabled());
  editor->ActSaveToFile->trigger();
  ASSERT_TRUE(Settle());
  ASSERT_TRUE(FErrors.isEmpty()) << Said().toStdString();
  ASSERT_TRUE(QFileInfo(path).size() > 0);
  ASSERT_GE(offered.size(), 2);
  EXPECT_EQ(offered[0], QStringLiteral("krrtef"));
  EXPECT_TRUE(offered[1].contains(QStringLiteral("*.krrtef"))) << offered[1].toStdString();

  const QString target = AddFolder(QStringLiteral("Из файлов"));
  FFrame->Reload();
  ASSERT_TRUE(Select(target));
  const auto oldOpen = Tfr_files_::OnAskOpenFile;
  Tfr_files_::OnAskOpenFile = [&](QWidget*, const QString&, const QString&, const QString&) { return path; };
  const auto restoreOpen = qScopeGuard([oldOpen] { Tfr_files_::OnAskOpenFile = oldOpen; });
  TModalPilot pilot;
  FFrame->MenuCreateFromFile->trigger();
  TkvCalculation* made = FFrame->CurrentCalc;
  ASSERT_NE(made, nullptr);
  ASSERT_TRUE(WaitFor([made] { return made->State() == csReady; }));
  ASSERT_TRUE(FErrors.isEmpty()) << Said().toStdString();
  auto* fresh = dynamic_cast<TFr_kv_PolModelEdit*>(made->Control());
  ASSERT_NE(fresh, nullptr);
  // the file's parameters, not a new calculation's defaults
  TkvPolModelParams* params = fresh->GetModel()->GetParams();
  EXPECT_EQ(params->GetCombustible()->GetName(), load);
  ASSERT_EQ(params->GetCombustible()->Q.ToText(), heat);
  EXPECT_EQ(params->begin_temperature_internal.ToText(), inside);
  // the demo's report options name no section (its rows keep no report format): the user
  // types the title the check asks for
  TFr_kv_Edit* title = fresh->ParamsEdit->ReportParams->SectionTitle;
  if (title->GetText().isEmpty()) title->SetText(QStringLiteral("Склад"));
  EXPECT_TRUE(made->Editing());
  EXPECT_EQ(made->ParentID(), target);
  EXPECT_EQ(fresh->GetModel()->GetMap()->GetRooms()->GetCount(), rooms);
  QTest::mouseClick(fresh->BtnSave, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([made] { return !made->Editing() && made->State() == csReady; }))
      << Entries(made).toStdString() << "\n" << pilot.ErrorDialogs.join('\n').toStdString();
  ASSERT_TRUE(FErrors.isEmpty()) << Said().toStdString();
  EXPECT_EQ(pilot.ContinueRefused, 0) << pilot.ErrorDialogs.join('\n').toStdString();
  const QString id = made->ID();
  ASSERT_FALSE(id.isEmpty());
  EXPECT_NE(id, DemoId(kDoneDemo));
  EXPECT_EQ(Q(QStringLiteral("SELECT i_id_file_type || '|' || id_parent FROM sh_computing.tbl_kv_files WHERE id = '%1'")
                  .arg(id)),
            QStringLiteral("3|") + target);
  // a new calculation: never started
  EXPECT_EQ(Q(QStringLiteral("SELECT coalesce(id_last_status, 0) FROM sh_computing.tbl_kv_files WHERE id = '%1'").arg(id)),
            QStringLiteral("0"));
  RemakeFrame();
  TFr_kv_PolModelEdit* reopened = Open(id);
  ASSERT_NE(reopened, nullptr) << Said().toStdString();
  EXPECT_EQ(reopened->GetModel()->GetMap()->GetRooms()->GetCount(), rooms);
}

// The colleague's computed warehouse shared with the user to read: it opens in the
// shared-files view read-only, with its results and no start.
TEST_F(FieldKindWorkDir, SharedCalculationOpensReadOnlyFromTheSharedView) {
  ASSERT_TRUE(LoadDemo(FOther));
  const QString id = DemoId(kDoneDemo);
  Sql(QStringLiteral("INSERT INTO sh_computing.tbl_kv_files_shared (id_file, id_user, write) VALUES ('%1', '%2', false)")
          .arg(id, FUser));
  Tfr_files_shared_ shared;
  shared.resize(1400, 900);
  shared.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&shared));
  shared.SelectFile(id);
  ASSERT_EQ(shared.SelectedId(), id);
  ASSERT_TRUE(WaitFor([&] {
    auto* e = dynamic_cast<TFr_kv_PolModelEdit*>(shared.ShownControl);
    return e && e->GetCalculation() && e->GetCalculation()->State() == csReady;
  })) << Said().toStdString();
  ASSERT_TRUE(FErrors.isEmpty()) << Said().toStdString();
  auto* editor = dynamic_cast<TFr_kv_PolModelEdit*>(shared.ShownControl);
  TkvCalculation* calc = editor->GetCalculation();
  EXPECT_EQ(editor->parentWidget(), shared.p_calc);
  EXPECT_TRUE(calc->IsShared());
  EXPECT_TRUE(editor->IsReadOnly());
  EXPECT_FALSE(calc->CanBeginEdit());
  EXPECT_FALSE(calc->Editing());
  EXPECT_EQ(calc->StatusValue(), 3);
  EXPECT_EQ(editor->ParamsEdit->CalcName->GetText(), QStringLiteral("Склад"));
  EXPECT_TRUE(PageShown(editor, editor->TabOfp));
  EXPECT_FALSE(editor->BtnStartCalculation->isVisible());
  // what only the owner does: start, export and share
  EXPECT_FALSE(editor->CalculationPanel->isVisibleTo(editor));
  EXPECT_FALSE(PageShown(editor, editor->TabShared));
  ASSERT_TRUE(Settle());
}

}  // namespace fieldworkdir_test
