// The building and residential-area editors on plans of the real kinds: the risk values
// the user gave or the server computed, "Автоматически", the calculator (also read-only),
// the outline checks, the population and density kept in step with the area; the
// building editor as a picture.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <memory>

#include "core/kv_errorlist.h"
#include "graphics/engine/kv_points.h"
#include "graphics/objects/gui/kv_fr_mapview.h"
#include "models/industrial/gui/kv_fr_indbuildingedit.h"
#include "models/industrial/gui/kv_fr_indfireriskcalc.h"
#include "models/industrial/gui/kv_fr_indplancoordsedit.h"
#include "models/industrial/gui/kv_indgui_testutil.h"
#include "models/industrial/kv_indcalculation.h"
#include "models/industrial/kv_indfirerisk.h"
#include "models/industrial/kv_indkinds.h"
#include "models/industrial/kv_indplan_testutil.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_f_objectedit.h"
#include "ui/kv_fr_buttonsyesno.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_checkboxededit.h"
#include "ui/kv_fr_objecteditpoint.h"
#include "ui/kv_fr_textedit.h"

namespace indbuildingedit_test {

using kvindguitest::TModalSteps;
using kvindguitest::TypeInto;
using kvindplantest::TPlanBoard;

// Drives two editor frames with real mouse and key events and checks both what they show and what
// reaches the plan objects. Each fixture puts an object on a board, wraps it in a
// TkvGraphicEditTarget and passes that to the frame's SetObject; edits then stay in the frame
// until Save(false) writes them to the object. Object fields have to be set before the frame loads
// them, and the window has to be exposed before anything is clicked. Dialogs are modal, so their
// TModalSteps are prepared before the click that opens them, and that click returns only once the
// dialog has closed.
class IndBuildingEdit : public ::testing::Test {
protected:
  void SetUp() override {
    Board.Plan->SetCalculation(&Calculation);
    // Four points, one more than the minimum of three, so the outline itself raises no error in
    // the tests that count errors.
    Building = Board.Add<T_kv_Building>({TPoint3(0, 0, 0), TPoint3(30, 0, 0), TPoint3(30, 20, 0), TPoint3(0, 20, 0)});
    Building->SetName(QStringLiteral("Насосная"));
    Building->SetCode(QStringLiteral("П1"));
    Target = std::make_unique<TkvGraphicEditTarget>(Building);
    Frame.resize(520, 330);
    Frame.show();
    // A fatal failure in SetUp keeps the test body from running, so no test clicks into a window
    // that never appeared.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame));
  }
  // Members are destroyed in reverse order, so Calculation goes before Board. The plan has to drop
  // its pointer here, or it would outlive the calculation it points to.
  void TearDown() override { Board.Plan->SetCalculation(nullptr); }
  // Reads the building into the edits afresh: the same target is taken away and set again, so
  // values written straight to Building since the last load are shown. Tests change Building first
  // and call this after.
  void Load() {
    Frame.SetObject(nullptr);
    Frame.SetObject(Target.get());
  }

