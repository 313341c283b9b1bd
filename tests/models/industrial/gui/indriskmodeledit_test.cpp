// The industrial-risk calculation editor on a calculation of its own (no load): values
// shown and stored in the editors' units, the computed and halved boxes, the risks, the
// errors tab with its count, the error dialog's levels for save and start, the go-to of
// an entry whose position is gone, and the status panel painted without the event loop.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <memory>

#include "core/kv_errorlist.h"
#include "models/industrial/gui/kv_fr_indpositions.h"
#include "models/industrial/gui/kv_fr_indriskmodeledit.h"
#include "models/industrial/kv_indcalculation.h"
#include "models/industrial/kv_indobjdistances.h"
#include "models/industrial/kv_indpositions.h"
#include "shell/workdir/kv_test_workdir.h"
#include "ui/kv_errorsview.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_combobox.h"
#include "ui/kv_fr_dbtableview.h"
#include "ui/kv_fr_errorstable.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_fr_titledwrappers.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_gridview.h"

namespace indriskmodeledit_test {

// Each test gets its own calculation and its own editor. Tests write fields of the calculation
// directly, so values set before Bind() are picked up when the editor takes the calculation, and
// values set later need a DataLoaded() call to reach the boxes. Going the other way, typed text
// reaches the calculation through SaveToCalculation().
class IndEditor : public kvtest::WorkDirTest {
protected:
  void SetUp() override {
    WorkDirTest::SetUp();
    // A skip or a fatal failure in the base SetUp only returns from that function, so it has to be
    // asked for here; otherwise the calculation would be built on a setup that did not finish.
    if (IsSkipped() || HasFatalFailure()) return;
    FCalc = std::make_unique<T_kv_IndastrialRiskCalculation>();
    FCalc->SetConnection(FConnection.get());
    FCalc->SetName(QStringLiteral("Склад ГСМ"));
    // With the name and this wind speed set, the empty plan's remark is the only finding of a
    // fresh calculation. The tests that count errors start from that single entry.
    FCalc->AverageWindSpeed = 3.0;
    FEdit = std::make_unique<TFr_kv_IndastrialRiskModelEdit>();
    FEdit->resize(900, 700);
  }
  // The editor goes first because it was given a raw pointer to the calculation, and both go
  // before the base class takes down the connection. gtest runs TearDown after a skipped SetUp
  // too; resetting the empty pointers then does nothing.
  void TearDown() override {
    FEdit.reset();
    FCalc.reset();
    WorkDirTest::TearDown();
  }
  // The calculation is made ready before the editor gets it, and edit mode is switched last, on a
  // window already exposed. The ASSERT leaves only this helper: if the window does not come up,
  // edit mode stays unset and the test body still continues.
  void Bind(bool editing) {
    FCalc->SetState(csReady);
    FEdit->SetCalculation(FCalc.get());
    FEdit->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FEdit.get()));
    FCalc->SetEditMode(editing);
  }
  // Types as the user does: everything selected, then the keys.
  static void Type(TFr_kv_Edit* editor, const QString& text) {
    // Delete clears the field even when the text to type is empty, since keyClicks sends nothing
    // for an empty string. The keys arrive one by one, so the editor's handlers see each step:
    // "25" passes through an empty field and "2" first.
    QLineEdit* edit = editor->Edit();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
  }
  static void Click(QCheckBox* box) {
    ASSERT_TRUE(box->isVisible()) << box->objectName().toStdString();
    // The click goes near the left edge, where the indicator is. A check box reacts only on its
    // indicator and label, so the middle of a stretched box could be dead space.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
  }
  T_kv_Position* AddPosition(const QString& name, double hours) {
    // The plan is opened on the first call only; later calls just add to it. The returned pointer
    // serves the tests for comparing owners and must not be used once the position is deleted.
    if (!FCalc->Positions()->GetActive()) FCalc->Positions()->Open(true);
    auto* position = static_cast<T_kv_Position*>(FCalc->Positions()->AddItem(false, nullptr));
    position->Name = name;
    position->ShiftHours = hours;
    position->ShiftsPerYear = 250.0;
    return position;
  }
  // The user double-clicks the entry's row in the errors tab.
  void DoubleClickEntry(TkvError* entry) {
    // The errors page must be in front before the cell's place is measured and clicked.
    FEdit->ShowPage(FEdit->TabErrors);
    T_kv_ErrorsView* view = FEdit->ErrorsView->GetErrorsView();
    for (int i = 0; i < view->Items()->Count(); ++i)
      if (static_cast<TErrorItem*>(view->Items()->GetItem(i))->Error.Get() == entry) {
        // Row 0 of CellRect is the header, so entry 0 sits in grid row 1. The rectangle is in the
        // view's coordinates while the event goes to the viewport, hence the subtraction of the
        // viewport's origin.
        const QPoint at = view->CellRect(1, i + 1).center() - view->viewport()->geometry().topLeft();
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
        return;
      }
    // Reached only if no row refers to this entry. It marks the test as failed but does not stop
    // it.
    ADD_FAILURE() << "no row of the entry";
  }
  int TabIndex(QWidget* page) const { return FEdit->Tabs->indexOf(page); }

  // Declared before the editor, so that even without TearDown the editor would be destroyed first.
  std::unique_ptr<T_kv_IndastrialRiskCalculation> FCalc;
  std::unique_ptr<TFr_kv_IndastrialRiskModelEdit> FEdit;
};

