// The site plan's small editors on plans of the real kinds: the risk point (wrong class,
// required name, code label), the legend (types, mode, read-only), the safe-radius choice
// (bound, unbound, the two blast zones) and the vertex table (order, add and cancel,
// delete, read-only, rebinding), driven through their widgets offscreen.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include <memory>

#include "core/gui/kv_appgui.h"
#include "core/kv_application.h"
#include "core/kv_classfactory.h"
#include "core/kv_errorlist.h"
#include "graphics/engine/kv_points.h"
#include "graphics/objects/gui/kv_fr_mapview.h"
#include "models/industrial/gui/kv_fr_indbuildingedit.h"
#include "models/industrial/gui/kv_fr_indequipmentkinds.h"
#include "models/industrial/gui/kv_fr_indplancoordsedit.h"
#include "models/industrial/gui/kv_fr_indplanlegendedit.h"
#include "models/industrial/gui/kv_fr_indplanpointedit.h"
#include "models/industrial/gui/kv_fr_indplanradiusedit.h"
#include "models/industrial/gui/kv_indgui_testutil.h"
#include "models/industrial/gui/kv_indplaneditors.h"
#include "models/industrial/kv_indkinds.h"
#include "models/industrial/kv_indlegend.h"
#include "models/industrial/kv_indplan_testutil.h"
#include "support/kv_test_messages.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_checklistbox.h"
#include "ui/kv_f_objectedit.h"
#include "ui/kv_fr_buttonsyesno.h"
#include "ui/kv_fr_objecteditpoint.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_msgbox.h"

namespace indplaneditors_test {

using kvindguitest::TModalSteps;
using kvindplantest::TPlanBoard;

// Each test gets a fresh plan board and string lists for the messages. SetUp swaps in an answerer
// built on these lists and on Yes, so a message box is answered by code instead of waiting for a
// user. TearDown puts the previous answerer back, so the next test does not inherit one made for
// lists that are gone.
class IndPlanEditors : public ::testing::Test {
protected:
  void SetUp() override { FOldAnswerer = SetKvMessageAnswerer(kvtest::RecordingAnswerer(Errors, Infos, Questions, Yes)); }
  void TearDown() override { SetKvMessageAnswerer(FOldAnswerer); }

