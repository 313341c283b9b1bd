// The public-building fire-risk calculator as a user meets it: the hand-computed
// buildings typed and clicked in, the panels each class shows, the scenario table edited
// in its modal editor, the presence-time fit, the frequency and scenario count that stay
// checked, the object kind and scenario names kept through the inputs text, and a stale
// result never taken as the answer.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

#include "expert/gui/esfr_hands.h"
#include "expert/gui/esfr_store_fixture.h"
#include "expert/gui/kv_answerviews.h"
#include "expert/gui/kv_expertgui.h"
#include "expert/gui/kv_fr_esfrcalculatorsocialobject.h"
#include "expert/gui/kv_fr_esfrscenaries.h"
#include "expert/kv_esfrcalculatorconsts.h"
#include "expert/kv_esfrsocialconsts.h"
#include "support/kv_statement_log.h"
#include "support/kv_test_messages.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_f_objectedit.h"
#include "ui/kv_fr_buttonsyesno.h"
#include "ui/kv_fr_checkboxededit.h"
#include "ui/kv_fr_memo.h"
#include "ui/kv_gridview.h"

namespace esfr_social_frame_test {

using namespace esfrtest;
using TCalc = Tfr_kv_EsFRCalculatorSocialObject;

// Tests name a class by its code while the list offers descriptions. The table ends at a row with
// an empty code; an unknown code gives a null string.
QString ClassText(const char16_t* code) {
  for (const kvfr::TkvFRFunctionalClass* row = kvfr::FunctionalClasses; row->Code[0]; ++row)
    if (QString::fromUtf16(row->Code) == QString::fromUtf16(code)) return QString::fromUtf16(row->Description);
  return QString();
}

// Acts on the next modal window once it is up (a timer fires inside its exec()).
void OnModal(std::function<void(QWidget*)> act, int triesLeft = 200) {
  // No delay for the first look, then 10 ms between tries: 200 of them make about 2 seconds before
  // the failure is added. The action is copied into the lambda, as this call returns before the
  // timer fires.
  QTimer::singleShot(triesLeft == 200 ? 0 : 10, [=] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) {
      if (triesLeft > 0)
        OnModal(act, triesLeft - 1);
      else
        ADD_FAILURE() << "no modal window came up";
      return;
    }
    act(modal);
  });
}

// Each test gets a shown calculator at its defaults in Calc. Message boxes are answered by the
// recorder, so none blocks the run, and a test can check that Errors stayed empty.
class EsFRSocialFrame : public ::testing::Test {
protected:
  void SetUp() override {
    // The answerer is in place before the calculator exists and is taken away after it is
    // destroyed, so a message from its construction or destruction is caught too.
    FOldAnswerer = SetKvMessageAnswerer(kvtest::RecordingAnswerer(Errors, Infos, Questions, Yes));
    Calc = MakeCalc();
  }
  void TearDown() override {
    Calc.reset();
    SetKvMessageAnswerer(FOldAnswerer);
  }
  // Also used for a second calculator that reads stored inputs. The window has to be shown because
  // isVisible() is false for a child of a hidden one, and the tests check visibility throughout.
  // EXPECT stands here since ASSERT cannot be used in a function that returns a value.
  static std::unique_ptr<TCalc> MakeCalc() {
    auto calc = std::make_unique<TCalc>();
    calc->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(calc.get()));
    return calc;
  }

  // Ф2.1, museums, the first box of the four systems, 12 hours a day
  void EnterMuseum() { EnterMuseum(Calc.get()); }
  // Takes the calculator as an argument because the answer view test fills one that the view
  // created, not the fixture's own.
  static void EnterMuseum(TCalc* calc) {
    Choose(calc->CFPOItems, ClassText(u"Ф2.1"));
    Choose(calc->ObjectTypeItems, QStringLiteral("Музеи"));
    for (TFr_kv_CheckBox* box : {calc->HasAUPT1, calc->HasSPS1, calc->HasSOUE1, calc->HasPDZ1}) Click(box);
    Type(calc->HoursPerDay, QStringLiteral("12"));
  }
  // Ф1.3, flats, СПС and СОУЭ complying, the three flags
  void EnterFlats() {
    // Presence time is not typed: for this class the risk comes out without it, as the flats test
    // shows.
    Choose(Calc->CFPOItems, ClassText(u"Ф1.3"));
    Choose(Calc->ObjectTypeItems, QStringLiteral("Дома жилые многоквартирные"));
    Click(Calc->HasSPS1);
    Click(Calc->HasSOUE1);
    for (TFr_kv_CheckBox* box : {Calc->FlagDislocation, Calc->FlagNormDocF1_3, Calc->FlagEvacPath}) Click(box);
  }
  // Types a scenario into the editor of the table's first row.
  void EditFirstScenario(const QString& name, const QString& people, const QString& notEvacuated,
                         bool byDoubleClick = false) {
    // Set by the handler through a reference. That is sound because the click or double click
    // below returns only after the modal form has closed, while this frame is still alive.
    bool shown = false;
    OnModal([&](QWidget* modal) {
      // The cast gives null if some other window came up, and the ASSERT then leaves the handler,
      // not the test.
      auto* form = qobject_cast<Tkv_ObjectEditForm*>(modal);
      ASSERT_TRUE(form);
      shown = true;
      EXPECT_EQ(form->windowTitle(), QStringLiteral("Редактирование сценария"));
      auto* editor = qobject_cast<TFr_kv_EsFRCSScenarioEdit*>(form->Frame());
      ASSERT_TRUE(editor);
      Type(editor->NameEdit, name);
      Type(editor->PeopleCount, people);
      Type(editor->PeopleCountNotEvacuated, notEvacuated);
      form->Buttons->BtnYes->click();
    });
    if (byDoubleClick) {
      // The header takes index 0 here, so the first scenario is at index 1. CellRect answers in
      // the grid's coordinates while the event goes to the viewport, hence the viewport's offset
      // is subtracted.
      TkvGridView* grid = Calc->Scenaries->TableControl();
      // the row shows whole below the header: the table is as tall as its rows need
      const QPoint at = grid->CellRect(1, 1).center();
      ASSERT_NE(grid->ItemAt(at.x(), at.y()), nullptr);
      QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at - grid->viewport()->geometry().topLeft());
    } else {
      Click(Calc->Scenaries->BtnEdit);
    }
    EXPECT_TRUE(shown);
  }

  std::unique_ptr<TCalc> Calc;
  QStringList Errors, Infos, Questions;
  bool Yes = true;

