// The combustible-load frames: the catalogue view, the entry editor (Q in MJ/kg over
// J/kg, solid and liquid loads, the base material) and the editor of a model object's
// load with the catalogue's values as row defaults; on a catalogue held in memory and
// against the stand-in server, with the older models' dialog reading the same row.

#include "models/legacy/kv_test_pg_db.h"
#include "calc/gui/kv_fr_combustibleinstanceedit.h"
#include "calc/gui/kv_fr_combustiblesubstanceedit.h"
#include "calc/gui/kv_fr_combustiblesubstancetableview.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "calc/kv_cat_combustiblesubstances.h"
#include "core/kv_application.h"
#include "core/kv_errorlist.h"
#include "db/kv_connection.h"
#include "models/legacy/gui/u_f_combustible_substance.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/u_j_combustible_substances.h"
#include "models/legacy/u_j_functions.h"
#include "models/legacy/u_j_pg_db.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"
#include "support/kv_test_errors.h"
#include "support/kv_test_widgets.h"
#include "support/kv_toolbar_fit.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_f_dbdialog.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_checkboxededit.h"
#include "ui/kv_fr_dbcombobox.h"
#include "ui/kv_fr_memo.h"
#include "ui/kv_fr_radio.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_gridview.h"
#include "ui/kv_uiscale.h"

