// The field model's parameter editor against the stand-in's catalogue: what it shows of a
// model, the ventilation edits the drawing asks for, the flame height kept in step with the
// fire plane, the fire-load defaults under automatic suppression, the report's last second,
// the heat fluxes in W/m², and a refused save that changes nothing.

#include "kv_polparams_testutil.h"

#include <QRadioButton>

#include <functional>
#include <ostream>

#include "db/kv_query.h"
#include "models/field/calc/kv_polreport.h"
#include "models/field/drawing/kv_polfireplane.h"
#include "models/field/drawing/kv_polrooms.h"
#include "models/field/drawing/kv_polsensors.h"
#include "models/field/drawing/kv_polventilation.h"
#include "models/field/ui/kv_fr_polobjfire.h"
#include "models/field/ui/kv_fr_polreportedit.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_memo.h"
#include "ui/kv_fr_radio.h"
#include "ui/kv_fr_temperature.h"

namespace polparams_edit_test {

using kvpolparamstest::PolParams;

// Tests that do not call NewModel, like this one, depend on a model being bound once Open returns.
// Tabs and rows are compared as whole ordered lists, so a tab or row that is added, dropped or
// moved fails here as well as a renamed one.
TEST_F(PolParams, TabsRowsAndDefaultsAsLaidOut) {
  TFr_kv_PolModelParamsEdit* f = Open();
  QStringList tabs;
  for (int i = 0; i < f->Tabs->count(); ++i)
    if (f->Tabs->isTabVisible(i)) tabs << f->Tabs->tabText(i);
  EXPECT_EQ(tabs, QStringList({"Основные параметры", "Дополнительные параметры", "Предельно допустимые значения ОФП",
                               "Уведомления и отчёты"}));
  EXPECT_EQ(RowNames(f->TabMain),
            QStringList({"Label1", "CalcName", "Description", "Label2", "FireRoom", "FireRoomContainsAUP",
                         "CombustiblePanel", "Ef", "MassCombustSubstM2", "FlameHeight", "MaxCalcTimeSecond",
                         "BeginTemperatureExternal"}));
  EXPECT_EQ(RowNames(f->TabOfp).last(), QStringLiteral("CriticalQ"));
  EXPECT_EQ(RowNames(f->TabOfp).size(), 9);

  // defaults are offered, not put in: the model's own values show
  Params()->mass_combust_subst_m2 = 150;
  // A value written straight into the parameters is not typed by anyone, so Reload has to bring it
  // into the edits. 150 differs from the offered 200, which tells the model's own value apart from
  // the default.
  f->Reload();
  EXPECT_EQ(f->MassCombustSubstM2->CheckBox()->text(), QStringLiteral("По умолчанию (200)"));
  EXPECT_EQ(f->MassCombustSubstM2->GetText(), QStringLiteral("150"));
  EXPECT_EQ(f->Ef->CheckBox()->text(), QStringLiteral("По умолчанию (40)"));
  EXPECT_EQ(f->CriticalQ->CheckBox()->text(), QStringLiteral("По умолчанию (1.4)"));
  EXPECT_EQ(f->MaxCalcTimeSecond->CheckBox()->text(), QStringLiteral("По умолчанию (300)"));
  // Only the start of the caption is compared, so whatever follows 38 is left open.
  EXPECT_TRUE(f->BeginTemperatureExternal->CheckBox()->text().startsWith(QStringLiteral("По умолчанию (38")));

  // a copied range warns and still takes the number
  ShowTab(f->TabMain);
  // A number out of range is only a warning: the hint appears, GetDouble still returns -5 and the
  // save stores it. Text that is no number is treated differently and makes SaveToModel throw, see
  // PolParamsRefused.
  Type(f->MassCombustSubstM2, QStringLiteral("-5"));
  EXPECT_EQ(f->MassCombustSubstM2->GetDouble(), kvDouble(-5.0));
  EXPECT_EQ(f->MassCombustSubstM2->ErrorHintTitle(), QStringLiteral("Ограничение значения"));
  f->SaveToModel();
  EXPECT_EQ(Params()->mass_combust_subst_m2, kvDouble(-5.0));

  // always read-only, also while the rest is editable
  for (TFr_kv_CustomEditor* fixed : std::initializer_list<TFr_kv_CustomEditor*>{f->FireRoom, f->Dx, f->Dy, f->Dz})
    EXPECT_TRUE(fixed->GetReadOnly()) << fixed->objectName().toStdString();
  // isVisibleTo asks whether the check box would show if its editor did, so the answer does not
  // depend on which tab is open.
  EXPECT_FALSE(f->Dx->CheckBox()->isVisibleTo(f->Dx));
  EXPECT_EQ(f->FireRoom->GetText(), QStringLiteral("Не установлено"));
  EXPECT_FALSE(f->CalcName->GetReadOnly());
  EXPECT_TRUE(f->AfterCalcNotify->isEnabled());
  EXPECT_FALSE(f->ReportParams->SendEmail->isVisibleTo(f->ReportParams));
}

// The name is reached through the fire plane's link to its room, not by searching the drawing for
// rooms. The three stages are a room alone, a plane not yet linked, and a linked plane.
// UpdateControls is called after each change to the drawing so that the row is read afresh.
TEST_F(PolParams, FireRoomNamesThePlanesRoomAndNotSetWithoutOne) {
  NewModel();
  // The class is chosen by the name passed to Add and the cast is unchecked, so the string and the
  // cast type must be kept in step.
  auto* room = static_cast<TkvPolRoom*>(Add("PolRoom", Rect(0, 0, 6, 4), 3));
  room->SetName(QStringLiteral("Склад №2"));
  TFr_kv_PolModelParamsEdit* f = Open();
  EXPECT_EQ(f->FireRoom->GetText(), QStringLiteral("Не установлено"));  // a room, no plane
  auto* plane = static_cast<TkvPolFirePlane*>(Add("PolFirePlane", Rect(1, 1, 2, 2)));
  f->UpdateControls();
  EXPECT_EQ(f->FireRoom->GetText(), QStringLiteral("Не установлено"));  // a plane without a room
  plane->SetRoom(room, Params()->flame_height);
  f->UpdateControls();
  EXPECT_EQ(f->FireRoom->GetText(), QStringLiteral("Склад №2"));
}

// Which of the six ventilation edits show, in which order right below the oxygen
// concentration, with what text, and what the save stores.
struct VentCase {
  const char* Name;
  // Type IDs given to the openings, in the order they are drawn. In the cases below 1 brings up a
  // Forced edit, 2 an Extraction edit and 3 a Natural edit. Duplicates are allowed: {2, 2} still
  // shows one edit.
  std::vector<int> Types;
  // Whether a sensor is in the drawing. With one, an opening type shows its VentDelay edit,
  // without one its VentilationTime edit; a sensor with no openings shows neither.
  bool Detector;
  // Object names of the expected edits from top to bottom. The order is extraction, forced,
  // natural whatever the order in Types: {3, 1} still lists ForcedVentDelay first.
  QStringList Shown;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// VentCase. Without it a failing case is printed as raw bytes.
void PrintTo(const VentCase& c, std::ostream* os) { *os << c.Name; }

class PolParamsVent : public PolParams, public ::testing::WithParamInterface<VentCase> {};

// Each case builds a drawing, gives the parameters a mix of nulls and numbers, and opens the
// editor. It then checks the rows on the tab, the text in the shown edits and the fields after the
// save.
TEST_P(PolParamsVent, ShownBelowOxygenFilledAndSaved) {
  const VentCase& c = GetParam();
  NewModel();
  for (int type : c.Types)
    static_cast<TkvPolVentilation*>(Add("PolVentHoriz", Rect(0, 0, 1, 1)))->SetTypeID(type);
  if (c.Detector) Add("PolSensor", {{0.5, 0.5, 0}});
  // a stored value stays; an empty shown edit takes the default
  Params()->forced_vent_delay.SetNull();
  Params()->natural_vent_delay.SetNull();
  // 7 here and 5 below differ from the default 1, so a shown edit reveals whether it kept the
  // stored number or was filled with the default.
  Params()->extraction_vent_delay = 7;
  Params()->extraction_ventilation_time.SetNull();
  Params()->forced_ventilation_time = 5;
  TFr_kv_PolModelParamsEdit* f = Open();
  ShowTab(f->TabParamsEx);

  const QStringList rows = RowNames(f->TabParamsEx);
  const int at = rows.indexOf(QStringLiteral("MinOxygenConcentration"));
  // indexOf gives -1 for a missing row, and the slices below would then start at the first row of
  // the tab, so the test stops here instead.
  ASSERT_GE(at, 0);
  EXPECT_EQ(rows.mid(at + 1, c.Shown.size()), c.Shown);
  // Dx must follow directly, which rules out an extra ventilation edit after the expected ones.
  // For the cases with nothing shown this is the real check, because the slice above has length 0
  // and equals the empty list in any layout.
  EXPECT_EQ(rows.mid(at + 1 + c.Shown.size(), 1), QStringList({"Dx"}));

  f->SaveToModel();
  // Edit is the widget's object name for findChild and Field is the name passed to Field(). A
  // renamed widget has to be renamed here too, as the compiler cannot notice the mismatch.
  const struct {
    const char* Edit;
    const char* Field;
    const char* Text;  // when shown
  } vents[] = {{"ExtractionVentilationTime", "extraction_ventilation_time", "1"},
               {"ExtractionVentDelay", "extraction_vent_delay", "7"},
               {"ForcedVentilationTime", "forced_ventilation_time", "5"},
               {"ForcedVentDelay", "forced_vent_delay", "1"},
               {"NaturalVentilationTime", "natural_ventilation_time", "1"},
               {"NaturalVentDelay", "natural_vent_delay", "1"}};
  for (const auto& v : vents) {
    const bool shown = c.Shown.contains(QLatin1String(v.Edit));
    auto* edit = f->findChild<TFr_kv_CheckBoxedEdit*>(QLatin1String(v.Edit));
    if (shown) {
      EXPECT_EQ(edit->GetText(), QLatin1String(v.Text)) << v.Edit;
    }
    // A hidden edit saves null even over a stored number. In SupplyNoDetector the forced time
    // stays 5, while the extraction delay, set to 7 before Open, ends as <NULL>.
    EXPECT_EQ(Field(v.Field), shown ? QLatin1String(v.Text) : QStringLiteral("<NULL>")) << v.Field;
  }
}

// The last argument turns Name into part of the test's name, so names must be unique in the suite
// and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Drawings, PolParamsVent,
    ::testing::Values(VentCase{"None", {}, false, {}}, VentCase{"NoneWithDetector", {}, true, {}},
                      VentCase{"SupplyNaturalDetector", {3, 1}, true, {"ForcedVentDelay", "NaturalVentDelay"}},
                      VentCase{"AllThreeNoDetector",
                               {1, 3, 2},
                               false,
                               {"ExtractionVentilationTime", "ForcedVentilationTime", "NaturalVentilationTime"}},
                      VentCase{"ExtractionDetector", {2, 2}, true, {"ExtractionVentDelay"}},
                      VentCase{"SupplyNoDetector", {1}, false, {"ForcedVentilationTime"}}),
    [](const ::testing::TestParamInfo<VentCase>& info) { return std::string(info.param.Name); });

// Here the drawing changes while the editor is already open. The supply opening first shows the
// switch-on time; once a sensor is added, UpdateControls swaps that edit for the delay, which
// appears already filled with 1. The update runs while another tab is in front, so it must not
// depend on the tab being visible.
TEST_F(PolParams, FirstDetectorTurnsSwitchOnTimeIntoDelay) {
  NewModel();
  static_cast<TkvPolVentilation*>(Add("PolVentHoriz", Rect(0, 0, 1, 1)))->SetTypeID(1);
  TFr_kv_PolModelParamsEdit* f = Open();
  ShowTab(f->TabParamsEx);
  EXPECT_TRUE(f->ForcedVentilationTime->IsShown());
  EXPECT_FALSE(f->ForcedVentDelay->IsShown());
  Add("PolSensor", {{0.5, 0.5, 0}});
  ShowTab(f->TabMain);
  f->UpdateControls();
  ShowTab(f->TabParamsEx);
  EXPECT_FALSE(f->ForcedVentilationTime->IsShown());
  EXPECT_TRUE(f->ForcedVentDelay->IsShown());
  EXPECT_EQ(f->ForcedVentDelay->GetText(), QStringLiteral("1"));
}

TEST_F(PolParams, FlameHeightFollowsEnterAndExitAndMovesThePlane) {
  NewModel();
  auto* room = static_cast<TkvPolRoom*>(Add("PolRoom", Rect(0, 0, 6, 4, 2), 3));
  auto* plane = static_cast<TkvPolFirePlane*>(Add("PolFirePlane", Rect(1, 1, 2, 2, 2.5)));
  plane->SetRoom(room, Params()->flame_height);
  // The plane's level is the room's level plus the flame height, so expected levels are built from
  // this base: with 1.25 typed the plane must lie at base + 1.25. Reading the base from the room
  // keeps the checks independent of the heights given to Rect.
  const double base = room->GetLevel();
  TFr_kv_PolModelParamsEdit* f = Open();
  ShowTab(f->TabMain);
  EXPECT_EQ(f->FlameHeight->GetText(), Params()->flame_height.ToText());

  // Enter takes the value at once: the parameter and the plane's level follow
  Type(f->FlameHeight, QStringLiteral("1.25"));
  // Nothing is saved in this test: Return, and further down the loss of focus, commit the number
  // on their own, without SaveToModel.
  QTest::keyClick(f->FlameHeight->Edit(), Qt::Key_Return);
  EXPECT_EQ(Params()->flame_height, kvDouble(1.25));
  EXPECT_DOUBLE_EQ(plane->GetLevel(), base + 1.25);

  // cleared and left: the stored number comes back, nothing moves
  Type(f->FlameHeight, QString());
  Leave();
  EXPECT_EQ(f->FlameHeight->GetText(), QStringLiteral("1.25"));
  EXPECT_EQ(Params()->flame_height, kvDouble(1.25));
  EXPECT_DOUBLE_EQ(plane->GetLevel(), base + 1.25);

  // a number left by the focus counts too
  Type(f->FlameHeight, QStringLiteral("0.75"));
  Leave();
  EXPECT_EQ(Params()->flame_height, kvDouble(0.75));
  EXPECT_DOUBLE_EQ(plane->GetLevel(), base + 0.75);
}

// The opposite direction to the test above: a level entered in the fire plane's editor travels to
// the parameter and on to the parameter editor. f gets neither Reload nor UpdateControls after the
// plane is saved, so 1.5 can reach its edit only by notification from the model's side.
TEST_F(PolParams, FirePlaneEditorUpdatesFlameHeightWhileEditable) {
  NewModel();
  auto* room = static_cast<TkvPolRoom*>(Add("PolRoom", Rect(0, 0, 6, 4), 3));
  auto* plane = static_cast<TkvPolFirePlane*>(Add("PolFirePlane", Rect(1, 1, 2, 2, 0.5)));
  plane->SetRoom(room, Params()->flame_height);
  TFr_kv_PolModelParamsEdit* f = Open();

  TFr_kv_PolFirePlaneEdit planeEdit;
  planeEdit.SetReadOnly(false);
  planeEdit.SetItem(plane);
  planeEdit.resize(460, 640);
  planeEdit.show();
  // Key events and focus need a window that is really on screen, so typing waits until it is
  // exposed.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&planeEdit));
  Type(planeEdit.FirePlaneLevel, QStringLiteral("1.5"));
  QTest::keyClick(planeEdit.FirePlaneLevel->Edit(), Qt::Key_Return);
  planeEdit.Save(false);
  EXPECT_EQ(Params()->flame_height, kvDouble(1.5));
  EXPECT_EQ(f->FlameHeight->GetText(), QStringLiteral("1.5"));

  // read-only: the edit keeps what it shows
  f->SetReadOnly(true);
  Model->SetFlameHeight(2.0);
  EXPECT_EQ(f->FlameHeight->GetText(), QStringLiteral("1.5"));
}

// The default under suppression is half the catalogue entry's rate: 0.0145 / 2 = 0.00725. While
// the edit still holds the default, its text follows the switch both ways. Once 0.02 is typed,
// only the offered default in the caption changes, and the save stores 0.02.
TEST_F(PolParams, SuppressionHalvesAnUntouchedBurningRateDefaultAndKeepsATypedOne) {
  TFr_kv_PolModelParamsEdit* f = Open();
  ShowTab(f->TabMain);
  TFr_kv_PolModelCombustibleEdit* load = Load();
  ASSERT_NE(load, nullptr);
  // The default rate comes from the selected catalogue entry, so without a selection the numbers
  // below would have no source.
  ASSERT_NE(load->GetSelectedSubstance(), nullptr);
  EXPECT_EQ(load->PsiUd->GetText(), QStringLiteral("0.0145"));
  EXPECT_EQ(load->PsiUd->CheckBox()->text(), QStringLiteral("По умолчанию (0.0145)"));

  QTest::mouseClick(f->FireRoomContainsAUP->CheckBox(), Qt::LeftButton);
  ASSERT_TRUE(f->FireRoomContainsAUP->GetChecked());
  EXPECT_EQ(load->PsiUd->GetText(), QStringLiteral("0.00725"));
  EXPECT_EQ(load->PsiUd->CheckBox()->text(), QStringLiteral("По умолчанию (0.00725)"));
  QTest::mouseClick(f->FireRoomContainsAUP->CheckBox(), Qt::LeftButton);
  EXPECT_EQ(load->PsiUd->GetText(), QStringLiteral("0.0145"));

  Type(load->PsiUd, QStringLiteral("0.02"));
  QTest::mouseClick(f->FireRoomContainsAUP->CheckBox(), Qt::LeftButton);
  EXPECT_EQ(load->PsiUd->GetText(), QStringLiteral("0.02"));
  EXPECT_EQ(load->PsiUd->CheckBox()->text(), QStringLiteral("По умолчанию (0.00725)"));
  f->SaveToModel();
  EXPECT_EQ(Params()->fire_extinguishing_device, kvBool(true));
  EXPECT_EQ(Params()->GetCombustible()->PsiUd, kvDouble(0.02));
}

TEST_F(PolParams, TypedMaxFireTimeBecomesTheReportsLastSecondDefault) {
  TFr_kv_PolModelParamsEdit* f = Open();
  ShowTab(f->TabMain);
  EXPECT_EQ(f->MaxCalcTimeSecond->GetText(), QStringLiteral("300"));
  TFr_kv_CheckBoxedEdit* end = f->ReportParams->EndSecond;
  // the report's own last second is not set: the edit is empty and takes the default
  EXPECT_EQ(end->GetText(), QString());
  // Opening the editor leaves the last second empty although the time is 300; it is a change of
  // the time that passes the default on. After 600 both the default and the text are 600, and
  // after the user's own 450 a new time of 900 moves the default only.
  Type(f->MaxCalcTimeSecond, QStringLiteral("600"));
  EXPECT_EQ(end->DefaultText(), QStringLiteral("600"));
  EXPECT_EQ(end->GetText(), QStringLiteral("600"));
  // a last second the user typed stays
  end->Edit()->setText(QStringLiteral("450"));
  Type(f->MaxCalcTimeSecond, QStringLiteral("900"));
  EXPECT_EQ(end->DefaultText(), QStringLiteral("900"));
  EXPECT_EQ(end->GetText(), QStringLiteral("450"));
  f->SaveToModel();
  EXPECT_EQ(Params()->max_calc_time_second, kvInt64(int64_t(900)));

  // a null time shows 0
  Params()->max_calc_time_second.SetNull();
  f->Reload();
  EXPECT_EQ(f->MaxCalcTimeSecond->GetText(), QStringLiteral("0"));
}

TEST_F(PolParams, HeatFluxesTypedInKilowattsAreStoredInWatts) {
  NewModel();
  // The numbers typed below equal the offered defaults of 40 and 1.4, so both parameters start as
  // null; otherwise values already in the model could pass for typed ones.
  Params()->ef.SetNull();
  Params()->critical_q.SetNull();
  TFr_kv_PolModelParamsEdit* f = Open();
  ShowTab(f->TabMain);
  Type(f->Ef, QStringLiteral("40"));
  ShowTab(f->TabOfp);
  Type(f->CriticalQ, QStringLiteral("1.4"));
  f->SaveToModel();
  EXPECT_EQ(Params()->ef, kvDouble(40.0));
  EXPECT_EQ(Params()->critical_q, kvDouble(1.4));
  // The parameters keep kilowatts in memory and the factor of 1000 is applied on the way to the
  // field text: 40 becomes 40000 and 1.4 becomes 1400. Reload must then show 40 again, so the
  // conversion may not leak back into the edit.
  EXPECT_EQ(Field("ef"), QStringLiteral("40000"));
  EXPECT_EQ(Field("critical_q"), QStringLiteral("1400"));
  f->Reload();
  EXPECT_EQ(f->Ef->GetText(), QStringLiteral("40"));
  EXPECT_EQ(f->CriticalQ->GetText(), QStringLiteral("1.4"));
}

// The typed kilowatts reach the stand-in's parameters row in watts.
TEST_F(PolParams, HeatFluxesReachTheServerInWatts) {
  auto connection = kvtest::MakeTestConnection(FParams, QStringLiteral("parameter editor save"));
  connection->SetSessionUser(FUser, QString::fromStdString(kvtest::RecordSessionKey(FUser.toStdString())));
  const QString calc = kvpolparamstest::NewId();
  // set_config with false as its last argument keeps a setting for the whole database session, not
  // just the transaction. The prelude and the save must therefore share one connection, or the
  // save would run without these settings.
  TkvQuery prelude(nullptr, connection.get());
  ASSERT_TRUE(prelude.ExecSQL(
      QStringLiteral("SELECT sh_computing.fn_kv_calc_file_save('%1', '127.0.0.1', '%2', NULL, 'Поле', 3), "
                     "set_config('var.id_calc', '%2', false), set_config('var.oper_id_user', '%1', false), "
                     "set_config('var.oper_ip', '127.0.0.1', false);")
          .arg(FUser, calc)));
  NewModel();
  // The same id goes into the session setting, the model and the final SELECT, which is how the
  // row read back is tied to this save.
  Model->SetID(calc);
  TFr_kv_PolModelParamsEdit* f = Open();
  ShowTab(f->TabMain);
  Type(f->Ef, QStringLiteral("40"));
  ShowTab(f->TabOfp);
  Type(f->CriticalQ, QStringLiteral("1.4"));
  // SaveToModel has to come first: SaveToServer is called on the parameters, which take the typed
  // numbers only with this step.
  f->SaveToModel();
  TkvQuery save(nullptr, connection.get());
  Params()->SaveToServer(&save);
  const QString where = QStringLiteral(" FROM sh_computing_field.tbl_calcs_c WHERE id = '%1'").arg(calc);
  // In SQL, joining with || gives null if either side is null, so this one comparison also proves
  // that both columns were filled.
  EXPECT_EQ(Sql(QStringLiteral("SELECT ef::text || ' ' || critical_q::text") + where), "40000 1400");
}

TEST_F(PolParams, SolidLoadSavesStabilisationTimeZeroLiquidItsOwn) {
  TFr_kv_PolModelParamsEdit* f = Open();
  ShowTab(f->TabMain);
  TFr_kv_PolModelCombustibleEdit* load = Load();
  // isHidden reports the row's own hide state and not whether its parents are on screen, so it
  // works whichever tab is open.
  EXPECT_TRUE(load->StabilisationTime->isHidden());
  // 45 is planted behind the hidden row. The save must overwrite it with 0, so a hidden
  // stabilisation time cannot survive in a solid load.
  Params()->GetCombustible()->TSt = 45;
  f->SaveToModel();
  EXPECT_EQ(Params()->GetCombustible()->TSt, kvDouble(0.0));
  EXPECT_EQ(Field("t_st"), QStringLiteral("0"));

  // the liquid entry: the row shows below the halved-speed row with the entry's default
  TFr_kv_DBComboBox* items = load->CombustibleItems;
  items->SelectById(FLiquid);
  // The handler is called by hand after the selection; the liquid type, the visible row and its
  // default of 60 are all checked after this call.
  load->CombustibleItemsComboBoxChange();
  EXPECT_TRUE(load->CombustibleType->GetSecondChecked());
  EXPECT_FALSE(load->StabilisationTime->isHidden());
  QVBoxLayout* rows = load->ContainerRows();
  EXPECT_EQ(rows->indexOf(load->StabilisationTime), rows->indexOf(load->IsLinearSpeedCrop210min) + 1);
  EXPECT_EQ(load->StabilisationTime->DefaultText(), QStringLiteral("60"));
  EXPECT_EQ(load->StabilisationTime->GetText(), QStringLiteral("60"));
  // 75 differs from the default 60, so the stored value must have come from the edit.
  Type(load->StabilisationTime, QStringLiteral("75"));
  f->SaveToModel();
  EXPECT_EQ(Params()->GetCombustible()->TSt, kvDouble(75.0));

  // back to solid by the type buttons: hidden again, 0 stored
  QTest::mouseClick(load->CombustibleType->Button1(), Qt::LeftButton);
  EXPECT_TRUE(load->StabilisationTime->isHidden());
  f->SaveToModel();
  EXPECT_EQ(Params()->GetCombustible()->TSt, kvDouble(0.0));
}

// Mend: a text that is no number anywhere in the editor fails the save before the first
// value is written, so the model keeps its name and every parameter.
struct RefusedCase {
  const char* Name;
  // Picks the edit to spoil. It is a function because the cases are built before any editor
  // exists, so a pointer could not be stored here.
  std::function<TFr_kv_Edit*(TFr_kv_PolModelParamsEdit*)> Edit;
  const char* Text;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.Name; }

class PolParamsRefused : public PolParams, public ::testing::WithParamInterface<RefusedCase> {};

// The state is recorded first, then valid changes are made all over the editor, and one edit is
// given bad text last. If the save wrote any value before checking all the texts, one of the valid
// changes would show up in the comparisons.
TEST_P(PolParamsRefused, LeavesNameAndEveryParameterUnchanged) {
  TFr_kv_PolModelParamsEdit* f = Open();
  Model->SetDescription(QStringLiteral("до"));
  const QString row = RowText();
  const QString report = Model->GetReport() ? Params()->GetReportFormat() : QString();
  const QString name = Model->Name();

  // The texts are set directly instead of typed, so edits on several tabs can be changed without
  // bringing each tab to the front.
  f->CalcName->Edit()->setText(QStringLiteral("Новое имя"));
  f->Description->SetText(QStringLiteral("после"));
  f->MassCombustSubstM2->Edit()->setText(QStringLiteral("321"));
  f->FlameHeight->Edit()->setText(QStringLiteral("2.5"));
  f->CriticalHcl->Edit()->setText(QStringLiteral("0.5"));
  f->Ef->Edit()->setText(QStringLiteral("55"));
  QTest::mouseClick(f->FireRoomContainsAUP->CheckBox(), Qt::LeftButton);
  f->AfterCalcFull->setChecked(true);
  // pasted: the edit's key filter would drop the letter
  GetParam().Edit(f)->Edit()->setText(QLatin1String(GetParam().Text));

  EXPECT_ANY_THROW(f->SaveToModel());
  EXPECT_EQ(Model->Name(), name);
  EXPECT_EQ(Model->Description(), QStringLiteral("до"));
  EXPECT_EQ(Model->AfterCalcMode(), 0);
  EXPECT_EQ(RowText(), row);
  EXPECT_EQ(Params()->GetReportFormat(), report);
  // The depth counter must be back at zero although the save was left by an exception, so it has
  // to be undone on the throwing path too.
  EXPECT_EQ(f->SaveDepth(), 0);
  // the same save goes through once the text is mended
  GetParam().Edit(f)->Edit()->setText(QStringLiteral("12"));
  // Only the spoiled text is replaced, yet the new name and 321 are stored now: a refused save
  // also leaves the user's other entries in the edits.
  f->SaveToModel();
  EXPECT_EQ(Model->Name(), QStringLiteral("Новое имя"));
  EXPECT_EQ(Params()->mass_combust_subst_m2, kvDouble(321.0));
}

// Two of the edits are the editor's own, one sits in the nested load editor and one in the nested
// report editor, so the check before the save has to reach into the nested editors as well.
INSTANTIATE_TEST_SUITE_P(
    Texts, PolParamsRefused,
    ::testing::Values(
        RefusedCase{"MaxCalcTimeSecond", [](TFr_kv_PolModelParamsEdit* f) -> TFr_kv_Edit* { return f->MaxCalcTimeSecond; },
                    "12a"},
        RefusedCase{"CriticalQ", [](TFr_kv_PolModelParamsEdit* f) -> TFr_kv_Edit* { return f->CriticalQ; }, "1,4x"},
        RefusedCase{"LoadBurningRate",
                    [](TFr_kv_PolModelParamsEdit* f) -> TFr_kv_Edit* {
                      // CombustibleEdit is declared with a more general type. The cast is
                      // unchecked and holds only while this editor creates a
                      // TFr_kv_PolModelCombustibleEdit.
                      return static_cast<TFr_kv_PolModelCombustibleEdit*>(f->CombustibleEdit)->PsiUd;
                    },
                    "abc"},
        RefusedCase{"ReportLastSecond",
                    [](TFr_kv_PolModelParamsEdit* f) -> TFr_kv_Edit* { return f->ReportParams->EndSecond; }, "9b"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.Name); });

// The versions tab: only for a loaded server calculation shown read-only, not from the
// shared files and on the main database.
struct VersionsCase {
  const char* Name;
  // Calculation state, csReady or csLoading in the cases; only csReady can show the tab.
  int State;
  bool Local, ReadOnly, Shared;
  bool Shown;
};

void PrintTo(const VersionsCase& c, std::ostream* os) { *os << c.Name; }

class PolParamsVersions : public PolParams, public ::testing::WithParamInterface<VersionsCase> {};

TEST_P(PolParamsVersions, ShownOnlyWhenAllHold) {
  const VersionsCase& c = GetParam();
  NewModel();
  Model->SetState(c.State);
  Model->SetIsLocal(c.Local);
  Model->SetIsShared(c.Shared);
  TFr_kv_PolModelParamsEdit* f = Open(c.ReadOnly);
  // The tab stays in the tab widget and is merely made invisible, so its index is looked up by its
  // page and is valid in every case.
  EXPECT_EQ(f->Tabs->isTabVisible(f->Tabs->indexOf(f->TabDataSnapShots)), c.Shown);
  EXPECT_EQ(f->AfterCalcNotify->isEnabled(), !c.ReadOnly);
}

// The first case meets every condition, and each of the others changes exactly one of them, so a
// failure points at the condition that is no longer respected.
INSTANTIATE_TEST_SUITE_P(States, PolParamsVersions,
                         ::testing::Values(VersionsCase{"LoadedReadOnly", csReady, false, true, false, true},
                                           VersionsCase{"Editable", csReady, false, false, false, false},
                                           VersionsCase{"Loading", csLoading, false, true, false, false},
                                           VersionsCase{"LocalFile", csReady, true, true, false, false},
                                           VersionsCase{"SharedWithMe", csReady, false, true, true, false}),
                         [](const ::testing::TestParamInfo<VersionsCase>& info) { return std::string(info.param.Name); });

// Mode 2 selects the AfterCalcNothing button on opening, and a click on AfterCalcFull is saved as
// mode 1 with the text FULL. The click alone leaves the model as it was; SaveToModel carries it
// over.
TEST_F(PolParams, AfterCalcModeRadioButtonsBothWays) {
  NewModel();
  Model->SetAfterCalcMode(2);
  TFr_kv_PolModelParamsEdit* f = Open();
  ShowTab(f->TabReports);
  EXPECT_TRUE(f->AfterCalcNothing->isChecked());
  EXPECT_FALSE(f->AfterCalcNotify->isChecked());
  // on its round box: a wide button takes clicks only on the box and the text
  QTest::mouseClick(f->AfterCalcFull, Qt::LeftButton, Qt::NoModifier, QPoint(6, f->AfterCalcFull->height() / 2));
  f->SaveToModel();
  EXPECT_EQ(Model->AfterCalcMode(), 1);
  EXPECT_EQ(Model->GetAfterCalcModeText(), QStringLiteral("FULL"));
}

// Offline, the catalogue comes from the cache files the online run wrote; the chosen load
// is found there with its defaults.
TEST_F(PolParams, OfflineCatalogueComesFromItsCache) {
  Open();
  ASSERT_NE(Load()->GetSelectedSubstance(), nullptr);  // online: the cache is written
  TFr_kv_DBComboBox* items = Load()->CombustibleItems;
  EXPECT_FALSE(items->BtnDeselect()->isHidden());
  EXPECT_FALSE(items->BtnOpenTable()->isHidden());
  EXPECT_FALSE(items->BtnRefresh()->isHidden());
  StartApplication(false);
  // The restart needs a new model and a new editor, and the combo is fetched again below because
  // the earlier pointer belongs to the first editor.
  NewModel();
  TFr_kv_PolModelParamsEdit* f = Open();
  TkvCombustibleSubstance* entry = Load()->GetSelectedSubstance();
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->GetName(), QStringLiteral("Мебель ") + FTag);
  EXPECT_EQ(Load()->PsiUd->CheckBox()->text(), QStringLiteral("По умолчанию (0.0145)"));
  // The liquid is not the load in use, so finding it shows that the cache holds more of the
  // catalogue than the selected entry.
  EXPECT_NE(f->CombustibleEdit->Catalogue->FindSubstance(FLiquid), nullptr);
  // offline the catalogue can be neither opened nor refreshed
  items = Load()->CombustibleItems;
  EXPECT_FALSE(items->BtnDeselect()->isHidden());
  EXPECT_TRUE(items->BtnOpenTable()->isHidden());
  EXPECT_TRUE(items->BtnRefresh()->isHidden());
}

}  // namespace polparams_edit_test