  TPlanBoard Board;
  QStringList Errors, Infos, Questions;
  bool Yes = true;

private:
  // Filled by SetUp with what SetKvMessageAnswerer returns and handed back by TearDown. A derived
  // fixture with its own SetUp must therefore call this one first, as both fixtures below do;
  // otherwise TearDown would install an answerer that was never stored.
  TkvMessageAnswerer FOldAnswerer;
};

// ---------------------------------------------------------------- registration

TEST_F(IndPlanEditors, RegistersEveryPlanCode) {
  // A factory local to the test, so the count at the end covers just what the registration call
  // put in.
  T_kv_ClassFactory factory;
  KvRegisterIndustrialPlanEditors(factory);
  const struct {
    int Code;
    const QMetaObject* Frame;
  } cases[] = {
      {kvIndBuilding, &TFr_kv_BuildingEdit::staticMetaObject},
      {kvIndResidentialArea, &Tf_ResidentialEdit::staticMetaObject},
      {kvIndRiskPoint, &TFr_kv_RiskPointEdit::staticMetaObject},
      {kvIndLegendTypeCode, &TFr_kv_ia_LegendEdit::staticMetaObject},
      {kvIndPipeline, &TFr_kv_PipelineEdit::staticMetaObject},
      {kvIndReservoir, &TFr_kv_ReservoirEdit::staticMetaObject},
      {kvIndContainer, &TFr_kv_ContainerEdit::staticMetaObject},
      {kvIndValves, &TFr_kv_ValvesEdit::staticMetaObject},
  };
  // A meta object is a static of its class, so comparing the addresses is enough to tell which
  // frame a code leads to. The failing code is printed with the mismatch.
  for (const auto& c : cases) EXPECT_EQ(factory.FindByKey(c.Code), c.Frame) << c.Code;
  // The eight lookups prove that the listed codes are there; the count proves that nothing beyond
  // them was registered. A new plan editor needs a new case above as well as a new number here.
  EXPECT_EQ(factory.Count(), 8);
}

// ---------------------------------------------------------------- risk point

TEST_F(IndPlanEditors, EditorsRefuseAnotherKindByItsClassName) {
  auto* container = Board.Add<T_kv_Container>({TPoint3(1, 1, 0)});
  // The building and the area get the same three vertices on purpose. Each is then offered to the
  // other's editor, so a refusal can only come from the class of the object and not from its
  // shape.
  auto* building = Board.Add<T_kv_Building>({TPoint3(0, 0, 0), TPoint3(5, 0, 0), TPoint3(5, 5, 0)});
  auto* area = Board.Add<T_kv_ResidentialArea>({TPoint3(0, 0, 0), TPoint3(5, 0, 0), TPoint3(5, 5, 0)});
  TFr_kv_RiskPointEdit pointFrame;
  TFr_kv_BuildingEdit buildingFrame;
  Tf_ResidentialEdit areaFrame;
  const struct {
    TFr_kv_ObjectEdit* Frame;
    TkvGraphicObject* Object;
    const char* Message;
  } cases[] = {
      {&pointFrame, container, "Объект \"T_kv_Container\" не является точкой риска."},
      {&buildingFrame, area, "Объект \"T_kv_ResidentialArea\" не является зданием."},
      {&areaFrame, building, "Объект \"T_kv_Building\" не является селитебной зоной."},
  };
  // LoadFromOther has to throw, so reaching ADD_FAILURE means that the wrong object was accepted.
  // The message must quote the class of the offered object, not the kind that the editor expects:
  // the building editor given the area names T_kv_ResidentialArea.
  for (const auto& c : cases) {
    TkvGraphicEditTarget target(c.Object);
    try {
      c.Frame->LoadFromOther(&target);
      ADD_FAILURE() << c.Message;
    } catch (const std::exception& e) {
      EXPECT_EQ(ExceptionMessage(e), QString::fromUtf8(c.Message));
    }
  }
}

TEST_F(IndPlanEditors, RiskPointEditorLoadsSavesAndNeedsAName) {
  auto* point = Board.Add<T_kv_RiskPoint>();
  point->SetName(QStringLiteral("Точка у ворот"));
  point->SetCode(QStringLiteral("ТР1"));
  // The target is declared before the frame that is bound to it, so it is destroyed after the
  // frame. Keep this order in tests that build both as locals.
  TkvGraphicEditTarget target(point);
  TFr_kv_RiskPointEdit frame;
  frame.resize(400, 300);
  frame.show();
  frame.SetObject(&target);
  // a point without a vertex gets one at the origin
  ASSERT_EQ(point->GetPoints()->GetCount(), 1);
  EXPECT_EQ(frame.NameEdit->GetText(), QStringLiteral("Точка у ворот"));
  EXPECT_EQ(frame.Code->GetText(), QStringLiteral("ТР1"));
  EXPECT_EQ(frame.Position->XEdit()->GetText(), QStringLiteral("0"));

  // With the whole text selected, insert replaces it, so ТР1 becomes ТР7 and not ТР1ТР7.
  frame.Code->Edit()->selectAll();
  frame.Code->Edit()->insert(QStringLiteral("ТР7"));
  // Page indexes start at zero, so this makes the second page current before the coordinates are
  // typed.
  frame.PageControl->setCurrentIndex(1);
  // Key clicks add to whatever text is there. X already reads 0, so without clearing it first the
  // typed 120 would be mixed with that digit.
  frame.Position->XEdit()->Edit()->clear();
  QTest::keyClicks(frame.Position->XEdit()->Edit(), QStringLiteral("120"));
  frame.Position->YEdit()->Edit()->clear();
  QTest::keyClicks(frame.Position->YEdit()->Edit(), QStringLiteral("-35.5"));
  // One save has to carry the code to two places, the point itself and the text object returned by
  // GetCodeText, and both coordinates to the first vertex. 120 and -35.5 have exact binary forms,
  // so the plain equality checks below are sound.
  ASSERT_TRUE(frame.Save(false));
  EXPECT_EQ(point->GetCode(), QStringLiteral("ТР7"));
  ASSERT_NE(point->GetCodeText(), nullptr);
  EXPECT_EQ(point->GetCodeText()->GetText(), QStringLiteral("ТР7"));
  EXPECT_EQ(point->GetPoints()->GetItem(0)->GetX(), 120.0);
  EXPECT_EQ(point->GetPoints()->GetItem(0)->GetY(), -35.5);

  // An empty name must give exactly one error. The check works on the text in the edit, and the
  // point keeps its stored name because nothing is saved here.
  frame.NameEdit->Edit()->clear();
  TkvErrorList errors;
  EXPECT_FALSE(frame.CheckErrors(&errors));
  EXPECT_EQ(errors.Count(), 1);
  EXPECT_EQ(point->GetName(), QStringLiteral("Точка у ворот"));
}

TEST_F(IndPlanEditors, RiskPointEditorFollowsReadOnly) {
  auto* point = Board.Add<T_kv_RiskPoint>({TPoint3(5, 6, 0)});
  TkvGraphicEditTarget target(point);
  TFr_kv_RiskPointEdit frame;
  frame.SetObject(&target);
  // Read-only is switched on after the object is bound, so it has to reach edits that are already
  // filled, including the two coordinate edits nested inside the position frame.
  frame.SetReadOnly(true);
  for (TFr_kv_Edit* edit : {frame.NameEdit, frame.Code, frame.Position->XEdit(), frame.Position->YEdit()})
    EXPECT_TRUE(edit->GetReadOnly()) << edit->objectName().toStdString();
  // Save reports failure in a read-only editor, so a caller that closes a form on success would
  // not take this for a completed save.
  EXPECT_FALSE(frame.Save(false));
}

// ---------------------------------------------------------------- legend

// On the round mark: a radio button takes clicks on its mark and text only.
void ClickRadio(QRadioButton* button) { QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2)); }

