// The industrial-risk kind through the working directory, registered by the program's own
// install function: the insert menu by the user's rights; a new calculation created, saved
// over its remark, reopened, edited, reloaded after the question and started (the status
// and the three risks reaching the editor); the demo site (copied into the user's folder)
// opened in the background with its distance matrix and its findings, a start refused over
// its errors; both demo sites clean enough to save and start; a copy pasted into another
// folder; the computed demo site with its results, a report that downloads and a new order
// from its reports tab; a site shared read-only; the catalogue frames of the main menu; the
// main tabs as pictures.

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUuid>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QComboBox>
#include <QTest>

#include "calc/kv_calcthread.h"
#include "core/kv_errorlist.h"
#include "models/industrial/gui/kv_fr_indobjectsdistance.h"
#include "models/industrial/gui/kv_fr_indriskmodeledit.h"
#include "models/industrial/gui/kv_indgui_testutil.h"
#include "models/industrial/gui/kv_indworkdir_fixture.h"
#include "models/industrial/gui/kv_industrialgui.h"
#include "models/industrial/kv_indcalculation.h"
#include "models/industrial/kv_indmap.h"
#include "models/industrial/kv_indpositions.h"
#include "models/industrial/kv_indplan_testutil.h"
#include "support/kv_test_env.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "shell/plugin/kv_calckinds.h"
#include "shell/plugin/kv_framefactory.h"
#include "shell/workdir/kv_test_workdir.h"
#include "shell/workdir/u_fr_files_shared.h"
#include "support/kv_test_download.h"
#include "support/kv_test_widgets.h"
#include "support/kv_web_stub.h"
#include "calc/gui/kv_fr_reportitemedit.h"
#include "calc/gui/kv_fr_reportstableview.h"
#include "calc/kv_reportorders.h"
#include "core/kv_application.h"
#include "ui/kv_errorsview.h"
#include "ui/kv_f_dbdialog.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_fr_errorstable.h"
#include "models/industrial/gui/kv_fr_indpositions.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_fr_titledwrappers.h"
#include "ui/kv_stringgrid.h"