namespace combustibleframes_test {

using Edit = TFr_kv_CombustibleSubstanceEdit;

QString NewId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Types a number into a row as a user does (the row's key filter applies).
void Type(TFr_kv_Edit* row, const QString& number) {
  QLineEdit* edit = row->Edit();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, number);
}

// Picks the item of that text in a catalogue combo box as a user does.
void Pick(TFr_kv_DBComboBox* combo, const QString& text) {
  QComboBox* box = combo->ComboBox();
  const int index = box->findText(text);
  ASSERT_GE(index, 0) << text.toStdString();
  box->setCurrentIndex(index);
  Q_EMIT box->activated(index);
}

// What the editor's check reports, one "source: text" line each.
QStringList Problems(TFr_kv_ObjectEdit* editor) {
  TkvErrorList list;
  editor->CheckErrors(&list);
  QStringList lines;
  list.ToStrings(lines);
  return lines;
}

QStringList Cells(TFr_kv_CombustibleSubstanceTableView* view, const QString& name) {
  TGridItems* items = view->GetGrid()->Items();
  for (int i = 0; i < items->Count(); ++i) {
    const QStringList cells = items->GetItem(i)->SubItems()->ToStringList();
    if (!cells.isEmpty() && cells[0] == name) return cells;
  }
  return {};
}

// The numbers of one entry, in the catalogue's units.
struct Numbers {
  double Q, LinSpeed, PsiUd, Dm, LO2, LCo, LCo2, LHcl, TSt;
};
const Numbers Furniture = {13.8e6, 0.0108, 0.0145, 270, 1.03, 0.0022, 0.203, 0.014, 0};
const Numbers Wood = {14e6, 0.02, 0.02, 57, 1.15, 0.024, 1.57, 0, 0};
const Numbers Petrol = {43.6e6, -1, 0.059, 256, 3.35, 0.0311, 2.8, 0, 60};

void SetNumbers(TkvCombustibleSubstance* s, const Numbers& n) {
  s->Q = n.Q;
  s->LinSpeed = n.LinSpeed;
  s->PsiUd = n.PsiUd;
  s->Dm = n.Dm;
  s->LO2 = n.LO2;
  s->LCo = n.LCo;
  s->LCo2 = n.LCo2;
  s->LHcl = n.LHcl;
  s->TSt = n.TSt;
}

// A catalogue held in memory (no server): rows added by hand.
class MemoryCatalogue {
public:
  MemoryCatalogue() : Table(TkvTable::Create<TkvCombustibleSubstanceTable>()) {
    Table->SetCacheFolder(QString());
    Table->MaterialTable()->Open(true);
    Table->Open(true);
  }
  TkvCombustibleMaterial* AddMaterial(const QString& name, double a, double mf) {
    auto* m = static_cast<TkvCombustibleMaterial*>(Table->MaterialTable()->AddItem(false, nullptr));
    m->SetName(name);
    m->A = a;
    m->Mf = mf;
    return m;
  }
  TkvCombustibleSubstance* Add(const QString& name, const Numbers& n, TkvCombustibleMaterial* material = nullptr,
                               const QString& description = QString()) {
    auto* s = static_cast<TkvCombustibleSubstance*>(Table->AddItem(false, nullptr));
    s->SetName(name);
    SetNumbers(s, n);
    s->Description = description;
    if (material) s->SetBaseMaterialID(material->GetID());
    return s;
  }
  std::unique_ptr<TkvCombustibleSubstanceTable> Table;
};

// ---------------------------------------------------------------- units

// Mend: MJ/kg become J/kg by moving the decimal point, so what the user typed is stored
// exactly (2.01 × 1e6 as a product is 2009999.9999999998).
TEST(CombustibleUnits, MegajoulesAndJoulesConvertExactly) {
  struct Case {
    QString megajoules;
    double joules;
  } cases[] = {{"14", 14e6}, {"2.01", 2010000}, {"43.6", 43600000}, {"0.5", 500000}, {"13.85", 13850000},
               {"-2.07", -2070000}, {"0", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.megajoules.toStdString());
    const kvDouble joules = Edit::JoulesOf(kvDouble(c.megajoules));
    ASSERT_FALSE(joules.IsNull());
    EXPECT_EQ(joules.Value(), c.joules);
    EXPECT_EQ(Edit::MegajoulesText(joules), c.megajoules);
  }
  EXPECT_TRUE(Edit::JoulesOf(kvDouble()).IsNull());
  EXPECT_EQ(Edit::MegajoulesText(kvDouble()), QString());
}

// ---------------------------------------------------------------- the entry editor

TEST(CombustibleSubstanceEdit, LoadsSolidAndLiquidEntriesWithQInMegajoules) {
  MemoryCatalogue catalogue;
  TkvCombustibleMaterial* pine = catalogue.AddMaterial(QStringLiteral("Сосна"), 0.85, 162.1);
  TkvCombustibleSubstance* furniture = catalogue.Add(QStringLiteral("Мебель"), Furniture, pine, QStringLiteral("Жилые"));
  TkvCombustibleSubstance* petrol = catalogue.Add(QStringLiteral("Бензин"), Petrol);

  Edit editor;
  editor.SetItem(furniture);
  EXPECT_EQ(editor.NameEdit->GetText(), QStringLiteral("Мебель"));
  EXPECT_EQ(editor.Description->GetText(), QStringLiteral("Жилые"));
  EXPECT_EQ(editor.Q->GetText(), QStringLiteral("13.8"));
  EXPECT_EQ(editor.LinSpeed->GetText(), QStringLiteral("0.0108"));
  EXPECT_TRUE(editor.CombustibleType->IsChecked1());
  EXPECT_FALSE(editor.CombustibleType->IsChecked2());
  EXPECT_FALSE(editor.LinSpeed->isHidden());
  EXPECT_TRUE(editor.StabilisationTime->isHidden());
  // the base material fills the panel below the combo box
  EXPECT_EQ(editor.Material->ComboBox()->currentText(), QStringLiteral("Сосна"));
  EXPECT_FALSE(editor.PanelMaterial->isHidden());
  EXPECT_EQ(editor.MaterialA->GetText(), QStringLiteral("0.85"));
  EXPECT_EQ(editor.MaterialMf->GetText(), QStringLiteral("162.1"));
  EXPECT_TRUE(editor.MaterialA->GetReadOnly());
  EXPECT_TRUE(editor.MaterialMf->GetReadOnly());
  EXPECT_EQ(Problems(&editor), QStringList());

  // a liquid: no speed row, the stabilisation time instead; no material, no panel
  editor.SetItem(petrol);
  EXPECT_TRUE(editor.CombustibleType->IsChecked2());
  EXPECT_FALSE(editor.CombustibleType->IsChecked1());
  EXPECT_TRUE(editor.LinSpeed->isHidden());
  EXPECT_EQ(editor.LinSpeed->GetText(), QString());
  EXPECT_FALSE(editor.StabilisationTime->isHidden());
  EXPECT_EQ(editor.StabilisationTime->GetText(), QStringLiteral("60"));
  EXPECT_EQ(editor.Q->GetText(), QStringLiteral("43.6"));
  EXPECT_EQ(editor.Material->ComboBox()->currentText(), QStringLiteral("Не выбран"));
  EXPECT_TRUE(editor.PanelMaterial->isHidden());
  EXPECT_EQ(Problems(&editor), QStringList());

  // the stabilisation time of a liquid is required and not below 0
  editor.StabilisationTime->SetText(QString());
  editor.NameEdit->SetText(QString());
  EXPECT_EQ(Problems(&editor),
            (QStringList{"Наименование: Обязательное поле не содержит значения.",
                         "Время стабилизации горения поверхности жидкости, с: Обязательное поле не содержит значения."}));
  editor.NameEdit->SetText(QStringLiteral("Бензин"));
  editor.StabilisationTime->SetText(QStringLiteral("-5"));
  ASSERT_EQ(Problems(&editor).size(), 1);
  // switching to solid hides it, and nothing is reported of the hidden row; the speed
  // of a solid is required (mended: an empty one reads as a spill in the older catalogue)
  editor.CombustibleType->CheckBox1()->click();
  EXPECT_FALSE(editor.CombustibleType->IsChecked2());
  EXPECT_TRUE(editor.StabilisationTime->isHidden());
  EXPECT_FALSE(editor.LinSpeed->isHidden());
  EXPECT_EQ(Problems(&editor),
            QStringList{"Линейная скорость распространения пламени (V),  м/с: Обязательное поле не содержит значения."});
  editor.LinSpeed->SetText(QStringLiteral("0.01"));
  EXPECT_EQ(Problems(&editor), QStringList());
  // one box stays checked
  editor.CombustibleType->CheckBox1()->click();
  EXPECT_TRUE(editor.CombustibleType->IsChecked1());
}

TEST(CombustibleSubstanceEdit, PickingTheMaterialShowsItsValuesAndSavesItsId) {
  MemoryCatalogue catalogue;
  TkvCombustibleMaterial* pine = catalogue.AddMaterial(QStringLiteral("Сосна"), 0.85, 162.1);
  catalogue.AddMaterial(QStringLiteral("ПВХ"), 1.05, 62.5);
  TkvCombustibleSubstance* furniture = catalogue.Add(QStringLiteral("Мебель"), Furniture);

  Edit editor;
  editor.SetItem(furniture);
  EXPECT_TRUE(editor.PanelMaterial->isHidden());
  EXPECT_EQ(editor.Material->ComboBox()->maxVisibleItems(), 25);
  EXPECT_TRUE(editor.Material->BtnOpenTable()->isHidden());
  EXPECT_FALSE(editor.Material->BtnDeselect()->isHidden());
  EXPECT_FALSE(editor.Material->BtnRefresh()->isHidden());

  Pick(editor.Material, QStringLiteral("ПВХ"));
  EXPECT_FALSE(editor.PanelMaterial->isHidden());
  EXPECT_EQ(editor.MaterialA->GetText(), QStringLiteral("1.05"));
  EXPECT_EQ(editor.MaterialMf->GetText(), QStringLiteral("62.5"));
  Pick(editor.Material, QStringLiteral("Не выбран"));
  EXPECT_TRUE(editor.PanelMaterial->isHidden());
  Pick(editor.Material, QStringLiteral("Сосна"));
  EXPECT_EQ(editor.MaterialA->GetText(), QStringLiteral("0.85"));
  ASSERT_TRUE(editor.Save(true));
  EXPECT_EQ(furniture->GetBaseMaterialID(), pine->GetID());
  EXPECT_EQ(furniture->GetMaterial(), pine);

  // a view of the entry locks everything
  editor.SetReadOnly(true);
  for (TFr_kv_CustomEditor* row : std::initializer_list<TFr_kv_CustomEditor*>{
           editor.NameEdit, editor.Description, editor.CombustibleType, editor.LinSpeed, editor.Q, editor.LHcl,
           editor.Material})
    EXPECT_TRUE(row->GetReadOnly()) << row->objectName().toStdString();
  editor.SetReadOnly(false);
  EXPECT_FALSE(editor.Q->GetReadOnly());
  EXPECT_TRUE(editor.MaterialA->GetReadOnly());
  EXPECT_TRUE(editor.MaterialMf->GetReadOnly());
}

// ---------------------------------------------------------------- the catalogue view

TEST(CombustibleSubstanceTableView, ColumnsAndCellsOfSolidAndLiquidEntries) {
  MemoryCatalogue catalogue;
  TkvCombustibleMaterial* pine = catalogue.AddMaterial(QStringLiteral("Сосна"), 0.85, 162.1);
  catalogue.Add(QStringLiteral("Мебель"), Furniture, pine, QStringLiteral("Жилые"));
  catalogue.Add(QStringLiteral("Бензин"), Petrol);
  TFr_kv_CombustibleSubstanceTableView view;
  view.SetTable(catalogue.Table.get());
  view.OpenTable();

  EXPECT_EQ(view.GetTitle(), QStringLiteral("Справочник горючих нагрузок"));
  EXPECT_EQ(view.EditorClass, &Edit::staticMetaObject);
  EXPECT_EQ(view.EditCaptions[1], QStringLiteral("Добавление горючей нагрузки"));
  EXPECT_EQ(view.EditCaptions[2], QStringLiteral("Редактирование горючей нагрузки"));
  EXPECT_EQ(view.EditCaptions[3], QStringLiteral("Просмотр горючей нагрузки"));
  TGridColumns* columns = view.GetGrid()->Columns();
  ASSERT_EQ(columns->Count(), 15);
  QString numeric;
  for (int i = 0; i < columns->Count(); ++i) {
    numeric += columns->GetItem(i)->DataType() == cdtFloat ? QLatin1Char('N') : QLatin1Char('-');
    EXPECT_EQ(columns->GetItem(i)->AutoSize(), casBoth);
  }
  EXPECT_EQ(numeric, QStringLiteral("---NNNNNNNN----"));
  EXPECT_EQ(columns->GetItem(3)->Caption(), QStringLiteral("Низшая\r\nтеплота\r\nсгорания\r\nматериала\r\n(Q), Дж/кг"));

  EXPECT_EQ(Cells(&view, QStringLiteral("Мебель")),
            (QStringList{"Мебель", "Твёрдая", "0.0108", "13800000", "0.0145", "270", "1.03", "0.203", "0.0022", "0.014",
                         "", "Сосна", "0.85", "162.1", "Жилые"}));
  // a liquid: speed as stored, its stabilisation time, no material
  EXPECT_EQ(Cells(&view, QStringLiteral("Бензин")),
            (QStringList{"Бензин", "Жидкая", "-1", "43600000", "0.059", "256", "3.35", "2.8", "0.0311", "0", "60", "",
                         "", "", ""}));
}

// ---------------------------------------------------------------- the load of a model object

class CombustibleInstanceEdit : public ::testing::Test {
protected:
  void SetUp() override {
    FFurniture = FCatalogue.Add(QStringLiteral("Мебель"), Furniture);
    FWood = FCatalogue.Add(QStringLiteral("Древесина"), Wood);
    FPetrol = FCatalogue.Add(QStringLiteral("Бензин"), Petrol);
    FEditor.SetCatalogue(FCatalogue.Table.get());
  }
  // An instance holding the entry's values, taken from it.
  void TakeFrom(TkvCombustibleSubstance* entry) {
    FInstance.SetName(entry->GetName());
    SetNumbers(&FInstance, entry == FPetrol ? Petrol : entry == FWood ? Wood : Furniture);
    FInstance.TSt = 0.0;
    FInstance.SourceID = entry->GetID();
  }
  QStringList Texts() const {
    QStringList texts;
    for (TFr_kv_Edit* row : std::initializer_list<TFr_kv_Edit*>{FEditor.CombustibleName, FEditor.LinSpeed, FEditor.Dm,
                                                                 FEditor.PsiUd, FEditor.Q, FEditor.LCo, FEditor.LCo2,
                                                                 FEditor.LO2, FEditor.LHcl})
      texts << row->GetText();
    return texts;
  }