// Binds the editor to the legend that the plan already owns instead of adding an object. The base
// SetUp runs first, then the frame is shown and exposed so that the clicks on its radio buttons
// land on laid-out widgets, and the target is bound last.
class IndLegendEditor : public IndPlanEditors {
protected:
  void SetUp() override {
    IndPlanEditors::SetUp();
    Legend = dynamic_cast<T_kv_Legend*>(Board.Plan->GetLegend());
    // A dynamic_cast gives null when the plan's legend is of another class. A fatal failure in
    // SetUp keeps the test body from running, so the tests can use Legend without checking it.
    ASSERT_NE(Legend, nullptr);
    Target = std::make_unique<TkvGraphicEditTarget>(Legend);
    Frame.resize(450, 500);
    Frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame));
    Frame.SetObject(Target.get());
  }
  T_kv_Legend* Legend = nullptr;
  // The frame receives only the raw pointer. Members are destroyed in reverse order, so with
  // Target declared above Frame the frame goes first and is not left with a dangling target.
  std::unique_ptr<TkvGraphicEditTarget> Target;
  TFr_kv_ia_LegendEdit Frame;
};

TEST_F(IndLegendEditor, ListsEveryTypeInOrderWithItsMark) {
  Legend->Types().GetItem(2)->SetVisible(false);
  // The type was hidden directly in the legend after SetUp had loaded the frame. Cancel makes the
  // frame read the legend again, which is how the tests here bring such outside changes into the
  // widgets.
  Frame.Cancel();
  // Fatal, because the loop below uses one index for both lists. The fixed count of 16 that
  // follows also catches a type added to or dropped from the legend itself.
  ASSERT_EQ(Frame.Types->count(), Legend->Types().Count());
  EXPECT_EQ(Frame.Types->count(), 16);
  for (int i = 0; i < Frame.Types->count(); ++i) {
    EXPECT_EQ(Frame.Types->item(i)->text(), Legend->Types().GetItem(i)->GetDisplayName()) << i;
    // Row i of the list stands for type i of the legend, so only row 2, hidden above, may be
    // unticked.
    EXPECT_EQ(Frame.Types->IsChecked(i), i != 2) << i;
  }
  EXPECT_TRUE(Frame.BtnAutomaticMode->isChecked());
  EXPECT_EQ(Frame.windowTitle(), QStringLiteral("Настройка отображения условных обозначений"));
}