private:
  TkvMessageAnswerer FOldAnswerer;
};

TEST_F(EsFRSocialFrame, FreshCalculatorAsksForTheClass) {
  // A calculator without a result answers "0"; the edits show the input error text instead, and
  // the error level is what keeps that "0" from being taken as a risk.
  EXPECT_EQ(Answer(Calc.get()), QStringLiteral("0"));
  EXPECT_EQ(Calc->CFPOItems->GetText(), QStringLiteral("Не определено"));
  EXPECT_EQ(Calc->ObjectTypeItems->GetText(), QStringLiteral("Не определено"));
  EXPECT_EQ(Calc->ObjectKindItems->GetText(), QStringLiteral("Другое"));
  EXPECT_EQ(Calc->SoueType->GetText(), QStringLiteral("I"));
  // The default frequency keeps its written form, "4e-2", and is not turned into 0.04.
  EXPECT_EQ(Calc->FireFrequency->GetText(), QStringLiteral("4e-2"));
  EXPECT_TRUE(Calc->PeUseConst->isChecked());
  EXPECT_FALSE(Calc->PePanel->isVisible());
  for (TFr_kv_CheckBoxedEdit* coof : {Calc->AUPTCoof, Calc->SPSCoof, Calc->SOUECoof, Calc->PDZCoof})
    EXPECT_FALSE(coof->isVisible());
  EXPECT_EQ(Calc->IndividualRiskEdit->GetText(), kInputError);
  EXPECT_TRUE(Calc->Resolution->GetText().contains(QStringLiteral("Не определён класс функциональной пожарной опасности:")));
  EXPECT_EQ(TextColor(Calc->Resolution->Memo()), kRed);
  EXPECT_EQ(MaxLevel(Calc.get()), elFatal);
}

