// The equipment parameters frames: which controls each kind of equipment shows for each
// substance kind, in which order and tab positions; the panels that follow their boxes;
// phases, spill coefficients, mass and volume through the density; and, with the surface
// catalogue of the stand-in, the load and save in the screen's units.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QUuid>

#include <memory>

#include "core/kv_datavalidator.h"
#include "core/kv_errorlist.h"
#include "models/industrial/gui/kv_fr_indequipmentparams.h"
#include "models/industrial/gui/kv_indgui_testutil.h"
#include "models/industrial/kv_indequipment.h"
#include "models/industrial/kv_indkinds.h"
#include "models/industrial/kv_indunderlayers.h"
#include "shell/workdir/kv_test_workdir.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_dblinkcombobox.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_checkboxededit.h"
#include "ui/kv_fr_comboboxededit.h"
#include "ui/kv_fr_dbcombobox.h"
#include "ui/kv_fr_temperature.h"
#include "ui/kv_fr_textedit.h"

namespace indequipmentparams_test {

using kvindguitest::TypeInto;

// Turns controls into their object names so that a layout can be compared as a list of texts and a
// failure prints readable names. It relies on each control carrying the same object name as its
// member in the frame.
QStringList Names(const QList<QWidget*>& controls) {
  QStringList names;
  for (QWidget* w : controls) names << w->objectName();
  return names;
}

// Clicks the box of a check-box frame as a user does.
void ClickBox(TFr_kv_CheckBox* frame) { QTest::mouseClick(frame->CheckBox(), Qt::LeftButton, {}, QPoint(6, 8)); }
// The same click for a plain box. The point near the left edge lands on the indicator: a check box
// reacts just on its indicator and text, so the default click at the centre of a wide box could
// miss.
void ClickBox(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, 8)); }

// Builds a concrete frame and hands it over through the base type, which is how the tests reach
// its controls. The size is fixed here so that clicks meet a frame with room for its controls.
template <class T>
std::unique_ptr<TFr_kv_EquipmentParamsEdit> Make() {
  auto frame = std::make_unique<T>();
  frame->resize(700, 900);
  return frame;
}

// ---------------------------------------------------------------- layouts

struct TLayoutCase {
  // Key for MakeByName. Rows with the same key stand next to each other, because a change of key
  // makes the test build a new frame.
  const char* Frame;
  // Passed to SetSubstanceKind: 1 is the gas, 2 the liquid, 3 the liquefied gas. The values 0 and
  // 4 lie outside these and must give an empty layout.
  int Kind;
  bool TwoPhase;
  // top to bottom; "-" is a placeholder that still takes a tab position
  QStringList Expected;
};

// Any name other than the first three gives the valves frame, so a new kind of equipment needs its
// own line before the last return.
std::unique_ptr<TFr_kv_EquipmentParamsEdit> MakeByName(const QString& name) {
  if (name == "container") return Make<TFr_kv_ContainerParamsEdit>();
  if (name == "pipeline") return Make<TFr_kv_PipelineParamsEdit>();
  if (name == "reservoir") return Make<TFr_kv_ReservoirParamsEdit>();
  return Make<TFr_kv_ValvesParamsEdit>();
}