  MemoryCatalogue FCatalogue;
  TkvCombustibleSubstance *FFurniture = nullptr, *FWood = nullptr, *FPetrol = nullptr;
  TkvCombustibleInstance FInstance;
  TFr_kv_CombustibleInstanceEdit FEditor;
};

// Loading only remembers the entry's values as defaults; choosing another entry writes its
// values into the rows that are empty or still show the previous entry's, and nowhere else.
TEST_F(CombustibleInstanceEdit, ChangeOfEntryOverwritesOnlyUntouchedRows) {
  TakeFrom(FFurniture);
  FInstance.Dm = 300.0;  // changed by the user
  FInstance.LCo.SetNull();   // emptied by the user
  FEditor.SetItem(&FInstance);
  EXPECT_EQ(FEditor.Instance, &FInstance);
  EXPECT_EQ(FEditor.GetSelectedSubstance(), FFurniture);
  EXPECT_EQ(Texts(), (QStringList{"Мебель", "0.0108", "300", "0.0145", "13.8", "", "0.203", "1.03", "0.014"}));
  // the boxes show which rows hold the entry's value
  EXPECT_FALSE(FEditor.Q->CheckBox()->isHidden());
  EXPECT_TRUE(FEditor.Q->IsChecked());
  EXPECT_EQ(FEditor.Q->CheckBox()->text(), QStringLiteral("По умолчанию (13.8)"));
  EXPECT_FALSE(FEditor.Dm->IsChecked());
  EXPECT_EQ(FEditor.Dm->CheckBox()->text(), QStringLiteral("По умолчанию (270)"));
  EXPECT_EQ(FEditor.CombustibleName->CheckBox()->text(), QStringLiteral("По умолчанию"));
  EXPECT_TRUE(FEditor.CombustibleName->IsChecked());
  EXPECT_EQ(FEditor.CombustibleType->CheckBox()->text(), QStringLiteral("По умолчанию (Твёрдая)"));
  EXPECT_TRUE(FEditor.CombustibleType->CheckBox()->isChecked());

  Pick(FEditor.CombustibleItems, QStringLiteral("Древесина"));
  EXPECT_EQ(Texts(), (QStringList{"Древесина", "0.02", "300", "0.02", "14", "0.024", "1.57", "1.15", "0"}));
  EXPECT_EQ(FEditor.Q->CheckBox()->text(), QStringLiteral("По умолчанию (14)"));
  EXPECT_FALSE(FEditor.Dm->IsChecked());
  EXPECT_TRUE(FEditor.LCo->IsChecked());

  ASSERT_TRUE(FEditor.Save(true));
  EXPECT_EQ(FInstance.SourceID, FWood->GetID());
  EXPECT_EQ(FInstance.GetName(), QStringLiteral("Древесина"));
  EXPECT_EQ(FInstance.Q.Value(), 14e6);
  EXPECT_EQ(FInstance.Dm.Value(), 300);
  EXPECT_EQ(FInstance.LCo.Value(), 0.024);
  EXPECT_EQ(FInstance.LinSpeed.Value(), 0.02);

  // without an entry the boxes go, the rows stay
  FEditor.CombustibleItems->BtnDeselectClick();
  EXPECT_EQ(FEditor.GetSelectedSubstance(), nullptr);
  EXPECT_TRUE(FEditor.Q->CheckBox()->isHidden());
  EXPECT_TRUE(FEditor.CombustibleType->CheckBox()->isHidden());
  EXPECT_EQ(FEditor.Q->GetText(), QStringLiteral("14"));
  ASSERT_TRUE(FEditor.Save(true));
  EXPECT_EQ(FInstance.SourceID, QString());
}

// With the extinguishing installation the catalogue's burning rate is offered halved; the
// other numbers are not.
TEST_F(CombustibleInstanceEdit, HalvingOffersHalfTheBurningRate) {
  struct Case {
    bool halve;
    QString psi, caption;
  } cases[] = {{false, "0.02", "По умолчанию (0.02)"}, {true, "0.01", "По умолчанию (0.01)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.halve);
    TkvCombustibleInstance fresh;
    TFr_kv_CombustibleInstanceEdit editor;
    editor.SetCatalogue(FCatalogue.Table.get());
    editor.HalveBurningRate = c.halve;
    editor.SetItem(&fresh);
    Pick(editor.CombustibleItems, QStringLiteral("Древесина"));
    EXPECT_EQ(editor.PsiUd->GetText(), c.psi);
    EXPECT_EQ(editor.PsiUd->CheckBox()->text(), c.caption);
    EXPECT_EQ(editor.LinSpeed->GetText(), QStringLiteral("0.02"));
    ASSERT_TRUE(editor.Save(true));
    EXPECT_EQ(fresh.PsiUd.ToText(), c.psi);
  }
}

// Switching a liquid load to solid shows an empty flame-speed row, not the marker -1;
// the halved-speed row comes with a solid load where it is offered.
TEST_F(CombustibleInstanceEdit, LiquidToSolidShowsAnEmptySpeedRow) {
  for (bool offered : {true, false}) {
    SCOPED_TRACE(offered);
    TakeFrom(FPetrol);
    TFr_kv_CombustibleInstanceEdit editor;
    editor.LinearSpeedOption = offered;
    editor.SetCatalogue(FCatalogue.Table.get());
    editor.SetItem(&FInstance);
    EXPECT_TRUE(editor.CombustibleType->GetSecondChecked());
    EXPECT_TRUE(editor.LinSpeed->isHidden());
    EXPECT_TRUE(editor.IsLinearSpeedCrop210min->isHidden());

    editor.CombustibleType->Button1()->click();
    EXPECT_FALSE(editor.LinSpeed->isHidden());
    EXPECT_EQ(editor.LinSpeed->GetText(), QString());
    EXPECT_EQ(editor.IsLinearSpeedCrop210min->isHidden(), !offered);
    // the speed is required now
    EXPECT_EQ(Problems(&editor).size(), 1);
    Type(editor.LinSpeed, QStringLiteral("0.01"));
    editor.IsLinearSpeedCrop210min->SetChecked(true);
    EXPECT_EQ(Problems(&editor), QStringList());
    ASSERT_TRUE(editor.Save(true));
    EXPECT_EQ(FInstance.LinSpeed.Value(), 0.01);
    EXPECT_EQ(FInstance.LinearSpeedHalved.Value(), offered);
    editor.SetItem(nullptr);
  }
}

// Mend: a liquid load holds the speed -1 under its range "0 or more"; the hidden speed row
// reports nothing, so a liquid load validates clean and can be saved.
TEST_F(CombustibleInstanceEdit, LiquidLoadValidatesCleanAndSaves) {
  TakeFrom(FPetrol);
  FEditor.SetItem(&FInstance);
  EXPECT_TRUE(FEditor.LinSpeed->isHidden());
  EXPECT_EQ(FEditor.LinSpeed->GetText(), QStringLiteral("-1"));
  EXPECT_EQ(Problems(&FEditor), QStringList());
  ASSERT_TRUE(FEditor.Save(true));
  EXPECT_EQ(FInstance.LinSpeed.Value(), -1);
  EXPECT_TRUE(FInstance.IsLiquid());
  EXPECT_FALSE(FInstance.LinearSpeedHalved.Value());
  EXPECT_TRUE(FInstance.Validate(nullptr));

  // a liquid chosen for a fresh load: its -1 stays in the hidden row, nothing is reported
  TkvCombustibleInstance fresh;
  FEditor.SetItem(&fresh);
  Pick(FEditor.CombustibleItems, QStringLiteral("Бензин"));
  EXPECT_TRUE(FEditor.CombustibleType->GetSecondChecked());
  EXPECT_EQ(Problems(&FEditor), QStringList());
  ASSERT_TRUE(FEditor.Save(true));
  EXPECT_TRUE(fresh.IsLiquid());
  EXPECT_EQ(fresh.Q.Value(), 43.6e6);
  EXPECT_TRUE(fresh.Validate(nullptr));
  FEditor.SetItem(nullptr);
}

// Mend: loading takes the type from the load, not from its catalogue entry: a liquid
// entry's load made solid by hand keeps its type and speed when opened again. A change of
// entry moves the type only while the user kept the previous entry's type.
TEST_F(CombustibleInstanceEdit, MendReopeningKeepsATypeChangedByHand) {
  TakeFrom(FPetrol);
  FEditor.SetItem(&FInstance);
  FEditor.CombustibleType->Button1()->click();
  Type(FEditor.LinSpeed, QStringLiteral("0.015"));
  ASSERT_TRUE(FEditor.Save(true));
  EXPECT_EQ(FInstance.LinSpeed.Value(), 0.015);
  FEditor.SetItem(nullptr);

  FEditor.SetItem(&FInstance);
  EXPECT_TRUE(FEditor.CombustibleType->GetFirstChecked());
  EXPECT_FALSE(FEditor.LinSpeed->isHidden());
  EXPECT_EQ(FEditor.LinSpeed->GetText(), QStringLiteral("0.015"));
  EXPECT_EQ(FEditor.CombustibleType->DefaultCaption(), QStringLiteral("Жидкая"));
  EXPECT_FALSE(FEditor.CombustibleType->CheckBox()->isChecked());
  ASSERT_TRUE(FEditor.Save(true));
  EXPECT_EQ(FInstance.LinSpeed.Value(), 0.015);

  // the user's type stays on a change of entry; an untouched one follows the entry
  Pick(FEditor.CombustibleItems, QStringLiteral("Мебель"));
  EXPECT_TRUE(FEditor.CombustibleType->GetFirstChecked());
  EXPECT_TRUE(FEditor.CombustibleType->CheckBox()->isChecked());
  Pick(FEditor.CombustibleItems, QStringLiteral("Бензин"));
  EXPECT_TRUE(FEditor.CombustibleType->GetSecondChecked());
  EXPECT_TRUE(FEditor.LinSpeed->isHidden());
  // the default box chooses the entry's type back after a change by hand
  FEditor.CombustibleType->Button1()->click();
  EXPECT_FALSE(FEditor.CombustibleType->CheckBox()->isChecked());
  FEditor.CombustibleType->CheckBox()->click();
  EXPECT_TRUE(FEditor.CombustibleType->GetSecondChecked());
  FEditor.SetItem(nullptr);
}

TEST_F(CombustibleInstanceEdit, OnlyInstancesAreTakenAndTheCatalogueListsItsEntries) {
  EXPECT_EQ(FEditor.CombustibleItems->GetTable(), FCatalogue.Table.get());
  EXPECT_EQ(FEditor.CombustibleItems->TableViewClass, &TFr_kv_CombustibleSubstanceTableView::staticMetaObject);
  EXPECT_EQ(FEditor.CombustibleItems->DialogYesCaption, QStringLiteral("Выбрать"));
  EXPECT_EQ(FEditor.CombustibleItems->ComboBox()->maxVisibleItems(), 25);
  EXPECT_EQ(FEditor.CombustibleItems->ComboBox()->count(), 3);
  EXPECT_TRUE(FEditor.CombustibleName->Required());
  // no instance: no default boxes, nothing follows a pick
  EXPECT_TRUE(FEditor.Q->CheckBox()->isHidden());
  Pick(FEditor.CombustibleItems, QStringLiteral("Мебель"));
  EXPECT_EQ(FEditor.Q->GetText(), QString());
  EXPECT_TRUE(FEditor.Q->CheckBox()->isHidden());

  TkvCombustibleSubstance entry;
  EXPECT_NE(kvtest::ErrorOf([&] { FEditor.SetItem(&entry); }), QStringLiteral("<no error>"));
  EXPECT_EQ(FEditor.Instance, nullptr);
}

// ---------------------------------------------------------------- pictures

// The view and the entry editor at the desktop's font: at 9, 11 and 14 pt nothing is cut.
TEST(CombustibleFramePictures, NothingIsCutAtTheDesktopsFont) {
  kvtest::AtDesktopFontSizes([&](double) {
    MemoryCatalogue catalogue;
    TkvCombustibleMaterial* pine = catalogue.AddMaterial(QStringLiteral("Сосна"), 0.85, 162.1);
    TkvCombustibleSubstance* furniture = catalogue.Add(QStringLiteral("Мебель"), Furniture, pine, QStringLiteral("Жилые"));
    catalogue.Add(QStringLiteral("Бензин"), Petrol);

    TFr_kv_CombustibleSubstanceTableView view;
    view.resize(KvScaled(1200, &view), KvScaled(400, &view));
    view.SetTable(catalogue.Table.get());
    view.OpenTable();
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.resize(kvtest::ToolBarFittingWidth(&view, view.width()), view.height());
    QApplication::processEvents();
    EXPECT_EQ(kvtest::ClippedTexts(&view), QStringList());

    for (TFr_kv_ObjectEdit* editor : std::initializer_list<TFr_kv_ObjectEdit*>{
             new TFr_kv_CombustibleSubstanceEdit, new TFr_kv_CombustibleInstanceEdit}) {
      std::unique_ptr<TFr_kv_ObjectEdit> owner(editor);
      TkvCombustibleInstance instance;
      if (auto* substanceEdit = qobject_cast<TFr_kv_CombustibleSubstanceEdit*>(editor)) {
        substanceEdit->SetItem(furniture);
      } else {
        auto* instanceEdit = static_cast<TFr_kv_CombustibleInstanceEdit*>(editor);
        instanceEdit->SetCatalogue(catalogue.Table.get());
        instanceEdit->SetItem(&instance);
        Pick(instanceEdit->CombustibleItems, QStringLiteral("Мебель"));
      }
      editor->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
      QApplication::processEvents();
      EXPECT_EQ(kvtest::ClippedTexts(editor), QStringList()) << editor->metaObject()->className();
    }
  });
}

TEST(CombustibleFramePictures, Screenshots) {
  MemoryCatalogue catalogue;
  TkvCombustibleMaterial* pine = catalogue.AddMaterial(QStringLiteral("Сосна"), 0.85, 162.1);
  TkvCombustibleSubstance* furniture =
      catalogue.Add(QStringLiteral("Мебель"), Furniture, pine, QStringLiteral("Жилые комнаты"));
  catalogue.Add(QStringLiteral("Бензин"), Petrol, nullptr, QStringLiteral("Жидкость"));
  catalogue.Add(QStringLiteral("Древесина"), Wood);

  TFr_kv_CombustibleSubstanceTableView view;
  view.resize(1300, 330);
  view.SetTable(catalogue.Table.get());
  view.OpenTable();
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  view.resize(kvtest::ToolBarFittingWidth(&view, view.width()), view.height());
  view.GetGrid()->SortByColumn(view.GetGrid()->Columns()->GetItem(0));
  view.LocateId(furniture->GetID());
  QApplication::processEvents();
  EXPECT_EQ(kvtest::ClippedTexts(&view), QStringList());
  EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(&view), QStringLiteral("combustible_substance_table_view")));

