// Inputs of both fire-risk calculators outside their ranges, typed as a user types them:
// each is refused with its field's message and no risk is shown or taken as the answer
// (a negative area or frequency once gave a negative frequency and a "complying" risk).

#include <gtest/gtest.h>

#include <QRadioButton>
#include <QTest>

#include <functional>
#include <memory>

#include "expert/gui/esfr_hands.h"
#include "expert/gui/kv_fr_esfrcalculatorindustrialobject.h"
#include "expert/gui/kv_fr_esfrcalculatorsocialobject.h"
#include "expert/kv_esfrcalculatorconsts.h"
#include "expert/kv_esfrsocialconsts.h"
#include "ui/kv_fr_checkboxededit.h"
#include "ui/kv_fr_memo.h"

namespace esfr_ranges_test {

using namespace esfrtest;
using TSocial = Tfr_kv_EsFRCalculatorSocialObject;
using TIndustrial = Tfr_kv_EsFRCalculatorIndustrialObject;

// Types one out-of-range value at a time into both calculators and checks that it is refused with
// the message of its field. A table row gives the text, the expected message, a Reach step that
// opens the field and an Editor function that finds it. The loops build a fresh frame per row with
// Shown, enter valid inputs, run Reach, make sure nothing is wrong yet, type the value and hand
// over to ExpectRefused. ClassText turns a class code into the description chosen in the combo
// box, or an empty string for an unknown code.
QString ClassText(const char16_t* code) {
  // The table carries no count: a row whose code starts with a zero character ends it. The codes
  // are compared as strings, since comparing the pointers would only compare addresses.
  for (const kvfr::TkvFRFunctionalClass* row = kvfr::FunctionalClasses; row->Code[0]; ++row)
    if (QString::fromUtf16(row->Code) == QString::fromUtf16(code)) return QString::fromUtf16(row->Description);
  return QString();
}

template <class T>
std::unique_ptr<T> Shown() {
  auto calc = std::make_unique<T>();
  calc->resize(1000, 1500);
  calc->show();
  // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not compile
  // in a function that has a result.
  EXPECT_TRUE(QTest::qWaitForWindowExposed(calc.get()));
  return calc;
}

// The refusal: the field's title and the range in the conclusion, no risk, no answer.
void ExpectRefused(Tfr_kv_EsFRCalculatorBase* calc, TFr_kv_Edit* field, TFr_kv_MemoEdit* resolution,
                   TFr_kv_Edit* risk, const QString& message) {
  // The title comes from the field itself, so the conclusion has to name the very field that was
  // typed into.
  const QString title = field->GetValidationName();
  EXPECT_TRUE(resolution->GetText().contains(title + QStringLiteral(": ") + message))
      << resolution->GetText().toStdString();
  EXPECT_EQ(risk->GetText(), kInputError);
  EXPECT_EQ(MaxLevel(calc), elFatal);
}

// Editor is a function and not a stored pointer because each row gets a new frame, whose editors
// do not exist yet when the table is built. Text is plain ASCII and Message is UTF-8, hence the
// two different conversions in the loop.
struct TSocialCase {
  const char* Field;
  const char* Text;
  const char* Message;
  // brings the field into view (the class and hours are set before)
  std::function<void(TSocial*)> Reach;
  std::function<TFr_kv_Edit*(TSocial*)> Editor;
};

TEST(EsFRRanges, PublicBuildingInputsOutsideTheirRanges) {
  const auto none = [](TSocial*) {};
  const auto evacuation = [](TSocial* c) { Click(c->PeCalculate); };
  // Where the range starts above 0, zero itself is a refused value, so the frequency is tried with
  // 0 as well as with a negative number, and the hours on both sides, 0 and 25.
  const TSocialCase cases[] = {
      {"frequency", "-0.04", "Значение должно быть больше 0", none, [](TSocial* c) { return c->FireFrequency; }},
      {"frequency", "0", "Значение должно быть больше 0", none, [](TSocial* c) { return c->FireFrequency; }},
      {"СПС", "1.5", "Значение должно быть в интервале от 0 до 1", [](TSocial* c) { Click(c->HasSPS1); },
       [](TSocial* c) { return c->SPSCoof; }},
      {"СОУЭ", "-0.1", "Значение должно быть в интервале от 0 до 1", [](TSocial* c) { Click(c->HasSOUE1); },
       [](TSocial* c) { return c->SOUECoof; }},
      {"hours", "0", "Значение должно быть больше 0 и до 24", none, [](TSocial* c) { return c->HoursPerDay; }},
      {"hours", "25", "Значение должно быть больше 0 и до 24", none, [](TSocial* c) { return c->HoursPerDay; }},
      {"evacuation time", "0", "Значение должно быть больше 0", evacuation,
       [](TSocial* c) { return c->CalculatetEvacuationTime; }},
      {"blocking time", "-3", "Значение должно быть больше 0", evacuation, [](TSocial* c) { return c->TimeBlockPath; }},
      {"start time", "-1", "Значение должно быть больше или равно 0", evacuation,
       [](TSocial* c) { return c->EvacuationTimeStart; }},
      {"fire room area", "-100", "Значение должно быть больше 0",
       [](TSocial* c) {
         // The room area takes two steps to reach: the calculated evacuation first, then the start
         // time taken from the fire room.
         Click(c->PeCalculate);
         Click(c->UseEvacuationTimeFromFireRoom);
       },
       [](TSocial* c) { return c->FireRoomSquare; }},
  };
  for (const TSocialCase& c : cases) {
    SCOPED_TRACE(std::string(c.Field) + " " + c.Text);
    auto calc = Shown<TSocial>();
    Choose(calc->CFPOItems, ClassText(u"Ф3.1"));
    Type(calc->HoursPerDay, QStringLiteral("12"));
    c.Reach(calc.get());
    // The frame has to be free of errors before the value goes in, or the refusal below could come
    // from something else.
    ASSERT_LT(MaxLevel(calc.get()), elError) << calc->Resolution->GetText().toStdString();
    TFr_kv_Edit* field = c.Editor(calc.get());
    // A user can type only into a field in view, so Reach must have opened it.
    ASSERT_TRUE(field->isVisible());
    Type(field, QString::fromLatin1(c.Text));
    ExpectRefused(calc.get(), field, calc->Resolution, calc->IndividualRiskEdit, QString::fromUtf8(c.Message));
    EXPECT_EQ(calc->PotentialRiskEdit->GetText(), kInputError);
  }
  {
    SCOPED_TRACE("scenario count 101");
    // Kept out of the table because it needs class Ф1.3, while the loop sets Ф3.1 for each row.
    // 101 is the first whole number past the limit of 100.
    auto calc = Shown<TSocial>();
    Choose(calc->CFPOItems, ClassText(u"Ф1.3"));
    Type(calc->ScenariesCount, QStringLiteral("101"));
    ExpectRefused(calc.get(), calc->ScenariesCount, calc->Resolution, calc->IndividualRiskEdit,
                  QStringLiteral("Значение должно быть в интервале от 0 до 100"));
  }
}

// The members play the same roles as in TSocialCase, here for the industrial frame.
struct TIndustrialCase {
  const char* Field;
  const char* Text;
  const char* Message;
  std::function<void(TIndustrial*)> Reach;
  std::function<TFr_kv_Edit*(TIndustrial*)> Editor;
};

TEST(EsFRRanges, IndustrialInputsOutsideTheirRanges) {
  const auto none = [](TIndustrial*) {};
  const auto evacuation = [](TIndustrial* c) { Click(c->PepCalculate); };
  const TIndustrialCase cases[] = {
      {"area", "-2000", "Значение должно быть больше 0", none, [](TIndustrial* c) { return c->ObjectSquare; }},
      {"frequency", "-0.01", "Значение должно быть больше 0", [](TIndustrial* c) { Click(c->FireFrequencySetManual); },
       [](TIndustrial* c) { return c->FireFrequency; }},
      {"АУП", "1.5", "Значение должно быть в интервале от 0 до 1", [](TIndustrial* c) { Click(c->HasAUPT); },
       [](TIndustrial* c) { return c->AUPTCoof; }},
      {"hours a year", "9000", "Значение должно быть в интервале от 0 до 8766", none,
       [](TIndustrial* c) { return c->HoursPer; }},
      {"days a year", "366", "Значение должно быть в интервале от 0 до 365.25",
       [](TIndustrial* c) {
         // The loop has typed 2000 hours, meant for a year, so the daily mode first needs a valid
         // 8 hours and 250 days. With 366 days the total is 8 * 366 = 2928 hours, far below 8766,
         // so the refusal comes from the limit of 365.25 days alone.
         Click(c->BtnHoursPerDayAndYear);
         Type(c->HoursPer, QStringLiteral("8"));
         Type(c->DaysPerYear, QStringLiteral("250"));
       },
       [](TIndustrial* c) { return c->DaysPerYear; }},
      {"evacuation time", "0", "Значение должно быть больше 0", evacuation,
       [](TIndustrial* c) { return c->CalculatetEvacuationTime; }},
      {"start time", "-1", "Значение должно быть больше или равно 0", evacuation,
       [](TIndustrial* c) { return c->EvacuationTimeStart; }},
  };
  for (const TIndustrialCase& c : cases) {
    SCOPED_TRACE(std::string(c.Field) + " " + c.Text);
    auto calc = Shown<TIndustrial>();
    Type(calc->ObjectSquare, QStringLiteral("2000"));
    Type(calc->HoursPer, QStringLiteral("2000"));
    c.Reach(calc.get());
    // With the evacuation calculated, empty times would already be errors, so valid ones go in
    // first: 2 for the evacuation and 5 for the blocking.
    if (calc->PepCalculate->isChecked()) {
      Type(calc->CalculatetEvacuationTime, QStringLiteral("2"));
      Type(calc->TimeBlockPath, QStringLiteral("5"));
    }
    ASSERT_LT(MaxLevel(calc.get()), elError) << calc->Resolution->GetText().toStdString();
    TFr_kv_Edit* field = c.Editor(calc.get());
    ASSERT_TRUE(field->isVisible());
    Type(field, QString::fromLatin1(c.Text));
    ExpectRefused(calc.get(), field, calc->Resolution, calc->IndividualRiskEdit, QString::fromUtf8(c.Message));
    // no frequency follows from an area that is refused
    double frequency = 0;
    // A frequency typed by the row is the refused value itself and is left out. Otherwise the
    // editor may hold text that is no number, and then there is nothing to compare; if it does
    // hold a number, an area of -2000 must not have made it negative.
    if (field != calc->FireFrequency && TryTextToFloat(calc->FireFrequency->GetText(), frequency)) {
      EXPECT_GT(frequency, 0) << calc->FireFrequency->GetText().toStdString();
    }
  }
}

}  // namespace esfr_ranges_test
