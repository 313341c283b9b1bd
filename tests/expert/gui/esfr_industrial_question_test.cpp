// The industrial calculator inside a calculations-kind question on the stand-in: it
// cannot be answered without its working time, it is answered with its risk and its
// inputs stored in the calculation's edit, and shown again it comes back as it was.

#include <gtest/gtest.h>

#include <QTest>

#include "expert/gui/esfr_hands.h"
#include "expert/gui/esfr_question_fixture.h"
#include "expert/gui/kv_answerviews.h"
#include "expert/gui/kv_fr_esfrcalculatorindustrialobject.h"
#include "expert/gui/kv_fr_esfsrmodeledit.h"
#include "ui/kv_fr_dbtableview.h"
#include "expert/kv_esfrcalculatorconsts.h"
#include "ui/kv_fr_tools.h"
#include "ui/kv_fr_checkbox.h"

namespace esfr_industrial_question_test {

using namespace esfrtest;
using TCalc = Tfr_kv_EsFRCalculatorIndustrialObject;

class EsFRIndustrialQuestion : public esfrtest::QuestionTest<TCalc> {
protected:
  QString FormClass() const override { return QStringLiteral("КПР-производственный"); }
};

TEST_F(EsFRIndustrialQuestion, AnsweredStoredAndShownAgain) {
  estest::EsPtr calc = BeginNew(kvEsCalcCode);
  ASSERT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
  Bind(calc.get());
  TCalc* calculator = Calculator();
  ASSERT_NE(calculator, nullptr);
  Type(calculator->ObjectSquare, QStringLiteral("500"));
  Click(calculator->HasAUPT);
  Click(calculator->HasSPS);
  Click(calculator->BtnHoursPerShiftAndYear);
  Type(calculator->HoursPer, QStringLiteral("8"));
  // no working days yet: the answer is refused and nothing is stored
  EXPECT_EQ(Save(), QStringLiteral("Ошибка ответа на вопрос"));
  EXPECT_EQ(calc->QuestionResults()->GetCount(), 0);
  EXPECT_EQ(Stored(calc->ID(), kvfr::IdIndInputs), QStringLiteral("<none>"));

  Type(calculator->DaysPerYear, QStringLiteral("247"));
  const QString risk = esfrtest::Answer(calculator);
  EXPECT_TRUE(Near(risk.toDouble(), 2.40519279e-8));
  EXPECT_EQ(Save(), QString());
  ASSERT_EQ(calc->QuestionResults()->GetCount(), 1);
  EXPECT_TRUE(calc->QuestionResults()->Result(0)->Answer.contains(risk))
      << calc->QuestionResults()->Result(0)->Answer.toStdString();
  EXPECT_EQ(Stored(calc->ID(), kvfr::IdIndividualRisk), risk);
  EXPECT_EQ(Stored(calc->ID(), kvfr::IdIndHoursPerShift), QStringLiteral("8"));
  EXPECT_EQ(Stored(calc->ID(), kvfr::IdIndShiftsPerYear), QStringLiteral("247"));
  EXPECT_EQ(Stored(calc->ID(), kvfr::IdIndAUPTKind), QString::fromUtf16(kvfr::AUPTTypes[0].Text));

  // back to the answered question: the calculator reads its inputs again
  // its row of the answered questions picked: the question shows again
  ASSERT_TRUE(Frame->QuestionResults->SelectItem(calc->QuestionResults()->Result(0)));
  Frame->QuestionResults->ActivateDefaultAction();
  TCalc* again = Calculator();
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->BtnHoursPerShiftAndYear->isChecked());
  EXPECT_EQ(again->HoursPer->GetText(), QStringLiteral("8"));
  EXPECT_EQ(again->DaysPerYear->GetText(), QStringLiteral("247"));
  EXPECT_TRUE(again->HasAUPT->GetChecked());
  EXPECT_EQ(again->ObjectSquare->GetText(), QStringLiteral("500"));
  EXPECT_EQ(esfrtest::Answer(again), risk);
  EXPECT_TRUE(BoxErrors.isEmpty()) << BoxErrors.join('\n').toStdString();
  Frame.reset();
}

}  // namespace esfr_industrial_question_test