// Runs the table row by row and checks two things for each: the controls shown, in order, and the
// tab position of each one. The two differ when a placeholder takes up a position without showing
// anything.
TEST(IndEquipmentParamsLayout, EveryFrameAndKindShowsItsListInOrderWithTabPositions) {
  // The fullest container list, with both two-phase controls: TwoPhaseMass at index 0 and
  // TwoPhaseConsumption at index 9. The single-phase list below is made from it by these indices,
  // so a name inserted here moves them.
  const QStringList containerLiquid = {"TwoPhaseMass",     "Mass",     "Volume",           "OperatingTemperature",
                                       "HasBanking",       "SpillCoeff", "DrainageDiameter", "Diameter",
                                       "ContainsPipeline", "TwoPhaseConsumption", "ExcessPressure", "HeadAfterShutdown",
                                       "TimeToShutdown",   "CalculateDestruction"};
  // Replacing the two names instead of removing them keeps 14 entries. Mass then still expects tab
  // position 1 and ExcessPressure position 10, although Mass is the first control on the screen.
  QStringList containerLiquidOne = containerLiquid;
  containerLiquidOne[0] = "-";
  containerLiquidOne[9] = "-";
  // Shared by the pipeline and the valves for kind 3, whose layouts must be the same. A change
  // meant for one of them needs a list of its own.
  const QStringList liquefiedLine = {"HasBanking",     "SpillCoeff",        "DrainageDiameter", "Consumption",
                                     "LiquefiedGasPressure", "OperatingTemperature", "HeadAfterShutdown",
                                     "TimeToShutdown", "Phase",             "UnderlayerPanel",  "LiquefiedGasTemperature",
                                     "CalculateDestruction"};
  const QStringList reservoir = {"Volume",           "Mass",        "FillingHeight",  "OperatingTemperature",
                                 "HasBanking",       "SpillCoeff",  "DrainageDiameter", "VentExplosionProbability",
                                 "Consumption",      "TimeToShutdown", "CalculateDestruction"};
  // each frame goes through its kinds in turn: what one kind showed must not stay for the next
  const TLayoutCase cases[] = {
      {"container", 2, true, containerLiquid},
      {"container", 1, false,
       {"-", "Mass", "Volume", "Diameter", "EmergencyDumpingDiameter", "ContainsPipeline", "-", "ExcessPressure",
        "TimeToShutdown", "CalculateDestruction"}},
      {"container", 1, true,
       {"TwoPhaseMass", "Mass", "Volume", "Diameter", "EmergencyDumpingDiameter", "ContainsPipeline",
        "TwoPhaseConsumption", "ExcessPressure", "TimeToShutdown", "CalculateDestruction"}},
      {"container", 2, false, containerLiquidOne},
      {"container", 3, false,
       {"Mass", "Volume", "OperatingTemperature", "HasBanking", "SpillCoeff", "DrainageDiameter", "Diameter",
        "ContainsPipeline", "ExcessPressure", "HeadAfterShutdown", "TimeToShutdown", "Phase", "UnderlayerPanel",
        "LiquefiedGasTemperature", "CalculateDestruction"}},
      {"container", 0, false, {}},
      {"container", 4, false, {}},
      {"pipeline", 2, false,
       // TimeToShutdown stays after HeadAfterShutdown, CalculateDestruction closes the list
       {"HasBanking", "SpillCoeff", "DrainageDiameter", "OperatingTemperature", "HeadAfterShutdown", "TimeToShutdown",
        "EmergencyDumpingDiameter", "-", "Consumption", "ExcessPressure", "CalculateDestruction"}},
      {"pipeline", 2, true,
       {"HasBanking", "SpillCoeff", "DrainageDiameter", "OperatingTemperature", "HeadAfterShutdown", "TimeToShutdown",
        "EmergencyDumpingDiameter", "TwoPhaseConsumption", "Consumption", "ExcessPressure", "CalculateDestruction"}},
      {"pipeline", 1, false,
       {"EmergencyDumpingDiameter", "-", "Consumption", "ExcessPressure", "TimeToShutdown", "CalculateDestruction"}},
      {"pipeline", 1, true,
       {"EmergencyDumpingDiameter", "TwoPhaseConsumption", "Consumption", "ExcessPressure", "TimeToShutdown",
        "CalculateDestruction"}},
      {"pipeline", 3, false, liquefiedLine},
      {"valves", 1, false,
       {"EmergencyDumpingDiameter", "TwoPhaseConsumption", "Consumption", "ExcessPressure", "TimeToShutdown",
        "CalculateDestruction"}},
      {"valves", 2, false,
       {"HasBanking", "SpillCoeff", "DrainageDiameter", "TwoPhaseConsumption", "Consumption", "ExcessPressure",
        "OperatingTemperature", "HeadAfterShutdown", "TimeToShutdown", "CalculateDestruction"}},
      {"valves", 3, false, liquefiedLine},
      // the reservoir's list is fixed once, whatever the kind
      {"reservoir", 2, false, reservoir},
      {"reservoir", 1, false, reservoir},
      {"reservoir", 3, false, reservoir},
  };
  // Lives outside the loop so that consecutive rows reuse one frame. A new frame per row would
  // hide controls left over from the previous kind.
  std::unique_ptr<TFr_kv_EquipmentParamsEdit> frame;
  QString current;
  for (const TLayoutCase& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 kind %2 two-phase %3").arg(c.Frame).arg(c.Kind).arg(c.TwoPhase).toStdString());
    if (current != c.Frame) {
      frame = MakeByName(c.Frame);
      current = c.Frame;
    }
    // The kind and the two-phase flag go in together, so a row can change both at once, as from
    // liquid two-phase to gas single-phase.
    frame->SetSubstanceKind(c.Kind, c.TwoPhase);
    QStringList shown;
    for (const QString& name : c.Expected)
      if (name != "-") shown << name;
    // The placeholders are taken out before this comparison, as they show no control. For kinds 0
    // and 4 the expected list is empty, so this line is the whole check and the position loop does
    // not run.
    EXPECT_EQ(Names(frame->ShownControls()), shown);
    // The index counts the placeholders too. For the container with kind 1 and no two-phase flag,
    // Mass is shown first but has position 1, and ExcessPressure has position 7 after the second
    // placeholder.
    for (int position = 0; position < c.Expected.size(); ++position) {
      if (c.Expected[position] == "-") continue;
      auto* control = frame->findChild<QWidget*>(c.Expected[position]);
      // Stops the test here when the name is not found, so that a null control never reaches
      // TabPosition.
      ASSERT_TRUE(control) << c.Expected[position].toStdString();
      EXPECT_EQ(frame->TabPosition(control), position) << c.Expected[position].toStdString();
    }
  }
}

// No substance kind is set in this test, so the captions must be right as soon as the frame is
// built. The same member reads differently by equipment: Mass has one title in the container and
// another in the pipeline.
TEST(IndEquipmentParamsLayout, CaptionsOfTheKinds) {
  auto container = Make<TFr_kv_ContainerParamsEdit>();
  EXPECT_EQ(container->Mass->GetTitle(), QStringLiteral("Масса вещества на участке, кг:"));
  EXPECT_EQ(container->Diameter->GetTitle(), QStringLiteral("Максимальный диаметр подводящего трубопровода, м:"));
  EXPECT_EQ(container->Area->GetTitle(), QStringLiteral("Площадь горизонтального сечения ёмкости, м²:"));
  auto valves = Make<TFr_kv_ValvesParamsEdit>();
  EXPECT_EQ(valves->DrainageDiameter->GetTitle(), QStringLiteral("Диаметр дренажа трубопровода, м"));
  EXPECT_EQ(valves->HeadAfterShutdown->GetTitle(), QStringLiteral("Напор в трубопроводе после отключения, м"));
  // These frames are never shown, so isVisible would be false for all their controls. isHidden
  // tells whether the control itself was hidden, which is what the test needs.
  EXPECT_TRUE(valves->Length->CheckBox()->isHidden());
  auto pipeline = Make<TFr_kv_PipelineParamsEdit>();
  EXPECT_EQ(pipeline->Mass->GetTitle(), QStringLiteral("Масса вещества, кг:"));
  EXPECT_FALSE(pipeline->Length->CheckBox()->isHidden());
  // the reservoir shows the banking panel's extra controls
  auto reservoir = Make<TFr_kv_ReservoirParamsEdit>();
  // The casts bring the three pointers to one type, without which the braced list in the loop
  // would not compile.
  for (QWidget* w : {static_cast<QWidget*>(reservoir->BankingType), static_cast<QWidget*>(reservoir->DistanceToBanking),
                     static_cast<QWidget*>(reservoir->MaxSpillArea)})
    EXPECT_FALSE(w->isHidden()) << w->objectName().toStdString();
  EXPECT_TRUE(container->BankingType->isHidden());
}

// ---------------------------------------------------------------- panels that follow their boxes

class IndEquipmentParamsFrame : public ::testing::Test {
protected:
  // The frame has to be on the screen before the tests click and type in it. If the window is not
  // exposed, the ASSERT ends the test here instead of letting the later clicks fail one by one.
  void SetUp() override {
    Frame = Make<TFr_kv_ContainerParamsEdit>();
    Frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Frame.get()));
  }
  QStringList Shown() const { return Names(Frame->ShownControls()); }
  // The names shown right after `name`.
  QStringList After(const QString& name, int count) const {
    // A missing name gives -1, and mid would then start at 0 and return the first controls of the
    // frame. The empty list makes the comparison fail plainly instead. Near the end of the list
    // fewer than `count` names come back.
    const QStringList all = Shown();
    const int at = static_cast<int>(all.indexOf(name));
    return at < 0 ? QStringList() : all.mid(at + 1, count);
  }
  std::unique_ptr<TFr_kv_EquipmentParamsEdit> Frame;
};

