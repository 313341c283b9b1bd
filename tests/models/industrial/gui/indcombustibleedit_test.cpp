// The substance editors of the industrial model: units both ways, the calculate boxes, the
// pool-fire composite's modes and rows, substance mode never writing a catalogue, a refused
// save changing nothing, and the three editors' pictures.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <functional>
#include <memory>

#include "core/kv_datavalidator.h"
#include "models/industrial/gui/kv_fr_indcombustibleedit.h"
#include "models/industrial/kv_indcombustibles.h"
#include "models/industrial/kv_indsubstance.h"
#include "platform/sysutils.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_fr_checkboxededit.h"
#include "ui/kv_fr_combobox.h"
#include "ui/kv_fr_memo.h"
#include "ui/kv_fr_temperature.h"
#include "ui/kv_stringgrid.h"

namespace indcombustibleedit_test {

// Replaces the edit's text as the user does (letters outside ASCII are pasted in).
void Type(TFr_kv_Edit* edit, const QString& text) {
  // The old text is selected and deleted before anything is typed, so an empty text simply leaves
  // the edit empty.
  edit->Edit()->selectAll();
  QTest::keyClick(edit->Edit(), Qt::Key_Delete);
  bool ascii = true;
  for (QChar ch : text) ascii = ascii && ch.unicode() < 128;
  if (ascii)
    QTest::keyClicks(edit->Edit(), text);
  else
    edit->Edit()->insert(text);
}

// Six pixels from the left edge at half the height falls on the mark of a check box or radio
// button, even where the widget is wider than its caption.
void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2)); }

// Creates an editor and shows it, since visibility checks and simulated input need a shown widget.
// The caller owns the result.
template <class E>
std::unique_ptr<E> Shown() {
  auto editor = std::make_unique<E>();
  editor->show();
  return editor;
}

// Fills the entry and returns the same pointer, so a new object can be created and filled in one
// expression; ownership does not change. The values are in stored units, for example 46000000
// J/kg, which an editor shows as 46. The fuel type and the radiation density stay unset, so the
// tests can set them as they need.
T_kv_CombustibleLiquefied* FilledLiquefied(T_kv_CombustibleLiquefied* e) {
  e->SetName(QStringLiteral("Пропан"));
  e->LongName = QStringLiteral("C3H8");
  e->Description = QStringLiteral("справочное");
  e->VapourDensity = 2.0;
  e->LiquidDensity = 500.0;
  e->MolarMass = 44.0;
  e->HeatOfCombustion = 46000000.0;
  e->IgnitionConcentration = 2.1;
  e->SaturatedVapourPressure = 101325.0;
  e->CriticalPressure = 4250000.0;
  e->VaporizationHeat = 350000.0;
  e->SpecificHeat = 2100.0;
  e->SpecificBurnoutSpeed = 0.1;
  return e;
}

// ---------------------------------------------------------------- units

struct TUnitCase {
  const char* Name;
  // Make and Entry return new objects, which the loop takes into unique_ptrs.
  std::function<TFr_kv_CombustibleEdit*()> Make;
  std::function<T_kv_Combustible*()> Entry;
  std::function<TFr_kv_Edit*(TFr_kv_CombustibleEdit*)> Control;
  // Returns a reference, so the loop can set the field before the load and read it after the save.
  std::function<kvDouble&(T_kv_Combustible*)> Field;
  // Stored and StoredAfter are in the entry's units, ShownText and Typed in those of the edit.
  double Stored;
  QString ShownText;
  QString Typed;
  double StoredAfter;
};

