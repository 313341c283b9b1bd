// The FDS kind through the working directory: a new calculation from the insert menu drawn
// with clicks, saved, reopened and started, stopping at 7 on stage 3 for the outside solver
// with the FDS menu offered; the demo's exported FDS calculation takes the solver's device
// file through the editor's import, opens again with its results, and a report ordered on
// it turns READY and downloads.

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include "models/field/drawing/kv_polfireplane.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polrooms.h"
#include "models/field/drawing/kv_polsensors.h"
#include "models/field/fds/kv_fdsmodel.h"
#include "models/field/fds/kv_fdsprograms.h"
#include "models/field/ui/kv_fr_fdsmodeledit.h"
#include "models/field/ui/kv_fr_polmodelparams.h"
#include "ui/kv_fr_textedit.h"
#include "kv_fieldworkdir_fixture.h"

namespace fdsworkdir_test {

using kvfieldworkdir::FieldWorkDir;
using kvfieldworkdir::TModalPilot;
using kvfieldworkdir::TWebServed;

class FdsWorkDir : public FieldWorkDir {
protected:
  void TearDown() override {
    for (const QString& id : FFdsFolders) QDir(KvFdsFolder(id, false)).removeRecursively();
    FieldWorkDir::TearDown();
  }
  QStringList FFdsFolders;
};

TEST_F(FdsWorkDir, NewCalculationIsSavedReopenedAndStartedForTheSolver) {
  TModalPilot pilot;
  MakeFrame();
  TkvCalculation* made = NewFromMenu(15, FFolder);
  ASSERT_NE(made, nullptr) << Said().toStdString();
  ASSERT_TRUE(FErrors.isEmpty()) << Said().toStdString();
  EXPECT_TRUE(made->Editing());
  EXPECT_NE(qobject_cast<TkvFdsModel*>(made), nullptr);
  auto* editor = dynamic_cast<TFr_kv_FdsModelEdit*>(made->Control());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->parentWidget(), FFrame->p_write);

  NameAndLoad(editor, QStringLiteral("Цех FDS"));
  editor->Tabs->setCurrentWidget(editor->TabMap);
  Tfr_kv_PolMapView2D* view = editor->View2D;
  ASSERT_TRUE(view->isVisible());
  ShowArea(view, 4, 4, 24);
  Draw(view, view->ActAddRoomRect, {{0, 0}, {8, 6}});
  Draw(view, view->ActAddPlotRect, {{1, 1}, {3, 3}});
  Draw(view, view->ActAddFirePlaneRect, {{5, 2}, {7, 4}, {6, 3}});
  TkvPolMap* map = editor->GetModel()->GetMap();
  ASSERT_EQ(map->GetRooms()->GetCount(), 1);
  ASSERT_EQ(map->GetPlots()->GetCount(), 1);
  ASSERT_NE(map->GetFirePlane(), nullptr);

  QTest::mouseClick(editor->BtnSave, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([made] { return !made->Editing() && made->State() == csReady; }))
      << Entries(made).toStdString() << "\n" << pilot.ErrorDialogs.join('\n').toStdString();
  ASSERT_TRUE(FErrors.isEmpty()) << Said().toStdString();
  const QString id = made->ID();
  ASSERT_FALSE(id.isEmpty());
  FFdsFolders << id;
  EXPECT_EQ(Q(QStringLiteral("SELECT name || '|' || id_parent || '|' || i_id_file_type FROM sh_computing.tbl_kv_files "
                             "WHERE id = '%1'")
                  .arg(id)),
            QStringLiteral("Цех FDS|%1|15").arg(FFolder));

  RemakeFrame();
  editor = Open<TFr_kv_FdsModelEdit>(id);
  ASSERT_NE(editor, nullptr) << Said().toStdString();
  TkvCalculation* calc = editor->GetCalculation();
  EXPECT_EQ(editor->ParamsEdit->CalcName->GetText(), QStringLiteral("Цех FDS"));
  EXPECT_EQ(editor->GetModel()->GetMap()->GetRooms()->GetCount(), 1);
  EXPECT_TRUE(editor->BtnStartCalculation->isVisibleTo(editor));
  // not started: no FDS menu yet
  EXPECT_FALSE(editor->BtnFDSMenu->isVisibleTo(editor));