  // Board is declared first and so is destroyed last; Frame and Target, which refer to the board's
  // building, are gone by then.
  TPlanBoard Board;
  T_kv_IndastrialRiskCalculation Calculation;
  T_kv_Building* Building = nullptr;
  std::unique_ptr<TkvGraphicEditTarget> Target;
  TFr_kv_BuildingEdit Frame;
};

TEST_F(IndBuildingEdit, ShowsUserValuesUntilTheCalculationHasAStatus) {
  // A default kvDouble is unset, which differs from 0: in the rows below an unset neighbour value
  // shows as an empty text and 0.0 shows as "0".
  const kvDouble none;
  const struct {
    int Status;
    // CalcResult is the calculator's risk, the Ovr fields are the user's values and the plain ones
    // the server's. Within a row the set numbers all differ, so the shown text tells which source
    // was taken.
    kvDouble CalcResult, FireOvr, Fire, AccidentOvr, Accident, NeighborOvr, Neighbor;
    const char *ShownFire, *ShownAccident, *ShownNeighbor;
    bool AutoAccident, AutoNeighbor;
  } cases[] = {
      // no status: the user's values; the fire value falls back on the calculator's
      {0, 0.002, 0.003, 0.5, 0.004, 0.6, 0.005, 0.7, "0.003", "0.004", "0.005", false, false},
      {0, 0.002, none, 0.5, none, 0.6, 0.0, 0.7, "0.002", "", "0", true, true},
      {0, 0.002, 0.0, 0.5, -1.0, 0.6, none, 0.7, "0.002", "-1", "", true, true},
      // a status: the server's fire value, the user's others where not 0 or unset
      {3, 0.002, 0.003, 0.5, 0.004, 0.6, 0.005, 0.7, "0.5", "0.004", "0.005", false, false},
      {3, 0.002, none, 0.5, 0.0, 0.6, none, 0.7, "0.5", "0.6", "0.7", true, true},
  };
  // In the second row, for example, the status is 0 and the user's fire value is unset, so the
  // calculator's 0.002 shows and the server's 0.5 does not. In the last row the status is 3, so
  // the accident edit passes over the user's 0.0 and shows the server's 0.6.
  for (const auto& c : cases) {
    Calculation.SetStatus(kvInt(c.Status));
    Building->FireRisk()->IndRisk = c.CalcResult;
    Building->FireRiskValueOvr = c.FireOvr;
    Building->FireRiskValue = c.Fire;
    Building->AccidentRiskValueOvr = c.AccidentOvr;
    Building->AccidentRiskValue = c.Accident;
    Building->NeighborRiskValueOvr = c.NeighborOvr;
    Building->NeighborRiskValue = c.Neighbor;
    Load();
    const std::string at = "status " + std::to_string(c.Status) + " fire " + c.ShownFire;
    EXPECT_EQ(Frame.FireRiskValue->GetText(), QString::fromUtf8(c.ShownFire)) << at;
    EXPECT_EQ(Frame.AccidentRiskValue->GetText(), QString::fromUtf8(c.ShownAccident)) << at;
    EXPECT_EQ(Frame.NeighborRiskValue->GetText(), QString::fromUtf8(c.ShownNeighbor)) << at;
    // "Автоматически" is ticked whenever the user's value is unset, zero or negative, whatever the
    // status: -1 stays visible as "-1" and still counts as automatic.
    EXPECT_EQ(Frame.AccidentRiskValue->IsChecked(), c.AutoAccident) << at;
    EXPECT_EQ(Frame.NeighborRiskValue->IsChecked(), c.AutoNeighbor) << at;
  }
}

TEST_F(IndBuildingEdit, ValueEditsShowWhileTheirBoxesAreTicked) {
  // Only the fire flag is set, so the other two edits begin hidden.
  Building->UsingFireRisk = true;
  Load();
  EXPECT_TRUE(Frame.FireRiskValue->isVisible());
  EXPECT_FALSE(Frame.AccidentRiskValue->isVisible());
  EXPECT_FALSE(Frame.NeighborRiskValue->isVisible());
  // The point near the left edge falls on the tick square. The centre of a wide check box can lie
  // outside the part that reacts to clicks.
  QTest::mouseClick(Frame.UsingAccidentRisk->CheckBox(), Qt::LeftButton, {}, QPoint(6, 8));
  EXPECT_TRUE(Frame.AccidentRiskValue->isVisible());
  // The load ticked this box from UsingFireRisk, so the same click unticks it and hides the edit.
  QTest::mouseClick(Frame.UsingFireRisk->CheckBox(), Qt::LeftButton, {}, QPoint(6, 8));
  EXPECT_FALSE(Frame.FireRiskValue->isVisible());
  EXPECT_EQ(Frame.AccidentRiskValue->CheckBox()->text(), QStringLiteral("Автоматически"));
  EXPECT_EQ(Frame.AccidentRiskValue->CheckBox()->toolTip(), QStringLiteral("Рассчитывать значение автоматически"));
}

TEST_F(IndBuildingEdit, AutomaticFollowsTheTypedAccidentValue) {
  Building->UsingAccidentRisk = true;
  // A positive value, so the box starts unticked and typing 0 has to change it.
  Building->AccidentRiskValueOvr = 0.004;
  Load();
  ASSERT_FALSE(Frame.AccidentRiskValue->IsChecked());
  // 0 ticks "Автоматически", which empties the edit at once
  TypeInto(Frame.AccidentRiskValue, QStringLiteral("0"));
  EXPECT_TRUE(Frame.AccidentRiskValue->IsChecked());
  EXPECT_EQ(Frame.AccidentRiskValue->GetText(), QString());
  ASSERT_TRUE(Frame.Save(false));
  // Automatic is stored as an unset value, not as the 0 that was typed.
  EXPECT_TRUE(Building->AccidentRiskValueOvr.IsNull());
  // a positive value clears it; leaving the edit keeps the value, and it is saved
  TypeInto(Frame.AccidentRiskValue, QStringLiteral(".25"));
  EXPECT_FALSE(Frame.AccidentRiskValue->IsChecked());
  // Moving the focus ends the edit. The text stays ".25" as typed and is not rewritten as "0.25";
  // only the saved number is 0.25.
  Frame.Code->Edit()->setFocus();
  EXPECT_EQ(Frame.AccidentRiskValue->GetText(), QStringLiteral(".25"));
  ASSERT_TRUE(Frame.Save(false));
  EXPECT_EQ(Building->AccidentRiskValueOvr.Value(), 0.25);
  // ticking the box by hand empties the edit
  QTest::mouseClick(Frame.AccidentRiskValue->CheckBox(), Qt::LeftButton, {}, QPoint(6, 8));
  EXPECT_EQ(Frame.AccidentRiskValue->GetText(), QString());
  ASSERT_TRUE(Frame.Save(false));
  EXPECT_TRUE(Building->AccidentRiskValueOvr.IsNull());
}

TEST_F(IndBuildingEdit, TypedFireValueWinsUntilTheCalculatorRuns) {
  Building->UsingFireRisk = true;
  Building->FireRisk()->IndRisk = 0.002;
  // ProbBuilding is an input of the calculator. Its 0.04 shows later whether the frame's working
  // copy has reached the building.
  Building->FireRisk()->ProbBuilding = 0.04;
  Load();
  EXPECT_EQ(Frame.FireRiskValue->GetText(), QStringLiteral("0.002"));
  TypeInto(Frame.FireRiskValue, QStringLiteral("0.3"));
  // Return must not bring the calculator's 0.002 back over the typed value.
  QTest::keyClick(Frame.FireRiskValue->Edit(), Qt::Key_Return);
  EXPECT_EQ(Frame.FireRiskValue->GetText(), QStringLiteral("0.3"));
  // emptied: leaving the edit shows the calculator's result again
  TypeInto(Frame.FireRiskValue, QString());
  Frame.Code->Edit()->setFocus();
  EXPECT_EQ(Frame.FireRiskValue->GetText(), QStringLiteral("0.002"));
  TypeInto(Frame.FireRiskValue, QStringLiteral("0.3"));

  // "Закрыть": nothing changes
  TModalSteps close({[](QWidget* w) {
    auto* calc = qobject_cast<Tf_ia_FireRiskCalculator*>(w);
    // A fatal assertion leaves only this lambda, not the test around it.
    ASSERT_NE(calc, nullptr);
    EXPECT_EQ(calc->ObjectName->GetText(), QStringLiteral("Насосная"));
    // An input changed before closing: the typed 0.3 and the risk have to come through untouched.
    calc->ProbBuilding->Edit()->setText(QStringLiteral("0.5"));
    calc->BtnClose->click();
  }});
  QTest::mouseClick(Frame.FireRiskValue->ExtraButton(), Qt::LeftButton);
  EXPECT_TRUE(close.Done());
  EXPECT_EQ(Frame.FireRiskValue->GetText(), QStringLiteral("0.3"));
  // FireTypedValue tells the user's own value apart from the shown text. Here it is 0.3; after a
  // calculation it is unset although the edit is not empty.
  EXPECT_EQ(Frame.FireTypedValue().Value(), 0.3);

  // "Рассчитать": the new risk replaces the typed value
  TModalSteps calculate({[](QWidget* w) {
    auto* calc = qobject_cast<Tf_ia_FireRiskCalculator*>(w);
    ASSERT_NE(calc, nullptr);
    calc->ProbBuilding->Edit()->setText(QStringLiteral("0.02"));
    calc->BtnCalculate->click();
  }});
  QTest::mouseClick(Frame.FireRiskValue->ExtraButton(), Qt::LeftButton);
  EXPECT_TRUE(calculate.Done());
  // The result sits in the frame's working copy, which Save later carries to the building.
  const kvDouble risk = Frame.WorkingFireRisk()->IndRisk;
  ASSERT_FALSE(risk.IsNull());
  EXPECT_NE(risk.Value(), 0.002);
  // (1 - 0.999001) x 0.02, without the binary error of the complements
  EXPECT_EQ(Frame.FireRiskValue->GetText(), QStringLiteral("0.00001998"));
  EXPECT_TRUE(Frame.FireTypedValue().IsNull());
  // the building has nothing of it before the save
  EXPECT_EQ(Building->FireRisk()->ProbBuilding.Value(), 0.04);
  ASSERT_TRUE(Frame.Save(false));
  // With the user's value unset, the next load without a status falls back on the calculated risk.
  EXPECT_TRUE(Building->FireRiskValueOvr.IsNull());
  EXPECT_EQ(Building->FireRisk()->ProbBuilding.Value(), 0.02);
  EXPECT_EQ(Building->FireRisk()->IndRisk.Value(), risk.Value());
}

// Mend: the calculated risk is a product of complements (1 - 0.999 and the like) whose binary
// error showed as 0.0000399599999999989; it shows as the number it is, here and in the
// calculator, while the building keeps the value as calculated.
TEST_F(IndBuildingEdit, CalculatedRiskShowsWithoutBinaryNoise) {
  // The shown text is 0.000999 times the frequency: with 0.04 it is 0.00003996, with 0.1 it is
  // 0.0000999, and with 0.0004 it is 3.996E-7, where the text changes to exponent form.
  const struct {
    const char* Frequency;
    const char* Shown;
  } cases[] = {
      {"0.04", "0.00003996"},
      {"0.1", "0.0000999"},
      {"0.0004", "3.996E-7"},
  };
  Building->UsingFireRisk = true;
  Load();
  // The building is not loaded again between rows, so each row starts from what the one before it
  // saved.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Frequency);
    TModalSteps calculate({[&](QWidget* w) {
      auto* calc = qobject_cast<Tf_ia_FireRiskCalculator*>(w);
      ASSERT_NE(calc, nullptr);
      calc->ProbBuilding->Edit()->setText(QString::fromUtf8(c.Frequency));
      calc->BtnCalculate->click();
    }});
    QTest::mouseClick(Frame.FireRiskValue->ExtraButton(), Qt::LeftButton);
    ASSERT_TRUE(calculate.Done());
    // Copied before the dialog is opened again, so that the value saved at the end can be compared
    // with it exactly. A save that stored the tidied text instead of the number could fail there.
    const kvDouble risk = Frame.WorkingFireRisk()->IndRisk;
    ASSERT_FALSE(risk.IsNull());
    EXPECT_EQ(Frame.FireRiskValue->GetText(), QString::fromUtf8(c.Shown));
    // Filled inside the modal step, while the dialog exists, and compared after it has closed.
    QString inCalculator;
    TModalSteps reopen({[&](QWidget* w) {
      auto* calc = qobject_cast<Tf_ia_FireRiskCalculator*>(w);
      ASSERT_NE(calc, nullptr);
      inCalculator = calc->IndRisk->GetText();
      calc->BtnClose->click();
    }});
    QTest::mouseClick(Frame.FireRiskValue->ExtraButton(), Qt::LeftButton);
    ASSERT_TRUE(reopen.Done());
    EXPECT_EQ(inCalculator, QString::fromUtf8(c.Shown));
    ASSERT_TRUE(Frame.Save(false));
    EXPECT_EQ(Building->FireRisk()->IndRisk.Value(), risk.Value());
  }
}