TEST_F(IndLegendEditor, SavesMarksModeAndPosition) {
  Frame.Types->SetChecked(0, false);
  ClickRadio(Frame.BtnFromListMode);
  ASSERT_TRUE(Frame.BtnFromListMode->isChecked());
  Frame.Position->XEdit()->Edit()->setText(QStringLiteral("40"));
  Frame.Position->YEdit()->Edit()->setText(QStringLiteral("-12"));
  // A single save carries all three parts: the unticked row 0 hides type 0 and leaves type 1
  // alone, the chosen radio button becomes mode 1, and the two texts become the position (40,
  // -12).
  ASSERT_TRUE(Frame.Save(false));
  EXPECT_FALSE(Legend->Types().GetItem(0)->GetVisible());
  EXPECT_TRUE(Legend->Types().GetItem(1)->GetVisible());
  EXPECT_EQ(Legend->GetMode(), 1);
  EXPECT_EQ(Legend->GetPosition()->GetX(), 40.0);
  EXPECT_EQ(Legend->GetPosition()->GetY(), -12.0);
  // the hidden type gives no row: mode 1 lists every other type
  Legend->Rebuild();
  // A row matches a type when both Key and SubstanceKind agree. Comparing the key alone would also
  // reject a row whose type shares the key but differs in the substance kind.
  for (int i = 0; i < Legend->Rows().Count(); ++i)
    EXPECT_FALSE(Legend->Rows().GetItem(i)->Key == Legend->Types().GetItem(0)->Key &&
                 Legend->Rows().GetItem(i)->SubstanceKind == Legend->Types().GetItem(0)->SubstanceKind);
  // Going back to the first radio button must save as mode 0, so the mode is written in both
  // directions and not just set once.
  ClickRadio(Frame.BtnAutomaticMode);
  ASSERT_TRUE(Frame.Save(false));
  EXPECT_EQ(Legend->GetMode(), 0);
}

TEST_F(IndLegendEditor, ReadOnlyShowsButChangesNothing) {
  // Mode 1 is set and loaded before the frame is locked, so the test can see that a read-only
  // frame still shows the legend's state and not merely its default choice.
  Legend->SetMode(1);
  Frame.Cancel();
  Frame.SetReadOnly(true);
  EXPECT_TRUE(Frame.BtnFromListMode->isChecked());
  EXPECT_FALSE(Frame.BtnAutomaticMode->isEnabled());
  EXPECT_FALSE(Frame.BtnFromListMode->isEnabled());
  EXPECT_FALSE(Frame.Types->isEnabled());
  EXPECT_TRUE(Frame.Position->XEdit()->GetReadOnly());
  // A disabled button ignores the mouse, so the click must not move the choice away from the list
  // mode.
  ClickRadio(Frame.BtnAutomaticMode);
  EXPECT_TRUE(Frame.BtnFromListMode->isChecked());
}

// ---------------------------------------------------------------- safe radius