  TFr_kv_CombustibleSubstanceEdit editor;
  editor.SetItem(furniture);
  editor.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
  QApplication::processEvents();
  EXPECT_EQ(editor.size(), QSize(828, 568));
  EXPECT_EQ(kvtest::ClippedTexts(&editor), QStringList());
  EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(&editor), QStringLiteral("combustible_substance_edit")));
}

// ---------------------------------------------------------------- against the server

// The older models' program-wide settings the dialog reads, for one test.
class LegacyGlobals {
public:
  LegacyGlobals(const QString& user, Raraduru_combustible_substances* list)
      : FUser(id_user), FSeparator(decimal_separator()), FList(combustible_substances) {
    id_user = user;
    set_decimal_separator(QLatin1Char('.'));
    combustible_substances = list;
  }
  ~LegacyGlobals() {
    combustible_substances = FList;
    set_decimal_separator(FSeparator);
    id_user = FUser;
  }

private:
  QString FUser;
  QChar FSeparator;
  Raraduru_combustible_substances* FList;
};

class CombustibleFramesServer : public kvtest::DbTest {
protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    FConnection = kvtest::MakeTestConnection(FParams, QStringLiteral("combustible frames tests"));
    FUser = NewId();
    FTag = FUser.left(8);
    KvApplication()->SetUserId(FUser);
    // the catalogue's editor: the server writes loads only for a user with its rights
    FConnection->SetSessionUser(FUser);
    for (const char* key : {"FF_RET_IMODEL_COMB_SUBSTANCE_INSERT", "FF_RET_IMODEL_COMB_SUBSTANCE_UPDATE",
                            "FF_RET_IMODEL_COMB_SUBSTANCE_DELETE"})
      Sql(QStringLiteral("INSERT INTO sh_admin.tbl_af_user_ff_access (id_user, name) VALUES ('%1', '%2')")
              .arg(FUser, QLatin1String(key)));
    FPine = NewId();
    Sql(QStringLiteral("INSERT INTO sh_computing_fds.tbl_base_mat_cs_c (id, name, a, mf) VALUES ('%1', 'Сосна %2', 0.85, "
                       "162.1)")
            .arg(FPine, FTag));
    FTable = TkvTable::Create<TkvCombustibleSubstanceTable>();
    FTable->SetConnection(FConnection.get());
    FTable->SetCacheFolder(QString());
  }
  void TearDown() override {
    FView.reset();
    FTable.reset();
    if (FConn && !FUser.isEmpty()) {
      Sql(QStringLiteral("DELETE FROM sh_computing.tbl_combustible_substance_c WHERE name LIKE '%%1%'").arg(FTag));
      Sql(QStringLiteral("DELETE FROM sh_computing_fds.tbl_base_mat_cs_c WHERE id = '%1'").arg(FPine));
      Sql(QStringLiteral("DELETE FROM sh_admin.tbl_af_user_ff_access WHERE id_user = '%1'").arg(FUser));
    }
    FConnection.reset();
    DbTest::TearDown();
  }
  std::string Sql(const QString& text) { return Scalar(text.toStdString()); }
  std::string Column(const QString& column, const QString& name) {
    return Sql(QStringLiteral("SELECT coalesce(%1::text, '<null>') FROM sh_computing.tbl_combustible_substance_c "
                              "WHERE name = '%2'")
                   .arg(column, name));
  }
  QString Named(const char16_t* name) const { return QString::fromUtf16(name) + QLatin1Char(' ') + FTag; }
  TFr_kv_CombustibleSubstanceTableView* View() {
    if (!FView) {
      FView = std::make_unique<TFr_kv_CombustibleSubstanceTableView>();
      FView->resize(1300, 400);
      FView->SetTable(FTable.get());
      FView->show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(FView.get()));
    }
    FView->OpenTable();
    QApplication::processEvents();
    return FView.get();
  }
  TkvCombustibleSubstance* Entry(const QString& name) {
    return dynamic_cast<TkvCombustibleSubstance*>(FTable->FindByName(name));
  }
  // Runs the view's action and answers the entry dialog it opens through `answer`;
  // answers "No" to a dialog `answer` left open. Returns the dialog's caption.
  QString AnswerEntryDialog(TkvAction* action, const std::function<void(Edit*, QPushButton* yes)>& answer) {
    QString caption;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<Tkv_DataBaseDialog*>(QApplication::activeModalWidget());
      if (!dialog || !caption.isEmpty()) return;
      caption = dialog->windowTitle();
      auto* editor = qobject_cast<Edit*>(dialog->Editor());
      EXPECT_NE(editor, nullptr);
      if (editor) answer(editor, dialog->GetYesButton());
      if (dialog->isVisible()) dialog->done(2);
    });
    timer.start();
    action->Execute();
    return caption;
  }

  std::unique_ptr<TkvConnection> FConnection;
  std::unique_ptr<TkvCombustibleSubstanceTable> FTable;
  std::unique_ptr<TFr_kv_CombustibleSubstanceTableView> FView;
  QString FUser, FTag, FPine;
};