TEST_F(IndBuildingEdit, ReadOnlyStillOpensTheCalculatorReadOnly) {
  Building->UsingFireRisk = true;
  Load();
  Frame.SetReadOnly(true);
  EXPECT_TRUE(Frame.EditName->GetReadOnly());
  EXPECT_TRUE(Frame.FireRiskValue->GetReadOnly());
  EXPECT_TRUE(Frame.UsingFireRisk->GetReadOnly());
  EXPECT_TRUE(Frame.Coordinates->ReadOnly());
  // The button has to work although its edit is read-only, since the step below reaches the
  // calculator only through it.
  ASSERT_TRUE(Frame.FireRiskValue->ExtraButton()->isEnabled());
  bool readOnly = false;
  TModalSteps look({[&](QWidget* w) {
    auto* calc = qobject_cast<Tf_ia_FireRiskCalculator*>(w);
    ASSERT_NE(calc, nullptr);
    // The form's own flag and one of its controls are both read, so a flag that is not passed on
    // to the controls is noticed.
    readOnly = calc->ReadOnly() && calc->HasAupt->GetReadOnly();
    calc->BtnClose->click();
  }});
  QTest::mouseClick(Frame.FireRiskValue->ExtraButton(), Qt::LeftButton);
  EXPECT_TRUE(look.Done());
  EXPECT_TRUE(readOnly);
}