TEST_F(IndPlanEditors, SafeRadiusChoiceFollowsAndSetsTheDisplayedRadius) {
  TFr_kv_SafeRadiusDisplayEdit edit;
  edit.resize(600, 30);
  edit.show();
  QComboBox* combo = edit.ComboBox();
  // Without settings the combo box already has its 13 entries but no current one. Index -1 stands
  // for the unbound state here and again after SetSettings(nullptr) below.
  ASSERT_EQ(combo->count(), 13);
  EXPECT_EQ(combo->currentIndex(), -1);
  T_kv_SafeRadiusSettings* settings = Board.Plan->GetSafeRadiusSettings();
  edit.SetSettings(settings);
  EXPECT_EQ(combo->currentText(), QStringLiteral("Максимальная безопасная зона"));
  // The choice is made with keys because that is a user's choice to QComboBox: it emits activated
  // as well as currentIndexChanged, while setting the index from code emits only the latter.
  combo->setFocus();
  QTest::keyClick(combo, Qt::Key_End);
  EXPECT_EQ(combo->currentText(), QStringLiteral("Не отображать зоны"));
  EXPECT_EQ(settings->GetDisplayedRadius(), 0);
  // the second of the two blast zones is identifier 11
  QTest::keyClick(combo, Qt::Key_Up);
  EXPECT_EQ(combo->currentText(), QStringLiteral("Зона поражения от воздействия ударной волны"));
  // Identifiers do not follow the row numbers by a fixed offset. Up from the last row, 12, gives
  // row 11 with identifier 11, while identifier 7 sits at row 6 further down.
  EXPECT_EQ(settings->GetDisplayedRadius(), 11);
  QTest::keyClick(combo, Qt::Key_Home);
  EXPECT_EQ(settings->GetDisplayedRadius(), T_kv_SafeRadiusSettings::kAll);
  // The radius is changed behind the edit, which is then unbound and bound again. Emptying the
  // combo box on unbinding must not write into the settings: the 7 has to survive for the edit to
  // come back at row 6.
  settings->SetDisplayedRadius(7);
  edit.SetSettings(nullptr);
  EXPECT_EQ(combo->currentIndex(), -1);
  edit.SetSettings(settings);
  EXPECT_EQ(combo->currentIndex(), 6);
  // unbound: a choice reaches no settings
  edit.SetSettings(nullptr);
  QTest::keyClick(combo, Qt::Key_End);
  EXPECT_EQ(settings->GetDisplayedRadius(), 7);
}

// ---------------------------------------------------------------- vertex table

class IndCoordinates : public IndPlanEditors {
protected:
  void SetUp() override {
    IndPlanEditors::SetUp();
    Building = Board.Add<T_kv_Building>({TPoint3(0, 0, 0), TPoint3(10, 0, 0), TPoint3(10, 20, 0)});
    Frame.resize(300, 300);
    Frame.show();
    Frame.SetObject(Building);
  }
  TkvGridView* Grid() const { return Frame.TableControl(); }
  // Reads the table as the user sees it, one string per row with the first two columns joined by a
  // semicolon: the vertex (10, 20, 0) gives 10;20. Comparing whole lists checks the order and the
  // number of rows together.
  QStringList Rows() const {
    QStringList rows;
    for (int i = 0; i < Grid()->Items()->Count(); ++i)
      rows << Grid()->Items()->GetItem(i)->GetCellText(0) + QLatin1Char(';') + Grid()->Items()->GetItem(i)->GetCellText(1);
    return rows;
  }
  T_kv_Building* Building = nullptr;
  TFr_kv_ObjectCoordinatesEdit Frame;
};

