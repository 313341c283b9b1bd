// The equipment editor and its four kinds on objects of a site plan, with the stand-in's
// classifier: each kind's frames and main-tab fields, the substance kinds and their tabs,
// the two-phase contents, mobility, code renumbering, situations by diameter, the classifier
// list by kind and equipment, an entry's situations, defaults and marks, radius and area,
// the pipeline's length, and the findings that focus their controls.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <memory>
#include <numbers>

#include "core/gui/kv_appgui.h"
#include "core/kv_application.h"
#include "core/kv_errorlist.h"
#include "graphics/engine/kv_points.h"
#include "graphics/objects/gui/kv_fr_mapview.h"
#include "graphics/objects/kv_lines.h"
#include "models/industrial/gui/kv_fr_indcombustibleedit.h"
#include "models/industrial/gui/kv_fr_indequipmentkinds.h"
#include "models/industrial/gui/kv_fr_indequipmentparams.h"
#include "models/industrial/gui/kv_fr_indplancoordsedit.h"
#include "models/industrial/gui/kv_fr_indsituations.h"
#include "models/industrial/gui/kv_indworkdir_fixture.h"
#include "models/industrial/kv_indclassifier.h"
#include "models/industrial/kv_indequipment.h"
#include "models/industrial/kv_indkinds.h"
#include "models/industrial/kv_indlegend.h"
#include "models/industrial/kv_indplan_testutil.h"
#include "models/industrial/kv_indsituations.h"
#include "ui/kv_dblinkcombobox.h"
#include "ui/kv_f_dbdialog.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_f_objectedit.h"
#include "ui/kv_fr_buttonsyesno.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_checkboxededit.h"
#include "ui/kv_fr_combobox.h"
#include "ui/kv_fr_comboboxededit.h"
#include "ui/kv_fr_dbcombobox.h"
#include "ui/kv_fr_textedit.h"
#include "support/kv_row_room.h"
#include "support/kv_test_widgets.h"

namespace indequipmentedit_test {

using kvindguitest::TModalSteps;
using kvindguitest::TypeInto;
using kvindplantest::TPlanBoard;

// Classifier entries of this test, beside the stand-in's (ids far above the demo's).
// A liquid of this test's own, without a fireball time as the reference liquids.
const QString TestLiquidId = QStringLiteral("a8100000-0000-4000-8000-00000000f001");

// Two INSERT statements sent as one string. The descriptions go first because the situation rows
// name them by id. Ids from 97000 up are the range that TearDown deletes, and ON CONFLICT DO
// NOTHING lets a run start over rows left by an interrupted one. The boolean flags decide which
// editor lists an entry: 97002 is a gas, a liquid and a two-phase tank at once, so three kinds can
// show it. Entry 97004 has openings for the diameters 50, 100 and 200 and one destruction row
// without a diameter.
const char* const ClassifierRows =
    "INSERT INTO sh_computing_industrial_accident.tbl_sys_equipment_description (id, two_phase_name, number, name, "
    "equipment_defaults, object_defaults, is_underground, is_gas_phase, is_liquid_phase, is_valves, is_gas, "
    "is_isothermal, is_liquefied_gas, is_liquid, is_manual, is_pipeline, is_reservoir, is_tank, is_two_phase) VALUES "
    "(97000, NULL, '0', 'Задать вручную (тест)', NULL, NULL, false, false, false, false, false, false, false, false, "
    "true, false, false, false, false),"
    "(97001, NULL, '9.1', 'Ёмкость газовая (тест)', E'spill_coeff=0.5', E'fireball_on=0\\r\\nhorizontal_jet_on=1', "
    "false, false, false, false, true, false, false, false, false, false, false, true, false),"
    "(97002, 'Ёмкость двухфазная (тест)', '9.2', 'Ёмкость общая (тест)', NULL, NULL, false, false, false, false, true, "
    "false, false, true, false, false, false, true, true),"
    "(97003, NULL, '9.3', 'Задвижка газовая (тест)', NULL, NULL, false, false, false, true, true, false, false, false, "
    "false, false, false, false, false),"
    "(97004, NULL, '9.4', 'Трубопровод газовый (тест)', E'spill_coeff=1', "
    "E'fireball_on=1\\r\\nhorizontal_jet_on=0\\r\\nvertical_jet_on=0', false, false, false, false, true, false, false, "
    "false, false, true, false, false, false),"
    "(97005, NULL, '9.5', 'Ёмкость СУГ изотермическая (тест)', NULL, NULL, false, true, false, false, false, true, "
    "true, false, false, false, false, true, false) ON CONFLICT (id) DO NOTHING;"
    "INSERT INTO sh_computing_industrial_accident.tbl_sys_model_situations (id, id_equipment_description, type, "
    "opening_diameter, outflow, frequency, for_diameter) VALUES "
    "(97101, 97004, 'Opening', 0.005, 0.6, 0.00001, 50),"
    "(97102, 97004, 'Opening', 0.01, 0.6, 0.00002, 100),"
    "(97103, 97004, 'Opening', 0.02, 0.6, 0.00003, 200),"
    "(97104, 97004, 'CompleteDestruction', NULL, 0.6, 0.00004, NULL),"
    "(97105, 97001, 'Opening', 0.025, 0.8, 0.00005, NULL) ON CONFLICT (id) DO NOTHING;";

// Fixture that keeps one plan board and at most one open editor. The pointers its helpers return
// are not owned by the test: the editor from Open() lives until the next Open() or TearDown().
class IndEquipmentEdit : public kvindguitest::TIndWorkDirTest {
protected:
  void PrepareFonts() override { kvindplantest::EnsureFontManager(); }
  void SetUp() override {
    TIndWorkDirTest::SetUp();
    // A fatal failure in the base SetUp() leaves only that function, so both states are asked for
    // here. After this return Board stays null and no rows were inserted, which TearDown() has to
    // bear.
    if (IsSkipped() || HasFatalFailure()) return;
    Sql(QString::fromUtf8(ClassifierRows));
    Board = std::make_unique<TPlanBoard>();
  }
  void TearDown() override {
    // The editor holds a pointer to the target, and the target was made from an object of the
    // board, so they go in the order editor, target, board.
    Editor.reset();
    Target.reset();
    Board.reset();
    // Also runs after a skipped or failed SetUp(), when there may be no connection. The situations
    // are deleted before the descriptions they refer to; their ids, 97101 to 97105, lie in the
    // same range from 97000.
    if (FConn) {
      Sql(QStringLiteral("DELETE FROM sh_computing_industrial_accident.tbl_sys_model_situations WHERE id >= 97000"));
      Sql(QStringLiteral("DELETE FROM sh_computing_industrial_accident.tbl_sys_equipment_description WHERE id >= 97000"));
      Sql(QStringLiteral("DELETE FROM sh_computing_industrial_accident.tbl_cs_liquid_c WHERE id = '%1'").arg(TestLiquidId));
    }
    TIndWorkDirTest::TearDown();
  }
  // The editor of the kind on a new object of the plan, shown.
  template <class TEditor, class TObject>
  TEditor* Open(TObject* object) {
    auto* editor = new TEditor();
    // The former editor is destroyed here, while its own target is still alive; the target is
    // replaced only below. Swapping the two would leave the old editor with a dangling target.
    Editor.reset(editor);
    editor->resize(900, 700);
    // Shown before the object is set, because isVisible() is true only for a widget whose window
    // is shown, and several tests ask for it.
    editor->show();
    Target = std::make_unique<TkvGraphicEditTarget>(object);
    editor->SetObject(Target.get());
    return editor;
  }
  template <class TObject>
  TObject* NewObject(std::initializer_list<TPoint3> vertices, const char* code) {
    TObject* object = Board->Add<TObject>(vertices);
    // The codes are mostly Cyrillic literals in UTF-8, hence the explicit conversion.
    object->SetCode(QString::fromUtf8(code));
    return object;
  }
  // Kinds count from 1 and rows of the list from 0, so kind 4 is row 3. Qt emits activated() only
  // for a choice made by the user, not for setCurrentIndex(), so the signal is emitted by hand;
  // without it the editor would not see a user's choice.
  static void ChooseKind(TFr_kv_EquipmentEdit* editor, int kind) {
    QComboBox* combo = editor->EditCombustibleType->ComboBox();
    combo->setCurrentIndex(kind - 1);
    Q_EMIT combo->activated(kind - 1);
  }
  // A hidden tab still counts in the tab widget and keeps its index, so visibility is asked tab by
  // tab. The result keeps the order on screen, which the tests compare as well.
  static QStringList ShownTabs(TFr_kv_EquipmentEdit* editor) {
    QStringList out;
    for (int i = 0; i < editor->Tabs->count(); ++i)
      if (editor->Tabs->isTabVisible(i)) out << editor->Tabs->tabText(i);
    return out;
  }
  static QStringList ListedClassifiers(TFr_kv_EquipmentEdit* editor) {
    QStringList out;
    QComboBox* combo = editor->Classifiers->ComboBox();
    for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
    return out;
  }
  static void PickClassifier(TFr_kv_EquipmentEdit* editor, const QString& text) {
    QComboBox* combo = editor->Classifiers->ComboBox();
    const int index = combo->findText(text);
    // The assertion leaves this helper only; the calling test goes on with the entry chosen
    // before, so its later checks may fail too.
    ASSERT_GE(index, 0) << text.toStdString();
    combo->setCurrentIndex(index);
    Q_EMIT combo->activated(index);
  }
  // One text for each situation: code, type and opening diameter, parted by blanks. A null
  // diameter adds nothing after the second blank, which is why an expected text such as "Т1.2
  // CompleteDestruction " ends in a blank.
  static QStringList SituationTexts(T_kv_SituationsTable* table) {
    QStringList out;
    for (int i = 0; i < table->GetCount(); ++i) {
      T_kv_Situation* s = table->GetSituation(i);
      out << s->Code() + QLatin1Char(' ') + s->Type() + QLatin1Char(' ') + s->OpeningDiameter.ToText();
    }
    return out;
  }