namespace indworkdir_test {

using kvindguitest::TModalSteps;

const QString DemoDone = QStringLiteral("0151367f-a6dd-41e1-bec2-151ecd085b60");
const QString DemoFresh = QStringLiteral("df000000-0000-4000-8000-000000000084");

// The web stand-in as the program's server, downloads kept in a folder of their own and
// nothing opened; all put back when it goes.
class TWebServed {
public:
  explicit TWebServed(const kvtest::DbParams& params) : FStub(params) {
    if (!FStub.Start(&FError)) return;
    FServer = KvApplication()->ServerURL();
    KvApplication()->SetServerURL(FStub.BaseUrl());
    FOldCache = SetHttpDownloadCacheFolder(FCache.path() + QLatin1Char('/'));
    FOldOpen = SetHttpDownloadOpenFolder(FCache.path() + QStringLiteral("/open/"));
    FOldOpener = SetHttpDownloadOpener([](const QString&) { return true; });
    FStarted = true;
  }
  ~TWebServed() {
    if (!FStarted) return;
    SetHttpDownloadOpener(FOldOpener);
    SetHttpDownloadCacheFolder(FOldCache);
    SetHttpDownloadOpenFolder(FOldOpen);
    KvApplication()->SetServerURL(FServer);
  }
  bool Started() const { return FStarted; }
  const QString& Error() const { return FError; }
  QString BaseUrl() const { return FStub.BaseUrl(); }

private:
  kvtest::WebStub FStub;
  QTemporaryDir FCache;
  QString FError, FServer, FOldCache, FOldOpen;
  TkvFileOpener FOldOpener;
  bool FStarted = false;
};

class IndWorkDir : public kvindguitest::TIndWorkDirTest {
protected:
  void PrepareFonts() override { kvindplantest::EnsureFontManager(); }
  // The computed site copied into the user's folder as the server copies files: its
  // inputs, no results.
  QString CopyOfDemo(const QString& name) {
    return QString::fromStdString(Sql(QStringLiteral("SELECT sh_computing.fnw_files_copy('%1', '127.0.0.1', '%2', 7, "
                                                     "'%3', '%4')")
                                          .arg(FUser, FDemoIds.value(DemoDone), FSub, name)));
  }
  static QString Entries(TkvCalculation* calc) {
    QStringList out;
    for (int i = 0; i < calc->Errors()->Count(); ++i)
      out << QString::number(calc->Errors()->GetItem(i)->Level()) + QLatin1Char(' ') +
                 calc->Errors()->GetItem(i)->SectionText() + QStringLiteral(": ") + calc->Errors()->GetItem(i)->Text();
    return out.join(QLatin1Char('\n'));
  }
  static void Type(TFr_kv_Edit* editor, const QString& text) {
    editor->Edit()->setFocus();
    editor->Edit()->selectAll();
    QTest::keyClick(editor->Edit(), Qt::Key_Delete);
    // the test library types Latin keys only; other letters come as an input method's
    bool latin = true;
    for (QChar c : text) latin = latin && c.unicode() < 128;
    if (latin)
      QTest::keyClicks(editor->Edit(), text);
    else
      editor->Edit()->insert(text);
  }
  // The error dialog answered with "Продолжить" when offered (else closed); what it offered.
  static TModalSteps::TStep Continue(bool* offered) {
    return [offered](QWidget* w) {
      auto* dialog = qobject_cast<TKv_ErrorDialog*>(w);
      ASSERT_TRUE(dialog);
      *offered = dialog->BtnContinue->isVisible();
      QTest::mouseClick(*offered ? dialog->BtnContinue : dialog->CloseBtn, Qt::LeftButton);
    };
  }
};

TEST_F(IndWorkDir, InsertMenuOffersTheKindOnlyToAPermittedUser) {
  ASSERT_NE(FindKvCalcKind(7), nullptr);
  EXPECT_EQ(FindKvCalcKind(7)->TypeName, QStringLiteral("TF_CALC_RISK_INDUSTRIAL"));
  EXPECT_EQ(FindKvCalcKind(7)->Caption, QStringLiteral("Vizedav-РП"));
  MakeFrame();
  ASSERT_NE(FFrame->InsertItem(7), nullptr);
  EXPECT_TRUE(FFrame->InsertItem(7)->isVisible());
  FFrame.reset();
  FAccess = std::make_unique<TkvUserAccess>();
  FAccess->SetFileTypeByName(QStringLiteral("TF_FOLDER"));
  KvApplication()->SetUserAccessService(FAccess.get());
  MakeFrame();
  ASSERT_NE(FFrame->InsertItem(7), nullptr);
  EXPECT_FALSE(FFrame->InsertItem(7)->isVisible());
}

TEST_F(IndWorkDir, NewCalculationIsSavedOverItsWarningsAndReopens) {
  MakeFrame();
  Select(FSub);
  ASSERT_TRUE(QTest::qWaitFor([this] { return !FFrame->TimerShowFile->isActive(); }, 3000));
  TkvCalculation* made = FFrame->NewCalc(7, QString());
  ASSERT_NE(made, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([made] { return Settled() && made->State() == csReady; }, 20000));
  ASSERT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
  EXPECT_EQ(made->ParentID(), FSub);
  EXPECT_TRUE(made->Editing());
  auto* editor = dynamic_cast<TFr_kv_IndastrialRiskModelEdit*>(made->Control());
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->EditButtons->isVisible());
  editor->ShowPage(editor->TabCalculationInfo);
  Type(editor->CalcName, QStringLiteral("Котельная №2"));
  editor->ShowPage(editor->TabCalcMainParams);
  Type(editor->AverageWindSpeed, QStringLiteral("4"));
  Type(editor->WindDirection, QStringLiteral("90"));
  // the clutter class is chosen by keys: "I" at first, "III" two steps down
  QComboBox* clutter = editor->EncumberClass->ComboBox();
  EXPECT_EQ(clutter->currentText(), QStringLiteral("I"));
  clutter->setFocus();
  QTest::keyClick(clutter, Qt::Key_Down);
  QTest::keyClick(clutter, Qt::Key_Down);
  ASSERT_EQ(clutter->currentText(), QStringLiteral("III"));
  // the empty plan's remark asks first; the save goes on with "Продолжить"
  bool offered = false;
  {
    TModalSteps steps({Continue(&offered)});
    QTest::mouseClick(editor->EditButtons->bb_yes, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return steps.Done() && Settled() && !made->Editing(); }, 20000));
  }
  EXPECT_TRUE(offered);
  ASSERT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
  const QString id = made->ID();
  // stored, and shown as stored after the save
  EXPECT_EQ(Sql(QStringLiteral("SELECT encumber_class FROM sh_computing_industrial_accident.tbl_calcs_s WHERE id = '%1'")
                    .arg(id)),
            "2");
  EXPECT_EQ(editor->EncumberClass->ComboBox()->currentText(), QStringLiteral("III"));
  EXPECT_EQ(QString::fromStdString(Sql(QStringLiteral("SELECT name || '|' || id_parent FROM sh_computing.tbl_kv_files "
                                                      "WHERE id = '%1'")
                                           .arg(id))),
            QStringLiteral("Котельная №2|") + FSub);
  ASSERT_TRUE(QTest::qWaitFor([&] { return FFrame->SelectedId() == id; }, 5000));

  // opened again from a fresh working directory
  FFrame.reset();
  ASSERT_TRUE(QTest::qWaitFor([] { return Settled(); }, 20000));
  KvApplication()->SetCalculationsService(nullptr);
  FCalcs = std::make_unique<TkvCalcCollection>();
  FCalcs->SetConnection(FConnection.get());
  KvApplication()->SetCalculationsService(FCalcs.get());
  MakeFrame();
  TFr_kv_IndastrialRiskModelEdit* again = Open(id);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->CalcName->GetText(), QStringLiteral("Котельная №2"));
  EXPECT_EQ(again->AverageWindSpeed->GetText(), QStringLiteral("4"));
  EXPECT_EQ(again->EncumberClass->ComboBox()->currentText(), QStringLiteral("III"));
  EXPECT_FALSE(again->Editing());

  T_kv_IndastrialRiskCalculation* calc = again->Calculation();
  // edited: a parameter changed and saved over the remarks; cancelled; reloaded after the question
  again->ActEdit->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Settled() && calc->Editing() && calc->State() == csReady; }, 20000));
  again->ShowPage(again->TabCalcMainParams);
  Type(again->AverageWindSpeed, QStringLiteral("4.5"));
  {
    bool offered = true;
    TModalSteps steps({Continue(&offered)});
    QTest::mouseClick(again->EditButtons->bb_yes, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Settled() && !calc->Editing() && calc->State() == csReady; }, 20000))
        << Entries(calc).toStdString();
  }
  EXPECT_EQ(Sql(QStringLiteral("SELECT average_wind_speed FROM sh_computing_industrial_accident.tbl_calcs_s WHERE id "
                               "= '%1'")
                    .arg(id)),
            "4.5");
  again->ActEdit->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Settled() && calc->Editing() && calc->State() == csReady; }, 20000));
  Type(again->AverageWindSpeed, QStringLiteral("7"));
  FAnswerYes = true;
  again->MenuReloadCalculation->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Settled() && !calc->Editing() && calc->State() == csReady; }, 20000));
  EXPECT_TRUE(FQuestions.contains(TFr_kv_IndastrialRiskModelEdit::ReloadQuestion)) << FQuestions.join('\n').toStdString();
  EXPECT_EQ(again->AverageWindSpeed->GetText(), QStringLiteral("4.5"));

  // started: the status reaches the panel and the three risks come back
  ASSERT_TRUE(again->BtnStartCalculation->isVisible());
  {
    bool offered = false;
    TModalSteps steps({Continue(&offered)});
    QTest::mouseClick(again->BtnStartCalculation, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Settled() && calc->StatusValue() == 3; }, 30000))
        << "status " << calc->StatusValue() << "\n" << Entries(calc).toStdString();
    // the empty plan's remark does not stop a start
    EXPECT_TRUE(offered);
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return Settled() && calc->State() == csReady && !calc->IndividualRisk.IsNull(); },
                              30000));
  EXPECT_TRUE(again->StatusPanel->isVisible());
  QString status;
  calc->GetStatusText(status);
  EXPECT_EQ(again->StatusText->text(), status);
  EXPECT_FALSE(again->BtnStartCalculation->isVisible());
  again->ShowPage(again->TabRiskSettings);
  EXPECT_TRUE(again->RiskPanel->isVisible());
  EXPECT_FALSE(again->IndividualRisk->GetText().isEmpty());
  EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
}