// A solid load typed in the editor with Q 14 MJ/kg is stored as 14e6 J/kg and t_st 0,
// shows 14000000 in the grid and 14 when opened again, in this editor and in the older
// models' dialog, which reads the same row.
TEST_F(CombustibleFramesServer, SolidLoadStoresQInJoulesAndShowsItEverywhere) {
  FTable->Open(false);
  TFr_kv_CombustibleSubstanceTableView* view = View();
  const QString name = Named(u"Сосна");
  const QString caption = AnswerEntryDialog(view->ActAdd, [&](Edit* editor, QPushButton* yes) {
    EXPECT_FALSE(editor->ReadOnly());
    EXPECT_TRUE(editor->CombustibleType->IsChecked1());
    editor->NameEdit->Edit()->setText(name);
    Type(editor->LinSpeed, QStringLiteral("0.0108"));
    Type(editor->Q, QStringLiteral("14"));
    Type(editor->PsiUd, QStringLiteral("0.0145"));
    Type(editor->Dm, QStringLiteral("270"));
    Type(editor->StabilisationTime, QStringLiteral("30"));  // hidden for a solid: not kept
    Pick(editor->Material, QStringLiteral("Сосна ") + FTag);
    editor->Description->Memo()->setPlainText(QStringLiteral("Источник: справочник"));
    yes->click();
  });
  EXPECT_EQ(caption, QStringLiteral("Добавление горючей нагрузки"));
  EXPECT_EQ(Column(QStringLiteral("q"), name), "14000000");
  EXPECT_EQ(Column(QStringLiteral("t_st"), name), "0");
  EXPECT_EQ(Column(QStringLiteral("lin_speed"), name), "0.0108");
  EXPECT_EQ(Column(QStringLiteral("id_base_mat_cs"), name), FPine.toStdString());
  EXPECT_EQ(Column(QStringLiteral("description"), name), "Источник: справочник");

  view = View();
  const QStringList cells = Cells(view, name);
  ASSERT_EQ(cells.size(), 15);
  EXPECT_EQ(cells[3], QStringLiteral("14000000"));
  EXPECT_EQ(cells[10], QString());
  EXPECT_EQ(cells.mid(11, 3), (QStringList{QStringLiteral("Сосна ") + FTag, "0.85", "162.1"}));

  TkvCombustibleSubstance* stored = Entry(name);
  ASSERT_NE(stored, nullptr);
  view->LocateId(stored->GetID());
  view->UpdateActionState();
  const QString editCaption = AnswerEntryDialog(view->ActEdit, [&](Edit* editor, QPushButton*) {
    EXPECT_EQ(editor->Q->GetText(), QStringLiteral("14"));
    EXPECT_FALSE(editor->PanelMaterial->isHidden());
  });
  EXPECT_EQ(editCaption, QStringLiteral("Редактирование горючей нагрузки"));

  // the older models' dialog shows q / 1e6 of the same row
  Tj_pg_db db;
  kvtest::PointAtTestServer(&db, FParams);
  Raraduru_combustible_substances legacy;
  legacy.db = &db;
  LegacyGlobals globals(FUser, &legacy);
  QFile::remove(KvApplication()->DataFolder() + QStringLiteral("f_combustible_substance_size"));
  ASSERT_TRUE(legacy.load());
  legacy.current = legacy.index_of_id(stored->GetID());
  EXPECT_GE(legacy.current, 0);
  {
    Tf_combustible_substance dialog;
    QString shown;
    kvtest::WhenShown(&dialog, [&] {
      shown = dialog.e_q->e_text->text();
      dialog.reject();
    });
    dialog.view_item();
    EXPECT_EQ(shown, QStringLiteral("14"));
  }
}