TEST_F(IndBuildingEdit, FireRiskNeedsAValueWhenUsed) {
  Building->UsingFireRisk = true;
  // The fresh building has neither a typed fire value nor a calculated one, so the ticked flag has
  // nothing to show for it.
  Load();
  TkvErrorList errors;
  EXPECT_FALSE(Frame.CheckErrors(&errors));
  ASSERT_EQ(errors.Count(), 1);
  EXPECT_EQ(errors.GetItem(0)->SectionText(), QStringLiteral("Риск пожара"));
  EXPECT_EQ(errors.GetItem(0)->Text(), QStringLiteral("Не задан риск пожара."));
  TypeInto(Frame.FireRiskValue, QStringLiteral("0.1"));
  // A second list, because the first still holds its one error.
  TkvErrorList none;
  EXPECT_TRUE(Frame.CheckErrors(&none));
}

TEST_F(IndBuildingEdit, OutlinesOfTwoPointsCannotBeSaved) {
  // Three points are exactly the minimum, so the first check passes and a single deletion is
  // enough to break the rule.
  auto* area = Board.Add<T_kv_ResidentialArea>({TPoint3(0, 0, 0), TPoint3(10, 0, 0), TPoint3(10, 10, 0)});
  TkvGraphicEditTarget areaTarget(area);
  Tf_ResidentialEdit areaFrame;
  areaFrame.SetObject(&areaTarget);
  Load();
  const struct {
    // Pointers to the common base let both editors go through the same steps.
    TFr_kv_ObjectEdit* Frame;
    TFr_kv_ObjectCoordinatesEdit* Coordinates;
    const char* Text;
  } cases[] = {
      {&Frame, Frame.Coordinates, "Помещение должно содержать не менее 3-х точек."},
      {&areaFrame, areaFrame.Coordinates, "Селитебная зона должна содержать не менее 3-х точек."},
  };
  for (const auto& c : cases) {
    TkvErrorList fine;
    EXPECT_TRUE(c.Frame->CheckErrors(&fine)) << c.Text;
    // the last point deleted in the table
    TkvGridView* grid = c.Coordinates->TableControl();
    // The delete action works on the selected row. The building goes from 4 points to 2 and the
    // area from 3 to 2, so after the building's first deletion a row has to be selected still, or
    // the loop below would not end.
    grid->SetSelectedIndex(grid->Items()->Count() - 1);
    while (c.Coordinates->Points()->GetCount() > 2) c.Coordinates->ActDelete->trigger();
    TkvErrorList errors;
    EXPECT_FALSE(c.Frame->CheckErrors(&errors)) << c.Text;
    ASSERT_EQ(errors.Count(), 1) << c.Text;
    EXPECT_EQ(errors.GetItem(0)->SectionText(), QStringLiteral("Координаты"));
    EXPECT_EQ(errors.GetItem(0)->Text(), QString::fromUtf8(c.Text));
    EXPECT_EQ(errors.GetItem(0)->Level(), int(elFatal));
  }
}