TEST(IndCombustibleEditUnits, ShownInDisplayUnitsAndStoredBack) {
  using G = T_kv_CombustibleGas;
  using L = T_kv_CombustibleLiquid;
  using F = T_kv_CombustibleLiquefied;
  auto gas = [] { return static_cast<TFr_kv_CombustibleEdit*>(new TFr_kv_CombustibleEditGas); };
  auto liquid = [] { return static_cast<TFr_kv_CombustibleEdit*>(new TFr_kv_CombustibleEditLiquid); };
  auto liquefied = [] { return static_cast<TFr_kv_CombustibleEdit*>(new TFr_kv_CombustibleEditLiquefied); };
  // Each row goes both ways. With MJ/kg the factor is 1000000: 46000000 shows as "46", and a typed
  // "50" is stored as 50000000. With kJ/kg it is 1000, so "2.01" becomes 2010. The last two rows
  // have no factor. Values with decimals are there because the shown text is compared as a string,
  // where a trailing rounding error would be seen.
  const TUnitCase cases[] = {
      {"heat of combustion MJ/kg", gas, [] { return new G; }, [](auto* e) { return e->HeatOfCombustion; },
       [](T_kv_Combustible* c) -> kvDouble& { return c->HeatOfCombustion; }, 46000000, "46", "50", 50000000},
      {"heat, decimals exact", liquefied, [] { return new F; }, [](auto* e) { return e->HeatOfCombustion; },
       [](T_kv_Combustible* c) -> kvDouble& { return c->HeatOfCombustion; }, 44700000, "44.7", "2.01", 2010000},
      {"vaporization heat kJ/kg", liquid, [] { return new L; },
       [](auto* e) { return static_cast<TFr_kv_CombustibleEditLiquid*>(e)->VaporizationHeat; },
       [](T_kv_Combustible* c) -> kvDouble& { return static_cast<L*>(c)->VaporizationHeat; }, 350000, "350", "2.01",
       2010},
      {"specific heat kJ/(kg·K)", liquefied, [] { return new F; },
       [](auto* e) { return static_cast<TFr_kv_CombustibleEditLiquefied*>(e)->SpecificHeat; },
       [](T_kv_Combustible* c) -> kvDouble& { return static_cast<F*>(c)->SpecificHeat; }, 2100, "2.1", "1.75", 1750},
      {"critical pressure MPa", liquefied, [] { return new F; },
       [](auto* e) { return static_cast<TFr_kv_CombustibleEditLiquefied*>(e)->CriticalPressure; },
       [](T_kv_Combustible* c) -> kvDouble& { return static_cast<F*>(c)->CriticalPressure; }, 4250000, "4.25", "3.8",
       3800000},
      {"vapour pressure kPa", liquid, [] { return new L; },
       [](auto* e) { return static_cast<TFr_kv_CombustibleEditLiquid*>(e)->SaturatedVapourPressure; },
       [](T_kv_Combustible* c) -> kvDouble& { return static_cast<L*>(c)->SaturatedVapourPressure; }, 101325,
       "101.325", "12.5", 12500},
      {"ignition concentration per cent", gas, [] { return new G; },
       [](auto* e) { return e->IgnitionConcentration; },
       [](T_kv_Combustible* c) -> kvDouble& { return c->IgnitionConcentration; }, 4.4, "4.4", "5", 5},
      {"gas density as stored", gas, [] { return new G; },
       [](auto* e) { return static_cast<TFr_kv_CombustibleEditGas*>(e)->Density; },
       [](T_kv_Combustible* c) -> kvDouble& { return c->Density; }, 0.7, "0.7", "0.9", 0.9},
  };
  for (const TUnitCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::unique_ptr<TFr_kv_CombustibleEdit> editor(c.Make());
    editor->show();
    std::unique_ptr<T_kv_Combustible> entry(c.Entry());
    // Both names are filled so that the save is not held up by a required edit.
    entry->SetName(QStringLiteral("Вещество"));
    entry->LongName = QStringLiteral("В");
    c.Field(entry.get()) = c.Stored;
    editor->SetItem(entry.get());
    TFr_kv_Edit* control = c.Control(editor.get());
    EXPECT_EQ(control->GetText(), c.ShownText);
    Type(control, c.Typed);
    ASSERT_TRUE(editor->Save(false));
    EXPECT_FALSE(c.Field(entry.get()).IsNull());
    // Scaling can change the last binary digits, which this comparison allows and a plain equality
    // would not.
    EXPECT_DOUBLE_EQ(c.Field(entry.get()).Value(), c.StoredAfter);
  }
}

TEST(IndCombustibleEditUnits, TemperaturesStoredInKelvinWhateverTheUnitShown) {
  auto editor = Shown<TFr_kv_CombustibleEditLiquid>();
  T_kv_CombustibleLiquid entry;
  entry.SetName(QStringLiteral("Бензин"));
  entry.LongName = QStringLiteral("Б");
  entry.FlashTemperature = 300.0;
  editor->SetItem(&entry);
  // kelvin or Celsius: the same temperature is stored
  const QString shown = editor->FlashTemperature->GetText();
  // 300 K is 26.85 °C (300 - 273.15). Which of the two shows depends on the display unit in force,
  // so both are accepted.
  EXPECT_TRUE(shown == QStringLiteral("300") || shown == QStringLiteral("26.85")) << shown.toStdString();
  // The same temperature in either unit: 36.85 + 273.15 = 310.
  Type(editor->FlashTemperature, editor->FlashTemperature->DisplayUnit() == kvTemperature::unitKelvin
                                     ? QStringLiteral("310")
                                     : QStringLiteral("36.85"));
  ASSERT_TRUE(editor->Save(false));
  // The way through Celsius can leave a small rounding error, hence the tolerance.
  EXPECT_NEAR(entry.FlashTemperature.Value(), 310.0, 1e-9);
  EXPECT_EQ(entry.FlashTemperature.Unit(), kvTemperature::unitKelvin);
}