// The frame edits its own copy of the vertices, reached through Points(), and the building changes
// only when Apply is called. Most tests of this fixture check both sides for that reason.
TEST_F(IndCoordinates, ReordersOnlyWithinTheCopy) {
  EXPECT_EQ(Rows(), QStringList({"0;0", "10;0", "10;20"}));
  kvindguitest::ClickRow(Grid(), 0);
  ASSERT_EQ(Grid()->SelectedIndex(), 0);
  // The first row is already at the top, so the action is off, and triggering it from code must
  // leave the order as it was.
  EXPECT_FALSE(Frame.ActMoveTop->isEnabled());
  Frame.ActMoveTop->trigger();
  EXPECT_EQ(Rows(), QStringList({"0;0", "10;0", "10;20"}));
  ASSERT_TRUE(Frame.ActMoveDown->isEnabled());
  // Rows 0 and 1 trade places and the selection moves along to row 1, so pressing the button again
  // would carry the same vertex further down.
  QTest::mouseClick(Frame.BtnMoveDown, Qt::LeftButton);
  EXPECT_EQ(Rows(), QStringList({"10;0", "0;0", "10;20"}));
  EXPECT_EQ(Grid()->SelectedIndex(), 1);
  // Until Apply the building still starts at X 0 although the table already starts with 10;
  // afterwards its first two vertices read 10 and 0.
  EXPECT_EQ(Building->GetPoints()->GetItem(0)->GetX(), 0.0);
  Frame.Apply();
  EXPECT_EQ(Building->GetPoints()->GetItem(0)->GetX(), 10.0);
  EXPECT_EQ(Building->GetPoints()->GetItem(1)->GetX(), 0.0);
}

TEST_F(IndCoordinates, AddConfirmedOrCancelled) {
  // The steps must be set up before the click, because the click opens a modal dialog and comes
  // back only after it is closed. The function receives that dialog and has to close it; Done
  // tells afterwards that the step was carried out.
  TModalSteps cancel({[](QWidget* w) {
    auto* form = qobject_cast<Tkv_ObjectEditForm*>(w);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Редактирование координат"));
    form->Buttons->BtnNo->click();
  }});
  QTest::mouseClick(Frame.BtnAdd, Qt::LeftButton);
  EXPECT_TRUE(cancel.Done());
  EXPECT_EQ(Frame.Points()->GetCount(), 3);
  EXPECT_EQ(Rows().size(), 3);

  TModalSteps confirm({[](QWidget* w) {
    auto* form = qobject_cast<Tkv_ObjectEditForm*>(w);
    ASSERT_NE(form, nullptr);
    auto* point = qobject_cast<TFr_kv_PointEdit*>(form->Frame());
    ASSERT_NE(point, nullptr);
    point->XEdit()->Edit()->setText(QStringLiteral("3"));
    point->YEdit()->Edit()->setText(QStringLiteral("4"));
    form->Buttons->BtnYes->click();
  }});
  QTest::mouseClick(Frame.BtnAdd, Qt::LeftButton);
  EXPECT_TRUE(confirm.Done());
  // The confirmed vertex goes to the end and becomes the selected row, index 3 of four. The
  // building still has three vertices, since nothing has been applied.
  EXPECT_EQ(Rows(), QStringList({"0;0", "10;0", "10;20", "3;4"}));
  EXPECT_EQ(Grid()->SelectedIndex(), 3);
  EXPECT_EQ(Building->GetPoints()->GetCount(), 3);
}

TEST_F(IndCoordinates, DeletingTheOnlyVertexHidesTheGrid) {
  auto* point = Board.Add<T_kv_RiskPoint>({TPoint3(7, 8, 0)});
  Frame.SetObject(point);
  ASSERT_EQ(Rows(), QStringList({"7;8"}));
  // Binding an object selects no row, and deletion needs one, so the row is clicked first.
  EXPECT_FALSE(Frame.ActDelete->isEnabled());
  kvindguitest::ClickRow(Grid(), 0);
  QTest::mouseClick(Frame.BtnDelete, Qt::LeftButton);
  // The copy may become empty. The grid is then hidden, but adding stays possible so that the list
  // can be filled again, and the risk point keeps its vertex because Apply is not called.
  EXPECT_EQ(Frame.Points()->GetCount(), 0);
  EXPECT_FALSE(Grid()->isVisible());
  EXPECT_TRUE(Frame.ActAdd->isEnabled());
  EXPECT_EQ(point->GetPoints()->GetCount(), 1);
}