// ---- values in the editors' units

TEST_F(IndEditor, StoredValuesShowInTheEditorsUnitsAndTheClassOutsideTheListShowsI) {
  // The calm share is shown in percent (0.5 gives 50) and the viscosity in millionths (1.513e-5 /
  // 1e-6 = 15.13). The class is a zero-based index into the Roman numerals, so 2 is III and 3 is
  // IV, while 7 and -1 both fall back to I. A null viscosity gives an empty box, whereas a calm
  // share of 0 gives "0".
  struct Case {
    const char* What;
    double Calm;
    kvDouble Viscosity;
    int Encumber;
    const char* CalmText;
    const char* ViscosityText;
    const char* ClassText;
  } cases[] = {
      {"half calm", 0.5, kvDouble(1.513e-5), 2, "50", "15.13", "III"},
      {"no viscosity", 0.25, kvDouble(), 3, "25", "", "IV"},
      {"class above the list", 1.0, kvDouble(2e-5), 7, "100", "20", "I"},
      {"class below the list", 0.0, kvDouble(1.5e-5), -1, "0", "15", "I"},
  };
  Bind(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    FCalc->CalmProbability = c.Calm;
    FCalc->AirKinematicViscosity = c.Viscosity;
    FCalc->EncumberClass = c.Encumber;
    // The fields were written behind the editor's back; this call copies them into the boxes.
    FEdit->DataLoaded();
    EXPECT_EQ(FEdit->CalmProbability->GetText(), QString::fromUtf8(c.CalmText));
    EXPECT_EQ(FEdit->AirKinematicViscosity->GetText(), QString::fromUtf8(c.ViscosityText));
    EXPECT_EQ(FEdit->EncumberClass->ComboBox()->currentText(), QString::fromUtf8(c.ClassText));
    // Saving straight after loading must return what was stored. A null has to come back as null
    // and not as zero, and the tolerance allows for the scaling by a million in both directions.
    FEdit->SaveToCalculation();
    EXPECT_EQ(FCalc->AirKinematicViscosity.IsNull(), c.Viscosity.IsNull());
    if (!c.Viscosity.IsNull()) {
      EXPECT_NEAR(FCalc->AirKinematicViscosity.Value(), c.Viscosity.Value(), 1e-12);
    }
  }
}