// Takes one frame through gas, liquid, safeguard on and destruction off without rebuilding it, so
// each step also checks that the one before left nothing behind. The kind decides which rows join
// the panel, the boxes decide whether they show.
TEST_F(IndEquipmentParamsFrame, DestructionAndSafeguardFollowTheirBoxesByKind) {
  Frame->SetSubstanceKind(1, false);
  ClickBox(Frame->CalculateDestruction);
  // a gas has no safeguard: the panel sits right below the box
  EXPECT_EQ(After("CalculateDestruction", 1), QStringList{"DestructionPanel"});
  // The three liquid rows must be hidden themselves, not merely absent from the place below the
  // box, which the check above covers.
  EXPECT_TRUE(Frame->WithSafeguard->isHidden());
  EXPECT_TRUE(Frame->LiquidPhaseTemperature->isHidden());
  EXPECT_TRUE(Frame->SafeguardActivationPressure->isHidden());

  // switching the kind keeps the box and lays the panel out for the liquid
  Frame->SetSubstanceKind(2, false);
  EXPECT_EQ(After("CalculateDestruction", 3),
            (QStringList{"WithSafeguard", "LiquidPhaseTemperature", "DestructionPanel"}));
  // The safeguard box swaps one row for another in the same place: LiquidPhaseTemperature leaves
  // and SafeguardActivationPressure takes its position between the box and the panel.
  ClickBox(Frame->WithSafeguard);
  EXPECT_EQ(After("CalculateDestruction", 3),
            (QStringList{"WithSafeguard", "SafeguardActivationPressure", "DestructionPanel"}));
  EXPECT_TRUE(Frame->LiquidPhaseTemperature->isHidden());
  // WithSafeguard is still checked at this point. Clearing the outer box must hide the rows that
  // depend on it whatever the inner box says.
  ClickBox(Frame->CalculateDestruction);
  for (QWidget* w : {static_cast<QWidget*>(Frame->DestructionPanel), static_cast<QWidget*>(Frame->WithSafeguard),
                     static_cast<QWidget*>(Frame->SafeguardActivationPressure)})
    EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
}

TEST_F(IndEquipmentParamsFrame, BankingAndPipelinePanelsFollowTheirBoxes) {
  Frame->SetSubstanceKind(2, false);
  // The box drives two things at once, the panel below it and the caption of SpillCoeff. Both are
  // checked again after the second click to see that they go back.
  ClickBox(Frame->HasBanking);
  EXPECT_EQ(After("HasBanking", 1), QStringList{"BankingPanel"});
  EXPECT_EQ(Frame->SpillCoeff->GetTitle(), QStringLiteral("Коэффициент разлития за обвалованием, мˉ¹:"));
  ClickBox(Frame->HasBanking);
  EXPECT_TRUE(Frame->BankingPanel->isHidden());
  EXPECT_EQ(Frame->SpillCoeff->GetTitle(), QStringLiteral("Коэффициент разлития, мˉ¹:"));

  // the connected pipelines' consumption appears below its box, "0" when it was empty
  EXPECT_TRUE(Frame->Consumption->isHidden());
  // Emptied on purpose, since the "0" is put in when the box is checked and the field has no text.
  // A value already there is a different case, seen in the load tests.
  Frame->Consumption->SetText(QString());
  ClickBox(Frame->ContainsPipeline);
  EXPECT_EQ(After("ContainsPipeline", 1), QStringList{"Consumption"});
  EXPECT_EQ(Frame->Consumption->GetText(), QStringLiteral("0"));
  ClickBox(Frame->ContainsPipeline);
  EXPECT_TRUE(Frame->Consumption->isHidden());

  // a new layout keeps the checked banking box's panel under it
  ClickBox(Frame->HasBanking);
  // The banking box was checked under kind 2 and is not touched again. The new layout has to read
  // its state and place the panel, because no click comes to do it.
  Frame->SetSubstanceKind(3, false);
  EXPECT_EQ(After("HasBanking", 1), QStringList{"BankingPanel"});
}

TEST_F(IndEquipmentParamsFrame, TemperatureButtonsShowTheirQMinRowAndWarmupButtonsTheTime) {
  Frame->SetSubstanceKind(1, false);
  ClickBox(Frame->CalculateDestruction);
  // Ties a button index to its temperature and to the row of the table it must show. A dash is the
  // text of a cell without a value and is compared like any other text, as in row 500 with two of
  // them.
  const struct {
    int Button;
    double Celsius;
    const char* Row;
  } cases[] = {{0, 250, "21.30;13.20;11.90;9.90"},
               {3, 400, "-;34.90;30.20;19.90"},
               {4, 500, "-;-;34.90;27.90"},
               {1, 300, "27.10;19.20;16.90;12.00"}};
  for (const auto& c : cases) {
    QTest::mouseClick(Frame->BtnTemperature[c.Button], Qt::LeftButton);
    QStringList row;
    // Starts at column 1 because column 0 holds the row's caption, checked after the loop.
    for (int i = 1; i <= 4; ++i) row << Frame->QTable->item(1, i)->text();
    EXPECT_EQ(row.join(';'), QString::fromLatin1(c.Row));
    EXPECT_EQ(Frame->DestructionTemperature().Value(), c.Celsius);
    // Clicking one button must release the others. Comparing all five after each click catches
    // both a button that stayed down and one that did not go down.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Frame->BtnTemperature[i]->isChecked(), i == c.Button);
  }
  EXPECT_EQ(Frame->QTable->item(0, 0)->text(), QStringLiteral("Время, мин"));
  EXPECT_EQ(Frame->QTable->item(1, 0)->text(), QStringLiteral("q, кВт/м²"));
  QTest::mouseClick(Frame->BtnWarmupTime[1], Qt::LeftButton);
  // The buttons are read by index: 0 stands for 1 and 1 for 3. Going from the second back to the
  // first also shows that the choice moves both ways.
  EXPECT_EQ(Frame->WarmupTime().Value(), 3.0);
  QTest::mouseClick(Frame->BtnWarmupTime[0], Qt::LeftButton);
  EXPECT_EQ(Frame->WarmupTime().Value(), 1.0);
  EXPECT_FALSE(Frame->BtnWarmupTime[1]->isChecked());
}