// ---------------------------------------------------------------- defaults and calculate boxes

TEST(IndCombustibleEditDefaults, NewLiquefiedEditorShowsItsDefaultsAndCaptions) {
  // Neither shown nor given an entry, so what is checked comes from the constructor alone.
  TFr_kv_CombustibleEditLiquefied editor;
  struct TDefault {
    // The first three edits hold their default as text, while the last three are empty and name it
    // only in the caption of the box.
    TFr_kv_CheckBoxedEdit* Edit;
    QString Text;
    QString Caption;
  } defaults[] = {
      {editor.FireballGenerationTime, "120", QStringLiteral("По умолчанию (120 c)")},
      {editor.FireballRadiationDensity, "350", QStringLiteral("По умолчанию (350 кВт/м²)")},
      {editor.JetRadiationDensity->JetRDValue, "40", QStringLiteral("По умолчанию (40 кВт/м²)")},
      {editor.EvaporationRate, "", QStringLiteral("По умолчанию (1)")},
      {editor.ExpansionDegree, "", QStringLiteral("По умолчанию (7)")},
      {editor.CoeffZValue, "", QStringLiteral("По умолчанию (0.1)")},
  };
  for (const TDefault& d : defaults) {
    SCOPED_TRACE(d.Edit->objectName().toStdString());
    EXPECT_EQ(d.Edit->GetText(), d.Text);
    EXPECT_EQ(d.Edit->CheckBox()->text(), d.Caption);
  }
  // The index counts from 0, so this is "Класс 1".
  EXPECT_EQ(editor.CombustibleClass->GetItemIndex(), 0);
  EXPECT_EQ(editor.CombustibleClass->GetItemTexts(),
            QStringList({"Класс 1", "Класс 2", "Класс 3", "Класс 4"}));
  EXPECT_TRUE(editor.CombustibleName->Required());
  EXPECT_TRUE(editor.LongName->Required());
  EXPECT_TRUE(editor.JetRadiationDensity->ButtonCalculate->isChecked());
}

TEST(IndCombustibleEditDefaults, GasEditorShowsItsDefaultsAtCreation) {
  TFr_kv_CombustibleEditGas editor;
  // In the gas editor this is a single edit with a check box, not the composite with three modes
  // that the liquid editors have.
  EXPECT_EQ(editor.JetRadiationDensity->GetText(), "200");
  EXPECT_EQ(editor.JetRadiationDensity->CheckBox()->text(), QStringLiteral("По умолчанию (200 кВт/м²)"));
  EXPECT_EQ(editor.AdiabatValue->CheckBox()->text(), QStringLiteral("По умолчанию (3)"));
  // The default of 3 stands only in the caption; the edit stays empty.
  EXPECT_EQ(editor.AdiabatValue->GetText(), "");
}

TEST(IndCombustibleEditCalculate, NullValueChecksTheBoxAndSavingKeepsNullWhateverWasTyped) {
  struct TBox {
    const char* Name;
    std::function<TFr_kv_CheckBoxedEdit*(TFr_kv_CombustibleEditLiquefied*)> Box;
    // A reference, so that the loop can clear the field and read it again after each save.
    std::function<kvDouble&(T_kv_CombustibleLiquefied*)> Field;
  } boxes[] = {
      {"vapour pressure", [](auto* e) { return e->SaturatedVapourPressure; },
       [](T_kv_CombustibleLiquefied* g) -> kvDouble& { return g->SaturatedVapourPressure; }},
      {"burnout speed", [](auto* e) { return e->SpecificBurnoutSpeed; },
       [](T_kv_CombustibleLiquefied* g) -> kvDouble& { return g->SpecificBurnoutSpeed; }},
  };
  for (const TBox& b : boxes) {
    SCOPED_TRACE(b.Name);
    auto editor = Shown<TFr_kv_CombustibleEditLiquefied>();
    T_kv_CombustibleLiquefied entry;
    FilledLiquefied(&entry);
    // All other values are filled, so the field under test is the only one of them that is unset.
    b.Field(&entry) = kvDouble();
    editor->SetItem(&entry);
    TFr_kv_CheckBoxedEdit* edit = b.Box(editor.get());
    // An unset field ticks the box, which leaves the edit empty and disabled.
    EXPECT_TRUE(edit->CheckBox()->isChecked());
    EXPECT_EQ(edit->GetText(), "");
    EXPECT_FALSE(edit->Edit()->isEnabled());
    // cleared, typed into, checked again: the text stays but the value is null
    Click(edit->CheckBox());
    EXPECT_TRUE(edit->Edit()->isEnabled());
    Type(edit, "7");
    Click(edit->CheckBox());
    EXPECT_FALSE(edit->Edit()->isEnabled());
    // Ticking the box again keeps the text in sight, yet the save goes by the box and stores an
    // unset value, not 7.
    EXPECT_EQ(edit->GetText(), "7");
    ASSERT_TRUE(editor->Save(false));
    EXPECT_TRUE(b.Field(&entry).IsNull());
    // cleared: the typed value is stored
    Click(edit->CheckBox());
    ASSERT_TRUE(editor->Save(false));
    // Only checked for being set, since the stored number depends on the field's unit: 7 kPa of
    // vapour pressure, for instance, would be 7000.
    ASSERT_FALSE(b.Field(&entry).IsNull());
  }
}