TEST_F(IndEditor, TypedCalmPercentStoresTheFractionAndAboveAHundredIsRefused) {
  Bind(true);
  FEdit->ShowPage(FEdit->TabCalcMainParams);
  Type(FEdit->CalmProbability, QStringLiteral("100"));
  FEdit->SaveToCalculation();
  EXPECT_DOUBLE_EQ(FCalc->CalmProbability.Value(), 1.0);
  // The count is taken relative to what is already there, such as the empty plan's remark. Exactly
  // one more entry also means that the new check does not list the earlier findings twice.
  const int before = FCalc->Errors()->Count();
  Type(FEdit->CalmProbability, QStringLiteral("101"));
  // No answer to a dialog is queued here, so the check has to run without opening one; a modal
  // dialog would block the test.
  FEdit->CheckErrors(false, 4);
  EXPECT_EQ(FCalc->Errors()->Count(), before + 1);
  bool found = false;
  // The entry's place in the list is not fixed, so all of them are searched for the one that
  // points at the calm editor.
  for (int i = 0; i < FCalc->Errors()->Count(); ++i)
    found = found || FCalc->Errors()->GetItem(i)->Control() == FEdit->CalmProbability;
  EXPECT_TRUE(found);
}

TEST_F(IndEditor, HalvingTheJetProbabilityGivesHalfBackAndAStoredHalfTicksTheBox) {
  Bind(true);
  FEdit->ShowPage(FEdit->TabRiskSettings);
  TkvIndHalvedEdit* jet = FEdit->HorizontalJetProbability;
  // The arithmetic below rests on a new calculation's 0.67: ticked gives 0.67 / 2 = 0.335, and
  // unticked gives 0.67 again.
  ASSERT_EQ(jet->GetText(), QStringLiteral("0.67"));
  Click(jet->CheckBox2());
  EXPECT_EQ(jet->GetText(), QStringLiteral("0.335"));
  Click(jet->CheckBox2());
  EXPECT_EQ(jet->GetText(), QStringLiteral("0.67"));

  // Only the number is written, not the tick. The box therefore has to be derived from the value
  // on loading: 0.335 ticks it and 0.67 clears it.
  FCalc->HorizontalJetProbability = 0.335;
  FEdit->DataLoaded();
  EXPECT_TRUE(jet->IsChecked2());
  EXPECT_EQ(jet->GetText(), QStringLiteral("0.335"));
  FCalc->HorizontalJetProbability = 0.67;
  FEdit->DataLoaded();
  EXPECT_FALSE(jet->IsChecked2());
}

