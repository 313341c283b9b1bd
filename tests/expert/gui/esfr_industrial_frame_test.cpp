// The industrial fire-risk calculator as a user meets it inside an answer: the
// hand-computed cases typed and clicked in, the fits, the panels each choice shows, the
// defaults that follow a choice without overwriting a typed value, the inputs that must
// not be empty while shown, a stale result never taken as the answer, and the store in
// the knowledge base (one batch, reload, cleared values, no data yet).

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <functional>
#include <memory>

#include "calc/kv_calcinfo.h"
#include "core/kv_convert.h"
#include "core/kv_errorlist.h"
#include "expert/gui/esfr_hands.h"
#include "expert/gui/kv_answerviews.h"
#include "expert/gui/kv_expertgui.h"
#include "expert/gui/kv_fr_esfrcalculatorindustrialobject.h"
#include "expert/gui/esfr_store_fixture.h"
#include "expert/kv_esfrcalculatorconsts.h"
#include "support/kv_statement_log.h"
#include "support/kv_test_messages.h"
#include "support/kv_test_widgets.h"
#include "ui/data/kv_dynvalue.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_checkboxededit.h"
#include "ui/kv_fr_combobox.h"
#include "ui/kv_fr_memo.h"
#include "ui/kv_fr_textedit.h"

namespace esfr_industrial_frame_test {

using TCalc = Tfr_kv_EsFRCalculatorIndustrialObject;

using namespace esfrtest;

// Drives the calculator through its own widgets: the tests type or click into a shown frame, then
// read the risk editors, the conclusion, the colours and the error level. The EsFRIndustrialFrame
// tests get a fresh calculator from SetUp, with messages recorded in lists, and several start from
// EnterFirstCase, whose risk of 2.39775442e-5 serves as a reference. The EsFRIndustrialStore tests
// build their own frames and follow the values into the store and back into a second frame. The
// order of input matters, because a choice or the area can swap panels, lists and defaults.
class EsFRIndustrialFrame : public ::testing::Test {
protected:
  void SetUp() override {
    // The answerer goes in before the calculator exists, so a message raised while it is built is
    // recorded too. The old one is kept for TearDown, which googletest runs even when the exposure
    // check below fails.
    FOldAnswerer = SetKvMessageAnswerer(kvtest::RecordingAnswerer(Errors, Infos, Questions, Yes));
    Calc = std::make_unique<TCalc>();
    Calc->resize(1000, 1500);
    Calc->show();
    // The tests click and check isVisible, so the frame has to be on screen first. A fatal failure
    // here skips the test body.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Calc.get()));
  }
  void TearDown() override {
    // The calculator goes while the recorded lists and the answerer are still in place. Left to
    // the fixture's destructor it would outlive the lists, which are declared after it and so
    // destroyed before it.
    Calc.reset();
    SetKvMessageAnswerer(FOldAnswerer);
  }

  // F 2000 m², the first purpose, no exits, 2000 h a year
  void EnterFirstCase() {
    // Typing 2000 takes the area past 1000, which swaps the list of purposes; the next check
    // expects the first of the new list without choosing it.
    Type(Calc->ObjectSquare, QStringLiteral("2000"));
    ASSERT_EQ(Calc->ObjectTypeItems->GetText(), QStringLiteral("Здания пищевой, табачной промышленности"));
    // A click toggles: the box starts checked, so this one turns the exits off and the default
    // probability drops from 0.03 to 0.001. Calling the helper twice on one frame would turn them
    // back on.
    Click(Calc->HasOutputs);
    Type(Calc->HoursPer, QStringLiteral("2000"));
  }