TEST_F(IndWorkDir, DemoSiteOpensInTheBackgroundWithItsMatrixErrorsAndResults) {
  ASSERT_TRUE(LoadDemo());
  // the fitter's minutes no longer fill his shift: an error of his position
  Sql(QStringLiteral("UPDATE sh_computing_industrial_accident.tbl_position_objects_s SET minutes_per_shift = 30 "
                     "WHERE id = '%1'")
          .arg(FDemoIds.value(QStringLiteral("a7840000-0000-4000-8000-0000000000d3"))));
  const QString id = CopyOfDemo(QStringLiteral("Нефтебаза (копия)"));
  ASSERT_FALSE(id.isEmpty());
  MakeFrame();
  bool sawLoading = false;
  TFr_kv_IndastrialRiskModelEdit* editor = Open(id, &sawLoading);
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(sawLoading);
  ASSERT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
  T_kv_IndastrialRiskCalculation* calc = editor->Calculation();
  // the copy: the source's parameters, no results
  EXPECT_EQ(editor->CalcName->GetText(), QStringLiteral("Нефтебаза (копия)"));
  EXPECT_EQ(editor->AverageWindSpeed->GetText(), QStringLiteral("3.2"));
  EXPECT_EQ(editor->AirKinematicViscosity->GetText(), QStringLiteral("15.13"));
  EXPECT_EQ(calc->StatusValue(), 0);
  EXPECT_FALSE(editor->RiskPanel->isVisibleTo(editor));
  EXPECT_EQ(calc->Map()->GetObjectCount(), 9);

  // the matrix of the plan
  editor->Tabs->setCurrentWidget(editor->TabDistances);
  TStringGrid* grid = editor->Distances->Grid;
  ASSERT_TRUE(grid->isVisible());
  EXPECT_EQ(grid->RowCount(), 10);
  EXPECT_EQ(grid->ColCount(), 10);
  EXPECT_EQ(grid->Cells(1, 0), calc->Map()->GetObject(0)->GetDisplayName());
  EXPECT_FALSE(grid->Cells(2, 1).isEmpty());

  // the errors tab counts the site's findings and leads to the position of one
  ASSERT_TRUE(editor->IsPageVisible(editor->TabErrors));
  const int count = calc->Errors()->Count();
  EXPECT_EQ(editor->Tabs->tabText(editor->Tabs->indexOf(editor->TabErrors)), QStringLiteral("Ошибки (%1)").arg(count));
  TkvError* positionEntry = nullptr;
  for (int i = 0; i < count; ++i)
    if (dynamic_cast<T_kv_Position*>(static_cast<TkvDBItem*>(calc->Errors()->GetItem(i)->OwnerObject())))
      positionEntry = calc->Errors()->GetItem(i);
  ASSERT_NE(positionEntry, nullptr);
  editor->Tabs->setCurrentWidget(editor->TabErrors);
  T_kv_ErrorsView* view = editor->ErrorsView->GetErrorsView();
  for (int i = 0; i < view->Items()->Count(); ++i)
    if (static_cast<TErrorItem*>(view->Items()->GetItem(i))->Error.Get() == positionEntry) {
      view->SetTopRow(i + 1);
      QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, kvindguitest::RowPoint(view, i));
    }
  EXPECT_EQ(editor->Tabs->currentWidget(), editor->TabPositions);
  ASSERT_NE(editor->Positions->CurrentPosition(), nullptr);
  EXPECT_EQ(editor->Positions->CurrentPosition()->Name, QStringLiteral("Слесарь-ремонтник"));
  EXPECT_TRUE(editor->Positions->ObjectsView->isVisible());
  EXPECT_TRUE(editor->Positions->LabelUsedMinutes->text().startsWith(QStringLiteral("Минут использовано: ")));
  // a start over the site's errors is refused
  ASSERT_TRUE(editor->BtnStartCalculation->isVisible());
  {
    bool offered = true;
    TModalSteps steps({Continue(&offered)});
    QTest::mouseClick(editor->BtnStartCalculation, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return steps.Done(); }, 10000));
    EXPECT_FALSE(offered);
  }
  EXPECT_EQ(calc->StatusValue(), 0);

  // the computed demo site itself: its status and the three risks
  TFr_kv_IndastrialRiskModelEdit* done = Open(FDemoIds.value(DemoDone));
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(done->Calculation()->StatusValue(), 3);
  EXPECT_TRUE(done->StatusPanel->isVisible());
  EXPECT_FALSE(done->BtnStartCalculation->isVisible());
  EXPECT_TRUE(done->IsPageVisible(done->TabReports));
  done->ShowPage(done->TabRiskSettings);
  EXPECT_TRUE(done->RiskPanel->isVisible());
  EXPECT_FALSE(done->IndividualRisk->GetText().isEmpty());
  EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
}