// ---------------------------------------------------------------- pool-fire composite

struct TJetCase {
  const char* Name;
  bool Liquid;  // else liquefied gas
  // Jet, Type and Oil are what the entry holds when loaded, and several of them may be set at
  // once. A given value goes before a fuel type, and a fuel type before the calculation.
  kvDouble Jet;
  kvInt Type;
  bool Oil;
  TFr_kv_JetRadiationDensityEdit::TMode Mode;
  QString RowName;  // the chosen row's fuel, table mode only
  // What the save leaves behind belongs to one mode only. An entry with the value 130, type 1 and
  // the oil mark keeps the value and loses the other two.
  kvInt SavedType;
  kvDouble SavedJet;
  bool SavedOil;
};

TEST(IndCombustibleEditPoolFire, ModeAndRowFromTheEntryAndBack) {
  using M = TFr_kv_JetRadiationDensityEdit;
  // Each fluid has its own rows. The liquid editor knows types 3 and 4 and reads type 1 as petrol,
  // type 3; the liquefied-gas editor knows 1 and 2 and reads type 4 as natural gas, type 1. So
  // loading and saving without a change can still alter the stored type.
  const TJetCase cases[] = {
      {"liquid diesel", true, kvDouble(), kvInt(4), false, M::jmFromTable, "Дизельное топливо", kvInt(4), kvDouble(),
       false},
      {"liquid type 1 reads as petrol", true, kvDouble(), kvInt(1), false, M::jmFromTable, "Бензин", kvInt(3),
       kvDouble(), false},
      {"liquid petrol", true, kvDouble(), kvInt(3), false, M::jmFromTable, "Бензин", kvInt(3), kvDouble(), false},
      {"given value wins over a type", true, kvDouble(45.0), kvInt(4), false, M::jmSetValue, "", kvInt(), kvDouble(45.0),
       false},
      {"calculated oil product", true, kvDouble(), kvInt(), true, M::jmCalculate, "", kvInt(), kvDouble(), true},
      {"liquefied LPG", false, kvDouble(), kvInt(2), false, M::jmFromTable, "СУГ (пропан-бутан)", kvInt(2), kvDouble(),
       false},
      {"liquefied type 4 reads as LNG", false, kvDouble(), kvInt(4), false, M::jmFromTable, "Сжиженный природный газ",
       kvInt(1), kvDouble(), false},
      {"liquefied given value", false, kvDouble(130.0), kvInt(1), true, M::jmSetValue, "", kvInt(), kvDouble(130.0),
       false},
  };
  for (const TJetCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::unique_ptr<TFr_kv_CombustibleEditFluid> editor;
    std::unique_ptr<T_kv_Combustible> entry;
    // The fields checked at the end belong to the derived entry types, which the common pointer
    // does not reach. Each branch therefore leaves a function that knows its own type.
    std::function<void()> checkSaved;
    if (c.Liquid) {
      editor.reset(new TFr_kv_CombustibleEditLiquid);
      auto* liquid = new T_kv_CombustibleLiquid;
      liquid->JetRadiationDensity = c.Jet;
      liquid->IdLiquidType = c.Type;
      liquid->IsOilProduct = c.Oil;
      entry.reset(liquid);
      // The raw pointer stays valid because entry owns the object until the end of this round.
      checkSaved = [&c, liquid] {
        EXPECT_EQ(liquid->IdLiquidType, c.SavedType);
        EXPECT_EQ(liquid->JetRadiationDensity, c.SavedJet);
        EXPECT_EQ(liquid->IsOilProduct, c.SavedOil);
      };
    } else {
      editor.reset(new TFr_kv_CombustibleEditLiquefied);
      auto* gas = FilledLiquefied(new T_kv_CombustibleLiquefied);
      gas->JetRadiationDensity = c.Jet;
      gas->IdLiquidType = c.Type;
      gas->IsOilProduct = c.Oil;
      entry.reset(gas);
      checkSaved = [&c, gas] {
        EXPECT_EQ(gas->IdLiquidType, c.SavedType);
        EXPECT_EQ(gas->JetRadiationDensity, c.SavedJet);
        EXPECT_EQ(gas->IsOilProduct.Value(), c.SavedOil);
      };
    }
    entry->SetName(QStringLiteral("Вещество"));
    entry->LongName = QStringLiteral("В");
    editor->show();
    editor->SetItem(entry.get());
    TFr_kv_JetRadiationDensityEdit* jet = editor->JetRadiationDensity;
    EXPECT_EQ(jet->Mode(), c.Mode);
    // exactly one control shows below the buttons
    EXPECT_EQ(jet->IsOilProduct->isVisible(), c.Mode == M::jmCalculate);
    EXPECT_EQ(jet->JetRDValue->isVisible(), c.Mode == M::jmSetValue);
    EXPECT_EQ(jet->Table->isVisible(), c.Mode == M::jmFromTable);
    if (c.Mode == M::jmFromTable) {
      // The first column of the current row holds the fuel's name.
      EXPECT_EQ(jet->Table->Cells(0, jet->Table->Row()), c.RowName);
    }
    if (c.Mode == M::jmCalculate) {
      EXPECT_EQ(jet->IsOilProduct->isChecked(), c.Oil);
    }
    // Saved with nothing touched, so a change in the entry comes from how the load read it.
    ASSERT_TRUE(editor->Save(false));
    checkSaved();
  }
}