TEST_F(IndBuildingEdit, SavesNamesFlagsAndOutline) {
  Load();
  // insert() replaces the selected text; without the selection the new name would be joined to the
  // old one.
  Frame.EditName->Edit()->selectAll();
  Frame.EditName->Edit()->insert(QStringLiteral("Склад"));
  // The box comes first, because the value edit is hidden until it is ticked.
  QTest::mouseClick(Frame.UsingNeighborRisk->CheckBox(), Qt::LeftButton, {}, QPoint(6, 8));
  TypeInto(Frame.NeighborRiskValue, QStringLiteral("0.5"));
  // Changes the frame's points, not the building's. The building's x becomes -5 only through the
  // save.
  Frame.Coordinates->Points()->GetItem(0)->SetX(-5);
  ASSERT_TRUE(Frame.Save(false));
  EXPECT_EQ(Building->GetName(), QStringLiteral("Склад"));
  EXPECT_TRUE(Building->UsingNeighborRisk.Value());
  EXPECT_EQ(Building->NeighborRiskValueOvr.Value(), 0.5);
  EXPECT_EQ(Building->GetPoints()->GetItem(0)->GetX(), -5.0);
}

TEST_F(IndBuildingEdit, LooksAsItShould) {
  Building->UsingFireRisk = true;
  Building->UsingAccidentRisk = true;
  // Fills the fire edit while the accident edit stays empty and automatic and the neighbour edit
  // stays hidden, so one picture covers all three states.
  Building->FireRisk()->IndRisk = 0.00012;
  Load();
  EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(&Frame), QStringLiteral("indbuildingedit")));
}