// Both demo sites, opened by the demo user as they are, hold nothing above a remark; the
// unstarted one is edited, saved and started, and the stand-in computes it.
TEST_F(IndWorkDir, DemoSitesAreSavedAndStartedAsTheyStand) {
  ASSERT_TRUE(LoadDemo());
  MakeFrame();
  {
    TFr_kv_IndastrialRiskModelEdit* done = Open(FDemoIds.value(DemoDone));
    ASSERT_NE(done, nullptr);
    // its remarks are listed with "Продолжить" offered
    bool offered = false;
    TModalSteps steps({Continue(&offered)});
    done->MenuCheckErrors->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return steps.Done(); }, 10000));
    EXPECT_TRUE(offered);
    EXPECT_LE(done->Calculation()->Errors()->MaxLevel(), 2) << Entries(done->Calculation()).toStdString();
  }
  TFr_kv_IndastrialRiskModelEdit* editor = Open(FDemoIds.value(DemoFresh));
  ASSERT_NE(editor, nullptr);
  T_kv_IndastrialRiskCalculation* calc = editor->Calculation();
  editor->ActEdit->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Settled() && calc->Editing() && calc->State() == csReady; }, 20000));
  editor->ShowPage(editor->TabCalcMainParams);
  Type(editor->AverageWindSpeed, QStringLiteral("2.5"));
  {
    // a remark may ask; the save goes on with "Продолжить"
    bool offered = true;
    TModalSteps steps({Continue(&offered)});
    QTest::mouseClick(editor->EditButtons->bb_yes, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Settled() && !calc->Editing() && calc->State() == csReady; }, 20000))
        << Entries(calc).toStdString();
    EXPECT_TRUE(offered);
  }
  EXPECT_LE(calc->Errors()->MaxLevel(), 2) << Entries(calc).toStdString();
  EXPECT_EQ(Sql(QStringLiteral("SELECT average_wind_speed FROM sh_computing_industrial_accident.tbl_calcs_s "
                               "WHERE id = '%1'")
                    .arg(FDemoIds.value(DemoFresh))),
            "2.5");
  // the saved site as the working directory shows it again
  editor = Open(FDemoIds.value(DemoFresh));
  ASSERT_NE(editor, nullptr);
  calc = editor->Calculation();
  ASSERT_TRUE(editor->BtnStartCalculation->isVisible());
  bool offered = true;
  TModalSteps steps({Continue(&offered)});
  QTest::mouseClick(editor->BtnStartCalculation, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Settled() && calc->StatusValue() == 3; }, 30000))
      << Entries(calc).toStdString();
  EXPECT_TRUE(offered);
  EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
}