TEST(IndCombustibleEditPoolFire, UserPicksARowAndTheModesByClicks) {
  auto editor = Shown<TFr_kv_CombustibleEditLiquid>();
  T_kv_CombustibleLiquid entry;
  entry.SetName(QStringLiteral("Мазут"));
  entry.LongName = QStringLiteral("М");
  editor->SetItem(&entry);
  TFr_kv_JetRadiationDensityEdit* jet = editor->JetRadiationDensity;
  // With neither a value nor a type in the entry, the composite starts in the calculation mode.
  ASSERT_EQ(jet->Mode(), TFr_kv_JetRadiationDensityEdit::jmCalculate);
  // Measured before the switch, because the composite changes its height with the mode.
  const int calculatedHeight = jet->height();
  Click(jet->ButtonFromTable);
  ASSERT_TRUE(jet->Table->isVisible());
  EXPECT_GT(jet->height(), calculatedHeight);  // the grid is taller than the oil box
  // The rectangle is in viewport coordinates, hence the click goes to the viewport. Row 2 is saved
  // as type 4, which is diesel fuel in the test above.
  QTest::mouseClick(jet->Table->viewport(), Qt::LeftButton, {}, jet->Table->CellRect(1, 2).center());
  ASSERT_TRUE(editor->Save(false));
  EXPECT_EQ(entry.IdLiquidType, kvInt(4));
  Click(jet->ButtonSetValue);
  ASSERT_TRUE(jet->JetRDValue->isVisible());
  EXPECT_EQ(jet->JetRDValue->GetText(), "40");
  ASSERT_TRUE(editor->Save(false));
  // Switching to a given value drops the type chosen before, and the default of 40 is stored
  // without being typed.
  EXPECT_TRUE(entry.IdLiquidType.IsNull());
  EXPECT_EQ(entry.JetRadiationDensity, kvDouble(40.0));
}

// ---------------------------------------------------------------- substance mode