TEST_F(IndCoordinates, ReadOnlyOnlyViewsAndAppliesNothing) {
  Frame.SetReadOnly(true);
  // Viewing also depends on a selected row, so it is off at first even though it is the one action
  // that read-only leaves available.
  EXPECT_FALSE(Frame.ActView->isEnabled());
  kvindguitest::ClickRow(Grid(), 1);
  EXPECT_TRUE(Frame.ActView->isEnabled());
  // The casts give the braced list a single element type, without which the loop could not deduce
  // it.
  for (QAction* action : {static_cast<QAction*>(Frame.ActAdd), static_cast<QAction*>(Frame.ActEdit),
                          static_cast<QAction*>(Frame.ActDelete), static_cast<QAction*>(Frame.ActMoveTop),
                          static_cast<QAction*>(Frame.ActMoveDown)})
    EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
  TModalSteps view({[](QWidget* w) {
    auto* form = qobject_cast<Tkv_ObjectEditForm*>(w);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Просмотр координат"));
    EXPECT_TRUE(form->ReadOnly());
    form->reject();
  }});
  // A double click on the row opens the same kind of dialog as editing does, but with the viewing
  // title and in the read-only state.
  QTest::mouseDClick(Grid()->viewport(), Qt::LeftButton, {}, kvindguitest::RowPoint(Grid(), 1));
  EXPECT_TRUE(view.Done());
  // The copy is changed directly, past the disabled actions, so that Apply has a difference it
  // could write. In read-only mode it must write nothing, and the building's X stays 0 instead of
  // becoming 99.
  Frame.Points()->GetItem(0)->SetX(99);
  Frame.Apply();
  EXPECT_EQ(Building->GetPoints()->GetItem(0)->GetX(), 0.0);
}

TEST_F(IndCoordinates, RebindingDropsUnappliedChanges) {
  kvindguitest::ClickRow(Grid(), 0);
  QTest::mouseClick(Frame.BtnMoveDown, Qt::LeftButton);
  auto* other = Board.Add<T_kv_ResidentialArea>({TPoint3(1, 2, 0)});
  // Binding another object and then the building again takes a fresh copy each time, so the swap
  // of the first two rows is gone without a question or an Apply.
  Frame.SetObject(other);
  Frame.SetObject(Building);
  EXPECT_EQ(Rows(), QStringList({"0;0", "10;0", "10;20"}));
  // With no object bound Points() returns null and adding is off, so code that uses Points() has
  // to allow for an unbound frame.
  Frame.SetObject(nullptr);
  EXPECT_EQ(Frame.Points(), nullptr);
  EXPECT_FALSE(Frame.ActAdd->isEnabled());
}

// Mend: vertices placed by mouse carry single-precision noise; the table and the point dialog
// show the coordinate at its digits, and a dialog confirmed unchanged leaves the vertex as it is.
TEST_F(IndCoordinates, CoordinatesReadWithoutSinglePrecisionNoise) {
  // Rounding to eight decimals would not be enough: -3.0000001192092896 would still read
  // -3.00000012. Yet a third has to keep its eight digits, and 1234.5678 must not lose any, so the
  // cases hold the formatting from both sides.
  const struct {
    double Value;
    const char* Text;
  } cases[] = {
      {8.999999770129, "9"},       {-3.0000001192092896, "-3"}, {20.000000298023224, "20"},
      {12.5, "12.5"},              {0.1, "0.1"},                {1234.5678, "1234.5678"},
      {1.0 / 3.0, "0.33333333"},   {0, "0"},
  };
  for (const auto& c : cases) {
    auto* point = Board.Add<T_kv_RiskPoint>({TPoint3(c.Value, 1, 0)});
    Frame.SetObject(point);
    ASSERT_EQ(Rows().size(), 1);
    EXPECT_EQ(Rows().first(), QString::fromUtf8(c.Text) + QStringLiteral(";1")) << c.Text;
  }
  auto* noisy = Board.Add<T_kv_RiskPoint>({TPoint3(8.999999770129, 20.000000298023224, 0)});
  Frame.SetObject(noisy);
  QString shownX, shownY;
  TModalSteps confirm({[&](QWidget* w) {
    auto* form = qobject_cast<Tkv_ObjectEditForm*>(w);
    ASSERT_NE(form, nullptr);
    auto* edit = qobject_cast<TFr_kv_PointEdit*>(form->Frame());
    ASSERT_NE(edit, nullptr);
    // The texts are read while the dialog is open and kept in variables outside the step, because
    // they are compared after the dialog has closed.
    shownX = edit->XEdit()->GetText();
    shownY = edit->YEdit()->GetText();
    form->Buttons->BtnYes->click();
  }});
  kvindguitest::ClickRow(Grid(), 0);
  QTest::mouseClick(Frame.BtnEdit, Qt::LeftButton);
  EXPECT_TRUE(confirm.Done());
  EXPECT_EQ(shownX, QStringLiteral("9"));
  EXPECT_EQ(shownY, QStringLiteral("20"));
  // Exact comparison is intended. The dialog shows 9, and writing that text back on confirmation
  // would replace 8.999999770129 by 9.0; an edit left untouched must not alter the stored value.
  EXPECT_EQ(Frame.Points()->GetItem(0)->GetX(), 8.999999770129);
  EXPECT_EQ(Frame.Points()->GetItem(0)->GetY(), 20.000000298023224);
}