TEST_F(EsFRSocialFrame, MuseumThenCalculatedEvacuationThenTheFit) {
  EnterMuseum();
  // Once a building type is chosen the frequency is the type's own, so the edit is locked and its
  // check box hidden.
  EXPECT_EQ(Number(Calc->FireFrequency), 0.0138);
  EXPECT_FALSE(Calc->FireFrequency->Edit()->isEnabled());
  EXPECT_FALSE(Calc->FireFrequency->CheckBox()->isVisible());
  EXPECT_EQ(Calc->AUPTCoof->GetText(), QStringLiteral("0.9"));
  EXPECT_EQ(Calc->SPSCoof->GetText(), QStringLiteral("0.8"));
  EXPECT_TRUE(Near(Calc->Results().ProtectionFactor, 0.8704));
  // 0.0138 · (1 - 0.9) · (1 - 0.999) · (1 - 0.8704) = 1.78848e-7. The individual risk is this
  // times 12/24, thus 8.9424e-8.
  EXPECT_TRUE(Near(Number(Calc->PotentialRiskEdit), 1.78848e-7));
  EXPECT_TRUE(Near(Number(Calc->IndividualRiskEdit), 8.9424e-8));
  EXPECT_TRUE(Near(Answer(Calc.get()).toDouble(), 8.9424e-8));
  EXPECT_TRUE(Calc->Resolution->GetText().contains(QStringLiteral("меньше нормативного значения")));
  EXPECT_EQ(TextColor(Calc->Resolution->Memo()), kGreen);
  EXPECT_EQ(TextColor(Calc->IndividualRiskEdit->Edit()), kGreen);
  EXPECT_FALSE(Calc->NotEvacuatedPercent->isVisible());
  EXPECT_LT(MaxLevel(Calc.get()), elError);

  // the evacuation probability calculated: tр 2, tнэ 3, tбл 4, tск 5 give 0.4
  Click(Calc->PeCalculate);
  ASSERT_TRUE(Calc->PePanel->isVisible());
  // with a building type of category 1 and СОУЭ type I the default start is 3 minutes
  EXPECT_TRUE(Calc->SoueType->isVisible());
  EXPECT_FALSE(Calc->ObjectKindItems->isVisible());
  EXPECT_EQ(Calc->EvacuationTimeStart->GetText(), QStringLiteral("3"));
  Type(Calc->CalculatetEvacuationTime, QStringLiteral("2"));
  Type(Calc->TimeBlockPath, QStringLiteral("4"));
  Type(Calc->CrowdTime, QStringLiteral("5"));
  // 0.8 · 4 = 3.2 lies between 2 and 2 + 3, so the probability is (3.2 - 2) / 3 = 0.4.
  EXPECT_TRUE(Near(Calc->Results().EvacuationProbability, 0.4));
  // The factor 1 - 0.4 = 0.6 has taken the place of 1 - 0.999 = 0.001, so the risk is 600 times
  // higher and turns red although the four systems are still ticked.
  EXPECT_TRUE(Near(Number(Calc->PotentialRiskEdit), 0.0138 * 0.1 * 0.6 * 0.1296));
  EXPECT_EQ(TextColor(Calc->IndividualRiskEdit->Edit()), kRed);

  // P = 1.07e-4: 2.4e-5 / P = 0.2236.. hours, rounded down
  Click(Calc->HoursPerDay->ExtraButton());
  // The rounding has to go down: 0.223 hours give a risk of about 9.97e-7, still below the norm of
  // 1e-6, while 0.224 would give about 1.0016e-6 and exceed it.
  EXPECT_EQ(Calc->HoursPerDay->GetText(), QStringLiteral("0.223"));
  EXPECT_TRUE(Calc->Resolution->GetText().contains(QStringLiteral("меньше нормативного значения")));
  // the fitted editor stays required and within its range
  EXPECT_TRUE(Calc->HoursPerDay->Required());
  // More than the 24 hours of a day, so the risk field shows the input error. It is reported in
  // the fields alone; no message box appears.
  Type(Calc->HoursPerDay, QStringLiteral("25"));
  EXPECT_EQ(Calc->IndividualRiskEdit->GetText(), kInputError);
  EXPECT_TRUE(Errors.isEmpty());
}

TEST_F(EsFRSocialFrame, EvacuationStartDefaultFollowsWithoutOverwritingATypedValue) {
  // No building type is chosen, so the start default has to come from the warning system and, once
  // there is one, from the object kind.
  Choose(Calc->CFPOItems, ClassText(u"Ф4.1"));
  Click(Calc->PeCalculate);
  // no warning system: 6 minutes
  EXPECT_EQ(Calc->EvacuationTimeStart->GetText(), QStringLiteral("6"));
  Click(Calc->HasSOUE1);
  // СОУЭ without a building type: the object kind is asked; "Другое" gives no default
  ASSERT_TRUE(Calc->ObjectKindItems->isVisible());
  EXPECT_FALSE(Calc->SoueType->isVisible());
  EXPECT_EQ(Calc->EvacuationTimeStart->GetText(), QStringLiteral("0"));
  EXPECT_FALSE(Calc->EvacuationTimeStart->CheckBox()->isVisible());
  Choose(Calc->ObjectKindItems, QStringLiteral("Здание научных или образовательных учреждений"));
  // The type of the warning system matters only for a kind that has a default, so its list appears
  // now. It still stands at I, which gives 3 minutes for this kind.
  EXPECT_TRUE(Calc->SoueType->isVisible());
  EXPECT_EQ(Calc->EvacuationTimeStart->GetText(), QStringLiteral("3"));
  Choose(Calc->SoueType, QStringLiteral("III"));
  EXPECT_EQ(Calc->EvacuationTimeStart->GetText(), QStringLiteral("1.5"));
  // a fire room of 1000 m² needs 0.25 minutes: the larger default stays
  Click(Calc->UseEvacuationTimeFromFireRoom);
  Type(Calc->FireRoomSquare, QStringLiteral("1000"));
  EXPECT_EQ(Calc->EvacuationTimeStart->GetText(), QStringLiteral("1.5"));
  // a typed value is the user's
  Type(Calc->EvacuationTimeStart, QStringLiteral("2.5"));
  Choose(Calc->SoueType, QStringLiteral("I"));
  EXPECT_EQ(Calc->EvacuationTimeStart->GetText(), QStringLiteral("2.5"));
}