namespace polparams_edit_test {

// Unbinding leaves nothing of the old model behind: no callback in its parameters, no
// report item, and (mend) no fire load of its parameters in the load editor.
TEST_F(PolParams, UnbindingDropsCallbackReportAndLoad) {
  TFr_kv_PolModelParamsEdit* f = Open();
  // These two checks prove that the links exist before unbinding; without them the null checks
  // afterwards would pass on an editor that never bound anything.
  ASSERT_TRUE(bool(Params()->OnFlameHeightChanged));
  ASSERT_EQ(f->CombustibleEdit->GetItem(), Params()->GetCombustible());
  f->SetModel(nullptr);
  EXPECT_FALSE(bool(Params()->OnFlameHeightChanged));
  EXPECT_EQ(f->ReportParams->GetItem(), nullptr);
  EXPECT_EQ(f->CombustibleEdit->GetItem(), nullptr);
  // The model is destroyed while the editor lives on. The calls below and any events still queued
  // would run into a pointer kept from the old model, so unbinding has to come before this line.
  Model.reset();
  f->SetReadOnly(true);
  f->UpdateControls();
  QApplication::processEvents();
}

}  // namespace polparams_edit_test

namespace polparams_edit_test {

// A parameter editor that offers another load editor, as the FDS model's does.
class TOtherLoadParamsEdit : public TFr_kv_PolModelCustomParamsEdit {
public:
  // While a base constructor runs, virtual calls do not reach the override below, so the load
  // editor has to be created again here, once the derived class is in place.
  TOtherLoadParamsEdit() { RecreateCombustibleEdit(); }
  // Returns an editor without a parent. The test finds it among the children of CombustiblePanel,
  // whose Qt ownership then covers its deletion.
  TFr_kv_CombustibleInstanceEdit* CreateCombustibleEdit() override { return new TFr_kv_CombustibleInstanceEdit(); }
};

TEST_F(PolParams, SubclassLoadEditorTakesThePanelAndTheModelsLoad) {
  NewModel();
  TOtherLoadParamsEdit f;
  EXPECT_EQ(f.CombustibleEdit->metaObject(), &TFr_kv_CombustibleInstanceEdit::staticMetaObject);
  // findChildren searches all levels and also matches subclasses, so a count of 1 means that the
  // replaced load editor has left the panel and is not just hidden.
  EXPECT_EQ(f.CombustiblePanel->findChildren<TFr_kv_CombustibleInstanceEdit*>().size(), 1);
  // The replacement must take over the read-only state even before a model is set, and must follow
  // SetReadOnly afterwards like the editor it replaced.
  EXPECT_TRUE(f.CombustibleEdit->ReadOnly());
  f.SetModel(Model.get());
  EXPECT_EQ(f.CombustibleEdit->GetItem(), Params()->GetCombustible());
  f.SetReadOnly(false);
  EXPECT_FALSE(f.CombustibleEdit->ReadOnly());
  // The fixture's model outlives this local editor, so the two are separated while both still
  // exist.
  f.SetModel(nullptr);
}

}  // namespace polparams_edit_test