TEST(IndCombustibleEditSubstance, CatalogueEntryShownIsNeverWritten) {
  T_kv_CombustibleCatalogLiquefied catalog;
  // Created in the catalogue's collection, which owns it, so it is not deleted here.
  auto* stored = FilledLiquefied(new T_kv_CombustibleLiquefied(catalog.Items()));
  T_kv_CombustibleInstance first;
  first.IdCsType = kvCsLiquefied;
  auto editor = Shown<TFr_kv_CombustibleEditLiquefied>();
  int densityEvents = 0;
  kvDouble lastDensity;
  editor->OnDensityChange = [&](QObject* sender, const kvDouble& density) {
    // This event comes from the editor itself, unlike the name event, whose sender is the name
    // edit.
    EXPECT_EQ(sender, editor.get());
    ++densityEvents;
    lastDensity = density;
  };
  editor->SetItem(&first);
  // Loading an equipment's substance instead of a catalogue entry switches this mode on, and the
  // description is hidden with it.
  EXPECT_TRUE(editor->SubstanceMode());
  EXPECT_TRUE(editor->Description->isHidden());
  EXPECT_EQ(densityEvents, 0);  // not while loading

  // Copies the catalogue entry's values into the edits only. The item being edited is still first,
  // and the save below writes to it.
  editor->LoadFromOther(stored);
  EXPECT_TRUE(editor->Description->isHidden());
  EXPECT_EQ(editor->CombustibleName->GetText(), QStringLiteral("Пропан"));
  EXPECT_GE(densityEvents, 1);  // a fill from another entry is no load
  // For a liquefied gas the reported density is that of the vapour, 2.0, not the liquid's 500.
  EXPECT_EQ(lastDensity, kvDouble(2.0));
  Type(editor->HeatOfCombustion, "40");
  Type(editor->LongName, "изменено");
  ASSERT_TRUE(editor->Save(false));

  // The typed 40 MJ/kg is stored in J/kg.
  EXPECT_EQ(first.HeatOfCombustion, kvDouble(40000000.0));
  EXPECT_EQ(first.LongName, QStringLiteral("изменено"));
  EXPECT_EQ(first.Name, QStringLiteral("Пропан"));
  // the entry keeps its values
  EXPECT_EQ(stored->HeatOfCombustion, kvDouble(46000000.0));
  EXPECT_EQ(stored->LongName, QStringLiteral("C3H8"));
  // After the fill and the save the editor still does not count the catalogue entry as its own.
  EXPECT_EQ(editor->GetEntry() == stored, false);

  // a second piece of equipment taking the same entry gets the stored values
  T_kv_CombustibleInstance second;
  auto other = Shown<TFr_kv_CombustibleEditLiquefied>();
  other->SetItem(&second);
  // Would pick up 40 and the changed short name if the first save had touched the catalogue.
  other->LoadFromOther(stored);
  ASSERT_TRUE(other->Save(false));
  EXPECT_EQ(second.HeatOfCombustion, kvDouble(46000000.0));
  EXPECT_EQ(second.LongName, QStringLiteral("C3H8"));
  EXPECT_EQ(second.CriticalPressure, kvDouble(4250000.0));
}

TEST(IndCombustibleEditSubstance, AnItemOfAnotherKindIsRefused) {
  TFr_kv_CombustibleEditGas gas;
  TFr_kv_CombustibleEditLiquid liquid;
  TFr_kv_CombustibleEditLiquefied liquefied;
  T_kv_CombustibleLiquid liquidEntry;
  T_kv_CombustibleGas gasEntry;
  try {
    // The cast picks the form that takes a general item, where the kind can be checked only while
    // running.
    gas.LoadFromOther(static_cast<TCollectionItem*>(&liquidEntry));
    // Reached only if nothing was thrown. ADD_FAILURE does not leave the test, so the other
    // editors are checked as well.
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    EXPECT_EQ(ExceptionMessage(e), QStringLiteral("Элемент не является горючей нагрузкой газа."));
  }
  // The liquid and liquefied-gas editors refuse a gas with the same message.
  for (TFr_kv_CombustibleEdit* editor : {static_cast<TFr_kv_CombustibleEdit*>(&liquid),
                                         static_cast<TFr_kv_CombustibleEdit*>(&liquefied)}) {
    try {
      editor->LoadFromOther(static_cast<TCollectionItem*>(&gasEntry));
      ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
      EXPECT_EQ(ExceptionMessage(e), QStringLiteral("Элемент не является горючей нагрузкой жидкости."));
    }
  }
}

TEST(IndCombustibleEditSubstance, ValidatorGetsShownValuesUnderTheirNames) {
  auto editor = Shown<TFr_kv_CombustibleEditLiquefied>();
  T_kv_CombustibleLiquefied entry;
  FilledLiquefied(&entry);
  // A type from the table, so the composite is in table mode when its values are read below.
  entry.IdLiquidType = 2;
  editor->SetItem(&entry);
  T_kv_DataValidator validator;
  editor->BindValidator(&validator);
  // Counts all the named values of this editor, so the number has to change when one is added or
  // removed.
  EXPECT_EQ(validator.Count(), 31);
  EXPECT_EQ(validator.Item(0)->Name(), "Name");
  // Values come in the unit of the edit, 46 MJ/kg and 101.325 kPa; the heat of vaporization is the
  // exception and comes as stored. Whoever reads the validator has to reckon with that difference.
  EXPECT_EQ(validator.ValueByName("HeatOfCombustion")->DoubleValue(), kvDouble(46.0));
  EXPECT_EQ(validator.ValueByName("VaporizationHeat")->DoubleValue(), kvDouble(350000.0));  // J/kg
  EXPECT_EQ(validator.ValueByName("SaturatedVapourPressure")->DoubleValue(), kvDouble(101.325));
  EXPECT_EQ(validator.ValueByName("LiquidType")->TextValue(), LiquidTypeKey(kvInt(2)));
  // The type is bound to the grid, the control in which the user picks it.
  EXPECT_EQ(validator.ValueByName("LiquidType")->Control(), editor->JetRadiationDensity->Table);
  EXPECT_TRUE(validator.ValueByName("JetRadiationDensity")->DoubleValue().IsNull());
  // In table mode there is neither a given value nor a calculation, so one is unset and the other
  // false.
  EXPECT_EQ(validator.ValueByName("CalculateHeatRadiationDensity")->BoolValue().Value(), false);
  EXPECT_EQ(validator.ValueByName("CriticalPressure")->Control(), editor->CriticalPressure);
}