// A new calculation's temperatures are its defaults, so each default box shows ticked, and
// ticking it after an edit gives back that editor's own default (37 °C outside, 20 °C design).
TEST_F(IndEditor, EachTemperatureDefaultsToItsOwnValue) {
  Bind(true);
  FEdit->ShowPage(FEdit->TabCalcMainParams);
  struct Case {
    const char* What;
    TkvIndTemperatureEdit* Editor;
    double Default;
  } cases[] = {{"outside maximum", FEdit->MaxTemperature, 37.0}, {"design", FEdit->Temperature, 20.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_NEAR(c.Editor->DefaultTemperature().Value(), c.Default, 1e-9);
    EXPECT_TRUE(c.Editor->CheckBox()->isChecked());
    // 25 is neither default, so typing it must clear the tick. The click then sets the tick again
    // and puts the default back, for the design temperature 25 to 20.
    Type(c.Editor, QStringLiteral("25"));
    EXPECT_FALSE(c.Editor->CheckBox()->isChecked());
    Click(c.Editor->CheckBox());
    EXPECT_NEAR(c.Editor->GetCelsius().Value(), c.Default, 1e-9);
  }
}

// Everything is stored before Bind(), so that binding itself is the load under test. The stored
// viscosity and conductivity deliberately disagree with 37 °C: a recalculation on loading would
// replace the "10" and "0.5" expected below.
TEST_F(IndEditor, TemperatureRecomputesTickedBoxesTypingClearsThemAndLoadingNeverRecomputes) {
  FCalc->UseCascades = true;
  FCalc->CalculateAirKinematicViscosity = true;
  FCalc->CalculateAirHeatConductivity = true;
  FCalc->AirKinematicViscosity = 1e-5;  // not what 37 °C gives
  FCalc->AirHeatConductivity = 0.5;
  FCalc->Temperature = 37.0;
  Bind(true);
  FEdit->ShowPage(FEdit->TabCalcMainParams);
  // The cascades flag set above makes this panel visible. The typing below goes to editors that
  // need it shown.
  ASSERT_TRUE(FEdit->MainParamsPanel->isVisible());
  EXPECT_EQ(FEdit->AirKinematicViscosity->GetText(), QStringLiteral("10"));
  EXPECT_EQ(FEdit->AirHeatConductivity->GetText(), QStringLiteral("0.5"));
  EXPECT_TRUE(FEdit->AirKinematicViscosity->IsChecked());

  Type(FEdit->Temperature, QStringLiteral("20"));
  // The box holds millionths, so the formula's result is divided by 1e-6 before the comparison.
  // The conductivity below has no such factor.
  EXPECT_NEAR(FEdit->AirKinematicViscosity->GetDouble().Value(), CalcAirKinematicViscosity(20) / 1e-6, 1e-9);
  EXPECT_NEAR(FEdit->AirHeatConductivity->GetDouble().Value(), CalcAirHeatConductivity(20), 1e-12);
  EXPECT_TRUE(FEdit->AirKinematicViscosity->IsChecked());

  // A typed value takes over from the formula for this editor alone; the conductivity keeps its
  // tick. That is why the change to 30 below moves the conductivity and leaves 16 standing.
  Type(FEdit->AirKinematicViscosity, QStringLiteral("16"));
  EXPECT_FALSE(FEdit->AirKinematicViscosity->IsChecked());
  EXPECT_TRUE(FEdit->AirHeatConductivity->IsChecked());
  Type(FEdit->Temperature, QStringLiteral("30"));
  EXPECT_EQ(FEdit->AirKinematicViscosity->GetText(), QStringLiteral("16"));
  EXPECT_NEAR(FEdit->AirHeatConductivity->GetDouble().Value(), CalcAirHeatConductivity(30), 1e-12);
}

TEST_F(IndEditor, CascadesOrGasShowTheExtraParametersAndTheRisksOnlyWithARisk) {
  Bind(true);
  FEdit->ShowPage(FEdit->TabCalcMainParams);
  EXPECT_FALSE(FEdit->MainParamsPanel->isVisible());
  // Each box is ticked and cleared before the next one is tried, so the panel appears for either
  // box alone and neither hides a failure of the other.
  for (TFr_kv_CheckBox* box : {FEdit->UseCascades, FEdit->HasLiquefiedGas}) {
    Click(box->CheckBox());
    EXPECT_TRUE(FEdit->MainParamsPanel->isVisible());
    Click(box->CheckBox());
    EXPECT_FALSE(FEdit->MainParamsPanel->isVisible());
  }
  FEdit->ShowPage(FEdit->TabRiskSettings);
  EXPECT_FALSE(FEdit->RiskPanel->isVisible());
  // The risk panel depends on a stored result, not on a switch, and shows only after the reload.
  // The value stays read-only although the calculation is in edit mode.
  FCalc->SocialRisk = 2e-7;
  FEdit->DataLoaded();
  EXPECT_TRUE(FEdit->RiskPanel->isVisible());
  EXPECT_TRUE(FEdit->SocialRisk->GetReadOnly());
}

// ---- errors

TEST_F(IndEditor, ErrorsTabCountsTheEntriesAndHidesWithoutEditOrEntries) {
  Bind(false);
  // an empty plan always leaves its remark
  EXPECT_EQ(FCalc->Errors()->Count(), 1);
  // One entry is enough to show the tab outside edit mode. It hides only when both are absent, as
  // at the end of this test.
  EXPECT_TRUE(FEdit->IsPageVisible(FEdit->TabErrors));
  FCalc->SetEditMode(true);
  FEdit->ShowPage(FEdit->TabCalculationInfo);
  Type(FEdit->CalcName, QString());
  AddPosition(QStringLiteral("Оператор"), 8);
  FEdit->ErrorsView->ActRefresh->trigger();
  // The calculation's list, the number in the tab's caption and the rows of the view have to agree
  // after a refresh.
  ASSERT_EQ(FCalc->Errors()->Count(), 3);
  EXPECT_EQ(FEdit->Tabs->tabText(TabIndex(FEdit->TabErrors)), QStringLiteral("Ошибки (3)"));
  EXPECT_EQ(FEdit->ErrorsView->GetErrorsView()->Items()->Count(), 3);

  FCalc->SetEditMode(false);
  FCalc->Errors()->Clear();
  // The list was cleared directly, so the tab is brought in line by hand.
  FEdit->UpdateErrorsTab();
  EXPECT_FALSE(FEdit->IsPageVisible(FEdit->TabErrors));
  // At zero entries the caption carries no number. The page still has an index here, so it is
  // hidden and not taken out of the tab widget.
  EXPECT_EQ(FEdit->Tabs->tabText(TabIndex(FEdit->TabErrors)), QStringLiteral("Ошибки"));
}

// A load clears the calculation's error list first (the framework's order: clear, then the
// loading state); the view then shows no entry, and painting it touches none of the freed ones.
TEST_F(IndEditor, ALoadEmptiesTheErrorsViewBeforeItPaintsAgain) {
  Bind(false);
  FEdit->ShowPage(FEdit->TabErrors);
  T_kv_ErrorsView* view = FEdit->ErrorsView->GetErrorsView();
  // Without at least one row beforehand, the empty view below would prove nothing.
  ASSERT_GT(view->Items()->Count(), 0);
  FCalc->ClearData();
  FCalc->SetState(csLoading);
  EXPECT_EQ(view->Items()->Count(), 0);
  // repaint() paints inside the call, while update() would only queue it, so a row still pointing
  // at a freed entry would be touched right here.
  view->viewport()->repaint();
  FCalc->SetState(csReady);
}

// The dialog is answered by closing it; what it offered is recorded.
struct TDialogSeen {
  // Stays false when no error dialog was up, which tells "no dialog" from "a dialog without the
  // continue button".
  bool Shown = false;
  bool ContinueOffered = false;
  QString Message;
};

// Call this before the code that opens the dialog: that code blocks in the dialog's own event
// loop, and the timer fires inside it. The result is written through a reference, so the caller's
// record must live until then.
void AnswerErrorDialog(TDialogSeen& seen, bool goOn) {
  QTimer::singleShot(0, [&seen, goOn] {
    auto* dialog = qobject_cast<TKv_ErrorDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    seen.Shown = true;
    // Read before the click, because closing the dialog hides the button as well.
    seen.ContinueOffered = dialog->BtnContinue->isVisible();
    seen.Message = dialog->MessageLabel->text();
    // Continue is clicked only when it is offered. In the other cases the close button ends the
    // dialog, so the blocked caller gets control back.
    QTest::mouseClick(goOn && seen.ContinueOffered ? dialog->BtnContinue : dialog->CloseBtn, Qt::LeftButton);
  });
}

TEST_F(IndEditor, SaveGoesOnOverWarningsStartOnlyOverRemarksAndErrorsStopBoth) {
  // Going on is offered while the worst finding does not exceed the limit passed to CheckErrors, 2
  // for start and 3 for save. A warning (3) thus stops a start but not a save, an error (4) stops
  // both, and the plan's remark stops neither.
  struct Case {
    const char* What;
    int Level;  // of the one finding besides the empty plan's remark; 0 none
    bool Start;
    bool Offered;
  } cases[] = {
      {"start over a remark", 0, true, true},      {"save over a remark", 0, false, true},
      {"start over a warning", 3, true, false},    {"save over a warning", 3, false, true},
      {"start over an error", 4, true, false},     {"save over an error", 4, false, false},
  };
  Bind(true);
  FEdit->ShowPage(FEdit->TabCalcMainParams);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // a wind speed out of its range stands for the finding of the level
    FEdit->AverageWindSpeed->SetErrorLevel(TErrorLevel(c.Level == 0 ? 3 : c.Level));
    // Level 0 types a valid speed, so the level set above has nothing to apply to and only the
    // remark is left. Each case sets both level and text, so nothing carries over from the case
    // before.
    Type(FEdit->AverageWindSpeed, c.Level == 0 ? QStringLiteral("3") : QStringLiteral("-5"));
    TDialogSeen seen;
    AnswerErrorDialog(seen, true);
    const bool goOn = FEdit->CheckErrors(true, c.Start ? 2 : 3);
    EXPECT_TRUE(seen.Shown);
    EXPECT_EQ(seen.ContinueOffered, c.Offered);
    EXPECT_EQ(goOn, c.Offered);
    // The message follows the finding, not the outcome: a start refused over a warning still shows
    // the text for remarks.
    EXPECT_EQ(seen.Message, c.Level == 4 ? TFr_kv_IndastrialRiskModelEdit::BlockingErrors
                                         : TFr_kv_IndastrialRiskModelEdit::Remarks);
  }
}