// A liquid load stores lin_speed -1 and its stabilisation time; a solid one t_st 0.
TEST_F(CombustibleFramesServer, LiquidStoresMinusOneAndItsTimeSolidStoresTimeZero) {
  FTable->Open(false);
  struct Case {
    const char16_t* name;
    bool liquid;
    std::string linSpeed, tSt;
  } cases[] = {{u"Бензин", true, "-1", "75"}, {u"Доска", false, "0.02", "0"}};
  for (const Case& c : cases) {
    const QString name = Named(c.name);
    SCOPED_TRACE(name.toStdString());
    auto* entry = static_cast<TkvCombustibleSubstance*>(FTable->AddItem(false, nullptr));
    Edit editor;
    editor.SetItem(entry);
    editor.NameEdit->Edit()->setText(name);
    Type(editor.Q, QStringLiteral("43.6"));
    Type(editor.LinSpeed, QStringLiteral("0.02"));
    Type(editor.StabilisationTime, QStringLiteral("75"));
    (c.liquid ? editor.CombustibleType->CheckBox2() : editor.CombustibleType->CheckBox1())->click();
    EXPECT_EQ(editor.LinSpeed->isHidden(), c.liquid);
    EXPECT_EQ(editor.StabilisationTime->isHidden(), !c.liquid);
    EXPECT_EQ(Problems(&editor), QStringList());
    ASSERT_TRUE(editor.Save(true));
    EXPECT_EQ(entry->IsLiquid(), c.liquid);
    ASSERT_TRUE(entry->Post());
    EXPECT_EQ(Column(QStringLiteral("lin_speed"), name), c.linSpeed);
    EXPECT_EQ(Column(QStringLiteral("t_st"), name), c.tSt);
    EXPECT_EQ(Column(QStringLiteral("q"), name), "43600000");
    EXPECT_EQ(Column(QStringLiteral("id_base_mat_cs"), name), "<null>");
  }
  // the view: the liquid shows its time, the solid none; no material, empty FDS cells
  TFr_kv_CombustibleSubstanceTableView* view = View();
  FTable->Refresh();
  QApplication::processEvents();
  const QStringList liquid = Cells(view, Named(u"Бензин"));
  const QStringList solid = Cells(view, Named(u"Доска"));
  ASSERT_EQ(liquid.size(), 15);
  ASSERT_EQ(solid.size(), 15);
  EXPECT_EQ(liquid.mid(1, 2), (QStringList{"Жидкая", "-1"}));
  EXPECT_EQ(liquid[10], QStringLiteral("75"));
  EXPECT_EQ(solid.mid(1, 2), (QStringList{"Твёрдая", "0.02"}));
  EXPECT_EQ(solid[10], QString());
  EXPECT_EQ(liquid.mid(11, 3), (QStringList{"", "", ""}));

  // opened again, the liquid shows its time and no speed
  Edit editor;
  editor.SetItem(Entry(Named(u"Бензин")));
  EXPECT_TRUE(editor.CombustibleType->IsChecked2());
  EXPECT_EQ(editor.StabilisationTime->GetText(), QStringLiteral("75"));
  EXPECT_EQ(editor.LinSpeed->GetText(), QString());
  EXPECT_TRUE(editor.PanelMaterial->isHidden());
}

}  // namespace combustibleframes_test