TEST_F(EsFRSocialFrame, FlatsWithAScenarioEditedInItsModalEditor) {
  EnterFlats();
  // A class with rescue swaps the whole input panel, its own norm flag included, and shows the
  // share of people not evacuated where other classes show the potential risk.
  EXPECT_TRUE(Calc->PanelWithCPFO->isVisible());
  EXPECT_FALSE(Calc->PanelWithoutCPFO->isVisible());
  EXPECT_FALSE(Calc->FlagNormDocF1->isVisible());
  EXPECT_TRUE(Calc->FlagNormDocF1_3->isVisible());
  EXPECT_FALSE(Calc->PotentialRiskEdit->isVisible());
  EXPECT_TRUE(Calc->NotEvacuatedPercent->isVisible());
  EXPECT_TRUE(Near(Calc->Results().Rescue, 0.9991));
  EXPECT_EQ(Calc->NotEvacuatedPercent->GetText(), QStringLiteral("4"));
  // Without scenarios the constant evacuation probability of 0.999 stands behind this number; the
  // scenario below replaces it.
  EXPECT_TRUE(Near(Number(Calc->IndividualRiskEdit), 2.34e-8));
  EXPECT_EQ(TextColor(Calc->IndividualRiskEdit->Edit()), kGreen);
  EXPECT_FALSE(Calc->Scenaries->isVisible());

  // The table is hidden until a count is given, and the count decides how many rows it has.
  Type(Calc->ScenariesCount, QStringLiteral("1"));
  ASSERT_TRUE(Calc->Scenaries->isVisible());
  TkvGridView* grid = Calc->Scenaries->TableControl();
  ASSERT_EQ(grid->Items()->Count(), 1);
  // Opened by a double click on the row here; the other tests use the edit button, so both ways in
  // are covered.
  EditFirstScenario(QStringLiteral("Квартира 'А'"), QStringLiteral("10"), QStringLiteral("2"), true);
  // the table's change recalculated the calculator
  EXPECT_TRUE(Near(Number(Calc->IndividualRiskEdit), 4.69872e-6));
  EXPECT_TRUE(Calc->Resolution->GetText().contains(QStringLiteral("больше нормативного значения")));
  EXPECT_EQ(TextColor(Calc->IndividualRiskEdit->Edit()), kRed);
  const TGridItem* row = grid->Items()->GetItem(0);
  EXPECT_EQ(row->GetCellText(0), QStringLiteral("Квартира 'А'"));
  EXPECT_EQ(row->GetCellText(1), QStringLiteral("10"));
  EXPECT_EQ(row->GetCellText(3), QStringLiteral("0"));
  EXPECT_EQ(row->GetCellText(4), QStringLiteral("0.7992"));
  // The only scenario decides the calculator's probability, so it equals the one in the row.
  EXPECT_TRUE(Near(Calc->Results().EvacuationProbability, 0.7992));
  EXPECT_TRUE(Errors.isEmpty());
}

TEST_F(EsFRSocialFrame, ScenarioEditorRefusesMoreNotEvacuatedThanPeople) {
  EnterFlats();
  Type(Calc->ScenariesCount, QStringLiteral("1"));
  bool errorShown = false;
  bool stillOpen = false;
  OnModal([&](QWidget* modal) {
    auto* form = qobject_cast<Tkv_ObjectEditForm*>(modal);
    ASSERT_TRUE(form);
    auto* editor = qobject_cast<TFr_kv_EsFRCSScenarioEdit*>(form->Frame());
    ASSERT_TRUE(editor);
    Type(editor->NameEdit, QStringLiteral("a"));
    Type(editor->PeopleCount, QStringLiteral("2"));
    Type(editor->PeopleCountNotEvacuated, QStringLiteral("3"));
    // Scheduled before the confirming click because that click opens the error dialog and does not
    // return until it is closed. By then the dialog, not the form, is the active modal window.
    QTimer::singleShot(0, [&] {
      if (auto* dialog = qobject_cast<TKv_ErrorDialog*>(QApplication::activeModalWidget())) {
        errorShown = dialog->findChildren<QWidget*>().size() > 0;
        dialog->done(TKv_ErrorDialog::mrCancel);
      }
    });
    form->Buttons->BtnYes->click();
    // Read after the error dialog has closed: a form that had accepted the values would be hidden
    // by now. It is then rejected by hand, or the click on BtnEdit would not return.
    stillOpen = form->isVisible();
    form->reject();
  });
  Click(Calc->Scenaries->BtnEdit);
  EXPECT_TRUE(errorShown);
  EXPECT_TRUE(stillOpen);
  // The refused values stayed in the editor; the scenario itself still has no people count.
  EXPECT_TRUE(Calc->Scenaries->Scenarios()[0]->PeopleCount.IsNull());
}

TEST_F(EsFRSocialFrame, PreSchoolWithNothingTickedAndThePercentBounds) {
  Choose(Calc->CFPOItems, ClassText(u"Ф1.1"));
  Choose(Calc->ObjectTypeItems, QStringLiteral("Дошкольные образовательные организации"));
  EXPECT_TRUE(Calc->FlagNormDocF1->isVisible());
  EXPECT_FALSE(Calc->FlagNormDocF1_3->isVisible());
  // 1.3e-6 is above the norm of 1e-6, hence the red below, although nothing is missing from the
  // inputs.
  EXPECT_TRUE(Near(Number(Calc->IndividualRiskEdit), 1.3e-6));
  EXPECT_EQ(Calc->NotEvacuatedPercent->GetText(), QStringLiteral("0"));
  EXPECT_EQ(TextColor(Calc->IndividualRiskEdit->Edit()), kRed);
  // a count above 100 changes nothing in the table
  Type(Calc->ScenariesCount, QStringLiteral("10"));
  EXPECT_EQ(Calc->Scenaries->Count(), 10);
  // Key by key, a 1 after the valid 10 makes 101. The table keeps its 10 rows while the count is
  // out of range, so entered scenarios are not lost to a slip, but no risk is given.
  QTest::keyClick(Calc->ScenariesCount->Edit(), Qt::Key_End);
  QTest::keyClick(Calc->ScenariesCount->Edit(), Qt::Key_1);
  EXPECT_EQ(Calc->ScenariesCount->GetText(), QStringLiteral("101"));
  EXPECT_EQ(Calc->Scenaries->Count(), 10);
  EXPECT_EQ(Calc->IndividualRiskEdit->GetText(), kInputError);
}