  // Members are destroyed in reverse order of declaration, so this order also gives editor,
  // target, board when the fixture goes without a full TearDown().
  std::unique_ptr<TPlanBoard> Board;
  std::unique_ptr<TkvGraphicEditTarget> Target;
  std::unique_ptr<TFr_kv_EquipmentEdit> Editor;
};

// ---------------------------------------------------------------- the four kinds

TEST_F(IndEquipmentEdit, EachKindOpensWithItsParametersFrameAndMainTabFields) {
  struct TCase {
    const char* Name;
    // A function and not a ready editor: Open() destroys the editor opened before, so four editors
    // made up front would leave three dead pointers.
    std::function<TFr_kv_EquipmentEdit*()> Make;
    const QMetaObject* Params;
    bool Diameter, Radius, Length, KindEnabled;
  };
  // The flags stand for the diameter, radius and length fields and for whether the kind of
  // substance can be changed. The reservoir is the one case where it cannot.
  const TCase cases[] = {
      {"container", [&] { return Open<TFr_kv_ContainerEdit>(NewObject<T_kv_Container>({TPoint3(1, 2, 0)}, "Е1")); },
       &TFr_kv_ContainerParamsEdit::staticMetaObject, false, true, false, true},
      {"reservoir", [&] { return Open<TFr_kv_ReservoirEdit>(NewObject<T_kv_Reservoir>({TPoint3(1, 2, 0)}, "Р1")); },
       &TFr_kv_ReservoirParamsEdit::staticMetaObject, false, true, false, false},
      {"pipeline",
       [&] { return Open<TFr_kv_PipelineEdit>(NewObject<T_kv_Pipeline>({TPoint3(0, 0, 0), TPoint3(30, 40, 0)}, "Т1")); },
       &TFr_kv_PipelineParamsEdit::staticMetaObject, true, false, true, true},
      {"valves", [&] { return Open<TFr_kv_ValvesEdit>(NewObject<T_kv_Valves>({TPoint3(5, 5, 0)}, "З1")); },
       &TFr_kv_ValvesParamsEdit::staticMetaObject, true, false, true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFr_kv_EquipmentEdit* editor = c.Make();
    ASSERT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
    EXPECT_EQ(editor->ParamsFrameClass(), c.Params);
    ASSERT_NE(editor->PrimaryParamsFrame(), nullptr);
    EXPECT_EQ(editor->PrimaryParamsFrame()->metaObject(), c.Params);
    EXPECT_EQ(editor->SubstanceKind(), editor->EquipmentObject()->GetSubstanceKind());
    // The list row is the kind less one, the reverse of what ChooseKind() does.
    EXPECT_EQ(editor->EditCombustibleType->GetItemIndex(), editor->SubstanceKind() - 1);
    // isHidden() tells whether the field itself was hidden. isVisible() would also be false for a
    // field whose tab is not the current one.
    EXPECT_EQ(!editor->Diameter->isHidden(), c.Diameter);
    // The loop holds the editor by its base type, so Radius and Length are sought by object name,
    // and null means that this kind has no such field. Renaming the widgets breaks this check.
    EXPECT_EQ(editor->TabMainParams->findChild<TFr_kv_Edit*>(QStringLiteral("Radius")) != nullptr, c.Radius);
    EXPECT_EQ(editor->TabMainParams->findChild<TFr_kv_Edit*>(QStringLiteral("Length")) != nullptr, c.Length);
    EXPECT_EQ(editor->EditCombustibleType->isEnabled(), c.KindEnabled);
    // the reservoir's kind stays fixed through read-only and back
    editor->SetReadOnly(true);
    editor->SetReadOnly(false);
    EXPECT_EQ(editor->EditCombustibleType->isEnabled(), c.KindEnabled);
    // IsOutline() picks one of two ways to give the place: an outline object such as the pipeline
    // gets the list of points, the others get a single position. The two checks together require
    // exactly one of them to be shown.
    EXPECT_EQ(editor->PositionEdit->isHidden(), editor->EquipmentObject()->IsOutline());
    EXPECT_EQ(editor->CoordinatesEdit->isHidden(), !editor->EquipmentObject()->IsOutline());
    EXPECT_EQ(ShownTabs(editor), QStringList({"Основные параметры", "Координаты", "Горючая нагрузка",
                                              "Технические параметры", "Ситуации"}));
  }
}

TEST_F(IndEquipmentEdit, KindFourShowsFourTabsAndKindOneHidesThemKeepingTheSecondFrame) {
  auto* editor = Open<TFr_kv_ContainerEdit>(NewObject<T_kv_Container>({TPoint3(1, 2, 0)}, "Е1"));
  ChooseKind(editor, 1);
  EXPECT_EQ(editor->SubstanceKind(), 1);
  EXPECT_NE(qobject_cast<TFr_kv_CombustibleEditGas*>(editor->PrimarySubstanceFrame()), nullptr);
  EXPECT_EQ(editor->SecondaryParamsFrame(), nullptr);
  // The QPointer turns null when the frame is destroyed. Comparing raw addresses would prove
  // nothing, as a new frame may be given the address of the old one.
  QPointer<TFr_kv_CombustibleEdit> gasFrame = editor->PrimarySubstanceFrame();
  // A plain pointer will do here, because this frame is expected to outlive the kind changes.
  TFr_kv_EquipmentParamsEdit* primaryParams = editor->PrimaryParamsFrame();

  ChooseKind(editor, 4);
  // Going from kind 1 to kind 4 gives seven tabs instead of five: the substance and parameters
  // tabs take gas titles, and a liquid tab appears beside each.
  EXPECT_EQ(ShownTabs(editor), QStringList({"Основные параметры", "Координаты", "Параметры газа", "Параметры жидкости",
                                            "Тех. параметры газа", "Тех. параметры жидкости", "Ситуации"}));
  EXPECT_TRUE(editor->SecondaryCombustiblePanel->isVisible());
  EXPECT_EQ(editor->Combustible->GetTitle(), QStringLiteral("Горючий газ:"));
  // substance frames made anew on every kind change, parameters frames once
  EXPECT_TRUE(gasFrame.isNull());
  EXPECT_NE(qobject_cast<TFr_kv_CombustibleEditGas*>(editor->PrimarySubstanceFrame()), nullptr);
  EXPECT_NE(qobject_cast<TFr_kv_CombustibleEditLiquid*>(editor->SecondarySubstanceFrame()), nullptr);
  EXPECT_EQ(editor->PrimaryParamsFrame(), primaryParams);
  ASSERT_NE(editor->SecondaryParamsFrame(), nullptr);
  // The editor's own kind is 4, yet its parameters frames work as kind 1 for the gas and kind 2
  // for the liquid. TwoPhase() is what tells them they are halves of one mixture.
  EXPECT_EQ(editor->PrimaryParamsFrame()->SubstanceKind(), 1);
  EXPECT_TRUE(editor->PrimaryParamsFrame()->TwoPhase());
  EXPECT_EQ(editor->SecondaryParamsFrame()->SubstanceKind(), 2);
  EXPECT_TRUE(editor->SecondaryParamsFrame()->TwoPhase());
  // The stored kinds differ from those of the frames: the primary substance carries 4, the mark of
  // the whole mixture, while the secondary is a plain liquid, 2.
  EXPECT_EQ(editor->PrimarySubstanceCopy()->IdCsType.Value(), 4);
  EXPECT_EQ(editor->SecondarySubstanceCopy()->IdCsType.Value(), 2);

  // the contents complement each other; a text that is no number changes nothing
  TypeInto(editor->GasContents, QStringLiteral("30"));
  // The other field is 100 less the typed one: 30 gives 70, and 12.5 typed as the liquid gives
  // 87.5 for the gas. After "abc" the liquid keeps 12.5.
  EXPECT_EQ(editor->LiquidContents->GetText(), QStringLiteral("70"));
  TypeInto(editor->LiquidContents, QStringLiteral("12.5"));
  EXPECT_EQ(editor->GasContents->GetText(), QStringLiteral("87.5"));
  editor->GasContents->Edit()->setText(QStringLiteral("abc"));
  EXPECT_EQ(editor->LiquidContents->GetText(), QStringLiteral("12.5"));

  // the two-phase values typed in one parameters frame show in the other; a density goes to
  // the parameters frame of its own substance
  TypeInto(editor->PrimaryParamsFrame()->TwoPhaseMass, QStringLiteral("1500"));
  EXPECT_EQ(editor->SecondaryParamsFrame()->TwoPhaseMass->GetText(), QStringLiteral("1500"));
  TypeInto(editor->SecondaryParamsFrame()->TwoPhaseConsumption, QStringLiteral("2.5"));
  EXPECT_EQ(editor->PrimaryParamsFrame()->TwoPhaseConsumption->GetText(), QStringLiteral("2.5"));
  auto* liquid = qobject_cast<TFr_kv_CombustibleEditLiquid*>(editor->SecondarySubstanceFrame());
  ASSERT_NE(liquid, nullptr);
  TypeInto(liquid->Density, QStringLiteral("840"));
  EXPECT_EQ(editor->SecondaryParamsFrame()->Density().Value(), 840.0);
  // The primary frame belongs to the gas, so the 840 typed for the liquid must not reach it. The
  // same is tried the other way below, where 2 goes to the gas and the liquid stays at 840.
  EXPECT_NE(editor->PrimaryParamsFrame()->Density().Value(), 840.0);
  auto* gas = qobject_cast<TFr_kv_CombustibleEditGas*>(editor->PrimarySubstanceFrame());
  TypeInto(gas->Density, QStringLiteral("2"));
  EXPECT_EQ(editor->PrimaryParamsFrame()->Density().Value(), 2.0);
  EXPECT_EQ(editor->SecondaryParamsFrame()->Density().Value(), 840.0);

  // Remembered to show that going back to one substance only hides the second parameters frame:
  // the same pointer is expected afterwards. The second substance frame, in contrast, is gone.
  TFr_kv_EquipmentParamsEdit* secondParams = editor->SecondaryParamsFrame();
  ChooseKind(editor, 1);
  EXPECT_EQ(ShownTabs(editor), QStringList({"Основные параметры", "Координаты", "Горючая нагрузка",
                                            "Технические параметры", "Ситуации"}));
  EXPECT_FALSE(editor->SecondaryCombustiblePanel->isVisible());
  EXPECT_EQ(editor->Combustible->GetTitle(), QStringLiteral("Горючая нагрузка:"));
  EXPECT_EQ(editor->SecondaryParamsFrame(), secondParams);
  EXPECT_EQ(editor->SecondarySubstanceFrame(), nullptr);
  EXPECT_FALSE(editor->PrimaryParamsFrame()->TwoPhase());
}

TEST_F(IndEquipmentEdit, MobilityCodeAndTheSubstanceNameFollowTheUser) {
  T_kv_Pipeline* pipeline = NewObject<T_kv_Pipeline>({TPoint3(0, 0, 0), TPoint3(10, 0, 0)}, "Т1");
  // The prefix is set before the rows are added, so they are numbered Т1.1, Т1.2 and Т1.3. The
  // third is then given a code of its own, outside that numbering.
  pipeline->Situations()->SetCodePrefix(QStringLiteral("Т1"), true);
  for (int i = 0; i < 3; ++i) pipeline->Situations()->AddItem();
  pipeline->Situations()->GetSituation(2)->SetCode(QStringLiteral("свой"));
  auto* editor = Open<TFr_kv_PipelineEdit>(pipeline);

  EXPECT_FALSE(editor->DispositionProbability->isVisible());
  // Emptied first, so that the 1.0 seen after the box is ticked must come from the tick and not
  // from a value loaded with the object.
  TypeInto(editor->DispositionProbability, QString());
  // The click goes to the left edge at half height, where the box itself is drawn. The middle of a
  // wide check box can lie beyond its label, where a click does not toggle it.
  QTest::mouseClick(editor->Mobile->CheckBox(), Qt::LeftButton, {}, QPoint(5, editor->Mobile->CheckBox()->height() / 2));
  EXPECT_TRUE(editor->DispositionProbability->isVisible());
  EXPECT_EQ(editor->DispositionProbability->GetText(), QStringLiteral("1.0"));
  TypeInto(editor->DispositionProbability, QStringLiteral("0.3"));
  QTest::mouseClick(editor->Mobile->CheckBox(), Qt::LeftButton, {}, QPoint(5, editor->Mobile->CheckBox()->height() / 2));
  EXPECT_FALSE(editor->DispositionProbability->isVisible());
  // Unticking hides the field but keeps its text, so 0.3 is still there and is not put back to
  // 1.0.
  EXPECT_EQ(editor->DispositionProbability->GetText(), QStringLiteral("0.3"));

  TypeInto(editor->Code, QStringLiteral("T2"));
  EXPECT_EQ(SituationTexts(editor->SituationsCopy()).size(), 3);
  // The new code replaces the prefix in the numbered rows, Т1.1 becoming T2.1, while the row with
  // a code typed by hand stays as it is.
  EXPECT_EQ(editor->SituationsCopy()->GetSituation(0)->Code(), QStringLiteral("T2.1"));
  EXPECT_EQ(editor->SituationsCopy()->GetSituation(1)->Code(), QStringLiteral("T2.2"));
  EXPECT_EQ(editor->SituationsCopy()->GetSituation(2)->Code(), QStringLiteral("свой"));
  // the object's own situations wait for the save
  EXPECT_EQ(pipeline->Situations()->GetSituation(0)->Code(), QStringLiteral("Т1.1"));

  TypeInto(editor->PrimarySubstanceFrame()->CombustibleName, QStringLiteral("Metan"));
  EXPECT_EQ(editor->Combustible->GetText(), QStringLiteral("Metan"));
}

// ---------------------------------------------------------------- classifier and situations

TEST_F(IndEquipmentEdit, SituationsByDiameterTakeOneSizeAndTheUnsized) {
  // The entry is built in memory, so this test of the choice by size does not depend on the rows
  // in the database.
  T_kv_EquipmentClassefier entry;
  for (const kvDouble& size : {kvDouble(50.0), kvDouble(100.0), kvDouble(200.0), kvDouble()}) {
    auto* typical = static_cast<T_kv_EquipmentSituation*>(entry.Situations()->AddItem());
    typical->Type = QStringLiteral("Opening");
    typical->ForDiameter = size;
    // The opening is the size divided by 1000, which makes each row tell where it came from: 50
    // gives 0.05, 100 gives 0.1 and 200 gives 0.2. The row without a size is marked by 9.
    typical->OpeningDiameter = size.IsNull() ? 9.0 : size.Value() / 1000;
    typical->Outflow = 0.6;
    typical->Frequency = 1e-5;
  }
  auto* editor = Open<TFr_kv_PipelineEdit>(NewObject<T_kv_Pipeline>({TPoint3(0, 0, 0), TPoint3(10, 0, 0)}, "Т1"));
  // The smallest size not below the diameter is taken: 120 goes up to 200, 100 matches itself, and
  // 10 goes up to 50. Above the largest size, as with 300, no sized row fits and only the unsized
  // one is left.
  const struct {
    double Diameter;
    QStringList Openings;
  } cases[] = {
      {100, {"0.1", "9"}}, {120, {"0.2", "9"}}, {300, {"9"}}, {50, {"0.05", "9"}}, {10, {"0.05", "9"}}, {200, {"0.2", "9"}},
  };
  for (const auto& c : cases) {
    // The same copy is filled again on each pass, so an exact match also proves that the rows of
    // the pass before were removed.
    editor->FillSituationsWithDiameter(editor->SituationsCopy(), &entry, c.Diameter);
    QStringList openings;
    for (int i = 0; i < editor->SituationsCopy()->GetCount(); ++i)
      openings << editor->SituationsCopy()->GetSituation(i)->OpeningDiameter.ToText();
    EXPECT_EQ(openings, c.Openings) << c.Diameter;
  }
}

TEST_F(IndEquipmentEdit, ClassifierListsEntriesByKindAndEquipment) {
  // An entry must fit both the equipment and the kind. "Ёмкость общая (тест)" is flagged as gas,
  // liquid and two-phase, so it is expected for kinds 1, 2 and 4 of the container, in the last
  // case under its two-phase name. The liquefied-gas entry is a tank and so is not expected for
  // the pipeline of kind 3. The manual entry is expected in none of these lists.
  const struct {
    const char* Name;
    std::function<TFr_kv_EquipmentEdit*()> Make;
    int Kind;
    QStringList Listed;
  } cases[] = {
      {"container gas", [&] { return Open<TFr_kv_ContainerEdit>(NewObject<T_kv_Container>({TPoint3(1, 2, 0)}, "Е1")); },
       1, {"Ёмкость газовая (тест)", "Ёмкость общая (тест)"}},
      {"container liquid",
       [&] { return Open<TFr_kv_ContainerEdit>(NewObject<T_kv_Container>({TPoint3(1, 2, 0)}, "Е2")); }, 2,
       {"Ёмкость общая (тест)"}},
      {"container two-phase",
       [&] { return Open<TFr_kv_ContainerEdit>(NewObject<T_kv_Container>({TPoint3(1, 2, 0)}, "Е3")); }, 4,
       {"Ёмкость двухфазная (тест)"}},
      {"valves gas", [&] { return Open<TFr_kv_ValvesEdit>(NewObject<T_kv_Valves>({TPoint3(1, 2, 0)}, "З1")); }, 1,
       {"Задвижка газовая (тест)"}},
      {"pipeline gas",
       [&] { return Open<TFr_kv_PipelineEdit>(NewObject<T_kv_Pipeline>({TPoint3(0, 0, 0), TPoint3(1, 0, 0)}, "Т1")); },
       1, {"Трубопровод газовый надземный", "Трубопровод газовый (тест)"}},
      {"pipeline liquefied",
       [&] { return Open<TFr_kv_PipelineEdit>(NewObject<T_kv_Pipeline>({TPoint3(0, 0, 0), TPoint3(1, 0, 0)}, "Т2")); },
       3, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TFr_kv_EquipmentEdit* editor = c.Make();
    ChooseKind(editor, c.Kind);
    QStringList listed = ListedClassifiers(editor);
    // the stand-in's demo entries may be there or not
    listed.removeAll(QStringLiteral("Трубопровод газовый надземный"));
    // The demo entry is taken out of both lists, so the comparison holds whether or not the
    // database has it. The order of the remaining entries still counts.
    QStringList expected = c.Listed;
    expected.removeAll(QStringLiteral("Трубопровод газовый надземный"));
    EXPECT_EQ(listed, expected);
  }
  // the base frame accepts no entry
  TFr_kv_EquipmentEdit base;
  // Starts as true, so the false checked below must have been written by the call. The entry is a
  // gas and fits four sorts of equipment, so a mismatch of flags cannot be the reason for the
  // refusal.
  bool accept = true;
  T_kv_EquipmentClassefier entry;
  entry.IsGas = true;
  entry.IsTank = entry.IsPipeline = entry.IsReservoir = entry.IsValves = true;
  base.IsClassifierApplicable(&entry, accept);
  EXPECT_FALSE(accept);
}

// Choosing an entry fills the situations by the diameter, sets the spill coefficient of its
// defaults and presets the three marks its object defaults name (the save takes every
// switch from the marks).
TEST_F(IndEquipmentEdit, ChosenEntryFillsSituationsByDiameterAndPresetsTheMarks) {
  T_kv_Pipeline* pipeline = NewObject<T_kv_Pipeline>({TPoint3(0, 0, 0), TPoint3(10, 0, 0)}, "Т1");
  // The kind is set on the object before it is opened, so the editor comes up with the gas entries
  // already listed.
  pipeline->PrimarySubstance()->IdCsType = 1;
  // The first three switches are the opposite of what the entry's object defaults name: fireball
  // 1, horizontal and vertical jet 0. Each must therefore flip. The flame is not named there, so
  // it has to stay off.
  pipeline->FireballOn = false;
  pipeline->HorizontalJetOn = true;
  pipeline->VerticalJetOn = true;
  pipeline->FlameOn = false;
  auto* editor = Open<TFr_kv_PipelineEdit>(pipeline);
  // Typed before the entry is chosen, as the filling uses it. With 120 the opening for 200 is
  // taken, 0.02, together with the destruction row that has no diameter.
  TypeInto(editor->Diameter, QStringLiteral("120"));
  PickClassifier(editor, QStringLiteral("Трубопровод газовый (тест)"));
  EXPECT_EQ(SituationTexts(editor->SituationsCopy()),
            QStringList({"Т1.1 Opening 0.02", "Т1.2 CompleteDestruction "}));
  EXPECT_EQ(editor->PrimaryParamsFrame()->SpillCoeff->GetText(), QStringLiteral("1"));
  TFr_kv_SituationsTableView* view = editor->SituationsView();
  EXPECT_TRUE(view->ColumnChecked(QStringLiteral("SafeRadiusFireball")));
  EXPECT_FALSE(view->ColumnChecked(QStringLiteral("SafeRadiusHorizontalJet")));
  EXPECT_FALSE(view->ColumnChecked(QStringLiteral("SafeRadiusVerticalJet")));
  EXPECT_FALSE(view->ColumnChecked(QStringLiteral("SafeRadiusFlame")));
  // a new diameter refills them
  TypeInto(editor->Diameter, QStringLiteral("50"));
  // 50 matches a size exactly, so the opening is now 0.005. The numbering starts again at Т1.1, as
  // the rows are replaced and not added to.
  EXPECT_EQ(SituationTexts(editor->SituationsCopy()),
            QStringList({"Т1.1 Opening 0.005", "Т1.2 CompleteDestruction "}));
  ASSERT_TRUE(editor->Save(false));
  EXPECT_EQ(pipeline->IdApparatusClass.Value(), 97004);
  EXPECT_EQ(pipeline->Situations()->GetCount(), 2);
  EXPECT_TRUE(pipeline->FireballOn.Value());
  EXPECT_FALSE(pipeline->HorizontalJetOn.Value());
  EXPECT_FALSE(pipeline->VerticalJetOn.Value());
  EXPECT_FALSE(pipeline->FlameOn.Value());
  EXPECT_EQ(pipeline->PrimaryParams()->Diameter.Value(), 50.0);

  // "Ввод ситуаций вручную" chooses the manual entry, which has no typical situations
  QTest::mouseClick(editor->Classifiers->BtnDeselect(), Qt::LeftButton);
  // The deselect button does not leave the editor without an entry: GetClassifier() gives the
  // manual one. Choosing it empties the list that the pipeline entry had filled.
  ASSERT_NE(editor->GetClassifier(), nullptr);
  EXPECT_TRUE(editor->GetClassifier()->IsManual.Value());
  EXPECT_EQ(editor->SituationsCopy()->GetCount(), 0);
  EXPECT_EQ(editor->Classifiers->BtnDeselect()->toolTip(), QStringLiteral("Ввод ситуаций вручную"));
}

// A liquefied-gas entry sets the parameters' percentage mode, also when the object is loaded again.
TEST_F(IndEquipmentEdit, IsothermalEntryGivesTheLiquefiedParametersTheirPercentages) {
  // The kind is 3 from the start, since the entry with id 97005 is flagged as a liquefied gas and
  // could not be picked under another kind.
  T_kv_Container* container = NewObject<T_kv_Container>({TPoint3(1, 2, 0)}, "Е1");
  container->PrimarySubstance()->IdCsType = 3;
  auto* editor = Open<TFr_kv_ContainerEdit>(container);
  ASSERT_EQ(editor->SubstanceKind(), 3);
  EXPECT_FALSE(editor->PrimaryParamsFrame()->PercentPhases());
  PickClassifier(editor, QStringLiteral("Ёмкость СУГ изотермическая (тест)"));
  EXPECT_TRUE(editor->PrimaryParamsFrame()->PercentPhases());
  // This entry has no typical situations in the rows above, so choosing it leaves an empty list.
  EXPECT_EQ(SituationTexts(editor->SituationsCopy()), QStringList());
  ASSERT_TRUE(editor->Save(false));
  EXPECT_EQ(container->IdApparatusClass.Value(), 97005);
  // Opening the same container again destroys the first editor, so its pointer must not be used
  // from here on. The percentage mode can now come only from the entry id that the save wrote to
  // the object.
  auto* again = Open<TFr_kv_ContainerEdit>(container);
  ASSERT_NE(again->GetClassifier(), nullptr);
  EXPECT_EQ(again->GetClassifier()->Id.Value(), 97005);
  EXPECT_TRUE(again->PrimaryParamsFrame()->PercentPhases());
}

// Mend: with the manual entry a new diameter keeps the situations typed by hand (the
// manual entry has none to fill them with).
TEST_F(IndEquipmentEdit, DiameterKeepsTheSituationsOfTheManualEntry) {
  T_kv_Pipeline* pipeline = NewObject<T_kv_Pipeline>({TPoint3(0, 0, 0), TPoint3(10, 0, 0)}, "Т1");
  pipeline->Situations()->SetCodePrefix(QStringLiteral("Т1"), true);
  pipeline->Situations()->AddItem();
  pipeline->Situations()->AddItem();
  auto* editor = Open<TFr_kv_PipelineEdit>(pipeline);
  // The test never gives the object an entry, and the editor is expected to stand on the manual
  // one then. The next lines mean nothing without that, hence the fatal checks.
  ASSERT_NE(editor->GetClassifier(), nullptr);
  ASSERT_TRUE(editor->GetClassifier()->IsManual.Value());
  TypeInto(editor->Diameter, QStringLiteral("0.3"));
  // Two rows went in and two must remain. A refill from the manual entry would leave none.
  EXPECT_EQ(editor->SituationsCopy()->GetCount(), 2);
}

// ---------------------------------------------------------------- radius, area and length

TEST_F(IndEquipmentEdit, RadiusAndAreaFollowEachOther) {
  T_kv_Container* container = NewObject<T_kv_Container>({TPoint3(1, 2, 0)}, "Е1");
  // The area is pi times the square of the radius, so an area of pi shows as radius 1, and radius
  // 2 typed below gives 12.566. Only the first digits are compared, so the number of decimals
  // shown may vary.
  container->PrimaryParams()->Area = std::numbers::pi;
  auto* editor = Open<TFr_kv_ContainerEdit>(container);
  EXPECT_EQ(editor->Radius->GetText(), QStringLiteral("1"));
  TypeInto(editor->Radius, QStringLiteral("2"));
  EXPECT_TRUE(editor->Area->GetText().startsWith(QStringLiteral("12.566"))) << editor->Area->GetText().toStdString();
  // In the container an emptied area counts as zero and takes the radius to 0. The reservoir
  // further down behaves differently and keeps its radius.
  TypeInto(editor->Area, QString());
  EXPECT_EQ(editor->Radius->GetText(), QStringLiteral("0"));
  // The saved area must be the 50 that was typed. The matching radius is the root of 50 / pi,
  // about 3.989, and an area worked out from a rounded radius could miss 50.
  TypeInto(editor->Area, QStringLiteral("50"));
  ASSERT_TRUE(editor->Save(false));
  EXPECT_EQ(container->PrimaryParams()->Area.Value(), 50.0);

  T_kv_Reservoir* reservoir = NewObject<T_kv_Reservoir>({TPoint3(1, 2, 0)}, "Р1");
  reservoir->PrimaryParams()->Area = 4 * std::numbers::pi;
  auto* second = Open<TFr_kv_ReservoirEdit>(reservoir);
  EXPECT_EQ(second->Radius->GetText(), QStringLiteral("2"));
  // Neither an empty area nor a text that is no number changes the reservoir's radius of 2. Only
  // the radius typed afterwards moves the area, to 3.14159 for radius 1.
  TypeInto(second->Area, QString());
  EXPECT_EQ(second->Radius->GetText(), QStringLiteral("2"));
  second->Area->Edit()->setText(QStringLiteral("x"));
  EXPECT_EQ(second->Radius->GetText(), QStringLiteral("2"));
  TypeInto(second->Radius, QStringLiteral("1"));
  EXPECT_TRUE(second->Area->GetText().startsWith(QStringLiteral("3.14159")));
}

TEST_F(IndEquipmentEdit, PipelineLengthIsComputedFromItsPointsWhenAsked) {
  T_kv_Pipeline* pipeline = NewObject<T_kv_Pipeline>({TPoint3(0, 0, 0), TPoint3(30, 40, 0)}, "Т1");
  // 7 is deliberately not the true length of the line, which is the root of 30² + 40², or 50.
  // Seeing 7 proves that the stored value is shown while the calculation is off.
  pipeline->PrimaryParams()->Length = 7;
  pipeline->PrimaryParams()->CalculateLength = false;
  auto* editor = Open<TFr_kv_PipelineEdit>(pipeline);
  EXPECT_EQ(editor->Length->GetText(), QStringLiteral("7"));
  EXPECT_TRUE(editor->Length->Edit()->isEnabled());
  EXPECT_TRUE(editor->Length->Required());
  QTest::mouseClick(editor->Length->CheckBox(), Qt::LeftButton, {}, QPoint(5, editor->Length->CheckBox()->height() / 2));
  // With the box ticked the field is closed to typing and shows the length computed from the
  // points, so the stored 7 gives way to 50.
  EXPECT_FALSE(editor->Length->Edit()->isEnabled());
  EXPECT_EQ(editor->Length->GetText(), QStringLiteral("50"));
  // a point added on the coordinates tab counts once the tab is left
  editor->Tabs->setCurrentWidget(editor->TabCoordinates);
  // The new leg from (30, 40) to (30, 50) is 10 long, so 50 becomes 60. The points are changed
  // while the coordinates tab is current, because leaving that tab is what brings the length up to
  // date.
  editor->CoordinatesEdit->Points()->AddPoint(TPoint3(30, 50, 0));
  editor->Tabs->setCurrentWidget(editor->TabMainParams);
  EXPECT_EQ(editor->Length->GetText(), QStringLiteral("60"));
  ASSERT_TRUE(editor->Save(false));
  EXPECT_TRUE(pipeline->PrimaryParams()->CalculateLength.Value());
  EXPECT_EQ(pipeline->PrimaryParams()->Length.Value(), 60.0);
  EXPECT_EQ(pipeline->GetPoints()->GetCount(), 3);
}

// ---------------------------------------------------------------- findings

TEST_F(IndEquipmentEdit, TooFewPipelinePointsPointAtTheCoordinates) {
  // A single point is one fewer than a pipeline needs. The object is also left without situations,
  // which can bring a second finding.
  T_kv_Pipeline* pipeline = NewObject<T_kv_Pipeline>({TPoint3(0, 0, 0)}, "Т1");
  auto* editor = Open<TFr_kv_PipelineEdit>(pipeline);
  TkvErrorList errors;
  EXPECT_FALSE(editor->CheckErrors(&errors));
  TkvError* points = nullptr;
  TkvError* noSituations = nullptr;
  // The findings are sought by their full text, as others may stand in the list in any order. A
  // change of wording in the editor therefore has to be made here as well.
  for (int i = 0; i < errors.Count(); ++i) {
    if (errors.GetItem(i)->Text() == QStringLiteral("Трубопровод должна содержать не менее 2-х точек.")) points = errors.GetItem(i);
    if (errors.GetItem(i)->Text() == QStringLiteral("У объекта нет ситуаций, а следовательно и аварий."))
      noSituations = errors.GetItem(i);
  }
  ASSERT_NE(points, nullptr);
  EXPECT_EQ(points->Level(), 4);
  EXPECT_EQ(points->Control(), editor->CoordinatesEdit);
  // The finding about missing situations is checked only when it is there; this test does not
  // demand it. Its level is 2, against 4 for the missing points.
  if (noSituations) {
    EXPECT_EQ(noSituations->Level(), 2);
    EXPECT_EQ(noSituations->Control(), editor->SituationsView());
  }

}

TEST_F(IndEquipmentEdit, ASituationWithoutOutflowOpensInItsEditorFromTheError) {
  T_kv_Valves* valves = NewObject<T_kv_Valves>({TPoint3(5, 5, 0)}, "З1");
  valves->Situations()->SetCodePrefix(QStringLiteral("З1"), true);
  auto* row = static_cast<T_kv_Situation*>(valves->Situations()->AddItem());
  // The other values are filled in and the outflow is set to null by hand, so that the missing
  // coefficient is the fault under test, whatever AddItem() puts into a new row.
  row->OpeningDiameter = 0.01;
  row->Frequency = 1e-5;
  row->Multiplier = 1;
  row->Outflow.SetNull();
  auto* editor = Open<TFr_kv_ValvesEdit>(valves);
  TkvErrorList errors;
  EXPECT_FALSE(editor->CheckErrors(&errors));
  TkvError* outflow = nullptr;
  for (int i = 0; i < errors.Count(); ++i)
    if (errors.GetItem(i)->SectionText() == QStringLiteral("Ситуация З1.1")) outflow = errors.GetItem(i);
  ASSERT_NE(outflow, nullptr);
  EXPECT_EQ(outflow->Text(), QStringLiteral("Для ситуации З1.1 не указан коэффициент истечения."));
  EXPECT_EQ(outflow->Level(), 4);
  bool opened = false;
  // Prepared before GoToControl() is called, since a modal dialog would otherwise wait for a user.
  // The step works on the dialog the finding opens: it checks the code, types the outflow and
  // accepts.
  TModalSteps steps({[&](QWidget* w) {
    auto* dialog = qobject_cast<Tkv_DataBaseDialog*>(w);
    ASSERT_TRUE(dialog);
    auto* situation = qobject_cast<TFr_kv_SituationEdit*>(dialog->Editor());
    ASSERT_TRUE(situation);
    // Only noted here and checked after the dialog has closed, so the test also fails when the
    // step never ran.
    opened = situation->Code->GetText() == QStringLiteral("З1.1");
    TypeInto(situation->Outflow, QStringLiteral("0.7"));
    QTest::mouseClick(dialog->GetYesButton(), Qt::LeftButton);
  }});
  outflow->GoToControl();
  // Keeps the event loop running for up to three seconds, in case the dialog is dealt with only
  // after GoToControl() has returned.
  EXPECT_TRUE(QTest::qWaitFor([&] { return steps.Done(); }, 3000));
  EXPECT_TRUE(opened);
  EXPECT_EQ(editor->Tabs->currentWidget(), editor->TabSituations);
  EXPECT_EQ(editor->SituationsCopy()->GetSituation(0)->Outflow.Value(), 0.7);
  // the object's own row waits for the save
  EXPECT_TRUE(valves->Situations()->GetSituation(0)->Outflow.IsNull());
}

// Mend: a kind chosen for new equipment names no catalogue entry (the freshly opened catalogue
// stood on its first entry, whose values nobody loaded), and the substance shows the defaults
// its editor was made with (fireball time 120) where neither it nor a taken entry has a value.
TEST_F(IndEquipmentEdit, ANewSubstanceNamesNoEntryAndShowsTheDefaultsAnEntryLacks) {
  const QString entryName = QStringLiteral("Дизельное топливо (тест)");
  // The row has a radiation density of 450 but NULL for the fireball time, so taking it shows both
  // cases: a value that replaces a default and a gap that leaves one. TearDown() removes it by its
  // id.
  Sql(QStringLiteral("INSERT INTO sh_computing_industrial_accident.tbl_cs_liquid_c (id, name, long_name, density, "
                     "heat_of_combustion, molar_mass, fireball_generation_time, fireball_radiation_density, "
                     "combustible_class, ignition_concentration, expansion_degree, coeff_z_value) VALUES "
                     "('%1', '%2', 'ДТ', 840, 42700000, 172.3, NULL, 450, 2, 0.61, 7, 0.1) ON CONFLICT (id) DO NOTHING")
          .arg(TestLiquidId, entryName));
  auto* editor = Open<TFr_kv_ContainerEdit>(NewObject<T_kv_Container>({TPoint3(1, 2, 0)}, "Е1"));
  ChooseKind(editor, 2);
  editor->Tabs->setCurrentWidget(editor->TabCombustible);
  TFr_kv_DBComboBox* catalogue = editor->PrimaryCombustibleCatalogName;
  // Proves that the catalogue was loaded. Without this, "Ввод вручную" below could also be seen
  // over a list that merely stayed empty.
  ASSERT_GE(catalogue->ComboBox()->findText(entryName), 0);
  EXPECT_EQ(catalogue->ComboBox()->currentText(), QStringLiteral("Ввод вручную"));
  EXPECT_EQ(catalogue->GetSelectedItem(), nullptr);
  auto* liquid = qobject_cast<TFr_kv_CombustibleEditLiquid*>(editor->PrimarySubstanceFrame());
  ASSERT_NE(liquid, nullptr);
  // Nothing has been taken from the catalogue yet, so 120 and 350 are the values the frame was
  // made with.
  EXPECT_EQ(liquid->FireballGenerationTime->GetText(), QStringLiteral("120"));
  EXPECT_TRUE(liquid->FireballGenerationTime->IsChecked());
  EXPECT_EQ(liquid->FireballRadiationDensity->GetText(), QStringLiteral("350"));
  // Saves a picture for a person to look at; it compares nothing and cannot fail the test.
  const auto shot = [editor](const char* name) {
    QDir().mkpath(kvtest::ScreenshotDir());
    kvtest::Snapshot(editor).save(kvtest::ScreenshotDir() + QLatin1Char('/') + QLatin1String(name) + ".png");
  };
  shot("indequipmentedit_new_liquid");

  const int index = catalogue->ComboBox()->findText(entryName);
  catalogue->ComboBox()->setCurrentIndex(index);
  // As in ChooseKind(), the signal of a user's choice is emitted by hand after the row is set.
  Q_EMIT catalogue->ComboBox()->activated(index);
  EXPECT_EQ(liquid->CombustibleName->GetText(), entryName);
  EXPECT_EQ(liquid->Density->GetText(), QStringLiteral("840"));
  // The entry's 450 replaces the default 350, while the time stays at 120 and ticked because the
  // entry has none. The frame found earlier is still in use: taking an entry fills it in place,
  // unlike a change of kind.
  EXPECT_EQ(liquid->FireballRadiationDensity->GetText(), QStringLiteral("450"));
  EXPECT_EQ(liquid->FireballGenerationTime->GetText(), QStringLiteral("120"));
  EXPECT_TRUE(liquid->FireballGenerationTime->IsChecked());
  shot("indequipmentedit_entry_taken");
  TkvErrorList errors;
  // The result is not looked at, since this object may well have other findings. Only the one
  // about the missing fireball time must be absent.
  editor->CheckErrors(&errors);
  for (int i = 0; i < errors.Count(); ++i)
    EXPECT_NE(errors.GetItem(i)->Text(), QStringLiteral("Максимальное время образования огненного шара не задано!"));
  ASSERT_TRUE(editor->Save(false));
  T_kv_IndastrialObject* object = editor->EquipmentObject();
  // The default reaches the object through the save, although neither the object nor the entry
  // ever had that value, and the entry's id is kept beside it.
  EXPECT_EQ(object->PrimarySubstance()->FireballGenerationTime.Value(), 120.0);
  EXPECT_EQ(object->PrimarySubstance()->IdCombustibleSubstance, TestLiquidId);
}

// Mend: a kept placement smaller than the equipment dialog's fields (as a user once left it,
// or as another screen gave it) no longer opens it with rows behind a scroll bar.
TEST_F(IndEquipmentEdit, PropertiesDialogOpensAtLeastAtItsFieldsSize) {
  T_kv_Container* container = NewObject<T_kv_Container>({TPoint3(1, 2, 0)}, "Е1");
  container->SetName(QStringLiteral("Ёмкость Е-1"));
  Target = std::make_unique<TkvGraphicEditTarget>(container);
  // Never shown; it only carries a geometry to be stored. It is kept under the class name of the
  // same frame that is passed to ShowObjectEditForm() below.
  QWidget kept;
  kept.setGeometry(40, 50, 287, 200);
  SaveFormPlacement(*KvApplication(), QString::fromLatin1(TFr_kv_ContainerEdit::staticMetaObject.className()), &kept);
  // Set inside the step and checked at the end, so a dialog that never appeared does not pass as a
  // good one.
  bool seen = false;
  TModalSteps steps({[&](QWidget* w) {
    auto* form = qobject_cast<Tkv_ObjectEditForm*>(w);
    ASSERT_NE(form, nullptr);
    auto* frame = qobject_cast<TFr_kv_ContainerEdit*>(form->Frame());
    ASSERT_NE(frame, nullptr);
    seen = true;
    QDir().mkpath(kvtest::ScreenshotDir());
    kvtest::Snapshot(form).save(kvtest::ScreenshotDir() + QStringLiteral("/indequipmentedit_dialog.png"));
    EXPECT_GE(form->width(), form->minimumSizeHint().width());
    EXPECT_GE(form->height(), form->minimumSizeHint().height());
    // A scroll bar with a maximum of 0 has nowhere to go, which means that the whole content fits.
    EXPECT_EQ(frame->MainParamsBox->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(frame->MainParamsBox->horizontalScrollBar()->maximum(), 0);
    EXPECT_TRUE(kvtest::ClippedTexts(frame->TabMainParams).isEmpty())
        << kvtest::ClippedTexts(frame->TabMainParams).join('\n').toStdString();
    // Refusing closes the dialog and lets ShowObjectEditForm() return; nothing is saved.
    form->Buttons->BtnNo->click();
  }});
  ShowObjectEditForm(QStringLiteral("Свойства объекта"), &TFr_kv_ContainerEdit::staticMetaObject,
                     TkvEditObject(Target.get()), false);
  EXPECT_TRUE(seen);
}

// Each kind's properties dialog, page by page: the values beside boxes, unit switches and
// choice lists keep room to be read.
TEST_F(IndEquipmentEdit, PropertiesDialogLeavesTheValuesRoomOnEveryPage) {
  struct TCase {
    const char* Name;
    const QMetaObject* Frame;
    std::function<TkvGraphicObject*()> Make;
  };
  const TCase cases[] = {
      {"container", &TFr_kv_ContainerEdit::staticMetaObject,
       [&] { return NewObject<T_kv_Container>({TPoint3(1, 2, 0)}, "Е1"); }},
      {"reservoir", &TFr_kv_ReservoirEdit::staticMetaObject,
       [&] { return NewObject<T_kv_Reservoir>({TPoint3(1, 2, 0)}, "Р1"); }},
      {"pipeline", &TFr_kv_PipelineEdit::staticMetaObject,
       [&] { return NewObject<T_kv_Pipeline>({TPoint3(0, 0, 0), TPoint3(30, 40, 0)}, "Т1"); }},
      {"valves", &TFr_kv_ValvesEdit::staticMetaObject, [&] { return NewObject<T_kv_Valves>({TPoint3(5, 5, 0)}, "З1"); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The dialog makes its own frame from the class it is given, so Open() is not used and only
    // the target is set up. The former target can go, since the dialog that used it has closed by
    // then.
    Target = std::make_unique<TkvGraphicEditTarget>(c.Make());
    QStringList crushed;
    bool seen = false;
    TModalSteps steps({[&](QWidget* w) {
      auto* form = qobject_cast<Tkv_ObjectEditForm*>(w);
      ASSERT_NE(form, nullptr);
      auto* frame = qobject_cast<TFr_kv_EquipmentEdit*>(form->Frame());
      ASSERT_NE(frame, nullptr);
      seen = true;
      for (int i = 0; i < frame->Tabs->count(); ++i) {
        // Hidden tabs belong to other kinds of substance and are not laid out for the user, so
        // they are passed over.
        if (!frame->Tabs->isTabVisible(i)) continue;
        frame->Tabs->setCurrentIndex(i);
        // Gives the newly chosen page time to be laid out, so that the widths measured next are
        // the final ones.
        QTest::qWait(100);
        // The rows are gathered with the title of their tab and checked only after the dialog is
        // closed, so one run reports the tight rows of the whole dialog and not just the first.
        for (const QString& row : kvtest::CrushedRowValues(form)) crushed << frame->Tabs->tabText(i) + ": " + row;
      }
      form->Buttons->BtnNo->click();
    }});
    ShowObjectEditForm(QStringLiteral("Свойства объекта"), c.Frame, TkvEditObject(Target.get()), false);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(crushed.isEmpty()) << crushed.join('\n').toStdString();
  }
}

// Without a server the catalogues stay empty; the object still loads.
TEST(IndEquipmentEditOffline, AnObjectLoadsWithoutTheCatalogues) {
  // Frees the application when the test ends, also when FAIL() leaves it early. Being declared
  // first, it is destroyed last, after the board, the target and the editors. The question before
  // freeing avoids acting on an application that was never made.
  struct TFreeApp {
    ~TFreeApp() {
      if (KvApplicationIfExists()) FreeKvApplication();
    }
  } freeApp;
  TPlanBoard board;
  T_kv_Pipeline* pipeline = board.Add<T_kv_Pipeline>({TPoint3(0, 0, 0), TPoint3(10, 0, 0)});
  pipeline->SetCode(QStringLiteral("Т1"));
  TkvGraphicEditTarget target(pipeline);
  TFr_kv_PipelineEdit editor;
  // Turns an exception from the loading into a failure with its message. LoadFromOther() is called
  // directly here; the second editor below goes through SetObject().
  try {
    editor.LoadFromOther(&target);
  } catch (const std::exception& e) {
    FAIL() << e.what();
  }
  EXPECT_EQ(editor.Code->GetText(), QStringLiteral("Т1"));
  EXPECT_NE(editor.PrimaryParamsFrame(), nullptr);
  // as the plan's dialog and the equipment list load it
  QString shown;
  TModalSteps steps({[&](QWidget* w) {
    // Keeps the text of an error dialog and closes whatever window came up, so the test reports
    // the message instead of hanging on it.
    if (auto* dialog = qobject_cast<TKv_ErrorDialog*>(w)) shown = dialog->GetText();
    w->close();
  }});
  TFr_kv_PipelineEdit second;
  second.SetReadOnly(true);
  second.SetObject(&target);
  // A dialog may be put up only once the event loop runs, so the loop gets a moment before the
  // text is checked.
  QTest::qWait(100);
  EXPECT_TRUE(shown.isEmpty()) << shown.toStdString();
  EXPECT_EQ(second.Code->GetText(), QStringLiteral("Т1"));
  // the catalogues made here have no connection: they go with the application
  editor.SetObject(nullptr);
  second.SetObject(nullptr);
}

// A radius edited in the editor's situations and saved: the zone the plan draws next runs
// at the new radius, not at the one drawn before, whether or not the save moves the object.
TEST(IndEquipmentEditOffline, ASavedRadiusIsTheZoneDrawnNext) {
  struct TFreeApp {
    ~TFreeApp() {
      if (KvApplicationIfExists()) FreeKvApplication();
    }
  } freeApp;
  // The index under which the display is asked for the flame zone.
  constexpr int flame = 4;
  TPlanBoard board;
  // Set to show all the radii, so that the flame zone is among those drawn.
  board.Plan->GetSafeRadiusSettings()->SetDisplayedRadius(T_kv_SafeRadiusSettings::kAll);
  // The three objects stay on one board, placed apart from one another, and each case draws and
  // saves its own.
  const struct {
    const char* Kind;
    std::function<T_kv_IndastrialObject*()> Place;
    std::function<TFr_kv_EquipmentEdit*()> Editor;
  } cases[] = {
      {"pipeline", [&] { return board.Add<T_kv_Pipeline>({TPoint3(0, 0, 0), TPoint3(10, 0, 0)}); },
       [] { return new TFr_kv_PipelineEdit(); }},
      {"container", [&] { return board.Add<T_kv_Container>({TPoint3(30, 0, 0)}); },
       [] { return new TFr_kv_ContainerEdit(); }},
      {"valves", [&] { return board.Add<T_kv_Valves>({TPoint3(60, 0, 0)}); }, [] { return new TFr_kv_ValvesEdit(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Kind);
    T_kv_IndastrialObject* object = c.Place();
    object->SetCode(QStringLiteral("Т1"));
    static_cast<T_kv_Situation*>(object->Situations()->AddItem())->SafeRadiusFlame = 12.5;
    auto* display = dynamic_cast<T_kv_SafeRadiusDisplay*>(object->SafeRadiusDisplay());
    ASSERT_NE(display, nullptr);
    // Draws again before reading, so the width is that of the latest picture. A zone that was not
    // made counts as 0. The line is as wide as the zone's diameter: radius 12.5 gives 25, and
    // radius 20 gives 40.
    const auto drawnWidth = [&] {
      display->Draw(&board.Scene);
      const TkvPolyLineEx* zone = display->GetZone(flame);
      return zone ? zone->GetWidth() : 0.0f;
    };
    // This first drawing is part of the test: it leaves a zone of width 25 behind, which the
    // drawing after the save must not reuse.
    ASSERT_EQ(drawnWidth(), 25.0f);
    TkvGraphicEditTarget target(object);
    // Declared after the target, so the editor is destroyed before it.
    const std::unique_ptr<TFr_kv_EquipmentEdit> editor(c.Editor());
    editor->SetObject(&target);
    ASSERT_EQ(editor->SituationsCopy()->GetCount(), 1);
    T_kv_Situation* edited = editor->SituationsCopy()->GetSituation(0);
    edited->SafeRadiusFlame = 20;
    // The value is set in code and not through the situation's own editor, so the change is
    // announced by hand.
    edited->Changed();
    ASSERT_TRUE(editor->Save(false));
    EXPECT_EQ(object->Situations()->GetSituation(0)->SafeRadiusFlame.Value(), 20.0);
    EXPECT_EQ(drawnWidth(), 40.0f);
    editor->SetObject(nullptr);
  }
}

// ---------------------------------------------------------------- pictures

TEST_F(IndEquipmentEdit, TwoPhaseEditorLooksAsItShould) {
  T_kv_Container* container = NewObject<T_kv_Container>({TPoint3(1, 2, 0)}, "Е1");
  container->SetName(QStringLiteral("Ёмкость Е-1"));
  // The mixture is set up before the editor opens: kind 4, a second component, then the names of
  // both substances. The contents add up to 100, and the area of pi shows as radius 1.
  container->PrimarySubstance()->IdCsType = 4;
  container->SetSecondaryComponent(true);
  container->PrimarySubstance()->Name = QStringLiteral("Метан");
  container->SecondarySubstance()->Name = QStringLiteral("Бензин");
  container->GasContents = 30;
  container->LiquidContents = 70;
  container->PrimaryParams()->Area = std::numbers::pi;
  auto* editor = Open<TFr_kv_ContainerEdit>(container);
  ASSERT_EQ(editor->SubstanceKind(), 4);
  // Replaces the size given by Open(). The pictures are compared with stored references, so
  // another size here calls for new reference pictures.
  editor->resize(760, 560);
  EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(editor), QStringLiteral("indequipmentedit_twophase")));
  editor->Tabs->setCurrentWidget(editor->TabSecondaryCombustible);
  EXPECT_TRUE(
      kvtest::CompareWithReference(kvtest::Snapshot(editor), QStringLiteral("indequipmentedit_twophase_liquid")));
}

}  // namespace indequipmentedit_test