// ---------------------------------------------------------------- residential area

class IndResidentialEdit : public ::testing::Test {
protected:
  void SetUp() override {
    // 2000 × 1000 m: 2 km²
    Area = Board.Add<T_kv_ResidentialArea>(
        {TPoint3(0, 0, 0), TPoint3(2000, 0, 0), TPoint3(2000, 1000, 0), TPoint3(0, 1000, 0)});
    // 500 people on 2 km² make 250 per km², so the stored pair agrees from the start.
    Area->Population = 500.0;
    Area->Density = 250.0;
    Target = std::make_unique<TkvGraphicEditTarget>(Area);
    Frame.resize(450, 300);
    Frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame));
    Frame.SetObject(Target.get());
  }
  // The first vertex moved in the table's dialog as a user does.
  void MoveFirstVertexTo(double x) {
    // The table is on another page and cannot be clicked while that page is hidden. The main page
    // is brought back at the end, because the tests type into edits there.
    Frame.Pages->setCurrentWidget(Frame.TabCoordinates);
    TkvGridView* grid = Frame.Coordinates->TableControl();
    kvindguitest::ClickRow(grid, 0);
    TModalSteps edit({[x](QWidget* w) {
      auto* form = qobject_cast<Tkv_ObjectEditForm*>(w);
      ASSERT_NE(form, nullptr);
      // The dialog can host different frames, so the cast also proves that the point editor was
      // opened.
      auto* point = qobject_cast<TFr_kv_PointEdit*>(form->Frame());
      ASSERT_NE(point, nullptr);
      point->XEdit()->Edit()->setText(QString::number(x));
      form->Buttons->BtnYes->click();
    }});
    QTest::mouseClick(Frame.Coordinates->BtnEdit, Qt::LeftButton);
    EXPECT_TRUE(edit.Done());
    Frame.Pages->setCurrentWidget(Frame.TabMain);
  }

  TPlanBoard Board;
  T_kv_ResidentialArea* Area = nullptr;
  std::unique_ptr<TkvGraphicEditTarget> Target;
  Tf_ResidentialEdit Frame;
};