TEST_F(IndEquipmentParamsFrame, SpillCoefficientChoicesFollowTheTextAndWriteTheirValue) {
  Frame->SetSubstanceKind(2, false);
  // Text to choice: 150, 20 and 5 select entries 1, 2 and 3. A number outside the list such as 33,
  // and an empty text, both go to entry 0.
  const struct {
    const char* Typed;
    int Choice;
  } typed[] = {{"150", 1}, {"33", 0}, {"5", 3}, {"20", 2}, {"", 0}};
  for (const auto& c : typed) {
    // Typed as a user would, because the choice has to follow the text while it is being edited.
    TypeInto(Frame->SpillCoeff, QString::fromLatin1(c.Typed));
    EXPECT_EQ(Frame->SpillCoeff->ComboBox()->currentIndex(), c.Choice) << c.Typed;
  }
  QComboBox* combo = Frame->SpillCoeff->ComboBox();
  EXPECT_EQ(combo->itemText(1), QStringLiteral("бетонное или асфальтовое покрытие (150.0)"));
  // the user picks a surface with the keyboard
  const struct {
    Qt::Key Key;
    const char* Text;
  } picked[] = {{Qt::Key_Down, "150"}, {Qt::Key_Down, "20"}, {Qt::Key_Down, "5"}, {Qt::Key_Home, "0"}};
  combo->setFocus();
  for (const auto& c : picked) {
    QTest::keyClick(combo, c.Key);
    EXPECT_EQ(Frame->SpillCoeff->GetText(), QString::fromLatin1(c.Text));
  }
  // the banking's coefficient has the same choices
  ClickBox(Frame->HasBanking);
  TypeInto(Frame->BankingSpillCoeff, QStringLiteral("150"));
  EXPECT_EQ(Frame->BankingSpillCoeff->ComboBox()->currentIndex(), 1);
}

TEST_F(IndEquipmentParamsFrame, PercentagePhasesStayComplementaryAndTheBoxesActAsOneChoice) {
  Frame->SetSubstanceKind(3, false);
  // one choice of two
  EXPECT_TRUE(Frame->LiquidPhaseShare->isHidden());
  // With percentages off the two boxes act like radio buttons: checking the gas clears the liquid,
  // and a click on the chosen box cannot leave both empty.
  Frame->SetPercentPhases(false);
  ClickBox(Frame->BtnGasPhaseShare);
  EXPECT_TRUE(Frame->BtnGasPhaseShare->isChecked());
  EXPECT_FALSE(Frame->BtnLiquidPhaseShare->isChecked());
  ClickBox(Frame->BtnGasPhaseShare);  // clicking the chosen one keeps it
  EXPECT_TRUE(Frame->BtnGasPhaseShare->isChecked());

  Frame->SetPercentPhases(true);
  EXPECT_FALSE(Frame->LiquidPhaseShare->isHidden());
  EXPECT_FALSE(Frame->GasPhaseShare->isHidden());
  // With percentages on, the boxes can no longer be clicked. They report the shares instead, as
  // the cases below show.
  EXPECT_FALSE(Frame->BtnLiquidPhaseShare->isEnabled());
  // Each row types one share and expects the other as 100 minus it: 70 gives 30, and 25 gives 75.
  // A box is checked when its share is above zero, so 100 and 0 leave one box checked and 70 and
  // 30 leave both.
  const struct {
    TFr_kv_Edit* Typed;
    const char* Text;
    const char* Other;
    bool Liquid;
    bool Gas;
  } cases[] = {{Frame->LiquidPhaseShare, "70", "30", true, true},
               {Frame->LiquidPhaseShare, "100", "0", true, false},
               {Frame->GasPhaseShare, "100", "0", false, true},
               {Frame->GasPhaseShare, "25", "75", true, true}};
  for (const auto& c : cases) {
    TypeInto(c.Typed, QString::fromLatin1(c.Text));
    // The edit that was not typed into. The cases use both edits in turn, so the rule is checked
    // in both directions.
    TFr_kv_Edit* other = c.Typed == Frame->LiquidPhaseShare ? Frame->GasPhaseShare : Frame->LiquidPhaseShare;
    EXPECT_EQ(other->GetText(), QString::fromLatin1(c.Other)) << c.Text;
    EXPECT_EQ(Frame->BtnLiquidPhaseShare->isChecked(), c.Liquid) << c.Text;
    EXPECT_EQ(Frame->BtnGasPhaseShare->isChecked(), c.Gas) << c.Text;
  }
  // The last case left 75 liquid and 25 gas with both boxes checked. Without percentages two
  // checked boxes are not allowed, so one must be dropped, and here the liquid stays.
  Frame->SetPercentPhases(false);
  EXPECT_TRUE(Frame->LiquidPhaseShare->isHidden());
  EXPECT_TRUE(Frame->BtnLiquidPhaseShare->isChecked());
  EXPECT_FALSE(Frame->BtnGasPhaseShare->isChecked());
  EXPECT_TRUE(Frame->BtnLiquidPhaseShare->isEnabled());

  // the classifier's phases, locked
  Frame->SetPhases(true, false, true);
  // The liquid was chosen just before, so the gas being checked now can come from SetPhases alone.
  // The disabled box shows the lock.
  EXPECT_TRUE(Frame->BtnGasPhaseShare->isChecked());
  EXPECT_FALSE(Frame->BtnLiquidPhaseShare->isChecked());
  EXPECT_FALSE(Frame->BtnGasPhaseShare->isEnabled());
}

