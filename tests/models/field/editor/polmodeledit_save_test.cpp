// Saving, starting and exporting from the editor's buttons: a finding of level 3 lets a
// save go on but stops a start, a start from status 0 shows the new status, the export to
// FDS makes the named copy, a declined underlay question stops the save with no entry, and
// the longer-fire notice comes above the default time, once per user.

#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>

#include "core/kv_errorlist.h"
#include "graphics/engine/kv_points.h"
#include "kv_poleditor_fixture.h"
#include "support/kv_test_widgets.h"
#include "models/field/drawing/kv_polfloors.h"
#include "models/field/drawing/kv_polimages.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/calc/kv_polmodelparams.h"
#include "models/field/ui/kv_fr_polmodelparams.h"
#include "ui/kv_dialoghelpers.h"
#include "ui/kv_f_standarddialog.h"
#include "ui/kv_fr_checkboxededit.h"
#include "ui/kv_fr_table.h"
#include "calc/kv_calcthread.h"

namespace polmodeledit_save_test {

using kvpoleditortest::kDemoDraft;
using kvpoleditortest::kDemoStore;

class PolEditorSave : public kvpoleditortest::PolEditor {
protected:
  void SetUp() override {
    PolEditor::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(FIniDir.isValid());
    FOldIni = SetKvDialogsIniFileName(FIniDir.filePath(QStringLiteral("dialogs.ini")));
  }
  void TearDown() override {
    if (FIniDir.isValid()) SetKvDialogsIniFileName(FOldIni);
    PolEditor::TearDown();
  }
  static int Highest(TkvErrorList* errors) { return errors->Count() ? errors->MaxLevel() : 0; }

private:
  QTemporaryDir FIniDir;
  QString FOldIni;
};

// Acts on each standard dialog shown while it lives (the notice): ticks its "don't show
// again" box when asked to, then OK. Counts them.
class TNoticeDriver : public QObject {
public:
  explicit TNoticeDriver(bool silence) {
    connect(&FTimer, &QTimer::timeout, this, [this, silence] {
      auto* dialog = qobject_cast<TkvStandartDialog*>(QApplication::activeModalWidget());
      if (!dialog || !dialog->isVisible() || dialog == FLast) return;
      FLast = dialog;
      ++Shown;
      if (auto* box = dialog->findChild<QCheckBox*>()) box->setChecked(silence);
      QTest::mouseClick(dialog->GetYesButton(), Qt::LeftButton);
      if (dialog->isVisible()) dialog->reject();
    });
    FTimer.start(10);
  }
  int Shown = 0;

private:
  QTimer FTimer;
  TkvStandartDialog* FLast = nullptr;
};

TEST_F(PolEditorSave, LevelThreeLetsTheSaveGoOnButNotTheStart) {
  MendDraft(Demo(kDemoDraft));
  TFr_kv_PolModelEdit* editor = Open(Demo(kDemoDraft));
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(BeginEdit());
  TypeSectionTitle(editor);
  EXPECT_TRUE(editor->EditPanel->isVisibleTo(editor));
  EXPECT_FALSE(editor->CalculationPanel->isVisibleTo(editor));
  const QString version = SavedVersion();
  // a finding of level 3: the 3D model reported errors
  Model()->GetMap()->SetError3D(true);
  {
    TErrorDialogClicker clicker(true);
    ASSERT_TRUE(ClickSave(editor));
    ASSERT_EQ(clicker.ContinueOffered, QList<bool>({true}));
  }
  EXPECT_EQ(Highest(FCalc->Errors()), 3);
  EXPECT_FALSE(FCalc->Editing()) << Errors.join('\n').toStdString();
  EXPECT_NE(SavedVersion(), version);
  ASSERT_TRUE(Reload());
  ASSERT_TRUE(Model()->GetMap()->GetError3D());
  // the start with it: the dialog offers no going on, nothing is sent
  ASSERT_TRUE(editor->BtnStartCalculation->isVisible());
  {
    TErrorDialogClicker clicker(true);
    QTest::mouseClick(editor->BtnStartCalculation, Qt::LeftButton);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(clicker.ContinueOffered, QList<bool>({false}));
  }
  EXPECT_EQ(ServerStatus(), "0");
  // without it the notes let the start go on; the frame reads the calculation again and
  // shows the new status
  Model()->GetMap()->SetError3D(false);
  {
    TErrorDialogClicker clicker(true);
    ASSERT_EQ(Model()->GetResults(), nullptr);
    QTest::mouseClick(editor->BtnStartCalculation, Qt::LeftButton);
    // read again with the results bound
    ASSERT_TRUE(WaitEvents(
        [this] { return TCalcThread::RunningCount() == 0 && FCalc->State() == csReady && Model()->GetResults(); }));
    EXPECT_EQ(clicker.ContinueOffered, QList<bool>({true}));
  }
  EXPECT_EQ(ServerStatus(), "3") << Errors.join('\n').toStdString();
  EXPECT_FALSE(editor->BtnStartCalculation->isVisibleTo(editor));
  EXPECT_TRUE(editor->CalcStatusPanel->isVisibleTo(editor));
  EXPECT_EQ(editor->StatusText->text(), "Завершён по достижению критических ОФП во всех помещениях");
  EXPECT_EQ(editor->FireTime->text(), "00:05:00");
  EXPECT_TRUE(Shown(editor, editor->TabNve));
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

TEST_F(PolEditorSave, ExportMakesTheNamedFdsCopy) {
  TFr_kv_PolModelEdit* editor = Open(Demo(kDemoStore));
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(editor->BtnExport->isVisible());
  QTest::mouseClick(editor->BtnExport, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([editor] { return editor->ExportMenu->isVisible(); }, 3000));
  // below the button, at its left edge
  const QPoint corner = editor->BtnExport->mapToGlobal(QPoint(0, editor->BtnExport->height()));
  EXPECT_EQ(editor->ExportMenu->pos().x(), corner.x());
  EXPECT_GE(editor->ExportMenu->pos().y(), corner.y());
  QTest::mouseClick(editor->ExportMenu, Qt::LeftButton, {},
                    editor->ExportMenu->actionGeometry(editor->MenuItemExportToFDS).center());
  ASSERT_TRUE(WaitThreads());
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
  EXPECT_EQ(Value(QStringLiteral("SELECT count(*) FROM sh_computing.tbl_kv_files WHERE id_user = '%1' AND "
                                 "name = 'Склад (Экспорт из полевой)' AND i_id_file_type = 15")
                      .arg(QString::fromStdString(FOwner))),
            "1");
}

TEST_F(PolEditorSave, DeclinedUnderlayQuestionStopsTheSaveWithNoEntry) {
  TFr_kv_PolModelEdit* editor = Open(Demo(kDemoDraft));
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(BeginEdit());
  TkvPolMap* map = Model()->GetMap();
  TkvPolLayer* floor = map->GetFloors()->GetFloor(1);
  ASSERT_NE(floor, nullptr);
  auto* image = static_cast<TkvPolImage*>(map->GetImages()->AddItem());
  image->SetName(QStringLiteral("План второго этажа"));
  image->AddFloor(floor);
  const QString version = SavedVersion();
  AnswerYes = false;
  {
    TErrorDialogClicker clicker(true);
    ASSERT_TRUE(ClickSave(editor));
    EXPECT_TRUE(clicker.ContinueOffered.isEmpty());
  }
  ASSERT_EQ(Questions.size(), 1);
  EXPECT_TRUE(Questions[0].contains(QStringLiteral("План второго этажа (") + floor->GetDisplayName() + ")"))
      << Questions[0].toStdString();
  EXPECT_TRUE(FCalc->Editing());
  EXPECT_EQ(SavedVersion(), version);
  EXPECT_EQ(FCalc->Errors()->Count(), 0);
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

// The default maximum fire time is 300 s: a longer one shows the notice at each save until
// the user silences it; another user still gets it.
TEST_F(PolEditorSave, LongerFireTimeNoticeOncePerUser) {
  TFr_kv_PolModelEdit* editor = Open(Demo(kDemoDraft));
  ASSERT_NE(editor, nullptr);
  const QString first = KvApplication()->Login();
  struct TCase {
    const char* Name;
    QString Login;
    const char* Time;
    bool Silence;
    int Shown;
  };
  const TCase cases[] = {
      {"the default", first, "300", false, 0},
      {"one more, kept", first, "301", false, 1},
      {"again, silenced now", first, "301", true, 1},
      {"silenced", first, "600", false, 0},
      {"another user", QStringLiteral("other_") + first, "301", false, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    KvApplication()->SetLogin(c.Login);
    ASSERT_TRUE(BeginEdit());
    TypeSectionTitle(editor);
    QLineEdit* edit = editor->ParamsEdit->MaxCalcTimeSecond->Edit();
    edit->selectAll();
    QTest::keyClicks(edit, QString::fromLatin1(c.Time));
    ASSERT_EQ(editor->ParamsEdit->MaxCalcTimeSecond->GetText(), QString::fromLatin1(c.Time));
    TNoticeDriver notice(c.Silence);
    TErrorDialogClicker clicker(true);
    ASSERT_TRUE(ClickSave(editor));
    EXPECT_EQ(notice.Shown, c.Shown);
    EXPECT_FALSE(FCalc->Editing()) << Errors.join('\n').toStdString();
    EXPECT_EQ(Value(QStringLiteral("SELECT max_calc_time_second FROM sh_computing_field.tbl_calcs_c WHERE id = '%1'")
                        .arg(FCalc->ID())),
              QString::fromLatin1(c.Time));
  }
  KvApplication()->SetLogin(first);
}

// A frame whose default fire time is 0 never shows the notice.
class TNoLimitEdit : public TFr_kv_PolModelEdit {
protected:
  qint64 FireTimeNoticeLimit() const override { return 0; }
};

TEST_F(PolEditorSave, NoDefaultFireTimeNoNotice) {
  ASSERT_NE(Open(Demo(kDemoDraft)), nullptr);
  auto editor = std::make_unique<TNoLimitEdit>();
  editor->resize(1100, 720);
  editor->SetCalculation(FCalc);
  editor->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
  ASSERT_TRUE(BeginEdit());
  TypeSectionTitle(editor.get());
  QLineEdit* edit = editor->ParamsEdit->MaxCalcTimeSecond->Edit();
  edit->selectAll();
  QTest::keyClicks(edit, QStringLiteral("900"));
  TNoticeDriver notice(false);
  TErrorDialogClicker clicker(true);
  ASSERT_TRUE(ClickSave(editor.get()));
  EXPECT_EQ(notice.Shown, 0);
  EXPECT_FALSE(FCalc->Editing()) << Errors.join('\n').toStdString();
  editor->SetCalculation(nullptr);
}

}  // namespace polmodeledit_save_test

namespace polmodeledit_save_test {

// A start the server holds leaves the calculation running (status 7, no results pages);
// once it finishes, the status the watch reads brings the results: the frame reads the
// calculation again, so the pages come with their data and the times.
TEST_F(PolEditorSave, AWatchedCalculationThatFinishesShowsItsResults) {
  const QString id = Demo(kDemoDraft);
  MendDraft(id);
  Scalar("INSERT INTO sh_computing.tbl_stub_calc_hold (id_calc) VALUES ('" + id.toStdString() + "')");
  TFr_kv_PolModelEdit* editor = Open(id);
  ASSERT_NE(editor, nullptr);
  {
    TErrorDialogClicker clicker(true);
    QTest::mouseClick(editor->BtnStartCalculation, Qt::LeftButton);
    // the frame's own reading after the start is posted: it has begun once events ran
    QTest::qWait(100);
    ASSERT_TRUE(WaitEvents([this] { return TCalcThread::RunningCount() == 0 && FCalc->State() == csReady; }));
  }
  ASSERT_EQ(ServerStatus(), "7") << Errors.join('\n').toStdString();
  EXPECT_EQ(Model()->StatusValue(), 7);
  EXPECT_TRUE(editor->CalcStatusPanel->isVisibleTo(editor));
  EXPECT_FALSE(Shown(editor, editor->TabNve));

  Scalar("DELETE FROM sh_computing.tbl_stub_calc_hold WHERE id_calc = '" + id.toStdString() + "'");
  Scalar("SELECT sh_computing_field.fn_stub_finish('" + id.toStdString() + "')");
  FCalc->WatchStatus(false);
  ASSERT_TRUE(WaitEvents([this, editor] {
    return TCalcThread::RunningCount() == 0 && FCalc->State() == csReady && Model()->GetResults() &&
           Shown(editor, editor->TabNve);
  }));
  EXPECT_EQ(editor->FireTime->text(), "00:05:00");
  ClickTab(editor, editor->TabNve);
  ASSERT_TRUE(WaitEvents([editor] { return editor->CalcDataRes->HasRows(); }));
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

}  // namespace polmodeledit_save_test

namespace polmodeledit_save_test {

// The ventilation's times are checked outside edit mode only: while the user edits, an
// unfinished time is no finding; the check before a start names it.
TEST_F(PolEditorSave, VentilationTimesAreCheckedOutsideEditModeOnly) {
  const QString id = Demo(kDemoDraft);
  MendDraft(id);
  TFr_kv_PolModelEdit* editor = Open(id);
  ASSERT_NE(editor, nullptr);
  const auto timeFindings = [this] {
    QStringList found;
    TkvErrorList* errors = FCalc->Errors();
    for (int i = 0; i < errors->Count(); ++i)
      if ((*errors)[i]->Text().contains(QStringLiteral("противодымной вентиляции"))) found << (*errors)[i]->Text();
    return found;
  };
  const auto breakTimes = [this] {
    TkvPolModelParams* params = Model()->GetParams();
    params->extraction_ventilation_time = 0;
    params->extraction_vent_delay = -1;
  };
  ASSERT_TRUE(BeginEdit());
  breakTimes();
  editor->ExecuteCheckErrors();
  EXPECT_EQ(timeFindings(), QStringList());
  FCalc->CancelEdit();
  ASSERT_TRUE(Settle());
  ASSERT_FALSE(FCalc->Editing());
  breakTimes();
  editor->ExecuteCheckErrors();
  EXPECT_EQ(timeFindings().size(), 1) << timeFindings().join('\n').toStdString();
}

}  // namespace polmodeledit_save_test

namespace polmodeledit_save_test {

// The date of the status change shows with the status the start brings, though the entry's
// stamp the frame was given predates the start (a calculation made in the editor has none).
TEST_F(PolEditorSave, StartShowsTheStatusDateAtOnce) {
  const QString id = Demo(kDemoDraft);
  MendDraft(id);
  Scalar("INSERT INTO sh_computing.tbl_stub_calc_hold (id_calc) VALUES ('" + id.toStdString() + "')");
  TFr_kv_PolModelEdit* editor = Open(id);
  ASSERT_NE(editor, nullptr);
  TCalcChangeDateTime stamps = FCalc->Stamps();
  stamps.Calc.clear();
  FCalc->SetStamps(stamps);
  const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
  {
    TErrorDialogClicker clicker(true);
    QTest::mouseClick(editor->BtnStartCalculation, Qt::LeftButton);
    QTest::qWait(100);
    ASSERT_TRUE(WaitEvents([this] { return TCalcThread::RunningCount() == 0 && FCalc->State() == csReady; }));
  }
  ASSERT_EQ(Model()->StatusValue(), 7) << Errors.join('\n').toStdString();
  ASSERT_TRUE(editor->CalcStatusPanel->isVisibleTo(editor));
  const QDateTime shown = QDateTime::fromString(editor->StatusDate->text(), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
  ASSERT_TRUE(shown.isValid()) << editor->StatusDate->text().toStdString();
  EXPECT_GE(shown, before);
  EXPECT_LE(shown, QDateTime::currentDateTime().addSecs(1));
  EXPECT_TRUE(kvtest::Snapshot(editor->CalculationPanel).save(kvtest::ScreenshotDir() + "/polmodeledit_status_after_start.png"));
  // an older stamp does not put the date back
  stamps.Calc = QStringLiteral("2020-01-02 03:04:05");
  FCalc->SetStamps(stamps);
  FCalc->Reload(true);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(editor->StatusDate->text(), shown.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
  Scalar("DELETE FROM sh_computing.tbl_stub_calc_hold WHERE id_calc = '" + id.toStdString() + "'");
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

}  // namespace polmodeledit_save_test