  std::unique_ptr<TCalc> Calc;
  QStringList Errors, Infos, Questions;
  bool Yes = true;

private:
  TkvMessageAnswerer FOldAnswerer;
};

// Defaults are present even in hidden editors, yet the empty area and hours make the whole
// calculation fail.
TEST_F(EsFRIndustrialFrame, FreshCalculatorAsksForItsInputs) {
  // A failed calculation also answers "0", so this text alone does not tell that a result is
  // missing; CalculationFailed and the error level do.
  EXPECT_EQ(Answer(Calc.get()), QStringLiteral("0"));
  EXPECT_TRUE(Calc->FireFrequencyCalculate->isChecked());
  EXPECT_TRUE(Calc->PepUseConst->isChecked());
  EXPECT_TRUE(Calc->BtnHoursPerYear->isChecked());
  EXPECT_TRUE(Calc->AUPTTypeItem1->isChecked());
  EXPECT_TRUE(Calc->HasOutputs->GetChecked());
  EXPECT_EQ(Calc->OutputProbability->GetText(), QStringLiteral("0.03"));
  EXPECT_EQ(Calc->SPSCoof->GetText(), QStringLiteral("0.8"));
  EXPECT_EQ(Calc->AUPTCoof->GetText(), QStringLiteral("0.95"));
  EXPECT_FALSE(Calc->PepPanel->isVisible());
  EXPECT_FALSE(Calc->AUPTTypePanel->isVisible());
  EXPECT_FALSE(Calc->DaysPerYear->isVisible());
  EXPECT_EQ(Calc->ObjectTypeItems->GetText(), QStringLiteral("Электростанции"));
  // nothing entered is no result: the empty area and working time are asked for
  EXPECT_EQ(Calc->IndividualRiskEdit->GetText(), kInputError);
  EXPECT_EQ(Calc->PotentialRiskEdit->GetText(), kInputError);
  EXPECT_EQ(TextColor(Calc->Resolution->Memo()), kRed);
  EXPECT_TRUE(Calc->Resolution->GetText().contains(QStringLiteral("Обязательное поле не содержит значения.")));
  EXPECT_EQ(MaxLevel(Calc.get()), elFatal);
  EXPECT_TRUE(Calc->CalculationFailed());
}

// By hand: the potential risk is the frequency times the damage probability, 0.105198775 *
// 0.000999 = 1.05093576e-4. The individual risk takes the worked share of the year, 2000 / 8766
// hours, which gives 2.39775442e-5.
TEST_F(EsFRIndustrialFrame, FirstHandComputedCaseThenTheHoursFit) {
  EnterFirstCase();
  EXPECT_TRUE(Near(Number(Calc->FireFrequency), 0.105198775));
  EXPECT_EQ(Calc->OutputProbability->GetText(), QStringLiteral("0.001"));
  // 1 - (1 - 0.999) * (1 - 0.001) = 0.999001: the evacuation fails only if both the route (0.999
  // as a constant) and the exits (0.001) fail. The damage probability is the remainder, as no
  // protection system is on.
  EXPECT_TRUE(Near(Calc->Results().EvacuationProbability, 0.999001));
  EXPECT_TRUE(Near(Calc->Results().DamageProbability, 0.000999));
  EXPECT_TRUE(Near(Number(Calc->PotentialRiskEdit), 1.05093576e-4));
  EXPECT_TRUE(Near(Number(Calc->IndividualRiskEdit), 2.39775442e-5));
  EXPECT_TRUE(Near(Answer(Calc.get()).toDouble(), 2.39775442e-5));
  EXPECT_TRUE(Calc->Resolution->GetText().contains(QStringLiteral("больше нормативного значения")));
  EXPECT_EQ(TextColor(Calc->Resolution->Memo()), kRed);
  EXPECT_EQ(TextColor(Calc->IndividualRiskEdit->Edit()), kRed);
  EXPECT_EQ(TextColor(Calc->PotentialRiskEdit->Edit()), kGreen);
  // A risk above the norm is still a valid result: the text turns red, but the level stays below
  // elError, unlike with a missing input.
  EXPECT_LT(MaxLevel(Calc.get()), elError);

  // The fit solves the risk for the hours: 8766e-6 / 1.05093576e-4 = 83.4114, shown as 83.411.
  // Dropping the rest keeps the risk just under 1e-6, so the conclusion changes to complying.
  QToolButton* fit = Calc->HoursPer->ExtraButton();
  ASSERT_NE(fit, nullptr);
  EXPECT_EQ(fit->text(), QStringLiteral("Подобрать количество часов"));
  Click(fit);
  EXPECT_EQ(Calc->HoursPer->GetText(), QStringLiteral("83.411"));
  EXPECT_TRUE(Calc->Resolution->GetText().contains(QStringLiteral("меньше нормативного значения")));
  EXPECT_EQ(TextColor(Calc->IndividualRiskEdit->Edit()), kGreen);
  EXPECT_TRUE(Errors.isEmpty());
}

// The frequency behind these numbers is 1.067e-7 / 9.7e-6 = 0.011. The individual risk follows
// from 8 * 247 = 1976 hours: 1.067e-7 * 1976 / 8766 = 2.40519279e-8.
TEST_F(EsFRIndustrialFrame, SecondHandComputedCaseInDaysAndHours) {
  Type(Calc->ObjectSquare, QStringLiteral("500"));
  Choose(Calc->ObjectTypeItems, QStringLiteral("Электростанции"));
  Click(Calc->HasAUPT);
  EXPECT_TRUE(Calc->AUPTTypePanel->isVisible());
  EXPECT_TRUE(Calc->AUPTCoof->isVisible());
  Click(Calc->HasSPS);
  Click(Calc->BtnHoursPerDayAndYear);
  EXPECT_TRUE(Calc->DaysPerYear->isVisible());
  EXPECT_EQ(Calc->HoursPer->Title()->text(), QStringLiteral("Часов в день:"));
  EXPECT_EQ(Calc->DaysPerYear->Title()->text(), QStringLiteral("Дней в год:"));
  EXPECT_EQ(Calc->DaysPerYear->ExtraButton()->text(), QStringLiteral("Подобрать количество дней"));
  Type(Calc->HoursPer, QStringLiteral("8"));
  Type(Calc->DaysPerYear, QStringLiteral("247"));
  const auto& r = Calc->Results();
  // The two systems combine as independent ones: 1 - (1 - 0.95) * (1 - 0.8) = 0.99.
  EXPECT_TRUE(Near(r.ProtectionFactor, 0.99));
  // The exits stay on in this case, so their 0.03 enters: 1 - 0.001 * 0.97 = 0.99903.
  EXPECT_TRUE(Near(r.EvacuationProbability, 0.99903));
  // The protection leaves one hundredth of the loss: 0.00097 * (1 - 0.99) = 9.7e-6.
  EXPECT_TRUE(Near(r.DamageProbability, 9.7e-6));
  EXPECT_TRUE(Near(Number(Calc->PotentialRiskEdit), 1.067e-7));
  EXPECT_TRUE(Near(Number(Calc->IndividualRiskEdit), 2.40519279e-8));
  EXPECT_TRUE(Calc->Resolution->GetText().contains(QStringLiteral("меньше нормативного значения")));
  EXPECT_EQ(TextColor(Calc->Resolution->Memo()), kGreen);
  EXPECT_EQ(TextColor(Calc->IndividualRiskEdit->Edit()), kGreen);

  // the days fit: 8766e-6 / P hours a year, by 8 hours a day, capped at 365.25
  Click(Calc->DaysPerYear->ExtraButton());
  // 8766e-6 / 1.067e-7 is about 82156 hours, or some 10269 days of 8 hours, so the cap decides.
  EXPECT_EQ(Calc->DaysPerYear->GetText(), QStringLiteral("365.25"));
  // the shift mode: 40 hours on 300 shifts exceed the year
  Click(Calc->BtnHoursPerShiftAndYear);
  EXPECT_EQ(Calc->HoursPer->Title()->text(), QStringLiteral("Часов в смену:"));
  Type(Calc->HoursPer, QStringLiteral("40"));
  Type(Calc->DaysPerYear, QStringLiteral("300"));
  // The limit applies to the product, 40 * 300 = 12000 hours against 8766, and going over it
  // replaces the risk with the error text.
  EXPECT_EQ(Calc->IndividualRiskEdit->GetText(), kInputError);
  EXPECT_TRUE(Calc->Resolution->GetText().contains(
      QStringLiteral("Общее количество рабочих часов в год (12000.00) превышает максимально допустимое значение (8766.00).")));
  // 24 hours a day on 365.25 days is the whole year, allowed
  Click(Calc->BtnHoursPerDayAndYear);
  Type(Calc->HoursPer, QStringLiteral("24"));
  Type(Calc->DaysPerYear, QStringLiteral("365.25"));
  // 24 * 365.25 is exactly 8766, so the limit itself has to pass.
  EXPECT_FALSE(Calc->CalculationFailed()) << Calc->Problems().join(u'|').toStdString();
  // fitting without a divisor says so and changes nothing
  Type(Calc->DaysPerYear, QString());
  Click(Calc->HoursPer->ExtraButton());
  // The whole list is compared, so no earlier step of this test may have raised an error box
  // either.
  EXPECT_EQ(Errors, QStringList{QStringLiteral("Укажите количество рабочих дней в году.")});
  EXPECT_EQ(Calc->HoursPer->GetText(), QStringLiteral("24"));
}

// The limit belongs to the lower table: 1000 keeps it and 1000.01 leaves it.
TEST_F(EsFRIndustrialFrame, AreaCrossingThousandSwitchesTheTable) {
  Type(Calc->ObjectSquare, QStringLiteral("1000"));
  Choose(Calc->ObjectTypeItems, QStringLiteral("Склады химической продукции"));
  EXPECT_TRUE(Near(Number(Calc->FireFrequency), 0.012));
  EXPECT_FALSE(Calc->FireFrequency->Edit()->isEnabled());
  Type(Calc->ObjectSquare, QStringLiteral("1000.01"));
  // The purpose chosen above is lost in the swap, and the selection falls to the first of the
  // eight in the other table.
  EXPECT_EQ(Calc->ObjectTypeItems->GetText(), QStringLiteral("Здания пищевой, табачной промышленности"));
  EXPECT_EQ(Calc->ObjectTypeItems->ComboBox()->count(), 8);
  // by hand: the area and the type go, the frequency is typed
  Click(Calc->FireFrequencySetManual);
  EXPECT_FALSE(Calc->ObjectSquare->isVisible());
  EXPECT_FALSE(Calc->ObjectTypeItems->isVisible());
  EXPECT_TRUE(Calc->FireFrequency->Edit()->isEnabled());
  Type(Calc->FireFrequency, QStringLiteral("0.5"));
  // The hours do not enter the potential risk. They are typed because an empty required input
  // would put the error text in its place.
  Type(Calc->HoursPer, QStringLiteral("100"));
  // The frequency times (1 - 0.999) for the route, (1 - 0.03) for the exits and 1.0 for no
  // protection: 4.85e-4.
  EXPECT_TRUE(Near(Number(Calc->PotentialRiskEdit), 0.5 * 0.001 * 0.97 * 1.0, 1e-9));
}

// Empty shown inputs once counted 0 and gave R = 0, "complying".
TEST_F(EsFRIndustrialFrame, EmptyShownInputsAreRequiredNotZero) {
  EnterFirstCase();
  ASSERT_FALSE(Calc->CalculationFailed());
  // Each case leaves one shown input empty and then has to bring the first case back exactly,
  // because all of them run on the same frame and the loop compares the risk after each Restore.
  struct Case {
    const char* Name;
    std::function<void(TCalc*)> Empty;
    std::function<void(TCalc*)> Restore;
  } cases[] = {
      {"working time", [](TCalc* c) { Type(c->HoursPer, QString()); },
       [](TCalc* c) { Type(c->HoursPer, QStringLiteral("2000")); }},
      {"area", [](TCalc* c) { Type(c->ObjectSquare, QString()); },
       [](TCalc* c) {
         Type(c->ObjectSquare, QStringLiteral("2000"));
       }},
      {"frequency by hand",
       [](TCalc* c) {
         // The editor is disabled while the frequency is calculated, so the by-hand mode comes
         // first. Restore switches back, and the area of 2000 still in its editor yields the
         // frequency again.
         Click(c->FireFrequencySetManual);
         Type(c->FireFrequency, QString());
       },
       [](TCalc* c) { Click(c->FireFrequencyCalculate); }},
      {"time to blocking",
       [](TCalc* c) {
         // The evacuation time is filled so that the blocking time is the one required input left
         // empty.
         Click(c->PepCalculate);
         Type(c->CalculatetEvacuationTime, QStringLiteral("1"));
         Type(c->TimeBlockPath, QString());
       },
       [](TCalc* c) { Click(c->PepUseConst); }},
      {"АУП effectiveness",
       [](TCalc* c) {
         // The box is a toggle: Empty turns the system on and Restore turns it off, which hides
         // the emptied editor so that it is no longer asked for.
         Click(c->HasAUPT);
         Type(c->AUPTCoof, QString());
       },
       [](TCalc* c) { Click(c->HasAUPT); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Empty(Calc.get());
    EXPECT_TRUE(Calc->CalculationFailed());
    EXPECT_EQ(Calc->IndividualRiskEdit->GetText(), kInputError);
    EXPECT_EQ(Answer(Calc.get()), QStringLiteral("0"));
    EXPECT_EQ(MaxLevel(Calc.get()), elFatal);
    c.Restore(Calc.get());
    EXPECT_FALSE(Calc->CalculationFailed()) << Calc->Problems().join(u'|').toStdString();
    EXPECT_TRUE(Near(Number(Calc->IndividualRiskEdit), 2.39775442e-5));
  }
  // an emptied probability takes its default back
  Type(Calc->OutputProbability, QString());
  // The exits are still off from EnterFirstCase, so the default is 0.001 and not 0.03.
  EXPECT_EQ(Calc->OutputProbability->GetText(), QStringLiteral("0.001"));
  EXPECT_FALSE(Calc->CalculationFailed());
  // a hidden editor is not asked for: АУП off, its empty effectiveness does not count
  Click(Calc->HasAUPT);
  Type(Calc->AUPTCoof, QString());
  Click(Calc->HasAUPT);
  EXPECT_FALSE(Calc->CalculationFailed());
}

// A default follows its choice only as long as nobody has typed into the editor; the blocks below
// check both sides of that rule.
TEST_F(EsFRIndustrialFrame, DefaultsFollowChoicesButKeepTypedValues) {
  // the exit probability: 0.03 with exits, 0.001 without, a typed value stays
  EXPECT_EQ(Calc->OutputProbability->GetText(), QStringLiteral("0.03"));
  Click(Calc->HasOutputs);
  EXPECT_EQ(Calc->OutputProbability->GetText(), QStringLiteral("0.001"));
  // Back to exits on, so that the next click changes the choice again, this time over a typed
  // 0.05.
  Click(Calc->HasOutputs);
  Type(Calc->OutputProbability, QStringLiteral("0.05"));
  Click(Calc->HasOutputs);
  EXPECT_EQ(Calc->OutputProbability->GetText(), QStringLiteral("0.05"));
  // the АУП effectiveness by its kind, until the user types one
  Click(Calc->HasAUPT);
  Click(Calc->AUPTTypeItem2);
  EXPECT_EQ(Calc->AUPTCoof->GetText(), QStringLiteral("0.6"));
  Click(Calc->AUPTTypeItem3);
  EXPECT_EQ(Calc->AUPTCoof->GetText(), QStringLiteral("0.5"));
  // 0.9 is not a default of any kind used here (0.95, 0.6, 0.5), so finding it after the switch to
  // the first kind means it was kept.
  Type(Calc->AUPTCoof, QStringLiteral("0.9"));
  Click(Calc->AUPTTypeItem1);
  EXPECT_EQ(Calc->AUPTCoof->GetText(), QStringLiteral("0.9"));
  // the box puts the kind's default back
  Click(Calc->AUPTCoof->CheckBox());
  // Unlike a change of kind, the editor's own box gives up the typed value. The first kind is
  // selected, hence 0.95.
  EXPECT_EQ(Calc->AUPTCoof->GetText(), QStringLiteral("0.95"));
  // the evacuation start: by the fire object without СОУЭ, by its times with it
  Click(Calc->PepCalculate);
  EXPECT_TRUE(Calc->PepPanel->isVisible());
  EXPECT_TRUE(Calc->FireObject->isVisible());
  EXPECT_FALSE(Calc->SoueParamsPanel->isVisible());
  EXPECT_EQ(Calc->EvacuationTimeStart->GetText(), QStringLiteral("0"));
  Choose(Calc->FireObject, QStringLiteral("Другое"));
  EXPECT_EQ(Calc->EvacuationTimeStart->GetText(), QStringLiteral("2"));
  Click(Calc->HasSOUE);
  EXPECT_TRUE(Calc->SoueParamsPanel->isVisible());
  EXPECT_FALSE(Calc->FireObject->isVisible());
  Type(Calc->SOUEStartTime, QStringLiteral("1.5"));
  Type(Calc->SOUEInertTime, QStringLiteral("0.25"));
  // The start is the sum of the two times, 1.5 + 0.25 = 1.75.
  EXPECT_EQ(Calc->EvacuationTimeStart->GetText(), QStringLiteral("1.75"));
  Type(Calc->EvacuationTimeStart, QStringLiteral("3"));
  Type(Calc->SOUEInertTime, QStringLiteral("0.5"));
  // Following the times would give 1.5 + 0.5 = 2; the typed 3 wins.
  EXPECT_EQ(Calc->EvacuationTimeStart->GetText(), QStringLiteral("3"));
}

TEST_F(EsFRIndustrialFrame, RouteProbabilityThroughThePanel) {
  EnterFirstCase();
  Click(Calc->PepCalculate);
  Type(Calc->CalculatetEvacuationTime, QStringLiteral("1"));
  Type(Calc->EvacuationTimeStart, QStringLiteral("2"));
  Type(Calc->TimeBlockPath, QStringLiteral("2.5"));
  // Evacuation takes 1 after a start at 2, so 3 in all against a route blocked at 2.5. The
  // probability is therefore partial: (0.8 * 2.5 - 1) / 2 = 0.5.
  EXPECT_DOUBLE_EQ(Calc->Results().RouteProbability, 0.5);
  Type(Calc->TimeBlockPath, QString());
  EXPECT_TRUE(Calc->CalculationFailed());
  Type(Calc->TimeBlockPath, QStringLiteral("0"));
  // Zero is refused as an empty field is: the blocking time has to be greater than 0.
  EXPECT_TRUE(Calc->CalculationFailed());
  Type(Calc->TimeBlockPath, QStringLiteral("10"));
  // With 10 there is ample time, and the result stops at 0.999 instead of reaching 1, the same
  // value the constant mode works with.
  EXPECT_DOUBLE_EQ(Calc->Results().RouteProbability, 0.999);
}

// The answer check refuses a calculator whose last recalculation failed or whose own
// rule fails, so no stale risk becomes the answer.
TEST_F(EsFRIndustrialFrame, AnswerViewRefusesAStaleOrInvalidCalculator) {
  InstallKvExpertSystemUi();
  QWidget window;
  window.resize(1000, 800);
  // The view is a child of the window and is also owned by this pointer. Being declared after the
  // window, it is destroyed first and leaves the window's children; in the opposite order it would
  // be deleted twice.
  std::unique_ptr<TAnswerView> view(CreateAnswerView(QStringLiteral("DYNAMIC_FORM"), &window));
  ASSERT_NE(view, nullptr);
  // The form class in the options names the calculator to show, so the lookup of the frame comes
  // after this call.
  view->SetOptions(QStringLiteral("<form class=\"КПР-производственный\"/>"));
  view->resize(1000, 800);
  window.show();
  auto* calc = view->findChild<TCalc*>();
  ASSERT_NE(calc, nullptr);
  Type(calc->ObjectSquare, QStringLiteral("500"));
  Click(calc->BtnHoursPerShiftAndYear);
  Type(calc->HoursPer, QStringLiteral("8"));
  Type(calc->DaysPerYear, QStringLiteral("247"));
  {
    std::unique_ptr<TkvErrorList> errors = view->ValidateAnswer();
    // No list at all and a list of lesser notes both count as accepted.
    EXPECT_TRUE(!errors || errors->MaxLevel() < elError);
  }
  ASSERT_FALSE(calc->IndividualRisk().IsNull());
  EXPECT_TRUE(view->GetAnswer().contains(calc->IndividualRisk().ValueToText())) << view->GetAnswer().toStdString();
  // These fields give 40 * 300 = 12000 hours, over the 8766 of a year, at a point where a valid
  // risk is already there to go stale.
  Type(calc->HoursPer, QStringLiteral("40"));
  Type(calc->DaysPerYear, QStringLiteral("300"));
  std::unique_ptr<TkvErrorList> errors = view->ValidateAnswer();
  ASSERT_NE(errors, nullptr);
  EXPECT_EQ(errors->MaxLevel(), elFatal);
  QStringList lines;
  errors->ToStrings(lines);
  EXPECT_TRUE(lines.join(u'|').contains(QStringLiteral("превышает максимально допустимое значение")))
      << lines.join(u'|').toStdString();
}

TEST_F(EsFRIndustrialFrame, InputsTextRestoresTheCalculator) {
  EnterFirstCase();
  Click(Calc->HasSOUE);
  Click(Calc->PepCalculate);
  Type(Calc->CalculatetEvacuationTime, QStringLiteral("1"));
  Type(Calc->SOUEStartTime, QStringLiteral("0.5"));
  Type(Calc->SOUEInertTime, QStringLiteral("0.5"));
  Type(Calc->TimeBlockPath, QStringLiteral("2.5"));
  // This is not the first entry of the list, so a restored frame cannot show it merely by default.
  Choose(Calc->ObjectTypeItems, QStringLiteral("Текстильная промышленность"));
  Click(Calc->BtnHoursPerShiftAndYear);
  Type(Calc->HoursPer, QStringLiteral("12"));
  Type(Calc->DaysPerYear, QStringLiteral("150"));
  ASSERT_FALSE(Calc->CalculationFailed()) << Calc->Problems().join(u'|').toStdString();
  TkvDynArray inputs;
  TkvDynArray report;
  // The report carries all the inputs as one name=value text under a single id, and that text
  // alone has to be enough to rebuild the frame.
  Calc->BuildStoreArrays(inputs, report);
  const QString text = report.ValueByName(QString::fromUtf16(kvfr::IdIndInputs));
  EXPECT_EQ(text, inputs.GetNameValueText());

  TCalc other;
  other.resize(1000, 1500);
  other.show();
  other.ApplyInputsText(text);
  // Loading is a passing state and has to be over once the call returns.
  EXPECT_FALSE(other.Loading());
  EXPECT_TRUE(other.BtnHoursPerShiftAndYear->isChecked());
  EXPECT_EQ(other.HoursPer->GetText(), QStringLiteral("12"));
  EXPECT_EQ(other.DaysPerYear->GetText(), QStringLiteral("150"));
  EXPECT_EQ(other.HoursPer->Title()->text(), QStringLiteral("Часов в смену:"));
  // the pending type is chosen once the list holds the purposes
  EXPECT_EQ(other.ObjectTypeItems->GetText(), QStringLiteral("Текстильная промышленность"));
  EXPECT_TRUE(other.PendingObjectType().isEmpty());
  EXPECT_TRUE(other.PepPanel->isVisible());
  EXPECT_TRUE(other.SoueParamsPanel->isVisible());
  // The start was not typed; it comes from the СОУЭ times, 0.5 + 0.5 = 1.
  EXPECT_EQ(other.EvacuationTimeStart->GetText(), QStringLiteral("1"));
  EXPECT_EQ(other.IndividualRiskEdit->GetText(), Calc->IndividualRiskEdit->GetText());
  EXPECT_EQ(Answer(&other), Answer(Calc.get()));
  // a typed value that equals the default a new frame starts with is still the user's
  TkvDynArray typed;
  typed.SetNameValueText(text);
  // The exits are off in this text, for which the default is 0.001; 0.03 is what a new frame shows
  // with its exits on.
  for (int i = 0; i < typed.Count(); ++i)
    if (typed[i]->Name() == QString::fromUtf16(kvfr::IdIndOutputProbability)) typed[i]->SetValue(QStringLiteral("0.03"));
  TCalc third;
  third.resize(1000, 1500);
  third.show();
  third.ApplyInputsText(typed.GetNameValueText());
  EXPECT_FALSE(third.HasOutputs->GetChecked());
  // 0.001 here would mean that the restored value was taken for a default and replaced when the
  // exits went off.
  EXPECT_EQ(third.OutputProbability->GetText(), QStringLiteral("0.03"));
  // an empty text changes nothing
  other.ApplyInputsText(QString());
  EXPECT_EQ(other.HoursPer->GetText(), QStringLiteral("12"));
}

// Opens the АУП, СОУЭ and evacuation parts at once, so that their texts are laid out and checked
// for clipping too.
TEST_F(EsFRIndustrialFrame, NoClippedTextsAndAScreenshot) {
  EnterFirstCase();
  Click(Calc->HasAUPT);
  Click(Calc->HasSOUE);
  Click(Calc->PepCalculate);
  Type(Calc->CalculatetEvacuationTime, QStringLiteral("1"));
  Type(Calc->SOUEStartTime, QStringLiteral("0.5"));
  Type(Calc->SOUEInertTime, QStringLiteral("0.5"));
  Type(Calc->TimeBlockPath, QStringLiteral("2.5"));
  ASSERT_FALSE(Calc->CalculationFailed()) << Calc->Problems().join(u'|').toStdString();
  EXPECT_EQ(kvtest::ClippedTexts(Calc.get()), QStringList());
  const QString dir = QStringLiteral("/work/briefs/shots-fr83a");
  // The picture is a by-product: if its folder cannot be made, the test still passes.
  if (QDir().mkpath(dir)) kvtest::Snapshot(Calc.get()).save(dir + QStringLiteral("/industrial_calculator.png"));
}

// ---- the store on the stand-in server

using EsFRIndustrialStore = esfrtest::StoreTest;

TEST_F(EsFRIndustrialStore, SaveOneBatchReloadAndClearTheArea) {
  TCalc calc;
  calc.resize(1000, 1500);
  calc.show();
  Type(calc.ObjectSquare, QStringLiteral("2000"));
  Click(calc.HasOutputs);
  Click(calc.BtnHoursPerShiftAndYear);
  Type(calc.HoursPer, QStringLiteral("8"));
  Type(calc.DaysPerYear, QStringLiteral("250"));
  ASSERT_FALSE(calc.CalculationFailed());
  {
    // The log lives in this block only, so that it counts the statements of the one save and not
    // the reads below.
    kvtest::StatementLog log;
    calc.SaveCalculationData(&Info);
    // Fatal, because first() below needs a list that is not empty.
    ASSERT_EQ(log.Sql.size(), 1) << log.Sql.join(u'\n').toStdString();
    // every id of the clearing list is deleted in that batch
    for (const QString& id : kvfr::FillStringList(kvfr::IndustrialVariableIds))
      EXPECT_TRUE(log.Sql.first().contains(id)) << id.toStdString();
  }
  EXPECT_EQ(Stored(kvfr::IdIndArea), QStringLiteral("2000"));
  EXPECT_EQ(Stored(kvfr::IdIndHoursPerShift), QStringLiteral("8"));
  EXPECT_EQ(Stored(kvfr::IdIndShiftsPerYear), QStringLiteral("250"));
  EXPECT_EQ(Stored(kvfr::IdIndHoursPerYear), QStringLiteral("<none>"));
  EXPECT_EQ(Stored(kvfr::IdObjectType), QStringLiteral("Здания пищевой, табачной промышленности"));
  EXPECT_EQ(Stored(kvfr::IdIndividualRisk), Answer(&calc));
  // The time mode travels in the inputs text, 2 for shifts, and the reload below has to check the
  // matching button from it.
  EXPECT_TRUE(Stored(kvfr::IdIndInputs).contains(QStringLiteral("Режим_времени=2")));

  TCalc reloaded;
  reloaded.resize(1000, 1500);
  reloaded.show();
  reloaded.LoadCalculationData(&Info);
  EXPECT_TRUE(reloaded.BtnHoursPerShiftAndYear->isChecked());
  EXPECT_EQ(reloaded.HoursPer->GetText(), QStringLiteral("8"));
  EXPECT_EQ(reloaded.DaysPerYear->GetText(), QStringLiteral("250"));
  EXPECT_FALSE(reloaded.HasOutputs->GetChecked());
  EXPECT_EQ(Answer(&reloaded), Answer(&calc));

  // a second save after the area was cleared leaves no area value
  Click(reloaded.FireFrequencySetManual);
  Type(reloaded.FireFrequency, QStringLiteral("0.2"));
  reloaded.SaveCalculationData(&Info);
  // By hand, the area and its purpose are hidden and not written again. The values of the first
  // save are gone because the batch deletes the full list of ids, not just those it writes.
  EXPECT_EQ(Stored(kvfr::IdIndArea), QStringLiteral("<none>"));
  EXPECT_EQ(Stored(kvfr::IdObjectType), QStringLiteral("<none>"));
  EXPECT_EQ(Stored(kvfr::IdFireFrequency), QStringLiteral("0.2"));
}

// Having nothing saved yet is a normal state: loading must not throw and leaves the frame as a new
// one.
TEST_F(EsFRIndustrialStore, CalculationWithoutDataOpensAtTheDefaults) {
  TCalc calc;
  calc.show();
  ASSERT_NO_THROW(calc.LoadCalculationData(&Info));
  EXPECT_TRUE(calc.BtnHoursPerYear->isChecked());
  EXPECT_TRUE(calc.ObjectSquare->GetText().isEmpty());
  EXPECT_EQ(calc.OutputProbability->GetText(), QStringLiteral("0.03"));
  EXPECT_EQ(Answer(&calc), QStringLiteral("0"));
  // Loading has to end on this path too, where no values were found.
  EXPECT_FALSE(calc.Loading());
}

}  // namespace esfr_industrial_frame_test