TEST_F(IndEquipmentParamsFrame, MassAndVolumeThroughTheDensityForGasAndLiquidOnly) {
  // With a density of 800 a mass of 1600 gives the volume 1600 / 800 = 2, and a volume of 3 gives
  // the mass 3 * 800 = 2400. Where nothing is derived, for kind 3 and for two phases, the volume
  // stays empty and the mass keeps 1600.
  const struct {
    int Kind;
    bool TwoPhase;
    bool Derived;
  } cases[] = {{2, false, true}, {1, false, true}, {3, false, false}, {2, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Kind);
    Frame->SetSubstanceKind(c.Kind, c.TwoPhase);
    Frame->SetDensity(800.0);
    // Both fields are emptied after the density is set, so neither the previous case nor a value
    // derived by SetDensity can stand in for the result of the typing.
    Frame->Volume->SetText(QString());
    Frame->Mass->SetText(QString());
    TypeInto(Frame->Mass, QStringLiteral("1600"));
    EXPECT_EQ(Frame->Volume->GetText(), c.Derived ? QStringLiteral("2") : QString());
    TypeInto(Frame->Volume, QStringLiteral("3"));
    EXPECT_EQ(Frame->Mass->GetText(), c.Derived ? QStringLiteral("2400") : QStringLiteral("1600"));
    // A null density ends the case, so the next change of kind does not meet the old one.
    Frame->SetDensity(kvDouble());
  }
  // a new density with a mass and no volume gives the volume
  Frame->SetSubstanceKind(2, false);
  Frame->Volume->SetText(QString());
  // Set by code, not typed, while no density is known. The volume must therefore come from
  // SetDensity on the next line: 500 / 1000 = 0.5.
  Frame->Mass->SetText(QStringLiteral("500"));
  Frame->SetDensity(1000.0);
  EXPECT_EQ(Frame->Volume->GetText(), QStringLiteral("0.5"));
  // read-only derives nothing
  Frame->SetReadOnly(true);
  Frame->Mass->SetText(QStringLiteral("900"));
  Frame->SetDensity(900.0);
  EXPECT_EQ(Frame->Mass->GetText(), QStringLiteral("900"));
  EXPECT_EQ(Frame->Volume->GetText(), QStringLiteral("0.5"));
}

TEST_F(IndEquipmentParamsFrame, TwoPhaseValuesReachTheEditorOnlyWhenTyped) {
  Frame->SetSubstanceKind(2, true);
  QList<double> masses, consumptions;
  // The callbacks collect what they receive, so the test can look at the last value and at the
  // number of calls. Typing may report a value per key, which is why just the last one is
  // compared.
  Frame->OnTwoPhaseMassChanged = [&](TFr_kv_EquipmentParamsEdit*, const kvDouble& v) { masses << v.Value(); };
  Frame->OnTwoPhaseConsumptionChanged = [&](TFr_kv_EquipmentParamsEdit*, const kvDouble& v) { consumptions << v.Value(); };
  TypeInto(Frame->TwoPhaseMass, QStringLiteral("12"));
  TypeInto(Frame->TwoPhaseConsumption, QStringLiteral("7"));
  // Needed before last(), which must not be called on an empty list.
  ASSERT_FALSE(masses.isEmpty());
  EXPECT_EQ(masses.last(), 12.0);
  ASSERT_FALSE(consumptions.isEmpty());
  EXPECT_EQ(consumptions.last(), 7.0);
  // The count is taken before a text set by code. An unchanged count proves that SetText does not
  // call back, which the value alone would not show.
  const qsizetype before = consumptions.size();
  Frame->TwoPhaseConsumption->SetText(QStringLiteral("8"));
  EXPECT_EQ(consumptions.size(), before);
}

// Without a connection the load leaves the surface catalogue alone and keeps the values.
TEST_F(IndEquipmentParamsFrame, LoadsWithoutAConnection) {
  T_kv_Container object;
  T_kv_EquipmentParams params;
  // An id without a catalogue behind it. It is enough to make the density read-only, and the value
  // shown comes from the parameters themselves.
  params.UnderlayerId = QStringLiteral("a7900000-0000-4000-8000-000000000001");
  params.UnderlayerDensity = 2200.0;
  params.ExcessPressure = 1500000.0;
  Frame->SetSubstanceKind(3, false);
  Frame->SetEquipmentObject(&object);
  Frame->SetItem(&params);
  // Shown divided by a million: 1500000 is stored and 1.5 is displayed.
  EXPECT_EQ(Frame->ExcessPressure->GetText(), QStringLiteral("1.5"));
  EXPECT_EQ(Frame->UnderlayerDensity->GetText(), QStringLiteral("2200"));
  EXPECT_TRUE(Frame->UnderlayerDensity->GetReadOnly());
  EXPECT_EQ(Frame->Underlayer->GetTable(), nullptr);
  // The object and the parameters are locals and end before the fixture's frame does. The frame
  // has to let go of them first.
  Frame->SetItem(nullptr);
}

TEST_F(IndEquipmentParamsFrame, SpillEditorOutsideItsFrameRaises) {
  QComboBox stray;
  try {
    // The combo has no parent, so no spill editor can be found around it. The message is compared
    // below, so an exception with another cause does not pass.
    Frame->SetSpillCoeff(&stray);
    FAIL() << "no error";
  } catch (const std::exception& e) {
    EXPECT_EQ(QString::fromUtf8(e.what()), iasParamsSpillCoeffEditor);
  }
}

// ---------------------------------------------------------------- load and save against the catalogue