// The computed demo site copied and pasted into another folder through the working
// directory's own actions: the copy opens with its source's parameters and plan, no results.
TEST_F(IndWorkDir, PastedCopyHasItsSourcesParametersAndNoResults) {
  ASSERT_TRUE(LoadDemo());
  const QString source = FDemoIds.value(DemoDone);
  const QString target = AddRow(QStringLiteral("Копии"), FRoot);
  MakeFrame();
  Select(source);
  ASSERT_TRUE(FFrame->ActDBFileCopy->isEnabled());
  FFrame->ActDBFileCopy->trigger();
  Select(target);
  ASSERT_TRUE(FFrame->ActDBFilePaste->isEnabled());
  FFrame->ActDBFilePaste->trigger();
  ASSERT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
  EXPECT_EQ(FInfos, QStringList{QStringLiteral("Файл успешно скопирован.")});
  const TkvDBFile* pasted = FFrame->SelectedFile();
  ASSERT_NE(pasted, nullptr);
  const QString id = pasted->ID;
  EXPECT_NE(id, source);
  EXPECT_EQ(pasted->GetParentID(), target);
  EXPECT_EQ(pasted->FileType, 7);

  TFr_kv_IndastrialRiskModelEdit* editor = Open(id);
  ASSERT_NE(editor, nullptr);
  T_kv_IndastrialRiskCalculation* calc = editor->Calculation();
  EXPECT_EQ(calc->ID(), id);
  EXPECT_EQ(editor->CalcName->GetText(), QStringLiteral("Нефтебаза на ул. Заводской (копия)"));
  EXPECT_EQ(editor->AverageWindSpeed->GetText(), QStringLiteral("3.2"));
  EXPECT_EQ(editor->AirKinematicViscosity->GetText(), QStringLiteral("15.13"));
  EXPECT_EQ(calc->Map()->GetObjectCount(), 9);
  EXPECT_EQ(calc->Positions()->GetCount(), 2);
  EXPECT_EQ(calc->StatusValue(), 0);
  EXPECT_TRUE(calc->IndividualRisk.IsNull());
  EXPECT_TRUE(editor->BtnStartCalculation->isVisible());
  editor->ShowPage(editor->TabRiskSettings);
  EXPECT_FALSE(editor->RiskPanel->isVisible());
  EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
}

