// The FDS editor on calculations of the test's user: the FDS button and its actions by
// status and stage, the solver run with its recalculation question, the import that
// finishes the calculation (and says so when the device file gave nothing), the viewer,
// the export back to the field model, the pages and views an FDS calculation never offers.

#include "kv_fdseditor_fixture.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>

#include "models/field/ui/kv_fr_polmapview2d.h"
#include "models/field/ui/kv_fr_polmapview3d.h"
#include "models/field/ui/kv_fr_polvideonavigator.h"
#include "models/field/ui/kv_polfireplanecommand.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_fr_tools.h"
#include "ui/kv_msgbox.h"

#include <memory>
#include "ui/kv_uiscale.h"

namespace fdseditor_test {

using namespace kvfdseditortest;

const QString kRecalculate = QStringLiteral("Для файла уже существуют расчитанные данные. Вы хотите их пересчитать?");
const QString kNoResults = QStringLiteral("Не удалось найти результаты расчёта FDS.");

// The note a stand-in program left: its arguments and working folder.
struct TCall {
  QStringList Args;
  QString Folder;
};
TCall ReadCall(const QString& path) {
  const QJsonObject note = QJsonDocument::fromJson(ReadFile(path)).object();
  TCall call;
  for (const QJsonValue& arg : note.value("args").toArray()) call.Args << arg.toString();
  call.Folder = note.value("cwd").toString();
  return call;
}

using FdsEditor = FdsEditorTest;

// The error box the user is shown with the text, saved for the eye as <name>.png.
void SaveErrorBox(const QString& text, const QString& name) {
  std::unique_ptr<QMessageBox> box = MakeKvMessageBox(TkvMessageKind::Error, text, KvApplicationTitle(), QMessageBox::Ok);
  box->show();
  EXPECT_TRUE(kvtest::Snapshot(box.get()).save(kvtest::ScreenshotDir() + "/" + name + ".png"));
}

// The button shows from stage 3 on a calculation that was started; the solver and the
// import only while it waits at 7, the viewer whenever the button shows. Past stage 3 the
// run and the import start nothing.
TEST_F(FdsEditor, ButtonAndActionsFollowStatusAndStage) {
  const QString id = NewCalculation(QStringLiteral("Склад"), true);
  TFr_kv_FdsModelEdit* editor = Open(id);
  ASSERT_NE(editor, nullptr);
  TkvFdsModel* model = Model();
  ASSERT_EQ(model->StatusValue(), 7);
  ASSERT_EQ(model->GetIdStage().Value(), 3);
  struct Case {
    int Status;
    int Stage;
    bool Button, Run, Viewer;
  };
  const Case cases[] = {
      {0, 3, false, false, false}, {7, 2, false, false, false}, {7, 3, true, true, true},
      {3, 3, true, false, true},   {5, 4, true, false, true},   {7, 4, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("status %1 stage %2").arg(c.Status).arg(c.Stage).toStdString());
    model->SetIdStage(c.Stage);
    model->SetStatus(c.Status);
    model->NotifyStatusChanged();
    EXPECT_EQ(editor->BtnFDSMenu->isVisibleTo(editor), c.Button);
    EXPECT_EQ(editor->ActRunFDS->isEnabled(), c.Run);
    EXPECT_EQ(editor->ActSaveFDSResult->isEnabled(), c.Run);
    EXPECT_EQ(editor->ActRunSmokeView->isEnabled(), c.Viewer);
    // the 3D view shows no state of a hazard video, whatever the status
    EXPECT_FALSE(editor->View3D->LabelVideoStatus->isVisibleTo(editor->View3D));
  }
  // stage 4 while running: the actions are offered, but the run and the import do nothing,
  // not even the input file or a message
  model->SetIdStage(4);
  model->SetStatus(7);
  model->NotifyStatusChanged();
  ASSERT_TRUE(editor->ActRunFDS->isEnabled());
  editor->ActRunFDS->trigger();
  editor->ActSaveFDSResult->trigger();
  QTest::qWait(300);
  EXPECT_FALSE(QFileInfo::exists(Folder(id) + id + ".fds"));
  EXPECT_FALSE(QFileInfo::exists(Folder(id) + "fds_call.json"));
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
  EXPECT_TRUE(Questions.isEmpty());
}

// Without a calculation: no paths, no button, and the actions do nothing.
TEST_F(FdsEditor, WithoutACalculation) {
  TFr_kv_FdsModelEdit editor;
  for (const QString& path : {editor.GetFdsFolder(true), editor.GetFdsInputPath(), editor.GetFdsCsvPath(),
                              editor.GetFdsSmvPath()})
    EXPECT_TRUE(path.isEmpty());
  EXPECT_FALSE(editor.BtnFDSMenu->isVisibleTo(&editor));
  for (QAction* action : {editor.ActRunFDS, editor.ActSaveFDSResult, editor.ActRunSmokeView}) {
    EXPECT_FALSE(action->isEnabled());
    action->setEnabled(true);
    action->trigger();
  }
  editor.MenuItemExportToPolModelClick();
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
  EXPECT_TRUE(Questions.isEmpty());
}

// The button at the left of the calculation panel with its hint and menu; the export menu
// offers the way back to the field model instead of the way to FDS; the note on 64 bits.
TEST_F(FdsEditor, ButtonMenuAndExportMenu) {
  TFr_kv_FdsModelEdit* editor = Open(NewCalculation(QStringLiteral("Склад"), true));
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(editor->BtnFDSMenu->isVisible());
  EXPECT_EQ(editor->BtnFDSMenu->text(), "FDS");
  EXPECT_EQ(editor->BtnFDSMenu->toolTip(), "Запустить FDS");
  EXPECT_EQ(editor->BtnFDSMenu->parentWidget(), editor->PanelButtons);
  EXPECT_LT(editor->BtnFDSMenu->x(), editor->BtnExport->x());
  EXPECT_TRUE(editor->Label64Bit->isVisible());
  EXPECT_EQ(editor->Label64Bit->text(), "Расчет поддерживается только для 64-разрядных операционных систем");

  QMenu* menu = PopUp(editor->BtnFDSMenu, editor->FDSMenu);
  ASSERT_NE(menu, nullptr);
  QStringList items;
  for (QAction* action : menu->actions()) items << action->text();
  EXPECT_EQ(items, (QStringList{"Запустить расчёт в FDS", "Сохранить результат расчёта FDS",
                                "Запустить просмотр результата расчёта FDS в  SmokeView"}));
  // at the button's left edge, 2 pixels below it
  const QPoint below = editor->BtnFDSMenu->mapToGlobal(QPoint(0, editor->BtnFDSMenu->height() + 2));
  EXPECT_EQ(menu->pos(), below);
  menu->close();

  QStringList exports;
  for (QAction* action : editor->ExportMenu->actions())
    if (action->isVisible()) exports << action->text();
  EXPECT_EQ(exports, QStringList{"Экспорт в полевую модель"});
  EXPECT_FALSE(editor->MenuItemExportToFDS->isVisible());
}

// A run writes the input and starts the solver in the calculation's folder; with results
// there the question comes first and a no touches nothing. The import finishes the
// calculation: after it the editor shows the results and only the viewer is left, which
// starts on the solver's viewer file.
TEST_F(FdsEditor, RunImportAndView) {
  const QString id = NewCalculation(QStringLiteral("Склад"), true);
  TFr_kv_FdsModelEdit* editor = Open(id);
  ASSERT_NE(editor, nullptr);
  const QString folder = Folder(id);
  const QString input = folder + id + ".fds";
  const QString csv = folder + id + "_devc.csv";
  const QString smv = folder + id + ".smv";

  ChooseFds(editor, editor->ActRunFDS);
  ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(smv); })) << Errors.join('\n').toStdString();
  EXPECT_EQ(ReadFile(input), Model()->FdsFileIn().toUtf8());
  const TCall solver = ReadCall(folder + "fds_call.json");
  EXPECT_EQ(solver.Args, QStringList{input});
  EXPECT_EQ(solver.Folder, QFileInfo(folder).canonicalFilePath());
  EXPECT_TRUE(Questions.isEmpty());

  // computed already: no leaves the input and the results as they were
  const QByteArray results = ReadFile(csv);
  WriteFile(input, "old input");
  QFile::remove(folder + "fds_call.json");
  AnswerYes = false;
  ChooseFds(editor, editor->ActRunFDS);
  EXPECT_EQ(Questions, QStringList{kRecalculate});
  QTest::qWait(300);
  EXPECT_FALSE(QFileInfo::exists(folder + "fds_call.json"));
  EXPECT_EQ(ReadFile(input), "old input");
  EXPECT_EQ(ReadFile(csv), results);
  AnswerYes = true;

  ChooseFds(editor, editor->ActSaveFDSResult);
  ASSERT_TRUE(WaitLoaded());
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
  EXPECT_NE(Value(QStringLiteral("SELECT count(*) FROM sh_computing_fds.tbl_fds_calc_data WHERE id_calc = '%1'").arg(id)),
            "0");
  EXPECT_EQ(Model()->StatusValue(), 3);
  EXPECT_TRUE(Model()->HasResults());
  for (QWidget* page : {editor->TabOfp, editor->TabNve, editor->TabReports})
    EXPECT_TRUE(editor->IsPageVisible(page)) << page->objectName().toStdString();
  // the solver's results carry no events
  EXPECT_FALSE(editor->IsPageVisible(editor->TabEvents));
  EXPECT_TRUE(editor->BtnFDSMenu->isVisible());
  EXPECT_FALSE(editor->ActRunFDS->isEnabled());
  EXPECT_FALSE(editor->ActSaveFDSResult->isEnabled());
  EXPECT_TRUE(editor->ActRunSmokeView->isEnabled());
  // the 3D view offers neither the model and grid switches nor the video
  editor->Tabs->setCurrentWidget(editor->Tab3DMap);
  QApplication::processEvents();
  Tfr_kv_PolMapView3D* view = editor->View3D;
  for (QAction* action : {view->ActShow3dModel, view->ActHide3dModel, view->ActShow3dGrid, view->ActHide3dGrid})
    EXPECT_FALSE(action->isVisible()) << action->objectName().toStdString();
  EXPECT_FALSE(view->Video->isVisibleTo(view));
  EXPECT_FALSE(view->LabelVideoStatus->isVisibleTo(view));

  ChooseFds(editor, editor->ActRunSmokeView);
  ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(folder + "smokeview_call.json"); }));
  const TCall viewer = ReadCall(folder + "smokeview_call.json");
  EXPECT_EQ(viewer.Args, QStringList{smv});
  EXPECT_EQ(viewer.Folder, QFileInfo(folder).canonicalFilePath());
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