class IndEquipmentParamsLoad : public kvtest::WorkDirTest {
protected:
  void SetUp() override {
    WorkDirTest::SetUp();
    // A skip or a fatal failure in the base SetUp returns from that function alone. Without this
    // line the code below would run with no usable connection.
    if (IsSkipped() || HasFatalFailure()) return;
    // Marks the row's name with the start of the user's id, so TearDown can find and delete what
    // this fixture added.
    FTag = FUser.left(8);
    FConcrete = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The row goes in before the frame is built and loaded, so the catalogue read later contains
    // it. Its values 1.5, 840 and 2300 are the ones the surface test expects.
    Sql(QStringLiteral("INSERT INTO sh_computing_industrial_accident.tbl_underlayer_c (id, name, "
                       "heat_conductivity_coeff, specific_heat, density, id_user_owner) VALUES ('%1', 'Бетон %2', "
                       "1.5, 840, 2300, '%3')")
            .arg(FConcrete, FTag, FUser));
    Frame = std::make_unique<TFr_kv_ContainerParamsEdit>();
    Frame->resize(700, 1200);
    // The object has to be there before any load, which is refused without one.
    Frame->SetEquipmentObject(&Object);
    Frame->SetSubstanceKind(2, false);
    Frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Frame.get()));
  }
  void TearDown() override {
    // The frame goes first, while the connection and the catalogue it uses still exist.
    Frame.reset();
    // SetUp may have ended early, leaving no connection or no tag. An empty tag would turn the
    // pattern into one that matches all names and delete the whole table, so it must be tested as
    // well.
    if (FConn && !FTag.isEmpty())
      Sql(QStringLiteral("DELETE FROM sh_computing_industrial_accident.tbl_underlayer_c WHERE name LIKE '%%1%'").arg(FTag));
    WorkDirTest::TearDown();
  }
  void Load() {
    // Emptying the frame first makes a second load of the same Params start afresh, which the
    // tests that save and load again rely on. A failed ASSERT here leaves just this function, and
    // the test goes on.
    Frame->SetItem(nullptr);
    Frame->SetItem(&Params);
    ASSERT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
  }
  // Looked up by id at each call instead of kept, so the tests use the object the table holds at
  // that moment.
  T_kv_Underlayer* Concrete() const {
    return static_cast<T_kv_Underlayer*>(GetUnderlayersTable()->FindByID(FConcrete));
  }

  QString FTag;
  QString FConcrete;
  T_kv_Container Object;
  // Stays as constructed unless a test fills it, so it stands for a new set. Save writes back into
  // it, and the tests read the result here.
  T_kv_EquipmentParams Params;
  std::unique_ptr<TFr_kv_EquipmentParamsEdit> Frame;
};

TEST_F(IndEquipmentParamsLoad, ANewSetShowsItsDefaultsAndSavesThemBack) {
  Load();
  EXPECT_TRUE(Frame->BtnLiquidPhaseShare->isChecked());
  EXPECT_FALSE(Frame->BtnGasPhaseShare->isChecked());
  EXPECT_TRUE(Frame->BtnWarmupTime[3]->isChecked());  // 15
  EXPECT_TRUE(Frame->BtnTemperature[1]->isChecked());  // 300
  QStringList row;
  for (int i = 1; i <= 4; ++i) row << Frame->QTable->item(1, i)->text();
  EXPECT_EQ(row.join(';'), QStringLiteral("27.10;19.20;16.90;12.00"));
  EXPECT_EQ(Frame->SpillCoeff->ComboBox()->currentIndex(), 2);         // 20
  EXPECT_EQ(Frame->BankingSpillCoeff->ComboBox()->currentIndex(), 1);  // 150
  EXPECT_EQ(Frame->VentExplosionProbability->GetText(), QStringLiteral("1"));
  EXPECT_EQ(Frame->VentExplosionProbability->CheckBox()->text(), QStringLiteral("По умолчанию (1)"));

  ASSERT_TRUE(Frame->Save(false));
  // The single choice is saved as two shares, 1 for the chosen phase and 0 for the other.
  EXPECT_EQ(Params.LiquidPhaseShare.Value(), 1.0);
  EXPECT_EQ(Params.GasPhaseShare.Value(), 0.0);
  EXPECT_EQ(Params.WarmupTime.Value(), 15.0);
  EXPECT_EQ(Params.DestructionTemperature.Value(), 300.0);
  // The units are checked next to the values because the set mixes them: the destruction
  // temperature is kept in Celsius, the surface's start temperature in kelvin.
  EXPECT_EQ(Params.DestructionTemperature.Unit(), kvTemperature::unitCelsius);
  EXPECT_EQ(Params.TimeToShutdown.Value(), 120.0);
  EXPECT_DOUBLE_EQ(Params.UnderlayerStartTemperature.Value(), 273.15);
  EXPECT_EQ(Params.UnderlayerStartTemperature.Unit(), kvTemperature::unitKelvin);
  EXPECT_EQ(Params.OperatingTemperature.Value(), 0.0);
  EXPECT_EQ(Params.OperatingTemperature.Unit(), kvTemperature::unitCelsius);
}

TEST_F(IndEquipmentParamsLoad, DisplayUnitsBothWays) {
  Params.ExcessPressure = 2500000.0;
  Params.DeltaPressure = 15000.0;
  Params.LiquidPhaseShare = 0.25;
  Params.GasPhaseShare = 0.75;
  // 300.15 K is shown as 300.15 - 273.15 = 27 °C. Typing 30 must be saved as 303.15, in the unit
  // the set came with.
  Params.LiquidPhaseTemperature = kvTemperature(300.15, kvTemperature::unitKelvin);
  Object.TwoPhaseMass = 40.0;
  // Set before the load so that the shares appear as percentages: 0.25 becomes 25.
  Frame->SetPercentPhases(true);
  Load();
  struct TUnitCase {
    TFr_kv_Edit* Edit;
    const char* Shown;
    const char* Typed;
    // Read through a function because the value is needed after the save, while the table is built
    // before it.
    std::function<double()> Stored;
    double Expected;
  };
  const TUnitCase cases[] = {
      {Frame->ExcessPressure, "2.5", "3", [&] { return Params.ExcessPressure.Value(); }, 3000000.0},
      {Frame->DeltaPressure, "15", "20", [&] { return Params.DeltaPressure.Value(); }, 20000.0},
      {Frame->LiquidPhaseShare, "25", "40", [&] { return Params.LiquidPhaseShare.Value(); }, 0.4},
      {Frame->GasPhaseShare, "60", "60", [&] { return Params.GasPhaseShare.Value(); }, 0.6},
      // shown in °C, stored in the set's kelvin
      {Frame->LiquidPhaseTemperature, "27", "30", [&] { return Params.LiquidPhaseTemperature.Value(); }, 303.15},
      {Frame->TwoPhaseMass, "40", "41", [&] { return Object.TwoPhaseMass.Value(); }, 41.0},
  };
  for (const TUnitCase& c : cases) {
    // typing one share rewrites the other: the gas share shows what the liquid left
    if (c.Edit != Frame->GasPhaseShare) {
      // Checked just before typing into the same edit. The gas is left out because the 40 typed
      // for the liquid has already turned its loaded 75 into 60. Typing 60 again leaves the liquid
      // at 40, so both shares can be checked after the save.
      EXPECT_EQ(c.Edit->GetText(), QString::fromLatin1(c.Shown)) << c.Shown;
    }
    TypeInto(c.Edit, QString::fromLatin1(c.Typed));
  }
  ASSERT_TRUE(Frame->Save(false));
  // One save covers all the edits. The tolerance allows for rounding in the conversions, such as
  // dividing by 100 or adding 273.15.
  for (const TUnitCase& c : cases) EXPECT_NEAR(c.Stored(), c.Expected, 1e-9) << c.Typed;
}