TEST_F(IndEditor, AnEntryGoesToItsPositionAndDoesNothingOnceThePositionIsDeleted) {
  T_kv_Position* kept = AddPosition(QStringLiteral("Оператор"), 8);
  T_kv_Position* gone = AddPosition(QStringLiteral("Слесарь"), 8);
  Bind(true);
  FEdit->ErrorsView->ActRefresh->trigger();
  TkvErrorList* errors = FCalc->Errors();
  TkvError* keptEntry = nullptr;
  TkvError* goneEntry = nullptr;
  for (int i = 0; i < errors->Count(); ++i) {
    if (errors->GetItem(i)->OwnerObject() == kept) keptEntry = errors->GetItem(i);
    if (errors->GetItem(i)->OwnerObject() == gone) goneEntry = errors->GetItem(i);
  }
  ASSERT_TRUE(keptEntry && goneEntry);
  // The list is not refreshed after the deletion, so the entry stays in it with its owner gone.
  // From here on that position's pointer is not used.
  ASSERT_TRUE(FCalc->Positions()->DeleteItem(gone, false));

  // the stale entry leads nowhere
  DoubleClickEntry(goneEntry);
  EXPECT_EQ(FEdit->Tabs->currentWidget(), FEdit->TabErrors);

  // The same gesture on a live entry does change the page, which shows that the double-click above
  // reached its row and was ignored for the right reason.
  DoubleClickEntry(keptEntry);
  EXPECT_EQ(FEdit->Tabs->currentWidget(), FEdit->TabPositions);
  EXPECT_EQ(FEdit->Positions->CurrentPosition(), kept);
}