TEST_F(IndResidentialEdit, DensityAndPopulationFollowEachOther) {
  // The area is shown in m², while the density is per km².
  EXPECT_EQ(KvIndEditNumber(Frame.Square).Value(), 2000000.0);
  EXPECT_TRUE(Frame.Square->GetReadOnly());
  // The same number typed again changes no value but makes the population the one typed last, so
  // DensitySet is false.
  TypeInto(Frame.Population, QStringLiteral("500"));
  EXPECT_EQ(Frame.Density->GetText(), QStringLiteral("250"));
  EXPECT_FALSE(Frame.DensitySet());
  // 100 per km² on 2 km² give 200 people, and the density is now the value that is kept.
  TypeInto(Frame.Density, QStringLiteral("100"));
  EXPECT_EQ(Frame.Population->GetText(), QStringLiteral("200"));
  EXPECT_TRUE(Frame.DensitySet());
  ASSERT_TRUE(Frame.Save(false));
  EXPECT_EQ(Area->Population.Value(), 200.0);
  EXPECT_EQ(Area->Density.Value(), 100.0);
  EXPECT_TRUE(Area->DensitySet.Value());
}

TEST_F(IndResidentialEdit, NewAreaRecomputesTheValueNotTypedLast) {
  // population typed last: the density follows the area (3 km² after the move)
  TypeInto(Frame.Population, QStringLiteral("1000"));
  ASSERT_EQ(Frame.Density->GetText(), QStringLiteral("500"));
  // With the first corner at x = -2000 the outline is a trapezium with sides of 4000 and 2000 m
  // and a height of 1000 m: (4000 + 2000) / 2 × 1000 = 3000000 m².
  MoveFirstVertexTo(-2000);
  EXPECT_EQ(KvIndEditNumber(Frame.Square).Value(), 3000000.0);
  // 1000 / 3 has no finite decimal form, so it is compared with a tolerance.
  EXPECT_NEAR(KvIndEditNumber(Frame.Density).Value(), 1000 / 3.0, 1e-9);
  EXPECT_EQ(Frame.Population->GetText(), QStringLiteral("1000"));
  // density typed last: the population follows
  TypeInto(Frame.Density, QStringLiteral("100"));
  ASSERT_EQ(Frame.Population->GetText(), QStringLiteral("300"));
  // Back to 2 km²: the kept density of 100 gives 200 people instead of 300.
  MoveFirstVertexTo(0);
  EXPECT_EQ(Frame.Population->GetText(), QStringLiteral("200"));
  EXPECT_EQ(Frame.Density->GetText(), QStringLiteral("100"));
  // nothing reaches the area before the save
  EXPECT_EQ(Area->GetPoints()->GetItem(0)->GetX(), 0.0);
}

}  // namespace indbuildingedit_test