TEST(IndCombustibleEditSubstance, NameEventAfterEachChangeAndReadOnlyReachesTheComposite) {
  auto editor = Shown<TFr_kv_CombustibleEditLiquid>();
  T_kv_CombustibleLiquid entry;
  entry.SetName(QStringLiteral("Нефть"));
  entry.LongName = QStringLiteral("Н");
  editor->SetItem(&entry);
  QStringList names;
  // Set after the load, so only the typed letters are recorded.
  editor->OnNameChange = [&](QObject* sender) {
    EXPECT_EQ(sender, editor->CombustibleName);
    names << editor->CombustibleName->GetText();
  };
  QTest::keyClicks(editor->CombustibleName->Edit(), "AB");
  // The handler runs once per key, when the edit already holds the new text.
  EXPECT_EQ(names, QStringList({"НефтьA", "НефтьAB"}));

  editor->SetReadOnly(true);
  TFr_kv_JetRadiationDensityEdit* jet = editor->JetRadiationDensity;
  // The list type is written out because the controls are of different classes and a plain brace
  // list would have no common type.
  for (QWidget* control : std::initializer_list<QWidget*>{jet->ButtonCalculate, jet->ButtonSetValue,
                                                          jet->ButtonFromTable, jet->IsOilProduct, jet->Table})
    EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
  EXPECT_TRUE(editor->CombustibleName->GetReadOnly());
  EXPECT_TRUE(editor->SaturatedVapourPressure->GetReadOnly());
  EXPECT_FALSE(editor->Save(false));  // a read-only frame writes nothing
  // Writing is allowed again, and the composite's buttons have to come back with it.
  editor->SetReadOnly(false);
  EXPECT_TRUE(jet->ButtonFromTable->isEnabled());
}

// ---------------------------------------------------------------- refused saves (mended)