// Mend: the point dialog kept at a size too small for its edits (134 by 88 after another
// screen) opens at least at the size its edits and buttons ask for.
TEST_F(IndCoordinates, PointDialogOpensAtLeastAtItsContentsSize) {
  // Asked before KvApplication() is used below, so the test knows whether the application object
  // was already there. It frees the object at the end only if it was not.
  const bool ownApplication = !KvApplicationIfExists();
  QWidget kept;
  kept.setGeometry(40, 50, 134, 88);
  // The placement is stored under the class name of the frame inside the dialog, not of the dialog
  // form. The widget is never shown; it only lends its geometry of 134 by 88.
  SaveFormPlacement(*KvApplication(), QString::fromLatin1(TFr_kv_PointEdit::staticMetaObject.className()), &kept);
  bool seen = false;
  TModalSteps steps({[&](QWidget* w) {
    auto* form = qobject_cast<Tkv_ObjectEditForm*>(w);
    ASSERT_NE(form, nullptr);
    auto* edit = qobject_cast<TFr_kv_PointEdit*>(form->Frame());
    ASSERT_NE(edit, nullptr);
    seen = true;
    QDir().mkpath(kvtest::ScreenshotDir());
    kvtest::Snapshot(form).save(kvtest::ScreenshotDir() + QStringLiteral("/indcoordinates_point_dialog.png"));
    EXPECT_GE(form->width(), form->minimumSizeHint().width());
    EXPECT_GE(form->height(), form->minimumSizeHint().height());
    const QRect buttons = form->Buttons->geometry();
    for (TFr_kv_Edit* row : {edit->XEdit(), edit->YEdit()}) {
      QLineEdit* line = row->Edit();
      // The edit's corner is mapped into the form's coordinates because its own geometry is
      // relative to its direct parent. Each line must lie wholly inside the form, clear of the
      // buttons, and be wide enough for a text such as -12345.678.
      const QRect placed(line->mapTo(form, QPoint(0, 0)), line->size());
      EXPECT_TRUE(form->rect().contains(placed)) << row->GetTitle().toStdString();
      EXPECT_FALSE(placed.intersects(buttons)) << row->GetTitle().toStdString();
      EXPECT_GE(line->width(), line->fontMetrics().horizontalAdvance(QStringLiteral("-12345.678")));
      EXPECT_GE(line->height(), line->fontMetrics().height());
    }
    form->reject();
  }});
  kvindguitest::ClickRow(Grid(), 1);
  QTest::mouseClick(Frame.BtnEdit, Qt::LeftButton);
  // The checks inside the step count only if the dialog was opened at all, which this flag
  // confirms.
  EXPECT_TRUE(seen);
  if (ownApplication) FreeKvApplication();
}

}  // namespace indplaneditors_test
