// The public-building calculator inside a calculations-kind question on the stand-in: it
// cannot be answered without its class, it is answered with its risk and its inputs
// stored (scenario names with quotes and line breaks whole), and shown again it comes
// back as it was.

#include <gtest/gtest.h>

#include "expert/gui/esfr_hands.h"
#include "expert/gui/esfr_question_fixture.h"
#include "expert/gui/kv_fr_esfrcalculatorsocialobject.h"
#include "expert/gui/kv_fr_esfrscenaries.h"
#include "expert/kv_esfrcalculatorconsts.h"
#include "expert/kv_esfrsocialconsts.h"
#include "ui/kv_fr_dbtableview.h"

namespace esfr_social_question_test {

using namespace esfrtest;
using TCalc = Tfr_kv_EsFRCalculatorSocialObject;

class EsFRSocialQuestion : public esfrtest::QuestionTest<TCalc> {
protected:
  QString FormClass() const override { return QStringLiteral("КПР-общественный"); }
};

TEST_F(EsFRSocialQuestion, AnsweredStoredAndShownAgain) {
  estest::EsPtr calc = BeginNew(kvEsCalcCode);
  ASSERT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
  Bind(calc.get());
  TCalc* calculator = Calculator();
  ASSERT_NE(calculator, nullptr);
  // no class yet: the answer is refused and nothing is stored
  EXPECT_EQ(Save(), QStringLiteral("Ошибка ответа на вопрос"));
  EXPECT_EQ(calc->QuestionResults()->GetCount(), 0);
  EXPECT_EQ(Stored(calc->ID(), kvfr::IdSocialInputs), QStringLiteral("<none>"));

  Choose(calculator->CFPOItems, QString::fromUtf16(kvfr::FunctionalClasses[3].Description));  // Ф1.3
  Choose(calculator->ObjectTypeItems, QStringLiteral("Дома жилые многоквартирные"));
  Click(calculator->HasSPS1);
  Click(calculator->HasSOUE1);
  for (TFr_kv_CheckBox* box : {calculator->FlagDislocation, calculator->FlagNormDocF1_3, calculator->FlagEvacPath})
    Click(box);
  Type(calculator->ScenariesCount, QStringLiteral("1"));
  kvfr::TkvFRCScenario* scenario = calculator->Scenaries->Scenarios()[0];
  const QString name = QStringLiteral("Квартира 'А'\r\nподъезд 2");
  scenario->Name = name;
  scenario->PeopleCount = 10;
  scenario->NotEvacuated = 2;
  calculator->Recalculate();
  const QString risk = esfrtest::Answer(calculator);
  EXPECT_TRUE(Near(risk.toDouble(), 4.69872e-6));
  EXPECT_EQ(Save(), QString());
  ASSERT_EQ(calc->QuestionResults()->GetCount(), 1);
  EXPECT_TRUE(calc->QuestionResults()->Result(0)->Answer.contains(risk))
      << calc->QuestionResults()->Result(0)->Answer.toStdString();
  EXPECT_EQ(Stored(calc->ID(), kvfr::IdIndividualRisk), risk);
  EXPECT_EQ(Stored(calc->ID(), kvfr::IdSocialClass), QStringLiteral("Ф1.3"));
  EXPECT_EQ(Stored(calc->ID(), kvfr::IdSocialScenarioCount), QStringLiteral("1"));

  // its row of the answered questions picked: the question shows again as it was
  ASSERT_TRUE(Frame->QuestionResults->SelectItem(calc->QuestionResults()->Result(0)));
  Frame->QuestionResults->ActivateDefaultAction();
  TCalc* again = Calculator();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetFunctionalClass(), QStringLiteral("Ф1.3"));
  ASSERT_EQ(again->Scenaries->Count(), 1);
  EXPECT_EQ(again->Scenaries->Scenarios()[0]->Name, name);
  EXPECT_TRUE(again->FlagNormDocF1_3->GetChecked());
  EXPECT_EQ(esfrtest::Answer(again), risk);
  EXPECT_TRUE(BoxErrors.isEmpty()) << BoxErrors.join('\n').toStdString();
  Frame.reset();
}

}  // namespace esfr_social_question_test