// A colleague's computed site shared with the user to read: it opens in the shared-files
// view read-only, with no start, no edit and no sharing tab.
TEST_F(IndWorkDir, SharedSiteOpensReadOnlyFromTheSharedView) {
  ASSERT_TRUE(LoadDemo());
  const QString id = FDemoIds.value(DemoDone);
  FOther = QUuid::createUuid().toString(QUuid::WithoutBraces);
  Sql(QStringLiteral("INSERT INTO sh_admin.tbl_users (id, login, name) VALUES ('%1', 'ind_%1', 'Коллега')").arg(FOther));
  Sql(QStringLiteral("UPDATE sh_computing.tbl_kv_files SET id_user = '%1' WHERE id = '%2'").arg(FOther, id));
  Sql(QStringLiteral("INSERT INTO sh_computing.tbl_kv_files_shared (id_file, id_user, write) VALUES ('%1', '%2', false)")
          .arg(id, FUser));
  const auto cleanup = qScopeGuard([this] {
    Sql(QStringLiteral("DELETE FROM sh_computing.tbl_kv_files_shared WHERE id_user = '%1'").arg(FUser));
  });
  {
    Tfr_files_shared_ shared;
    shared.resize(1280, 720);
    shared.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shared));
    shared.SelectFile(id);
    ASSERT_EQ(shared.SelectedId(), id);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          auto* e = qobject_cast<TFr_kv_IndastrialRiskModelEdit*>(shared.ShownControl);
          return Settled() && e && e->Calculation() && e->Calculation()->State() == csReady;
        },
        20000));
    auto* editor = qobject_cast<TFr_kv_IndastrialRiskModelEdit*>(shared.ShownControl);
    T_kv_IndastrialRiskCalculation* calc = editor->Calculation();
    EXPECT_TRUE(calc->IsShared());
    EXPECT_FALSE(calc->Editing());
    EXPECT_FALSE(editor->ActEdit->isEnabled());
    EXPECT_FALSE(editor->BtnStartCalculation->isVisible());
    EXPECT_FALSE(editor->IsPageVisible(editor->TabShared));
    EXPECT_TRUE(editor->CalcName->GetReadOnly());
    EXPECT_EQ(calc->StatusValue(), 3);
    ASSERT_TRUE(QTest::qWaitFor([] { return Settled(); }, 20000));
  }
  EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
  Sql(QStringLiteral("UPDATE sh_computing.tbl_kv_files SET id_user = '%1' WHERE id = '%2'").arg(FUser, id));
  Sql(QStringLiteral("DELETE FROM sh_admin.tbl_users WHERE id = '%1'").arg(FOther));
}