TEST_F(IndEquipmentParamsLoad, StoredValuesOffTheButtonsAndSharesOver100) {
  // Matches none of the warm-up buttons, so none may be pressed after the load.
  Params.WarmupTime = 10.0;
  // With the 0.5 below this makes 110 percent. The load must show both shares as stored, without
  // correcting one from the other, so that the check can report it.
  Params.LiquidPhaseShare = 0.6;
  Params.GasPhaseShare = 0.5;
  Frame->SetPercentPhases(true);
  Load();
  for (QToolButton* button : Frame->BtnWarmupTime) EXPECT_FALSE(button->isChecked());
  EXPECT_EQ(Frame->LiquidPhaseShare->GetText(), QStringLiteral("60"));
  EXPECT_EQ(Frame->GasPhaseShare->GetText(), QStringLiteral("50"));
  TkvErrorList errors;
  EXPECT_FALSE(Frame->CheckErrors(&errors));
  bool found = false;
  for (int i = 0; i < errors.Count(); ++i) {
    // Other errors may be in the list too, so the test looks for this one by its text and then
    // checks which control it points to.
    if (errors.GetItem(i)->Text() != iasParamsPhasesOver100) continue;
    found = true;
    EXPECT_EQ(errors.GetItem(i)->Control(), Frame->LiquidPhaseShare);
  }
  EXPECT_TRUE(found);
  // Typing 50 rewrites the gas share as 50, so the sum is exactly 100, which is allowed.
  TypeInto(Frame->LiquidPhaseShare, QStringLiteral("50"));
  errors.Clear();
  // The result is not tested, because other errors may remain. What matters is that this one is
  // gone.
  Frame->CheckErrors(&errors);
  for (int i = 0; i < errors.Count(); ++i)
    EXPECT_NE(errors.GetItem(i)->Text(), iasParamsPhasesOver100) << errors.GetItem(i)->SectionText().toStdString();
  ASSERT_TRUE(Frame->Save(false));
  // With no button pressed the save must keep the loaded 10 and not replace it with a button's
  // value.
  EXPECT_EQ(Params.WarmupTime.Value(), 10.0);
}

TEST_F(IndEquipmentParamsLoad, OneChoiceOfPhaseAndTheConnectedPipelines) {
  // A stored consumption is what checks the pipelines' box on load; the box has no stored value of
  // its own in this test.
  Params.Consumption = 5.0;
  Load();
  ASSERT_FALSE(Frame->ContainsPipeline->isHidden());
  EXPECT_TRUE(Frame->ContainsPipeline->GetChecked());
  EXPECT_FALSE(Frame->Consumption->isHidden());
  ClickBox(Frame->BtnGasPhaseShare);
  EXPECT_FALSE(Frame->BtnLiquidPhaseShare->isChecked());
  ClickBox(Frame->ContainsPipeline);
  // Clearing the box hides the field but keeps its text, so the 5 would still be there if the user
  // checked it again. The save goes by the box and writes null.
  EXPECT_EQ(Frame->Consumption->GetText(), QStringLiteral("5"));
  ASSERT_TRUE(Frame->Save(false));
  EXPECT_EQ(Params.LiquidPhaseShare.Value(), 0.0);
  EXPECT_EQ(Params.GasPhaseShare.Value(), 1.0);
  EXPECT_TRUE(Params.Consumption.IsNull());
  // loaded again without consumption: the box stays clear
  Load();
  EXPECT_FALSE(Frame->ContainsPipeline->GetChecked());
  EXPECT_TRUE(Frame->Consumption->isHidden());
}

TEST_F(IndEquipmentParamsLoad, ACatalogueSurfaceLocksItsThreeValues) {
  Frame->SetSubstanceKind(3, false);
  Load();
  // The order must match `shown` below: conductivity, density, specific heat. The insert in SetUp
  // lists the specific heat before the density.
  TFr_kv_Edit* values[] = {Frame->UnderlayerHeatConductivityCoeff, Frame->UnderlayerDensity,
                           Frame->UnderlayerSpecificHeat};
  for (TFr_kv_Edit* edit : values) EXPECT_FALSE(edit->GetReadOnly());
  // the user picks the surface in the combo
  QComboBox* combo = Frame->Underlayer->ComboBox();
  ASSERT_GE(combo->findText(Concrete()->Name), 0);
  combo->setFocus();
  // Home gives the walk a known start. The loop is bounded by the number of entries, so a name
  // that cannot be reached ends at the ASSERT below instead of looping forever.
  QTest::keyClick(combo, Qt::Key_Home);
  for (int i = 0; i < combo->count() && combo->currentText() != Concrete()->Name; ++i)
    QTest::keyClick(combo, Qt::Key_Down);
  ASSERT_EQ(combo->currentText(), Concrete()->Name);
  EXPECT_EQ(Frame->UnderlayerId(), FConcrete);
  const char* shown[] = {"1.5", "2300", "840"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(values[i]->GetText(), QString::fromLatin1(shown[i]));
    EXPECT_TRUE(values[i]->GetReadOnly());
  }
  // The set keeps the id together with a copy of the name and the values.
  ASSERT_TRUE(Frame->Save(false));
  EXPECT_EQ(Params.UnderlayerId, FConcrete);
  EXPECT_EQ(Params.UnderlayerName, Concrete()->Name);
  EXPECT_EQ(Params.UnderlayerDensity.Value(), 2300.0);

  // loaded again: still the catalogue's, still locked
  Load();
  EXPECT_EQ(Frame->Underlayer->GetSelectedId(), FConcrete);
  for (TFr_kv_Edit* edit : values) EXPECT_TRUE(edit->GetReadOnly());

  // "Ввести параметры вручную"
  EXPECT_EQ(Frame->Underlayer->BtnDeselect()->toolTip(), QStringLiteral("Ввести параметры вручную"));
  // Leaving the catalogue surface clears the id and the three values and opens them for typing.
  // Old values left behind would look as if they had been entered by hand.
  QTest::mouseClick(Frame->Underlayer->BtnDeselect(), Qt::LeftButton);
  EXPECT_TRUE(Frame->UnderlayerId().isEmpty());
  for (TFr_kv_Edit* edit : values) {
    EXPECT_TRUE(edit->GetText().isEmpty());
    EXPECT_FALSE(edit->GetReadOnly());
  }
  // Saved with an empty id, which marks the values as entered by hand.
  TypeInto(Frame->UnderlayerDensity, QStringLiteral("1700"));
  ASSERT_TRUE(Frame->Save(false));
  EXPECT_TRUE(Params.UnderlayerId.isEmpty());
  EXPECT_EQ(Params.UnderlayerDensity.Value(), 1700.0);
}