// Mended: the liquefied-gas editor wrote the short name before the duplicate name was
// refused, so the live entry showed a value the server never got.
TEST(IndCombustibleEditRefusedSave, RefusedNameOrClassChangesNothing) {
  struct TCase {
    const char* Name;
    std::function<TFr_kv_CombustibleEdit*()> Make;
    std::function<T_kv_CombustibleCatalog*()> Catalog;
    // Creates the entry inside the given catalogue, since a name can only be taken among entries
    // of the same one.
    std::function<T_kv_Combustible*(T_kv_CombustibleCatalog*)> NewEntry;
    bool ClassRefused;  // else the name
  } cases[] = {
      {"liquefied, name", [] { return new TFr_kv_CombustibleEditLiquefied; },
       [] { return new T_kv_CombustibleCatalogLiquefied; },
       [](T_kv_CombustibleCatalog* t) { return new T_kv_CombustibleLiquefied(t->Items()); }, false},
      {"gas, name", [] { return new TFr_kv_CombustibleEditGas; }, [] { return new T_kv_CombustibleCatalogGas; },
       [](T_kv_CombustibleCatalog* t) { return new T_kv_CombustibleGas(t->Items()); }, false},
      {"liquid, class", [] { return new TFr_kv_CombustibleEditLiquid; },
       [] { return new T_kv_CombustibleCatalogLiquid; },
       [](T_kv_CombustibleCatalog* t) { return new T_kv_CombustibleLiquid(t->Items()); }, true},
      {"liquefied, class", [] { return new TFr_kv_CombustibleEditLiquefied; },
       [] { return new T_kv_CombustibleCatalogLiquefied; },
       [](T_kv_CombustibleCatalog* t) { return new T_kv_CombustibleLiquefied(t->Items()); }, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::unique_ptr<T_kv_CombustibleCatalog> catalog(c.Catalog());
    auto* taken = c.NewEntry(catalog.get());
    taken->SetName(QStringLiteral("Занято"));
    auto* edited = c.NewEntry(catalog.get());
    // Differs from the other entry's name until the test types that one in.
    edited->SetName(QStringLiteral("Своё"));
    edited->LongName = QStringLiteral("кратко");
    edited->HeatOfCombustion = 1000000.0;
    edited->SetCombustibleClass(2);
    std::unique_ptr<TFr_kv_CombustibleEdit> editor(c.Make());
    editor->show();
    editor->SetItem(edited);
    // The short name and the heat are changed first and are valid in themselves. If the save wrote
    // them before finding the bad name or class, the checks at the end would see "другое" and
    // 9000000.
    Type(editor->LongName, "другое");
    Type(editor->HeatOfCombustion, "9");
    // Index -1 means that no class is chosen, which is outside the permitted range.
    if (c.ClassRefused)
      editor->CombustibleClass->SetItemIndex(-1);
    else
      Type(editor->CombustibleName, "Занято");
    try {
      editor->Save(false);
      // A refusal is an exception here, not a false result as with a read-only frame, so coming
      // past Save is a failure.
      ADD_FAILURE() << "saved";
    } catch (const std::exception& e) {
      EXPECT_EQ(ExceptionMessage(e), c.ClassRefused ? kvsCombustibleClassRange
                                                    : Format(kvsCombustibleNameTaken, {QStringLiteral("Занято")}));
    }
    EXPECT_EQ(edited->GetName(), QStringLiteral("Своё"));
    EXPECT_EQ(edited->LongName, QStringLiteral("кратко"));
    EXPECT_EQ(edited->HeatOfCombustion, kvDouble(1000000.0));
    // The class is still 2, also in the rows where the choice in the editor was cleared.
    EXPECT_EQ(edited->GetCombustibleClass(), 2);
  }
}

TEST(IndCombustibleEditRefusedSave, TextThatIsNoNumberChangesNothing) {
  auto editor = Shown<TFr_kv_CombustibleEditGas>();
  T_kv_CombustibleGas entry;
  entry.SetName(QStringLiteral("Метан"));
  entry.LongName = QStringLiteral("CH4");
  editor->SetItem(&entry);
  // A valid change, there to show that it is not written when another edit cannot be read.
  Type(editor->LongName, "новое");
  editor->MolarMass->SetText(QStringLiteral("abc"));
  EXPECT_THROW(editor->Save(false), std::exception);
  // The number has to be read before the first field is written, or the short name would already
  // have changed.
  EXPECT_EQ(entry.LongName, QStringLiteral("CH4"));
}

// ---------------------------------------------------------------- pictures

TEST(IndCombustibleEditPictures, GasLiquidAndLiquefiedEditors) {
  struct TPicture {
    const char* Name;
    // Both functions return new objects that the loop takes over.
    std::function<TFr_kv_CombustibleEdit*()> Make;
    std::function<T_kv_Combustible*()> Entry;
  } pictures[] = {
      {"ind_combustible_edit_gas", [] { return new TFr_kv_CombustibleEditGas; },
       [] {
         auto* gas = new T_kv_CombustibleGas;
         gas->SetName(QStringLiteral("Метан"));
         gas->LongName = QStringLiteral("CH4");
         gas->Description = QStringLiteral("Природный газ");
         // The values left out here stay unset, so the picture also shows ticked boxes.
         gas->Density = 0.67;
         gas->MolarMass = 16.0;
         gas->HeatOfCombustion = 50000000.0;
         gas->IgnitionConcentration = 4.4;
         return gas;
       }},
      {"ind_combustible_edit_liquid", [] { return new TFr_kv_CombustibleEditLiquid; },
       [] {
         auto* liquid = new T_kv_CombustibleLiquid;
         liquid->SetName(QStringLiteral("Бензин АИ-92"));
         liquid->LongName = QStringLiteral("Бензин");
         liquid->Density = 740.0;
         liquid->HeatOfCombustion = 44000000.0;
         // Type 3 puts the composite in table mode, so this picture shows the grid with petrol
         // chosen.
         liquid->IdLiquidType = 3;
         return liquid;
       }},
      {"ind_combustible_edit_liquefied", [] { return new TFr_kv_CombustibleEditLiquefied; },
       [] { return FilledLiquefied(new T_kv_CombustibleLiquefied); }},
  };
  for (const TPicture& p : pictures) {
    SCOPED_TRACE(p.Name);
    std::unique_ptr<TFr_kv_CombustibleEdit> editor(p.Make());
    std::unique_ptr<T_kv_Combustible> entry(p.Entry());
    // The picture is compared as a whole, so the size is fixed. The height leaves room for the
    // long column of edits.
    editor->resize(760, 1500);
    editor->show();
    editor->SetItem(entry.get());
    // Checked apart from the picture, because it names the texts that do not fit, which a picture
    // that differs would not tell.
    EXPECT_TRUE(kvtest::ClippedTexts(editor.get()).isEmpty()) << kvtest::ClippedTexts(editor.get()).join("\n").toStdString();
    EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(editor.get()), p.Name));
  }
}

}  // namespace indcombustibleedit_test