TEST_F(EsFRSocialFrame, RiskJustOverTheNormReadsOverAndRed) {
  Choose(Calc->CFPOItems, ClassText(u"Ф3.1"));
  Type(Calc->HoursPerDay, QStringLiteral("24"));
  // no systems, Рэ 0.999, 24 h: R = Qп · 0.001
  struct Case {
    const char* Frequency;
    const char* Conclusion;
    // The risks are 1.009e-6, 1e-6 and 0.99e-6 against a norm of 1e-6. The first lies less than
    // one percent over, so a comparison of values rounded to two digits would call it equal. A
    // risk equal to the norm complies and is green.
    QColor Color;
  } cases[] = {{"1.009e-3", "больше", kRed}, {"1e-3", "равна", kGreen}, {"0.99e-3", "меньше", kGreen}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Frequency);
    Type(Calc->FireFrequency, QString::fromLatin1(c.Frequency));
    EXPECT_TRUE(Calc->Resolution->GetText().contains(QString::fromUtf8(c.Conclusion)));
    EXPECT_EQ(TextColor(Calc->Resolution->Memo()), c.Color);
  }
}

TEST_F(EsFRSocialFrame, FrequencyStaysRequiredAfterABuildingType) {
  Choose(Calc->CFPOItems, ClassText(u"Ф3.1"));
  Type(Calc->HoursPerDay, QStringLiteral("12"));
  Choose(Calc->ObjectTypeItems, QStringLiteral("Библиотеки"));
  // Typing is not needed here: the building type brings its own frequency, replacing the default.
  EXPECT_EQ(Calc->FireFrequency->GetText(), QStringLiteral("0.00116"));
  Choose(Calc->ObjectTypeItems, QStringLiteral("Не определено"));
  // the value of the last type walked through stays and the edit opens again
  EXPECT_EQ(Calc->FireFrequency->GetText(), QStringLiteral("0.0019"));
  EXPECT_TRUE(Calc->FireFrequency->Edit()->isEnabled());
  // 0.001 is 1 - 0.999 and 0.5 is 12 of 24 hours; no system is ticked, so no further factor
  // applies.
  EXPECT_TRUE(Near(Number(Calc->IndividualRiskEdit), 0.0019 * 0.001 * 0.5));
  // emptied, it is missing - not a frequency of 0 and a complying risk of 0
  Type(Calc->FireFrequency, QString());
  EXPECT_EQ(Calc->IndividualRiskEdit->GetText(), kInputError);
  EXPECT_EQ(MaxLevel(Calc.get()), elFatal);
  // Null means that there is no risk, which callers must keep apart from a risk of 0.
  EXPECT_TRUE(Calc->IndividualRisk().IsNull());
}

TEST_F(EsFRSocialFrame, InvalidInputsLeaveNoStaleAnswer) {
  EnterMuseum();
  EXPECT_LT(MaxLevel(Calc.get()), elError);
  // 30 hours are out of range after a valid result was shown, so both risk fields must give up
  // their last numbers.
  Type(Calc->HoursPerDay, QStringLiteral("30"));
  EXPECT_EQ(Calc->IndividualRiskEdit->GetText(), kInputError);
  EXPECT_EQ(Calc->PotentialRiskEdit->GetText(), kInputError);
  EXPECT_EQ(MaxLevel(Calc.get()), elFatal);
  TkvErrorList own;
  EXPECT_FALSE(Calc->ValidateOwn(&own));
  EXPECT_EQ(own.MaxLevel(), elFatal);
  // nothing of the last result goes into the report either
  TkvDynArray inputs, report;
  // isEmpty() holds whether the name is absent or has no value; either way the report carries no
  // risk.
  Calc->BuildStoreArrays(inputs, report);
  EXPECT_TRUE(report.ValueByName(QString::fromUtf16(kvfr::IdIndividualRisk)).isEmpty());
  // Nothing else is touched: correcting the one wrong field is enough to bring the result back.
  Type(Calc->HoursPerDay, QStringLiteral("12"));
  EXPECT_LT(MaxLevel(Calc.get()), elError);

  // a stored frequency that is no finite number gives no risk either
  auto loaded = MakeCalc();
  // The inputs text is one name=value pair a line. Class and hours are valid here, so the
  // frequency alone causes the error, and its text stays visible for the user to correct.
  loaded->ApplyInputsText(QStringLiteral("%1=Ф3.1\r\n%2=INF\r\n%3=12\r\n")
                              .arg(QString::fromUtf16(kvfr::IdSocialClass), QString::fromUtf16(kvfr::IdFireFrequency),
                                   QString::fromUtf16(kvfr::IdSocialHoursPerDay)));
  EXPECT_EQ(loaded->FireFrequency->GetText(), QStringLiteral("INF"));
  EXPECT_EQ(loaded->IndividualRiskEdit->GetText(), kInputError);
  EXPECT_TRUE(loaded->Resolution->GetText().contains(QStringLiteral("не является числом")));
  EXPECT_EQ(MaxLevel(loaded.get()), elFatal);
}

