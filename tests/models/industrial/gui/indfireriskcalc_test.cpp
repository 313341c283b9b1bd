// The building fire-risk calculator driven in its modal window: per-unit building types,
// the warning system ticking the alarm, the default start of evacuation by group and
// warning type, the kept warning type, the evacuation panel, "Закрыть" changing nothing.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

#include "models/industrial/gui/kv_fr_indfireriskcalc.h"
#include "models/industrial/gui/kv_indgui_testutil.h"
#include "models/industrial/kv_indfirerisk.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_checkboxededit.h"
#include "ui/kv_fr_combobox.h"
#include "ui/kv_fr_textedit.h"

namespace indfireriskcalc_test {

using kvindguitest::TModalSteps;
using kvindguitest::TypeInto;

// Clicks 6 pixels from the left edge at half height, where the indicator is drawn. Qt ignores
// clicks outside the indicator and its text, so a click in the middle of a wide box with a short
// caption could toggle nothing.
void ClickBox(TFr_kv_CheckBox* box) {
  QTest::mouseClick(box->CheckBox(), Qt::LeftButton, {}, QPoint(6, box->CheckBox()->height() / 2));
}

// The building type by the keyboard from the first item: `steps` rows down.
void ChooseType(Tf_ia_FireRiskCalculator* calc, int steps) {
  QComboBox* combo = calc->BuildingType->ComboBox();
  combo->setFocus();
  // Home first puts the combo on row 0 whatever type the window opened with, so `steps` counts
  // from "Не определено" and 0 steps picks it.
  QTest::keyClick(combo, Qt::Key_Home);
  for (int i = 0; i < steps; ++i) QTest::keyClick(combo, Qt::Key_Down);
}

// Runs the calculator on the inputs; `act` works in the shown window, then the button
// (true: "Рассчитать") closes it. The result is Execute's.
bool RunCalculator(T_kv_FireRisk& risk, bool calculate, const std::function<void(Tf_ia_FireRiskCalculator*)>& act) {
  Tf_ia_FireRiskCalculator calc;
  // The step is prepared before Execute because the modal window holds up this function until it
  // closes; the step runs meanwhile, from inside that wait.
  TModalSteps steps({[&](QWidget* window) {
    auto* shown = qobject_cast<Tf_ia_FireRiskCalculator*>(window);
    if (!shown) {
      ADD_FAILURE() << "not the calculator";
      // Closing the unexpected window ends its modal wait, so the run fails instead of hanging.
      window->close();
      return;
    }
    // A failed ASSERT inside `act` leaves only that lambda, so the click below still runs and the
    // window still closes.
    act(shown);
    QTest::mouseClick(calculate ? shown->BtnCalculate : shown->BtnClose, Qt::LeftButton);
  }});
  const bool result = calc.Execute(&risk);
  // Catches a step that never ran, in which case the expectations inside `act` would have been
  // skipped without a failure.
  EXPECT_TRUE(steps.Done());
  return result;
}

// One risk object goes through two runs: the second window opens with what the first one stored,
// so the order of the two runs matters.
TEST(IndFireRiskCalc, PerUnitTypeTakesTheCountTimesItsRate) {
  T_kv_FireRisk risk;
  ASSERT_TRUE(RunCalculator(risk, true, [](Tf_ia_FireRiskCalculator* calc) {
    EXPECT_FALSE(calc->PanelCount->isVisible());
    ChooseType(calc, 1);
    ASSERT_EQ(calc->BuildingType->GetText(), QStringLiteral("Электростанции"));
    EXPECT_TRUE(calc->PanelCount->isVisible());
    EXPECT_TRUE(calc->ProbBuilding->GetReadOnly());
    EXPECT_EQ(calc->PersonCount->GetText(), QStringLiteral("0"));
    EXPECT_EQ(calc->ProbUnit->GetText(), QStringLiteral("кв. м."));
    TypeInto(calc->PersonCount, QStringLiteral("1000"));
    // The frequency is the count times a rate per square metre: 1000 gives 0.022, hence 0.000022
    // each, and 500 gives 0.011. The field is read-only while such a type is chosen and follows
    // each new count.
    EXPECT_DOUBLE_EQ(KvIndEditNumber(calc->ProbBuilding).Value(), 0.022);
    TypeInto(calc->PersonCount, QStringLiteral("500"));
    EXPECT_DOUBLE_EQ(KvIndEditNumber(calc->ProbBuilding).Value(), 0.011);
  }));
  // "Рассчитать" stores the last state of the window: 500 and 0.011, not the 1000 and 0.022 typed
  // earlier.
  EXPECT_EQ(risk.IdBuildingType.Value(), 20);
  EXPECT_EQ(risk.PersonCount.Value(), 500);
  EXPECT_DOUBLE_EQ(risk.ProbBuilding.Value(), 0.011);
  EXPECT_EQ(risk.ProbUnit, QStringLiteral("кв. м."));
  EXPECT_TRUE(risk.UsePersonProbability.Value());
  EXPECT_FALSE(risk.IndRisk.IsNull());

  // back to "Не определено": the frequency stays as it was and can be typed
  ASSERT_TRUE(RunCalculator(risk, true, [](Tf_ia_FireRiskCalculator* calc) {
    EXPECT_TRUE(calc->PanelCount->isVisible());
    EXPECT_EQ(calc->PersonCount->GetText(), QStringLiteral("500"));
    ChooseType(calc, 0);
    EXPECT_FALSE(calc->PanelCount->isVisible());
    EXPECT_FALSE(calc->ProbBuilding->GetReadOnly());
    EXPECT_DOUBLE_EQ(KvIndEditNumber(calc->ProbBuilding).Value(), 0.011);
  }));
  EXPECT_EQ(risk.IdBuildingType.Value(), 0);
  // The stored count falls from 500 to 0 and the unit is emptied along with the type, while the
  // frequency of 0.011 is kept as a plain value.
  EXPECT_EQ(risk.PersonCount.Value(), 0);
  EXPECT_EQ(risk.ProbUnit, QString());
  EXPECT_FALSE(risk.UsePersonProbability.Value());
  EXPECT_DOUBLE_EQ(risk.ProbBuilding.Value(), 0.011);
}

TEST(IndFireRiskCalc, WarningSystemTicksTheAlarmAndSetsTheDefaultStart) {
  T_kv_FireRisk risk;
  risk.IdBuildingType = 20;  // group 4
  ASSERT_TRUE(RunCalculator(risk, true, [](Tf_ia_FireRiskCalculator* calc) {
    EXPECT_FALSE(calc->ProbSps->isVisible());
    // With neither system ticked, group 4 starts evacuation after 6 minutes; the caption carries
    // the number.
    EXPECT_EQ(calc->TimeEvacuationStarts->CheckBox()->text(), QStringLiteral("По умолчанию (6 мин)"));
    // One click has several effects: the alarm box is ticked too, both probabilities appear as
    // 0.8, and the warning type list is shown with its first item.
    ClickBox(calc->HasSoue);
    EXPECT_TRUE(calc->HasSps->GetChecked());
    EXPECT_TRUE(calc->ProbSps->isVisible());
    EXPECT_EQ(calc->ProbSps->GetText(), QStringLiteral("0.8"));
    EXPECT_EQ(calc->ProbSoue->GetText(), QStringLiteral("0.8"));
    EXPECT_TRUE(calc->SoueType->isVisible());
    // "I": 3 minutes for group 4
    EXPECT_EQ(calc->TimeEvacuationStarts->DefaultText(), QStringLiteral("3"));
    calc->SoueType->setFocus();
    // Two rows down from "I" is "III", index 2, and the default start drops from 3 to 1.5 minutes.
    QTest::keyClick(calc->SoueType, Qt::Key_Down);
    QTest::keyClick(calc->SoueType, Qt::Key_Down);
    ASSERT_EQ(calc->SoueType->currentText(), QStringLiteral("III"));
    EXPECT_EQ(calc->TimeEvacuationStarts->DefaultText(), QStringLiteral("1.5"));
    EXPECT_EQ(calc->TimeEvacuationStarts->CheckBox()->text(), QStringLiteral("По умолчанию (1.5 мин)"));
    // The default lives in the caption and in DefaultText; the edit's own text stays empty, as
    // nothing was typed.
    EXPECT_TRUE(calc->TimeEvacuationStarts->GetText().isEmpty());
    ClickBox(calc->HasSoue);
    EXPECT_FALSE(calc->SoueType->isVisible());
    // The link works one way: unticking the warning system leaves the alarm ticked, and the
    // default start returns to 6.
    EXPECT_TRUE(calc->HasSps->GetChecked());
    EXPECT_EQ(calc->TimeEvacuationStarts->DefaultText(), QStringLiteral("6"));
    ClickBox(calc->HasSoue);
  }));
  EXPECT_TRUE(risk.HasSoue.Value());
  EXPECT_TRUE(risk.HasSps.Value());
  EXPECT_DOUBLE_EQ(risk.ProbSps.Value(), 0.8);
  // Index 2 was chosen before the box was unticked and ticked again, so this also shows that the
  // choice outlives the untick.
  EXPECT_EQ(risk.WarningSystemTypeIndex, 2);
}

TEST(IndFireRiskCalc, DefaultStartByGroupAndWarningType) {
  // group 4 is the only one the building types use; "Не определено" has no group: 0
  const struct {
    int Steps;  // building type
    bool Soue;
    int Type;  // warning type index
    const char* Start;
  } cases[] = {
      {0, false, 0, "0"}, {0, true, 4, "0"}, {3, false, 0, "6"}, {3, true, 0, "3"}, {3, true, 1, "3"}, {3, true, 4, "1.5"},
  };
  // Each case gets its own risk object, so nothing carries over. For example {3, true, 4, "1.5"}
  // opens with the warning system on and type index 4, moves three rows down to a type of group 4
  // and expects 1.5 minutes.
  for (const auto& c : cases) {
    T_kv_FireRisk risk;
    risk.HasSoue = c.Soue;
    risk.WarningSystemTypeIndex = c.Type;
    // The result is not checked here: the run ends with "Закрыть", for which Execute returns
    // false.
    RunCalculator(risk, false, [&](Tf_ia_FireRiskCalculator* calc) {
      ChooseType(calc, c.Steps);
      EXPECT_EQ(calc->TimeEvacuationStarts->DefaultText(), QString::fromUtf8(c.Start)) << c.Steps << " " << c.Type;
    });
  }
}

TEST(IndFireRiskCalc, KeptWarningTypeOutOfRangeShowsTheFirst) {
  T_kv_FireRisk risk;
  risk.HasSoue = true;
  risk.WarningSystemTypeIndex = 7;
  RunCalculator(risk, false, [](Tf_ia_FireRiskCalculator* calc) {
    EXPECT_EQ(calc->SoueType->currentText(), QStringLiteral("I"));
    EXPECT_TRUE(calc->SoueType->isVisible());
  });
  // The window shows "I" in place of index 7, but that fallback is not written back when the
  // window is closed without calculating.
  EXPECT_EQ(risk.WarningSystemTypeIndex, 7);
}

TEST(IndFireRiskCalc, CloseChangesNothing) {
  T_kv_FireRisk risk;
  risk.ProbBuilding = 0.04;
  risk.HasAupt = true;
  risk.ProbAupt = 0.7;
  risk.TimeToEvacuate = 3.0;
  risk.IndRisk = 1e-6;
  risk.IdBuildingType = 0;
  T_kv_FireRisk before;
  // The copy is taken after the inputs are set and before the window opens, so it holds the exact
  // state to compare with.
  before.AssignFrom(&risk);
  EXPECT_FALSE(RunCalculator(risk, false, [](Tf_ia_FireRiskCalculator* calc) {
    EXPECT_TRUE(calc->IndRiskPanel->isVisible());
    EXPECT_EQ(calc->ProbAupt->GetText(), QStringLiteral("0.7"));
    // The edits cover a type from the list, a box turned on, a box turned off and a typed number;
    // none of them may reach `risk`.
    ChooseType(calc, 2);
    ClickBox(calc->HasPdz);
    ClickBox(calc->HasAupt);
    TypeInto(calc->TimeToEvacuate, QStringLiteral("9"));
  }));
  const struct {
    const char* Name;
    // References, not copies: the comparison below reads the fields as they are after the run.
    const kvDouble& Now;
    const kvDouble& Was;
  } values[] = {{"ProbBuilding", risk.ProbBuilding, before.ProbBuilding}, {"ProbAupt", risk.ProbAupt, before.ProbAupt},
                {"ProbPdz", risk.ProbPdz, before.ProbPdz},                {"TimeToEvacuate", risk.TimeToEvacuate, before.TimeToEvacuate},
                {"IndRisk", risk.IndRisk, before.IndRisk},                {"ProbEvacuation", risk.ProbEvacuation, before.ProbEvacuation}};
  for (const auto& v : values) EXPECT_TRUE(v.Now == v.Was) << v.Name;
  EXPECT_TRUE(risk.HasAupt.Value());
  EXPECT_EQ(risk.HasPdz.Value(), before.HasPdz.Value());
  // The null state is compared as well as the value, so a field turned from null into an explicit
  // value would also fail.
  EXPECT_EQ(risk.HasPdz.IsNull(), before.HasPdz.IsNull());
  EXPECT_EQ(risk.IdBuildingType.Value(), 0);
  EXPECT_EQ(risk.PersonCount.Value(), before.PersonCount.Value());
}

TEST(IndFireRiskCalc, DefaultEvacuationProbabilityHidesTheTimesButKeepsThem) {
  T_kv_FireRisk risk;
  ASSERT_TRUE(RunCalculator(risk, true, [](Tf_ia_FireRiskCalculator* calc) {
    TypeInto(calc->TimeToEvacuate, QStringLiteral("4"));
    TypeInto(calc->TimeToBlock, QStringLiteral("7"));
    EXPECT_TRUE(calc->PanelEvacuationProbability->isVisible());
    ClickBox(calc->DefaultEvacuationProbability);
    EXPECT_FALSE(calc->PanelEvacuationProbability->isVisible());
    // isVisible is false for a child of a hidden panel, so the edit disappears with its panel.
    EXPECT_FALSE(calc->TimeToEvacuate->isVisible());
  }));
  EXPECT_TRUE(risk.DefaultEvacuationProbability.Value());
  // Hidden edits are still read on "Рассчитать": the typed 4 and 7 are stored although the default
  // probability is in use.
  EXPECT_EQ(risk.TimeToEvacuate.Value(), 4.0);
  EXPECT_EQ(risk.TimeToBlock.Value(), 7.0);
}

TEST(IndFireRiskCalc, ReadOnlyKeepsTheWarningTypeFixed) {
  Tf_ia_FireRiskCalculator calc;
  calc.SetReadOnly(true);
  // A QComboBox has no read-only mode, so the warning type is disabled instead, while the
  // project's own editors report GetReadOnly.
  EXPECT_FALSE(calc.SoueType->isEnabled());
  EXPECT_TRUE(calc.ProbBuilding->GetReadOnly());
  EXPECT_TRUE(calc.HasSoue->GetReadOnly());
  calc.SetReadOnly(false);
  EXPECT_TRUE(calc.SoueType->isEnabled());
  EXPECT_FALSE(calc.HasSoue->GetReadOnly());
  // These three stay read-only after SetReadOnly(false): they show values and are not for typing.
  // The casts give the braced list one common element type.
  for (TFr_kv_CustomEditor* fixed : {static_cast<TFr_kv_CustomEditor*>(calc.IndRisk), static_cast<TFr_kv_CustomEditor*>(calc.ObjectName),
                                     static_cast<TFr_kv_CustomEditor*>(calc.ProbUnit)})
    EXPECT_TRUE(fixed->GetReadOnly()) << fixed->objectName().toStdString();
}

}  // namespace indfireriskcalc_test