// The computed demo site's report order, turned READY by the stand-in's report step, is
// downloaded from the web stand-in (nothing is opened: the opener only records).
TEST_F(IndWorkDir, ComputedSitesReportDownloads) {
  TWebServed stub(FParams);
  if (!stub.Started()) GTEST_SKIP() << stub.Error().toStdString();
  ASSERT_TRUE(LoadDemo());
  MakeFrame();
  TFr_kv_IndastrialRiskModelEdit* editor = Open(FDemoIds.value(DemoDone));
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(editor->IsPageVisible(editor->TabReports));
  editor->Tabs->setCurrentWidget(editor->TabReports);
  TkvTable* orders = editor->Reports->GetTable();
  ASSERT_NE(orders, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([orders] { return orders->GetActive() && orders->GetCount() > 0; }, 5000));
  editor->Reports->LocateId(orders->GetItem(0)->GetID());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        editor->Reports->UpdateActionState();
        if (!editor->Reports->ActDownloadReport->isEnabled()) editor->Reports->ActRefresh->trigger();
        return editor->Reports->ActDownloadReport->isEnabled();
      },
      10000));
  kvtest::TDownloadCatcher downloaded;
  EXPECT_TRUE(editor->Reports->ActDownloadReport->Execute());
  downloaded.Stop();
  EXPECT_EQ(downloaded.State, kvsHttpDownloadLoaded);
  EXPECT_TRUE(downloaded.Url.startsWith(stub.BaseUrl())) << downloaded.Url.toStdString();
}