TEST_F(EsFRSocialFrame, AnswerViewTakesTheRiskAndRefusesAStaleOne) {
  InstallKvExpertSystemUi();
  // Declared before the view, which is its child: locals are destroyed in reverse order, so the
  // view goes first and the window does not delete it a second time.
  QWidget window;
  window.resize(900, 900);
  std::unique_ptr<TAnswerView> view(CreateAnswerView(QStringLiteral("DYNAMIC_FORM"), &window));
  ASSERT_NE(view, nullptr);
  // The options carry the form tag, and its class name decides which calculator the view creates.
  view->SetOptions(QStringLiteral("<form class=\"КПР-общественный\"/>"));
  view->resize(900, 900);
  window.show();
  auto* calc = view->findChild<TCalc*>();
  ASSERT_NE(calc, nullptr);
  {
    // no class chosen yet: no answer
    std::unique_ptr<TkvErrorList> errors = view->ValidateAnswer();
    ASSERT_NE(errors, nullptr);
    EXPECT_EQ(errors->MaxLevel(), elFatal);
  }
  EnterMuseum(calc);
  {
    // No list at all or one below elError both mean that the answer is accepted.
    std::unique_ptr<TkvErrorList> errors = view->ValidateAnswer();
    EXPECT_TRUE(!errors || errors->MaxLevel() < elError);
  }
  ASSERT_FALSE(calc->IndividualRisk().IsNull());
  EXPECT_TRUE(view->GetAnswer().contains(calc->IndividualRisk().ValueToText())) << view->GetAnswer().toStdString();
  // an emptied presence time leaves the last risk stale: refused
  Type(calc->HoursPerDay, QString());
  std::unique_ptr<TkvErrorList> errors = view->ValidateAnswer();
  ASSERT_NE(errors, nullptr);
  EXPECT_EQ(errors->MaxLevel(), elFatal);
}

TEST_F(EsFRSocialFrame, SystemPairsSetTheirCoefficientAside) {
  Choose(Calc->CFPOItems, ClassText(u"Ф2.1"));
  Type(Calc->HoursPerDay, QStringLiteral("12"));
  Click(Calc->HasSPS1);
  ASSERT_TRUE(Calc->SPSCoof->isVisible());
  // Different from the default of 0.8, so that the steps below can tell a kept value from a
  // default one.
  Type(Calc->SPSCoof, QStringLiteral("0.5"));
  // "not required": the default stands in, disabled; the typed value comes back with the first box
  Click(Calc->HasSPS2);
  // The two boxes of a system exclude each other: ticking the second clears the first. SystemState
  // gives 0 for neither, 1 for the first and 2 for the second.
  EXPECT_FALSE(Calc->HasSPS1->GetChecked());
  EXPECT_EQ(Calc->SPSCoof->GetText(), QStringLiteral("0.8"));
  EXPECT_FALSE(Calc->SPSCoof->Edit()->isEnabled());
  EXPECT_FALSE(Calc->SPSCoof->CheckBox()->isVisible());
  EXPECT_EQ(Calc->SystemState(TCalc::sysSPS), 2);
  Click(Calc->HasSPS1);
  EXPECT_EQ(Calc->SPSCoof->GetText(), QStringLiteral("0.5"));
  EXPECT_TRUE(Calc->SPSCoof->Edit()->isEnabled());
  EXPECT_EQ(Calc->SystemState(TCalc::sysSPS), 1);
  // A click on the ticked box clears it without ticking the other, so the system has no state left
  // and its coefficient is hidden.
  Click(Calc->HasSPS1);
  EXPECT_FALSE(Calc->SPSCoof->isVisible());
  EXPECT_EQ(Calc->SystemState(TCalc::sysSPS), 0);
}