TEST_F(IndEquipmentParamsLoad, ReadOnlyLeavesOnlyTheChosenButtonsEnabled) {
  Load();
  Frame->SetReadOnly(true);
  // A new set has 300 and 15 chosen, buttons 1 and 3. They stay enabled so the choice can still be
  // read, while the others are disabled.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Frame->BtnTemperature[i]->isEnabled(), i == 1) << i;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Frame->BtnWarmupTime[i]->isEnabled(), i == 3) << i;
  EXPECT_FALSE(Frame->BtnLiquidPhaseShare->isEnabled());
  EXPECT_TRUE(Frame->Mass->GetReadOnly());
  Frame->SetReadOnly(false);
  for (QToolButton* button : Frame->BtnTemperature) EXPECT_TRUE(button->isEnabled());
  EXPECT_FALSE(Frame->Mass->GetReadOnly());
}

// Mend: a read-only frame loaded with a manual surface keeps the surface's values
// read-only (the load's surface rule would otherwise open them for typing).
TEST_F(IndEquipmentParamsLoad, ReadOnlyFrameKeepsManualSurfaceValuesReadOnly) {
  Frame->SetSubstanceKind(3, false);
  // Read-only is set before the load, since this order is what the test is about. The set has no
  // surface id, so the load takes the path for manual values.
  Frame->SetReadOnly(true);
  Load();
  for (TFr_kv_Edit* edit : {Frame->UnderlayerHeatConductivityCoeff, Frame->UnderlayerDensity,
                            Frame->UnderlayerSpecificHeat})
    EXPECT_TRUE(edit->GetReadOnly()) << edit->objectName().toStdString();
}

// Mend: a text that is no number refuses the save before anything is written.
TEST_F(IndEquipmentParamsLoad, ATextThatIsNoNumberChangesNothing) {
  Load();
  // A good value is entered first, so a save that wrote field by field would leave 4000000 in the
  // parameters before it met the bad text.
  TypeInto(Frame->ExcessPressure, QStringLiteral("4"));
  Frame->TwoPhaseMass->SetText(QStringLiteral("abc"));
  // The error has to come before the first write. The parameters and the object are both checked,
  // because the save writes to both.
  EXPECT_ANY_THROW(Frame->Save(false));
  EXPECT_EQ(Params.ExcessPressure.Value(), 0.0);
  EXPECT_EQ(Object.TwoPhaseMass.Value(), 0.0);
}

TEST_F(IndEquipmentParamsLoad, ValidatorValuesAsShown) {
  Params.ExcessPressure = 2500000.0;
  Params.Consumption = 4.0;
  Load();
  T_kv_DataValidator validator;
  Frame->BindValidator(&validator);
  // The validator gets the number as displayed, 2.5, not the stored 2500000, so its limits have to
  // be in the screen's units.
  EXPECT_EQ(validator.ValueByName("ExcessPressure")->DoubleValue().Value(), 2.5);
  EXPECT_EQ(validator.ValueByName("ExcessPressure")->Control(), Frame->ExcessPressure);
  EXPECT_EQ(validator.ValueByName("WarmupTime")->Control(), Frame->DestructionPanel);
  // The temperature is an exception: the default 300 °C arrives as 300 + 273.15 = 573.15 K.
  EXPECT_NEAR(validator.ValueByName("DestructionTemperature")->DoubleValue().Value(), 573.15, 1e-9);
  EXPECT_EQ(validator.ValueByName("LiquidPhaseShare")->Control(), Frame->BtnLiquidPhaseShare);
  EXPECT_EQ(validator.ValueByName("Consumption")->DoubleValue().Value(), 4.0);
  ClickBox(Frame->ContainsPipeline);
  // Binding again to the same validator must replace the earlier 4 with null, because the cleared
  // box means there is no consumption even though the field keeps its text.
  Frame->BindValidator(&validator);
  EXPECT_TRUE(validator.ValueByName("Consumption")->DoubleValue().IsNull());
}

// The load's refusal as the error dialog shows it.
QString ShownError(const std::function<void()>& act) {
  QString text;
  // The steps must be set up before `act` runs, because the dialog is modal and the call does not
  // return until it is closed. The step reads the text first and then closes the dialog.
  kvindguitest::TModalSteps steps({[&text](QWidget* w) {
    auto* dialog = qobject_cast<TKv_ErrorDialog*>(w);
    ASSERT_TRUE(dialog);
    text = dialog->GetText();
    dialog->done(TKv_ErrorDialog::mrCancel);
  }});
  act();
  // Fails when no dialog came up, which an empty text alone would not explain.
  EXPECT_TRUE(steps.Done());
  return text;
}

TEST_F(IndEquipmentParamsLoad, LoadNeedsParametersAndTheObject) {
  // A model object of another type, to see that the load checks what it is given.
  T_kv_Underlayer notParams;
  EXPECT_TRUE(ShownError([&] { Frame->SetItem(&notParams); }).contains(iasParamsNotParams));
  Frame->SetItem(nullptr);
  // The parameters are right this time and the object is missing, so the second refusal can have
  // no other cause.
  Frame->SetEquipmentObject(nullptr);
  EXPECT_TRUE(ShownError([&] { Frame->SetItem(&Params); }).contains(iasParamsNoObject));
  Frame->SetItem(nullptr);
}

TEST_F(IndEquipmentParamsLoad, LooksAsItShould) {
  // Both boxes are checked so that the picture includes the banking and destruction panels, which
  // are hidden by default.
  Params.HasBanking = true;
  Params.CalculateDestruction = true;
  Frame->SetDensity(800.0);
  Load();
  EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(Frame.get()), QStringLiteral("indequipmentparams")));
}

}  // namespace indequipmentparams_test