  QTest::mouseClick(editor->BtnStartCalculation, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] {
    return Q(QStringLiteral("SELECT coalesce(id_last_status, 0) FROM sh_computing.tbl_kv_files WHERE id = '%1'").arg(id)) ==
           QStringLiteral("7");
  })) << Entries(calc).toStdString() << "\n" << pilot.ErrorDialogs.join('\n').toStdString() << Said().toStdString();
  ASSERT_TRUE(FErrors.isEmpty()) << Said().toStdString();
  EXPECT_EQ(pilot.ContinueRefused, 0) << pilot.ErrorDialogs.join('\n').toStdString();
  // the editor follows the server's status
  EXPECT_TRUE(WaitFor([&] { return calc->StatusValue() == 7; }, 10000)) << "status " << calc->StatusValue();
  // the stand-in waits for the outside solver at stage 3; the editor offers running it
  RemakeFrame();
  editor = Open<TFr_kv_FdsModelEdit>(id);
  ASSERT_NE(editor, nullptr) << Said().toStdString();
  EXPECT_EQ(editor->GetCalculation()->StatusValue(), 7);
  EXPECT_EQ(editor->GetModel()->GetIdStage().Value(), 3);
  EXPECT_FALSE(editor->BtnStartCalculation->isVisibleTo(editor));
  EXPECT_TRUE(editor->BtnFDSMenu->isVisibleTo(editor));
  EXPECT_TRUE(editor->ActRunFDS->isEnabled());
  EXPECT_TRUE(editor->ActSaveFDSResult->isEnabled());
  EXPECT_FALSE(PageShown(editor, editor->TabEvents));
  EXPECT_TRUE(FErrors.isEmpty()) << Said().toStdString();
}

// The demo's FDS warehouse, waiting for the solver: the device file the solver would leave
// is imported through the editor's menu, the calculation opens again finished with its
// results, and a report ordered on it turns READY and downloads.
TEST_F(FdsWorkDir, ImportedCalculationsReportTurnsReadyAndDownloads) {
  TWebServed web(FParams);
  ASSERT_TRUE(web.Started()) << web.Error().toStdString();
  ASSERT_TRUE(LoadDemo(QString(), {}, {QStringLiteral("92_fds_demo.sql")}));
  const QString id = Q(QStringLiteral("SELECT id FROM sh_computing.tbl_kv_files WHERE id_user = '%1' AND "
                                      "i_id_file_type = 15 LIMIT 1")
                           .arg(FUser));
  ASSERT_FALSE(id.isEmpty());
  FFdsFolders << id;
  MakeFrame();
  TFr_kv_FdsModelEdit* editor = Open<TFr_kv_FdsModelEdit>(id);
  ASSERT_NE(editor, nullptr) << Said().toStdString();
  ASSERT_TRUE(FErrors.isEmpty()) << Said().toStdString();
  EXPECT_EQ(editor->GetCalculation()->StatusValue(), 7);
  EXPECT_EQ(editor->GetModel()->GetIdStage().Value(), 3);
  ASSERT_TRUE(editor->BtnFDSMenu->isVisibleTo(editor));
  ASSERT_TRUE(editor->ActSaveFDSResult->isEnabled());

  // the solver's device output: a temperature device in every section, critical at 2 s
  TkvPolPlotTable* plots = editor->GetModel()->GetMap()->GetPlots();
  ASSERT_GT(plots->GetCount(), 0);
  QStringList names{QStringLiteral("Time")};
  for (int i = 0; i < plots->GetCount(); ++i)
    names << QStringLiteral("DEVC_PLOT(%1)_T_1").arg(static_cast<TkvPolPlot*>(plots->GetItem(i))->GetID());
  QString text = QStringLiteral("s,C\n") + names.join(QLatin1Char(',')) + QLatin1Char('\n');
  for (const auto& [second, temperature] : {std::pair{0, 20}, {1, 40}, {2, 90}, {3, 120}}) {
    QStringList row{QString::number(second)};
    for (int i = 0; i < plots->GetCount(); ++i) row << QString::number(temperature);
    text += row.join(QLatin1Char(',')) + QLatin1Char('\n');
  }
  KvFdsFolder(id, true);
  QFile device(KvFdsCsvPath(id));
  ASSERT_TRUE(device.open(QIODevice::WriteOnly | QIODevice::Truncate));
  device.write(text.toUtf8());
  device.close();

  editor->ActSaveFDSResult->trigger();
  ASSERT_TRUE(Settle());
  ASSERT_TRUE(FErrors.isEmpty()) << Said().toStdString();
  EXPECT_EQ(Q(QStringLiteral("SELECT id_last_status FROM sh_computing.tbl_kv_files WHERE id = '%1'").arg(id)),
            QStringLiteral("3"));

  RemakeFrame();
  editor = Open<TFr_kv_FdsModelEdit>(id);
  ASSERT_NE(editor, nullptr) << Said().toStdString();
  EXPECT_EQ(editor->GetCalculation()->StatusValue(), 3);
  EXPECT_EQ(TabTexts(editor), QStringLiteral("Расчёт|Черчение|3D|Динамика ОФП|НВЭ|Отчёты|Доступ к файлу"))
      << TabTexts(editor).toStdString();
  // finished: only the viewer is left in the FDS menu
  EXPECT_TRUE(editor->BtnFDSMenu->isVisibleTo(editor));
  EXPECT_FALSE(editor->ActRunFDS->isEnabled());
  EXPECT_FALSE(editor->ActSaveFDSResult->isEnabled());
  EXPECT_TRUE(editor->ActRunSmokeView->isEnabled());
  OrderAndDownload(editor, web);
}

}  // namespace fdsworkdir_test