// The import of a device file that gives nothing, or of none, tells the user and leaves the
// calculation waiting. (Mend: a file without the sections' devices was taken in silence.)
TEST_F(FdsEditor, ImportThatGivesNothingIsReported) {
  const QString id = NewCalculation(QStringLiteral("Склад"), true);
  TFr_kv_FdsModelEdit* editor = Open(id);
  ASSERT_NE(editor, nullptr);
  const QString csv = editor->GetFdsCsvPath();
  ASSERT_EQ(csv, Folder(id) + id + "_devc.csv");
  struct Case {
    const char* Name;
    const char* File;  // null: none
  };
  const Case cases[] = {
      {"no device file", nullptr},
      {"no section's device", "\"s\",\"C\"\n\"Time\",\"THCP_1\"\n0.000000E+00,2.000000E+01\n5.000000E-01,2.100000E+01\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    QFile::remove(csv);
    if (c.File) WriteFile(csv, c.File);
    Errors.clear();
    ChooseFds(editor, editor->ActSaveFDSResult);
    ASSERT_TRUE(WaitLoaded());
    // the file looked for follows the text (mend: it was not said)
    EXPECT_EQ(Errors, QStringList{kNoResults + "\nОжидался файл: " + csv});
    if (!c.File && !Errors.isEmpty()) SaveErrorBox(Errors[0], QStringLiteral("fdseditor_import_no_results"));
    EXPECT_EQ(Model()->StatusValue(), 7);
    EXPECT_TRUE(editor->ActSaveFDSResult->isEnabled());
  }
  EXPECT_EQ(Value(QStringLiteral("SELECT count(*) FROM sh_computing_fds.tbl_fds_calc_data WHERE id_calc = '%1'").arg(id)),
            "0");
}

// What stops a run reaches the user as an error. Without input text nothing is written;
// without the solver the input is, and the message says where. (Mend: without the solver
// nothing was written and nothing said where to look.)
TEST_F(FdsEditor, RunRefusalsAreShown) {
  const QString id = NewCalculation(QStringLiteral("Склад"), true);
  TFr_kv_FdsModelEdit* editor = Open(id);
  ASSERT_NE(editor, nullptr);
  const QString input = Model()->FdsFileIn();
  const QString path = Folder(id) + id + ".fds";
  struct Case {
    const char* Name;
    bool Input, Solver;
    QString Error;
    bool Written;
  };
  const Case cases[] = {
      {"no input text", false, true, QStringLiteral("Для расчёта отсутствуют данные FDS"), false},
      {"no solver", true, false,
       QStringLiteral("программе не удалось найти файл fds.exe.\nФайл исходных данных FDS записан: ") + path, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    QFile::remove(path);
    Model()->SetFdsFileIn(c.Input ? input : QString());
    qputenv("PATH", c.Solver ? FStandIn.toLocal8Bit() : QByteArray("/nonexistent"));
    Errors.clear();
    ChooseFds(editor, editor->ActRunFDS);
    EXPECT_EQ(Errors, QStringList{c.Error});
    if (c.Written) {
      EXPECT_EQ(ReadFile(path), input.toUtf8());
      if (!Errors.isEmpty()) SaveErrorBox(Errors[0], QStringLiteral("fdseditor_run_no_solver"));
    } else {
      EXPECT_FALSE(QFileInfo::exists(path));
    }
  }
  EXPECT_TRUE(Questions.isEmpty());
}

// The export back makes a field calculation of the user named after this one.
TEST_F(FdsEditor, ExportBackToTheFieldModel) {
  TFr_kv_FdsModelEdit* editor = Open(NewCalculation(QStringLiteral("Склад"), false));
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(editor->BtnExport->isVisible());
  Choose(editor->BtnExport, editor->ExportMenu, editor->MenuItemExportToPolModel);
  ASSERT_TRUE(WaitServing([] { return TCalcThread::RunningCount() == 0; }, 30000));
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
  EXPECT_EQ(Value(QStringLiteral("SELECT string_agg(i_id_file_type::text, ',') FROM sh_computing.tbl_kv_files "
                                 "WHERE id_user = '%1' AND name = 'Склад (Экспорт из FDS)'")
                    .arg(FUser)),
            "3");
}

// The drawing's fire-plane button is a plain button that draws the rectangle.
TEST_F(FdsEditor, FirePlaneButtonDrawsARectangle) {
  TFr_kv_FdsModelEdit* editor = Open(NewCalculation(QStringLiteral("Склад"), false));
  ASSERT_NE(editor, nullptr);
  FCalc->SetEditMode(true);
  editor->Tabs->setCurrentWidget(editor->TabMap);
  QApplication::processEvents();
  Tfr_kv_PolMapView2D* view = editor->View2D;
  QToolButton* button = view->BtnAddFirePlane;
  EXPECT_EQ(button->menu(), nullptr);
  EXPECT_EQ(button->defaultAction(), view->ActAddFirePlaneRect);
  EXPECT_EQ(button->toolTip(), "Добавить плоскость пожара");
  ASSERT_TRUE(button->isVisible());
  QTest::mouseClick(button, Qt::LeftButton);
  QApplication::processEvents();
  auto* command = dynamic_cast<TkvPolAddFirePlaneCommand*>(view->GetGraphicCommand());
  ASSERT_NE(command, nullptr);
  EXPECT_TRUE(command->GetRectMode());
  view->EndCommand();
}

}  // namespace fdseditor_test

namespace fdseditor_test {

// The editor of a waiting calculation with its FDS menu open, at the stored form's size.
TEST_F(FdsEditor, MenuPicture) {
  TFr_kv_FdsModelEdit* editor = Open(NewCalculation(QStringLiteral("Склад"), true));
  ASSERT_NE(editor, nullptr);
  editor->resize(KvScaled(TFr_kv_PolModelEdit::FormWidth), KvScaled(TFr_kv_PolModelEdit::FormHeight));
  QApplication::processEvents();
  QMenu* menu = PopUp(editor->BtnFDSMenu, editor->FDSMenu);
  ASSERT_NE(menu, nullptr);
  QImage picture = kvtest::Snapshot(editor);
  {
    QPainter painter(&picture);
    painter.drawImage(editor->mapFromGlobal(menu->pos()), kvtest::Snapshot(menu));
  }
  menu->close();
  kvtest::ImageTolerance tolerance;
  // the status date is the start's
  tolerance.Ignored << QRect(editor->StatusDate->mapTo(editor, QPoint(0, 0)), editor->StatusDate->size());
  EXPECT_TRUE(kvtest::CompareWithReference(picture, QStringLiteral("fdseditor_menu"), tolerance));
}

}  // namespace fdseditor_test