// ---- status

TEST_F(IndEditor, ProgressAndStatePaintAtOnceWithoutRunningQueuedCalls) {
  Bind(false);
  bool ran = false;
  // A probe: it would run as soon as anything processed the event queue, so it reveals whether the
  // panel was painted by spinning the loop.
  QMetaObject::invokeMethod(qApp, [&ran] { ran = true; }, Qt::QueuedConnection);
  FEdit->StateChanged(csLoading);
  ASSERT_TRUE(FEdit->LoadingPanel());
  EXPECT_EQ(FEdit->LoadingPanel()->TitleLabel->text(), QStringLiteral("Загрузка расчёта"));
  FEdit->ShowProgress(QStringLiteral("Загружаем справочник"), QStringLiteral("Литература"));
  EXPECT_EQ(FEdit->LoadingPanel()->Text->text(), QStringLiteral("Загружаем справочник: Литература"));
  // With an empty first part the colon is dropped as well, leaving the second part alone.
  FEdit->ShowProgress(QString(), QStringLiteral("Схема"));
  EXPECT_EQ(FEdit->LoadingPanel()->Text->text(), QStringLiteral("Схема"));
  FEdit->StateChanged(csSaving);
  EXPECT_EQ(FEdit->LoadingPanel()->TitleLabel->text(), QStringLiteral("Сохранение расчёта"));
  EXPECT_FALSE(ran);
  // Ready removes the panel, so its pointer is asked for anew each time and not kept.
  FEdit->StateChanged(csReady);
  EXPECT_FALSE(FEdit->LoadingPanel());
  // Shows that the probe really was waiting; otherwise its false above would say nothing.
  QCoreApplication::processEvents();
  EXPECT_TRUE(ran);
}

}  // namespace indriskmodeledit_test