// A report ordered from the computed site's "Отчёты" tab: the order dialog written as the
// user does, the stand-in's report step turns it READY, and it downloads from the web stand-in.
TEST_F(IndWorkDir, ReportOrderedFromTheEditorTurnsReadyAndDownloads) {
  TWebServed stub(FParams);
  if (!stub.Started()) GTEST_SKIP() << stub.Error().toStdString();
  ASSERT_TRUE(LoadDemo());
  MakeFrame();
  TFr_kv_IndastrialRiskModelEdit* editor = Open(FDemoIds.value(DemoDone));
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(editor->IsPageVisible(editor->TabReports));
  editor->Tabs->setCurrentWidget(editor->TabReports);
  TkvTable* orders = editor->Reports->GetTable();
  ASSERT_NE(orders, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([orders] { return orders->GetActive() && orders->GetCount() > 0; }, 5000));
  const int before = orders->GetCount();

  bool asked = false;
  TModalSteps steps({[&asked](QWidget* w) {
    auto* dialog = qobject_cast<Tkv_DataBaseDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    auto* order = qobject_cast<TFr_kv_ReportItemEdit*>(dialog->Editor());
    ASSERT_NE(order, nullptr);
    asked = true;
    order->EditName->SetText(QStringLiteral("Записка по нефтебазе"));
    dialog->ButtonsYesClick();
  }});
  ASSERT_TRUE(editor->Reports->ActAdd->isEnabled());
  editor->Reports->ActAdd->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return steps.Done(); }, 10000));
  EXPECT_TRUE(asked);
  ASSERT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
  const QString id = QString::fromStdString(
      Sql(QStringLiteral("SELECT id FROM sh_systems.tbl_files_report_options_s WHERE id_file = '%1' AND filename = "
                         "'Записка по нефтебазе'")
              .arg(FDemoIds.value(DemoDone))));
  ASSERT_FALSE(id.isEmpty());
  TkvReport* report = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        editor->Reports->ActRefresh->trigger();
        report = dynamic_cast<TkvReport*>(orders->FindByID(id));
        return report && report->Status() == QStringLiteral("READY");
      },
      10000));
  EXPECT_EQ(orders->GetCount(), before + 1);
  editor->Reports->LocateId(id);
  editor->Reports->UpdateActionState();
  ASSERT_TRUE(editor->Reports->ActDownloadReport->isEnabled());
  kvtest::TDownloadCatcher downloaded;
  EXPECT_TRUE(editor->Reports->ActDownloadReport->Execute());
  downloaded.Stop();
  EXPECT_EQ(downloaded.State, kvsHttpDownloadLoaded);
  EXPECT_TRUE(downloaded.Url.startsWith(stub.BaseUrl())) << downloaded.Url.toStdString();
  EXPECT_TRUE(downloaded.Url.contains(id)) << downloaded.Url.toStdString();
}

// The tabs a user reads first, as pictures against the references.
TEST_F(IndWorkDir, ParametersPositionsMeasuresAndMatrixLookAsTheReferences) {
  ASSERT_TRUE(LoadDemo());
  const QString id = CopyOfDemo(QStringLiteral("Нефтебаза (копия)"));
  MakeFrame();
  TFr_kv_IndastrialRiskModelEdit* editor = Open(id);
  ASSERT_NE(editor, nullptr);
  const struct {
    QWidget* Page;
    const char* Name;
  } pages[] = {{editor->TabCalcMainParams, "ind_editor_parameters"},
               {editor->TabPositions, "ind_editor_positions"},
               {editor->TabActivitys, "ind_editor_measures"},
               {editor->TabDistances, "ind_editor_matrix"}};
  for (const auto& p : pages) {
    SCOPED_TRACE(p.Name);
    editor->ShowPage(p.Page);
    EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(editor), QString::fromLatin1(p.Name)));
  }
}

TEST_F(IndWorkDir, CatalogueMenuItemsOpenTheirFrames) {
  for (const QString& key : {KvIndLiteratureFrameKey, KvIndActivityFrameKey}) {
    SCOPED_TRACE(key.toStdString());
    ASSERT_TRUE(TkvFrameFactory::Instance().Has(key));
    QWidget tab;
    QWidget* frame = TkvFrameFactory::Instance().Make(key, &tab, QStringLiteral("Справочник"));
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(TkvFrameFactory::IsPlaceholder(frame));
  }
}

}  // namespace indworkdir_test