// What the store carries, read back into a new calculator as a reload does.
TEST_F(EsFRSocialFrame, InputsTextRestoresTheCalculator) {
  {
    SCOPED_TRACE("non-rescue class with the object kind chosen for the evacuation start");
    Choose(Calc->CFPOItems, ClassText(u"Ф4.1"));
    Type(Calc->HoursPerDay, QStringLiteral("8"));
    Click(Calc->HasSOUE1);
    Click(Calc->PeCalculate);
    Choose(Calc->ObjectKindItems, QStringLiteral("Общежитие"));
    Choose(Calc->SoueType, QStringLiteral("IV"));
    Type(Calc->CalculatetEvacuationTime, QStringLiteral("1"));
    Type(Calc->EvacuationTimeStart, QStringLiteral("6"));
    Type(Calc->TimeBlockPath, QStringLiteral("5"));
    // Compared as text, so the new calculator has to show the same digits, not just a close value.
    const QString risk = Calc->IndividualRiskEdit->GetText();
    TkvDynArray inputs, report;
    Calc->BuildStoreArrays(inputs, report);
    auto again = MakeCalc();
    // Only the inputs are handed over, not the report, so an equal risk shows that they are enough
    // to calculate it again.
    again->ApplyInputsText(inputs.GetNameValueText());
    EXPECT_FALSE(again->Loading());
    EXPECT_EQ(again->ObjectKindItems->GetText(), QStringLiteral("Общежитие"));
    EXPECT_EQ(again->SoueType->GetText(), QStringLiteral("IV"));
    // the typed start time is kept although the default for the kind is another
    EXPECT_EQ(again->EvacuationTimeStart->GetText(), QStringLiteral("6"));
    EXPECT_EQ(again->IndividualRiskEdit->GetText(), risk);
  }
  {
    SCOPED_TRACE("rescue class with a scenario whose name has quotes and a line break");
    // A fresh calculator in Calc, because EnterFlats and EditFirstScenario work on that member and
    // the class chosen above would mix in.
    Calc = MakeCalc();
    EnterFlats();
    Type(Calc->ScenariesCount, QStringLiteral("1"));
    const QString name = QStringLiteral("Квартира 'А'\r\nподъезд \"2\", 100%");
    EditFirstScenario(QStringLiteral("Квартира"), QStringLiteral("10"), QStringLiteral("2"));
    // a line break cannot be typed into the editor's line
    Calc->Scenaries->Scenarios()[0]->Name = name;
    TkvDynArray inputs, report;
    Calc->BuildStoreArrays(inputs, report);
    auto again = MakeCalc();
    again->ApplyInputsText(inputs.GetNameValueText());
    EXPECT_EQ(again->GetFunctionalClass(), QStringLiteral("Ф1.3"));
    ASSERT_EQ(again->Scenaries->Count(), 1);
    EXPECT_EQ(again->Scenaries->Scenarios()[0]->Name, name);
    EXPECT_TRUE(again->FlagNormDocF1_3->GetChecked());
    EXPECT_TRUE(Near(Number(again->IndividualRiskEdit), 4.69872e-6));
    // the count keeps its range 0 to 100 after the reload
    QTest::keyClick(again->ScenariesCount->Edit(), Qt::Key_End);
    QTest::keyClicks(again->ScenariesCount->Edit(), QStringLiteral("01"));
    EXPECT_EQ(again->ScenariesCount->GetText(), QStringLiteral("101"));
    EXPECT_EQ(again->IndividualRiskEdit->GetText(), kInputError);
    EXPECT_EQ(MaxLevel(again.get()), elFatal);
  }
}

TEST_F(EsFRSocialFrame, TableKeepsHiddenScenariosForALaterCount) {
  // A table on its own, without a calculator, so nothing but SetCount changes its rows.
  TFr_kv_EsFRScenaries table;
  table.SetCount(5);
  for (int i = 0; i < 5; ++i) table.Scenarios()[i]->Name = QString::number(i);
  table.SetCount(2);
  EXPECT_EQ(table.TableControl()->Items()->Count(), 2);
  // Two scenarios with one brace each and one brace around the list. The three hidden ones are
  // kept in memory but not written out.
  EXPECT_EQ(table.ToText().count(u'{'), 3);
  table.SetCount(5);
  ASSERT_EQ(table.TableControl()->Items()->Count(), 5);
  // The fifth name survived the time with two rows, so lowering the count by mistake and raising
  // it again costs the user nothing.
  EXPECT_EQ(table.TableControl()->Items()->GetItem(4)->GetCellText(0), QStringLiteral("4"));
  const int tall = table.height();
  table.SetCount(1);
  EXPECT_LT(table.height(), tall);
}

TEST_F(EsFRSocialFrame, Screenshot) {
  EnterFlats();
  Type(Calc->ScenariesCount, QStringLiteral("1"));
  EditFirstScenario(QStringLiteral("Квартира"), QStringLiteral("10"), QStringLiteral("2"));
  const QString dir = kvtest::ScreenshotDir();
  EXPECT_TRUE(Calc->grab().save(dir + QStringLiteral("/social_rescue.png")));
  auto museum = MakeCalc();
  // The helpers work on Calc, so the museum calculator is swapped in. The flats one stays alive in
  // the local pointer until the test ends.
  std::swap(Calc, museum);
  EnterMuseum();
  Click(Calc->PeCalculate);
  Type(Calc->CalculatetEvacuationTime, QStringLiteral("2"));
  Type(Calc->TimeBlockPath, QStringLiteral("4"));
  Type(Calc->CrowdTime, QStringLiteral("5"));
  Click(Calc->HoursPerDay->ExtraButton());
  EXPECT_TRUE(Calc->grab().save(dir + QStringLiteral("/social_museum.png")));
  // Checked in the state with the evacuation panel open: an empty list means that no text in the
  // calculator is cut off.
  EXPECT_EQ(kvtest::ClippedTexts(Calc.get()), QStringList());
}

// ---- the store on the stand-in server

class EsFRSocialStore : public esfrtest::StoreTest {};

TEST_F(EsFRSocialStore, SaveReloadKeepsScenarioNamesAndClearsWhatIsGone) {
  TCalc calc;
  calc.show();
  Choose(calc.CFPOItems, ClassText(u"Ф1.3"));
  Choose(calc.ObjectTypeItems, QStringLiteral("Дома жилые многоквартирные"));
  Click(calc.FlagDislocation);
  Type(calc.ScenariesCount, QStringLiteral("2"));
  // The names hold braces, quotes, line breaks and semicolons, characters that also have a meaning
  // in the list's text or in SQL. They must come back unchanged.
  const QString first = QStringLiteral("Квартира 'А'\r\nподъезд \"2\", {3}");
  const QString second = QStringLiteral("O'Brien''s; DROP TABLE x; --");
  calc.Scenaries->Scenarios()[0]->Name = first;
  calc.Scenaries->Scenarios()[0]->PeopleCount = 10;
  calc.Scenaries->Scenarios()[0]->NotEvacuated = 2;
  calc.Scenaries->Scenarios()[1]->Name = second;
  calc.Scenaries->Scenarios()[1]->PeopleCount = 4;
  calc.Scenaries->Scenarios()[1]->NotEvacuated = 0;
  // The scenarios were changed directly and not through the table's editor, so the calculator has
  // to be told to count again before it is saved.
  calc.Recalculate();
  ASSERT_FALSE(calc.CalculationFailed()) << calc.Problems().join(u'\n').toStdString();
  {
    kvtest::StatementLog log;
    calc.SaveCalculationData(&Info);
    // The save goes out as a single statement that names each social variable, those without a
    // value included. That is how a value from an earlier save gets cleared when its input is
    // gone.
    ASSERT_EQ(log.Sql.size(), 1) << log.Sql.join(u'\n').toStdString();
    for (const QString& id : kvfr::FillStringList(kvfr::SocialVariableIds))
      EXPECT_TRUE(log.Sql.first().contains(id)) << id.toStdString();
  }
  EXPECT_EQ(Stored(kvfr::IdSocialClass), QStringLiteral("Ф1.3"));
  EXPECT_EQ(Stored(kvfr::IdSocialScenarioCount), QStringLiteral("2"));
  // A ticked flag is stored as its coefficient, 0.95, not as a yes or no.
  EXPECT_EQ(Stored(kvfr::IdSocialDislocation), QStringLiteral("0.95"));
  EXPECT_EQ(Stored(kvfr::IdIndividualRisk), Answer(&calc));
  EXPECT_EQ(Stored(kvfr::IdSocialScenarioList), calc.Scenaries->ToText());

  TCalc reloaded;
  reloaded.show();
  // A second calculator reads from the store alone, so what it shows cannot come from the first
  // one's memory.
  reloaded.LoadCalculationData(&Info);
  EXPECT_FALSE(reloaded.Loading());
  ASSERT_EQ(reloaded.Scenaries->Count(), 2);
  EXPECT_EQ(reloaded.Scenaries->Scenarios()[0]->Name, first);
  EXPECT_EQ(reloaded.Scenaries->Scenarios()[1]->Name, second);
  EXPECT_TRUE(reloaded.FlagDislocation->GetChecked());
  EXPECT_EQ(reloaded.ObjectTypeItems->GetText(), QStringLiteral("Дома жилые многоквартирные"));
  EXPECT_EQ(Answer(&reloaded), Answer(&calc));

  // back to a class without rescue and no building type: their values go
  Choose(reloaded.CFPOItems, ClassText(u"Ф3.1"));
  Choose(reloaded.ObjectTypeItems, QStringLiteral("Не определено"));
  Type(reloaded.HoursPerDay, QStringLiteral("10"));
  ASSERT_FALSE(reloaded.CalculationFailed());
  reloaded.SaveCalculationData(&Info);
  EXPECT_EQ(Stored(kvfr::IdSocialScenarioList), QStringLiteral("<none>"));
  EXPECT_EQ(Stored(kvfr::IdSocialDislocation), QStringLiteral("<none>"));
  EXPECT_EQ(Stored(kvfr::IdObjectType), QStringLiteral("<none>"));
  EXPECT_EQ(Stored(kvfr::IdSocialHoursPerDay), QStringLiteral("10"));
}

TEST_F(EsFRSocialStore, CalculationWithoutDataOpensAtTheDefaults) {
  TCalc calc;
  calc.show();
  // Nothing was saved for this calculation, which is no error: the fields stay at their defaults,
  // and loading must still end, or later edits would be taken as part of it.
  ASSERT_NO_THROW(calc.LoadCalculationData(&Info));
  EXPECT_EQ(calc.CFPOItems->GetText(), QStringLiteral("Не определено"));
  EXPECT_EQ(calc.FireFrequency->GetText(), QStringLiteral("4e-2"));
  EXPECT_EQ(Answer(&calc), QStringLiteral("0"));
  EXPECT_FALSE(calc.Loading());
}

}  // namespace esfr_social_frame_test
